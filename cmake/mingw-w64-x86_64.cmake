# Cross build for Windows x86-64 with Debian's MinGW-w64 (posix threads, so
# std::thread and std::mutex work). Programs run under Wine when it is there.
#   -DQG_WINDOWS_DEPS=<prefix>  the cross-built libcurl, libcrypto, GoogleTest
#                              and headers (scripts/windows-deps.sh makes it)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QG_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QG_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QG_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QG_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${QG_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${QG_MINGW_TRIPLET}-objdump)

# Look for libraries and packages only in the MinGW sysroot and the
# dependency prefix, never in the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${QG_MINGW_TRIPLET})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QG_WINDOWS_DEPS)
if(QG_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QG_WINDOWS_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${QG_WINDOWS_DEPS})
endif()
# libcrypto is linked in statically, like libcurl.
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The MinGW runtime (libgcc, libstdc++, winpthread) linked in statically:
# a program or the DLL needs no DLL beyond those of Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# Vista and later: WSAPoll, inet_pton, BCryptGenRandom.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QG_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(QG_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QG_WINE})
  endif()
endif()
