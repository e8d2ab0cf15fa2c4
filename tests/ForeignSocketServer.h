// A socket server of another user (nobody), in a child process, for the
// tests of what the application hands to a socket it did not make. Whatever
// a client sends it comes back through `sent()`. Only root can start one.
#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

class ForeignSocketServer {
public:
    static constexpr uid_t nobody = 65534;

    // With `bindsAsNobody` false the child binds as this user (so it may
    // enter a folder of this user's) and becomes nobody before it listens;
    // with it true it is nobody throughout, first makes `folderToMake` (0700)
    // if given, and lets anybody connect. True once it listens.
    bool start(const QByteArray& socketPath, bool bindsAsNobody, const QByteArray& folderToMake = {}) {
        int ready[2], data[2];
        if (::pipe(ready) != 0 || ::pipe(data) != 0) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(data[0]);
            const auto becomeNobody = [] { return ::setgid(nobody) == 0 && ::setuid(nobody) == 0; };
            if (bindsAsNobody && !becomeNobody()) _exit(1);
            if (!folderToMake.isEmpty() && ::mkdir(folderToMake.constData(), 0700) != 0) _exit(1);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
            if (bindsAsNobody ? ::chmod(socketPath.constData(), 0777) != 0 : !becomeNobody()) _exit(1);
            if (::listen(server, 4) != 0) _exit(1);
            [[maybe_unused]] ssize_t written = ::write(ready[1], "l", 1);
            for (;;) {
                const int client = ::accept(server, nullptr, nullptr);
                if (client < 0) _exit(1);
                char buffer[256];
                for (ssize_t got; (got = ::read(client, buffer, sizeof buffer)) > 0;)
                    written = ::write(data[1], buffer, size_t(got));
                ::close(client);
            }
        }
        ::close(ready[1]);
        ::close(data[1]);
        received_ = data[0];
        ::fcntl(received_, F_SETFL, O_NONBLOCK);
        char byte = 0;
        const bool listening = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return listening;
    }

    // What it was sent so far.
    QByteArray sent() const {
        QByteArray all;
        char buffer[256];
        for (ssize_t got; (got = ::read(received_, buffer, sizeof buffer)) > 0;) all.append(buffer, got);
        return all;
    }

    ~ForeignSocketServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (received_ >= 0) ::close(received_);
    }

private:
    pid_t pid_ = -1;
    int received_ = -1;
};
