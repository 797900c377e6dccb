// The bootstrap prefetch as discovery's probe, against the local backend
// (with the discovery tests' fixture): one POST "/bootstrap" at start-up, an
// endpoint without the route remembered for 24 h, a bootstrap that times out,
// and a memory that ends implausibly far in the future.
#include "discoveryfixture.h"
#include "testmain.h"

namespace tst_bootstrapprefetch_ns {

class TestBootstrapPrefetch : public QObject, public DiscoveryFixture
{
    Q_OBJECT

private slots:
    void init() { setUpFixture(); }
    void cleanup() { tearDownFixture(); }

    // ---- The bootstrap prefetch ----------------------------------------

    // Start-up against the peer: one POST "/bootstrap" asking for the
    // sections the session allows, whose answers serve the calls that follow.
    void startUpSendsOneBootstrap_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("no session") << false << QStringList{"ed25519_pub", "product", "server"};
        QTest::newRow("signed in") << true
                                   << QStringList{"ed25519_pub", "user", "member", "bonus", "notices_unread", "product", "server"};
    }

    void startUpSendsOneBootstrap()
    {
        QFETCH(bool, signedIn);
        QFETCH(QStringList, sections);
        persist("seed-0001");
        prefs->setInt(StorageKeys::seedPoolRefreshedAt(), clock->wallNow().millisecondsSinceEpoch());
        const QString host = TestHosts::seedHost(QStringLiteral("seed-0001"));
        peer->route(host, QStringLiteral("GET"), QStringLiteral("/public/server"), [](const PeerRequest &) {
            return PeerResponse::envelope(0, QStringLiteral("ok"), Json::array({Json{{"id", 7}}}));
        });
        peer->route(host, QStringLiteral("GET"), QStringLiteral("/member"), [](const PeerRequest &r) {
            if (r.header(QStringLiteral("Authorization")) != QLatin1String("Bearer SECRET-token-1"))
                return PeerResponse::envelope(401, QStringLiteral("Unauthorized"), nullptr, 401);
            return PeerResponse::envelope(0, QStringLiteral("ok"), Json{{"status", "active"}});
        });
        if (signedIn)
            client->setToken(QStringLiteral("SECRET-token-1"));
        QVERIFY(TaskWatch<>(nm().initialize()).done());

        client->beginBootstrapWindow();
        TaskWatch<bool> startUp(client->discoverWithBootstrap());
        QVERIFY(runToCompletion(*clock, startUp, drive()));
        QCOMPARE(startUp.value(), std::optional<bool>(true));
        client->releaseBootstrapWaiters();
        QCOMPARE(runLines().constLast(), QStringLiteral("========== Discovery Complete (Cached endpoint first) =========="));

        QCOMPARE(peer->count(QStringLiteral("POST /bootstrap")), 1);
        QCOMPARE(peer->count(QStringLiteral("GET /ed25519.pub")), 0);
        const PeerRequest bootstrap = peer->requests().constFirst();
        QCOMPARE(bootstrap.host, host);
        QCOMPARE(bootstrap.header(QStringLiteral("Authorization")).isEmpty(), !signedIn);
        QCOMPARE(bootstrap.header(QStringLiteral("X-Platform")), QStringLiteral("windows"));
        Json expected = Json::object();
        expected["sections"] = Json::array();
        for (const QString &s : sections)
            expected["sections"].push_back(s.toStdString());
        expected["product"] = Json::object();
        QCOMPARE(JsonText::toQString(*JsonText::parse(bootstrap.body)), JsonText::toQString(expected));

        // Served sections answer the calls that follow; the unserved ones
        // (the peer's 404s) are fetched separately in the background.
        QVERIFY(settle([&] { return peer->count(QStringLiteral("POST /public/product")) == 1; }));
        TaskWatch<ApiResponse<Json>> servers(client->request<Json>(QStringLiteral("/public/server")));
        QVERIFY(runToCompletion(*clock, servers, drive()));
        QCOMPARE(servers.value()->code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 0);
        QCOMPARE(peer->count(QStringLiteral("POST /public/product")), 1);
        QCOMPARE(peer->count(QStringLiteral("GET /member")), 0);
        QCOMPARE(client->lookupCached(QStringLiteral("GET /member")) != nullptr, signedIn);
        if (signedIn)
            QVERIFY(settle([&] { return peer->count(QStringLiteral("POST /user")) == 1; }));
        else
            QCOMPARE(peer->count(QStringLiteral("POST /user")), 0);
        client->endBootstrapWindow();
    }

    // A server without the route answers 404: the key check decides, the
    // endpoint is remembered for 24 h and the next starts send no
    // bootstrap; after the 24 h they do again.
    void endpointWithoutBootstrapRoute()
    {
        persist("seed-0001");
        prefs->setInt(StorageKeys::seedPoolRefreshedAt(), clock->wallNow().millisecondsSinceEpoch());
        arrange(R"({"faults": {"POST /bootstrap": {"status": 404}}})");
        QVERIFY(TaskWatch<>(nm().initialize()).done());
        const auto startUp = [&] {
            moreClients.push_back(std::make_unique<ApiClient>(nm())); // a new start; the memory is persisted
            TaskWatch<bool> run(moreClients.back()->discoverWithBootstrap());
            return runToCompletion(*clock, run, drive()) && run.value() == std::optional<bool>(true);
        };

        const qint64 before = clock->wallNow().millisecondsSinceEpoch();
        QVERIFY(startUp());
        QCOMPARE(peer->count(QStringLiteral("POST /bootstrap")), 1);
        QCOMPARE(peer->count(QStringLiteral("GET /ed25519.pub")), 1);
        QVERIFY(logHasInOrder({QStringLiteral("[Bootstrap] https://api.seed-0001.test/v1 has no bootstrap route - remembered for 24 h"),
                               QStringLiteral("[Cached-first] SUCCESS")}));
        const auto memory = JsonText::parse(stored(StorageKeys::bootstrapUnsupported()).value_or(QString()).toUtf8());
        QVERIFY(memory && memory->is_object());
        const qint64 ends = (*memory)["https://api.seed-0001.test/v1"].get<qint64>();
        QVERIFY(ends >= before + 86400000 && ends <= clock->wallNow().millisecondsSinceEpoch() + 86400000);

        clock->setWall(clock->wallNow() + std::chrono::hours(23));
        QVERIFY(startUp());
        QCOMPARE(peer->count(QStringLiteral("POST /bootstrap")), 1);
        QCOMPARE(peer->count(QStringLiteral("GET /ed25519.pub")), 2);

        clock->setWall(clock->wallNow() + std::chrono::hours(1) + 1s);
        QVERIFY(startUp());
        QCOMPARE(peer->count(QStringLiteral("POST /bootstrap")), 2);
    }

    // A bootstrap that times out: the endpoint goes without bootstrap for
    // the rest of the process and the key check gets 4 s.
    void bootstrapTimeOut()
    {
        persist("seed-0001");
        prefs->setInt(StorageKeys::seedPoolRefreshedAt(), clock->wallNow().millisecondsSinceEpoch());
        arrange(R"({"faults": {"POST /bootstrap": {"hang": true}, "GET /ed25519.pub": {"delay_ms": 5000, "times": 1}}})");
        QVERIFY(TaskWatch<>(nm().initialize()).done());
        TaskWatch<BootstrapResult> first(client->bootstrap(true));
        QVERIFY(runToCompletion(*clock, first, drive()));
        QVERIFY(!first.value()->verified); // the key answer came after 4 s
        QVERIFY(client->isNoBootstrapHost(endpointOf("seed-0001")));
        QVERIFY(!stored(StorageKeys::bootstrapUnsupported()));

        TaskWatch<BootstrapResult> second(client->bootstrap(true));
        QVERIFY(runToCompletion(*clock, second, drive()));
        QVERIFY(second.value()->verified);
        QCOMPARE(peer->count(QStringLiteral("POST /bootstrap")), 1);
    }

    void implausibleMemoryIsDropped()
    {
        const qint64 now = clock->wallNow().millisecondsSinceEpoch();
        const QString other = endpointOf("seed-0002");
        prefs->setString(StorageKeys::bootstrapUnsupported(),
                         QStringLiteral(R"({"%1":%2,"%3":%4,"bad":"x"})")
                             .arg(endpointOf("seed-0001"))
                             .arg(now + 25 * 3600000)
                             .arg(other)
                             .arg(now + 3600000));
        QVERIFY(!nm().hasNoBootstrapRoute(endpointOf("seed-0001")));
        QCOMPARE(messages(), QStringList{R"([Bootstrap] Dropping a "no bootstrap" memory that ends implausibly far in the future)"});
        QVERIFY(nm().hasNoBootstrapRoute(other));
        QCOMPARE(nm().loadNoBootstrapMemory().keys(), QStringList{other});
    }
};

} // namespace tst_bootstrapprefetch_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_bootstrapprefetch_ns::TestBootstrapPrefetch)
#include "tst_bootstrapprefetch.moc"
