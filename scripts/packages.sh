# Debian packages, by purpose; sourced by the other scripts.
QG_BUILD_PACKAGES=(cmake make g++ pkg-config libcurl4-openssl-dev libssl-dev nlohmann-json3-dev)
# The store simulator (QG_BUILD_SIM, with the examples) on top of those.
QG_SIM_PACKAGES=(libcpp-httplib-dev)
QG_TEST_PACKAGES=(libgtest-dev libgmock-dev "${QG_SIM_PACKAGES[@]}")
# Sanitizers and fuzzing (clang), memcheck and callgrind, benchmarks, the API
# reference. (scripts/interop.sh installs Node.js itself when it is missing.)
QG_CHECK_PACKAGES=(clang libclang-rt-14-dev valgrind libbenchmark-dev doxygen)
# The Windows package: MinGW-w64 (posix threads), Wine to run its tests, and
# what scripts/windows-deps.sh needs to cross-build the dependencies from
# Debian's sources (the simulator for the demo is built natively).
QG_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  binutils-mingw-w64-x86-64 wine64 dpkg-dev perl ccache googletest nlohmann-json3-dev libcpp-httplib-dev)
