// orvane-clean: removes tracking parameters from the links in files or in
// standard input, using the same engine as the application.
//
// Exit status: 0 on success, 1 when --check finds a link to clean, 2 on error.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneCore/LinkCleaner.h"
#include "OrvaneCore/LinkDetector.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitWouldChange = 1;
constexpr int kExitError = 2;

constexpr const char* kUsage =
    "Usage: orvane-clean [--ignore HOST]... [--json | --check | --in-place | --links] [FILE...]\n"
    "\n"
    "Removes tracking parameters (utm_*, fbclid, gclid, ...) from the links in each\n"
    "FILE, or in standard input when no FILE is given, and writes the cleaned text\n"
    "to standard output.\n"
    "\n"
    "  --ignore HOST  leave the links of HOST and its subdomains unchanged (repeatable)\n"
    "  --json         write one JSON object per input, one per line\n"
    "  --check        write nothing; list each link that would change on standard\n"
    "                 error as FILE:LINE: original -> cleaned, and exit 1 if any would\n"
    "  --in-place     rewrite each FILE that changes (needs at least one FILE)\n"
    "  --links        list every link found as OFFSET<TAB>LENGTH<TAB>LINK\n"
    "  --help         show this help\n"
    "  --version      show the version\n"
    "  --             treat every following argument as a FILE\n"
    "\n"
    "Exit status: 0 on success, 1 when --check finds a link to clean, 2 on error.\n";

enum class Mode { Print, Json, Check, InPlace, Links };

struct Options {
    orvane::StringSet ignoredHosts;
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
    reportError(message);
    std::exit(kExitError);
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    return out.append(1, '\'').append(text).append(1, '\'');
}

Options parseArguments(int argc, char** argv) {
    static const std::pair<std::string_view, Mode> modes[] = {
        {"--json", Mode::Json}, {"--check", Mode::Check}, {"--in-place", Mode::InPlace}, {"--links", Mode::Links}};

    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            options.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help") {
            std::fwrite(kUsage, 1, std::strlen(kUsage), stdout);
            std::exit(std::fflush(stdout) == 0 ? kExitSuccess : kExitError);
        }
        if (arg == "--version") {
            std::printf("orvane-clean %s\n", ORVANE_VERSION);
            std::exit(std::fflush(stdout) == 0 ? kExitSuccess : kExitError);
        }
        if (arg == "--ignore" || arg.starts_with("--ignore=")) {
            std::string_view host;
            if (arg == "--ignore") {
                if (i + 1 >= argc) failUsage("option '--ignore' needs a host name");
                host = argv[++i];
            } else {
                host = arg.substr(std::strlen("--ignore="));
            }
            if (host.empty()) failUsage("option '--ignore' needs a host name");
            options.ignoredHosts.emplace(host);
            continue;
        }

        const std::string_view name = arg.substr(0, arg.find('='));
        const auto mode = std::find_if(std::begin(modes), std::end(modes),
                                       [&](const auto& entry) { return entry.first == name; });
        if (mode == std::end(modes)) failUsage("unknown option " + quoted(arg));
        if (name.size() != arg.size()) failUsage("option " + quoted(name) + " takes no argument");
        if (!options.modeOption.empty() && options.modeOption != name)
            failUsage(options.modeOption + " and " + std::string(name) + " cannot be used together");
        options.mode = mode->second;
        options.modeOption = name;
    }
    if (options.mode == Mode::InPlace && options.files.empty()) failUsage("--in-place needs at least one FILE");
    return options;
}

// Reads everything from fd in large chunks. On failure returns false with errno set.
bool readAll(int fd, std::string& out) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        out.reserve(static_cast<std::size_t>(info.st_size) + 1);

    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = read(fd, buffer.data(), buffer.size());
        if (count == 0) return true;
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

bool readFile(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reportError("cannot read " + quoted(path) + ": " + std::strerror(errno));
        return false;
    }
    const bool ok = readAll(fd, out);
    const int readErrno = errno;
    close(fd);
    if (!ok) reportError("cannot read " + quoted(path) + ": " + std::strerror(readErrno));
    return ok;
}

// Standard output is checked once at the end (fflush and ferror), which also
// catches errors of earlier writes; the errno of the first failure is kept.
int stdoutErrno = 0;

void writeOut(std::string_view bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && stdoutErrno == 0)
        stdoutErrno = errno;
}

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
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail(errno);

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
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return fail(error);
    }
    return true;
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
                    case '"': buffer_ += "\\\""; break;
                    case '\\': buffer_ += "\\\\"; break;
                    case '\b': buffer_ += "\\b"; break;
                    case '\f': buffer_ += "\\f"; break;
                    case '\n': buffer_ += "\\n"; break;
                    case '\r': buffer_ += "\\r"; break;
                    case '\t': buffer_ += "\\t"; break;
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
            if (byte >= 0xC2 && byte <= 0xDF) needed = 1;
            else if (byte == 0xE0) needed = 2, low = 0xA0;
            else if (byte == 0xED) needed = 2, high = 0x9F;
            else if (byte >= 0xE1 && byte <= 0xEF) needed = 2;
            else if (byte == 0xF0) needed = 3, low = 0x90;
            else if (byte >= 0xF1 && byte <= 0xF3) needed = 3;
            else if (byte == 0xF4) needed = 3, high = 0x8F;

            std::size_t length = 1;
            bool valid = needed > 0;
            for (std::size_t k = 1; valid && k <= needed; ++k) {
                const bool inRange = i + k < text.size() &&
                                     static_cast<unsigned char>(text[i + k]) >= (k == 1 ? low : 0x80) &&
                                     static_cast<unsigned char>(text[i + k]) <= (k == 1 ? high : 0xBF);
                if (inRange) ++length;
                else valid = false;
            }
            if (valid) buffer_.append(text.substr(i, length));
            else buffer_ += "\xEF\xBF\xBD";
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

void writeJson(const orvane::LinkCleaningResult& result) {
    JsonWriter json;
    json.raw("{\"originalText\":");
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
        if (item.value) json.string(*item.value);
        else json.raw("null");
        json.raw("}");
    }
    json.raw("]}\n");
}

// Lists the links that would change as "NAME:LINE: original -> cleaned" on
// standard error. Lines are counted in one pass as the matches advance.
bool checkText(const orvane::LinkCleaner& cleaner, std::string_view name, std::string_view text) {
    std::string report;
    std::size_t line = 1;
    std::size_t position = 0;
    for (const auto& match : cleaner.detector().matches(text)) {
        const std::size_t offset = std::min(match.offset, text.size());
        if (offset > position) {
            line += static_cast<std::size_t>(std::count(text.begin() + position, text.begin() + offset, '\n'));
            position = offset;
        }
        const auto cleaned = cleaner.clean(orvane::Url{match.url}).first;
        if (cleaned == match.url) continue;
        report.append(name).append(":").append(std::to_string(line)).append(": ");
        report.append(text.substr(offset, match.length)).append(" -> ").append(cleaned).append("\n");
    }
    std::fwrite(report.data(), 1, report.size(), stderr);
    return !report.empty();
}

std::string linkLines(std::string_view text) {
    std::string out;
    for (const auto& match : orvane::LinkDetector().matches(text)) {
        out.append(std::to_string(match.offset)).append("\t").append(std::to_string(match.length));
        out.append("\t").append(match.url).append("\n");
    }
    return out;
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
    return readFile(path, out);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseArguments(argc, argv);
    const orvane::LinkCleaner cleaner(orvane::LinkCleanerConfiguration::withDefaults(options.ignoredHosts));

    bool wouldChange = false;
    const bool fromStdin = options.files.empty();
    const std::size_t inputCount = fromStdin ? 1 : options.files.size();
    for (std::size_t i = 0; i < inputCount; ++i) {
        std::string text;
        if (fromStdin) {
            if (!readAll(STDIN_FILENO, text)) {
                reportError(std::string("cannot read standard input: ") + std::strerror(errno));
                continue;
            }
        } else if (options.mode == Mode::InPlace) {
            if (!readRegularFile(options.files[i], text)) continue;
        } else if (!readFile(options.files[i], text)) {
            continue;
        }

        switch (options.mode) {
            case Mode::Print: writeOut(cleaner.clean(text).cleanedText); break;
            case Mode::Json: writeJson(cleaner.clean(text)); break;
            case Mode::Links: writeOut(linkLines(text)); break;
            case Mode::Check:
                if (checkText(cleaner, fromStdin ? "-" : options.files[i], text)) wouldChange = true;
                break;
            case Mode::InPlace: {
                const auto result = cleaner.clean(text);
                if (result.didChange()) replaceFile(options.files[i], result.cleanedText);
                break;
            }
        }
    }

    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && stdoutErrno == 0) stdoutErrno = errno;
    if (stdoutErrno != 0) reportError(std::string("cannot write standard output: ") + std::strerror(stdoutErrno));
    if (hadError) return kExitError;
    return wouldChange ? kExitWouldChange : kExitSuccess;
}
