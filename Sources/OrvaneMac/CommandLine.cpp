/*
 * Decides, before the application proper starts, whether the process should end at once and with
 * which exit status. The arguments are parsed first, so help, version and usage errors are
 * answered without a display. Only a plain run goes on to the display check, which is left out on
 * macOS. A successful X11 probe leaves its connection open in file-level state until
 * releaseX11Probe is called or a later successful probe replaces it.
 */
#include "CommandLine.h"

#include <QtGui/qtguiglobal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace orvane {

namespace {

// Spells out the exit statuses as numbers, so a change to exitUsage or exitNoDisplay has to be
// made here too.
constexpr const char* usage =
    "Usage: orvane [--help | --version]\n"
    "\n"
    "Orvane sits in the system tray and watches the clipboard: when a copied link\n"
    "carries tracking parameters (utm_*, fbclid, gclid, ...), it puts a cleaned copy\n"
    "back, counts it and keeps a short history. Its windows need an X11 display\n"
    "(DISPLAY; XWayland in a Wayland session, where the clipboard is watched through\n"
    "data-control if the compositor offers it). Started while it runs, it opens the\n"
    "settings of the running copy.\n"
    "\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n"
    "\n"
    "Exit status: 0 when it quits, 1 when there is no display to watch, 2 on a\n"
    "wrong option or argument. To clean files or standard input, see orvane-clean.\n";

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Writes one line on standard error, prefixed with the program's name.
void complain(const std::string& message) {
    const std::string line = "orvane: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// What --help and --version print; a failed write (a full disk, a closed
// pipe) is an error like any other.
int answer(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The text may still sit in stdio's buffer after fwrite, so the flush brings a write error out
    // while the status can still reflect it; ferror also catches one that fwrite itself met.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : CommandLine::exitUsage;
}

#if QT_CONFIG(xcb)
// Owned here: the open connection of the last successful probe, or null. An X server may reset or
// quit when its last client disconnects, which a held connection prevents.
xcb_connection_t* heldX11Probe = nullptr;
#endif

// An unset variable and an empty one both come back as an empty view; a view must not be built
// from getenv's null.
std::string_view variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

// The first argument that decides ends the parse: "--help --bogus" gives help, "--bogus --help" a
// usage error. Only "-session" and its value are passed over.
CommandLine::Parsed CommandLine::parse(const std::vector<std::string_view>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "-h" || argument == "--help") return {Request::help, {}};
        if (argument == "--version") return {Request::version, {}};
        // A session manager restoring the desktop starts a Qt program with
        // "-session ID"; Qt reads it, so it stays in the arguments.
        if (argument == "-session") {
            // Steps onto the ID so that the loop never judges it as an argument: with "-session
            // abc", i goes from 0 to 1 and the loop ends; with "-session" alone, i reaches the
            // size, 1, and the value is missing.
            if (++i == arguments.size()) return {Request::wrongUsage, "option " + quoted(argument) + " needs a value"};
            continue;
        }
        // A lone "-" is no option here and, like an empty argument, is reported as an unexpected
        // argument.
        if (argument.starts_with("-") && argument != "-")
            return {Request::wrongUsage, "unknown option " + quoted(argument)};
        return {Request::wrongUsage, "unexpected argument " + quoted(argument)};
    }
    return {};
}

// Returns the reason why no window can be shown, or nothing when the display answers. `x11Answers`
// is called only with a non-empty display name.
std::optional<std::string> CommandLine::missingDisplay(std::string_view x11Display, std::string_view waylandDisplay,
                                                       const std::function<bool(std::string_view)>& x11Answers) {
    if (x11Display.empty() && waylandDisplay.empty())
        return std::string("neither DISPLAY nor WAYLAND_DISPLAY is set; start Orvane from a desktop session");
    // The windows are X11 ones (XWayland in a Wayland session): Qt's Wayland
    // windows cannot be placed by the tray or above other windows.
    if (x11Display.empty())
        return std::string(
            "this Wayland session has no XWayland (DISPLAY is not set), which Orvane's windows need; "
            "turn XWayland on in the compositor");
    if (!x11Answers(x11Display)) {
        const std::string named = "DISPLAY=" + std::string(x11Display);
        if (waylandDisplay.empty())
            return "no X server accepts a connection at " + named + "; is it running, and open to this user?";
        return "no X server accepts a connection at " + named + " (the XWayland of this Wayland session)";
    }
    return std::nullopt;
}

bool CommandLine::x11Answers(std::string_view display) {
#if QT_CONFIG(xcb)
    const std::string name(display);
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    // xcb_connect reports failure through the connection's error state, not by null, and even a
    // failed connection has to be disconnected to free it.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    // Lets go of an earlier probe first; overwriting the pointer would leak that connection.
    releaseX11Probe();
    heldX11Probe = connection;
    return true;
#else
    (void)display;
    return true;
#endif
}

void CommandLine::releaseX11Probe() {
#if QT_CONFIG(xcb)
    if (heldX11Probe) xcb_disconnect(heldX11Probe);
    // Cleared so that a second release does nothing.
    heldX11Probe = nullptr;
#endif
}

std::optional<int> CommandLine::exitStatusBeforeStart(int argc, char** argv) {
    // Skips the program name; with argc 0 the range is empty. The views point into argv's strings,
    // which must outlive them.
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#if defined(Q_OS_MACOS)
    // Older macOS versions add a process serial number when they open an app bundle.
    std::erase_if(arguments, [](std::string_view argument) { return argument.starts_with("-psn_"); });
#endif
    const Parsed parsed = parse(arguments);
    switch (parsed.request) {
        case Request::help:
            return answer(usage);
        case Request::version:
            return answer(std::string("orvane ") + ORVANE_VERSION + "\n");
        case Request::wrongUsage:
            complain(parsed.problem + " (see orvane --help)");
            return exitUsage;
        case Request::run:
            break;
    }
#if !defined(Q_OS_MACOS)
    if (const auto missing =
            missingDisplay(variable("DISPLAY"), variable("WAYLAND_DISPLAY"), &CommandLine::x11Answers)) {
        complain("no X11 or Wayland display to watch: " + *missing);
        return exitNoDisplay;
    }
#endif
    return std::nullopt;
}

}  // namespace orvane
