// The request pipeline against the local backend over verified TLS: headers,
// refusals, retries and their delays on the fake clock, the fresh-connection
// re-send, the mapping of failures to answers, the response cache and the
// pooled client's retirement.
#include "apiclientcase.h"
#include "appsettings.h"
#include "fakeclock.h"
#include "logcapture.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "taskrunner.h"
#include "testmain.h"
#include "testpaths.h"
#include "tls.h"
#include "trustset.h"

#include <QAtomicInt>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

namespace tst_apiclient_ns {

using namespace std::chrono_literals;

namespace {

constexpr const char *kToken = "SECRET-token-1";


PeerFault hangs(int times)
{
    PeerFault f;
    f.hang = true;
    f.times = times;
    return f;
}

} // namespace

class TestApiClient : public QObject, public ApiClientCase
{
    Q_OBJECT

    int unauthorized = 0;

    ApiResponse<Json> get(const QString &path, RequestOptions o = {})
    {
        return runOnRealClock(client->request<Json>(path, {}, QStringLiteral("GET"), std::move(o)));
    }

    // GET /ping, sent once, answered with this JSON body whole or in
    // 64 KiB chunks.
    ApiResponse<Json> pingAnsweredWith(const QByteArray &body, bool chunked)
    {
        PeerFault answer;
        answer.rawBody = body;
        answer.contentType = QByteArrayLiteral("application/json");
        if (chunked)
            answer.chunkBytes = 64 * 1024;
        peer->setFault(QStringLiteral("GET /ping"), answer);
        RequestOptions o;
        o.retry = false;
        return get(QStringLiteral("/ping"), o);
    }

    static RequestOptions auth()
    {
        RequestOptions o;
        o.requiresAuth = true;
        return o;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(startPeer({
            {QString::fromLatin1(AppSettings::SeedTld), QStringLiteral("test")},
        }), qPrintable(m_peers.errorString()));
        peer->route(QStringLiteral("GET"), QStringLiteral("/member"), [](const PeerRequest &) {
            return PeerResponse::envelope(0, QStringLiteral("ok"), Json{{"status", "active"}});
        });
        peer->route(QStringLiteral("POST"), QStringLiteral("/member"), [](const PeerRequest &r) {
            if (r.header(QStringLiteral("Authorization")) != QStringLiteral("Bearer SECRET-token-1"))
                return PeerResponse::envelope(401, QStringLiteral("Unauthorized"));
            return PeerResponse::envelope(0, QStringLiteral("ok"), Json{{"config", "SECRET-config"}});
        });
        peer->route(QStringLiteral("GET"), QStringLiteral("/public/server"), [](const PeerRequest &) {
            return PeerResponse::envelope(0, QStringLiteral("ok"), Json::array({Json{{"id", 1}}}));
        });
    }

    void cleanupTestCase() { endPeer(); }

    void init()
    {
        makeClient();
        unauthorized = 0;
        client->setOnUnauthorized([this] { ++unauthorized; });
        peer->clearFaults();
        peer->clearRecord();
        peer->setHostRule(QStringLiteral("api.lumvaren.test"), PeerHostRule::Serve);
    }

    void cleanup() { dropClient(); }

    void headersPerCallKind_data()
    {
        QTest::addColumn<bool>("requiresAuth");
        QTest::addColumn<bool>("sendIfAvailable");
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<bool>("global");
        QTest::addColumn<QString>("authorization");
        QTest::addColumn<QString>("routeMode");
        QTest::newRow("public call") << false << false << true << false << "" << "smart";
        QTest::newRow("signed-in call") << true << false << true << false << "Bearer SECRET-token-1" << "smart";
        QTest::newRow("token if available, none") << false << true << false << true << "" << "global";
        QTest::newRow("token if available") << false << true << true << false << "Bearer SECRET-token-1" << "smart";
    }

    void headersPerCallKind()
    {
        QFETCH(bool, requiresAuth);
        QFETCH(bool, sendIfAvailable);
        QFETCH(bool, hasToken);
        QFETCH(bool, global);
        QFETCH(QString, authorization);
        QFETCH(QString, routeMode);
        if (hasToken)
            client->setToken(QString::fromLatin1(kToken));
        client->setRoomId(QStringLiteral("room-value"));
        client->setRouteModeGlobal(global);
        RequestOptions o;
        o.requiresAuth = requiresAuth;
        o.sendTokenIfAvailable = sendIfAvailable;
        o.headers.insert(QStringLiteral("X-Platform"), QStringLiteral("linux")); // fixed headers win
        const auto r = get(QStringLiteral("/ping"), o);
        QCOMPARE(r.code, 0);
        const PeerRequest seen = peer->requests().last();
        QCOMPARE(seen.header(QStringLiteral("Authorization")), authorization);
        QCOMPARE(seen.header(QStringLiteral("X-Room-Id")), QStringLiteral("room-value"));
        QCOMPARE(seen.header(QStringLiteral("X-Platform")), QStringLiteral("windows"));
        QCOMPARE(seen.header(QStringLiteral("X-Route-Mode")), routeMode);
        QCOMPARE(seen.header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
        QCOMPARE(seen.header(QStringLiteral("Accept")), QStringLiteral("application/json"));
    }

    void refusedWithoutToken()
    {
        auto r = get(QStringLiteral("/member"), auth());
        QCOMPARE(r.code, 401);
        QCOMPARE(r.message, QStringLiteral("Authentication required"));
        QCOMPARE(unauthorized, 1);
        RequestOptions quiet = auth();
        quiet.background = true;
        r = get(QStringLiteral("/member"), quiet);
        QCOMPARE(r.code, 401);
        QCOMPARE(unauthorized, 1); // background calls stay quiet
        QCOMPARE(peer->requests().size(), 0);
    }

    void bodyMapping_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("not json") << 502 << QByteArray("<html>bad gateway</html>") << QByteArray("text/html") << qint64(500)
                                  << "Invalid response format from server";
        QTest::newRow("http 500, code 0") << 500 << QByteArray(R"({"code":0,"message":"fine"})")
                                          << QByteArray("application/json") << qint64(0) << "fine";
        QTest::newRow("empty array") << 200 << QByteArray("[]") << QByteArray("application/json") << qint64(500)
                                     << "Unexpected error: TypeError: the answer is array, not an object";
        QTest::newRow("trailing garbage") << 200 << QByteArray("{\"code\":0}x") << QByteArray("application/json")
                                          << qint64(500) << "Invalid response format from server";
        QTest::newRow("latin-1 without charset") << 200 << QByteArray("{\"code\":3,\"message\":\"caf\xe9\"}")
                                                 << QByteArray("text/plain") << qint64(3) << QString::fromUtf8("café");
        QTest::newRow("http 400 with an envelope") << 400 << QByteArray(R"({"code":400,"message":"Invalid code"})")
                                                   << QByteArray("application/json") << qint64(400) << "Invalid code";
        QTest::newRow("http 418 with an envelope") << 418 << QByteArray(R"({"code":7,"message":"teapot"})")
                                                   << QByteArray("application/json") << qint64(7) << "teapot";
        QTest::newRow("server code") << 200 << QByteArray(R"({"code":5,"message":"nope"})")
                                     << QByteArray("application/json; charset=utf-8") << qint64(5) << "nope";
    }

    void bodyMapping()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        PeerFault f;
        f.status = status;
        f.rawBody = body;
        peer->setFault(QStringLiteral("GET /ping"), f);
        // A raw body goes out as text/plain; JSON bodies are declared JSON.
        Q_UNUSED(contentType)
        const auto r = get(QStringLiteral("/ping"));
        QCOMPARE(r.code, code);
        QCOMPARE(r.message, message);
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 1); // never retried
    }

    void expiredSessionOnlyForTheConfiguration()
    {
        client->setToken(QStringLiteral("SECRET-stale"));
        PeerFault expired;
        expired.code = 401;
        expired.message = QStringLiteral("expired");
        peer->setFault(QStringLiteral("GET /member"), expired);
        QCOMPARE(get(QStringLiteral("/member"), auth()).code, 401);
        QCOMPARE(unauthorized, 0);
        RequestOptions post = auth();
        auto r = launchTask(client->request<Json>(QStringLiteral("/member"), {}, QStringLiteral("POST"), post));
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, 401);
        QCOMPARE(unauthorized, 1);
    }

    void unsupportedMethod()
    {
        auto r = launchTask(client->request<Json>(QStringLiteral("/ping"), {}, QStringLiteral("patch")));
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, 500);
        QCOMPARE((*r)->message, QStringLiteral("Unexpected error: Exception: Unsupported HTTP method: patch"));
        QCOMPARE(peer->requests().size(), 0);
        // lower-case get is a GET
        auto g = launchTask(client->request<Json>(QStringLiteral("/ping"), {}, QStringLiteral("get")));
        QTRY_VERIFY(g->has_value());
        QCOMPARE((*g)->code, 0);
    }

    void noEndpointIsRaised()
    {
        NetworkManager::instance().setEndpoint(std::nullopt);
        bool raised = false;
        QString text;
        [](ApiClient *c, bool *raised, QString *text) -> QCoro::Task<> {
            try {
                co_await c->request<Json>(QStringLiteral("/ping"));
            } catch (const ClientError &e) {
                *raised = true;
                *text = e.message();
            }
        }(client, &raised, &text);
        QTRY_VERIFY(raised);
        QCOMPARE(text, QString::fromLatin1(ApiClient::kNotInitialized));
    }

    // While its worker still reads the trust set, a request waits for it:
    // nothing reaches the wire and the attempt's time does not run (the fake
    // clock stands still); then it goes out once, on the set just read.
    void aRequestWaitsForTheTrustSetBeingRead()
    {
        FakeClock clock;
        QSemaphore gate;
        QAtomicInt reads = 0;
        const QString ca = TestPaths::caFile();
        setLumvarenTrustReader([&gate, &reads, ca] {
            reads.ref();
            gate.acquire();
            return TrustSet::read(ca);
        });
        const auto restore = qScopeGuard([&gate] {
            gate.release();
            setLumvarenTrustReader({});
        });
        startLumvarenTrust();
        TaskWatch<ApiResponse<Json>> call(client->request<Json>(QStringLiteral("/ping")));
        drainEvents();
        QVERIFY(!call.done());
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 0);

        gate.release();
        QVERIFY(settle([&] { return call.done(); }));
        QCOMPARE(call.value()->code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        QCOMPARE(reads.loadRelaxed(), 1);
    }

    // Three hung attempts, then an answer: the delays are 2, 4 and 6 s.
    void retriesAfterGrowingDelays()
    {
        FakeClock clock;
        peer->setFault(QStringLiteral("GET /ping"), hangs(3));
        auto r = launchTask(client->request<Json>(QStringLiteral("/ping")));
        const std::chrono::milliseconds delays[] = {2000ms, 4000ms, 6000ms};
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), attempt);
            clock.advance(29999ms);
            QVERIFY(!r->has_value());
            clock.advance(1ms); // the attempt's time is up
            clock.advance(delays[attempt - 1] - 1ms);
            QCOMPARE(peer->count(QStringLiteral("GET /ping")), attempt);
            clock.advance(1ms);
        }
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 4);
        QVERIFY(!NetworkManager::instance().lastFailure());
    }

    // A client freed while a call waits (for its retry, or for the answer)
    // ends that call with a cancellation: nothing more is sent, nothing of
    // the freed client is touched.
    void callsOfAFreedClientEnd_data()
    {
        QTest::addColumn<bool>("duringRetryWait");
        QTest::newRow("waiting for the retry") << true;
        QTest::newRow("waiting for the answer") << false;
    }
    void callsOfAFreedClientEnd()
    {
        QFETCH(bool, duringRetryWait);
        FakeClock clock;
        peer->setFault(QStringLiteral("GET /ping"), hangs(1));
        auto r = launchTask(client->request<Json>(QStringLiteral("/ping")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        if (duringRetryWait)
            clock.advance(30000ms); // the attempt's time is up; the retry waits 2 s
        dropClient();
        clock.advance(30000ms);
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, -1);
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        makeClient(); // for cleanup
    }

    void fourTimeoutsGiveOneReport()
    {
        FakeClock clock;
        LogCapture logs;
        peer->setFault(QStringLiteral("GET /ping"), hangs(-1));
        auto r = launchTask(client->request<Json>(QStringLiteral("/ping")));
        for (int i = 0; i < 4 && !r->has_value(); ++i) {
            QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), i + 1);
            clock.advance(30000ms);
            clock.advance(std::chrono::milliseconds(2000 * (i + 1)));
        }
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, 408);
        QCOMPARE((*r)->message, QStringLiteral("Request timeout"));
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 4);
        const auto failure = NetworkManager::instance().lastFailure();
        QVERIFY(failure);
        QVERIFY(failure->reason == DiscoveryFailureReason::serverUnreachable);
        QCOMPARE(failure->detail, QStringLiteral("Request timeout after 4 attempts"));
        QCOMPARE(logs.lines(QStringLiteral("NetworkManager")).filter(QStringLiteral("failure recorded")).size(), 1);
    }

    void noRetryStillCountsTheBudget()
    {
        FakeClock clock;
        peer->setFault(QStringLiteral("POST /echo"), hangs(-1));
        RequestOptions o;
        o.retry = false;
        o.body = Json{{"name", "x"}};
        auto r = launchTask(client->request<Json>(QStringLiteral("/echo"), {}, QStringLiteral("POST"), o));
        QTRY_COMPARE(peer->count(QStringLiteral("POST /echo")), 1);
        clock.advance(30000ms);
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, 408);
        QCOMPARE(NetworkManager::instance().lastFailure()->detail, QStringLiteral("Request timeout after 4 attempts"));
        clock.advance(60000ms);
        QCOMPARE(peer->count(QStringLiteral("POST /echo")), 1);
    }

    // A reset early in an attempt is sent again at once over a new pool with
    // the time that is left; a reset near the end waits for the retry.
    // A body cut off 1 s into an attempt: sent again at once over a new
    // pool, on a new connection, with the 29 s that are left of the attempt.
    void brokenEarlyIsResentAtOnce()
    {
        FakeClock clock;
        PeerFault cut;
        cut.delayMs = 1000;
        cut.truncateAt = 4;
        peer->setSequence(QStringLiteral("GET /ping"), {cut, PeerFault::hanging(), PeerFault()});
        QPointer<PooledHttpClient> first = PooledHttpClient::shared();
        auto r = launchTask(client->request<Json>(QStringLiteral("/ping")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        clock.advance(1000ms);
        QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), 2); // no wait
        QVERIFY(!first || first->isRetired());
        const auto seen = peer->requests();
        QVERIFY(seen.at(0).connection != seen.at(1).connection);
        // The re-send's limit is what was left: 29 s, then the usual 2 s delay.
        clock.advance(28999ms);
        QVERIFY(!r->has_value());
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 2);
        clock.advance(1ms);
        clock.advance(2000ms);
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 3);
    }

    // Cut off at 29 s: too little time is left, so it waits for the retry.
    void brokenLateWaitsForTheRetry()
    {
        FakeClock clock;
        PeerFault cut;
        cut.delayMs = 29000;
        cut.truncateAt = 4;
        peer->setSequence(QStringLiteral("GET /ping"), {cut, PeerFault()});
        auto r = launchTask(client->request<Json>(QStringLiteral("/ping")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        clock.advance(29000ms);
        QTRY_COMPARE(PooledHttpClient::shared()->inFlight(), 0); // the break reached the client
        settle();
        QVERIFY(!r->has_value());
        clock.advance(1999ms);
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        clock.advance(1ms);
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /ping")), 2);
    }

    // The wire sees no more than the pipeline's attempts. A write that must
    // not be repeated reaches a resetting server once; a default call at
    // most five times (the fresh-connection re-send and three retries). A
    // reset is the connection's own failure, reported with its message.
    void resetsReachTheWireOncePerAttempt_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<int>("attempts");
        QTest::newRow("write, no retry") << "POST" << false << 1;
        QTest::newRow("write, default budget") << "POST" << true << 5;
        QTest::newRow("read, default budget") << "GET" << true << 5;
    }

    void resetsReachTheWireOncePerAttempt()
    {
        QFETCH(QString, method);
        QFETCH(bool, retry);
        QFETCH(int, attempts);
        FakeClock clock;
        const QString path = method == QLatin1String("GET") ? QStringLiteral("/ping") : QStringLiteral("/echo");
        const QString key = method + QLatin1Char(' ') + path;
        peer->setFault(key, PeerFault::reset());
        RequestOptions o;
        o.retry = retry;
        if (method == QLatin1String("POST"))
            o.body = Json{{"name", "x"}};
        auto r = launchTask(client->request<Json>(path, {}, method, o));
        for (int delay = 2000; delay <= 6000 && retry; delay += 2000) {
            QTRY_COMPARE(PooledHttpClient::inFlightEverywhere(), 0);
            settle();
            clock.advance(std::chrono::milliseconds(delay));
        }
        QTRY_VERIFY(r->has_value());
        QVERIFY2((*r)->code == -1, qPrintable((*r)->message));
        QVERIFY((*r)->message.startsWith(QStringLiteral("Network error: ")));
        settle();
        // A request without a body may be re-sent by Qt; those sends count
        // as attempts, so the wire still sees no more than the budget.
        if (o.body)
            QCOMPARE(peer->count(key), attempts);
        else
            QVERIFY2(peer->count(key) <= attempts, qPrintable(QString::number(peer->count(key))));
        for (const PeerRequest &seen : peer->requests())
            QCOMPARE(seen.body, o.body ? QByteArray(R"({"name":"x"})") : QByteArray());
        const auto failure = NetworkManager::instance().lastFailure();
        QVERIFY(failure);
        QVERIFY(failure->reason == DiscoveryFailureReason::noNetwork);
        QCOMPARE(QStringLiteral("Network error: ") + failure->detail.value_or(QString()), (*r)->message);
    }

    // A connection that closes mid-answer, or a server that does not speak
    // HTTP (Qt reads its answer as a connection closed before the answer),
    // is the network's failure, told with its own message; nothing timed out.
    void brokenExchangesAreNetworkFailures_data()
    {
        QTest::addColumn<PeerFault>("fault");
        PeerFault cut;
        cut.truncateAt = 3;
        QTest::newRow("closed mid-body") << cut;
        PeerFault garbage;
        garbage.rawHead = QByteArrayLiteral("SSH-2.0-not-http\r\n\r\n");
        garbage.close = true;
        QTest::newRow("not HTTP") << garbage;
    }

    void brokenExchangesAreNetworkFailures()
    {
        QFETCH(PeerFault, fault);
        peer->setFault(QStringLiteral("GET /ping"), fault);
        RequestOptions o;
        o.retry = false;
        auto r = launchTask(client->request<Json>(QStringLiteral("/ping"), {}, QStringLiteral("GET"), o));
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, -1);
        QVERIFY2((*r)->message.startsWith(QStringLiteral("Network error: ")), qPrintable((*r)->message));
        QVERIFY(!(*r)->message.contains(QStringLiteral("timeout"), Qt::CaseInsensitive));
        const auto failure = NetworkManager::instance().lastFailure();
        QVERIFY(failure);
        QVERIFY(failure->reason == DiscoveryFailureReason::noNetwork);
        QCOMPARE(QStringLiteral("Network error: ") + failure->detail.value_or(QString()), (*r)->message);
    }

    // A call sent at most once (it creates an account or a device) is
    // neither re-sent on a fresh connection nor retried once its body may
    // have reached the server: the server may have acted on it.
    void sentAtMostOnceAfterItsBodyLeft_data()
    {
        QTest::addColumn<bool>("hang");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("connection reset after the request") << false << -1 << "noNetwork";
        QTest::newRow("no answer to the request") << true << 408 << "serverUnreachable";
    }

    void sentAtMostOnceAfterItsBodyLeft()
    {
        QFETCH(bool, hang);
        QFETCH(int, code);
        QFETCH(QString, reason);
        FakeClock clock;
        peer->setFault(QStringLiteral("POST /echo"), hang ? PeerFault::hanging() : PeerFault::reset());
        RequestOptions o;
        o.sentAtMostOnce = true;
        o.body = Json{{"name", "x"}};
        auto r = launchTask(client->request<Json>(QStringLiteral("/echo"), {}, QStringLiteral("POST"), o));
        QTRY_COMPARE(peer->count(QStringLiteral("POST /echo")), 1);
        if (hang) {
            settle();
            clock.advance(30000ms);
        }
        QTRY_VERIFY(r->has_value());
        QVERIFY2((*r)->code == code, qPrintable((*r)->message));
        for (int delay = 2000; delay <= 6000; delay += 2000) {
            QTRY_COMPARE(PooledHttpClient::inFlightEverywhere(), 0);
            settle();
            clock.advance(std::chrono::milliseconds(delay) + 30000ms);
        }
        settle();
        QCOMPARE(peer->count(QStringLiteral("POST /echo")), 1);
        // One attempt made, and said so.
        const auto failure = NetworkManager::instance().lastFailure();
        QVERIFY(failure);
        QCOMPARE(toString(failure->reason), QStringLiteral("DiscoveryFailureReason.") + reason);
        if (hang)
            QCOMPARE(failure->detail.value_or(QString()), QStringLiteral("Request timeout after 1 attempt"));
    }

    // A quick call has 8 s attempts and one retry; once its entry was
    // abandoned on this endpoint, the next quick call has none.
    void quickCallBudget()
    {
        FakeClock clock;
        client->setToken(QString::fromLatin1(kToken));
        client->beginBootstrapWindow();
        client->releaseBootstrapWaiters();
        peer->setFault(QStringLiteral("GET /member"), hangs(-1));
        RequestOptions o = auth();
        o.quick = true;
        auto first = launchTask(client->request<Json>(QStringLiteral("/member"), {}, QStringLiteral("GET"), o));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /member")), 1);
        clock.advance(7999ms);
        QVERIFY(!first->has_value());
        clock.advance(1ms);
        clock.advance(2000ms);
        QTRY_COMPARE(peer->count(QStringLiteral("GET /member")), 2);
        clock.advance(8000ms);
        QTRY_VERIFY(first->has_value());
        QCOMPARE((*first)->code, 408);
        QCOMPARE(client->abandoned().value(QStringLiteral("GET /member")), QStringLiteral("https://api.lumvaren.test/v1"));

        auto second = launchTask(client->request<Json>(QStringLiteral("/member"), {}, QStringLiteral("GET"), o));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /member")), 3);
        clock.advance(8000ms);
        QTRY_VERIFY(second->has_value());
        QCOMPARE((*second)->code, 408);
        clock.advance(60000ms);
        settle();
        QCOMPARE(peer->count(QStringLiteral("GET /member")), 3);
        client->endBootstrapWindow();
    }

    // Every attempt has its own 10 s to get its connection set up, also a
    // retry that would wait behind a connection that never gets there: four
    // attempts of 10 s and 12 s of delays.
    // A call sent at most once is retried the same way: nothing left.
    void everyAttemptHasItsConnectionLimit_data()
    {
        QTest::addColumn<bool>("blackHole");
        QTest::addColumn<bool>("sentAtMostOnce");
        QTest::newRow("stalled handshake") << false << false;
        QTest::newRow("black hole") << true << false;
        QTest::newRow("stalled handshake, a call sent at most once") << false << true;
    }

    void everyAttemptHasItsConnectionLimit()
    {
        QFETCH(bool, blackHole);
        QFETCH(bool, sentAtMostOnce);
        FakeClock clock;
        peer->setHostRule(QStringLiteral("api.lumvaren.test"),
                          blackHole ? PeerHostRule::BlackHole : PeerHostRule::StallHandshake);
        const auto start = clock.monotonicNow();
        RequestOptions o;
        o.sentAtMostOnce = sentAtMostOnce;
        if (sentAtMostOnce)
            o.body = Json{{"name", "x"}};
        auto r = launchTask(client->request<Json>(sentAtMostOnce ? QStringLiteral("/echo") : QStringLiteral("/ping"), {},
                                                  sentAtMostOnce ? QStringLiteral("POST") : QStringLiteral("GET"), o));
        for (int i = 0; i < 4; ++i) {
            QTRY_COMPARE(PooledHttpClient::inFlightEverywhere(), 1);
            settle();
            clock.advance(9999ms);
            settle();
            QCOMPARE(PooledHttpClient::inFlightEverywhere(), 1);
            clock.advance(1ms);
            QTRY_COMPARE(PooledHttpClient::inFlightEverywhere(), 0);
            settle();
            if (i < 3)
                clock.advance(std::chrono::milliseconds(2000 * (i + 1)));
        }
        QTRY_VERIFY(r->has_value());
        QCOMPARE(clock.monotonicNow() - start, 52000ms);
        QCOMPARE((*r)->code, -1);
        QCOMPARE((*r)->message, QStringLiteral("Network error: HTTP connection timed out after 10 s"));
    }

    // An answer over the bound is an invalid response, whether its length is
    // told up front or it comes in chunks.
    void oversizedAnswerIsInvalid_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("length told") << false;
        QTest::newRow("chunked") << true;
    }

    void oversizedAnswerIsInvalid()
    {
        QFETCH(bool, chunked);
        const QByteArray body =
            QByteArray(R"({"code":0,"message":")") + QByteArray(ApiClient::kMaxAnswerBytes, 'x') + QByteArray(R"("})");
        const auto r = pingAnsweredWith(body, chunked);
        QCOMPARE(r.code, 500);
        QCOMPARE(r.message, QStringLiteral("Invalid response format from server"));
    }

    // An answer of exactly the bound is read whole, in one piece or in many.
    void answerAtTheBoundIsRead_data() { oversizedAnswerIsInvalid_data(); }

    void answerAtTheBoundIsRead()
    {
        QFETCH(bool, chunked);
        const QByteArray head = QByteArrayLiteral("{\"code\":0,\"message\":\"");
        const QByteArray tail = QByteArrayLiteral("\"}");
        const qsizetype filler = ApiClient::kMaxAnswerBytes - head.size() - tail.size();
        const QByteArray body = head + QByteArray(filler, 'x') + tail;
        QCOMPARE(body.size(), ApiClient::kMaxAnswerBytes);
        const auto r = pingAnsweredWith(body, chunked);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.message.size(), filler);
    }

    // A body that drips slower than the attempt's limit is a time-out: the
    // limit covers the whole answer, not only silence.
    void slowBodyIsATimeout()
    {
        FakeClock clock;
        PeerFault drip;
        drip.rawBody = QByteArray(R"({"code":0,"message":")") + QByteArray(500, 'x') + QByteArray(R"("})");
        drip.contentType = QByteArrayLiteral("application/json");
        drip.drip = PeerDrip{10, std::chrono::milliseconds(1000)};
        RequestOptions o;
        o.retry = false;
        peer->setFault(QStringLiteral("GET /ping"), drip);
        auto r = launchTask(client->request<Json>(QStringLiteral("/ping"), {}, QStringLiteral("GET"), o));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        for (int i = 0; i < 30 && !r->has_value(); ++i)
            clock.advance(1000ms);
        QTRY_VERIFY(r->has_value());
        QCOMPARE((*r)->code, 408);
    }

    // A redirect is never followed: the answer is read as it is, and the
    // token never reaches the other origin or plain http.
    void redirectsAreNotFollowed_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("other origin") << "https://elsewhere.lumvaren.test/v1/member";
        QTest::newRow("plain http") << "http://api.lumvaren.test/v1/member";
        QTest::newRow("same origin") << "https://api.lumvaren.test/v1/ping";
    }

    void redirectsAreNotFollowed()
    {
        QFETCH(QString, location);
        client->setToken(QString::fromLatin1(kToken));
        PeerFault moved;
        moved.status = 302;
        moved.headers.append({QByteArrayLiteral("Location"), location.toUtf8()});
        moved.rawBody = QByteArrayLiteral("moved");
        peer->setFault(QStringLiteral("GET /member"), moved);
        const auto r = get(QStringLiteral("/member"), auth());
        QCOMPARE(r.code, 500);
        QCOMPARE(r.message, QStringLiteral("Invalid response format from server"));
        QCOMPARE(peer->requests().size(), 1);
        QVERIFY(peer->plainHttpRequests().isEmpty());
        settle();
        QCOMPARE(peer->requests().size(), 1);
    }

    // Outside the bootstrap window a background call makes an entry that a
    // foreground twin joins: one exchange at the peer.
    void twinsShareOneExchange()
    {
        FakeClock clock;
        PeerFault slow;
        slow.delayMs = 500;
        peer->setFault(QStringLiteral("GET /public/server"), slow);
        RequestOptions background;
        background.background = true;
        auto a = launchTask(client->request<Json>(QStringLiteral("/public/server"), {}, QStringLiteral("GET"), background));
        auto b = launchTask(client->request<Json>(QStringLiteral("/public/server")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /public/server")), 1);
        clock.advance(500ms);
        QTRY_VERIFY(a->has_value() && b->has_value());
        QCOMPARE((*b)->code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 1);

        // Without a background call both go to the network.
        clock.advance(31000ms);
        auto c = launchTask(client->request<Json>(QStringLiteral("/public/server")));
        auto d = launchTask(client->request<Json>(QStringLiteral("/public/server")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /public/server")), 3);
        clock.advance(500ms);
        QTRY_VERIFY(c->has_value() && d->has_value());
    }

    // A twin whose reader refuses the shared body does not keep the entry
    // nor answer from it: it sends its own request, and a later twin that
    // can read it goes to the network again rather than to the refused entry.
    void joinedBodyTheTwinCannotReadIsNotKept()
    {
        FakeClock clock;
        PeerFault slow;
        slow.delayMs = 500;
        peer->setFault(QStringLiteral("GET /public/server"), slow);
        RequestOptions background;
        background.background = true;
        auto first = launchTask(client->request<Json>(QStringLiteral("/public/server"), {}, QStringLiteral("GET"), background));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /public/server")), 1);
        const std::function<int(const Json &)> refuses = [](const Json &) -> int {
            throw ClientError(ClientError::Kind::Format, QStringLiteral("not a count"));
        };
        auto twin = launchTask(client->request<int>(QStringLiteral("/public/server"), refuses));
        clock.advance(500ms);
        QTRY_VERIFY(first->has_value());
        QCOMPARE((*first)->code, 0);
        // The twin's own request: the same answer, refused by its reader.
        QTRY_COMPARE(peer->count(QStringLiteral("GET /public/server")), 2);
        clock.advance(500ms);
        QTRY_VERIFY(twin->has_value());
        QCOMPARE((*twin)->code, 500);
        QCOMPARE((*twin)->message, QStringLiteral("Invalid response format from server"));
        auto after = launchTask(client->request<Json>(QStringLiteral("/public/server")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /public/server")), 3);
        clock.advance(500ms);
        QTRY_VERIFY(after->has_value());
        QCOMPARE((*after)->code, 0);
    }

    void tokenChangeDropsUserEntriesOnly()
    {
        client->setToken(QString::fromLatin1(kToken));
        client->beginBootstrapWindow();
        client->releaseBootstrapWaiters();
        QCOMPARE(get(QStringLiteral("/member"), auth()).code, 0);
        QCOMPARE(get(QStringLiteral("/public/server")).code, 0);
        QCOMPARE(get(QStringLiteral("/member"), auth()).code, 0);
        QCOMPARE(get(QStringLiteral("/public/server")).code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /member")), 1);
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 1);

        const qint64 generation = client->cacheGeneration();
        client->setToken(QStringLiteral("SECRET-token-2"));
        QVERIFY(client->cacheGeneration() > generation);
        QCOMPARE(get(QStringLiteral("/member"), auth()).code, 0);
        QCOMPARE(get(QStringLiteral("/public/server")).code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /member")), 2);
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 1);

        // A write closes the window: nothing is cached afterwards.
        RequestOptions write;
        write.body = Json{{"name", "x"}};
        auto w = launchTask(client->request<Json>(QStringLiteral("/echo"), {}, QStringLiteral("POST"), write));
        QTRY_VERIFY(w->has_value());
        QVERIFY(!client->isBootstrapWindowOpen());
        QVERIFY(!client->hasPending(QStringLiteral("GET /member")));
        QCOMPARE(get(QStringLiteral("/member"), auth()).code, 0);
        QCOMPARE(get(QStringLiteral("/member"), auth()).code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /member")), 4);
        client->endBootstrapWindow();
    }

    void cacheKeys_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("key");
        QTest::newRow("member") << "get" << "/member" << QByteArray() << "GET /member";
        QTest::newRow("products, empty body") << "POST" << "/public/product" << QByteArray("{}") << "POST /public/product";
        QTest::newRow("products, filtered") << "POST" << "/public/product" << QByteArray(R"({"a":1})") << "";
        QTest::newRow("write") << "POST" << "/member" << QByteArray() << "";
        QTest::newRow("key route") << "GET" << "/ed25519.pub" << QByteArray() << "GET /ed25519.pub";
    }

    void cacheKeys()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, key);
        std::optional<Json> b;
        if (!body.isEmpty())
            b = JsonText::parse(body);
        QCOMPARE(ApiClient::cacheKeyFor(method, path, b).value_or(QString()), key);
    }

    void staleEntriesAreNotServed()
    {
        FakeClock clock;
        client->beginBootstrapWindow();
        client->releaseBootstrapWaiters();
        PeerFault slow;
        slow.delayMs = 29000;
        slow.times = 1;
        peer->setFault(QStringLiteral("GET /public/server"), slow);
        auto a = launchTask(client->request<Json>(QStringLiteral("/public/server")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /public/server")), 1);
        clock.advance(29000ms);
        QTRY_VERIFY(a->has_value());
        clock.advance(2000ms); // made 31 s ago, finished 2 s ago
        QCOMPARE(get(QStringLiteral("/public/server")).code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 2);
        client->endBootstrapWindow();
    }

    // A failing twin shares its answer with those already waiting, and the
    // entry is gone for later calls.
    void failingTwinIsNotKept()
    {
        FakeClock clock;
        PeerFault fail;
        fail.code = 5;
        fail.message = QStringLiteral("busy");
        fail.delayMs = 100;
        fail.times = 1;
        peer->setFault(QStringLiteral("GET /public/server"), fail);
        RequestOptions background;
        background.background = true;
        auto a = launchTask(client->request<Json>(QStringLiteral("/public/server"), {}, QStringLiteral("GET"), background));
        auto b = launchTask(client->request<Json>(QStringLiteral("/public/server")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /public/server")), 1);
        clock.advance(100ms);
        QTRY_VERIFY(b->has_value());
        QCOMPARE((*b)->code, 5);
        QVERIFY(!client->hasPending(QStringLiteral("GET /public/server")));
    }

    // A twin waits for the call in flight at most 34 s, then sends its own.
    void twinWaitsAtMostTheJoinLimit()
    {
        FakeClock clock;
        client->beginBootstrapWindow();
        client->releaseBootstrapWaiters();
        peer->setFault(QStringLiteral("GET /public/server"), hangs(1));
        RequestOptions patient;
        patient.timeout = 60s;
        patient.retry = false;
        auto first = launchTask(client->request<Json>(QStringLiteral("/public/server"), {}, QStringLiteral("GET"), patient));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /public/server")), 1);
        auto twin = launchTask(client->request<Json>(QStringLiteral("/public/server")));
        settle();
        clock.advance(33999ms);
        settle();
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 1);
        clock.advance(1ms);
        QTRY_VERIFY(twin->has_value());
        QCOMPARE((*twin)->code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 2);
        clock.advance(30000ms);
        QTRY_VERIFY(first->has_value());
        client->endBootstrapWindow();
    }

    // While the bootstrap window waits for the start-up request, a cacheable
    // call waits too, no longer than 60 s after the window opened; a call
    // without a cache key goes at once.
    void callsWaitForTheBootstrap()
    {
        FakeClock clock;
        client->beginBootstrapWindow();
        clock.advance(10000ms);
        auto waiting = launchTask(client->request<Json>(QStringLiteral("/public/server")));
        auto uncached = launchTask(client->request<Json>(QStringLiteral("/ping")));
        QTRY_VERIFY(uncached->has_value());
        settle();
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 0);
        clock.advance(49999ms);
        settle();
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 0);
        clock.advance(1ms);
        QTRY_VERIFY(waiting->has_value());
        QCOMPARE((*waiting)->code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 1);
        client->endBootstrapWindow();
    }

    // Resetting the shared client by naming one that was already replaced
    // leaves the current one alone.
    void resetNamingAStaleClientDoesNothing()
    {
        PooledHttpClient *stale = PooledHttpClient::shared();
        PooledHttpClient::resetShared(stale);
        QPointer<PooledHttpClient> current = PooledHttpClient::shared();
        QVERIFY(current != stale);
        PooledHttpClient::resetShared(stale);
        QCOMPARE(PooledHttpClient::shared(), current.data());
        QVERIFY(!current->isRetired());
        PooledHttpClient::resetShared(current);
        QVERIFY(!current || current->isRetired());
    }

    // Connections are kept for the next request, and closed by Qt after 45 s
    // without one (a limit Qt times itself, on the real clock): every request
    // carries it, and two requests in a row share one connection.
    void keptConnectionsHaveTheIdleLimit()
    {
        QCOMPARE(PooledHttpClient::kIdleTimeout, std::chrono::seconds(45));
        for (int i = 0; i < 2; ++i) {
            QNetworkReply *reply = PooledHttpClient::shared()->send(QNetworkRequest(QUrl(client->baseUrl() + QStringLiteral("/ping"))), "GET");
            QTRY_VERIFY(reply->isFinished());
            QCOMPARE(reply->request().attribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute).toInt(), 45);
            reply->deleteLater();
        }
        QCOMPARE(peer->requests().size(), 2);
        QCOMPARE(peer->requests().at(1).connection, peer->requests().at(0).connection);
        QCOMPARE(peer->requests().at(1).indexOnConnection, 2);
    }

    void retiredClientClosesAfterItsLastRequest()
    {
        FakeClock clock;
        PeerFault slow;
        slow.delayMs = 1000;
        peer->setFault(QStringLiteral("GET /ping"), slow);
        PooledHttpClient *pool = PooledHttpClient::shared();
        QPointer<PooledHttpClient> watch(pool);
        auto a = launchTask(client->request<Json>(QStringLiteral("/ping")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), 1);
        PeerFault slower;
        slower.delayMs = 2000;
        peer->setFault(QStringLiteral("GET /ping"), slower);
        auto b = launchTask(client->request<Json>(QStringLiteral("/ping")));
        QTRY_COMPARE(peer->count(QStringLiteral("GET /ping")), 2);
        QCOMPARE(pool->inFlight(), 2);
        PooledHttpClient::resetShared(pool);
        PooledHttpClient::resetShared(pool); // a second reset naming it changes nothing
        QVERIFY(pool->isRetired());
        QVERIFY(!pool->isClosed());
        clock.advance(1000ms);
        QTRY_VERIFY(a->has_value());
        QVERIFY(watch && !watch->isClosed());
        clock.advance(1000ms);
        QTRY_VERIFY(b->has_value());
        QVERIFY(!watch || watch->isClosed());
        QCOMPARE((*b)->code, 0);
    }

    void tokenNeverLogged()
    {
        FakeClock clock;
        LogCapture logs;
        client->setToken(QString::fromLatin1(kToken));
        peer->setFault(QStringLiteral("GET /member"), hangs(-1));
        auto r = launchTask(client->request<Json>(QStringLiteral("/member"), {}, QStringLiteral("GET"), auth()));
        for (int i = 0; i < 4 && !r->has_value(); ++i) {
            QTRY_COMPARE(peer->count(QStringLiteral("GET /member")), i + 1);
            clock.advance(30000ms);
            clock.advance(std::chrono::milliseconds(2000 * (i + 1)));
        }
        QTRY_VERIFY(r->has_value());
        auto p = launchTask(client->request<Json>(QStringLiteral("/member"), {}, QStringLiteral("POST"), auth()));
        QTRY_VERIFY(p->has_value());
        QVERIFY(!logs.all().isEmpty());
        for (const QString &line : logs.all())
            QVERIFY2(!line.contains(QLatin1String("SECRET")), qPrintable(line));
    }
};

} // namespace tst_apiclient_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_apiclient_ns::TestApiClient)
#include "tst_apiclient.moc"
