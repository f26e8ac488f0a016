/*
 * Answers HTTP requests in the test's own process, driven by Qt's signals, so an event loop must
 * run for anything to be accepted or answered. The reply is built as complete bytes beforehand;
 * each connection collects its request until the empty line, the request is recorded, and the
 * behaviour set at that moment decides whether the reply follows. Tests then look at the recorded
 * requests.
 */
#include "support/httptestserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {
QByteArray reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

const char* const requestPropertyName = "pendingRequest";
} // namespace

HttpTestServer::HttpTestServer() {
    // Port 0 lets the system pick a free one, so test programs running side by side do not
    // collide; port() tells which.
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, &HttpTestServer::acceptConnections);
    setReply(200, QByteArray());
}

HttpTestServer::~HttpTestServer() = default;

quint16 HttpTestServer::port() const {
    return server.serverPort();
}
QString HttpTestServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void HttpTestServer::setReply(int status, const QByteArray& body,
                              const QList<QPair<QByteArray, QByteArray>>& headers) {
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonFor(status) + "\r\n";
    bool hasLength = false;
    for (const auto& header : headers) {
        bytes += header.first + ": " + header.second + "\r\n";
        hasLength = hasLength || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    // A length the test gave stands, even one that does not match the body.
    if (!hasLength) bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n" + body;
    reply = bytes;
}

void HttpTestServer::setRawReply(const QByteArray& bytes) {
    reply = bytes;
}

QByteArray HttpTestServer::lastRequestLine() const {
    if (requests.isEmpty()) return {};
    const QByteArray& request = requests.last();
    return request.left(request.indexOf("\r\n"));
}

QByteArray HttpTestServer::lastHeader(const QByteArray& name) const {
    if (requests.isEmpty()) return {};
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // The first header of that name wins.
    const QList<QByteArray> lines = requests.last().split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

void HttpTestServer::acceptConnections() {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (behaviour == Behaviour::CloseAtOnce) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

void HttpTestServer::readRequest(QTcpSocket* socket) {
    // A request may arrive in pieces; the part read so far waits in a property of its own socket,
    // so connections do not mix.
    QByteArray pending = socket->property(requestPropertyName).toByteArray() + socket->readAll();
    const int end = pending.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty(requestPropertyName, pending);
        return;
    }
    // Anything after the empty line, such as a body that came along with it, is dropped.
    requests << pending.left(end + 4);
    socket->setProperty(requestPropertyName, QByteArray());
    if (behaviour == Behaviour::NeverAnswer) return;
    // The reply is copied now, so a setReply during the delay affects later requests only.
    auto answer = [socket, bytes = reply] {
        socket->write(bytes);
        socket->disconnectFromHost();
    };
    // The socket is the timer's context: if the client hangs up and the socket is deleted first,
    // the answer is not run.
    if (replyDelayMs > 0)
        QTimer::singleShot(replyDelayMs, socket, answer);
    else
        answer();
}
