// The local backend over verified TLS: what it records, the faults and
// sequences later tests rely on (delay, hang, reset, raw bodies, envelope
// overrides, "reset, 502, hang, 200"), the connection each request came on,
// and the scenario files that script them.
#include "peerclient.h"
#include "testmain.h"
#include "testpaths.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

namespace tst_backendpeer_ns {

using namespace std::chrono_literals;

namespace {

// Text comes back bare, without JSON quotes. Any other type goes through JsonText::toQString, so a
// member of the wrong type ends in a failed comparison rather than an exception from
// get<std::string>().
QString str(const Json &j)
{
    return j.is_string() ? QString::fromStdString(j.get<std::string>()) : JsonText::toQString(j);
}

// Through the host mapping, under a name that is not loopback.
QString named(const QString &path)
{
    return QStringLiteral("https://api.lumvaren.test/v1") + path;
}

// Mapped requests travel through a proxy tunnel, so a drop may be reported as the proxy closing
// rather than the remote host. Tests accept any of these codes instead of pinning one.
bool isConnectionDrop(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::ProxyConnectionClosedError
           || error == QNetworkReply::UnknownNetworkError;
}

} // namespace

// Every test function and data row gets its own peer and client from init(), so faults, counts and
// connection numbers do not carry over. PeerClientCase supplies both, along with the fake clock
// and settle(). QObject has to stay the first base, as moc requires.
class TestBackendPeer : public QObject, public PeerClientCase
{
    Q_OBJECT

    // A new start under the test certificate that records every request to
    // `recordPath`, and a new client of it.
    bool restartRecording(const QString &recordPath)
    {
        BackendPeer::Options options;
        options.certFile = TestPaths::serverCertFile();
        options.keyFile = TestPaths::serverKeyFile();
        options.recordFile = recordPath;
        // The old client belongs to the previous start of the peer, so it goes before the restart
        // and a new one is made only once the peer is up. If the start fails, client stays null
        // and the caller must end its test.
        client.reset();
        if (!peer->start(options))
            return false;
        client = std::make_unique<PeerClient>(*peer);
        return true;
    }

private slots:
    // Qt Test skips the test function when init() fails, which is why the tests use peer and
    // client without checking them.
    void init() { QVERIFY2(startPeerAndClient(), qPrintable(m_peers.errorString())); }
    void cleanup() { stopPeerAndClient(); }

    void recordsRequests()
    {
        QTemporaryDir dir;
        const QString recordPath = dir.filePath(QStringLiteral("record.jsonl"));
        QVERIFY(restartRecording(recordPath));

        // The encoded space is there to show that the query is kept as sent: both the request seen
        // by the peer and the record must still read a%20b.
        QNetworkRequest r = client->request(named(QStringLiteral("/echo?page=2&q=a%20b")));
        r.setRawHeader("X-Room-Id", "room-1");
        const PeerAnswer a = PeerClient::wait(client->nam().post(r, QByteArray(R"({"name":"x","serial":"S-1"})")));
        QCOMPARE(a.error, QNetworkReply::NoError);
        const Json body = Json::parse(a.body.toStdString());
        QCOMPARE(body["code"].get<int>(), 0);
        QCOMPARE(str(body["data"]["json"]["serial"]), QStringLiteral("S-1"));

        // TLS runs inside the tunnel, so the proxy side learns only host and port. A single entry
        // also shows that one tunnel was enough.
        QCOMPARE(peer->proxiedTargets(), QStringList{QStringLiteral("api.lumvaren.test:443")});
        // A key may name the method and path alone or put a host in front, and the path counts
        // with or without /v1. A key for another host must not match, even when method and path
        // do.
        QCOMPARE(peer->count(QStringLiteral("POST /echo")), 1);
        QCOMPARE(peer->count(QStringLiteral("api.lumvaren.test POST /v1/echo")), 1);
        QCOMPARE(peer->count(QStringLiteral("other.test POST /echo")), 0);
        const PeerRequest seen = peer->requests().first();
        QCOMPARE(seen.path, QStringLiteral("/v1/echo"));
        QCOMPARE(seen.host, QStringLiteral("api.lumvaren.test"));
        QCOMPARE(seen.query, QStringLiteral("page=2&q=a%20b"));
        // Sent as X-Room-Id and looked up in lower case: header names compare without regard to
        // case.
        QCOMPARE(seen.header(QStringLiteral("x-room-id")), QStringLiteral("room-1"));
        QCOMPARE(seen.header(QStringLiteral("Host")), QStringLiteral("api.lumvaren.test"));

        // The peer is still running here, so the line must have reached the file by the time the
        // client has its answer.
        QFile record(recordPath);
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = record.readAll().split('\n');
        QCOMPARE(lines.size(), 2); // one object and the final newline
        const Json line = Json::parse(lines[0].toStdString());
        QCOMPARE(str(line["method"]), QStringLiteral("POST"));
        QCOMPARE(str(line["host"]), QStringLiteral("api.lumvaren.test"));
        QCOMPARE(str(line["path"]), QStringLiteral("/v1/echo"));
        QCOMPARE(str(line["query"]), QStringLiteral("page=2&q=a%20b"));
        // The test never sets this header; it comes with the request that client->request()
        // builds.
        QCOMPARE(str(line["headers"]["X-Platform"]), QStringLiteral("windows"));
        // The body is recorded as one JSON string holding the exact text sent, not as a nested
        // object, so it has to be parsed a second time to look inside.
        QCOMPARE(str(line["body"]), QStringLiteral(R"({"name":"x","serial":"S-1"})"));
        QCOMPARE(line["connection"].get<int>(), 1);
    }

    // The record holds no credential: it is readable by its user only, and
    // every header, query value and body member named like a token or a
    // configuration is kept as its length and digest, at any depth.
    void recordFileIsPrivateAndRedacted()
    {
        QTemporaryDir dir;
        const QString recordPath = dir.filePath(QStringLiteral("record.jsonl"));
        {
            // Narrow permissions set only when a file is created would miss this case, so the file
            // exists beforehand with wide ones. The inner scope closes it before the peer opens
            // the same path.
            QFile earlier(recordPath); // left by an earlier run, readable by all
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            QVERIFY(earlier.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        QVERIFY(restartRecording(recordPath));

        QNetworkRequest r = client->request(named(QStringLiteral("/echo?page=2&access_token=SECRET-1")));
        r.setRawHeader("Authorization", "Bearer SECRET-2");
        // The secrets sit at different depths: in a nested object, in an object inside an array,
        // and below a member whose own name marks it as a configuration. Their shared "SECRET-"
        // prefix lets a single search of the record cover these as well as the header and the
        // query.
        const QByteArray body = R"({"name":"x","profile":{"password":"SECRET-3","devices":[{"refreshToken":"SECRET-4"}]},)"
                                R"("vpn_config":{"outbounds":[{"uuid":"SECRET-5"}]}})";
        const PeerAnswer a = PeerClient::wait(client->nam().post(r, body));
        QCOMPARE(a.error, QNetworkReply::NoError);
        // the peer itself still saw everything
        QCOMPARE(peer->requests().first().header(QStringLiteral("Authorization")), QStringLiteral("Bearer SECRET-2"));

        QFile record(recordPath);
        // The mask drops the owner's bits, which may differ by platform, and leaves just group and
        // other, where no bit may be set.
        QCOMPARE(record.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QByteArray text = record.readAll();
        QVERIFY2(!text.contains("SECRET-"), text.constData());
        const Json line = Json::parse(text.split('\n').first().toStdString());
        // A redacted query value becomes a bare word, which keeps the query a plain text, while
        // headers and body members become objects. The harmless page=2 stays readable.
        QCOMPARE(str(line["query"]), QStringLiteral("page=2&access_token=redacted"));
        const QByteArray digest = QCryptographicHash::hash("Bearer SECRET-2", QCryptographicHash::Sha256).toHex();
        QCOMPARE(str(line["headers"]["Authorization"]["sha256"]), QString::fromLatin1(digest));
        // Length and digest cover the whole header value, scheme included: "Bearer " is 7
        // characters and "SECRET-2" is 8, which makes 15.
        QCOMPARE(line["headers"]["Authorization"]["length"].get<int>(), 15);
        const Json recordedBody = Json::parse(str(line["body"]).toStdString());
        QCOMPARE(str(recordedBody["name"]), QStringLiteral("x"));
        QCOMPARE(recordedBody["profile"]["password"]["length"].get<int>(), 8);
        QVERIFY(recordedBody["profile"]["devices"][0]["refreshToken"].contains("sha256"));
        // A configuration is replaced as a whole, not searched member by member. The recorded type
        // still tells that an object stood here.
        QCOMPARE(str(recordedBody["vpn_config"]["type"]), QStringLiteral("object"));
    }

    void delayedAnswer()
    {
        FakeClock &fake = clock();
        PeerFault slow;
        slow.delayMs = 1500;
        peer->setFault(QStringLiteral("GET /ping"), slow);
        QNetworkReply *reply = client->get(named(QStringLiteral("/ping")));
        // The delay can count only from the request's arrival. Advancing the fake clock before the
        // peer has seen the request would use up time that the delay never measures.
        QVERIFY(settle([&] { return peer->count(QStringLiteral("GET /ping")) == 1; }));
        // The two steps bracket the limit: at 1499 ms the reply must still be open, and the last
        // millisecond completes the 1500.
        fake.advance(1499ms);
        QVERIFY(!reply->isFinished());
        fake.advance(1ms);
        const PeerAnswer a = PeerClient::wait(reply);
        QCOMPARE(a.error, QNetworkReply::NoError);
        QCOMPARE(str(Json::parse(a.body.toStdString())["message"]), QStringLiteral("pong"));
    }

    // A hung answer ends on the client's own time limit.
    void hungAnswerCutByTimeLimit()
    {
        FakeClock &fake = clock();
        peer->setFault(QStringLiteral("GET /ping"), PeerFault::hanging());
        QNetworkReply *reply = client->get(named(QStringLiteral("/ping")));
        QVERIFY(!PeerClient::waitAtMost(fake, reply, 30s));
        // The fake clock starts at zero, so its reading is the whole wait; no real 30 seconds
        // pass.
        QCOMPARE(fake.monotonicNow(), 30s);
        // A request cut by the time limit is not sent again, unlike a GET whose connection was
        // dropped.
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 1);
    }

    void resetConnection()
    {
        // This fault has no limit on its uses, so it also drops the client's automatic second try.
        // With a single use that retry would succeed and hide the reset.
        peer->setFault(QStringLiteral("GET /ping"), PeerFault::reset());
        const PeerAnswer a = PeerClient::wait(client->get(named(QStringLiteral("/ping"))));
        QVERIFY2(isConnectionDrop(a.error), qPrintable(a.errorText));
        // No status line ever arrived, hence 0 rather than an HTTP status.
        QCOMPARE(a.status, 0);
    }

    void rawBodyAndStatus()
    {
        PeerFault raw;
        raw.status = 502;
        raw.rawBody = QByteArray("<html>Bad gateway</html>");
        // One use only: the second request below must get the route's normal answer again.
        raw.times = 1;
        peer->setFault(QStringLiteral("GET /ping"), raw);
        const PeerAnswer a = PeerClient::wait(client->get(named(QStringLiteral("/ping"))));
        QCOMPARE(a.status, 502);
        QCOMPARE(a.body, QByteArray("<html>Bad gateway</html>"));
        QVERIFY(!JsonText::parse(a.body));
        // the fault served its one time
        const PeerAnswer b = PeerClient::wait(client->get(named(QStringLiteral("/ping"))));
        QCOMPARE(b.status, 200);
    }

    void envelopeFromScenarioFile()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("scenario.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"faults":{"GET /ping":{"code":429,"message":"Rate limit exceeded","data":{"retry":5}},
                               "GET /missing":{"status":200,"code":0}}})");
        // Closing flushes the buffered text, which the peer then reads from disk by name.
        f.close();
        QVERIFY(peer->loadScenario(f.fileName()));
        const PeerAnswer a = PeerClient::wait(client->get(named(QStringLiteral("/ping"))));
        // The envelope's code and the HTTP status are separate: overriding the code with 429
        // leaves the status at 200.
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body, QByteArray(R"({"code":429,"message":"Rate limit exceeded","data":{"retry":5}})"));
        const PeerAnswer b = PeerClient::wait(client->get(named(QStringLiteral("/missing"))));
        // Only the members named in the fault change. Status and code are overridden, while "Not
        // Found" and the null data remain from the answer the route would have given.
        QCOMPARE(b.body, QByteArray(R"({"code":0,"message":"Not Found","data":null})"));
        // unknown routes answer 404 with an envelope
        const PeerAnswer c = PeerClient::wait(client->get(named(QStringLiteral("/nowhere"))));
        QCOMPARE(c.status, 404);
        QCOMPARE(Json::parse(c.body.toStdString())["code"].get<int>(), 404);
    }

    // "reset, 502, hang, 200", one step a request, the last one repeating.
    void fourStepSequence()
    {
        QVERIFY2(peer->loadScenario(TestPaths::peerScenario("flaky-ping.json")), qPrintable(peer->errorString()));
        FakeClock &fake = clock();
        const QString url = named(QStringLiteral("/ping"));

        // The client sends a GET that got no answer once more, on a fresh
        // connection: the reset and the 502 are both steps of one call.
        const std::optional<PeerAnswer> badGateway = PeerClient::waitAtMost(fake, client->get(url), 10s);
        QVERIFY(badGateway);
        QCOMPARE(badGateway->status, 502);
        QVERIFY(badGateway->body.contains("pong")); // the route's own body under the step's status
        QCOMPARE(peer->requests().size(), 2);
        QVERIFY(peer->requests().at(1).connection != peer->requests().at(0).connection);

        const auto before = fake.monotonicNow();
        QVERIFY(!PeerClient::waitAtMost(fake, client->get(url), 10s)); // hangs
        // Measured as a difference, so the check does not depend on how much time the earlier call
        // used.
        QCOMPARE(fake.monotonicNow() - before, 10s);

        // The first round takes the fourth step, and the second shows that the last step repeats.
        for (int i = 0; i < 2; ++i) {
            const std::optional<PeerAnswer> ok = PeerClient::waitAtMost(fake, client->get(url), 10s);
            QVERIFY(ok);
            QCOMPARE(ok->status, 200);
        }
        // Two requests for the reset and its retry, one for the hang and two for the 200s: 2 + 1 +
        // 2.
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 5);
        QCOMPARE(fake.monotonicNow(), 10s); // only the hang took time
    }

    // The same from code, on a route whose answer a handler gives: steps
    // that do not answer leave the handler's answer to the later ones, and a
    // handler can itself drop the connection.
    void sequenceOnAHandlerRoute()
    {
        int calls = 0;
        // The handler refers to the local counter, so it may be called only while this function is
        // running.
        peer->route(QStringLiteral("api.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/count"),
                    [&calls](const PeerRequest &) {
                        ++calls;
                        return calls >= 3 ? PeerResponse::reset()
                                          : PeerResponse::envelope(0, QStringLiteral("call %1").arg(calls));
                    });
        // These steps set a status but no body, so the handler still runs for each request and its
        // text goes out under the step's status: 503 with "call 1", then 200 with "call 2".
        peer->setSequence(QStringLiteral("api.lumvaren.test GET /count"),
                          {PeerFault::ofStatus(503), PeerFault::ofStatus(200)});
        const QString url = named(QStringLiteral("/count"));
        const PeerAnswer first = PeerClient::wait(client->get(url));
        QCOMPARE(first.status, 503);
        QVERIFY(first.body.contains("call 1"));
        const PeerAnswer second = PeerClient::wait(client->get(url));
        QCOMPARE(second.status, 200);
        QVERIFY(second.body.contains("call 2"));
        // The sequence is now repeating its 200, yet the handler's reset wins, since there is no
        // answer left to put a status on. The retry becomes call 4 and is dropped too.
        QVERIFY(isConnectionDrop(PeerClient::wait(client->get(url)).error));
        QVERIFY(calls > 3); // the client sent it again after the first drop
    }

    // Each request knows the connection it came on: two on one kept-alive
    // connection, then the peer closes it and the third comes on a new one.
    void requestsKnowTheirConnection()
    {
        QVERIFY2(peer->loadScenario(TestPaths::peerScenario("connections.json")), qPrintable(peer->errorString()));
        // Each request waits for the one before it. Requests in flight together could be spread
        // over parallel connections, and the numbers below would no longer hold.
        for (int i = 0; i < 3; ++i) {
            const PeerAnswer a = PeerClient::wait(client->get(named(QStringLiteral("/ping"))));
            QCOMPARE(a.status, 200);
            if (i == 1)
                QCOMPARE(a.header("Connection"), QByteArray("close"));
        }
        const QList<PeerRequest> seen = peer->requests();
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].connection, seen[1].connection);
        QVERIFY(seen[2].connection != seen[1].connection);
        // The index starts again at 1 on each connection, so the three requests read 1, 2, 1.
        QCOMPARE(seen[0].indexOnConnection, 1);
        QCOMPARE(seen[1].indexOnConnection, 2);
        QCOMPARE(seen[2].indexOnConnection, 1);
        QCOMPARE(peer->connectionCount(), quint64(2));
        QCOMPARE(peer->proxiedTargets().size(), 2); // one tunnel a connection
    }

    void scenarioMistakesAreRefused_data()
    {
        // Each scenario must be well-formed JSON, because the test parses it before applying it.
        // The reason is a fragment the error text has to contain, so the message must point at the
        // actual mistake.
        QTest::addColumn<QByteArray>("scenario");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not an object") << QByteArray("[]") << QStringLiteral("a scenario");
        QTest::newRow("misspelt member") << QByteArray(R"({"fault":{}})") << QStringLiteral("unknown member \"fault\"");
        QTest::newRow("misspelt answer member") << QByteArray(R"({"faults":{"GET /ping":{"stauts":500}}})")
                                                << QStringLiteral("unknown member \"stauts\"");
        QTest::newRow("key without path") << QByteArray(R"({"faults":{"GET":{"status":500}}})") << QStringLiteral("METHOD /path");
        // A sequence repeats its last step, so one without steps has nothing to answer with.
        QTest::newRow("empty sequence") << QByteArray(R"({"faults":{"GET /ping":[]}})") << QStringLiteral("empty");
        QTest::newRow("unknown step") << QByteArray(R"({"faults":{"GET /ping":["reset","explode"]}})") << QStringLiteral("explode");
        // A bare number in a sequence is a status, and 42 is below the three-digit range of HTTP.
        QTest::newRow("status out of range") << QByteArray(R"({"faults":{"GET /ping":[42]}})") << QStringLiteral("range");
        QTest::newRow("route without path") << QByteArray(R"({"routes":[{"host":"a.test"}]})") << QStringLiteral("path");
        QTest::newRow("header not a text") << QByteArray(R"({"routes":[{"path":"/a","headers":{"ETag":1}}]})") << QStringLiteral("ETag");
        QTest::newRow("drip member") << QByteArray(R"({"routes":[{"path":"/a","drip":{"byte":1}}]})") << QStringLiteral("byte");
        QTest::newRow("unknown host rule") << QByteArray(R"({"hosts":{"a.test":"drop"}})") << QStringLiteral("a.test");
    }
    void scenarioMistakesAreRefused()
    {
        QFETCH(QByteArray, scenario);
        QFETCH(QString, reason);
        const auto json = JsonText::parse(scenario);
        QVERIFY(json);
        // Refusal covers the whole scenario, including its valid parts. In ["reset","explode"] the
        // first step is good, and if it had been put in place the closing /ping would be dropped
        // instead of answering 200.
        QVERIFY(!peer->applyScenario(*json));
        QVERIFY2(peer->errorString().contains(reason), qPrintable(peer->errorString()));
        // nothing of a refused scenario applies
        QCOMPARE(PeerClient::wait(client->get(named(QStringLiteral("/ping")))).status, 200);
    }

    void directLoopbackWithoutMapping()
    {
        // Without the proxy the host mapping is out of play, so the request goes straight to the
        // peer's own address: no tunnel is listed and the host seen is the loopback address.
        client->nam().setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        const PeerAnswer a = PeerClient::wait(client->get(peer->baseUrl() + QStringLiteral("/ping")));
        QCOMPARE(a.error, QNetworkReply::NoError);
        QVERIFY(peer->proxiedTargets().isEmpty());
        QCOMPARE(peer->requests().first().host, QStringLiteral("127.0.0.1"));
    }
};

} // namespace tst_backendpeer_ns

// The class declares Q_OBJECT in a .cpp file, so moc's output is included at the end, after the
// class definition it relies on.
LUMVAREN_TEST_GUILESS_MAIN(tst_backendpeer_ns::TestBackendPeer)
#include "tst_backendpeer.moc"
