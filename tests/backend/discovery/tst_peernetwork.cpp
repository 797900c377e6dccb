// The local backend playing the network that discovery meets: several hosts
// with their own answers, redirects, response headers, hosts the host mapping
// refuses, resets or swallows, a certificate with the wrong name, and bodies
// that drip, break off, come chunked or stall. Each is scripted from a
// scenario file that ./scripts/run can use as well.
#include "peerclient.h"
#include "testhosts.h"
#include "testmain.h"
#include "testpaths.h"

#include <QNetworkProxy>
#include <QSslError>
#include <QTest>

namespace tst_peernetwork_ns {

using namespace std::chrono_literals;

namespace {

QString https(const QString &host, const QString &path)
{
    return QStringLiteral("https://") + host + path;
}

const QByteArray kSlowBody = "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

} // namespace

class TestPeerNetwork : public QObject, public PeerClientCase
{
    Q_OBJECT

    QString seen() const
    {
        QStringList out;
        for (const PeerRequest &r : peer->requests())
            out << QStringLiteral("%1 %2 #%3").arg(r.hostRouteKey()).arg(r.connection).arg(r.indexOnConnection);
        return out.join(QStringLiteral(", "));
    }

    bool load(const char *name)
    {
        if (peer->loadScenario(TestPaths::peerScenario(name)))
            return true;
        qWarning() << peer->errorString();
        return false;
    }

private slots:
    void init() { QVERIFY2(startPeerAndClient(), qPrintable(m_peers.errorString())); }
    void cleanup() { stopPeerAndClient(); }

    // Every name discovery uses verifies against the test CA: the seed
    // endpoints ("api." + label + "." + TLD, three labels deep) and the
    // stand-ins for the public sources.
    void discoveryNamesAreCovered()
    {
        QStringList hosts = TestHosts::mirrorHosts();
        hosts << TestHosts::traceHost() << TestHosts::signpostHost() << TestHosts::rawContentHost() << TestHosts::cdnHost();
        for (const QString &label : TestHosts::seedLabels())
            hosts << TestHosts::seedHost(label);
        for (const QString &host : std::as_const(hosts)) {
            const PeerAnswer a = PeerClient::wait(client->get(https(host, QStringLiteral("/v1/ping"))));
            QVERIFY2(a.error == QNetworkReply::NoError, qPrintable(host + QStringLiteral(": ") + a.errorText));
        }
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), hosts.size());
        QCOMPARE(peer->requests().at(hosts.indexOf(TestHosts::seedHost(QStringLiteral("k3Xq9Lm2a")))).host,
                 QStringLiteral("api.k3xq9lm2a.test"));
    }

    // Verification stays on: without the test CA the same server is refused,
    // and so is a name the certificate does not cover.
    void untrustedServerIsRefused()
    {
        AppSettings bare = client->settings;
        bare.set(AppSettings::ExtraCaFile, QString());
        QNetworkRequest r = client->request(https(QStringLiteral("api.lumvaren.test"), QStringLiteral("/v1/ping")));
        r.setSslConfiguration(lumvarenSslConfiguration(bare));
        QCOMPARE(PeerClient::wait(client->nam().get(r)).error, QNetworkReply::SslHandshakeFailedError);
        const PeerAnswer b = PeerClient::wait(client->get(https(QStringLiteral("api.seed-9999.test"), QStringLiteral("/v1/ping"))));
        QCOMPARE(b.error, QNetworkReply::SslHandshakeFailedError);
    }

    void hostsAnswerTheSamePathDifferently()
    {
        QVERIFY(load("discovery-hosts.json"));
        const QString path = QStringLiteral("/v1/ed25519.pub");
        const PeerAnswer live = PeerClient::wait(client->get(https(TestHosts::seedHost(QStringLiteral("seed-0001")), path)));
        QCOMPARE(live.status, 200);
        QCOMPARE(live.body, QByteArray(R"({"code":0,"message":"ok","data":{"id":"key-1","key":"MCowBQYDK2VwAyEA-test-key"}})"));
        QCOMPARE(live.header("Content-Type"), QByteArray("application/json"));

        const PeerAnswer parked = PeerClient::wait(client->get(https(TestHosts::seedHost(QStringLiteral("seed-0002")), path)));
        QCOMPARE(parked.status, 404);
        QCOMPARE(parked.body, QByteArray("<html>parked domain</html>"));

        // a host without a route of its own gets the peer's common answer
        const PeerAnswer other = PeerClient::wait(client->get(https(TestHosts::seedHost(QStringLiteral("seed-0004")), path)));
        QCOMPARE(other.status, 404);
        QCOMPARE(Json::parse(other.body.toStdString())["code"].get<int>(), 404);
        // and a route for every host still answers on all three
        QCOMPARE(PeerClient::wait(client->get(https(TestHosts::seedHost(QStringLiteral("seed-0002")), QStringLiteral("/v1/ping")))).status, 200);
    }

    void responseHeaders()
    {
        QVERIFY(load("discovery-hosts.json"));
        const PeerAnswer seeds = PeerClient::wait(client->get(
            https(TestHosts::rawContentHost(), QStringLiteral("/lumvaren/seeds/refs/heads/main/list/seeds.txt"))));
        QCOMPARE(seeds.status, 200);
        QCOMPARE(seeds.header("Content-Type"), QByteArray("text/plain; charset=utf-8"));
        QCOMPARE(seeds.header("ETag"), QByteArray("\"seeds-v7\""));
        QCOMPARE(seeds.header("Cache-Control"), QByteArray("max-age=300"));
        QCOMPARE(seeds.body, QByteArray("ZmFsbGJhY2sx\nc2VlZC0wMDAx\n"));

        const PeerAnswer limited = PeerClient::wait(client->get(
            https(TestHosts::cdnHost(), QStringLiteral("/gh/lumvaren/seeds@main/list/seeds.txt"))));
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.header("Retry-After"), QByteArray("120"));
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location");
        QTest::newRow("302 to another host") << "/seeds" << 302 << "https://raw.content.test/lumvaren/seeds/refs/heads/main/list/seeds.txt";
        QTest::newRow("301") << "/moved" << 301 << "https://cdn.sources.test/gh/lumvaren/seeds@main/list/seeds.txt";
        QTest::newRow("307") << "/temporary" << 307 << "https://mirror-one.sources.test/seeds.txt";
        QTest::newRow("308") << "/permanent" << 308 << "https://a.mirror-two.sources.test/seeds.txt";
        QTest::newRow("302 to http") << "/insecure" << 302 << "http://raw.content.test/lumvaren/seeds/main/list/seeds.txt";
    }
    // A redirect as a client that does not follow it sees it: the status and
    // the Location header, an empty body.
    void redirects()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, location);
        QVERIFY(load("discovery-hosts.json"));
        const PeerAnswer a = PeerClient::wait(client->get(https(TestHosts::signpostHost(), path)));
        QCOMPARE(a.error, QNetworkReply::NoError);
        QCOMPARE(a.status, status);
        QCOMPARE(QString::fromUtf8(a.header("Location")), location);
        QVERIFY(a.body.isEmpty());
    }

    // Followed, a 302 leads to the other host, which the peer serves from
    // its own route on a connection of its own; a client that follows a
    // redirect to http finds no plain server, and the attempt is kept.
    void redirectLeadsToAnotherHost()
    {
        QVERIFY(load("discovery-hosts.json"));
        const PeerAnswer signpost = PeerClient::wait(client->get(https(TestHosts::signpostHost(), QStringLiteral("/seeds"))));
        QCOMPARE(signpost.status, 302);
        const PeerAnswer followed = PeerClient::wait(client->get(QString::fromUtf8(signpost.header("Location"))));
        QCOMPARE(followed.status, 200);
        QCOMPARE(followed.body, QByteArray("ZmFsbGJhY2sx\nc2VlZC0wMDAx\n"));
        QVERIFY2(peer->requests().size() == 2, qPrintable(seen()));
        QCOMPARE(peer->requests().at(0).host, TestHosts::signpostHost());
        QCOMPARE(peer->requests().at(1).host, TestHosts::rawContentHost());
        QVERIFY(peer->requests().at(1).connection != peer->requests().at(0).connection);
        QVERIFY(peer->plainHttpRequests().isEmpty());

        const PeerAnswer insecure = PeerClient::wait(client->get(https(TestHosts::signpostHost(), QStringLiteral("/insecure"))));
        const PeerAnswer plain = PeerClient::wait(client->get(QString::fromUtf8(insecure.header("Location"))));
        QCOMPARE(plain.status, 502);
        QCOMPARE(peer->plainHttpRequests(),
                 QStringList{QStringLiteral("GET http://raw.content.test/lumvaren/seeds/main/list/seeds.txt")});
        QCOMPARE(peer->requests().size(), 3);
    }

    // The host mapping blocks named hosts the ways a censored network does.
    // Each attempt reaches the proxy; none reaches the server.
    void proxyBlocksNamedHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("error"); // -1: no answer before the client's own limit
        QTest::newRow("refused") << TestHosts::traceHost() << int(QNetworkReply::ConnectionRefusedError);
        QTest::newRow("unknown host") << QStringLiteral("mirror-two.sources.test") << int(QNetworkReply::HostNotFoundError);
        QTest::newRow("reset at the TLS hello") << QStringLiteral("mirror-one.sources.test") << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("black hole") << TestHosts::signpostHost() << -1;
    }
    void proxyBlocksNamedHosts()
    {
        QFETCH(QString, host);
        QFETCH(int, error);
        QVERIFY(load("blocked-hosts.json"));
        FakeClock &fake = clock();
        const std::optional<PeerAnswer> a = PeerClient::waitAtMost(fake, client->get(https(host, QStringLiteral("/v1/ping"))), 10s);
        if (error < 0) {
            QVERIFY(!a);
            QCOMPARE(fake.monotonicNow(), 10s);
        } else {
            QVERIFY(a);
            QVERIFY2(a->error == error, qPrintable(a->errorText));
            QCOMPARE(fake.monotonicNow(), 0ms);
        }
        QCOMPARE(peer->proxiedTargets(), QStringList{host + QStringLiteral(":443")});
        QCOMPARE(peer->connectionCount(), quint64(0));
        // the other hosts still pass
        QCOMPARE(PeerClient::wait(client->get(https(QStringLiteral("api.lumvaren.test"), QStringLiteral("/v1/ping")))).status, 200);
    }

    // One host gets a certificate from the trusted CA for another name: the
    // handshake fails on the name alone, and other hosts are unaffected.
    void wrongNameCertificateForOneHost()
    {
        QVERIFY(load("blocked-hosts.json"));
        const QString wrong = TestHosts::seedHost(QStringLiteral("seed-0003"));
        QNetworkReply *reply = client->get(https(wrong, QStringLiteral("/v1/ping")));
        QList<QSslError> errors;
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&errors](const QList<QSslError> &e) { errors = e; });
        const PeerAnswer a = PeerClient::wait(reply);
        QCOMPARE(a.error, QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().error(), QSslError::HostNameMismatch);
        QCOMPARE(errors.first().certificate().subjectAlternativeNames().values(QSsl::DnsEntry),
                 QStringList{QStringLiteral("not-this-host.invalid")});
        QVERIFY(peer->requests().isEmpty());

        const PeerAnswer right = PeerClient::wait(client->get(https(TestHosts::seedHost(QStringLiteral("seed-0004")), QStringLiteral("/v1/ping"))));
        QCOMPARE(right.status, 200);
    }

    // The TLS handshake of a host stalls after the CONNECT: the client waits
    // out its own limit, and no request is ever made.
    void stalledTlsHandshake()
    {
        QVERIFY(load("blocked-hosts.json"));
        FakeClock &fake = clock();
        QNetworkReply *reply = client->get(https(TestHosts::cdnHost(), QStringLiteral("/v1/ping")));
        bool encrypted = false;
        QObject::connect(reply, &QNetworkReply::encrypted, reply, [&encrypted] { encrypted = true; });
        // The clock holds until the CONNECT has reached the proxy.
        QVERIFY(settle([this] { return !peer->proxiedTargets().isEmpty(); }));
        QVERIFY(!PeerClient::waitAtMost(fake, reply, 10s));
        QVERIFY(!encrypted);
        QCOMPARE(peer->proxiedTargets(), QStringList{TestHosts::cdnHost() + QStringLiteral(":443")});
        QCOMPARE(peer->connectionCount(), quint64(0));
    }

    // The head at once, then the body at the set rate on the process clock.
    void drippedBody()
    {
        QVERIFY(load("slow-bodies.json"));
        FakeClock &fake = clock();
        QNetworkReply *reply = client->get(https(QStringLiteral("slow.lumvaren.test"), QStringLiteral("/drip")));
        QVERIFY(settle([&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); }));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toInt(), kSlowBody.size());
        QCOMPARE(reply->bytesAvailable(), 0);

        fake.advance(999ms);
        settleQuiet(50ms);
        QCOMPARE(reply->bytesAvailable(), 0);
        fake.advance(1ms);
        QVERIFY(settle([&] { return reply->bytesAvailable() == 12; }));
        fake.advance(3s);
        QVERIFY(settle([&] { return reply->bytesAvailable() == 48; }));
        QVERIFY(!reply->isFinished());
        fake.advance(2s);
        const PeerAnswer a = PeerClient::wait(reply);
        QCOMPARE(a.error, QNetworkReply::NoError);
        QCOMPARE(a.body, kSlowBody);
    }

    // The head promises more than comes; then the connection closes.
    void truncatedBody_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("with a length") << "/cut" << kSlowBody.left(30);
        // 45 bytes of framing: three whole chunks of ten, no last chunk
        QTest::newRow("chunked") << "/chunked-cut" << kSlowBody.left(30);
    }
    void truncatedBody()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, received);
        QVERIFY(load("slow-bodies.json"));
        QNetworkReply *reply = client->get(https(QStringLiteral("slow.lumvaren.test"), path));
        QByteArray body;
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { body += reply->readAll(); });
        const PeerAnswer a = PeerClient::wait(reply);
        QCOMPARE(a.error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(a.status, 200);
        QCOMPARE(body + a.body, received);
    }

    void chunkedBody()
    {
        QVERIFY(load("slow-bodies.json"));
        const PeerAnswer a = PeerClient::wait(client->get(https(QStringLiteral("slow.lumvaren.test"), QStringLiteral("/chunked"))));
        QCOMPARE(a.error, QNetworkReply::NoError);
        QCOMPARE(a.header("Transfer-Encoding"), QByteArray("chunked"));
        QVERIFY(a.header("Content-Length").isEmpty());
        QCOMPARE(a.body, kSlowBody);
    }

    // Part of the body, then silence: only the client's limit ends it.
    void stalledBody()
    {
        QVERIFY(load("slow-bodies.json"));
        FakeClock &fake = clock();
        QNetworkReply *reply = client->get(https(QStringLiteral("slow.lumvaren.test"), QStringLiteral("/stall")));
        QVERIFY(settle([&] { return reply->bytesAvailable() == 20; }));
        QVERIFY(!PeerClient::waitAtMost(fake, reply, 30s));
        QCOMPARE(fake.monotonicNow(), 30s);
    }
};

} // namespace tst_peernetwork_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_peernetwork_ns::TestPeerNetwork)
#include "tst_peernetwork.moc"
