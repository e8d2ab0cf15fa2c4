// The clipboard after the application has ended. On X11 the contents live in
// the program that copied: once it is gone, so is the clipboard. A clipboard
// manager, where one runs, is given the contents by Qt when the application
// object is destroyed. Without one, a small keeper process takes the text
// over and serves it until another program copies, as xclip does. Elsewhere
// the system keeps the clipboard and this does nothing.
#pragma once

namespace orvane {

class ClipboardKeeper {
public:
    ClipboardKeeper() = delete;

    // At quit, after the event loop: when the application owns the clipboard
    // and no clipboard manager runs, starts a keeper with the text. True once
    // the keeper holds the clipboard.
    static bool handOverAtQuit();

    // Whether this process was started by handOverAtQuit() to keep the clipboard.
    static bool isKeeperLaunch();
    // The keeper's whole life: takes the clipboard with the text from standard
    // input (a pipe from the application, never the command line or a file),
    // unless another program has copied meanwhile, and serves it until another
    // program copies. No window, no tray item; the exit status.
    static int run(int argc, char** argv);
};

}  // namespace orvane
