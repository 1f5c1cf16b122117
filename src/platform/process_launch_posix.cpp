#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <crt_externs.h>
#endif

#include <cerrno>
#include <cstdlib>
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
// Descriptors closed one by one where the system cannot close a range.
constexpr rlim_t kMostDescriptors = 1 << 16;

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define QG_SPAWN_CLOSEFROM 1
#endif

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

// A posix_spawn setting (its file actions or its attributes), made by
// `build` and destroyed when it goes.
template <typename Setting, int (*Init)(Setting*), int (*Destroy)(Setting*)>
class spawn_setting {
public:
    explicit spawn_setting(bool (*build)(Setting*) noexcept) noexcept
        : made_(Init(&setting_) == 0), ok_(made_ && build(&setting_)) {}
    ~spawn_setting() {
        if (made_) Destroy(&setting_);
    }
    spawn_setting(const spawn_setting&) = delete;
    spawn_setting& operator=(const spawn_setting&) = delete;
    bool ok() const noexcept { return ok_; }
    const Setting* get() const noexcept { return &setting_; }

private:
    Setting setting_{};
    bool made_;
    bool ok_;
};

using spawn_actions = spawn_setting<posix_spawn_file_actions_t, &::posix_spawn_file_actions_init,
                                    &::posix_spawn_file_actions_destroy>;
using spawn_attributes = spawn_setting<posix_spawnattr_t, &::posix_spawnattr_init, &::posix_spawnattr_destroy>;

bool close_from_3(posix_spawn_file_actions_t* actions) noexcept {
#if defined(QG_SPAWN_CLOSEFROM)
    return ::posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0;
#else
    // Each descriptor open now; one opened later by another thread is its
    // own to mark close-on-exec.
    rlimit limit{};
    const rlim_t count = ::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > kMostDescriptors
                             ? kMostDescriptors
                             : limit.rlim_cur;
    for (int fd = 3; fd < static_cast<int>(count); ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 && ::posix_spawn_file_actions_addclose(actions, fd) != 0) return false;
    }
    return true;
#endif
}

// The opener's standard streams on /dev/null, every other descriptor closed:
// it gets no socket, file or pipe of the game's, and prints nowhere the
// player sees.
bool null_streams_only(posix_spawn_file_actions_t* actions) noexcept {
    return ::posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDWR, 0) == 0 &&
           ::posix_spawn_file_actions_adddup2(actions, 0, 1) == 0 &&
           ::posix_spawn_file_actions_adddup2(actions, 0, 2) == 0 && close_from_3(actions);
}

// Default signal handling and an empty mask (no signal the game ignores or
// blocks stays so in the browser), and a session of its own (a Ctrl-C meant
// for the game leaves the browser be).
bool default_signals_own_session(posix_spawnattr_t* attributes) noexcept {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#if defined(POSIX_SPAWN_SETSID)
    flags |= POSIX_SPAWN_SETSID;
#endif
    return ::posix_spawnattr_setsigdefault(attributes, &all) == 0 && ::posix_spawnattr_setsigmask(attributes, &none) == 0 &&
           ::posix_spawnattr_setflags(attributes, flags) == 0;
}

// Every signal blocked on this thread while it lives: the intermediate
// process shares the game's memory until it ends, and must run none of the
// game's handlers there.
class signals_held {
public:
    signals_held() noexcept {
        sigset_t all;
        sigfillset(&all);
        held_ = ::pthread_sigmask(SIG_SETMASK, &all, &previous_) == 0;
    }
    ~signals_held() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

private:
    sigset_t previous_{};
    bool held_ = false;
};

// The intermediate: a vfork child, which shares this process's memory (none
// of it is copied, no fork handler of the game's runs) and holds this thread
// until it ends. It spawns the opener and ends at once, reporting whether
// the opener started, so the opener becomes init's child and is never left
// a zombie here, whether it ends at once or runs on as the browser.
// posix_spawn reports a program the system cannot start (missing, not
// executable, a bad interpreter) in its return.
pid_t start_intermediate(const char* program, char* const argv[], char* const environment[],
                         const spawn_actions& actions, const spawn_attributes& attributes) noexcept {
    const pid_t intermediate = ::vfork();
    if (intermediate == 0) {
        pid_t opener = 0;
        const int started = ::posix_spawn(&opener, program, actions.get(), attributes.get(), argv, environment);
        ::_exit(started == 0 ? kOpenerStarted : kOpenerFailed);
    }
    return intermediate;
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
        const spawn_actions actions(&null_streams_only);
        const spawn_attributes attributes(&default_signals_own_session);
        if (!actions.ok() || !attributes.ok()) return QG_TRANSPORT;
        const int saved_errno = errno;  // the intermediate writes this thread's errno
        pid_t intermediate = -1;
        {
            const signals_held held;
            intermediate = start_intermediate(program.c_str(), argv, environment, actions, attributes);
        }
        if (intermediate < 0) return QG_TRANSPORT;
        // It has ended already: this reaps it without waiting.
        int status = 0;
        pid_t done = 0;
        do {
            done = ::waitpid(intermediate, &status, 0);
        } while (done < 0 && errno == EINTR);
        errno = saved_errno;
        // Reaped by the game's own handler, or SIGCHLD ignored: no report, but it started.
        if (done != intermediate) return QG_OK;
        return WIFEXITED(status) && WEXITSTATUS(status) == kOpenerStarted ? QG_OK : QG_TRANSPORT;
    } catch (...) {
        return QG_TRANSPORT;
    }
}

}  // namespace qg::platform

#endif  // !_WIN32
