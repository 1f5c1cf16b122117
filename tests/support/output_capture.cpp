#include "output_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qg_test {

output_capture::output_capture() {
    std::fflush(stdout);
    std::fflush(stderr);
    char name[] = "/tmp/qg-output-XXXXXX";
    sink_ = ::mkstemp(name);
    if (sink_ < 0) throw std::runtime_error("output capture: no temporary file");
    ::unlink(name);
    saved_out_ = ::dup(STDOUT_FILENO);
    saved_err_ = ::dup(STDERR_FILENO);
    ::dup2(sink_, STDOUT_FILENO);
    ::dup2(sink_, STDERR_FILENO);
}

output_capture::~output_capture() { finish(); }

std::string output_capture::finish() {
    if (sink_ < 0) return {};
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out_, STDOUT_FILENO);
    ::dup2(saved_err_, STDERR_FILENO);
    ::close(saved_out_);
    ::close(saved_err_);
    std::string captured;
    char buffer[4096];
    ::lseek(sink_, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(sink_, buffer, sizeof buffer)) > 0) captured.append(buffer, static_cast<size_t>(n));
    ::close(sink_);
    sink_ = -1;
    return captured;
}

}  // namespace qg_test
