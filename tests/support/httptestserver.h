#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: records each raw request and answers as scripted.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class HttpTestServer : public QObject {
    Q_OBJECT
  public:
    enum class Behaviour {
        Answer,      // send the scripted reply, then close
        NeverAnswer, // read the request and stay silent
        CloseAtOnce  // close the connection as soon as it is accepted
    };

    HttpTestServer();
    ~HttpTestServer() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    QString baseUrl() const;

    void setBehaviour(Behaviour value) { behaviour = value; }
    // The reply: status line "HTTP/1.1 <status> <reason>", the headers in order, a Content-Length
    // (unless one is given) and the body.
    void setReply(int status, const QByteArray& body,
                  const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // Sends these bytes as they are (for replies no well-behaved server makes).
    void setRawReply(const QByteArray& bytes);
    // Answers this long after the request has arrived (0: at once).
    void setReplyDelay(int milliseconds) { replyDelayMs = milliseconds; }

    // Every request received so far, raw bytes up to and including the empty line.
    QList<QByteArray> requests;
    // The request line of the last request ("GET /x HTTP/1.1"), empty when none.
    QByteArray lastRequestLine() const;
    // Value of a header in the last request ("" when missing), name compared without case.
    QByteArray lastHeader(const QByteArray& name) const;

  private:
    void acceptConnections();
    void readRequest(QTcpSocket* socket);

    QTcpServer server;
    Behaviour behaviour = Behaviour::Answer;
    QByteArray reply;
    int replyDelayMs = 0;
};
