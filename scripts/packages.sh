# Debian packages, by purpose; sourced by the other scripts.
QG_BUILD_PACKAGES=(cmake make g++ pkg-config libcurl4-openssl-dev libssl-dev nlohmann-json3-dev)
QG_TEST_PACKAGES=(libgtest-dev libgmock-dev libcpp-httplib-dev)
# Sanitizers and fuzzing (clang), memcheck and callgrind, benchmarks.
QG_CHECK_PACKAGES=(clang libclang-rt-14-dev valgrind libbenchmark-dev)
# The Windows package: MinGW-w64 (posix threads), Wine to run its tests, and
# what scripts/windows-deps.sh needs to cross-build the dependencies from
# Debian's sources (the simulator for the demo is built natively).
QG_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  binutils-mingw-w64-x86-64 wine64 dpkg-dev perl ccache googletest nlohmann-json3-dev libcpp-httplib-dev)
