// Whole discovery runs against the local backend: the ways a run ends (the
// endpoint at hand, the first starts, the listed seeds, the fallbacks, the
// persisted pool) read from the NetworkManager log as the run writes it, from
// its opening line to its closing one, and the state the run leaves; runs
// that overlap; what step 1 makes of the network.
#include "discoveryfixture.h"
#include "testmain.h"

namespace tst_discoveryruns_ns {

class TestDiscoveryRuns : public QObject, public DiscoveryFixture
{
    Q_OBJECT

private slots:
    void init() { setUpFixture(); }
    void cleanup() { tearDownFixture(); }

    // ---- The ways a run ends -------------------------------------------

    // A cached endpoint that has not answered within 1.5 s gets the fallback
    // list verified beside it; one that answers in time does not.
    void slowCachedEndpointStartsTheFallbacks_data()
    {
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<bool>("fallbacksVerified");
        QTest::newRow("answers at 1.499 s") << 1499 << false;
        QTest::newRow("answers at 1.501 s") << 1501 << true;
    }

    void slowCachedEndpointStartsTheFallbacks()
    {
        QFETCH(int, answerMs);
        QFETCH(bool, fallbacksVerified);
        persist("seed-0001");
        QVERIFY(TaskWatch<>(nm().initialize()).done());
        const EndpointProbe answersLate = [answerMs](QString) -> QCoro::Task<bool> {
            co_await Async::delay(std::chrono::milliseconds(answerMs));
            co_return true;
        };
        QVERIFY(discover(answersLate));
        QCOMPARE(runLines().constLast(), QStringLiteral("========== Discovery Complete (Cached endpoint first) =========="));
        QCOMPARE(logContains(QStringLiteral("[Cached-first] Cached endpoint is slow, pre-verifying the fallback list in parallel")),
                 fallbacksVerified);
        QCOMPARE(nm().endpointText(), endpointOf("seed-0001"));
    }

    // The persisted endpoint answers: nothing public is read, and the
    // seed-pool refresh follows 10 s later unless it ran within 24 h.
    void persistedEndpointAnswers_data()
    {
        QTest::addColumn<qint64>("refreshedHoursAgo"); // -1: never
        QTest::addColumn<bool>("refreshDue");
        QTest::newRow("never refreshed") << qint64(-1) << true;
        QTest::newRow("refreshed 2 h ago") << qint64(2) << false;
        QTest::newRow("refreshed 25 h ago") << qint64(25) << true;
    }

    void persistedEndpointAnswers()
    {
        QFETCH(qint64, refreshedHoursAgo);
        QFETCH(bool, refreshDue);
        persist("seed-0001");
        const qint64 now = clock->wallNow().millisecondsSinceEpoch();
        if (refreshedHoursAgo >= 0)
            prefs->setInt(StorageKeys::seedPoolRefreshedAt(), now - refreshedHoursAgo * 3600000);
        QVERIFY(TaskWatch<>(nm().initialize()).done());

        QVERIFY(discover({}, heldDrive()));
        QCOMPARE(messages(), (QStringList{
                                 kOpening,
                                 QStringLiteral("[Cached-first] Asking the cached endpoint before any signpost: ") + endpointOf("seed-0001"),
                                 QStringLiteral("App open count: 1 (bypass threshold: 20)"),
                                 QStringLiteral("[Cached-first] SUCCESS - cached endpoint answered the start-up request"),
                             } + (refreshDue ? QStringList() : QStringList{QStringLiteral("[Seed pool] Last refresh 2.0 h ago - not due")})
                                 + QStringList{QStringLiteral("========== Discovery Complete (Cached endpoint first) ==========")}));
        QCOMPARE(nm().endpointText(), endpointOf("seed-0001"));
        QCOMPARE(nm().statusName(), QStringLiteral("connected"));
        QVERIFY(!nm().isUnavailable());
        QCOMPARE(publicHostsReached(), QStringList());
        QCOMPARE(nm().isRefreshScheduled(), refreshDue);

        // Nothing happens before the 10 s are up; then the refresh reads the
        // signpost and the seed list and keeps the trusted raw file.
        clock->advance(9900ms);
        settleQuiet(100ms);
        QCOMPARE(publicHostsReached(), QStringList());
        TaskWatch<> rest(Async::delay(60s));
        QVERIFY(runToCompletion(*clock, rest, heldDrive()));
        if (!refreshDue) {
            QCOMPARE(publicHostsReached(), QStringList());
            return;
        }
        QVERIFY(publicHostsReached().contains(TestHosts::signpostHost()));
        QVERIFY(!publicHostsReached().contains(TestHosts::traceHost()));
        QVERIFY(logHasInOrder({QStringLiteral("[Seed pool] Background refresh (at most once per 24 h)..."),
                               QStringLiteral("[Seed pool] Refreshed via [raw file via signpost]")}));
        QCOMPARE(stored(StorageKeys::seedPoolCache()), seed("seed-0002") + QLatin1Char('\n') + seed("seed-0001"));
        QCOMPARE(prefs->getInt(StorageKeys::seedPoolRefreshedAt()),
                 std::optional<qint64>(now + 10000));
    }

    // The first starts go to the initial endpoint; a persisted endpoint that
    // fails is forgotten when the initial one verifies; from the 20th
    // counted start on, the public sources are read.
    void firstStarts_data()
    {
        QTest::addColumn<QString>("persisted");
        QTest::addColumn<qint64>("countedBefore");
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("seedKept");
        QTest::newRow("very first start") << "" << qint64(0)
                                          << "========== Discovery Bypassed (Initial Endpoint Verified) =========="
                                          << "https://api.lumvaren.test/v1" << false;
        QTest::newRow("persisted fails, initial verifies")
            << "seed-0002" << qint64(5) << "========== Discovery Bypassed (Initial Endpoint Verified) =========="
            << "https://api.lumvaren.test/v1" << false;
        QTest::newRow("20th start reads the sources") << "" << qint64(19) << kEnded << endpointOf("seed-0001") << true;
    }

    void firstStarts()
    {
        QFETCH(QString, persisted);
        QFETCH(qint64, countedBefore);
        QFETCH(QString, closing);
        QFETCH(QString, endpoint);
        QFETCH(bool, seedKept);
        if (!persisted.isEmpty())
            persist(persisted.toLatin1().constData());
        countedStarts(countedBefore);
        QVERIFY(TaskWatch<>(nm().initialize()).done());

        QVERIFY(discover());
        QCOMPARE(runLines().constLast(), closing);
        QCOMPARE(nm().endpointText(), endpoint);
        QCOMPARE(prefs->getInt(StorageKeys::appOpenCount()), countedBefore + 1);
        QCOMPARE(stored(StorageKeys::apiEndpointEncoded()).has_value(), seedKept);
        if (closing == kEnded) {
            QVERIFY(!logContains(QStringLiteral("Bypassing")));
            QCOMPARE(publicHostsReached().size(), 9);
        } else {
            QCOMPARE(publicHostsReached(), QStringList());
            QCOMPARE(logContains(QStringLiteral("Cached endpoint failed its probe and the initial endpoint verified")),
                     !persisted.isEmpty());
        }
    }

    // The whole log of a run that reads every source and verifies a listed
    // seed, as the run frames it.
    void primaryRunLog()
    {
        countedStarts(40);
        QStringList events;
        connect(&nm(), &NetworkManager::statusEvent, this, [&](NetworkStatus s) { events << toString(s); });
        connect(&nm(), &NetworkManager::progressEvent, this,
                [&](const DiscoveryProgress &p) { events << toString(p.step) + QLatin1Char(' ') + p.detail; });
        QVERIFY(discover());
        disconnect(&nm(), nullptr, this, nullptr);
        QCOMPARE(events, (QStringList{"NetworkStatus.discovering",
                                      "DiscoveryStepType.detectingNetwork started", "DiscoveryStepType.detectingNetwork done",
                                      "DiscoveryStepType.checkingPermission started", "DiscoveryStepType.checkingPermission done",
                                      "DiscoveryStepType.testingCloudflare started", "DiscoveryStepType.testingCloudflare done",
                                      "DiscoveryStepType.testingBitly started", "DiscoveryStepType.testingBitly done",
                                      "DiscoveryStepType.testingGithub started", "DiscoveryStepType.testingGithub done",
                                      "NetworkStatus.connected"}));
        const QString raw = QStringLiteral("https://raw.content.test") + kSignpostTarget;
        QStringList expected{
            kOpening,
            QStringLiteral("App open count: 41 (bypass threshold: 20)"),
            QStringLiteral("[Fallback] Pre-verifying 3 fallback endpoint(s) in background..."),
            QStringLiteral("[Step 1/7] Detecting network connection type..."),
            QStringLiteral("[Step 1/7] SUCCESS - Network type: WiFi"),
            QStringLiteral("[Step 2/7] Checking network permission..."),
            QStringLiteral("[Step 2/7] SUCCESS - Permission granted"),
            QStringLiteral("[Step 3/7] Testing Cloudflare CDN connectivity..."),
            QStringLiteral("[Step 3/7] URL: https://trace.sources.test/cdn-cgi/trace"),
            QStringLiteral("[Step 3/7] SUCCESS - Location: NL (AMS)"),
            QStringLiteral("[Step 4/7] Testing short.sources.test and getting redirect URL..."),
            QStringLiteral("[Step 4/7] URL: https://short.sources.test/seeds"),
            QStringLiteral("[Step 4/7] Raw redirect URL: ") + raw,
            QStringLiteral("[Step 4/7] Parsed GitHub URL:"),
            QStringLiteral("[Step 4/7]   Org: lumvaren"),
            QStringLiteral("[Step 4/7]   Repo: seeds"),
            QStringLiteral("[Step 4/7]   Branch: main"),
            QStringLiteral("[Step 4/7]   File: list/seeds.txt"),
            QStringLiteral("[Step 4/7] SUCCESS - Redirect URL: ") + raw,
            QStringLiteral("[Step 4/7] Parsed - Org: lumvaren, Repo: seeds, Branch: main, File: list/seeds.txt"),
            QStringLiteral("[Step 5/7] Testing GitHub content access..."),
            QStringLiteral("[Step 5/7] Trying [raw file via signpost]: ") + raw,
            QStringLiteral("[Step 5/7] Trying [CDN cdn.sources.test]: https://cdn.sources.test/gh/lumvaren/seeds@main/list/seeds.txt"),
        };
        for (const QString &host : TestHosts::mirrorHosts())
            expected << QStringLiteral("[Step 5/7] Trying [mirror %1]: https://%1/%2").arg(host, TestHosts::rawUrl());
        expected << QStringLiteral("[Step 5/7] SUCCESS via [raw file via signpost]")
                 << QStringLiteral("[Step 5/7] SUCCESS - Content fetched via: raw file via signpost")
                 << QStringLiteral("[Step 5/7] Content length: 37 bytes")
                 << QStringLiteral("[Step 5/7] Content: # seed list\nc2VlZC0wMDAy\nc2VlZC0wMDAx")
                 << QStringLiteral("[Step 6/7] Discovering API endpoint...")
                 << QStringLiteral("[Step 6/7] 3 candidate seed(s) from GitHub content")
                 << QStringLiteral("[Step 7/7] Verifying 3 candidate(s) concurrently...")
                 << QStringLiteral("[Step 6/7] Skipping undecodable seed")
                 << QStringLiteral("[Step 7/7] SUCCESS - Endpoint verified")
                 << QStringLiteral("[Step 7/7] Endpoint saved to cache")
                 << QStringLiteral("========== Discovery Complete (Primary) ==========")
                 << kEnded;
        // Probe answers and the fallbacks' pre-verification interleave with
        // the steps as the network has them; everything else is in order.
        QCOMPARE(runLines(), expected);
        QVERIFY(logHasInOrder({QStringLiteral("[Step 7/7] c2VlZC0wMDAx -> verified")}));
        QCOMPARE(nm().endpointText(), endpointOf("seed-0001"));
        QCOMPARE(stored(StorageKeys::apiEndpointEncoded()), seed("seed-0001"));
        QCOMPARE(stored(StorageKeys::seedPoolCache()), seed("seed-0002") + QLatin1Char('\n') + seed("seed-0001"));
        QVERIFY(!nm().lastFailure());
        QCOMPARE(nm().statusName(), QStringLiteral("connected"));
        // The raw file came through the signpost's target; the peer saw no
        // plain HTTP and no API header on any public read.
        QCOMPARE(peer->count(QStringLiteral("raw.content.test GET ") + kSignpostTarget), 1);
        QCOMPARE(peer->plainHttpRequests(), QStringList());
        for (const PeerRequest &r : peer->requests())
            QVERIFY2(r.header(QStringLiteral("X-Platform")).isEmpty(), qPrintable(r.hostRouteKey()));
    }

    // Runs that do not end on a listed seed: the fallbacks, the persisted
    // pool, and the reason a failing run ends with.
    void endings_data()
    {
        QTest::addColumn<QString>("arranged");
        QTest::addColumn<QString>("persisted");
        QTest::addColumn<QString>("pool");
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("failure");
        const QString failed = QStringLiteral("========== Discovery Complete (FAILED) - Reason: DiscoveryFailure(reason: "
                                              "DiscoveryFailureReason.%1) ==========");
        QTest::newRow("persisted fails, fallback verifies")
            << "sources refused" << "seed-0002" << ""
            << "========== Discovery Complete (Fallback) ==========" << endpointOf("fallback2") << "";
        QTest::newRow("persisted still answers at step 6")
            << "sources refused, persisted slow" << "seed-0001" << ""
            << "========== Discovery Complete (Cached) ==========" << endpointOf("seed-0001") << "";
        QTest::newRow("every source hangs")
            << "sources hang, fallbacks down" << "" << ""
            << failed.arg(QStringLiteral("githubBlocked, detail: GitHub/CDN unreachable")) << "" << "githubBlocked";
        QTest::newRow("nothing verifies")
            << "listed seeds down, fallbacks down" << "" << ""
            << failed.arg(QStringLiteral("serverUnreachable, detail: API server verification failed")) << "" << "serverUnreachable";
        QTest::newRow("trace page blocked, nothing verifies")
            << "trace refused, listed seeds down, fallbacks down" << "" << ""
            << failed.arg(QStringLiteral("cloudflareBlocked, detail: Cloudflare CDN unreachable")) << "" << "cloudflareBlocked";
        QTest::newRow("signpost blocked, nothing verifies")
            << "signpost refused, listed seeds down, fallbacks down" << "" << ""
            << failed.arg(QStringLiteral("bitlyBlocked, detail: short.sources.test unreachable")) << "" << "bitlyBlocked";
        QTest::newRow("only the persisted pool answers")
            << "sources refused, fallbacks down" << "" << "pooled-01,pooled-02"
            << "========== Discovery Complete (Persisted pool) ==========" << endpointOf("pooled-01") << "";
        QTest::newRow("no network") << "no network" << "seed-0002" << "" << kEnded << endpointOf("seed-0002") << "noNetwork";
        QTest::newRow("monitor fails, the name resolves")
            << "monitor fails" << "" << "" << kEnded << endpointOf("seed-0001") << "";
    }

    void endings()
    {
        QFETCH(QString, arranged);
        QFETCH(QString, persisted);
        QFETCH(QString, pool);
        QFETCH(QString, closing);
        QFETCH(QString, endpoint);
        QFETCH(QString, failure);
        countedStarts(40);
        if (!persisted.isEmpty())
            persist(persisted.toLatin1().constData());
        if (!pool.isEmpty()) {
            QStringList seeds;
            for (const QString &label : pool.split(QLatin1Char(',')))
                seeds << TestHosts::seedOf(label);
            // The pool's first line also stands as a fallback: it is tried
            // only as one.
            prefs->setString(StorageKeys::seedPoolCache(),
                             seed("fallback1") + QLatin1Char('\n') + seeds.join(QLatin1Char('\n')));
            keyAnswers("pooled-01", true);
            keyAnswers("pooled-02", false);
        }
        if (arranged.contains(QLatin1String("sources refused")))
            refuse(publicHosts());
        if (arranged.contains(QLatin1String("sources hang"))) {
            // Hanging in each way a source can: no answer on a live
            // connection, a TLS handshake never answered, a CONNECT never
            // answered.
            arrange(R"({"faults": {"raw.content.test GET /lumvaren/seeds/refs/heads/main/list/seeds.txt": {"hang": true}}})");
            peer->setHostRule(TestHosts::cdnHost(), PeerHostRule::StallHandshake);
            for (const QString &host : TestHosts::mirrorHosts())
                peer->setHostRule(host, PeerHostRule::BlackHole);
        }
        if (arranged.contains(QLatin1String("trace refused")))
            refuse({TestHosts::traceHost()});
        if (arranged.contains(QLatin1String("signpost refused")))
            refuse({TestHosts::signpostHost()});
        if (arranged.contains(QLatin1String("listed seeds down")))
            keyAnswers("seed-0001", false);
        if (arranged.contains(QLatin1String("fallbacks down")))
            keyAnswers("fallback2", false);
        if (arranged.contains(QLatin1String("persisted slow")))
            arrange(R"({"faults": {"api.seed-0001.test GET /ed25519.pub": {"delay_ms": 12000, "times": 1}}})");
        if (arranged == QLatin1String("no network"))
            connectivity.kinds = {ConnectivityKind::wifi, ConnectivityKind::none};
        if (arranged == QLatin1String("monitor fails"))
            connectivity.fails = true;
        QVERIFY(TaskWatch<>(nm().initialize()).done());

        QVERIFY(discover());
        const QStringList lines = runLines();
        QCOMPARE(lines.constFirst(), kOpening);
        QCOMPARE(lines.constLast(), kEnded);
        if (closing != kEnded)
            QCOMPARE(lines.at(lines.size() - 2), closing);
        QCOMPARE(nm().endpointText(), endpoint);
        QCOMPARE(nm().lastFailure() ? toString(nm().lastFailure()->reason).section(QLatin1Char('.'), 1) : QString(), failure);
        QCOMPARE(nm().statusName(), endpoint.isEmpty() || failure == QLatin1String("noNetwork") ? QStringLiteral("offline")
                                                                                              : QStringLiteral("connected"));
        QCOMPARE(nm().isUnavailable(), endpoint.isEmpty() || failure == QLatin1String("noNetwork"));

        if (arranged == QLatin1String("no network")) {
            QVERIFY(logHasInOrder({QStringLiteral("[Step 1/7] FAILED - No network connection detected"), kEnded}));
            QCOMPARE(publicHostsReached(), QStringList());
            QCOMPARE(stored(StorageKeys::apiEndpointEncoded()), seed("seed-0002"));
        }
        if (arranged == QLatin1String("monitor fails"))
            QVERIFY(logHasInOrder({QStringLiteral("[Step 1/7] SUCCESS - Network type: Connected")}));
        if (closing.contains(QLatin1String("(Fallback)"))) {
            QVERIFY(logHasInOrder({QStringLiteral("[Step 6/7] Cached endpoint FAILED verification - dropping it and re-discovering"),
                                   QStringLiteral("[Step 6/7] Primary endpoint failed: No content from GitHub"),
                                   QStringLiteral("[Step 6/7] Fallback seeds (priority order): ")
                                       + QStringList{seed("fallback1"), seed("fallback2"), seed("fallback3")}.join(QStringLiteral(", ")),
                                   QStringLiteral("[Step 6/7] Using pre-verified fallback ") + seed("fallback2")
                                       + QStringLiteral(" (no additional network call)"),
                                   QStringLiteral("[Step 7/7] SUCCESS - Fallback endpoint ") + seed("fallback2")}));
            QCOMPARE(stored(StorageKeys::apiEndpointEncoded()), seed("fallback2"));
            // The fallbacks were asked once each, in the background.
            QCOMPARE(peer->count(QStringLiteral("api.fallback2.test GET /ed25519.pub")), 1);
        }
        if (closing.contains(QLatin1String("(Persisted pool)"))) {
            QVERIFY(logHasInOrder({QStringLiteral("[Step 6/7] Last resort: 2 seed(s) from the persisted pool"),
                                   QStringLiteral("[Step 7/7] SUCCESS - Persisted-pool endpoint ") + seed("pooled-01")}));
            // The fallback that also stands in the pool is asked as a
            // fallback only: in the background and once more in its stage.
            QCOMPARE(peer->count(QStringLiteral("api.fallback1.test GET /ed25519.pub")), 2);
            QCOMPARE(messages().count(QStringLiteral("[Step 7/7] ") + seed("fallback1") + QStringLiteral(" -> failed")), 1);
            QCOMPARE(stored(StorageKeys::apiEndpointEncoded()), seed("pooled-01"));
        }
        if (arranged.contains(QLatin1String("sources hang"))) {
            // Step 5 gives up with the sources' 10 s limit.
            const qint64 step5 = loggedAt(QStringLiteral("[Step 5/7] Testing GitHub content access..."));
            const qint64 failedAt = loggedAt(QStringLiteral("[Step 5/7] FAILED - Could not fetch from any GitHub source"));
            QVERIFY(step5 >= 0 && failedAt >= 0);
            QVERIFY2(failedAt - step5 >= 10000 && failedAt - step5 <= 10500, qPrintable(QString::number(failedAt - step5)));
            QVERIFY(logHasInOrder({QStringLiteral("[Step 5/7] FAILED [raw file via signpost] - Error: TimeoutException")}));
        }
        if (failure == QLatin1String("serverUnreachable") || failure == QLatin1String("cloudflareBlocked")) {
            // A seed list was fetched: the persisted pool is not tried.
            QVERIFY(!logContains(QStringLiteral("[Step 6/7] Last resort")));
        }
    }

    // ---- Runs that overlap ---------------------------------------------

    // A second discovery while one runs skips and returns at once; so does
    // the client's initialisation; a refresh that falls due meanwhile does
    // nothing, not even its time stamp. A re-run starts on fresh connections.
    void overlappingRuns()
    {
        countedStarts(40);
        // The trace page never answers in time: the run is still going when
        // the refresh falls due at 10 s.
        arrange(R"({"faults": {"trace.sources.test GET /cdn-cgi/trace": {"delay_ms": 15000, "times": 1}}})");
        TaskWatch<> first(nm().discover());
        settle([&] { return nm().isDiscovering() && peer->count(QStringLiteral("GET /cdn-cgi/trace")) == 1; });
        QVERIFY(nm().isDiscovering());

        TaskWatch<> second(nm().discover());
        QVERIFY(second.done());
        TaskWatch<> viaClient(client->initialize());
        QVERIFY(viaClient.done());
        QCOMPARE(messages().count(QStringLiteral("Discovery already in progress, skipping")), 2);

        // A refresh scheduled earlier falls due during the run.
        nm().scheduleSeedPoolRefresh();
        QVERIFY(runToCompletion(*clock, first, drive()));
        QCOMPARE(runLines().constLast(), kEnded);
        QVERIFY(logHasInOrder({QStringLiteral("========== Discovery Complete (Primary) ==========")}));
        QCOMPARE(nm().runCount(), 1);
        QVERIFY(!nm().isRefreshScheduled());
        QVERIFY(!logContains(QStringLiteral("Background refresh")));
        QCOMPARE(peer->count(QStringLiteral("GET /seeds")), 1);
        QVERIFY(!nm().lastFailure());

        // The re-run drops the pooled connections before its first request.
        const quint64 connectionsBefore = peer->connectionCount();
        QVERIFY(discover());
        QVERIFY(logHasInOrder({kOpening, QStringLiteral("Re-run of discovery in a live process - dropping pooled connections"),
                               QStringLiteral("[Cached-first] Asking the cached endpoint before any signpost: ")
                                   + endpointOf("seed-0001")}));
        QCOMPARE(runLines().constLast(), QStringLiteral("========== Discovery Complete (Cached endpoint first) =========="));
        const PeerRequest probe = peer->requests().constLast();
        QCOMPARE(probe.hostRouteKey(), QStringLiteral("api.seed-0001.test GET /ed25519.pub"));
        QVERIFY(probe.connection > connectionsBefore);
        QCOMPARE(probe.indexOnConnection, 1);
        QCOMPARE(prefs->getInt(StorageKeys::appOpenCount()), std::optional<qint64>(41));
    }

    // What step 1 makes of the connectivity monitor, and of the DNS look-up
    // when the monitor cannot tell.
    void networkType_data()
    {
        QTest::addColumn<QList<ConnectivityKind>>("kinds");
        QTest::addColumn<bool>("monitorFails");
        QTest::addColumn<QString>("probeHost");
        QTest::addColumn<QString>("label"); // "" for no network
        using K = ConnectivityKind;
        QTest::newRow("wifi") << QList<K>{K::wifi} << false << "" << "WiFi";
        QTest::newRow("vpn, then wifi") << QList<K>{K::vpn, K::wifi} << false << "" << "VPN";
        QTest::newRow("mobile") << QList<K>{K::mobile} << false << "" << "Mobile Data";
        QTest::newRow("wifi and none") << QList<K>{K::wifi, K::none} << false << "" << "";
        QTest::newRow("nothing reported") << QList<K>{} << false << "" << "";
        QTest::newRow("monitor fails, name resolves") << QList<K>{} << true << "localhost" << "Connected";
        QTest::newRow("monitor fails, no name") << QList<K>{} << true << "" << "";
    }

    void networkType()
    {
        QFETCH(QList<ConnectivityKind>, kinds);
        QFETCH(bool, monitorFails);
        QFETCH(QString, probeHost);
        QFETCH(QString, label);
        connectivity.kinds = kinds;
        connectivity.fails = monitorFails;
        AppSettings settings = AppSettings::instance();
        settings.set(AppSettings::DnsProbeHost, probeHost);
        AppSettings::setInstance(settings);
        TaskWatch<std::optional<QString>> detect(nm().detectNetworkType());
        QVERIFY(runToCompletion(*clock, detect, drive()));
        QCOMPARE(detect.value()->value_or(QString()), label);
    }
};

} // namespace tst_discoveryruns_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_discoveryruns_ns::TestDiscoveryRuns)
#include "tst_discoveryruns.moc"
