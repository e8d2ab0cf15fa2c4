// End-to-end tests of orvane-clean: the built binary runs in a child process
// with pipes for its standard streams, on real files in a temporary folder.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "OrvaneCore/LinkCleaner.h"
#include "orvane-clean/PieceCutter.h"

namespace {

// The pair that most tests share. The two tracking parameters differ in case, so a match on exact
// case would fail them, while id=5 and the fragment must survive. kLink has 75 bytes and
// kCleanLink 42; tests take lengths from size() and do not spell them out.
const std::string kLink = "https://shop.example.org/item?id=5&utm_source=news&UTM_MEDIUM=email#reviews";
const std::string kCleanLink = "https://shop.example.org/item?id=5#reviews";

// What one run of the tool left behind. exitCode comes from exitCodeOf, so a run ended by a signal
// shows as 128 plus the signal's number.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How startTool prepares the child between fork and execv. The limits and the change of user are
// applied in the child alone, so the test process keeps its own. The default values mean that
// nothing is changed.
struct RunOptions {
    std::string workingDirectory;  // empty: the test's own
    std::string stdoutPath;        // empty: a pipe read by the test
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    bool unprivileged = false;  // run as nobody when the test runs as root, so folder modes apply
    std::string program;        // empty: the built tool
};

// The path is opened for writing without being created, so it has to exist, as /dev/full does;
// otherwise the child exits with 126.
RunOptions stdoutTo(const std::string& path) {
    RunOptions options;
    options.stdoutPath = path;
    return options;
}

// The limit counts for files the tool writes, not for the pipes to the test, so error messages
// still arrive.
RunOptions fileSizeLimit(rlim_t bytes) {
    RunOptions options;
    options.fileSizeLimit = bytes;
    return options;
}

// The tool running in a child process, with pipes to its standard streams.
struct Child {
    // Has to be handed to exitCodeOf once, which waits for the process and frees its entry. The
    // three descriptors below belong to whoever called startTool, and that caller closes them.
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
    int err = -1;  // its standard error
};

// Starts the program and returns at once with the test's ends of the pipes. The caller feeds and
// drains them: a tool that fills a pipe nobody reads stops there, and one whose input is never
// closed may wait for more. In the child, exit code 126 means that the preparation failed and 127
// that the program could not be run.
Child startTool(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);

    // The argument array is built before the fork, so that the child has only system calls left to
    // make. argv points into argvStrings, which must therefore neither change nor go out of scope
    // before execv. Element 0 is the program's path itself.
    std::vector<std::string> argvStrings = {options.program.empty() ? std::string(ORVANE_CLEAN_PATH) : options.program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argvStrings) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // Closes the originals once they are duplicated. Above all in[1] has to go: a child that
        // kept the writing end of its own standard input would never see that input end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // Comes after the pipe was put in place, so the file takes over standard output and the
        // child's last writing end of that pipe is gone. The test then reads an immediate end of
        // stream and an empty out. It also comes before chdir, so a relative path counts from the
        // test's own folder.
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
            // An ignored signal stays ignored across execv, which a handler would not, so this
            // setting reaches the tool.
            signal(SIGXFSZ, SIG_IGN);
        }
        if (options.addressSpaceLimit != RLIM_INFINITY) {
            const rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        // The group goes first: after setuid has given up root, setgid would no longer be allowed.
        // When the test does not run as root, nothing changes here and the user's own rights
        // already respect folder modes.
        if (options.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        // SetUp ignores SIGPIPE in the test process, and fork and execv would pass that on. With
        // the default action restored, the tool dies of a closed output as it would in a shell
        // pipeline, which EndlessInputStaysInBoundedMemory expects. The other three are reset in
        // case the tests were started with them ignored.
        for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
        // execv does no search through PATH, so the program has to be given as a path. It returns
        // only on failure, which the next line turns into 127.
        execv(argv[0], argv.data());
        _exit(127);
    }

    // The child's ends are closed in the test process too. While it held out[1] or err[1] itself,
    // a read from out[0] or err[0] would never report the end of the stream, and runTool would not
    // finish.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    return {pid, in[1], out[0], err[0]};
}

// Blocks until the process ends and gives one number for both ways of ending, as a shell does:
// exit(2) gives 2, death by SIGTERM (15) gives 143. A caller must drain or close the output pipes
// first, or the tool may be stuck writing while this waits.
int exitCodeOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the tool, feeding `input` to its standard input while reading its
// standard output and error, so large inputs and outputs cannot deadlock.
RunResult runTool(const std::vector<std::string>& arguments, const std::string& input = "",
                  const RunOptions& options = {}) {
    const Child child = startTool(arguments, options);
    // POLLOUT only promises some room in the pipe. A blocking write of a large remainder would
    // wait until all of it was taken, while the tool could be waiting for its own output to be
    // read. Non-blocking, the write takes what fits and the loop goes on.
    fcntl(child.in, F_SETFL, O_NONBLOCK);

    RunResult result;
    std::size_t written = 0;
    int inFd = child.in;
    // With nothing to send, the input is closed at once, so that the tool sees an empty standard
    // input and does not wait for one.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    int outFd = child.out, errFd = child.err;
    char buffer[1 << 16];
    // A descriptor set to -1 marks a finished stream. poll skips negative descriptors, so the
    // array can keep its three fixed places, and the loop ends when all three are done.
    while (inFd >= 0 || outFd >= 0 || errFd >= 0) {
        pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "poll: " << std::strerror(errno);
            break;
        }
        // Any event counts, not just POLLOUT: if the tool has closed its input, poll reports an
        // error here and the write fails with EPIPE. That ends the feeding without failing the
        // test, because a tool that refuses its arguments need not read its input.
        if (inFd >= 0 && fds[0].revents) {
            const ssize_t count = write(inFd, input.data() + written, input.size() - written);
            if (count > 0) written += static_cast<std::size_t>(count);
            // EAGAIN and EINTR mean try again in the next round. Other errors, and having sent the
            // last byte, close the pipe; that close is what tells the tool its input is complete.
            if ((count < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
        // The index is the stream's place in fds. Both streams are served in each round, so a tool
        // that writes a lot to one of them cannot block while the test waits on the other.
        for (auto [index, fd, target] : {std::tuple{1, &outFd, &result.out}, std::tuple{2, &errFd, &result.err}}) {
            if (*fd < 0 || !fds[index].revents) continue;
            // A hang-up is reported as an event as well, and bytes still in the pipe are read
            // first. Only a read of 0 bytes, or an error other than EINTR, closes the stream.
            const ssize_t count = read(*fd, buffer, sizeof buffer);
            if (count > 0) {
                target->append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close(*fd);
                *fd = -1;
            }
        }
    }

    // Waits only after both output streams have ended, when the tool can no longer be blocked on a
    // full pipe.
    result.exitCode = exitCodeOf(child.pid);
    return result;
}

// Names a case in failure messages. The brackets keep empty arguments and blanks visible:
// {"--ignore", " a"} becomes "[--ignore] [ a] ".
std::string printable(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += "[" + argument + "] ";
    return text;
}

// Reads from fd until `out` ends with `wanted` or the stream ends; a stuck
// tool fails the test after a minute instead of hanging it.
bool readUntil(int fd, std::string& out, const std::string& wanted) {
    char buffer[1 << 16];
    // Looks at the end of all the text gathered so far, which may already match before anything is
    // read. Output that runs on past the wanted text within the same read does not match, so
    // callers wait for text after which the tool has nothing more to say.
    while (!out.ends_with(wanted)) {
        pollfd poller = {fd, POLLIN, 0};
        const int ready = poll(&poller, 1, 60'000);
        if (ready < 0 && errno == EINTR) continue;
        // Zero means that a minute passed without a byte. The minute starts anew with each read,
        // so it limits silence, not the whole run. On a false return, what had arrived stays in
        // `out` for the failure message.
        if (ready <= 0) return false;
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        out.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

// A PNG picture of one grey pixel whose text chunk holds `comment`, each
// chunk with its correct CRC, as a program writing pictures would make it.
std::string pngWithComment(const std::string& comment) {
    // Works bit by bit without a table. 0u - (crc & 1u) is a mask: all ones when the lowest bit is
    // set, so the constant is mixed in, and zero when it is not. The parameter is a view, so NUL
    // bytes inside a chunk count like others.
    const auto crc32 = [](std::string_view bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char c : bytes) {
            crc ^= static_cast<unsigned char>(c);
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // PNG stores its numbers with the highest byte first: bigEndian(1) gives the bytes 00 00 00
    // 01.
    const auto bigEndian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    // The length counts the data alone, while the CRC covers the type and the data. This is why an
    // edit of the comment in place would break the chunk: a shorter link changes both numbers.
    const auto chunk = [&](const std::string& type, const std::string& data) {
        return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
    };
    // The explicit length of 5 is needed because the literal holds NUL bytes; built without it,
    // the string would stop after the first byte. With width and height the header has 13 bytes.
    const std::string header = bigEndian(1) + bigEndian(1) + std::string("\x08\x00\x00\x00\x00", 5);
    // The scan line (filter 0, pixel 0) as one stored zlib block, then its Adler-32.
    const std::string pixels = std::string("\x78\x01\x01\x02\x00\xFD\xFF\x00\x00", 9) + bigEndian(0x00020001);
    // The NUL after "Comment" separates the keyword from its text in a tEXt chunk, so the literal
    // is taken with 8 bytes, NUL included.
    return "\x89PNG\r\n\x1A\n" + chunk("IHDR", header) + chunk("tEXt", std::string("Comment\0", 8) + comment) +
           chunk("IDAT", pixels) + chunk("IEND", "");
}

// Gives each test a fresh folder under /tmp and removes it afterwards with all that is in it.
// Tests name files relative to that folder, write them with writeFile, run the tool there with
// runIn, and then look at contents, status and listing.
class OrvaneCleanTest : public ::testing::Test {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);  // the tool may exit before reading all its input
        char pattern[] = "/tmp/orvane-clean-test-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so pattern has to be an array and
        // not a pointer to a literal. The folder is made with mode 0700; a test that runs the tool
        // as another user has to open it up first.
        ASSERT_NE(mkdtemp(pattern), nullptr) << std::strerror(errno);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    // The stream is a temporary and so is closed, with its contents written out, before chmod
    // runs. chmod sets exactly the given mode, where creating the file would also have applied the
    // umask. An existing file is overwritten.
    void writeFile(const std::string& name, const std::string& contents, mode_t mode = 0644) const {
        std::ofstream(path(name), std::ios::binary) << contents;
        ASSERT_EQ(chmod(path(name).c_str(), mode), 0);
    }

    // A file that cannot be opened reads as an empty string, so a comparison with non-empty
    // contents also proves that the file exists.
    std::string readFile(const std::string& name) const {
        std::ifstream file(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // Uses lstat, so for a symbolic link it describes the link itself; that lets a test see
    // whether a rewrite replaced the link by a plain file.
    struct stat fileStatus(const std::string& name) const {
        struct stat info {};
        EXPECT_EQ(lstat(path(name).c_str(), &info), 0) << name;
        return info;
    }

    // Sets a file's modification time far in the past, so a rewrite shows.
    void ageFile(const std::string& name) const {
        // The two entries are the access and the modification time. Tests compare st_mtim.tv_sec
        // with this same 1'000'000'000, so the values have to be changed together.
        const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0);
    }

    // Lists the direct entries, names with a leading dot included, so a forgotten temporary file
    // of the tool shows up in the comparison.
    std::set<std::string> folderListing() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Sets the working directory over whatever the options held. File arguments can then be short
    // relative names, and the tool's messages repeat them just so, which lets the expected texts
    // stay independent of the random folder name.
    RunResult runIn(const std::vector<std::string>& arguments, const std::string& input = "",
                    RunOptions options = {}) const {
        options.workingDirectory = folder_;
        return runTool(arguments, input, options);
    }

    // Absolute path without a final slash; path() adds the separator.
    std::string folder_;
};

// With no arguments the tool filters standard input. The cases pin that whatever is not a link
// passes through unaltered: broken UTF-8, NUL bytes, CRLF, and a missing final newline, which must
// not be added.
TEST_F(OrvaneCleanTest, CleansStandardInputToStandardOutputByteForByte) {
    const struct {
        const char* what;
        std::string input;
        std::string output;
    } cases[] = {
        {"link in a sentence, no final newline", "Look: " + kLink + " now", "Look: " + kCleanLink + " now"},
        {"text without links", "nothing to see here\n\n", "nothing to see here\n\n"},
        {"empty input", "", ""},
        {"invalid UTF-8 kept", "\xff\xfe " + kLink + " \xc3\x28 end\xe2\x82",
         "\xff\xfe " + kCleanLink + " \xc3\x28 end\xe2\x82"},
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

// The outputs follow each other with no separator, so "second, no newline" runs straight into
// "first". A file named twice is written twice, and the file itself keeps its tracked link because
// only the output is cleaned.
TEST_F(OrvaneCleanTest, WritesEachFileCleanedInArgumentOrder) {
    writeFile("a.txt", "first " + kLink + "\n");
    writeFile("b.txt", "second, no newline");
    const RunResult result = runIn({"b.txt", "a.txt", "b.txt"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "second, no newlinefirst " + kCleanLink + "\nsecond, no newline");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile("a.txt"), "first " + kLink + "\n");
}

// An ignored host covers its subdomains, but only by whole labels: example.org covers
// shop.example.org, while ample.org, though a textual ending, does not. A deeper name does not
// cover its parent either. Blanks around the name, letter case and a final dot make no difference.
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
                  "\"cleanedText\":\"Say \\\"hi\\\"\\t" +
                  kCleanLink +
                  "\\n\\u0001\\\\ https://a.example.org/p?x=1\","
                  "\"didChange\":true,"
                  "\"removedItems\":[{\"name\":\"utm_source\",\"value\":\"news\"},"
                  "{\"name\":\"UTM_MEDIUM\",\"value\":\"email\"},{\"name\":\"utm_campaign\",\"value\":null}]}\n"
                  "{\"file\":\"b.txt\",\"originalText\":\"plain\",\"cleanedText\":\"plain\",\"didChange\":false,"
                  "\"removedItems\":[]}\n");
}

// The number of replacement characters follows how far a sequence was valid. E2 82 begins a valid
// character and is cut off, so it becomes one. C0 AF can begin none, so each byte becomes one, two
// in all; F4 90 80 80 gives four. DEL is no control character that JSON requires escaping and
// stays raw.
TEST_F(OrvaneCleanTest, JsonWritesInvalidUtf8AsReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string input;
        std::string json;
    } cases[] = {
        {"valid multi-byte kept", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"stray bytes",
         "a\xff"
         "b\x80",
         "a" + fffd + "b" + fffd},
        {"truncated sequence is one",
         "\xe2\x82"
         "z",
         fffd + "z"},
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
    const std::string a =
        "first line\nsee " + kLink + "\n\nwww.example.org/?utm_source=x and https://ok.example.org/?id=1\n";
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

// Both files are aged first, so the modification times tell them apart: the changed file gets a
// new time, while the one with nothing to clean must not be written at all. The unusual modes show
// that the mode is carried over and not set to a default.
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

// The link must still be a link afterwards. Replacing the named path itself by a new file would
// leave real.txt uncleaned and cut the connection between the two.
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
    // The cleaned text would have 4140 bytes (4096 + 1 + 42 + 1), well past the limit of 1024, so
    // the write breaks off partway. The original must then keep its contents and its time, and the
    // folder must hold nothing else.
    const RunResult result = runIn({"--in-place", "big.txt"}, "", fileSizeLimit(1024));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "orvane-clean: cannot write 'big.txt': File too large\n");
    EXPECT_EQ(readFile("big.txt"), original);
    EXPECT_EQ(fileStatus("big.txt").st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(folderListing(), std::set<std::string>{"big.txt"});
}

// One bad argument does not stop the run: good.txt comes last and is cleaned all the same. The
// exit code stays 2, and the messages come in the order of the arguments.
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

// An error outranks the other results. In the --check case a.txt has a link to change, which alone
// would give 1, but the missing file makes it 2, and the finding is still listed. Readable files
// are written even when an earlier one fails.
TEST_F(OrvaneCleanTest, UnreadableInputsAndUnwritableOutputExitTwo) {
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    writeFile("a.txt", kLink);
    const struct {
        std::vector<std::string> arguments;
        RunOptions options;
        std::string out;
        std::string err;
    } cases[] = {
        {{"missing.txt", "a.txt"},
         {},
         kCleanLink,
         "orvane-clean: cannot read 'missing.txt': No such file or directory\n"},
        {{"folder"}, {}, "", "orvane-clean: cannot read 'folder': Is a directory\n"},
        {{"--check", "a.txt", "missing.txt"},
         {},
         "",
         "a.txt:1: " + kLink + " -> " + kCleanLink +
             "\n"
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

// Each mistake gives exactly one line on standard error and nothing on standard output, although a
// link waits on standard input. No a.txt is made here, so the arguments have to be judged before a
// file is opened, or a second message would appear.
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
        {{"--in-place", "a.txt", "-"}, "--in-place cannot rewrite standard input ('-')"},
        {{"--remove"}, "option '--remove' needs a rule"},
        {{"--remove=", "a.txt"}, "option '--remove' needs a rule"},
        {{"--remove", "# only a comment"}, "option '--remove' needs a rule"},
        {{"--remove", "a*b"}, "option '--remove' needs a rule: a * can only end a name: 'a*b'"},
        {{"--remove=*"}, "option '--remove' needs a rule: a * alone would remove every parameter: '*'"},
        {{"--remove", "https://amazon.de: tag"},
         "option '--remove' needs a rule: write the host alone, without https:// or a path: 'https://amazon.de: tag'"},
        {{"--rules"}, "option '--rules' needs a file"},
        {{"--rules", "-"}, "option '--rules' cannot read standard input ('-')"},
        {{"--unwrap=yes"}, "option '--unwrap' takes no argument"},
    };
    for (const auto& c : cases) {
        const RunResult result = runTool(c.arguments, kLink);
        EXPECT_EQ(result.exitCode, 2) << printable(c.arguments);
        EXPECT_EQ(result.out, "") << printable(c.arguments);
        EXPECT_EQ(result.err, "orvane-clean: " + c.message + " (see orvane-clean --help)\n") << printable(c.arguments);
    }
}

TEST_F(OrvaneCleanTest, UserRulesRemoveTheirParametersAsBuiltInOnesAre) {
    writeFile("rules.txt", "# the shop's own tags\nsp_csd\r\n\nshop.example.org: clever*   # its family\n");
    const std::string text =
        "a https://www.shop.example.org/p?id=1&SP_CSD=2&clever_x=3 b https://other.example/?sp_csd=1&clever=2\n";
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{}, text},
        {{"--remove", "sp_csd"},
         "a https://www.shop.example.org/p?id=1&clever_x=3 b https://other.example/?clever=2\n"},
        {{"--remove=clever*", "--remove", "SP_CSD"},
         "a https://www.shop.example.org/p?id=1 b https://other.example/\n"},
        {{"--remove", "shop.example.org: sp_csd"},
         "a https://www.shop.example.org/p?id=1&clever_x=3 b " + text.substr(text.find("https://other"))},
        {{"--rules", "rules.txt"}, "a https://www.shop.example.org/p?id=1 b https://other.example/?clever=2\n"},
        {{"--rules=rules.txt", "--ignore", "shop.example.org"},
         "a https://www.shop.example.org/p?id=1&SP_CSD=2&clever_x=3 b https://other.example/?clever=2\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = runIn(c.arguments, text);
        EXPECT_EQ(result.exitCode, 0) << printable(c.arguments);
        EXPECT_EQ(result.out, c.out) << printable(c.arguments);
        EXPECT_EQ(result.err, "") << printable(c.arguments);
    }

    const RunResult json = runTool({"--json", "--remove", "sp_csd"}, "https://a.example/?SP_CSD=x&k=1");
    EXPECT_EQ(json.out,
              "{\"originalText\":\"https://a.example/?SP_CSD=x&k=1\",\"cleanedText\":\"https://a.example/?k=1\","
              "\"didChange\":true,\"removedItems\":[{\"name\":\"SP_CSD\",\"value\":\"x\"}]}\n");
    const RunResult check = runTool({"--check", "--remove", "sp_csd"}, "x\nhttps://a.example/?sp_csd=x&k=1\n");
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.err, "-:2: https://a.example/?sp_csd=x&k=1 -> https://a.example/?k=1\n");
}

TEST_F(OrvaneCleanTest, ARulesFileWithInvalidLinesNamesEachAndCleansNothing) {
    writeFile("rules.txt", "sp_csd\nab*c\n# fine\namazon.de:8080: tag\n");
    const RunResult result = runIn({"--rules", "rules.txt"}, kLink);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "orvane-clean: rules.txt:2: a * can only end a name: 'ab*c'\n"
              "orvane-clean: rules.txt:4: write the host without a port: 'amazon.de:8080: tag'\n"
              "orvane-clean: the rules in 'rules.txt' are not all valid (see orvane-clean --help)\n");

    const RunResult missing = runIn({"--rules", "none.txt"}, kLink);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(
        missing.err,
        "orvane-clean: cannot read the rules in 'none.txt': No such file or directory (see orvane-clean --help)\n");
}

// Without --unwrap a redirect link stays as it is, data parameter included. With it, the target is
// percent-decoded and then cleaned itself: utm_source=mail disappears, while sp_csd=1 goes only
// when a rule for the target's host names it.
TEST_F(OrvaneCleanTest, UnwrapReplacesRedirectLinksByTheirCleanTargets) {
    const std::string safeLink =
        "https://eur01.safelinks.protection.outlook.com/"
        "?url=https%3A%2F%2Fshop.example.org%2Fp%3Fid%3D5%26utm_source%3Dmail"
        "%26sp_csd%3D1&data=05%7C01";
    // The empty q= stands before url=, so an empty candidate must be passed over and the next one
    // used.
    const std::string google = "https://www.google.com/url?sa=t&q=&url=https://news.example.net/a";
    const std::string text = "mail: " + safeLink + " and " + google + "\n";

    const RunResult off = runTool({}, text);
    EXPECT_EQ(off.out, text);
    const RunResult on = runTool({"--unwrap"}, text);
    EXPECT_EQ(on.exitCode, 0);
    EXPECT_EQ(on.out, "mail: https://shop.example.org/p?id=5&sp_csd=1 and https://news.example.net/a\n");
    const RunResult withRule = runTool({"--unwrap", "--remove", "shop.example.org: sp_csd"}, text);
    EXPECT_EQ(withRule.out, "mail: https://shop.example.org/p?id=5 and https://news.example.net/a\n");

    // An unwrapped link counts as a change even when no parameter was removed, hence didChange
    // true beside empty removedItems. The unwrappedLinks key is written only with --unwrap, so
    // programs reading the plain form see no new field.
    const RunResult json = runTool({"--unwrap", "--json"}, google);
    EXPECT_EQ(json.out, "{\"originalText\":\"" + google +
                            "\",\"cleanedText\":\"https://news.example.net/a\","
                            "\"didChange\":true,\"removedItems\":[],"
                            "\"unwrappedLinks\":[{\"link\":\"" +
                            google + "\",\"target\":\"https://news.example.net/a\"}]}\n");
    // Without --unwrap, --json writes what it always wrote.
    const RunResult plainJson = runTool({"--json"}, google);
    EXPECT_EQ(plainJson.out, "{\"originalText\":\"" + google + "\",\"cleanedText\":\"" + google +
                                 "\",\"didChange\":false,\"removedItems\":[]}\n");

    const RunResult check = runTool({"--unwrap", "--check"}, text);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.err, "-:1: " + safeLink + " -> https://shop.example.org/p?id=5&sp_csd=1\n-:1: " + google +
                             " -> https://news.example.net/a\n");
}

TEST_F(OrvaneCleanTest, HelpAndVersion) {
    for (const std::string argument : {"--help", "-h"}) {
        const RunResult help = runTool({argument});
        EXPECT_EQ(help.exitCode, 0) << argument;
        EXPECT_TRUE(help.out.starts_with("Usage: orvane-clean [--ignore HOST]...")) << help.out;
        EXPECT_EQ(help.err, "") << argument;
    }

    const RunResult version = runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("orvane-clean ")) << version.out;
    // Longer than the name, blank and newline alone, so some version text has to follow; which one
    // is left open here.
    EXPECT_GT(version.out.size(), std::string("orvane-clean \n").size());
    // The first newline is also the last byte, so the output is exactly one line.
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << version.out;
}

// A file may carry the name of an option. After "--" the tool has to open it, where otherwise
// "--json" would switch the output format.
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

// Makes lines of 4077 bytes until 50 MiB are reached. Input and output are both far larger than a
// pipe holds, so this also depends on runTool feeding and draining at the same time.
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
    // Compared as a truth value because EXPECT_EQ would print both texts of some 50 MB on a
    // failure.
    EXPECT_TRUE(result.out == expected);
}

// A NUL byte marks a named file as binary, wherever it stands: in the first byte, inside a
// picture, or at the very end of 3 MB of ordinary lines. In that last file the links come long
// before the NUL, so the tool must not act on them before it has seen the whole file.
TEST_F(OrvaneCleanTest, BinaryFilesAreNeverRewritten) {
    // The PNG's text chunk holds a tracked link; rewriting it would break the chunk's CRC.
    const std::string picture = pngWithComment("from " + kLink);
    std::string lateNul;
    while (lateNul.size() < (3u << 20)) lateNul += "line " + kLink + "\n";  // past the first read
    // Appended after the loop, so everything before it looks like plain text.
    lateNul += '\0';
    const std::string nulFirst = std::string(1, '\0') + kLink;
    writeFile("picture.png", picture);
    writeFile("late-nul.log", lateNul);
    writeFile("nul-first.txt", nulFirst);
    writeFile("text.txt", "see " + kLink + "\n");
    for (const char* name : {"picture.png", "late-nul.log", "nul-first.txt", "text.txt"}) ageFile(name);
    const std::string notes =
        "orvane-clean: skipping 'picture.png': binary file\n"
        "orvane-clean: skipping 'late-nul.log': binary file\n"
        "orvane-clean: skipping 'nul-first.txt': binary file\n";
    const std::vector<std::string> files = {"picture.png", "late-nul.log", "nul-first.txt", "text.txt"};

    std::vector<std::string> arguments = {"--check"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const RunResult check = runIn(arguments);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, notes + "text.txt:1: " + kLink + " -> " + kCleanLink + "\n");

    // Without an option, binary files are copied unchanged and without a note, as their bytes may
    // be meant for another program. Their links stay tracked, in contrast to standard input, where
    // a NUL does not stop the cleaning. Only text.txt comes out cleaned.
    const RunResult print = runIn(files);
    EXPECT_EQ(print.exitCode, 0);
    EXPECT_EQ(print.err, "");
    EXPECT_TRUE(print.out == picture + lateNul + nulFirst + "see " + kCleanLink + "\n");

    // A skipped file is no finding and no error, so the exit code is 0 although the note is
    // written.
    const RunResult onlyBinary = runIn({"--check", "picture.png"});
    EXPECT_EQ(onlyBinary.exitCode, 0);
    EXPECT_EQ(onlyBinary.err, "orvane-clean: skipping 'picture.png': binary file\n");

    // Swaps the option and keeps the same four files. With --in-place the cleaned text file is a
    // success, so the code is 0 where --check gave 1.
    arguments[0] = "--in-place";
    const RunResult inPlace = runIn(arguments);
    EXPECT_EQ(inPlace.exitCode, 0);
    EXPECT_EQ(inPlace.out, "");
    EXPECT_EQ(inPlace.err, notes);
    EXPECT_TRUE(readFile("picture.png") == picture);
    EXPECT_TRUE(readFile("late-nul.log") == lateNul);
    EXPECT_EQ(readFile("nul-first.txt"), nulFirst);
    // The old times prove that the binary files were not even rewritten with equal contents.
    for (const char* name : {"picture.png", "late-nul.log", "nul-first.txt"})
        EXPECT_EQ(fileStatus(name).st_mtim.tv_sec, 1'000'000'000) << name;
    EXPECT_EQ(readFile("text.txt"), "see " + kCleanLink + "\n");
}

// "-" means standard input both as a plain argument and after "--", and it is read at its place
// among the files. The folder also holds a file of that name, which can be reached only as "./-",
// so a mix-up of the two would show in the output.
TEST_F(OrvaneCleanTest, DashIsStandardInput) {
    writeFile("a.txt", "a " + kLink + "\n");
    writeFile("-", "file named dash " + kLink + "\n");
    const std::string input = "stdin " + kLink + "\n";
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {{"-"}, 0, "stdin " + kCleanLink + "\n", ""},
        {{"a.txt", "-", "a.txt"}, 0, "a " + kCleanLink + "\nstdin " + kCleanLink + "\na " + kCleanLink + "\n", ""},
        {{"--", "-"}, 0, "stdin " + kCleanLink + "\n", ""},
        {{"./-"}, 0, "file named dash " + kCleanLink + "\n", ""},
        {{"--check", "a.txt", "-"},
         1,
         "",
         "a.txt:1: " + kLink + " -> " + kCleanLink + "\n-:1: " + kLink + " -> " + kCleanLink + "\n"},
        {{"--links", "-"}, 0, "6\t" + std::to_string(kLink.size()) + "\t" + kLink + "\n", ""},
    };
    for (const auto& c : cases) {
        const RunResult result = runIn(c.arguments, input);
        EXPECT_EQ(result.exitCode, c.exitCode) << printable(c.arguments);
        EXPECT_EQ(result.out, c.out) << printable(c.arguments);
        EXPECT_EQ(result.err, c.err) << printable(c.arguments);
    }
    // None of these runs writes to the file called "-".
    EXPECT_EQ(readFile("-"), "file named dash " + kLink + "\n");
}

// Once inputs are named, standard input gets a "file" member too, with the value "-". Without
// arguments that member is left out, as the other JSON tests expect.
TEST_F(OrvaneCleanTest, JsonNamesFilesAndStandardInputAmongThem) {
    writeFile("a.txt", "x");
    const RunResult result = runIn({"--json", "a.txt", "-"}, "y");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(
        result.out,
        "{\"file\":\"a.txt\",\"originalText\":\"x\",\"cleanedText\":\"x\",\"didChange\":false,\"removedItems\":[]}\n"
        "{\"file\":\"-\",\"originalText\":\"y\",\"cleanedText\":\"y\",\"didChange\":false,\"removedItems\":[]}\n");
}

// A full link may be given in place of a host; its scheme, user, port, path and query are dropped.
// Without a scheme, a path or port is refused, since it would suggest a narrower rule than the one
// applied. So are wildcards, empty labels and white space inside the name.
TEST_F(OrvaneCleanTest, IgnoreTakesTheHostOfALinkAndRefusesWhatIsNoHostName) {
    for (const std::string host : {"https://example.org/", "http://user@SHOP.Example.org:8080/x?utm_source=y#z",
                                   "HTTPS://shop.example.org", ".example.org."}) {
        const RunResult result = runTool({"--ignore", host}, "x " + kLink);
        EXPECT_EQ(result.exitCode, 0) << host;
        EXPECT_EQ(result.out, "x " + kLink) << host;
        EXPECT_EQ(result.err, "") << host;
    }
    const RunResult address = runTool({"--ignore=[2001:db8::1]"}, "http://[2001:db8::1]/?utm_source=x");
    EXPECT_EQ(address.exitCode, 0);
    EXPECT_EQ(address.out, "http://[2001:db8::1]/?utm_source=x");

    for (const std::string value : {"exa mple", "example..org", "https://", "https:///path", "mailto:a@example.org",
                                    "example.org/path", "*.example.org", "example.org:8080", "...", "a\tb"}) {
        const RunResult result = runTool({"--ignore", value}, "x " + kLink);
        EXPECT_EQ(result.exitCode, 2) << value;
        EXPECT_EQ(result.out, "") << value;
        EXPECT_EQ(result.err, "orvane-clean: option '--ignore' needs a host name or a link with one, not '" + value +
                                  "' (see orvane-clean --help)\n")
            << value;
    }
}

TEST_F(OrvaneCleanTest, InPlaceInReadOnlyFolderNamesTheFolder) {
    // As root, the tool runs as nobody, for whom the folder's mode holds.
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("locked").c_str(), 0755), 0);
    // The file itself may be written by everyone, so the refusal has to come from the folder: a
    // rewrite needs a new file beside the old one, and mode 0555 forbids creating it.
    writeFile("locked/a.txt", kLink, 0666);
    ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
    RunOptions options;
    options.unprivileged = true;
    // A copy that nobody can run wherever the build lies (under /root, say).
    options.program = path("orvane-clean");
    {
        std::ifstream from(ORVANE_CLEAN_PATH, std::ios::binary);
        // The output stream is a temporary and is closed at the end of this statement. The system
        // refuses to execute a file that is still open for writing.
        std::ofstream(options.program, std::ios::binary) << from.rdbuf();
    }
    ASSERT_EQ(chmod(options.program.c_str(), 0755), 0);
    const RunResult result = runIn({"--in-place", "locked/a.txt"}, "", options);
    // The message names the folder by its resolved absolute path, not as it was typed, so the
    // expected text is built with realpath. The result is allocated and freed below.
    char* folder = realpath(path("locked").c_str(), nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "orvane-clean: cannot rewrite 'locked/a.txt': cannot create a file in the folder '" +
                              std::string(folder) + "': Permission denied\n");
    std::free(folder);
    EXPECT_EQ(readFile("locked/a.txt"), kLink);
    // Gives the write permission back; without it, TearDown could not delete a.txt from the folder
    // unless the test runs as root.
    ASSERT_EQ(chmod(path("locked").c_str(), 0755), 0);
}

TEST_F(OrvaneCleanTest, SignalDuringInPlaceRemovesTheTemporaryFileAndLeavesTheFileWhole) {
    std::string original, cleaned;
    // Some 48 MiB of links, so that the rewrite lasts long enough for a signal to land in the
    // middle of it.
    while (original.size() < (48u << 20)) {
        original += std::string(1000, 'a') + " " + kLink + "\n";
        cleaned += std::string(1000, 'a') + " " + kCleanLink + "\n";
    }
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        // The signal goes out once the temporary file exists; should the
        // rewrite still finish first on a busy machine, the case is run again.
        bool interrupted = false;
        for (int attempt = 0; attempt < 5 && !interrupted; ++attempt) {
            // Restores the full text for each try, since an earlier signal or an earlier attempt
            // may have left the cleaned version.
            writeFile("big.txt", original);
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0) << std::strerror(errno);
            // The watch starts after big.txt was written and before the tool runs. Started later,
            // it could miss the creation of the temporary file, and the loop below would wait in
            // vain.
            ASSERT_GE(inotify_add_watch(watch, folder_.c_str(), IN_CREATE), 0) << std::strerror(errno);
            RunOptions options;
            options.workingDirectory = folder_;
            const Child child = startTool({"--in-place", "big.txt"}, options);
            close(child.in);

            bool created = false;
            // The buffer is read as inotify_event structures, so it needs their alignment, which a
            // plain char array does not promise.
            alignas(inotify_event) char events[4096];
            while (!created) {
                pollfd poller = {watch, POLLIN, 0};
                if (poll(&poller, 1, 120'000) <= 0) break;
                const ssize_t count = read(watch, events, sizeof events);
                // One read can deliver several events. Each is a header followed by len bytes of
                // name, padding included, so the step to the next one varies.
                for (ssize_t at = 0; at < count;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    // Ties the test to the start of the tool's temporary file names. If that
                    // prefix changes, no event matches and the assertion below fails after the
                    // wait.
                    if (event->len > 0 && std::string_view(event->name).starts_with(".orvane-clean-")) created = true;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            close(watch);
            ASSERT_TRUE(created) << "no temporary file appeared";
            kill(child.pid, number);
            std::string err;
            readUntil(child.err, err, "\n");  // to the end of the stream, with nothing expected
            const int exitCode = exitCodeOf(child.pid);
            close(child.out);
            close(child.err);
            // The tool has to die of the signal itself, or report the same code, after cleaning
            // up: for SIGINT (2) the value is 130.
            interrupted = exitCode == 128 + number;
            // The rewrite was faster than the signal. That is allowed if it ended properly, with
            // 0; the loop then tries again.
            if (!interrupted) {
                ASSERT_EQ(exitCode, 0) << err;
            }
            // Holds for both outcomes: neither an interrupted nor a finished run may leave the
            // temporary file behind.
            EXPECT_EQ(folderListing(), std::set<std::string>{"big.txt"}) << "signal " << number;
            // Interrupted, the file is whole: the original, or the rewrite
            // when the signal came as it was renamed into place (it then ends
            // the program right after).
            if (interrupted) {
                const std::string now = readFile("big.txt");
                EXPECT_TRUE(now == original || now == cleaned) << "signal " << number << ": a torn file";
            }
        }
        EXPECT_TRUE(interrupted) << "signal " << number << " never reached the rewrite";
    }
}

TEST_F(OrvaneCleanTest, WritesEachLineAsItCompletes) {
    // Like `tail -f log | orvane-clean`: the writer stays open between lines.
    const Child child = startTool({});
    std::string out;
    // The input stays open throughout. A tool that gathered its output until the end of input
    // would send nothing here, and readUntil would give up after its minute.
    for (int line = 0; line < 5; ++line) {
        const std::string text = "line " + std::to_string(line) + ": " + kLink + "\n";
        ASSERT_EQ(write(child.in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        const std::string wanted = "line " + std::to_string(line) + ": " + kCleanLink + "\n";
        ASSERT_TRUE(readUntil(child.out, out, wanted)) << "line " << line << " did not come out; got: " << out;
    }
    const std::string last = "no newline at the end " + kLink;
    ASSERT_EQ(write(child.in, last.data(), last.size()), static_cast<ssize_t>(last.size()));
    // The last line has no newline, and more bytes could still belong to its link, so the tool may
    // hold it back. Closing the input settles where it ends; therefore the wait comes only after
    // this.
    close(child.in);
    EXPECT_TRUE(readUntil(child.out, out, "no newline at the end " + kCleanLink));
    close(child.out);
    close(child.err);
    EXPECT_EQ(exitCodeOf(child.pid), 0);
}

TEST_F(OrvaneCleanTest, EndlessInputStaysInBoundedMemory) {
    // With its address space capped far below what it reads, the tool can
    // only get through by holding a bounded part of the input at a time.
    RunOptions capped;
    // 96 MiB for everything the process maps, its code and libraries included, against 256 MiB
    // read from /dev/zero below.
    capped.addressSpaceLimit = 96u << 20;

    const Child zeros = startTool({"/dev/zero"}, capped);
    close(zeros.in);
    char buffer[1 << 16];
    bool allZero = true;
    std::size_t total = 0;
    while (total < (256u << 20)) {
        // Asks for no more than is still missing, so the total can come out at exactly 256 MiB.
        // The input has no end; the test decides when to stop.
        const ssize_t count = read(zeros.out, buffer, std::min(sizeof buffer, (256u << 20) - total));
        if (count <= 0) break;
        allZero = allZero && std::all_of(buffer, buffer + count, [](char c) { return c == '\0'; });
        total += static_cast<std::size_t>(count);
    }
    // Closing the reading end makes the tool's next write raise SIGPIPE, the only way this run
    // ends. The expected code is 128 + 13 = 141, which relies on startTool having restored the
    // signal's default action.
    close(zeros.out);
    std::string err;
    readUntil(zeros.err, err, "\n");
    close(zeros.err);
    EXPECT_EQ(total, 256u << 20) << err;
    EXPECT_TRUE(allZero);
    EXPECT_EQ(exitCodeOf(zeros.pid), 128 + SIGPIPE) << err;

    // A stretch with no white space far past what a piece may hold, then a link.
    const std::string stretch(64u << 20, 'a');
    const RunResult result = runTool({}, stretch + " " + kLink + "\n", capped);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The 2 stands for the blank before the link and the newline after it.
    EXPECT_EQ(result.out.size(), stretch.size() + kCleanLink.size() + 2);
    EXPECT_TRUE(result.out == stretch + " " + kCleanLink + "\n");
}

TEST_F(OrvaneCleanTest, CheckAndLinksCountAcrossManyReads) {
    // Some 12 MB, read in many pieces: lines and offsets run on from piece to piece.
    std::string input, report, links;
    for (std::size_t line = 1; line <= 120'000; ++line) {
        // Puts a link on every 9973rd line, 12 in all, far apart so that they fall into different
        // reads. The other lines have 0 to 199 letters, empty ones among them, so link positions
        // follow no regular step.
        if (line % 9'973 == 0) {
            const std::string link = "https://a.example.com/" + std::to_string(line) + "?utm_source=x";
            // Has to run before the line is added to input: its size is then the offset of the
            // line's start, and the 3 skips "at ".
            links += std::to_string(input.size() + 3) + "\t" + std::to_string(link.size()) + "\t" + link + "\n";
            report +=
                "-:" + std::to_string(line) + ": " + link + " -> https://a.example.com/" + std::to_string(line) + "\n";
            input += "at " + link + "\n";
        } else {
            input += std::string(line % 200, 'z') + "\n";
        }
    }
    writeFile("big.txt", input);
    const RunResult check = runTool({"--check"}, input);
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(check.err, report);
    const RunResult fileCheck = runIn({"--check", "big.txt"});
    // The report for a file differs from that for standard input only in the name. With multiline,
    // ^ matches at the start of each line, so every "-:" prefix is replaced.
    EXPECT_EQ(fileCheck.err, std::regex_replace(report, std::regex("^-:", std::regex::multiline), "big.txt:"));
    const RunResult found = runTool({"--links"}, input);
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.out, links);
}

// The pieces the tool cleans one at a time, against the whole text cleaned at once.
std::string cleanedInReads(std::string_view text, const std::vector<std::size_t>& readEnds,
                           std::size_t limit = orvane_clean::PieceCutter::kDefaultLimit) {
    // Made once and kept, because the tests below call this function for each way of splitting
    // each text.
    static orvane::LinkCleaner cleaner(orvane::LinkCleanerConfiguration::withDefaults({"ignored.example"}));
    orvane_clean::PieceCutter cutter(limit);
    std::string out;
    // A piece that is not cleanable is copied as it stands. Joining the results in the order they
    // are handed over must give the whole text again.
    const auto handle = [&](const orvane_clean::PieceCutter::Piece& piece) {
        out += piece.cleanable ? cleaner.clean(piece.text).cleanedText : std::string(piece.text);
    };
    std::size_t at = 0;
    // The ends are offsets into text in rising order, each being the start of the next read. The
    // rest after the last one is added below, so an empty list means one read of everything.
    for (const std::size_t end : readEnds) {
        cutter.add(text.substr(at, end - at), handle);
        // This is the bound on memory: between two reads the cutter keeps no more than the limit,
        // however long a stretch without a break has become.
        EXPECT_LE(cutter.pendingSize(), limit);
        at = end;
    }
    cutter.add(text.substr(at), handle);
    // Hands over what the cutter still held back, waiting to see whether it went on. Without this
    // call the end of the text would be lost.
    cutter.finish(handle);
    return out;
}

TEST(PieceCutterTest, CleanedPiecesMakeUpTheCleanedWholeText) {
    // Must have the same ignored host as the cleaner in cleanedInReads, or the comparison would
    // show differences that do not come from the cutting.
    orvane::LinkCleaner cleaner(orvane::LinkCleanerConfiguration::withDefaults({"ignored.example"}));
    const std::string texts[] = {
        "see https://shop.example.org/item?id=5&utm_source=news#reviews\n",
        "a\thttps://a.example.com/?utm_source=1\r\nwww.example.com/?fbclid=2 x@example.com\n\f\v",
        "\"https://a.example.com/?utm_source=1\"<https://b.example.com/?gclid=2>`www.example.com/?fbclid=3`",
        "(https://a.example.com/p?utm_source=1) [www.example.com/?gclid=2] {https://c.example.com/(x)?utm_id=3}",
        // A removal moves where the link ends, and the text is cleaned again.
        "https://a.example.com/?x=1.&utm_source=2. next https://b.example.com/?q=a,&fbclid=b;\n",
        "r.om?pk_[&elq]https://example.com/?source=google.&utm_medium=cpc "
        "https://example.com/?source=google.&utm_medium=cpc",
        "mailto: x@example.com mailto:y@example.com?subject=utm_source https:// x http://\n?utm_source=1 "
        "https://a.example.com/?utm_source=1",
        "randomtexthttps://a.example.com/?utm_source=1 _http://b.example.com/?utm_source=2 "
        "/path/to/file.pl?utm_source=3 path:to:file.pm example.com:8080/?utm_source=4",
        "\xc3\xa9t\xc3\xa9 \xC3 https://a.example.com/?utm_source=1\xF0\x9F\n\xE2\x82 www.b\xC3\xBC"
        "cher.de/?utm_source=2"
        "\x7F"
        "1.2.3.4:8080/?utm_source=3\xC2\xA0www.example.com/?gclid=4",
        std::string("x\0https://a.example.com/?utm_source=1\0www.example.com/?gclid=2\0\0", 65),
        "example.com/?utm_source=1.\n\nexample.com. www.example.com.. a.b.c.example.com/x?utm_campaign=y&&&z=1",
        "<a href=\"https://a.example.com/?utm_source=1&amp;id=2\">https://a.example.com/?id=2&amp;utm_source=1</a>",
        "https://ignored.example/?utm_source=1 https://shop.ignored.example/?utm_source=1 "
        "https://notignored.example/?utm_source=1",
        "   \n\n\t\t  https://a.example.com/?a=1&a=1&utm_source=2&A=1   ",
    };
    for (const std::string& text : texts) {
        const std::string whole = cleaner.clean(text).cleanedText;
        // Guards the test data: a text that cleaning leaves alone would pass with almost any
        // cutting and prove little.
        ASSERT_NE(whole, text) << "each text has something to clean: " << text;
        // Tries every read size from single bytes up to the whole text, so a cut falls at every
        // position: inside a scheme, a parameter name or a multi-byte character. The loop after it
        // splits in two at each place, with an empty first or last read at the ends.
        for (std::size_t size = 1; size <= text.size(); ++size) {
            std::vector<std::size_t> readEnds;
            for (std::size_t end = size; end < text.size(); end += size) readEnds.push_back(end);
            ASSERT_EQ(cleanedInReads(text, readEnds), whole) << "reads of " << size << " bytes: " << text;
        }
        for (std::size_t at = 0; at <= text.size(); ++at)
            ASSERT_EQ(cleanedInReads(text, {at}), whole) << "reads split at " << at << ": " << text;
    }
}

TEST(PieceCutterTest, StretchPastTheLimitIsWrittenAsItIs) {
    // 35 bytes, one less than the limit of 36 used below. The link alone can still be held and
    // cleaned, but with 40 more letters attached it is 75 bytes long and has to be let through as
    // it is.
    const std::string link = "https://a.example.com/?utm_source=1";
    const struct {
        const char* what;
        std::string text;
        std::string out;
    } cases[] = {
        {"a long stretch without \"?\" is what cleaning the whole gives", std::string(40, 'a') + " " + link + "\n",
         std::string(40, 'a') + " https://a.example.com/\n"},
        {"a long link stays as it was, what follows is cleaned",
         link + std::string(40, 'b') + " " + link + "\n" + link + "\n",
         link + std::string(40, 'b') + " https://a.example.com/\nhttps://a.example.com/\n"},
        {"a stretch past the limit in the middle of a read", "x " + link + "&" + std::string(30, 'c') + "\t" + link,
         "x " + link + "&" + std::string(30, 'c') + "\thttps://a.example.com/"},
    };
    orvane::LinkCleaner cleaner(orvane::LinkCleanerConfiguration::withDefaults());
    for (const auto& c : cases) {
        // With reads of one byte the stretch reaches the limit exactly; with reads of seven it
        // jumps over it, from 35 held bytes to 42. Both have to give the same output.
        for (const std::size_t size : {std::size_t{1}, std::size_t{7}}) {
            std::vector<std::size_t> readEnds;
            for (std::size_t end = size; end < c.text.size(); end += size) readEnds.push_back(end);
            EXPECT_EQ(cleanedInReads(c.text, readEnds, 36), c.out) << c.what << ", reads of " << size;
        }
        // One read that ends in a cut byte is one piece, however long.
        EXPECT_EQ(cleanedInReads(c.text, {}, 36), cleaner.clean(c.text).cleanedText) << c.what << ", one read";
    }
}

}  // namespace
