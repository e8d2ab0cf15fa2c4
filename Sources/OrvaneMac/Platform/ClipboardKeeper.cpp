#include "ClipboardKeeper.h"

#include <QByteArray>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QString>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "WaylandClipboard.h"
#include "X11.h"

extern char** environ;
#endif

namespace orvane {

namespace {
// Set by the application for the keeper alone.
constexpr char keeperVariable[] = "ORVANE_CLIPBOARD_KEEPER";
}  // namespace

bool ClipboardKeeper::isKeeperLaunch() { return qgetenv(keeperVariable) == "1"; }

#if QT_CONFIG(xcb)

namespace {

// The keeper has this long to take the clipboard before the application ends anyway.
constexpr int keeperStartTimeoutMs = 5000;

bool writeAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// The first line of the keeper's message on the data-control clipboard; on
// X11 it is the window that owned the clipboard.
constexpr char waylandLine[] = "wayland";

// The keeper finds the text in a sealed memory file on this descriptor.
constexpr int textDescriptor = 3;
constexpr unsigned int textSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// The text in a memory file of its own, sealed so that it can be mapped
// safely: the keeper serves it from the mapping, and a huge text is copied
// once on its way out instead of through a pipe into a growing buffer.
int sealedTextFile(std::string_view text) {
    const int file = ::memfd_create("orvane-clipboard", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file < 0) return -1;
    if (!writeAll(file, text.data(), text.size()) || ::fcntl(file, F_ADD_SEALS, textSeals) != 0) {
        ::close(file);
        return -1;
    }
    return file;
}

// Starts this program's own binary as the keeper, its standard input and
// output the two pipes given and the text file as descriptor 3; nothing else
// is inherited. The keeper runs in a session of its own, so it outlives the
// terminal job that started the application.
pid_t spawnKeeper(int input, int status, int text, bool x11) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, status, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, text, textDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, textDescriptor + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> variables{std::string(keeperVariable) + "=1"};
    if (x11) variables.emplace_back("QT_QPA_PLATFORM=xcb");
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        if (variable.rfind(std::string(keeperVariable) + "=", 0) == 0 || variable.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        variables.push_back(variable);
    }
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    char name[] = "orvane-clipboard-keeper";
    char* arguments[] = {name, nullptr};

    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, arguments, environment.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Starts a keeper, hands it `firstLine` through a pipe and the text (UTF-8)
// in a memory file, and waits until it says it holds the clipboard. True then.
bool startKeeper(const QByteArray& firstLine, std::string_view text, bool x11) {
    const int textFile = sealedTextFile(text);
    int input[2];
    int status[2];
    if (textFile < 0 || ::pipe2(input, O_CLOEXEC) != 0) {
        if (textFile >= 0) ::close(textFile);
        qWarning("orvane: the clipboard could not be kept after quitting");
        return false;
    }
    if (::pipe2(status, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        ::close(textFile);
        return false;
    }
    const pid_t keeper = spawnKeeper(input[0], status[1], textFile, x11);
    ::close(input[0]);
    ::close(status[1]);
    ::close(textFile);
    // A keeper that died early must not end this process with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray head = firstLine + '\n';
    const bool sent = keeper > 0 && writeAll(input[1], head.constData(), std::size_t(head.size()));
    ::close(input[1]);

    char answer = 0;
    if (sent) {
        pollfd ready{status[0], POLLIN, 0};
        int polled = 0;
        while ((polled = ::poll(&ready, 1, keeperStartTimeoutMs)) < 0 && errno == EINTR) {
        }
        if (polled == 1 && ::read(status[0], &answer, 1) != 1) answer = 0;
    }
    ::close(status[0]);
    if (answer != '1') {
        qWarning("orvane: the clipboard could not be kept after quitting");
        return false;
    }
    qInfo("orvane: the clipboard stays with process %d until another program copies", int(keeper));
    return true;
}

// Tells the application that the keeper holds the clipboard, and lets go of its pipe.
void tellApplicationKept() {
    const char took = '1';
    writeAll(STDOUT_FILENO, &took, 1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

// The text the application sealed in descriptor 3, mapped for the keeper's
// whole life; empty when there is none or it could still change under the
// mapping.
QByteArray mappedText() {
    struct stat file {};
    if (::fstat(textDescriptor, &file) != 0 || !S_ISREG(file.st_mode) || file.st_size <= 0) return {};
    const int seals = ::fcntl(textDescriptor, F_GET_SEALS);
    if (seals < 0 || (unsigned(seals) & textSeals) != textSeals) return {};
    void* mapped = ::mmap(nullptr, std::size_t(file.st_size), PROT_READ, MAP_SHARED, textDescriptor, 0);
    ::close(textDescriptor);
    if (mapped == MAP_FAILED) return {};
    return QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(file.st_size));
}

// The keeper on the data-control clipboard: no window system needed.
int keepOnWayland(int argc, char** argv, QByteArray text) {
    QCoreApplication application(argc, argv);
    const SharedText kept = std::make_shared<const std::string>(text.constData(), std::size_t(text.size()));
    text = QByteArray();
    const std::unique_ptr<WaylandClipboard> clipboard = WaylandClipboard::connect();
    if (!clipboard) return 1;
    // The application's write is still the selection (it waits for this
    // answer, so it is still there), unless someone copied since.
    if (!clipboard->selectionOffersOwnTypes()) return 0;
    clipboard->writeOwnText(kept);
    if (!clipboard->roundTrip() || !clipboard->ownsSelection()) return 0;
    tellApplicationKept();
    QObject::connect(clipboard.get(), &WaylandClipboard::ownSelectionLost, &application, &QCoreApplication::quit);
    return application.exec();
}

}  // namespace

std::optional<QByteArray> ClipboardKeeper::handOverAtQuit(Clipboard& clipboard) {
    if (auto* wayland = dynamic_cast<WaylandClipboard*>(&clipboard)) {
        // News of a copy made a moment ago first.
        if (!wayland->roundTrip()) return std::nullopt;
        const SharedText text = wayland->ownText();
        if (text && !text->empty()) startKeeper(waylandLine, *text, false);
        return std::nullopt;
    }
    if (!x11::connection()) return std::nullopt;
    // Only the application's own contents: another program's copy is its own business.
    const x11::WindowId owner = x11::selectionOwner("CLIPBOARD");
    if (!x11::madeHere(owner)) return std::nullopt;
    // The application's own contents, as the UTF-8 they are served in: read
    // without asking another program.
    auto* qtClipboard = dynamic_cast<QtClipboard*>(&clipboard);
    const SharedText text = qtClipboard ? qtClipboard->ownText() : SharedText();
    if (!text || text->empty()) return std::nullopt;
    // Qt hands everything to a clipboard manager when the application object goes.
    if (x11::selectionOwner("CLIPBOARD_MANAGER") != XCB_WINDOW_NONE)
        return QByteArray(text->data(), qsizetype(text->size()));
    startKeeper(QByteArray::number(owner), *text, true);
    return std::nullopt;
}

void ClipboardKeeper::keepIfManagerDropped(const QByteArray& text) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    // A manager that kept the text owns the clipboard now; one that only
    // answered left it to nobody.
    const bool dropped = x11::selectionOwnerOn(connection, "CLIPBOARD") == XCB_WINDOW_NONE;
    xcb_disconnect(connection);
    if (dropped)
        startKeeper(QByteArray::number(XCB_WINDOW_NONE), std::string_view(text.constData(), std::size_t(text.size())),
                    true);
}

int ClipboardKeeper::run(int argc, char** argv) {
    qunsetenv(keeperVariable);
    // Only ever started with a pipe from the application.
    struct stat input {};
    if (::fstat(STDIN_FILENO, &input) != 0 || !S_ISFIFO(input.st_mode)) return 2;
    QByteArray firstLine;
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || firstLine.size() > 64) break;
        firstLine.append(buffer, got);
    }
    if (!firstLine.endsWith('\n') || firstLine.size() < 2) return 2;
    firstLine.chop(1);
    QByteArray text = mappedText();
    if (text.isEmpty()) return 2;
    if (firstLine == waylandLine) return keepOnWayland(argc, argv, std::move(text));
    bool valid = false;
    const xcb_window_t previousOwner = firstLine.toUInt(&valid);
    if (!valid) return 2;

    QGuiApplication application(argc, argv);
    if (!x11::connection()) return 1;
    // Someone copied since the application ended: that copy stays.
    if (x11::selectionOwner("CLIPBOARD") != previousOwner) return 0;

    QClipboard* clipboard = QGuiApplication::clipboard();
    // Served as the UTF-8 it came in; Qt converts each request's answer.
    QPointer<QMimeData> contents = new QMimeData;
    contents->setData(QStringLiteral("text/plain"), text);
    clipboard->setMimeData(contents, QClipboard::Clipboard);
    // Asks the server: Qt keeps contents whose write was refused.
    if (clipboard->mimeData(QClipboard::Clipboard) != contents) return 0;

    tellApplicationKept();
    QObject::connect(clipboard, &QClipboard::dataChanged, &application, [clipboard, &contents] {
        if (!contents || clipboard->mimeData(QClipboard::Clipboard) != contents) QCoreApplication::quit();
    });
    return application.exec();
}

#else

std::optional<QString> ClipboardKeeper::handOverAtQuit(Clipboard&) { return std::nullopt; }

void ClipboardKeeper::keepIfManagerDropped(const QString&) {}

int ClipboardKeeper::run(int, char**) { return 2; }

#endif

}  // namespace orvane
