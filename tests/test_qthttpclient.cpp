/*
 * Checks an HTTP GET client end to end: a test sets the answer of a local recording server, calls
 * get, then compares the returned reply and the request the server noted. The first group talks to
 * the server directly and covers the request line, body framing, status, time-out and size limit.
 * The proxy group lets the same kind of server play the proxy and names it in environment
 * variables through a scoped guard. Those variables belong to the whole process, so the guard has
 * to exist before the client is made and has to end before another case sets its own. The last
 * test is a plain table for the no_proxy matching and needs no network.
 */
#include "platform/qthttpclient.h"
#include "support/httptestserver.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {
// Only the address and headers are filled in; time-out and body limit keep their defaults, so a
// test that needs others sets them afterwards. The address goes in as raw UTF-8 bytes, with
// nothing escaped here.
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
    // Port 0 lets the system pick a free port. The number has to be read before close(), because a
    // server that no longer listens reports port 0.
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
    // Braces, bar, caret and backquote are characters a URL class would often percent-encode; here
    // they must reach the server as typed.
    const HttpReply reply = client.get(
        updateStyleRequest(server.baseUrl() + "/Kubiqo/UpdateInfo.php?currentversion=1.1&id={ABC-12|x^`}"));

    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, QByteArray("Kubiqo\r\n1.2\r\n"));
    // An assertion that stops the test, since the checks below read the last recorded request and
    // need one to exist.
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
    // The two slashes are what joining a base that ends in "/" with "/Kubiqo/..." gives. The reply
    // is ignored; only the path as sent matters.
    client.get(updateStyleRequest(server.baseUrl() + "//Kubiqo/UpdateInfo.php?currentversion=1.1&id="));
    EXPECT_EQ(server.lastRequestLine().toStdString(),
              "GET //Kubiqo/UpdateInfo.php?currentversion=1.1&id= HTTP/1.1");
}

TEST(QtHttpClient, EscapesOnlyWhatCannotStandInARequestLine) {
    HttpTestServer server;
    QtHttpClient client;
    // The space becomes %20 and the CR LF pair %0D%0A, while the %41 already there stays as it is
    // and is not turned into %2541.
    client.get(updateStyleRequest(server.baseUrl() + "/a?id=x y\r\nX-Injected: 1&z=%41"));
    EXPECT_EQ(server.lastRequestLine().toStdString(), "GET /a?id=x%20y%0D%0AX-Injected:%201&z=%41 HTTP/1.1");
    // A raw CR LF would end the request line, and the rest of the address would arrive as a header
    // of its own.
    EXPECT_TRUE(server.lastHeader("X-Injected").isEmpty());
}

TEST(QtHttpClient, ReadsChunkedAndCloseDelimitedBodies) {
    QtHttpClient client;
    HttpTestServer chunked;
    // Chunk sizes are hexadecimal: 7 covers "Kubiqo" and its newline, 4 covers "1.2" and its
    // newline. The ";ext=1" after the second size is a chunk extension and must not end up in the
    // body.
    chunked.setRawReply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "7\r\nKubiqo\n\r\n4;ext=1\r\n1.2\n\r\n0\r\n\r\n");
    const HttpReply fromChunks = client.get(updateStyleRequest(chunked.baseUrl() + "/x"));
    EXPECT_TRUE(fromChunks.ok);
    EXPECT_EQ(fromChunks.body, QByteArray("Kubiqo\n1.2\n"));

    HttpTestServer untilClose;
    // With neither a length nor chunks, the closing of the connection marks the end of the body,
    // so here a close is a success.
    untilClose.setRawReply("HTTP/1.0 200 OK\r\n\r\nKubiqo\r\n1.3");
    const HttpReply fromClose = client.get(updateStyleRequest(untilClose.baseUrl() + "/x"));
    EXPECT_TRUE(fromClose.ok);
    EXPECT_EQ(fromClose.body, QByteArray("Kubiqo\r\n1.3"));

    HttpTestServer interim;
    // The 100 reply is only interim; the client has to read on to the 200 and take its two-byte
    // body.
    interim.setRawReply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(client.get(updateStyleRequest(interim.baseUrl() + "/x")).body, QByteArray("ok"));

    HttpTestServer garbage;
    // The text looks like a normal body but has no status line before it, so it must not count as
    // a reply.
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
        // Every status carries a Location that points back to this same server, so a followed
        // redirect would show up as a second request in the count below.
        server.setReply(c.status, "body", {{"Location", server.baseUrl().toUtf8() + "/elsewhere"}});
        QtHttpClient client;
        const HttpReply reply = client.get(updateStyleRequest(server.baseUrl() + "/x"));
        EXPECT_EQ(reply.ok, c.ok) << c.status;
        EXPECT_EQ(reply.status, c.status);
        // The server sends "body" each time; for a status outside 2xx the client must hand back an
        // empty body but still report the status.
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
    // Five bytes arrive where 100 were announced. Unlike the reply without a length in the test
    // above, this close is a failure.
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
    // Status 0 stands for no status line received.
    EXPECT_EQ(reply.status, 0);
    // The lower bound sits 100 ms under the 500 ms time-out to allow for timer tolerance; the
    // upper one is wide so that a slow machine still passes.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_LT(clock.elapsed(), 5000);
    // The request did arrive, so the failure comes from waiting for the answer and not from
    // connecting, and it was not sent again.
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(QtHttpClient, ABodyOverTheLimitIsAFailure) {
    QtHttpClient client;
    HttpRequest request;
    // The limit is inclusive: a body of 1000 bytes passes and one of 1001 fails, however its end
    // is marked.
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
    // 3e9 is hexadecimal for 1001 (3 * 256 + 14 * 16 + 9), one byte over the limit in a single
    // chunk.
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
    // One byte over: 1048576 + 1. The request leaves maxBodyBytes untouched, so the default is
    // what gets tested.
    server.setReply(200, QByteArray((1 << 20) + 1, 'c'));
    QtHttpClient client;
    EXPECT_FALSE(client.get(updateStyleRequest(server.baseUrl() + "/x")).ok);
}

TEST(QtHttpClient, RefusesAddressesThatAreNotWebAddresses) {
    QtHttpClient client;
    // Two foreign schemes, an empty address and one without scheme or host; each must come back as
    // a failed reply.
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "", "Kubiqo/UpdateInfo.php"})
        EXPECT_FALSE(client.get(updateStyleRequest(url)).ok) << url;
}

namespace {
// The proxy settings of the environment for one test; every other proxy variable is unset, and
// all are put back at the end.
class ProxyEnvironment {
  public:
    explicit ProxyEnvironment(const QList<QPair<const char*, QByteArray>>& values) {
        // Everything is saved and unset before any value is set; with the loops the other way
        // round, the values asked for would be wiped again.
        for (const char* name : names) {
            saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        for (const auto& value : values)
            qputenv(value.first, value.second);
    }
    ~ProxyEnvironment() {
        for (const auto& old : saved)
            old.set ? qputenv(old.name, old.value) : qunsetenv(old.name);
    }
    // A copy would restore the variables a second time, possibly in the middle of another case.
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

  private:
    // Both spellings are listed because names are case-sensitive on Unix. A variable passed to the
    // constructor but absent from this list would not be put back.
    static constexpr const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                            "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    struct Saved {
        const char* name;
        QByteArray value;
        // qgetenv gives an empty value both for an unset variable and for one set to nothing; this
        // flag tells them apart when restoring.
        bool set;
    };
    QList<Saved> saved;
};

// The credentials go in verbatim, so they must be percent-encoded already and end in "@", as in
// "kim:s%3Acret@".
QByteArray proxyAddress(const HttpTestServer& proxy, const QByteArray& credentials = {}) {
    return "http://" + credentials + "127.0.0.1:" + QByteArray::number(proxy.port());
}

// The .invalid domain is reserved and never resolves, so a good reply can only have come through
// the proxy.
const QByteArray farAddress =
    "http://updates.example.invalid:8080/Kubiqo/UpdateInfo.php?currentversion=1.1&id={AB|C}";
} // namespace

// The test's proxy is the recording server: it notes the request line a proxy receives and answers.
TEST(QtHttpClientProxy, APlainRequestGoesToTheProxyWithTheWholeAddress) {
    struct Case {
        QByteArray credentials;
        QByteArray authorization; // expected Proxy-Authorization, empty for none
    };
    // In the proxy's address the colon of the password is written %3A; it must be decoded to
    // "kim:s:cret" before the Base64 step.
    const Case cases[] = {{"", ""}, {"kim:s%3Acret@", "Basic " + QByteArray("kim:s:cret").toBase64()}};
    for (const Case& c : cases) {
        HttpTestServer proxy;
        proxy.setReply(200, "Kubiqo\r\n1.2\r\n");
        // Declared after the proxy server, so it is destroyed first: the variable is restored
        // while the server it names still exists.
        const ProxyEnvironment environment({{"http_proxy", proxyAddress(proxy, c.credentials)}});
        const HttpReply reply = QtHttpClient().get(updateStyleRequest(farAddress));

        EXPECT_TRUE(reply.ok) << c.credentials.constData();
        EXPECT_EQ(reply.body, QByteArray("Kubiqo\r\n1.2\r\n"));
        ASSERT_EQ(proxy.requests.size(), 1);
        // A proxy needs the absolute address in the request line, where a direct request carries
        // only the path; the braces and the bar stay unescaped here too.
        EXPECT_EQ(proxy.lastRequestLine(), "GET " + farAddress + " HTTP/1.1");
        EXPECT_EQ(proxy.lastHeader("Host"), QByteArray("updates.example.invalid:8080"));
        EXPECT_EQ(proxy.lastHeader("Accept"), QByteArray("text/html, */*"));
        EXPECT_EQ(proxy.lastHeader("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
        EXPECT_EQ(proxy.lastHeader("Connection"), QByteArray("close"));
        EXPECT_EQ(proxy.lastHeader("Proxy-Authorization"), c.authorization);
    }
}

TEST(QtHttpClientProxy, TheLimitsHoldThroughTheProxy) {
    HttpRequest request = updateStyleRequest(farAddress);
    request.timeoutMs = 500;
    request.maxBodyBytes = 1000;

    HttpTestServer silent;
    silent.setBehaviour(HttpTestServer::Behaviour::NeverAnswer);
    {
        const ProxyEnvironment environment({{"http_proxy", proxyAddress(silent)}});
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(QtHttpClient().get(request).ok);
        EXPECT_GE(clock.elapsed(), 400);
        EXPECT_LT(clock.elapsed(), 5000);
        // One request, so the time ran out while waiting for the proxy's answer.
        EXPECT_EQ(silent.requests.size(), 1);
    }
    HttpTestServer big;
    big.setReply(200, QByteArray(1001, 'a'));
    HttpTestServer redirecting;
    redirecting.setReply(302, "", {{"Location", "http://elsewhere.example/"}});
    // The first proxy sends 1001 bytes against a limit of 1000, the second a redirect; both must
    // fail after a single request.
    for (HttpTestServer* proxy : {&big, &redirecting}) {
        const ProxyEnvironment environment({{"http_proxy", proxyAddress(*proxy)}});
        EXPECT_FALSE(QtHttpClient().get(request).ok);
        EXPECT_EQ(proxy->requests.size(), 1) << "one request, no redirect followed";
    }
}

TEST(QtHttpClientProxy, AddressesNamedInNoProxyAreReachedDirectly) {
    HttpTestServer server;
    server.setReply(200, "direct");
    HttpTestServer proxy;
    proxy.setReply(200, "proxied");
    struct Case {
        QByteArray noProxy;
        bool direct;
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"localhost,127.0.0.1", true}, {"*", true}, {"example.org", false}};
    for (const Case& c : cases) {
        // Both servers live through all the cases, so their records are emptied for the isEmpty
        // checks to speak of this case alone.
        server.requests.clear();
        proxy.requests.clear();
        const ProxyEnvironment environment({{"http_proxy", proxyAddress(proxy)}, {"no_proxy", c.noProxy}});
        const HttpReply reply = QtHttpClient().get(updateStyleRequest(server.baseUrl() + "/x?a={b}"));
        EXPECT_EQ(reply.body, c.direct ? QByteArray("direct") : QByteArray("proxied"))
            << c.noProxy.constData();
        if (c.direct) {
            EXPECT_EQ(server.lastRequestLine(), QByteArray("GET /x?a={b} HTTP/1.1"));
            EXPECT_TRUE(proxy.requests.isEmpty());
        } else {
            EXPECT_EQ(proxy.lastRequestLine(), "GET " + server.baseUrl().toUtf8() + "/x?a={b} HTTP/1.1");
            EXPECT_TRUE(server.requests.isEmpty());
        }
    }
}

TEST(QtHttpClientProxy, AnHttpsRequestIsTunnelledThroughTheProxy) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS here";
    HttpTestServer proxy; // grants nothing: the tunnel is refused, so the request fails
    // The refusal answers the CONNECT itself, so no TLS handshake ever starts and the unresolvable
    // host name does no harm.
    proxy.setReply(403, "");
    const ProxyEnvironment environment({{"https_proxy", proxyAddress(proxy)}});
    HttpRequest request = updateStyleRequest("https://updates.example.invalid/Kubiqo/UpdateInfo.php?id={A}");
    request.timeoutMs = 3000;
    EXPECT_FALSE(QtHttpClient().get(request).ok);
    ASSERT_EQ(proxy.requests.size(), 1);
    // The address names no port, so the tunnel asks for 443, the default for https.
    EXPECT_EQ(proxy.lastRequestLine(), QByteArray("CONNECT updates.example.invalid:443 HTTP/1.1"))
        << "only the tunnel's end shows; the address itself stays inside TLS";
}

TEST(QtHttpClientProxy, NoProxyNamesHostsAndTheDomainsAboveThem) {
    struct Case {
        const char* host;
        const char* list;
        bool exempt;
    };
    const Case cases[] = {
        {"updates.example.org", "*", true},
        {"updates.example.org", "example.org", true},
        {"updates.example.org", ".example.org", true},
        {"UPDATES.Example.org", " localhost , EXAMPLE.ORG ", true},
        {"example.org", ".example.org", true},
        {"badexample.org", "example.org", false},
        {"example.org.evil.test", "example.org", false},
        {"127.0.0.1", "localhost,127.0.0.1", true},
        {"127.0.0.10", "127.0.0.1", false},
        {"::1", "[::1]", true},
        {"updates.example.org", "", false},
        {"updates.example.org", ",,", false},
        {"updates.example.org", "*.example.org", true},
        {"updates.example.org", "*example.org", false}, // not a pattern language
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoProxyNames(c.host, c.list), c.exempt) << c.host << " / " << c.list;
}
