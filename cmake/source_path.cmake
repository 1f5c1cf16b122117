# qg_source_path(TARGET MACRO RELATIVE-PATH): the program reads MACRO as the
# absolute path of a file of the source tree. The path is compiled into one
# generated source of its own, and MACRO names the variable it defines: a
# compile definition holding the path made every source of the program
# differ from clone to clone, so ccache compiled them all again in each.
function(qg_source_path target macro relative)
  string(TOLOWER "qg_source_path_${macro}" variable)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_source_paths)
  file(CONFIGURE OUTPUT ${dir}/${macro}.h CONTENT "extern const char* const ${variable};\n")
  file(CONFIGURE OUTPUT ${dir}/${macro}.cpp
    CONTENT "#include \"${macro}.h\"\nconst char* const ${variable} = \"${PROJECT_SOURCE_DIR}/${relative}\";\n")
  target_sources(${target} PRIVATE ${dir}/${macro}.cpp)
  target_compile_definitions(${target} PRIVATE ${macro}=${variable})
  if(MSVC)
    target_compile_options(${target} PRIVATE /FI${dir}/${macro}.h)
  else()
    target_compile_options(${target} PRIVATE "SHELL:-include ${dir}/${macro}.h")
  endif()
endfunction()
