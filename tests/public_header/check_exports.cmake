# Fails unless the shared library exports exactly the functions the public
# header declares (QG_API ... qg_name(), one declaration a line), nothing else.
#   -DLIBRARY=<file> -DHEADER=<quorvel_game.h>
#   -DOBJDUMP=<objdump>   a Windows DLL: its export table is read with objdump,
#                         its imports must all be DLLs of Windows itself, and no
#                         path of the build machine may be written into it
#   -DSOURCE_DIR=<dir> -DBINARY_DIR=<dir>   (with OBJDUMP) paths that must not appear
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${HEADER} declarations REGEX "^QG_API .*QG_CALL qg_[a-z0-9_]+\\(")
set(declared "")
foreach(line IN LISTS declarations)
  string(REGEX MATCH "QG_CALL (qg_[a-z0-9_]+)\\(" _ "${line}")
  list(APPEND declared ${CMAKE_MATCH_1})
endforeach()
list(SORT declared)

set(exported "")
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
  endif()
  if(NOT dump MATCHES "file format pei-x86-64")
    message(FATAL_ERROR "${LIBRARY} is not a PE32+ x86-64 image")
  endif()
  # The export names: the lines of the name pointer table, "[   0] qg_...".
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)*)" _ "${dump}")
  # The "[   n] " prefixes go before the text becomes a list: a CMake list
  # element with an unbalanced bracket swallows the separators after it.
  string(REGEX REPLACE "[ \t]*\\[[ 0-9]+\\] " "" names "${CMAKE_MATCH_1}")
  string(STRIP "${names}" names)
  string(REPLACE "\n" ";" exported "${names}")

  # Only DLLs that every Windows has: the MinGW runtime, libcurl and
  # libcrypto are linked in, so a game ships this one file.
  set(system_dlls advapi32.dll bcrypt.dll crypt32.dll iphlpapi.dll kernel32.dll msvcrt.dll ntdll.dll
      ole32.dll secur32.dll shell32.dll user32.dll ws2_32.dll)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  set(imported "")
  foreach(entry IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
    string(TOLOWER "${dll}" dll)
    list(APPEND imported ${dll})
    if(NOT dll IN_LIST system_dlls)
      message(FATAL_ERROR "imports ${dll}, which is not part of Windows")
    endif()
  endforeach()
  message(STATUS "imports: ${imported}")

  # A path of the build machine in the DLL would be looked up on the game's
  # drive (a planted-file risk) or give away where it was built.
  set(forbidden "/etc/ssl" "/usr/local" "/tmp/" "/var/cache" "/root/")
  foreach(dir ${SOURCE_DIR} ${BINARY_DIR})
    if(dir)
      list(APPEND forbidden "${dir}")
    endif()
  endforeach()
  file(READ ${LIBRARY} image HEX)
  foreach(text IN LISTS forbidden)
    string(HEX "${text}" pattern)
    string(FIND "${image}" "${pattern}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the DLL contains the build-machine path ${text}")
    endif()
  endforeach()
else()
  execute_process(COMMAND nm -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    if(NOT line STREQUAL "")
      string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
      list(APPEND exported ${name})
    endif()
  endforeach()
endif()
list(SORT exported)

foreach(name IN LISTS exported)
  if(NOT name IN_LIST declared)
    message(FATAL_ERROR "exported but not in the header: ${name}")
  endif()
endforeach()
foreach(name IN LISTS declared)
  if(NOT name IN_LIST exported)
    message(FATAL_ERROR "declared in the header but not exported: ${name}")
  endif()
endforeach()
list(LENGTH exported count)
if(count EQUAL 0)
  message(FATAL_ERROR "no qg_ function exported")
endif()
message(STATUS "${count} functions exported, exactly those of the header")
