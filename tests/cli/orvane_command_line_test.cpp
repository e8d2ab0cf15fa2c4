// The tray application's command line, end to end: the built `orvane` runs in
// a child process with the display variables it is given and nothing else of
// a desktop, its standard streams in files of a temporary folder.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Each test builds a fresh temporary folder, launches the built program with chosen arguments and
// display variables, and compares its exit code, standard output and standard error with exact
// text or a fixed beginning. The fixture puts the program's runtime and config folders inside that
// temporary folder, so a launch looks for a running copy there and not in the user's session. A
// fake listener on the socket in the runtime folder records what a launch sends, and has to exist
// before that launch. The last test also needs a real X server, and is skipped when none can be
// started.
extern char** environ;

namespace {

using Environment = std::map<std::string, std::string>;

// An exitCode of -1 means the program was never started; a child that ended gives 0 or more.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, because the iterator is then at its end
// from the start.
std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The brackets keep an empty argument or one with spaces visible in a failure message. Each
// argument is followed by a space, so a message can go straight on after it; no arguments give an
// empty text.
std::string printable(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += "[" + argument + "] ";
    return text;
}

// A display number nobody serves: no socket, no lock file.
std::string unusedDisplay() {
    // Either trace is enough to pass a number over: if /tmp/.X917-lock exists but the socket does
    // not, the search still goes on to 918. The answer holds for the moment of the look and
    // reserves nothing.
    for (int number = 917;; ++number) {
        const std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock"))
            return ":" + n;
    }
}

// A copy of the application that is already running, as far as a new launch
// can tell: a socket listening where the running copy listens.
class FakeRunningCopy {
public:
    // The steps stop at the first that fails and leave listening_ false, so a test has to check
    // listening() before it relies on the copy. The listener does not block, which lets received()
    // find out at once that nobody came.
    explicit FakeRunningCopy(const std::string& path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying one byte less than the field holds keeps the last zero of the cleared address,
        // so the path stays terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        listening_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(listener_, 8) == 0;
    }
    // Closing does not remove the socket file; that goes with the test's folder.
    ~FakeRunningCopy() {
        if (listener_ >= 0) ::close(listener_);
    }
    bool listening() const { return listening_; }

    // What the next launch that connected sent, or nothing when none did.
    std::optional<std::string> received() {
        // Call this after run() has returned: a connection the launch made is by then waiting in
        // the queue, and what it sent can still be read after it exited. One call takes one
        // connection. An empty string means that a launch connected and sent nothing, which
        // differs from nullopt.
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return std::nullopt;
        std::string text;
        char buffer[256];
        pollfd poller{connection, POLLIN, 0};
        // Reading ends when the other side closes, on an error, or after ten seconds of silence.
        // The limit starts anew with each piece that arrives.
        while (::poll(&poller, 1, 10'000) > 0) {
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            if (count <= 0) break;
            text.append(buffer, std::size_t(count));
        }
        ::close(connection);
        return text;
    }

private:
    int listener_ = -1;
    bool listening_ = false;
};

class OrvaneCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orvane-command-line-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
        folder_ = pattern;
        // These become XDG_RUNTIME_DIR and XDG_CONFIG_HOME of the child. The runtime folder is
        // then closed to other users, as the XDG rules ask of it.
        for (const char* name : {"runtime", "config"}) std::filesystem::create_directory(folder_ + "/" + name);
        ::chmod(runtime().c_str(), 0700);
    }
    void TearDown() override {
        // The check matters: kill with -1 would signal every process the user may signal. Waiting
        // for the server leaves no zombie and lets it finish before its log's folder is removed.
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
        }
        std::filesystem::remove_all(folder_);
    }

    std::string runtime() const { return folder_ + "/runtime"; }
    // Has to be the path the application itself derives from XDG_RUNTIME_DIR, or a fake copy would
    // listen where no launch looks.
    std::string socketPath() const { return runtime() + "/orvane.socket"; }

    // The test's own environment without any display, runtime or config
    // folder of the user, and then `given`.
    std::vector<std::string> environmentWith(const Environment& given) const {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            // "DISPLAY=:0" gives the name DISPLAY. Whole names are compared, so a variable that
            // merely begins like one of these is kept.
            const std::string variable = *entry;
            const std::string name = variable.substr(0, variable.find('='));
            if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XDG_SESSION_TYPE" ||
                name == "XDG_RUNTIME_DIR" || name == "XDG_CONFIG_HOME" || name == "QT_QPA_PLATFORM" ||
                name == "ORVANE_CLIPBOARD_KEEPER")
                continue;
            variables.push_back(variable);
        }
        variables.push_back("XDG_RUNTIME_DIR=" + runtime());
        variables.push_back("XDG_CONFIG_HOME=" + folder_ + "/config");
        // The names were dropped above so that a given value does not end up beside an inherited
        // one. An empty value is passed as "DISPLAY=", which is set but empty and so another case
        // than leaving it out.
        for (const auto& [name, value] : given) variables.push_back(name + "=" + value);
        return variables;
    }

    // Runs the application; one that is still running after a minute has
    // started for real, which no case here wants, and is ended.
    RunResult run(const std::vector<std::string>& arguments, const Environment& given = {}) const {
        std::vector<std::string> argvStrings = {ORVANE_APP_PATH};
        argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers are taken once the vector of strings is complete, since growing it could
        // move them. The strings have to live until the spawn call; the same goes for the
        // environment below.
        for (auto& argument : argvStrings) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings = environmentWith(given);
        std::vector<char*> envp;
        for (auto& variable : envStrings) envp.push_back(variable.data());
        envp.push_back(nullptr);

        // Files rather than pipes: the child cannot stall on a full pipe while this side just
        // waits for it to end. They are truncated on each run, so a second run in one test sees
        // its own output alone.
        const std::string outPath = folder_ + "/out", errPath = folder_ + "/err";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        // The error comes back as the return value, not in errno. The path is used as given,
        // without a search through PATH.
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        RunResult result;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
            return result;
        }

        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        // With WNOHANG the answer is 0 while the child runs; once it has ended, the call reaps it
        // and fills in status.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "orvane " << printable(arguments) << "is still running after a minute";
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A signal is reported the way a shell does: exit code 2 stays 2, and a child ended by
        // SIGKILL, number 9, gives 137.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = readWhole(outPath);
        result.err = readWhole(errPath);
        return result;
    }

    // A display of a virtual X server, or empty when Xvfb cannot start here.
    // Started as xvfb-run starts it, without -noreset: the server resets when
    // its last client leaves, so a launch whose own look at the display went
    // before the application connected would find it resetting.
    std::string startXvfb() {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return {};
        // With -displayfd the server picks a free display itself and writes its number to this
        // descriptor. The pipe is made without close-on-exec, so the descriptor has the same
        // number in the child.
        const std::string fd = std::to_string(pipeEnds[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(),   "-nolisten", "tcp",
                              "-screen", "0",          "640x480x24", nullptr};
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (folder_ + "/xvfb.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int spawned = posix_spawnp(&xvfb_, "Xvfb", &files, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&files);
        ::close(pipeEnds[1]);
        std::string number;
        if (spawned == 0) {
            char buffer[32];
            pollfd poller{pipeEnds[0], POLLIN, 0};
            // This side's write end is closed by now, so a server that dies early ends the reading
            // at once instead of after the twenty seconds. The number may come in pieces; the
            // newline marks it as complete, and "99\n" becomes ":99".
            while (!number.ends_with('\n') && ::poll(&poller, 1, 20'000) > 0) {
                const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
                if (count <= 0) break;
                number.append(buffer, std::size_t(count));
            }
        } else {
            // A failed spawn leaves the pid unspecified, and TearDown would signal whatever it
            // held.
            xvfb_ = -1;
        }
        ::close(pipeEnds[0]);
        // A server that started but gave no full number keeps its pid here, so TearDown still ends
        // it.
        if (!number.ends_with('\n')) return {};
        number.pop_back();
        return ":" + number;
    }

    std::string folder_;
    pid_t xvfb_ = -1;
};

const std::string usageStart = "Usage: orvane [--help | --version]\n";
const std::string versionLine = std::string("orvane ") + ORVANE_VERSION + "\n";

TEST_F(OrvaneCommandLine, HelpAndVersionAnswerWithoutAnyDisplay) {
    for (const std::string argument : {"--help", "-h"}) {
        const RunResult help = run({argument});
        EXPECT_EQ(help.exitCode, 0) << argument << ": " << help.err;
        EXPECT_TRUE(help.out.starts_with(usageStart)) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "") << argument;
    }
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, versionLine);
    EXPECT_EQ(version.err, "");
}

// The first wrong argument decides, so "--bogus --help" prints no help, and an option is quoted
// whole, as in '--help=yes'. A lone "-" counts as an argument, not as an option.
TEST_F(OrvaneCommandLine, WrongArgumentsExitTwoWithOneLine) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-v"}, "unknown option '-v'"},
        {{"--help=yes"}, "unknown option '--help=yes'"},
        {{"notes.txt"}, "unexpected argument 'notes.txt'"},
        {{"-"}, "unexpected argument '-'"},
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
        {{"-session"}, "option '-session' needs a value"},
    };
    for (const auto& c : cases) {
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << printable(c.arguments);
        EXPECT_EQ(result.out, "") << printable(c.arguments);
        EXPECT_EQ(result.err, "orvane: " + c.message + " (see orvane --help)\n") << printable(c.arguments);
    }
}

TEST_F(OrvaneCommandLine, NoDisplayToWatchExitsOneWithOneLine) {
    const std::string nobody = unusedDisplay();
    const struct {
        Environment environment;
        std::string why;
    } cases[] = {
        {{}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{{"DISPLAY", nobody}}, "no X server accepts a connection at DISPLAY=" + nobody},
        // The windows of a Wayland session are XWayland's, so that has to be there and answer.
        {{{"DISPLAY", nobody}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}},
         "no X server accepts a connection at DISPLAY=" + nobody},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}, "this Wayland session has no XWayland"},
    };
    const std::string start = "orvane: no X11 or Wayland display to watch: ";
    for (const auto& c : cases) {
        // Names the case by the value of its alphabetically first variable, DISPLAY before
        // WAYLAND_DISPLAY. An empty map has no first entry to read, hence the check.
        const std::string named = c.environment.empty() ? "nothing set" : c.environment.begin()->second;
        const RunResult result = run({}, c.environment);
        EXPECT_EQ(result.exitCode, 1) << named << ": " << result.err;
        EXPECT_EQ(result.out, "") << named;
        EXPECT_TRUE(result.err.starts_with(start + c.why)) << result.err;
        // The first newline has to be the last character. Empty output would pass here, as both
        // sides are then npos; the check before it catches that.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "more than one line: " << result.err;
    }
}

// With a copy running, --help and --version answer by themselves; only a
// launch that starts hands over to it.
TEST_F(OrvaneCommandLine, HelpAndVersionLeaveARunningCopyAlone) {
    const std::string display = startXvfb();
    if (display.empty())
        GTEST_SKIP() << "Xvfb cannot start here (scripts/setup installs it): " << readWhole(folder_ + "/xvfb.log");
    // Listening starts before any launch and lasts through all three, so one copy shows both the
    // silence of the first two and the message of the last.
    FakeRunningCopy copy(socketPath());
    ASSERT_TRUE(copy.listening()) << socketPath() << ": " << std::strerror(errno);

    for (const std::string argument : {"--version", "--help"}) {
        const RunResult result = run({argument}, {{"DISPLAY", display}});
        EXPECT_EQ(result.exitCode, 0) << argument << ": " << result.err;
        EXPECT_TRUE(result.out.starts_with(argument == "--version" ? versionLine : usageStart)) << result.out;
        // Asked after each run, so that a stray connection is blamed on the argument that made it
        // and does not stay queued for the check at the end.
        EXPECT_EQ(copy.received(), std::nullopt) << argument << " reached the running copy";
    }

    // The same copy is told by a launch that goes on; a session manager's
    // "-session" is left to the window system.
    const RunResult launch = run({"-session", "restored-1"}, {{"DISPLAY", display}});
    // The launch has to end by itself with 0 after handing over; one that stayed would be killed
    // after a minute and give 137.
    EXPECT_EQ(launch.exitCode, 0) << launch.err;
    EXPECT_EQ(copy.received(), "reopen\n");
}

}  // namespace
