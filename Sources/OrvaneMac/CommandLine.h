// The tray application's command line, decided before any window system is
// touched: --help and --version answer and end, a wrong argument is refused
// in one line, and a session without a display to watch is told so instead
// of the window system's abort.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class CommandLine {
public:
    CommandLine() = delete;

    static constexpr int exitNoDisplay = 1;
    static constexpr int exitUsage = 2;

    enum class Request { run, help, version, wrongUsage };

    struct Parsed {
        Request request = Request::run;
        // With wrongUsage: what is wrong, naming the argument.
        std::string problem;
    };

    // Reads the arguments after the program's name in order; the first one
    // that asks for help or the version, or is wrong, decides.
    static Parsed parse(const std::vector<std::string_view>& arguments);

    // Why there is no display to watch (the words after "no X11 or Wayland
    // display to watch: "), or nothing when there is one. The application
    // watches X11, in a Wayland session through XWayland, so an X11 display
    // that is named has to answer; `x11Answers` is asked only then.
    static std::optional<std::string> missingDisplay(std::string_view x11Display, std::string_view waylandDisplay,
                                                     const std::function<bool(std::string_view)>& x11Answers);

    // Whether an X server accepts a connection at `display`. The connection
    // that shows it is kept until releaseX11Probe(): an X server that ends
    // its session when its last client leaves (Xvfb as xvfb-run starts it)
    // would otherwise still be resetting when the application connects.
    static bool x11Answers(std::string_view display);
    // Closes the connection x11Answers() kept; called once the application
    // has its own.
    static void releaseX11Probe();

    // The whole check, from the process's arguments and environment: the exit
    // status when the process ends here, nothing when the application starts.
    static std::optional<int> exitStatusBeforeStart(int argc, char** argv);
};

}  // namespace orvane
