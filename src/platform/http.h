#pragma once
// One HTTP GET, as the update check needs it.
#include <QByteArray>
#include <QList>
#include <QPair>

struct HttpRequest {
    QByteArray url;                              // sent as it is: no escaping
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers, in order
    int timeoutMs = 15000;
    qint64 maxBodyBytes = 1 << 20;               // a longer body is a failure
};

struct HttpReply {
    bool ok = false;   // a 2xx status and a complete body within the limits
    int status = 0;    // HTTP status, 0 when no reply arrived
    QByteArray body;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Blocks until the reply, a failure or the time-out; the view keeps painting meanwhile.
    virtual HttpReply get(const HttpRequest& request) = 0;
};
