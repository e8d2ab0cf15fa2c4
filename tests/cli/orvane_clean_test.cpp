// End-to-end tests of orvane-clean: the built binary runs in a child process
// with pipes for its standard streams, on real files in a temporary folder.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kLink = "https://shop.example.org/item?id=5&utm_source=news&UTM_MEDIUM=email#reviews";
const std::string kCleanLink = "https://shop.example.org/item?id=5#reviews";

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string workingDirectory;  // empty: the test's own
    std::string stdoutPath;        // empty: a pipe read by the test
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

RunOptions stdoutTo(const std::string& path) {
    RunOptions options;
    options.stdoutPath = path;
    return options;
}

RunOptions fileSizeLimit(rlim_t bytes) {
    RunOptions options;
    options.fileSizeLimit = bytes;
    return options;
}

// Runs the tool, feeding `input` to its standard input while reading its
// standard output and error, so large inputs and outputs cannot deadlock.
RunResult runTool(const std::vector<std::string>& arguments, const std::string& input = "",
                  const RunOptions& options = {}) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);

    std::vector<std::string> argvStrings = {ORVANE_CLEAN_PATH};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvStrings) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (!options.stdoutPath.empty()) {
            const int fd = open(options.stdoutPath.c_str(), O_WRONLY);
            if (fd < 0) _exit(126);
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            // Writes past the limit then fail with EFBIG instead of raising SIGXFSZ.
            const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
        }
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }

    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    RunResult result;
    std::size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    int outFd = out[0], errFd = err[0];
    char buffer[1 << 16];
    while (inFd >= 0 || outFd >= 0 || errFd >= 0) {
        pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        if (inFd >= 0 && fds[0].revents) {
            const ssize_t count = write(inFd, input.data() + written, input.size() - written);
            if (count > 0) written += static_cast<std::size_t>(count);
            if ((count < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        for (auto [index, fd, target] : {std::tuple{1, &outFd, &result.out}, std::tuple{2, &errFd, &result.err}}) {
            if (*fd < 0 || !fds[index].revents) continue;
            const ssize_t count = read(*fd, buffer, sizeof buffer);
            if (count > 0) {
                target->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close(*fd);
                *fd = -1;
            }
        }
    }

    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string printable(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += "[" + argument + "] ";
    return text;
}

class OrvaneCleanTest : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);  // the tool may exit before reading all its input
        char pattern[] = "/tmp/orvane-clean-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    void writeFile(const std::string& name, const std::string& contents, mode_t mode = 0644) const {
        std::ofstream(path(name), std::ios::binary) << contents;
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
    }

    std::string readFile(const std::string& name) const {
        std::ifstream file(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    struct stat fileStatus(const std::string& name) const {
        struct stat info {};
        EXPECT_EQ(lstat(path(name).c_str(), &info), 0) << name;
        return info;
    }

    // Sets a file's modification time far in the past, so a rewrite shows.
    void ageFile(const std::string& name) const {
        const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0);
    }

    std::set<std::string> folderListing() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.insert(entry.path().filename().string());
        return names;
    }

    RunResult runIn(const std::vector<std::string>& arguments, const std::string& input = "",
                    RunOptions options = {}) const {
        options.workingDirectory = folder_;
        return runTool(arguments, input, options);
    }

    std::string folder_;
};

TEST_F(OrvaneCleanTest, CleansStandardInputToStandardOutputByteForByte) {
    const struct {
        const char* what;
        std::string input;
        std::string output;
    } cases[] = {
        {"link in a sentence, no final newline", "Look: " + kLink + " now", "Look: " + kCleanLink + " now"},
        {"text without links", "nothing to see here\n\n", "nothing to see here\n\n"},
        {"empty input", "", ""},
        {"invalid UTF-8 kept", "\xff\xfe " + kLink + " \xc3\x28 end\xe2\x82", "\xff\xfe " + kCleanLink + " \xc3\x28 end\xe2\x82"},
        {"NUL bytes kept", std::string("a\0b ", 4) + kLink + std::string("\0", 1),
         std::string("a\0b ", 4) + kCleanLink + std::string("\0", 1)},
        {"CRLF lines", "one\r\n" + kLink + "\r\ntwo\r\n", "one\r\n" + kCleanLink + "\r\ntwo\r\n"},
        {"clean link untouched", "https://shop.example.org/item?id=5&id=5", "https://shop.example.org/item?id=5&id=5"},
    };
    for (const auto& c : cases) {
        const RunResult result = runTool({}, c.input);
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_EQ(result.out, c.output) << c.what;
        EXPECT_EQ(result.err, "") << c.what;
    }
}

TEST_F(OrvaneCleanTest, WritesEachFileCleanedInArgumentOrder) {
    writeFile("a.txt", "first " + kLink + "\n");
    writeFile("b.txt", "second, no newline");
    const RunResult result = runIn({"b.txt", "a.txt", "b.txt"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "second, no newlinefirst " + kCleanLink + "\nsecond, no newline");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile("a.txt"), "first " + kLink + "\n");
}

TEST_F(OrvaneCleanTest, IgnoredHostsLeaveTheirLinksUnchanged) {
    const struct {
        std::vector<std::string> arguments;
        bool cleaned;
    } cases[] = {
        {{"--ignore", "example.org"}, false},
        {{"--ignore=shop.example.org"}, false},
        {{"--ignore", " SHOP.Example.ORG. "}, false},
        {{"--ignore", "other.org", "--ignore=example.org"}, false},
        {{"--ignore", "other.org", "--ignore", "ample.org"}, true},
        {{"--ignore", "deep.shop.example.org"}, true},
    };
    for (const auto& c : cases) {
        const RunResult result = runTool(c.arguments, "x " + kLink);
        EXPECT_EQ(result.exitCode, 0) << printable(c.arguments);
        EXPECT_EQ(result.out, "x " + (c.cleaned ? kCleanLink : kLink)) << printable(c.arguments);
    }
}

TEST_F(OrvaneCleanTest, JsonWritesOneObjectPerInputNamingEachFile) {
    writeFile("a.txt", "Say \"hi\"\t" + kLink + "\n\x01\\ https://a.example.org/p?utm_campaign&x=1");
    writeFile("b.txt", "plain");
    const RunResult result = runIn({"--json", "a.txt", "b.txt"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "{\"file\":\"a.txt\",\"originalText\":\"Say \\\"hi\\\"\\t" + kLink +
                  "\\n\\u0001\\\\ https://a.example.org/p?utm_campaign&x=1\","
                  "\"cleanedText\":\"Say \\\"hi\\\"\\t" + kCleanLink + "\\n\\u0001\\\\ https://a.example.org/p?x=1\","
                  "\"didChange\":true,"
                  "\"removedItems\":[{\"name\":\"utm_source\",\"value\":\"news\"},"
                  "{\"name\":\"UTM_MEDIUM\",\"value\":\"email\"},{\"name\":\"utm_campaign\",\"value\":null}]}\n"
                  "{\"file\":\"b.txt\",\"originalText\":\"plain\",\"cleanedText\":\"plain\",\"didChange\":false,\"removedItems\":[]}\n");
}

TEST_F(OrvaneCleanTest, JsonWritesInvalidUtf8AsReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string input;
        std::string json;
    } cases[] = {
        {"valid multi-byte kept", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"stray bytes", "a\xff" "b\x80", "a" + fffd + "b" + fffd},
        {"truncated sequence is one", "\xe2\x82" "z", fffd + "z"},
        {"truncated at end", "z\xf0\x9f\x98", "z" + fffd},
        {"overlong form", "\xc0\xaf", fffd + fffd},
        {"surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
        {"past U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"control and DEL", std::string("\x1f\x7f\0", 3), "\\u001f\x7f\\u0000"},
    };
    for (const auto& c : cases) {
        const RunResult result = runTool({"--json"}, c.input);
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_EQ(result.out, "{\"originalText\":\"" + c.json + "\",\"cleanedText\":\"" + c.json +
                                  "\",\"didChange\":false,\"removedItems\":[]}\n")
            << c.what;
    }
}

TEST_F(OrvaneCleanTest, CheckListsLinksThatWouldChangeAndExitsOne) {
    const std::string a = "first line\nsee " + kLink + "\n\nwww.example.org/?utm_source=x and https://ok.example.org/?id=1\n";
    writeFile("a.txt", a);
    writeFile("b.txt", "nothing https://ok.example.org/?q=1\n");

    const RunResult changed = runIn({"--check", "a.txt", "b.txt"});
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_EQ(changed.out, "");
    EXPECT_EQ(changed.err, "a.txt:2: " + kLink + " -> " + kCleanLink +
                               "\n"
                               "a.txt:4: www.example.org/?utm_source=x -> http://www.example.org/\n");
    EXPECT_EQ(readFile("a.txt"), a);

    const RunResult clean = runIn({"--check", "b.txt"});
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, "");

    const RunResult fromStdin = runTool({"--check"}, "x\r\n\ny " + kLink);
    EXPECT_EQ(fromStdin.exitCode, 1);
    EXPECT_EQ(fromStdin.out, "");
    EXPECT_EQ(fromStdin.err, "-:3: " + kLink + " -> " + kCleanLink + "\n");
}

TEST_F(OrvaneCleanTest, InPlaceRewritesOnlyChangedFilesKeepingTheirMode) {
    writeFile("changed.txt", "a\n" + kLink + "\n", 0640);
    writeFile("same.txt", "https://ok.example.org/?id=1\n", 0604);
    ageFile("changed.txt");
    ageFile("same.txt");

    const RunResult result = runIn({"--in-place", "changed.txt", "same.txt"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    EXPECT_EQ(readFile("changed.txt"), "a\n" + kCleanLink + "\n");
    EXPECT_EQ(fileStatus("changed.txt").st_mode & 07777, 0640u);
    EXPECT_NE(fileStatus("changed.txt").st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(readFile("same.txt"), "https://ok.example.org/?id=1\n");
    EXPECT_EQ(fileStatus("same.txt").st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(folderListing(), (std::set<std::string>{"changed.txt", "same.txt"}));
}

TEST_F(OrvaneCleanTest, InPlaceThroughSymbolicLinkRewritesTheTarget) {
    writeFile("real.txt", kLink, 0600);
    ASSERT_EQ(symlink("real.txt", path("link.txt").c_str()), 0);
    const RunResult result = runIn({"--in-place", "link.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(S_ISLNK(fileStatus("link.txt").st_mode));
    EXPECT_EQ(readFile("real.txt"), kCleanLink);
    EXPECT_EQ(fileStatus("real.txt").st_mode & 07777, 0600u);
}

TEST_F(OrvaneCleanTest, FailedInPlaceWriteKeepsTheOriginalAndNoTemporaryFile) {
    // A file size limit makes the write of the temporary file fail, even as root.
    const std::string original = std::string(4096, 'x') + " " + kLink + "\n";
    writeFile("big.txt", original, 0640);
    ageFile("big.txt");
    const RunResult result = runIn({"--in-place", "big.txt"}, "", fileSizeLimit(1024));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "orvane-clean: cannot write 'big.txt': File too large\n");
    EXPECT_EQ(readFile("big.txt"), original);
    EXPECT_EQ(fileStatus("big.txt").st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(folderListing(), std::set<std::string>{"big.txt"});
}

TEST_F(OrvaneCleanTest, InPlaceReportsBadFilesAndStillCleansTheOthers) {
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    writeFile("good.txt", kLink);
    const RunResult result = runIn({"--in-place", "missing/x.txt", "folder", "good.txt"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "orvane-clean: cannot read 'missing/x.txt': No such file or directory\n"
              "orvane-clean: cannot rewrite 'folder': not a regular file\n");
    EXPECT_EQ(readFile("good.txt"), kCleanLink);
    EXPECT_EQ(folderListing(), (std::set<std::string>{"folder", "good.txt"}));
}

TEST_F(OrvaneCleanTest, UnreadableInputsAndUnwritableOutputExitTwo) {
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    writeFile("a.txt", kLink);
    const struct {
        std::vector<std::string> arguments;
        RunOptions options;
        std::string out;
        std::string err;
    } cases[] = {
        {{"missing.txt", "a.txt"}, {}, kCleanLink, "orvane-clean: cannot read 'missing.txt': No such file or directory\n"},
        {{"folder"}, {}, "", "orvane-clean: cannot read 'folder': Is a directory\n"},
        {{"--check", "a.txt", "missing.txt"}, {}, "",
         "a.txt:1: " + kLink + " -> " + kCleanLink + "\n"
         "orvane-clean: cannot read 'missing.txt': No such file or directory\n"},
        {{"a.txt"}, stdoutTo("/dev/full"), "", "orvane-clean: cannot write standard output: No space left on device\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = runIn(c.arguments, "", c.options);
        EXPECT_EQ(result.exitCode, 2) << printable(c.arguments);
        EXPECT_EQ(result.out, c.out) << printable(c.arguments);
        EXPECT_EQ(result.err, c.err) << printable(c.arguments);
    }
}

TEST_F(OrvaneCleanTest, UsageErrorsExitTwoWithOneLine) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "a.txt"}, "unknown option '-x'"},
        {{"a.txt", "--jsn"}, "unknown option '--jsn'"},
        {{"--ignore"}, "option '--ignore' needs a host name"},
        {{"--ignore="}, "option '--ignore' needs a host name"},
        {{"--json=yes"}, "option '--json' takes no argument"},
        {{"--json", "--check"}, "--json and --check cannot be used together"},
        {{"--links", "a.txt", "--in-place"}, "--links and --in-place cannot be used together"},
        {{"--in-place"}, "--in-place needs at least one FILE"},
        {{"--ignore", "example.org", "--in-place", "--"}, "--in-place needs at least one FILE"},
    };
    for (const auto& c : cases) {
        const RunResult result = runTool(c.arguments, kLink);
        EXPECT_EQ(result.exitCode, 2) << printable(c.arguments);
        EXPECT_EQ(result.out, "") << printable(c.arguments);
        EXPECT_EQ(result.err, "orvane-clean: " + c.message + "\n") << printable(c.arguments);
    }
}

TEST_F(OrvaneCleanTest, HelpAndVersion) {
    const RunResult help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: orvane-clean [--ignore HOST]...")) << help.out;
    EXPECT_EQ(help.err, "");

    const RunResult version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("orvane-clean ")) << version.out;
    EXPECT_GT(version.out.size(), std::string("orvane-clean \n").size());
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
}

TEST_F(OrvaneCleanTest, DoubleDashEndsOptions) {
    writeFile("--json", "x " + kLink);
    const RunResult result = runIn({"--", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "x " + kCleanLink);
}

TEST_F(OrvaneCleanTest, LinksListsByteOffsetLengthAndAbsoluteLink) {
    const std::string text = "\xc3\xa9t\xc3\xa9: " + kLink + " and www.example.com\n";
    const RunResult result = runTool({"--links"}, text);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, std::to_string(text.find("https")) + "\t" + std::to_string(kLink.size()) + "\t" + kLink +
                              "\n" + std::to_string(text.find("www.")) + "\t15\thttp://www.example.com\n");

    const RunResult none = runTool({"--links"}, "no links");
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
}

TEST_F(OrvaneCleanTest, CleansFiftyMegabytesFromStandardInput) {
    const std::string filler(4000, 'a');
    std::string input, expected;
    while (input.size() < 50u << 20) {
        input += filler + " " + kLink + "\n";
        expected += filler + " " + kCleanLink + "\n";
    }
    const RunResult result = runTool({}, input);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.size(), expected.size());
    EXPECT_TRUE(result.out == expected);
}

}  // namespace
