#include "platform/qthttpclient.h"
#include "support/httptestserver.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
HttpRequest updateStyleRequest(const QString& url) {
    HttpRequest request;
    request.url = url.toUtf8();
    request.headers = {{"Accept", "text/html, */*"},
                       {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}};
    return request;
}

// A port on which nobody listens: bound for a moment, then released.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
} // namespace

TEST(QtHttpClient, SendsTheAddressUnescapedWithTheGivenHeaders) {
    HttpTestServer server;
    server.setReply(200, "Kubiqo\r\n1.2\r\n");
    QtHttpClient client;
    const HttpReply reply = client.get(
        updateStyleRequest(server.baseUrl() + "/Kubiqo/UpdateInfo.php?currentversion=1.1&id={ABC-12|x^`}"));

    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, QByteArray("Kubiqo\r\n1.2\r\n"));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.lastRequestLine().toStdString(),
              "GET /Kubiqo/UpdateInfo.php?currentversion=1.1&id={ABC-12|x^`} HTTP/1.1");
    EXPECT_EQ(server.lastHeader("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(server.lastHeader("Accept"), QByteArray("text/html, */*"));
    EXPECT_EQ(server.lastHeader("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
}

TEST(QtHttpClient, KeepsADoubleSlashFromABaseEndingInASlash) {
    HttpTestServer server;
    QtHttpClient client;
    client.get(updateStyleRequest(server.baseUrl() + "//Kubiqo/UpdateInfo.php?currentversion=1.1&id="));
    EXPECT_EQ(server.lastRequestLine().toStdString(),
              "GET //Kubiqo/UpdateInfo.php?currentversion=1.1&id= HTTP/1.1");
}

TEST(QtHttpClient, EscapesOnlyWhatCannotStandInARequestLine) {
    HttpTestServer server;
    QtHttpClient client;
    client.get(updateStyleRequest(server.baseUrl() + "/a?id=x y\r\nX-Injected: 1&z=%41"));
    EXPECT_EQ(server.lastRequestLine().toStdString(), "GET /a?id=x%20y%0D%0AX-Injected:%201&z=%41 HTTP/1.1");
    EXPECT_TRUE(server.lastHeader("X-Injected").isEmpty());
}

TEST(QtHttpClient, ReadsChunkedAndCloseDelimitedBodies) {
    QtHttpClient client;
    HttpTestServer chunked;
    chunked.setRawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "7\r\nKubiqo\n\r\n4;ext=1\r\n1.2\n\r\n0\r\n\r\n");
    const HttpReply fromChunks = client.get(updateStyleRequest(chunked.baseUrl() + "/x"));
    EXPECT_TRUE(fromChunks.ok);
    EXPECT_EQ(fromChunks.body, QByteArray("Kubiqo\n1.2\n"));

    HttpTestServer untilClose;
    untilClose.setRawReply("HTTP/1.0 200 OK\r\n\r\nKubiqo\r\n1.3");
    const HttpReply fromClose = client.get(updateStyleRequest(untilClose.baseUrl() + "/x"));
    EXPECT_TRUE(fromClose.ok);
    EXPECT_EQ(fromClose.body, QByteArray("Kubiqo\r\n1.3"));

    HttpTestServer interim;
    interim.setRawReply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(client.get(updateStyleRequest(interim.baseUrl() + "/x")).body, QByteArray("ok"));

    HttpTestServer garbage;
    garbage.setRawReply("Kubiqo\r\n1.2\r\n\r\n");
    EXPECT_FALSE(client.get(updateStyleRequest(garbage.baseUrl() + "/x")).ok);
}

TEST(QtHttpClient, OnlyA2xxStatusIsASuccess) {
    struct Case {
        int status;
        bool ok;
    };
    for (const Case& c :
         {Case{200, true}, Case{203, true}, Case{404, false}, Case{302, false}, Case{500, false}}) {
        HttpTestServer server;
        server.setReply(c.status, "body", {{"Location", server.baseUrl().toUtf8() + "/elsewhere"}});
        QtHttpClient client;
        const HttpReply reply = client.get(updateStyleRequest(server.baseUrl() + "/x"));
        EXPECT_EQ(reply.ok, c.ok) << c.status;
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body.isEmpty(), !c.ok) << c.status;
        // A redirect is never followed.
        EXPECT_EQ(server.requests.size(), 1) << c.status;
    }
}

TEST(QtHttpClient, ConnectionFailuresAreNotOk) {
    QtHttpClient client;
    EXPECT_FALSE(client.get(updateStyleRequest(QString("http://127.0.0.1:%1/x").arg(closedPort()))).ok);

    HttpTestServer closing;
    closing.setBehaviour(HttpTestServer::Behaviour::CloseAtOnce);
    EXPECT_FALSE(client.get(updateStyleRequest(closing.baseUrl() + "/x")).ok);

    // A reply cut short of its announced length is not a complete body.
    HttpTestServer truncating;
    truncating.setRawReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort");
    EXPECT_FALSE(client.get(updateStyleRequest(truncating.baseUrl() + "/x")).ok);
}

TEST(QtHttpClient, ASilentServerEndsAtTheTimeOut) {
    HttpTestServer server;
    server.setBehaviour(HttpTestServer::Behaviour::NeverAnswer);
    HttpRequest request = updateStyleRequest(server.baseUrl() + "/x");
    request.timeoutMs = 500;
    QtHttpClient client;
    QElapsedTimer clock;
    clock.start();
    const HttpReply reply = client.get(request);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.status, 0);
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(QtHttpClient, ABodyOverTheLimitIsAFailure) {
    QtHttpClient client;
    HttpRequest request;
    request.maxBodyBytes = 1000;

    HttpTestServer exact;
    exact.setReply(200, QByteArray(1000, 'a'));
    request.url = exact.baseUrl().toUtf8() + "/x";
    const HttpReply atLimit = client.get(request);
    EXPECT_TRUE(atLimit.ok);
    EXPECT_EQ(atLimit.body.size(), 1000);

    HttpTestServer announced;
    announced.setReply(200, QByteArray(1001, 'a'));
    request.url = announced.baseUrl().toUtf8() + "/x";
    EXPECT_FALSE(client.get(request).ok);

    // Without a length the body runs until the connection closes; the limit still holds.
    HttpTestServer bigChunk;
    bigChunk.setRawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n" +
                         QByteArray(1001, 'a') + "\r\n0\r\n\r\n");
    request.url = bigChunk.baseUrl().toUtf8() + "/x";
    EXPECT_FALSE(client.get(request).ok);

    HttpTestServer unannounced;
    unannounced.setRawReply("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(5000, 'b'));
    request.url = unannounced.baseUrl().toUtf8() + "/x";
    EXPECT_FALSE(client.get(request).ok);
}

TEST(QtHttpClient, TheDefaultLimitIsOneMebibyte) {
    HttpTestServer server;
    server.setReply(200, QByteArray((1 << 20) + 1, 'c'));
    QtHttpClient client;
    EXPECT_FALSE(client.get(updateStyleRequest(server.baseUrl() + "/x")).ok);
}

TEST(QtHttpClient, RefusesAddressesThatAreNotWebAddresses) {
    QtHttpClient client;
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "", "Kubiqo/UpdateInfo.php"})
        EXPECT_FALSE(client.get(updateStyleRequest(url)).ok) << url;
}
