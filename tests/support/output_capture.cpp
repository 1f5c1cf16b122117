/*
 * Points descriptors 1 and 2 at a temporary file while keeping duplicates of the originals, then
 * puts the originals back and reads the file from its start. The sink descriptor doubles as the
 * flag for an active capture: finish() sets it to -1, so the destructor's own call after an
 * explicit one does nothing.
 */
#include "output_capture.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace qg_test {
namespace {

// The C runtime's descriptor calls: POSIX names, or the CRT's on Windows.
#ifdef _WIN32
constexpr int kOut = 1;
constexpr int kErr = 2;
int duplicate(int fd) { return ::_dup(fd); }
void redirect(int from, int to) { ::_dup2(from, to); }
void close_fd(int fd) { ::_close(fd); }
void rewind_fd(int fd) { ::_lseek(fd, 0, SEEK_SET); }
long read_fd(int fd, char* buffer, unsigned size) { return ::_read(fd, buffer, size); }

// A fresh file in the user's temporary folder, deleted when closed.
int temporary_file() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"qgo", 0, name) == 0) return -1;
    return ::_wopen(name, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY);
}
#else
constexpr int kOut = STDOUT_FILENO;
constexpr int kErr = STDERR_FILENO;
int duplicate(int fd) { return ::dup(fd); }
void redirect(int from, int to) { ::dup2(from, to); }
void close_fd(int fd) { ::close(fd); }
void rewind_fd(int fd) { ::lseek(fd, 0, SEEK_SET); }
long read_fd(int fd, char* buffer, unsigned size) { return ::read(fd, buffer, size); }

int temporary_file() {
    char name[] = "/tmp/qg-output-XXXXXX";
    const int fd = ::mkstemp(name);
    // Removing the name at once leaves no file behind even after a crash; the data lives until the
    // last descriptor on it closes.
    if (fd >= 0) ::unlink(name);
    return fd;
}
#endif

}  // namespace

output_capture::output_capture() {
    // Text buffered before the capture must reach the old destination now, or a later flush would
    // put it in the sink.
    std::fflush(stdout);
    std::fflush(stderr);
    sink_ = temporary_file();
    if (sink_ < 0) throw std::runtime_error("output capture: no temporary file");
    saved_out_ = duplicate(kOut);
    saved_err_ = duplicate(kErr);
    redirect(sink_, kOut);
    redirect(sink_, kErr);
}

output_capture::~output_capture() { finish(); }

std::string output_capture::finish() {
    if (sink_ < 0) return {};
    // Runs while both descriptors still lead to the sink, so buffered text counts as captured.
    std::fflush(stdout);
    std::fflush(stderr);
    redirect(saved_out_, kOut);
    redirect(saved_err_, kErr);
    close_fd(saved_out_);
    close_fd(saved_err_);
    std::string captured;
    char buffer[4096];
    // The duplicated descriptors share one file offset, which the writes left at the end.
    rewind_fd(sink_);
    long n;
    while ((n = read_fd(sink_, buffer, sizeof buffer)) > 0) captured.append(buffer, static_cast<size_t>(n));
    close_fd(sink_);
    sink_ = -1;
    return captured;
}

}  // namespace qg_test
