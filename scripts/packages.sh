# Debian packages, by purpose; sourced by the other scripts.
QG_BUILD_PACKAGES=(cmake make g++ pkg-config libcurl4-openssl-dev libssl-dev nlohmann-json3-dev)
QG_TEST_PACKAGES=(libgtest-dev libgmock-dev libcpp-httplib-dev)
# Sanitizers and fuzzing (clang), memcheck and callgrind, benchmarks, the API
# reference. (scripts/interop.sh installs Node.js itself when it is missing.)
QG_CHECK_PACKAGES=(clang libclang-rt-14-dev valgrind libbenchmark-dev doxygen)
