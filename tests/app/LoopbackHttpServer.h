// A small HTTP/1.1 server on 127.0.0.1 for tests: it records every request and
// answers each one as configured (a status, silence, a held answer that the
// test releases later, or a connection reset). Runs on the test's event loop.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>

#include <sys/socket.h>

namespace orvane::testing {

// Runs the event loop until `done` holds or `timeoutMs` has passed; returns `done()`.
// A generous bound for real network I/O, not a measure of speed.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    return QTest::qWaitFor(done, timeoutMs);
}

class LoopbackHttpServer {
public:
    struct Answer {
        enum class Kind { status, silent, hold, reset };
        Kind kind = Kind::status;
        int statusCode = 204;

        static Answer status(int code) { return {Kind::status, code}; }
        static Answer silent() { return {Kind::silent, 0}; }  // never answers
        static Answer hold() { return {Kind::hold, 0}; }      // answers at respondToHeld
        static Answer reset() { return {Kind::reset, 0}; }    // TCP reset
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names lower-cased
        QByteArray body;
    };

    LoopbackHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { acceptConnections(); });
    }

    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString& path = QStringLiteral("/functions/v1/telemetry-events")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

    // Answers for the next requests, in order; afterwards the default answer.
    void enqueueAnswers(const QList<Answer>& answers) {
        answers_.insert(answers_.end(), answers.begin(), answers.end());
    }
    void setDefaultAnswer(Answer answer) { defaultAnswer_ = answer; }

    // Answers the oldest held request.
    void respondToHeld(int statusCode) {
        while (!held_.empty()) {
            QPointer<QTcpSocket> socket = held_.front();
            held_.pop_front();
            if (socket) {
                writeStatus(socket, statusCode);
                return;
            }
        }
    }

    const QList<Request>& requests() const { return requests_; }
    // Every byte that arrived, headers included, over all connections.
    const QByteArray& receivedBytes() const { return receivedBytes_; }

    bool waitForRequests(qsizetype count, int timeoutMs = 20000) {
        return pumpUntil([&] { return requests_.size() >= count; }, timeoutMs);
    }

private:
    void acceptConnections() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(&connectionsOwner_);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { readFrom(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                buffers_.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void readFrom(QTcpSocket* socket) {
        const QByteArray chunk = socket->readAll();
        receivedBytes_ += chunk;
        QByteArray& buffer = buffers_[socket];
        buffer += chunk;
        // Requests on a kept-alive connection arrive one after another.
        while (true) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            Request request;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.path = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            const qsizetype bodyStart = headerEnd + 4;
            if (buffer.size() < bodyStart + length) return;
            request.body = buffer.mid(bodyStart, length);
            buffer.remove(0, bodyStart + length);
            requests_.append(request);
            answer(socket);
        }
    }

    void answer(QTcpSocket* socket) {
        Answer next = defaultAnswer_;
        if (!answers_.empty()) {
            next = answers_.front();
            answers_.pop_front();
        }
        switch (next.kind) {
            case Answer::Kind::status:
                writeStatus(socket, next.statusCode);
                break;
            case Answer::Kind::silent:
                break;
            case Answer::Kind::hold:
                held_.push_back(socket);
                break;
            case Answer::Kind::reset: {
                // A zero linger time makes closing send a reset instead of a normal close.
                linger noLinger{1, 0};
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
                buffers_.remove(socket);
                socket->abort();
                socket->deleteLater();
                break;
            }
        }
    }

    static void writeStatus(QTcpSocket* socket, int statusCode) {
        QByteArray response = "HTTP/1.1 " + QByteArray::number(statusCode) + " Status\r\n";
        if (statusCode != 204 && statusCode != 304) response += "Content-Length: 0\r\n";
        response += "\r\n";
        socket->write(response);
        socket->flush();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    std::deque<Answer> answers_;
    Answer defaultAnswer_ = Answer::status(204);
    std::deque<QPointer<QTcpSocket>> held_;
    QList<Request> requests_;
    QByteArray receivedBytes_;
    // Last, so the connections go first, while the state they touch still exists.
    QObject connectionsOwner_;
};

}  // namespace orvane::testing
