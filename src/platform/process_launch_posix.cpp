#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#if defined(__APPLE__)
#include <crt_externs.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/process_launch.h"
#include "quorvel_game.h"

#if !defined(__APPLE__)
extern "C" char** environ;
#endif

namespace qg::platform {
namespace {

// How the intermediate process reports the opener's start.
constexpr int kOpenerStarted = 0;
constexpr int kOpenerFailed = 1;
constexpr int kStepMs = 20;
// Descriptors closed one by one where the system cannot close a range.
constexpr rlim_t kMostDescriptors = 1 << 16;

#if defined(__APPLE__)
std::string find_opener() { return "/usr/bin/open"; }
#else
// Only PATH's absolute entries: an empty or relative one names the working
// directory, where anyone may have left a program called xdg-open.
std::string find_opener() {
    const char* path = std::getenv("PATH");
    std::string_view entries = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const size_t colon = entries.find(':');
        const std::string_view entry = entries.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            std::string candidate(entry);
            candidate += "/xdg-open";
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) return {};
        entries.remove_prefix(colon + 1);
    }
}
#endif

int highest_descriptor() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kMostDescriptors) {
        return static_cast<int>(kMostDescriptors) - 1;
    }
    return static_cast<int>(limit.rlim_cur) - 1;
}

// Everything below runs in the forked processes: only async-signal-safe calls
// until execve or _exit, since locks held by the game's other threads at the
// fork stay held there.

// Standard streams on /dev/null, every other descriptor closed: the opener
// gets no socket, file or pipe of the game's, and prints nowhere the player sees.
bool keep_only_null_streams(int highest) noexcept {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return false;
    for (int fd = 0; fd < 3; ++fd) {
        if (fd != null && ::dup2(null, fd) < 0) return false;
    }
#if defined(SYS_close_range)
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return true;
#endif
    for (int fd = 3; fd <= highest; ++fd) ::close(fd);
    return true;
}

void set_default_signals() noexcept {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void run_opener(char* const argv[], char* const environment[]) noexcept {
    set_default_signals();  // no signal the game ignores stays ignored in the browser
    ::setsid();             // a Ctrl-C meant for the game leaves the browser be
    ::execve(argv[0], argv, environment);
    ::_exit(127);
}

// The opener's parent: reports its start, then ends, so that a slow opener
// becomes init's child and is reaped there.
[[noreturn]] void run_intermediate(char* const argv[], char* const environment[], int highest) noexcept {
    if (!keep_only_null_streams(highest)) ::_exit(kOpenerFailed);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGCHLD, &standard, nullptr);  // the opener's end is seen here, whatever the game set
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    const pid_t opener = ::_Fork();  // runs none of the game's fork handlers
#else
    const pid_t opener = ::fork();
#endif
    if (opener < 0) ::_exit(kOpenerFailed);
    if (opener == 0) run_opener(argv, environment);
    for (int waited = 0; waited < kOpenerReportMs; waited += kStepMs) {
        int status = 0;
        const pid_t done = ::waitpid(opener, &status, WNOHANG);
        if (done == opener) ::_exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kOpenerStarted : kOpenerFailed);
        if (done < 0 && errno != EINTR) ::_exit(kOpenerStarted);
        const timespec step{0, kStepMs * 1000000L};
        ::nanosleep(&step, nullptr);
    }
    ::_exit(kOpenerStarted);  // still running, perhaps as the browser itself
}

}  // namespace

int launch_browser(const std::string& url) noexcept {
    try {
        std::string program = find_opener();
        if (program.empty()) return QG_TRANSPORT;
        std::string argument = url;
        char* const argv[] = {program.data(), argument.data(), nullptr};
#if defined(__APPLE__)
        char* const* const environment = *::_NSGetEnviron();
#else
        char* const* const environment = environ;
#endif
        const int highest = highest_descriptor();
        const pid_t intermediate = ::fork();
        if (intermediate < 0) return QG_TRANSPORT;
        if (intermediate == 0) run_intermediate(argv, environment, highest);
        int status = 0;
        pid_t done = 0;
        do {
            done = ::waitpid(intermediate, &status, 0);
        } while (done < 0 && errno == EINTR);
        // Reaped by the game's own handler, or SIGCHLD ignored: no report, but it started.
        if (done != intermediate) return QG_OK;
        return WIFEXITED(status) && WEXITSTATUS(status) == kOpenerStarted ? QG_OK : QG_TRANSPORT;
    } catch (...) {
        return QG_TRANSPORT;
    }
}

}  // namespace qg::platform

#endif  // !_WIN32
