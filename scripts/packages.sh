# Debian packages, by purpose; sourced by the other scripts. Every command
# the scripts call comes from one of these or from a package every Debian
# system has: scripts/commands.txt says which, scripts/check-commands.sh
# checks it.
QG_BUILD_PACKAGES=(cmake make g++ binutils pkgconf libcurl4-openssl-dev libssl-dev nlohmann-json3-dev ccache)
# The store simulator (QG_BUILD_SIM, with the examples) on top of those.
QG_SIM_PACKAGES=(libcpp-httplib-dev)
QG_TEST_PACKAGES=(libgtest-dev libgmock-dev "${QG_SIM_PACKAGES[@]}")
# The benchmarks, the API reference (the docs target), the sanitizers and
# fuzzing (clang), memcheck and callgrind.
QG_BENCH_PACKAGES=(libbenchmark-dev)
QG_DOCS_PACKAGES=(doxygen)
QG_CLANG_PACKAGES=(clang libclang-rt-14-dev)
QG_VALGRIND_PACKAGES=(valgrind)
QG_CHECK_PACKAGES=("${QG_BENCH_PACKAGES[@]}" "${QG_DOCS_PACKAGES[@]}" "${QG_CLANG_PACKAGES[@]}" "${QG_VALGRIND_PACKAGES[@]}")
# scripts/order-check.sh clones the repository.
QG_CLONE_PACKAGES=(git)
# The independent OAuth server of scripts/interop.sh, installed only when
# node or npm is missing (a machine may have Node.js from elsewhere).
QG_NODE_PACKAGES=(nodejs npm)
# The C# binding on Mono (scripts/csharp.sh): the compiler, the runtime,
# NUnit 2.6; the ahead-of-time compiler calls as and ld (binutils), and the
# layout check compiles a C program with cc (gcc).
QG_CSHARP_PACKAGES=(mono-mcs mono-runtime nunit-console libnunit-cil-dev binutils gcc)
# The player's browser of scripts/browser-tests.sh, run headless; its
# dependencies bring the libraries and a font it needs.
QG_BROWSER_PACKAGES=(chromium)
# The Windows package: MinGW-w64 (posix threads), Wine to run its tests
# (wine64 and libwine: their programs stay in /usr/lib/wine, off the PATH),
# and what scripts/windows-deps.sh needs to cross-build the dependencies
# from Debian's sources (the simulator for the demo is built natively).
QG_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  binutils-mingw-w64-x86-64 wine64 libwine dpkg-dev perl ccache googletest nlohmann-json3-dev libcpp-httplib-dev)
