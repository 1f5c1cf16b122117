// The browser opener through the C interface. Anything but a plain web URL
// is refused before any program starts. On Linux a stand-in "xdg-open"
// records what it was given: its argument vector, its standard streams and
// every descriptor it holds; it must be found only through PATH's absolute
// entries and, when slow, must not stay behind as a child of the game. The
// call returns once the opener started, so each test waits for the opener's
// own mark that it is done. On Windows ShellExecuteExW would open a real
// browser, so only the refusals run.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel_game.h"

#if defined(__linux__)
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "output_capture.h"
#endif

namespace {

// Each refused before anything starts.
void expect_refused_urls() {
    const std::vector<std::string> not_web = {"", "http://", "https://", "file:///etc/passwd", "javascript:alert(1)",
                                              "--help", "-https://x", "HTTPS://store.example/",
                                              "https://store.example/a b", "https://x/\n-y", "https://x/\ty",
                                              "https://x/\xC3\xA9", "ftp://store.example/",
                                              "https://x/" + std::string(32768, 'a')};
    for (const std::string& url : not_web) EXPECT_EQ(qg_browser_open(url.c_str()), QG_INVALID_REQUEST) << url;
    EXPECT_EQ(qg_browser_open(nullptr), QG_INVALID_REQUEST);
}

#if defined(__linux__)

class OpenBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qg-opener.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* path = std::getenv("PATH");
        saved_path_ = path != nullptr ? path : "";
        ::setenv("PATH", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }

    // An opener in `folder` that writes "$0", its argument count and each
    // argument on a line to folder/argv, lists its shell's descriptors in
    // folder/fds (from a subshell, so that the listing's own redirection is
    // not among them), writes to its standard output and error, writes its
    // process id to folder/done (renamed into place: whole or absent), then
    // runs `end`.
    static std::string install_opener(const std::string& folder, const std::string& end = "exit 0") {
        std::filesystem::create_directories(folder);
        const std::string script = folder + "/xdg-open";
        std::ofstream out(script);
        out << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$0\" \"$#\" \"$@\" > '" << folder << "/argv'\n"
            << "(ls -l /proc/$$/fd > '" << folder << "/fds')\necho opener-out\necho opener-err >&2\n"
            << "echo $$ > '" << folder << "/done.part' && mv '" << folder << "/done.part' '" << folder << "/done'\n"
            << end << "\n";
        out.close();
        ::chmod(script.c_str(), 0700);
        return script;
    }

    // The opener's process id, once it has recorded everything; 0 when it
    // did not get that far within a bound that only catches a hang.
    static pid_t wait_for_opener(const std::string& folder) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(folder + "/done")) {
            if (std::chrono::steady_clock::now() > give_up) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return static_cast<pid_t>(std::stoi(read(folder + "/done")));
    }

    static std::string read(const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir_;
    std::string saved_path_;
};

TEST_F(OpenBrowser, OpensOnlyWebUrls) {
    install_opener(dir_);
    expect_refused_urls();
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/argv")) << "the opener ran";
}

TEST_F(OpenBrowser, StartsTheOpenerByItsFullPathWithTheUrlAsItsOnlyArgument) {
    const std::string opener = install_opener(dir_);
    const std::string url = "https://store.example/connect/authorize?client_id=a&state=$(touch${IFS}" + dir_ +
                            "/shell)`id`;'\"|&redirect_uri=b";
    EXPECT_EQ(qg_browser_open(url.c_str()), QG_OK);
    ASSERT_NE(wait_for_opener(dir_), 0);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child of the game is left";
    EXPECT_EQ(read(dir_ + "/argv"), opener + "\n1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/shell")) << "a shell read the URL";
}

// The longest URL, 32,768 bytes, is handed over whole; one byte more is
// refused before the opener runs.
TEST_F(OpenBrowser, OpensAUrlOf32768BytesAndRefusesOneByteLongerWithoutRunningTheOpener) {
    const std::string opener = install_opener(dir_);
    const std::string start = "https://store.example/connect/authorize?state=";
    const std::string longest = start + std::string(32768 - start.size(), 'a');
    EXPECT_EQ(qg_browser_open((longest + "a").c_str()), QG_INVALID_REQUEST);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/argv")) << "the opener ran";
    EXPECT_EQ(qg_browser_open(longest.c_str()), QG_OK);
    ASSERT_NE(wait_for_opener(dir_), 0);
    EXPECT_EQ(read(dir_ + "/argv"), opener + "\n1\n" + longest + "\n");
}

// The opener gets /dev/null for its standard streams and nothing else of the
// game's: not a file it holds open without close-on-exec, not a socket.
TEST_F(OpenBrowser, GivesTheOpenerNullStreamsAndNoOtherDescriptor) {
    const std::string opener = install_opener(dir_);
    const int file = ::open((dir_ + "/held").c_str(), O_CREAT | O_RDWR, 0600);
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(socket, 0);
    qg_test::output_capture output;
    const int opened = qg_browser_open("https://store.example/");
    const pid_t finished = wait_for_opener(dir_);
    const std::string printed = output.finish();
    ::close(file);
    ::close(socket);
    ASSERT_EQ(opened, QG_OK);
    ASSERT_NE(finished, 0);
    EXPECT_EQ(printed, "");

    // "lr-x------ 1 u g 64 date 0 -> /dev/null": descriptor and target; the
    // shell's own hold on its script is no descriptor of the game's.
    std::map<int, std::string> held;
    std::istringstream lines(read(dir_ + "/fds"));
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const std::string target = line.substr(arrow + 4);
        if (target == opener) continue;
        held[std::stoi(line.substr(line.rfind(' ', arrow - 1) + 1))] = target;
    }
    EXPECT_EQ(held, (std::map<int, std::string>{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}}));
}

// An empty or relative PATH entry names the working directory, where anyone
// may have left an xdg-open: only absolute entries are looked in.
TEST_F(OpenBrowser, LooksTheOpenerUpOnlyInAbsolutePathEntries) {
    const std::string planted = dir_ + "/work";
    install_opener(planted);
    install_opener(planted + "/bin");
    const std::string real = install_opener(dir_ + "/real");
    const std::string saved_cwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(planted.c_str()), 0);
    struct path_case {
        std::string path;
        int expected;
    };
    for (const path_case& c : std::vector<path_case>{{"", QG_TRANSPORT},
                                                     {":", QG_TRANSPORT},
                                                     {".:bin:./bin", QG_TRANSPORT},
                                                     {"bin::.:" + dir_ + "/real", QG_OK}}) {
        SCOPED_TRACE("PATH=" + c.path);
        ::setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(qg_browser_open("https://store.example/"), c.expected);
    }
    ASSERT_EQ(::chdir(saved_cwd.c_str()), 0);
    ASSERT_NE(wait_for_opener(dir_ + "/real"), 0);
    EXPECT_FALSE(std::filesystem::exists(planted + "/argv")) << "the working directory's opener ran";
    EXPECT_FALSE(std::filesystem::exists(planted + "/bin/argv")) << "a relative entry's opener ran";
    EXPECT_EQ(read(dir_ + "/real/argv"), real + "\n1\nhttps://store.example/\n");
}

// What the system reports at once is a failure: no opener, or one it cannot
// start (its interpreter is missing). An opener that starts and then fails
// has started: the call does not wait to see it end.
TEST_F(OpenBrowser, ReportsAnOpenerTheSystemCannotStartOrThatIsMissing) {
    const std::string opener = install_opener(dir_, "exit 3");
    EXPECT_EQ(qg_browser_open("http://127.0.0.1:8080/connect/authorize"), QG_OK);
    ASSERT_NE(wait_for_opener(dir_), 0);
    EXPECT_EQ(read(dir_ + "/argv"), opener + "\n1\nhttp://127.0.0.1:8080/connect/authorize\n");

    std::filesystem::remove(dir_ + "/argv");
    std::string script = read(opener);
    script.replace(0, script.find('\n'), "#!" + dir_ + "/no-such-shell");
    std::ofstream(opener) << script;
    EXPECT_EQ(qg_browser_open("https://store.example/"), QG_TRANSPORT);
    std::filesystem::remove(opener);
    EXPECT_EQ(qg_browser_open("https://store.example/"), QG_TRANSPORT);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/argv")) << "an opener ran";
}

// An opener still running when the call returns (it may stay as the
// browser) is no child of the game's: it can never become its zombie.
TEST_F(OpenBrowser, LeavesNoChildBehindWhenTheOpenerIsSlow) {
    install_opener(dir_, "exec sleep 30");
    ASSERT_EQ(qg_browser_open("https://store.example/"), QG_OK);
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a child of the game is left";
    EXPECT_EQ(errno, ECHILD);
    const pid_t opener = wait_for_opener(dir_);
    ASSERT_NE(opener, 0);
    EXPECT_EQ(::kill(opener, 0), 0) << "the opener should still run";
    std::istringstream stat(read("/proc/" + std::to_string(opener) + "/stat"));
    std::string pid, name, state;
    pid_t parent = 0;
    stat >> pid >> name >> state >> parent;
    EXPECT_NE(parent, ::getpid());
    ::kill(opener, SIGKILL);
}

#else

TEST(OpenBrowser, OpensOnlyWebUrls) { expect_refused_urls(); }

#endif

}  // namespace
