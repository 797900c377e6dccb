// The local backend over verified TLS: what it records, and the faults later
// tests rely on (delay, hang, reset, raw bodies, envelope overrides).
#include "appsettings.h"
#include "async.h"
#include "backendpeer.h"
#include "fakeclock.h"
#include "testpaths.h"
#include "tls.h"

#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Gives strings without their JSON quotes and anything else as JSON text, so a comparison with a
// plain QString works for both.
QString str(const Json &j)
{
    return j.is_string() ? QString::fromStdString(j.get<std::string>()) : JsonText::toQString(j);
}

// Holds what the tests need from a reply, copied out so that it outlives the reply object.
struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when the connection fails before any HTTP status line arrives.
    int status = 0;
    QByteArray body;
};

} // namespace

// Each test gets its own peer, network manager and settings from init, and cleanup removes the
// first two, so faults, recorded requests and open connections do not carry over. Requests go from
// nam through the peer's proxy port, which maps the public-looking host name to the local TLS
// server.
class TestBackendPeer : public QObject
{
    Q_OBJECT

    BackendPeer *peer = nullptr;
    QNetworkAccessManager *nam = nullptr;
    AppSettings settings;

    // The settings are a parameter, not the member, so that one test can send a request with
    // different trust while nam keeps the same proxy.
    QNetworkRequest request(const QString &url, const AppSettings &s)
    {
        QNetworkRequest r{QUrl(url)};
        r.setSslConfiguration(lumvarenSslConfiguration(s));
        // Keeps the exchange on HTTP/1.1, where a request has a Host header line and names keep
        // the case they were sent in.
        r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Sent with every request built here; recordsRequests looks for it in the record file.
        r.setRawHeader("X-Platform", "windows");
        return r;
    }

    // Through the host mapping, under a name that is not loopback.
    QString named(const QString &path) const { return QStringLiteral("https://api.lumvaren.test/v1") + path; }

    // Expects a finished reply. The body is read before deleteLater, and the reply must not be
    // used after this.
    static Answer collect(QNetworkReply *reply)
    {
        Answer a;
        a.error = reply->error();
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        reply->deleteLater();
        return a;
    }

    static Answer wait(QNetworkReply *reply)
    {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The reply may have finished before the spy was attached, and then the signal would not
        // come again and the wait would run its full 10 seconds. qFatal is used because QVERIFY
        // returns without a value and cannot stand in a function that returns an Answer.
        if (!reply->isFinished() && !finished.wait(10000))
            qFatal("no answer");
        return collect(reply);
    }

private slots:
    void init()
    {
        peer = new BackendPeer(this);
        // Must come before the proxy setting below, since the proxy port is known only once the
        // peer is listening.
        QVERIFY2(peer->startForTests(), qPrintable(peer->errorString()));
        // Starts from defaults, because tests change the member and QTest runs all slots on one
        // object.
        settings = AppSettings();
        settings.set(AppSettings::ExtraCaFile, TestPaths::caFile());
        settings.set(AppSettings::Proxy, QStringLiteral("127.0.0.1:%1").arg(peer->proxyPort()));
        nam = new QNetworkAccessManager(this);
        nam->setProxy(lumvarenProxy(settings));
    }
    void cleanup()
    {
        // The manager goes before the peer, so the client side has closed by the time the server
        // is destroyed.
        delete nam;
        delete peer;
    }

    void recordsRequests()
    {
        QTemporaryDir dir;
        const QString recordPath = dir.filePath(QStringLiteral("record.jsonl"));
        BackendPeer::Options o;
        o.certFile = TestPaths::serverCertFile();
        o.keyFile = TestPaths::serverKeyFile();
        o.recordFile = recordPath;
        // Starts the peer again, now with a record file. The proxy port has to be read anew
        // afterwards and set on nam too, which does not follow changes in settings.
        QVERIFY(peer->start(o));
        settings.set(AppSettings::Proxy, QStringLiteral("127.0.0.1:%1").arg(peer->proxyPort()));
        nam->setProxy(lumvarenProxy(settings));

        // The %20 in the query must reach the peer and the record still encoded.
        QNetworkRequest r = request(named(QStringLiteral("/echo?page=2&q=a%20b")), settings);
        r.setRawHeader("X-Room-Id", "room-1");
        const Answer a = wait(nam->post(r, QByteArray(R"({"name":"x","serial":"S-1"})")));
        QCOMPARE(a.error, QNetworkReply::NoError);
        const Json body = Json::parse(a.body.toStdString());
        QCOMPARE(body["code"].get<int>(), 0);
        // The echo route returns the parsed request body under data.json.
        QCOMPARE(str(body["data"]["json"]["serial"]), QStringLiteral("S-1"));

        // The proxy is asked for the public name and the default HTTPS port, not for the local
        // address that really answers.
        QCOMPARE(peer->proxiedTargets(), QStringList{QStringLiteral("api.lumvaren.test:443")});
        // Routes are counted without the /v1 prefix, while the recorded path below keeps it.
        QCOMPARE(peer->count(QStringLiteral("POST /echo")), 1);
        const PeerRequest seen = peer->requests().first();
        QCOMPARE(seen.path, QStringLiteral("/v1/echo"));
        QCOMPARE(seen.query, QStringLiteral("page=2&q=a%20b"));
        // Sent as X-Room-Id and looked up in lower case: header names are matched without regard
        // to case.
        QCOMPARE(seen.header(QStringLiteral("x-room-id")), QStringLiteral("room-1"));
        QCOMPARE(seen.header(QStringLiteral("Host")), QStringLiteral("api.lumvaren.test"));

        QFile record(recordPath);
        QVERIFY(record.open(QIODevice::ReadOnly));
        // A text that ends in a newline splits into the line and one empty piece, hence 2 for a
        // single record.
        const QList<QByteArray> lines = record.readAll().split('\n');
        QCOMPARE(lines.size(), 2); // one object and the final newline
        const Json line = Json::parse(lines[0].toStdString());
        QCOMPARE(str(line["method"]), QStringLiteral("POST"));
        QCOMPARE(str(line["path"]), QStringLiteral("/v1/echo"));
        QCOMPARE(str(line["query"]), QStringLiteral("page=2&q=a%20b"));
        QCOMPARE(str(line["headers"]["X-Platform"]), QStringLiteral("windows"));
        QCOMPARE(str(line["body"]), QStringLiteral(R"({"name":"x","serial":"S-1"})"));
    }

    // The record holds no credential: it is readable by its user only, and
    // every header, query value and body member named like a token or a
    // configuration is kept as its length and digest, at any depth.
    void recordFileIsPrivateAndRedacted()
    {
        QTemporaryDir dir;
        const QString recordPath = dir.filePath(QStringLiteral("record.jsonl"));
        {
            QFile earlier(recordPath); // left by an earlier run, readable by all
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            // Creating a file with tight permissions is not enough: one that already exists keeps
            // its old mode unless it is changed or the file is replaced.
            QVERIFY(earlier.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        BackendPeer::Options o;
        o.certFile = TestPaths::serverCertFile();
        o.keyFile = TestPaths::serverKeyFile();
        o.recordFile = recordPath;
        QVERIFY(peer->start(o));
        settings.set(AppSettings::Proxy, QStringLiteral("127.0.0.1:%1").arg(peer->proxyPort()));
        nam->setProxy(lumvarenProxy(settings));

        QNetworkRequest r = request(named(QStringLiteral("/echo?page=2&access_token=SECRET-1")), settings);
        r.setRawHeader("Authorization", "Bearer SECRET-2");
        // The secrets sit at different depths: a member of an object, an object inside an array,
        // and a configuration whose inner uuid is not itself named like a token.
        const QByteArray body = R"({"name":"x","profile":{"password":"SECRET-3","devices":[{"refreshToken":"SECRET-4"}]},)"
                                R"("vpn_config":{"outbounds":[{"uuid":"SECRET-5"}]}})";
        const Answer a = wait(nam->post(r, body));
        QCOMPARE(a.error, QNetworkReply::NoError);
        // the peer itself still saw everything
        QCOMPARE(peer->requests().first().header(QStringLiteral("Authorization")), QStringLiteral("Bearer SECRET-2"));

        QFile record(recordPath);
        // The mask leaves only the group and other bits, so the owner's own access does not matter
        // here.
        QCOMPARE(record.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QByteArray text = record.readAll();
        // All five secrets share this prefix, so one search covers the query, the header and the
        // body. On failure the whole text is printed.
        QVERIFY2(!text.contains("SECRET-"), text.constData());
        const Json line = Json::parse(text.split('\n').first().toStdString());
        // In the query the value is replaced by a fixed word, and the harmless page parameter
        // stays readable.
        QCOMPARE(str(line["query"]), QStringLiteral("page=2&access_token=redacted"));
        // The digest covers the whole header value with its scheme, so the length below is 7 for
        // the word Bearer and its blank plus 8 for the token, 15 in all.
        const QByteArray digest = QCryptographicHash::hash("Bearer SECRET-2", QCryptographicHash::Sha256).toHex();
        QCOMPARE(str(line["headers"]["Authorization"]["sha256"]), QString::fromLatin1(digest));
        QCOMPARE(line["headers"]["Authorization"]["length"].get<int>(), 15);
        // The body is recorded as a string holding JSON, so it takes a second parse to look
        // inside.
        const Json recordedBody = Json::parse(str(line["body"]).toStdString());
        QCOMPARE(str(recordedBody["name"]), QStringLiteral("x"));
        QCOMPARE(recordedBody["profile"]["password"]["length"].get<int>(), 8);
        QVERIFY(recordedBody["profile"]["devices"][0]["refreshToken"].contains("sha256"));
        // The configuration is replaced as a whole by a summary naming its JSON type, which is why
        // the uuid inside it is gone too.
        QCOMPARE(str(recordedBody["vpn_config"]["type"]), QStringLiteral("object"));
    }

    // Verification stays on: without the test CA the same server is refused.
    void untrustedServerIsRefused()
    {
        // A copy, so the member keeps the CA for the second request. The proxy is set on nam and
        // stays the same, which leaves trust as the only difference.
        AppSettings bare = settings;
        bare.set(AppSettings::ExtraCaFile, QString());
        const Answer a = wait(nam->get(request(named(QStringLiteral("/ping")), bare)));
        QCOMPARE(a.error, QNetworkReply::SslHandshakeFailedError);
        // a name the certificate does not cover fails too
        const Answer b = wait(nam->get(request(QStringLiteral("https://api.lumvaren.example/v1/ping"), settings)));
        QCOMPARE(b.error, QNetworkReply::SslHandshakeFailedError);
    }

    void delayedAnswer()
    {
        // Set up before the request, so that the peer's delay is measured on the fake clock and
        // not in real time.
        FakeClock clock;
        PeerFault slow;
        slow.delayMs = 1500;
        peer->setFault(QStringLiteral("GET /ping"), slow);
        QNetworkReply *reply = nam->get(request(named(QStringLiteral("/ping")), settings));
        // The request has to reach the peer first. Advancing the clock earlier would pass time
        // before the delay has begun, and the steps below would not add up to 1500.
        QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        // One millisecond short of the delay, so the answer must still be held; the next step
        // completes it.
        clock.advance(1499ms);
        QVERIFY(!reply->isFinished());
        clock.advance(1ms);
        const Answer a = wait(reply);
        QCOMPARE(a.error, QNetworkReply::NoError);
        QCOMPARE(str(Json::parse(a.body.toStdString())["message"]), QStringLiteral("pong"));
    }

    // A hung answer ends on the client's own time limit; the work is not
    // cancelled by it.
    void hungAnswerCutByTimeLimit()
    {
        FakeClock clock;
        PeerFault hang;
        hang.hang = true;
        peer->setFault(QStringLiteral("GET /ping"), hang);
        QNetworkReply *reply = nam->get(request(named(QStringLiteral("/ping")), settings));
        // Two levels tell two things apart: the outer optional is filled when the time-limited
        // wait ends, the inner one only if the reply ended before the deadline.
        std::optional<std::optional<int>> outcome;
        // The coroutine gets its pointers as parameters and captures nothing. Parameters are
        // copied into the coroutine frame, while captures would live in the temporary lambda,
        // which is gone after this statement although the coroutine is still suspended.
        [](QNetworkReply *r, std::optional<std::optional<int>> *out) -> QCoro::Task<> {
            auto waitReply = [](QNetworkReply *rr) -> QCoro::Task<int> {
                // One hour is far beyond the 30 second limit, so this wait cannot be what ends the
                // test.
                co_await qCoro(rr).waitForFinished(std::chrono::hours(1));
                co_return rr->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            };
            *out = co_await Async::withTimeLimit(waitReply(r), 30000ms);
        }(reply, &outcome);
        QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        clock.advance(29999ms);
        QVERIFY(!outcome);
        clock.advance(1ms);
        QVERIFY(outcome.has_value());
        QVERIFY(!outcome->has_value()); // the deadline came first
        // The limit ends only the waiting. The request itself goes on until it is aborted below.
        QVERIFY(!reply->isFinished());
        // Finishes the reply so that the inner wait can end, while the clock and outcome are still
        // in scope.
        reply->abort();
        settle();
    }

    void resetConnection()
    {
        PeerFault reset;
        // Zero is a real value here: the connection is reset without delay.
        reset.resetAfterMs = 0;
        peer->setFault(QStringLiteral("GET /ping"), reset);
        const Answer a = wait(nam->get(request(named(QStringLiteral("/ping")), settings)));
        // How a reset is reported depends on where it is noticed, in the tunnel through the proxy
        // or on the connection itself, so each of these errors is accepted.
        QVERIFY2(a.error == QNetworkReply::RemoteHostClosedError || a.error == QNetworkReply::ProxyConnectionClosedError
                     || a.error == QNetworkReply::UnknownNetworkError,
                 qPrintable(QString::number(a.error)));
        QCOMPARE(a.status, 0);
    }

    void rawBodyAndStatus()
    {
        PeerFault raw;
        raw.status = 502;
        raw.rawBody = QByteArray("<html>Bad gateway</html>");
        // Limits the fault to one request, so the second one below gets the route's normal answer.
        raw.times = 1;
        peer->setFault(QStringLiteral("GET /ping"), raw);
        const Answer a = wait(nam->get(request(named(QStringLiteral("/ping")), settings)));
        QCOMPARE(a.status, 502);
        QCOMPARE(a.body, QByteArray("<html>Bad gateway</html>"));
        // The parser reports text that is not JSON by an empty result, so a gateway's HTML page
        // can be told from an envelope.
        QVERIFY(!JsonText::parse(a.body));
        // the fault served its one time
        const Answer b = wait(nam->get(request(named(QStringLiteral("/ping")), settings)));
        QCOMPARE(b.status, 200);
    }

    void envelopeFromScenarioFile()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("scenario.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"faults":{"GET /ping":{"code":429,"message":"Rate limit exceeded","data":{"retry":5}},
                               "GET /missing":{"status":200,"code":0}}})");
        // Writes out the buffered text before the peer opens the file by its name.
        f.close();
        QVERIFY(peer->loadScenario(f.fileName()));
        const Answer a = wait(nam->get(request(named(QStringLiteral("/ping")), settings)));
        // The code in the fault goes into the envelope only; the HTTP status stays 200 unless the
        // fault sets status.
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body, QByteArray(R"({"code":429,"message":"Rate limit exceeded","data":{"retry":5}})"));
        // The fault gives only status and code, so message and data keep what the route would have
        // answered.
        const Answer b = wait(nam->get(request(named(QStringLiteral("/missing")), settings)));
        QCOMPARE(b.body, QByteArray(R"({"code":0,"message":"Not Found","data":null})"));
        // unknown routes answer 404 with an envelope
        const Answer c = wait(nam->get(request(named(QStringLiteral("/nowhere")), settings)));
        QCOMPARE(c.status, 404);
        QCOMPARE(Json::parse(c.body.toStdString())["code"].get<int>(), 404);
    }

    void directLoopbackWithoutMapping()
    {
        // Replaces the proxy from init, so the request goes straight to the peer's own address.
        // TLS verification still applies, so the certificate must cover that address as well.
        nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        const Answer a = wait(nam->get(request(peer->baseUrl() + QStringLiteral("/ping"), settings)));
        QCOMPARE(a.error, QNetworkReply::NoError);
        // An empty list shows that the request did not pass through the proxy.
        QVERIFY(peer->proxiedTargets().isEmpty());
    }
};

// Runs the slots under a QCoreApplication, which supplies the event loop that the network code
// needs without a display.
QTEST_GUILESS_MAIN(TestBackendPeer)
#include "tst_backendpeer.moc"
