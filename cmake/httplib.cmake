# cpp-httplib for the simulator and the test servers, as target qg_httplib:
# Debian's compiled library natively; cross-built for Windows, the single
# header of the library's source package (scripts/windows-deps.sh) on Winsock.
if(TARGET qg_httplib)
  return()
endif()
add_library(qg_httplib INTERFACE)
if(CMAKE_CROSSCOMPILING)
  find_path(QG_HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
  target_include_directories(qg_httplib INTERFACE ${QG_HTTPLIB_INCLUDE_DIR})
  target_link_libraries(qg_httplib INTERFACE Threads::Threads $<$<BOOL:${WIN32}>:ws2_32>)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(qg_httplib INTERFACE PkgConfig::HTTPLIB)
endif()
