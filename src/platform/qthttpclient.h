#pragma once
#include "platform/http.h"

#include <QByteArray>
#include <QString>

// GET over a plain socket: the address goes out exactly as written, redirects are not followed,
// a time-out ends a dead transfer, and the wait runs a local event loop that excludes user input,
// so the window keeps painting but takes no commands.
class QtHttpClient : public HttpClient {
  public:
    HttpReply get(const HttpRequest& request) override;
};

// The pieces of an address that one request needs.
struct HttpTarget {
    QByteArray scheme; // lower case
    QString host;      // to connect to
    int port = 0;
    QByteArray hostHeader;    // the address's host[:port] as written
    QByteArray requestTarget; // path and query as written ("/" when there is none)

    static HttpTarget parse(const QByteArray& url);
    bool isValid() const; // http or https with a host
    static QByteArray escapeUnsendable(const QByteArray& text);
};

// Whether a no_proxy list ("localhost,.example.org,10.0.0.1" or "*") exempts the host from the proxy.
bool NoProxyNames(const QString& host, const QString& list);

// Reads one HTTP/1.x reply from the bytes as they arrive: status, headers and a body framed by
// Content-Length, chunks or the end of the connection; a body over the limit is a failure.
class HttpReplyReader {
  public:
    enum class State { Reading, Done, Failed };

    explicit HttpReplyReader(qint64 maxBodyBytes);
    State feed(const QByteArray& bytes);
    State connectionClosed();

    int status = 0;
    QByteArray body;

  private:
    enum class Framing { Head, Length, Chunked, UntilClose };
    static constexpr int maxHeadBytes = 64 * 1024;

    bool step();
    bool readHead();
    bool readLengthBody();
    bool readChunk();
    bool readUntilClose();
    bool appendBody(const QByteArray& part);
    bool fail();
    bool failIf(bool condition);

    const qint64 limit;
    State state = State::Reading;
    Framing framing = Framing::Head;
    QByteArray buffer;
    qint64 remaining = -1;
};
