// quorvel-store-sim: a local stand-in for the game store's web services.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "sim_server.h"

namespace {

const char kUsage[] =
    "usage: quorvel-store-sim [--port N] [--data FILE] [--latency-ms N] [--quiet]\n"
    "  --port N        loopback port to listen on; 0 (the default) picks a free one\n"
    "  --data FILE     seed data (default: data/demo.json next to the executable)\n"
    "  --latency-ms N  delay every store reply by N milliseconds (0 to 60000)\n"
    "  --quiet         no per-request log lines on standard error\n"
    "Prints \"listening on 127.0.0.1:PORT\" on standard output once it serves;\n"
    "stops on SIGINT or SIGTERM.\n";

// Takes decimal digits only, so a sign, a blank or an empty text fails. The limit of nine digits
// keeps the sum within int, as 999999999 still fits, and out is left as it was on failure.
bool parse_number(const char* text, int min, int max, int& out) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return false;
    int value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
    }
    if (value < min || value > max) return false;
    out = value;
    return true;
}

std::string default_data_path() {
    char exe[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failed call or an unreadable candidate file falls through to QG_SIM_DEFAULT_DATA.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        std::string dir(exe, static_cast<size_t>(length));
        const size_t slash = dir.rfind('/');
        if (slash != std::string::npos) {
            const std::string candidate = dir.substr(0, slash) + "/data/demo.json";
            if (access(candidate.c_str(), R_OK) == 0) return candidate;
        }
    }
    return QG_SIM_DEFAULT_DATA;
}

}  // namespace

// The exit status is 0 after --help or a normal stop, 2 for a bad argument, and 1 when the server
// cannot listen or an exception ends the run.
int main(int argc, char** argv) {
    sim::sim_options options;
    std::string data_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null when the option is the last argument. parse_number and the --data test both take
        // that as a bad argument, so the program exits before the extra ++i matters.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--port") {
            ok = parse_number(value, 0, 65535, options.port);
            ++i;
        } else if (arg == "--latency-ms") {
            ok = parse_number(value, 0, 60000, options.latency_ms);
            ++i;
        } else if (arg == "--data") {
            ok = value != nullptr && *value != '\0';
            if (ok) data_path = value;
            ++i;
        } else if (arg == "--quiet") {
            options.log = false;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "quorvel-store-sim: bad argument %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (data_path.empty()) data_path = default_data_path();

    // Signals are taken by sigwait below; every server thread inherits the
    // mask. A shell starts background jobs with SIGINT ignored, and an
    // ignored signal never reaches sigwait, so the default is restored first.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        sim::sim_server server(sim::load_seed_file(data_path), options);
        // start returns the port in use, which is printed below, so --port 0 still tells the
        // caller where to connect.
        const int port = server.start();
        if (port < 0) {
            std::fprintf(stderr, "quorvel-store-sim: cannot listen on 127.0.0.1:%d\n", options.port);
            return 1;
        }
        std::printf("listening on 127.0.0.1:%d\n", port);
        // Standard output is fully buffered when it is a pipe, so without the flush a script
        // waiting for this line would see nothing while sigwait blocks.
        std::fflush(stdout);
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
        std::fprintf(stderr, "quorvel-store-sim: stopped\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-store-sim: %s\n", e.what());
        return 1;
    }
}
