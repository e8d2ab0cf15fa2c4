// orvane-clean: removes tracking parameters from the links in files or in
// standard input, using the same engine as the application.
//
// Exit status: 0 on success, 1 when --check finds a link to clean, 2 on error.

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneCore/LinkCleaner.h"
#include "OrvaneCore/LinkDetector.h"
#include "OrvaneCore/UserRules.h"
#include "PieceCutter.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitWouldChange = 1;
constexpr int kExitError = 2;

constexpr const char* kUsage =
    "Usage: orvane-clean [--ignore HOST]... [--remove RULE]... [--rules FILE]...\n"
    "         [--unwrap] [--json | --check | --in-place | --links] [FILE...]\n"
    "\n"
    "Removes tracking parameters (utm_*, fbclid, gclid, ...) from the links in each\n"
    "FILE, or in standard input when no FILE is given or FILE is -, and writes the\n"
    "cleaned text to standard output as each line is complete.\n"
    "\n"
    "  --ignore HOST  leave the links of HOST and its subdomains unchanged; a link\n"
    "                 stands for its host (repeatable)\n"
    "  --remove RULE  also remove the parameters RULE names (repeatable):\n"
    "                   sp_csd              sp_csd on every host\n"
    "                   clever*             names starting with clever\n"
    "                   amazon.de: sp_csd   only on amazon.de and its subdomains\n"
    "                   amazon.de: clever*  the same for names starting with clever\n"
    "  --rules FILE   read such rules from FILE, one a line; # starts a comment\n"
    "  --unwrap       replace a known redirect link (Google, Outlook Safe Links,\n"
    "                 Facebook, Instagram, YouTube, Reddit, DuckDuckGo, Steam,\n"
    "                 Slack) by the link it leads to, then clean that; nothing\n"
    "                 is fetched\n"
    "  --json         write one JSON object per input, one per line\n"
    "  --check        write nothing; list each link that would change on standard\n"
    "                 error as FILE:LINE: original -> cleaned, and exit 1 if any would\n"
    "  --in-place     rewrite each FILE that changes (needs at least one FILE)\n"
    "  --links        list every link found as OFFSET<TAB>LENGTH<TAB>LINK, in\n"
    "                 bytes, with the link completed (www.x.org: http://www.x.org)\n"
    "  -h, --help     show this help\n"
    "  --version      show the version\n"
    "  --             treat every following argument as a FILE\n"
    "\n"
    "A rule's name is written as the link shows it, in any case; it holds no\n"
    "spaces and none of & = ? # % / :, and a * only at its end. A host is written\n"
    "without https://, port or path. A rule that is not valid is an error.\n"
    "\n"
    "A FILE holding a NUL byte is binary: --check and --in-place skip it with a\n"
    "note, and it is written out unchanged.\n"
    "\n"
    "Exit status: 0 on success, 1 when --check finds a link to clean, 2 on error.\n";

enum class Mode { Print, Json, Check, InPlace, Links };

// The name that stands for standard input among the FILEs.
constexpr std::string_view kStandardInput = "-";

struct Options {
    orvane::StringSet ignoredHosts;
    orvane::UserRuleSet userRules;
    bool unwrap = false;
    Mode mode = Mode::Print;
    std::string modeOption;  // the option that chose the mode, for messages
    std::vector<std::string> files;
};

// Set once something could not be read or written; the run goes on with the
// other inputs and ends with kExitError.
bool hadError = false;

void reportError(const std::string& message) {
    std::string line = "orvane-clean: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    hadError = true;
}

[[noreturn]] void failUsage(const std::string& message) {
    reportError(message + " (see orvane-clean --help)");
    std::exit(kExitError);
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    return out.append(1, '\'').append(text).append(1, '\'');
}

// The host an --ignore value names: a host name (white space and dots at
// either end do not count, as the cleaner trims them), an IP address, or a
// link ("https://example.org/"), which stands for its host. Nothing otherwise.
std::optional<std::string> hostToIgnore(std::string_view given) {
    std::string_view host = orvane::trimmedWhitespace(given);
    if (host.find("://") != std::string_view::npos) {
        const auto parts = orvane::splitLink(host);
        if (!parts) return std::nullopt;
        host = parts->host;
    }
    while (!host.empty() && host.front() == '.') host.remove_prefix(1);
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::nullopt;

    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (host.find(':') != std::string_view::npos) {  // an IPv6 address
        if (!std::all_of(host.begin(), host.end(), [&](char c) { return isHex(c) || c == ':' || c == '.'; }))
            return std::nullopt;
        return std::string(host);
    }
    // Labels of letters (any script), digits, "-" and "_", between single dots.
    char previous = '.';
    for (const char c : host) {
        const auto byte = static_cast<unsigned char>(c);
        const bool labelByte = byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_';
        if (!labelByte && !(c == '.' && previous != '.')) return std::nullopt;
        previous = c;
    }
    return std::string(host);
}

bool readAll(int fd, std::string& out);

// The value of an option given as "--name VALUE" or "--name=VALUE".
std::string_view optionValue(std::string_view option, std::string_view arg, int argc, char** argv, int& i,
                             const char* what) {
    const std::string name(option);
    if (arg == option) {
        if (i + 1 >= argc) failUsage("option '" + name + "' needs " + what);
        return argv[++i];
    }
    return arg.substr(option.size() + 1);
}

bool isOption(std::string_view arg, std::string_view option) {
    return arg == option || (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=');
}

std::string ruleError(const orvane::UserRuleError& error) {
    return std::string(orvane::describe(error.problem)) + ": " + quoted(error.text);
}

void addRule(Options& options, std::string_view value) {
    auto parsed = orvane::parseUserRules(value);
    if (!parsed.errors.empty()) failUsage("option '--remove' needs a rule: " + ruleError(parsed.errors.front()));
    if (parsed.rules.empty()) failUsage("option '--remove' needs a rule");
    options.userRules.merge(parsed.rules);
}

// Every line of the file that is not a rule is reported as FILE:LINE; then
// the run ends as with any other usage error, before any input is read.
void addRulesFile(Options& options, std::string_view path) {
    if (path.empty()) failUsage("option '--rules' needs a file");
    if (path == kStandardInput) failUsage("option '--rules' cannot read standard input ('-')");
    const std::string name(path);
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    if (fd < 0 || !readAll(fd, text)) {
        const int error = errno;
        if (fd >= 0) close(fd);
        failUsage("cannot read the rules in " + quoted(name) + ": " + std::strerror(error));
    }
    close(fd);
    auto parsed = orvane::parseUserRules(text);
    for (const auto& error : parsed.errors)
        reportError(name + ":" + std::to_string(error.line) + ": " + ruleError(error));
    if (!parsed.errors.empty()) failUsage("the rules in " + quoted(name) + " are not all valid");
    options.userRules.merge(parsed.rules);
}

Options parseArguments(int argc, char** argv) {
    static const std::pair<std::string_view, Mode> modes[] = {
        {"--json", Mode::Json}, {"--check", Mode::Check}, {"--in-place", Mode::InPlace}, {"--links", Mode::Links}};

    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg == kStandardInput || !arg.starts_with("-")) {
            options.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fwrite(kUsage, 1, std::strlen(kUsage), stdout);
            std::exit(std::fflush(stdout) == 0 ? kExitSuccess : kExitError);
        }
        if (arg == "--version") {
            std::printf("orvane-clean %s\n", ORVANE_VERSION);
            std::exit(std::fflush(stdout) == 0 ? kExitSuccess : kExitError);
        }
        if (arg == "--ignore" || arg.starts_with("--ignore=")) {
            std::string_view value;
            if (arg == "--ignore") {
                if (i + 1 >= argc) failUsage("option '--ignore' needs a host name");
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--ignore="));
            }
            if (value.empty()) failUsage("option '--ignore' needs a host name");
            const auto host = hostToIgnore(value);
            if (!host) failUsage("option '--ignore' needs a host name or a link with one, not " + quoted(value));
            options.ignoredHosts.insert(*host);
            continue;
        }
        if (isOption(arg, "--remove")) {
            addRule(options, optionValue("--remove", arg, argc, argv, i, "a rule"));
            continue;
        }
        if (isOption(arg, "--rules")) {
            addRulesFile(options, optionValue("--rules", arg, argc, argv, i, "a file"));
            continue;
        }
        if (arg == "--unwrap") {
            options.unwrap = true;
            continue;
        }
        if (arg.starts_with("--unwrap=")) failUsage("option '--unwrap' takes no argument");

        const std::string_view name = arg.substr(0, arg.find('='));
        const auto mode =
            std::find_if(std::begin(modes), std::end(modes), [&](const auto& entry) { return entry.first == name; });
        if (mode == std::end(modes)) failUsage("unknown option " + quoted(arg));
        if (name.size() != arg.size()) failUsage("option " + quoted(name) + " takes no argument");
        if (!options.modeOption.empty() && options.modeOption != name)
            failUsage(options.modeOption + " and " + std::string(name) + " cannot be used together");
        options.mode = mode->second;
        options.modeOption = name;
    }
    if (options.mode == Mode::InPlace) {
        if (options.files.empty()) failUsage("--in-place needs at least one FILE");
        if (std::find(options.files.begin(), options.files.end(), kStandardInput) != options.files.end())
            failUsage("--in-place cannot rewrite standard input ('-')");
    }
    return options;
}

// Opens a FILE for reading; "-" is standard input.
int openInput(const std::string& name) {
    if (name == kStandardInput) return STDIN_FILENO;
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) reportError("cannot read " + quoted(name) + ": " + std::strerror(errno));
    return fd;
}

void closeInput(int fd) {
    if (fd != STDIN_FILENO) close(fd);
}

// Hands each read of fd to handle(bytes, shortRead) until the end or until
// handle returns false. A short read means no more input is at hand for now
// (a pipe or a terminal waiting for its writer). On failure returns false
// with errno set.
template <typename Handler>
bool readChunks(int fd, Handler&& handle) {
    static std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = read(fd, buffer.data(), buffer.size());
        if (count == 0) return true;
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        const auto size = static_cast<std::size_t>(count);
        if (!handle(std::string_view(buffer.data(), size), size < buffer.size())) return true;
    }
}

// Reads everything from fd. On failure returns false with errno set.
bool readAll(int fd, std::string& out) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        out.reserve(static_cast<std::size_t>(info.st_size) + 1);
    return readChunks(fd, [&out](std::string_view bytes, bool) {
        out.append(bytes);
        return true;
    });
}

void reportReadError(const std::string& name, int error) {
    reportError((name == kStandardInput ? std::string("cannot read standard input") : "cannot read " + quoted(name)) +
                ": " + std::strerror(error));
}

bool readInput(const std::string& name, std::string& out) {
    const int fd = openInput(name);
    if (fd < 0) return false;
    const bool ok = readAll(fd, out);
    const int readErrno = errno;
    closeInput(fd);
    if (!ok) reportReadError(name, readErrno);
    return ok;
}

// Standard output is checked at each flush and once at the end (fflush and
// ferror), which also catches errors of earlier writes; the errno of the
// first failure is kept.
int stdoutErrno = 0;

void writeOut(std::string_view bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && stdoutErrno == 0) stdoutErrno = errno;
}

void flushOut() {
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && stdoutErrno == 0) stdoutErrno = errno ? errno : EIO;
}

bool stdoutFailed() { return stdoutErrno != 0 || std::ferror(stdout); }

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// The temporary file of a rewrite under way, for the signal handler to remove.
// Set and cleared only while the signals it handles are blocked.
char temporaryInProgress[PATH_MAX];

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t cleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kCleanupSignals) sigaddset(&set, signal);
    return set;
}

extern "C" void removeTemporaryAndEnd(int signal) {
    if (temporaryInProgress[0] != '\0') unlink(temporaryInProgress);
    // Ends the process as the signal would have: it is blocked while this
    // handler runs, so it is delivered, with the default action, on return.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// Interrupting a rewrite then leaves no temporary file behind. A signal that
// was ignored when the program started stays ignored.
void removeTemporaryOnSignals() {
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndEnd;
    action.sa_mask = cleanupSignals();
    for (const int signal : kCleanupSignals) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

// Runs `step` with the cleanup signals held back, so that the handler never
// sees the temporary file half recorded.
template <typename Step>
auto withCleanupSignalsBlocked(Step&& step) {
    const sigset_t blocked = cleanupSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    const auto result = step();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

// Replaces the file's contents atomically: a temporary file in the same
// directory with the same mode, flushed to disk, then renamed over the file.
// On failure the file is untouched and the temporary file removed.
bool replaceFile(const std::string& path, std::string_view contents) {
    auto fail = [&](int error) {
        reportError("cannot write " + quoted(path) + ": " + std::strerror(error));
        return false;
    };

    // Follow a symbolic link, so that the link stays and its target is rewritten.
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return fail(errno);
    const std::string target = resolved;
    std::free(resolved);

    struct stat info {};
    if (stat(target.c_str(), &info) != 0) return fail(errno);

    const std::string directory = target.substr(0, target.rfind('/') + 1);
    std::string temporary = directory + ".orvane-clean-XXXXXX";
    if (temporary.size() >= sizeof temporaryInProgress) return fail(ENAMETOOLONG);
    const int fd = withCleanupSignalsBlocked([&] {
        const int created = mkostemp(temporary.data(), O_CLOEXEC);
        if (created >= 0) std::memcpy(temporaryInProgress, temporary.c_str(), temporary.size() + 1);
        return created;
    });
    if (fd < 0) {
        // The folder, not the file, refuses the new file.
        const std::string folder = directory.size() > 1 ? directory.substr(0, directory.size() - 1) : directory;
        reportError("cannot rewrite " + quoted(path) + ": cannot create a file in the folder " + quoted(folder) + ": " +
                    std::strerror(errno));
        return false;
    }

    // Keep the owner when run with the rights to do so (as root); otherwise
    // the file stays ours, as any rewrite by this user would leave it.
    if (fchown(fd, info.st_uid, info.st_gid) != 0) {
    }
    bool ok = fchmod(fd, info.st_mode & 07777) == 0 && writeAll(fd, contents) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    ok = withCleanupSignalsBlocked([&] {
        bool renamed = ok && rename(temporary.c_str(), target.c_str()) == 0;
        if (ok && !renamed) error = errno;
        if (!renamed) unlink(temporary.c_str());
        temporaryInProgress[0] = '\0';
        return renamed;
    });
    return ok || fail(error);
}

// Writes one JSON object to standard output through a small buffer, so a
// large input is not held a second time as JSON.
class JsonWriter {
public:
    ~JsonWriter() { flush(); }

    void raw(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kFlushSize) flush();
    }

    // Escapes what JSON requires and writes each invalid UTF-8 sequence (its
    // longest invalid start) as U+FFFD.
    void string(std::string_view text) {
        static const char hex[] = "0123456789abcdef";
        buffer_ += '"';
        std::size_t i = 0;
        while (i < text.size()) {
            if (buffer_.size() >= kFlushSize) flush();
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x80) {
                switch (byte) {
                    case '"':
                        buffer_ += "\\\"";
                        break;
                    case '\\':
                        buffer_ += "\\\\";
                        break;
                    case '\b':
                        buffer_ += "\\b";
                        break;
                    case '\f':
                        buffer_ += "\\f";
                        break;
                    case '\n':
                        buffer_ += "\\n";
                        break;
                    case '\r':
                        buffer_ += "\\r";
                        break;
                    case '\t':
                        buffer_ += "\\t";
                        break;
                    default:
                        if (byte < 0x20) {
                            buffer_ += "\\u00";
                            buffer_ += hex[byte >> 4];
                            buffer_ += hex[byte & 0xf];
                        } else {
                            buffer_ += static_cast<char>(byte);
                        }
                }
                ++i;
                continue;
            }

            // Continuation bytes needed, and the allowed range of the first one
            // (which excludes overlong forms, surrogates and values past U+10FFFF).
            std::size_t needed = 0;
            unsigned char low = 0x80, high = 0xBF;
            if (byte >= 0xC2 && byte <= 0xDF)
                needed = 1;
            else if (byte == 0xE0)
                needed = 2, low = 0xA0;
            else if (byte == 0xED)
                needed = 2, high = 0x9F;
            else if (byte >= 0xE1 && byte <= 0xEF)
                needed = 2;
            else if (byte == 0xF0)
                needed = 3, low = 0x90;
            else if (byte >= 0xF1 && byte <= 0xF3)
                needed = 3;
            else if (byte == 0xF4)
                needed = 3, high = 0x8F;

            std::size_t length = 1;
            bool valid = needed > 0;
            for (std::size_t k = 1; valid && k <= needed; ++k) {
                const bool inRange = i + k < text.size() &&
                                     static_cast<unsigned char>(text[i + k]) >= (k == 1 ? low : 0x80) &&
                                     static_cast<unsigned char>(text[i + k]) <= (k == 1 ? high : 0xBF);
                if (inRange)
                    ++length;
                else
                    valid = false;
            }
            if (valid)
                buffer_.append(text.substr(i, length));
            else
                buffer_ += "\xEF\xBF\xBD";
            i += length;
        }
        buffer_ += '"';
    }

    void flush() {
        writeOut(buffer_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kFlushSize = 1 << 16;
    std::string buffer_;
};

void writeJson(const orvane::LinkCleaningResult& result, const std::string* file, bool unwrap) {
    JsonWriter json;
    if (file) {
        json.raw("{\"file\":");
        json.string(*file);
        json.raw(",\"originalText\":");
    } else {
        json.raw("{\"originalText\":");
    }
    json.string(result.originalText);
    json.raw(",\"cleanedText\":");
    json.string(result.cleanedText);
    json.raw(result.didChange() ? ",\"didChange\":true" : ",\"didChange\":false");
    json.raw(",\"removedItems\":[");
    for (std::size_t i = 0; i < result.removedItems.size(); ++i) {
        const auto& item = result.removedItems[i];
        json.raw(i > 0 ? ",{\"name\":" : "{\"name\":");
        json.string(item.name);
        json.raw(",\"value\":");
        if (item.value)
            json.string(*item.value);
        else
            json.raw("null");
        json.raw("}");
    }
    json.raw("]");
    if (unwrap) {
        json.raw(",\"unwrappedLinks\":[");
        for (std::size_t i = 0; i < result.unwrappedLinks.size(); ++i) {
            json.raw(i > 0 ? ",{\"link\":" : "{\"link\":");
            json.string(result.unwrappedLinks[i].link);
            json.raw(",\"target\":");
            json.string(result.unwrappedLinks[i].target);
            json.raw("}");
        }
        json.raw("]");
    }
    json.raw("}\n");
}

// What a mode does with the pieces of one input, as they come.
class PieceWriter {
public:
    PieceWriter(orvane::LinkCleaner& cleaner, Mode mode, std::string_view name)
        : cleaner_(cleaner), mode_(mode), name_(name) {}

    void operator()(const orvane_clean::PieceCutter::Piece& piece) {
        switch (mode_) {
            case Mode::Print:
                if (piece.cleanable) {
                    const auto result = cleaner_.clean(piece.text);
                    writeOut(result.didChange() ? std::string_view(result.cleanedText) : piece.text);
                } else {
                    writeOut(piece.text);
                }
                break;
            case Mode::Links:
                if (piece.cleanable) writeLinks(piece.text);
                break;
            case Mode::Check:
                if (piece.cleanable) checkLinks(piece.text);
                line_ += static_cast<std::size_t>(
                    std::count(piece.text.begin() + static_cast<std::ptrdiff_t>(counted_), piece.text.end(), '\n'));
                counted_ = 0;
                break;
            case Mode::Json:
            case Mode::InPlace:
                break;
        }
        offset_ += piece.text.size();
    }

    bool foundChange() const { return foundChange_; }

private:
    // "OFFSET<TAB>LENGTH<TAB>LINK" for each link, offsets from the start of the input.
    void writeLinks(std::string_view text) {
        std::string out;
        cleaner_.detector().forEachMatch(text, [&](std::size_t offset, std::size_t length, std::string_view url) {
            out.append(std::to_string(offset_ + offset)).append("\t").append(std::to_string(length));
            out.append("\t").append(url).append("\n");
        });
        writeOut(out);
    }

    // "NAME:LINE: original -> cleaned" on standard error for each link that
    // would change; lines are counted in one pass as the matches advance.
    void checkLinks(std::string_view text) {
        std::string report;
        counted_ = 0;
        for (const auto& match : cleaner_.detector().matches(text)) {
            const std::size_t offset = std::min(match.offset, text.size());
            if (offset > counted_) {
                line_ += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted_),
                                                             text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
                counted_ = offset;
            }
            const auto cleaned = cleaner_.clean(orvane::Url{match.url}).first;
            if (cleaned == match.url) continue;
            report.append(name_).append(":").append(std::to_string(line_)).append(": ");
            report.append(text.substr(offset, match.length)).append(" -> ").append(cleaned).append("\n");
        }
        if (!report.empty()) foundChange_ = true;
        std::fwrite(report.data(), 1, report.size(), stderr);
    }

    orvane::LinkCleaner& cleaner_;
    Mode mode_;
    std::string_view name_;
    std::size_t offset_ = 0;   // bytes of the input before the current piece
    std::size_t line_ = 1;     // line of the input at `counted_` in the current piece
    std::size_t counted_ = 0;  // bytes of the current piece whose line breaks are counted
    bool foundChange_ = false;
};

// Whether the rest of fd, a regular file, holds a NUL byte; fd is then back
// where it was. On failure returns nullopt with errno set.
std::optional<bool> holdsNulByte(int fd) {
    const off_t start = lseek(fd, 0, SEEK_CUR);
    if (start < 0) return std::nullopt;
    bool found = false;
    const bool ok = readChunks(fd, [&](std::string_view bytes, bool) {
        found = std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
        return !found;
    });
    if (!ok || lseek(fd, start, SEEK_SET) < 0) return std::nullopt;
    return found;
}

void noteBinary(const std::string& name) {
    const std::string line = "orvane-clean: skipping " + quoted(name) + ": binary file\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Print, --check and --links: the input is read, cleaned and written a piece
// at a time, and what a read completed is written before the next read waits.
// A regular FILE holding a NUL byte is binary: written through unchanged, or
// skipped by --check. Standard input, pipes and devices are never taken for
// binary (that would take the whole stream first); their NUL bytes, which no
// link holds, pass through as they came.
void streamInput(orvane::LinkCleaner& cleaner, Mode mode, const std::string& name, bool& wouldChange) {
    const bool standardInput = name == kStandardInput;
    const int fd = openInput(name);
    if (fd < 0) return;

    bool binary = false;
    struct stat info {};
    if (!standardInput && mode != Mode::Links && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const auto nul = holdsNulByte(fd);
        if (!nul) {
            reportReadError(name, errno);
            closeInput(fd);
            return;
        }
        binary = *nul;
    }
    if (binary && mode == Mode::Check) {
        noteBinary(name);
        closeInput(fd);
        return;
    }

    const bool writesOut = mode != Mode::Check;
    orvane_clean::PieceCutter cutter;
    PieceWriter writer(cleaner, mode, standardInput ? std::string_view("-") : std::string_view(name));
    const bool ok = readChunks(fd, [&](std::string_view bytes, bool shortRead) {
        if (binary)
            writeOut(bytes);
        else
            cutter.add(bytes, writer);
        if (shortRead && writesOut) flushOut();
        return !stdoutFailed();
    });
    const int readErrno = errno;
    if (ok && !stdoutFailed()) cutter.finish(writer);
    closeInput(fd);
    if (!ok) reportReadError(name, readErrno);
    if (writer.foundChange()) wouldChange = true;
}

// In-place mode reads only regular files: renaming a new file over a device
// or a pipe would replace it rather than rewrite it.
bool readRegularFile(const std::string& path, std::string& out) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        reportError("cannot read " + quoted(path) + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reportError("cannot rewrite " + quoted(path) + ": not a regular file");
        return false;
    }
    return readInput(path, out);
}

void rewriteInPlace(orvane::LinkCleaner& cleaner, const std::string& path) {
    std::string text;
    if (!readRegularFile(path, text)) return;
    if (std::memchr(text.data(), '\0', text.size())) {
        noteBinary(path);
        return;
    }
    const auto result = cleaner.clean(std::move(text));
    if (result.didChange()) replaceFile(path, result.cleanedText);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // glibc adapts its thresholds to the first large blocks freed, so whether
    // the top of the heap is given back and faulted in again for every piece
    // hung on the order of the small allocations before it (a single --remove
    // took a 34 MB input from 2,000 page faults to 16,000). Fixed thresholds:
    // the pieces' buffers (16 MiB at most) come from the heap and stay there;
    // larger blocks (a whole file for --json or --in-place) are mapped and
    // given back when freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    const Options options = parseArguments(argc, argv);
    auto configuration = orvane::LinkCleanerConfiguration::withDefaults(options.ignoredHosts);
    configuration.userRules = options.userRules;
    configuration.unwrapsRedirects = options.unwrap;
    orvane::LinkCleaner cleaner(std::move(configuration));
    if (options.mode == Mode::InPlace) removeTemporaryOnSignals();

    bool wouldChange = false;
    const bool namedFiles = !options.files.empty();
    const std::vector<std::string> inputs = namedFiles ? options.files : std::vector<std::string>{"-"};
    for (const std::string& input : inputs) {
        switch (options.mode) {
            case Mode::Json: {
                std::string text;
                if (readInput(input, text))
                    writeJson(cleaner.clean(std::move(text)), namedFiles ? &input : nullptr, options.unwrap);
                break;
            }
            case Mode::InPlace:
                rewriteInPlace(cleaner, input);
                break;
            case Mode::Print:
            case Mode::Check:
            case Mode::Links:
                streamInput(cleaner, options.mode, input, wouldChange);
                break;
        }
        if (stdoutFailed()) break;
    }

    flushOut();
    if (stdoutErrno != 0) reportError(std::string("cannot write standard output: ") + std::strerror(stdoutErrno));
    if (hadError) return kExitError;
    return wouldChange ? kExitWouldChange : kExitSuccess;
}
