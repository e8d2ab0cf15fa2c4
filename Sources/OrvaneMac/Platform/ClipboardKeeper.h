// The clipboard after the application has ended. On X11 and Wayland the
// contents live in the program that copied: once it is gone, so is the
// clipboard. On X11 a clipboard manager, where one runs, is given the
// contents by Qt when the application object is destroyed; some (the X11
// bridge of a Wayland compositor) say yes and keep nothing. Where nobody
// keeps them, a small keeper process takes the text over and serves it until
// another program copies, as xclip does, on X11 or through data-control.
// Elsewhere the system keeps the clipboard and this does nothing.
#pragma once

#include <QByteArray>
#include <optional>

namespace orvane {

class Clipboard;

class ClipboardKeeper {
public:
    ClipboardKeeper() = delete;

    // At quit, after the event loop, while the application object exists:
    // when the application's own write is on the clipboard and no clipboard
    // manager runs, starts a keeper with the text. When an X11 clipboard
    // manager runs, the text (UTF-8), for keepIfManagerDropped() to check
    // once Qt has handed it over. The text goes to the keeper as the UTF-8
    // it is kept in: a huge one is not converted on the way out.
    static std::optional<QByteArray> handOverAtQuit(Clipboard& clipboard);
    // After the application object is gone: when nobody owns the X11
    // clipboard any more, a keeper serves `text` after all.
    static void keepIfManagerDropped(const QByteArray& text);

    // Whether this process was started by handOverAtQuit() to keep the clipboard.
    static bool isKeeperLaunch();
    // The keeper's whole life: takes the clipboard with the text from standard
    // input (a pipe from the application, never the command line or a file),
    // unless another program has copied meanwhile, and serves it until another
    // program copies. No window, no tray item; the exit status.
    static int run(int argc, char** argv);
};

}  // namespace orvane
