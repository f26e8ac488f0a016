#include "platform/qthttpclient.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <memory>

// Qt's network access manager rewrites the request target (it escapes braces and folds double
// slashes), but the update server must receive the address exactly as it was written. So this is
// a small HTTP/1.1 client of its own over a TCP (or TLS) socket: one request, "Connection: close",
// no redirects, through the proxy that the system or the environment names for the address.

HttpTarget HttpTarget::parse(const QByteArray& url) {
    HttpTarget target;
    const int schemeEnd = url.indexOf("://");
    if (schemeEnd <= 0) return target;
    target.scheme = url.left(schemeEnd).toLower();
    const int authorityStart = schemeEnd + 3;
    int authorityEnd = authorityStart;
    while (authorityEnd < url.size() && !QByteArray("/?#").contains(url.at(authorityEnd)))
        ++authorityEnd;
    QByteArray authority = url.mid(authorityStart, authorityEnd - authorityStart);
    authority = authority.mid(authority.lastIndexOf('@') + 1); // user information never goes out
    target.hostHeader = authority;

    QByteArray rest = url.mid(authorityEnd);
    rest = rest.left(rest.indexOf('#') < 0 ? rest.size() : rest.indexOf('#'));
    if (rest.isEmpty() || rest.startsWith('?')) rest.prepend('/');
    target.requestTarget = escapeUnsendable(rest);

    const QUrl parsed = QUrl::fromEncoded(target.scheme + "://" + authority, QUrl::TolerantMode);
    target.host = parsed.host();
    target.port = parsed.port(target.scheme == "https" ? 443 : 80);
    return target;
}

bool HttpTarget::isValid() const {
    return (scheme == "http" || scheme == "https") && !host.isEmpty() && port > 0;
}

// Bytes that cannot stand in a request line (blanks, controls, 8-bit bytes) are escaped so that
// nothing in the address can break the request apart; everything else goes out unchanged.
QByteArray HttpTarget::escapeUnsendable(const QByteArray& text) {
    QByteArray result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F)
            result += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        else
            result += c;
    }
    return result;
}

HttpReplyReader::HttpReplyReader(qint64 maxBodyBytes) : limit(maxBodyBytes) {}

HttpReplyReader::State HttpReplyReader::feed(const QByteArray& bytes) {
    if (state != State::Reading) return state;
    buffer += bytes;
    bool progressed = true;
    while (state == State::Reading && progressed)
        progressed = step();
    return state;
}

HttpReplyReader::State HttpReplyReader::connectionClosed() {
    if (state == State::Reading) state = framing == Framing::UntilClose ? State::Done : State::Failed;
    return state;
}

bool HttpReplyReader::step() {
    switch (framing) {
    case Framing::Head:
        return readHead();
    case Framing::Length:
        return readLengthBody();
    case Framing::Chunked:
        return readChunk();
    case Framing::UntilClose:
        return readUntilClose();
    }
    return false;
}

bool HttpReplyReader::readHead() {
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return failIf(buffer.size() > maxHeadBytes) && false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.remove(0, end + 4);

    const QList<QByteArray> statusParts = lines.first().trimmed().split(' ');
    bool numeric = false;
    status = statusParts.size() >= 2 ? statusParts.at(1).toInt(&numeric) : 0;
    if (!statusParts.first().startsWith("HTTP/1.") || !numeric) return fail();
    if (status >= 100 && status < 200) return true; // an interim reply: the real one follows

    qint64 length = -1;
    bool chunked = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding")
            chunked = value.toLower().contains("chunked");
        else if (name == "content-length")
            length = value.toLongLong(&numeric);
    }
    if (chunked) {
        framing = Framing::Chunked;
    } else if (status == 204 || status == 304) {
        state = State::Done;
    } else if (length >= 0) {
        if (length > limit) return fail();
        remaining = length;
        framing = Framing::Length;
    } else {
        framing = Framing::UntilClose;
    }
    return true;
}

bool HttpReplyReader::readLengthBody() {
    const QByteArray part = buffer.left(remaining);
    buffer.remove(0, part.size());
    remaining -= part.size();
    if (!appendBody(part)) return false;
    if (remaining == 0) state = State::Done;
    return false;
}

bool HttpReplyReader::readUntilClose() {
    const QByteArray part = buffer;
    buffer.clear();
    appendBody(part);
    return false;
}

bool HttpReplyReader::readChunk() {
    if (remaining < 0) { // waiting for a size line
        const int end = buffer.indexOf("\r\n");
        if (end < 0) return failIf(buffer.size() > maxHeadBytes) && false;
        QByteArray sizeText = buffer.left(end);
        sizeText =
            sizeText.left(sizeText.indexOf(';') < 0 ? sizeText.size() : sizeText.indexOf(';')).trimmed();
        buffer.remove(0, end + 2);
        bool numeric = false;
        remaining = sizeText.toLongLong(&numeric, 16);
        if (!numeric || remaining < 0 || remaining > limit) return fail();
        if (remaining == 0) state = State::Done; // trailers, if any, are of no interest
        return true;
    }
    if (buffer.size() < remaining + 2) return false;
    if (buffer.mid(remaining, 2) != "\r\n") return fail();
    const QByteArray part = buffer.left(remaining);
    buffer.remove(0, remaining + 2);
    remaining = -1;
    return appendBody(part);
}

bool HttpReplyReader::appendBody(const QByteArray& part) {
    if (body.size() + part.size() > limit) return fail();
    body += part;
    return true;
}

bool HttpReplyReader::fail() {
    state = State::Failed;
    body.clear();
    return false;
}

bool HttpReplyReader::failIf(bool condition) {
    return condition ? fail() : true;
}

// The usual reading of no_proxy: "*" for every host, else names that match the host itself or
// a domain above it (with or without a leading "." or "*."), compared without case.
bool NoProxyNames(const QString& host, const QString& list) {
    const QString name = host.toLower();
    for (QString entry : list.split(',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == "*") return true;
        if (entry.startsWith("*.")) entry.remove(0, 1);
        if (entry.startsWith('.')) entry.remove(0, 1);
        if (entry.startsWith('[') && entry.endsWith(']')) entry = entry.mid(1, entry.size() - 2);
        if (!entry.isEmpty() && (name == entry || name.endsWith('.' + entry))) return true;
    }
    return false;
}

namespace {
// The proxy for this address as the system's settings or http_proxy / https_proxy / no_proxy
// name it; NoProxy when there is none.
QNetworkProxy proxyFor(const HttpTarget& target) {
    // The system's own reading of no_proxy may be narrower (one library skips "*" and subdomains).
    const QString noProxy = qEnvironmentVariableIsSet("no_proxy") ? qEnvironmentVariable("no_proxy")
                                                                  : qEnvironmentVariable("NO_PROXY");
    if (NoProxyNames(target.host, noProxy)) return QNetworkProxy(QNetworkProxy::NoProxy);
    QUrl address;
    address.setScheme(QString::fromLatin1(target.scheme));
    address.setHost(target.host);
    address.setPort(target.port);
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address));
    QNetworkProxy proxy = proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
    // Sockets know only tunnelling HTTP proxies and SOCKS 5; a caching HTTP proxy tunnels as well.
    if (proxy.type() == QNetworkProxy::HttpCachingProxy) proxy.setType(QNetworkProxy::HttpProxy);
    if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // "http://proxy" without a port names the usual port of its kind.
    if (proxy.port() == 0) proxy.setPort(proxy.type() == QNetworkProxy::HttpProxy ? 80 : 1080);
    return proxy;
}

// A plain http request through an HTTP proxy goes to the proxy with the whole address in the
// request line; everything else (the Host header, the other headers) stays as it is.
bool forwardsThrough(const QNetworkProxy& proxy, const HttpTarget& target) {
    return proxy.type() == QNetworkProxy::HttpProxy && target.scheme == "http";
}

QByteArray requestBytes(const HttpTarget& target, const HttpRequest& request, const QNetworkProxy& proxy) {
    const bool forwarded = forwardsThrough(proxy, target);
    const QByteArray line =
        forwarded ? target.scheme + "://" + target.hostHeader + target.requestTarget : target.requestTarget;
    QByteArray bytes = "GET " + line + " HTTP/1.1\r\nHost: " + target.hostHeader + "\r\n";
    if (forwarded && !proxy.user().isEmpty())
        bytes += "Proxy-Authorization: Basic " + (proxy.user() + ':' + proxy.password()).toUtf8().toBase64() +
                 "\r\n";
    for (const auto& header : request.headers)
        bytes += header.first + ": " + header.second + "\r\n";
    return bytes + "Connection: close\r\n\r\n";
}

// Runs one exchange on a socket and waits for its end in a local loop that excludes user input:
// the window keeps painting but takes no commands.
class Exchange {
  public:
    Exchange(const HttpTarget& target, const HttpRequest& request)
        : target(target), request(request), reader(request.maxBodyBytes) {}

    HttpReplyReader::State run() {
        const bool secure = target.scheme == "https";
        if (secure && !QSslSocket::supportsSsl()) return HttpReplyReader::State::Failed;
        std::unique_ptr<QTcpSocket> socket =
            secure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
        const QNetworkProxy proxy = proxyFor(target);
        const bool forwarded = forwardsThrough(proxy, target);
        // A forwarded request talks to the proxy itself; a tunnel (https, SOCKS) is the socket's job.
        socket->setProxy(forwarded ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
        const QString host = forwarded ? proxy.hostName() : target.host;
        const quint16 port = forwarded ? proxy.port() : quint16(target.port);
        QObject::connect(socket.get(), &QAbstractSocket::readyRead, &loop,
                         [this, s = socket.get()] { onState(reader.feed(s->readAll())); });
        QObject::connect(socket.get(), &QAbstractSocket::disconnected, &loop,
                         [this, s = socket.get()] { closed(*s); });
        QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop,
                         [this, s = socket.get()](QAbstractSocket::SocketError error) {
                             if (error == QAbstractSocket::RemoteHostClosedError)
                                 closed(*s);
                             else
                                 onState(HttpReplyReader::State::Failed);
                         });
        const QByteArray bytes = requestBytes(target, request, proxy);
        auto send = [s = socket.get(), bytes] { s->write(bytes); };
        if (secure) {
            auto* tls = static_cast<QSslSocket*>(socket.get());
            QObject::connect(tls, &QSslSocket::encrypted, &loop, send);
            tls->connectToHostEncrypted(host, port);
        } else {
            QObject::connect(socket.get(), &QAbstractSocket::connected, &loop, send);
            socket->connectToHost(host, port);
        }

        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop,
                         [this] { onState(HttpReplyReader::State::Failed); });
        deadline.start(request.timeoutMs);
        if (result == HttpReplyReader::State::Reading) loop.exec(QEventLoop::ExcludeUserInputEvents);
        socket->abort();
        return result;
    }

    const HttpReplyReader& reply() const { return reader; }

  private:
    void closed(QAbstractSocket& socket) {
        if (socket.isOpen()) reader.feed(socket.readAll());
        onState(reader.connectionClosed());
    }

    void onState(HttpReplyReader::State state) {
        if (result != HttpReplyReader::State::Reading || state == HttpReplyReader::State::Reading) return;
        result = state;
        loop.quit();
    }

    const HttpTarget& target;
    const HttpRequest& request;
    HttpReplyReader reader;
    QEventLoop loop;
    HttpReplyReader::State result = HttpReplyReader::State::Reading;
};
} // namespace

HttpReply QtHttpClient::get(const HttpRequest& request) {
    const HttpTarget target = HttpTarget::parse(request.url);
    // Only web addresses: a stored base address must never make us read anything else.
    if (!target.isValid()) return {};
    Exchange exchange(target, request);
    const bool complete = exchange.run() == HttpReplyReader::State::Done;

    HttpReply reply;
    reply.status = exchange.reply().status;
    reply.ok = complete && reply.status >= 200 && reply.status < 300;
    if (reply.ok) reply.body = exchange.reply().body;
    return reply;
}
