# Reads a preset of CMakePresets.json for scripts/tree.sh, which builds and
# tests a tree in a folder of its own choosing (ctest --preset only finds the
# preset's own binaryDir). Prints on standard error, a line each:
#   -DKIND=build -DPRESET=<name>  the build preset's targets
#   -DKIND=test  -DPRESET=<name>  the test preset's environment, "env NAME=VALUE",
#                                 and its name filter, "include <regex>"
# cmake -DKIND=... -DPRESET=... -P cmake/read_preset.cmake

# The indices of a JSON array's or object's members; none when it is missing
# (the error of the string(JSON) that read it) or empty.
function(indices out json missing)
  set(list "")
  if(NOT missing)
    string(JSON n LENGTH "${json}")
    if(n GREATER 0)
      math(EXPR last "${n} - 1")
      foreach(k RANGE ${last})
        list(APPEND list ${k})
      endforeach()
    endif()
  endif()
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(READ ${source_dir}/CMakePresets.json presets)
string(JSON count LENGTH "${presets}" ${KIND}Presets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${presets}" ${KIND}Presets ${i} name)
  if(NOT name STREQUAL PRESET)
    continue()
  endif()
  if(KIND STREQUAL build)
    string(JSON targets ERROR_VARIABLE missing GET "${presets}" buildPresets ${i} targets)
    indices(targets_at "${targets}" "${missing}")
    foreach(k IN LISTS targets_at)
      string(JSON target GET "${targets}" ${k})
      message(NOTICE "${target}")
    endforeach()
  else()
    string(JSON environment ERROR_VARIABLE missing GET "${presets}" testPresets ${i} environment)
    indices(variables_at "${environment}" "${missing}")
    foreach(k IN LISTS variables_at)
      string(JSON variable MEMBER "${environment}" ${k})
      string(JSON value GET "${environment}" ${variable})
      string(REPLACE "\${sourceDir}" "${source_dir}" value "${value}")
      message(NOTICE "env ${variable}=${value}")
    endforeach()
    string(JSON include ERROR_VARIABLE missing GET "${presets}" testPresets ${i} filter include name)
    if(NOT missing)
      message(NOTICE "include ${include}")
    endif()
  endif()
endforeach()
