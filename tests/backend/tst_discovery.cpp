// Endpoint discovery against the local backend: the stand-ins for the public
// sources and several seed endpoints reached under their own names through the
// host mapping, over verified TLS, on the fake clock. Each scenario reads the
// NetworkManager log as a run writes it, from its opening line to its closing
// one, and the state the run leaves.
#include "apiclient.h"
#include "appsettings.h"
#include "backendpeer.h"
#include "fakeconnectivity.h"
#include "networkmanager.h"
#include "peersettings.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "taskrunner.h"
#include "testhosts.h"
#include "testpaths.h"

#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;

// Drives NetworkManager and ApiClient against a scripted peer, with in-memory preferences, a
// scripted connectivity monitor and a clock that moves only when a test drives it. init() builds
// these parts and installs them as process-wide instances; a test then scripts the peer, fills the
// preferences and runs discovery to its end, and cleanup() lets left-over timers finish before it
// takes the parts down in order. Checks compare the log, the endpoint and status, the stored
// preferences and the requests the peer saw. Preferences that a start reads must be written before
// initialize() or discover() is called, because the manager is one shared object.
Q_DECLARE_METATYPE(QList<ConnectivityKind>)

namespace {

QString seed(const char *label)
{
    return TestHosts::seedOf(QString::fromLatin1(label));
}

QString endpointOf(const char *label)
{
    return TestHosts::seedEndpoint(QString::fromLatin1(label));
}

// The path the signpost redirects to on the raw content host. The manager splits it into org
// "lumvaren", repo "seeds", branch "main" and file "list/seeds.txt", dropping "refs/heads", so
// changing this path also changes the step 4 lines and the CDN URL that primaryRunLog expects.
const QString kSignpostTarget = QStringLiteral("/lumvaren/seeds/refs/heads/main/list/seeds.txt");
const QString kOpening = QStringLiteral("========== Starting Endpoint Discovery ==========");
// The last line of runs that go through the numbered steps, including one that stops at step 1 for
// lack of a network. A run settled by the cached or the initial endpoint closes with a line of its
// own instead, so comparing the last line tells the two kinds apart.
const QString kEnded = QStringLiteral("========== Discovery Process Ended ==========");

// The hosts of the seven seed-list sources, in their order.
QStringList seedSourceHosts()
{
    return QStringList{TestHosts::rawContentHost(), TestHosts::cdnHost()} + TestHosts::mirrorHosts();
}

QStringList publicHosts()
{
    // Nine names: the trace page, the signpost and the seven list sources. firstStarts compares
    // the number of hosts reached with that 9, so a source added here changes that check too.
    return QStringList{TestHosts::traceHost(), TestHosts::signpostHost()} + seedSourceHosts();
}

} // namespace

// Qt Test runs the private slots as tests, pairing a slot named with "_data" with its namesake;
// the members above the slots section are plain helpers and are not run by themselves.
class TestDiscovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<BackendPeer> peer;
    // Owned here while Preferences holds the plain pointer, so cleanup() clears that pointer
    // before it frees this object.
    std::unique_ptr<MemoryPreferences> prefs;
    std::unique_ptr<ApiClient> client;
    std::vector<std::unique_ptr<ApiClient>> moreClients; // their background calls may still run
    // A plain member that lives as long as the fixture, so what one test sets would reach the
    // next. That is why init() puts both of its settings back.
    FakeConnectivity connectivity;

    // The same object serves the whole process, so state from one test would show in the next
    // without the resetForTests() calls in init() and cleanup().
    NetworkManager &nm() { return NetworkManager::instance(); }

    // Shared limits for the driven tasks. Ten minutes of fake time is far above the longest waits
    // scripted here, a 60 s delay and a 15 s answer, so reaching it means the task is stuck. The
    // 100 ms is real time, because traffic with the peer does not follow the fake clock.
    static DriveOptions drive() { return {.fakeLimit = 10min, .realQuiet = 100ms}; }

    void arrange(const char *json)
    {
        // Adds to the scenario that init() loaded: a test names just the faults or routes it wants
        // changed and the other sources go on answering. The parse result is tested before it is
        // dereferenced. A failed check returns from this helper only, so the calling test carries
        // on after the failure is recorded.
        const auto scenario = JsonText::parse(QByteArray(json));
        QVERIFY2(scenario && peer->applyScenario(*scenario), qPrintable(peer->errorString()));
    }

    void refuse(const QStringList &hosts)
    {
        for (const QString &host : hosts)
            peer->setHostRule(host, PeerHostRule::Refuse);
    }

    void keyAnswers(const char *label, bool verifies)
    {
        // Calling this again for the same label replaces the earlier answer, which orderedWinner
        // relies on when it turns its three verifying seeds into failing ones. The values "k" and
        // "x" are enough for a verifying answer, because the probe looks at the shape of the reply
        // and not at the key.
        const QString host = TestHosts::seedHost(QString::fromLatin1(label));
        if (verifies) {
            peer->route(host, QStringLiteral("GET"), QStringLiteral("/ed25519.pub"), [](const PeerRequest &) {
                return PeerResponse::envelope(0, QStringLiteral("ok"), Json{{"id", "k"}, {"key", "x"}});
            });
        } else {
            // An immediate 503 makes the probe fail at once, so a test with several dead endpoints
            // does not also measure time-outs.
            peer->route(host, QStringLiteral("GET"), QStringLiteral("/ed25519.pub"),
                        [](const PeerRequest &) { return PeerResponse::raw(503, "down"); });
        }
    }

    void seedListEverywhere(const QByteArray &body)
    {
        // Serves one body from each list source, so the outcome does not depend on which source
        // wins. The raw host gets it under two paths, the signpost's target and the path built
        // from coordinates, because outsideInputStaysInItsPlace sends the run down either one.
        PeerFault answer;
        answer.rawBody = body;
        answer.contentType = "text/plain";
        peer->route(TestHosts::rawContentHost(), QStringLiteral("GET"), kSignpostTarget, answer);
        peer->route(TestHosts::rawContentHost(), QStringLiteral("GET"), TestHosts::rawPath(), answer);
        peer->route(TestHosts::cdnHost(), QStringLiteral("GET"), TestHosts::cdnPath(), answer);
        for (const QString &host : TestHosts::mirrorHosts())
            peer->route(host, QStringLiteral("GET"), TestHosts::mirrorPath(), answer);
    }

    // Stores the seed and not the endpoint URL; the manager derives the URL from it. Call it
    // before initialize().
    void persist(const char *label) { prefs->setString(QString::fromLatin1(NetworkManager::kEndpointKey), seed(label)); }
    // Takes the starts counted before the run; the run adds its own. With 40 the log says 41, well
    // past the threshold of 20, so the public sources are read.
    void countedStarts(qint64 n) { prefs->setInt(QString::fromLatin1(NetworkManager::kAppOpenCountKey), n); }

    // True means that the run ended within the limits and without an exception, not that it found
    // an endpoint: the failing rows of endings() also expect true here.
    bool discover(EndpointProbe probe = {})
    {
        TaskWatch<> run(nm().discover(std::move(probe)));
        return runToCompletion(*clock, run, drive()) && !run.failed();
    }

    // The run's log without the time stamps.
    QStringList messages() const
    {
        // Anchored at the start, so only the time stamp goes. The step tag that follows, such as
        // "[Step 1/7] ", is in brackets as well and has to stay.
        static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
        QStringList out;
        for (QString line : NetworkManager::instance().logLines())
            out << line.remove(stamp);
        return out;
    }

    // The lines the run itself writes: without probe answers and
    // pre-verification outcomes, which come whenever the network has them
    // and may follow the closing line.
    QStringList runLines() const
    {
        QStringList lines = messages();
        // Probe answers are told from other step 7 lines by their " -> ". The second test is for
        // "pre-verification" exactly, so the opening line "[Fallback] Pre-verifying 3 fallback
        // endpoint(s)..." is kept, since its place in the log is fixed.
        lines.removeIf([](const QString &l) {
            return (l.startsWith(QLatin1String("[Step 7/7] ")) && l.contains(QLatin1String(" -> ")))
                   || (l.startsWith(QLatin1String("[Fallback] ")) && l.contains(QLatin1String("pre-verification")));
        });
        return lines;
    }

    // Finds the text anywhere in a line, unlike logHasInOrder(), which matches line starts. It
    // suits checks that something was not logged at all.
    bool logContains(const QString &text) const { return messages().join(QLatin1Char('\n')).contains(text); }

    // Milliseconds on the log's clock at the first line that starts with `text`.
    qint64 loggedAt(const QString &text) const
    {
        for (const QString &line : NetworkManager::instance().logLines()) {
            // A line reads "[yyyy-MM-dd HH:mm:ss.zzz] text". The stamp is the 23 characters after
            // the opening bracket, and the text begins two characters past the closing one.
            const qsizetype close = line.indexOf(QStringLiteral("] "));
            if (line.mid(close + 2).startsWith(text)) {
                const QDateTime t = QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
                return t.toMSecsSinceEpoch();
            }
        }
        // No such line. The value is meant for differences between two lines of one run, so a
        // caller should first make sure that both lines exist.
        return -1;
    }

    // `expected` appears in the log in this order (other lines may come between).
    bool logHasInOrder(const QStringList &expected) const
    {
        const QStringList lines = messages();
        qsizetype at = 0;
        for (const QString &want : expected) {
            while (at < lines.size() && !lines[at].startsWith(want))
                ++at;
            if (at == lines.size()) {
                // Prints the whole log with the line that was not found, because the QVERIFY
                // around the call would show no more than the expression.
                qWarning().noquote() << "missing or out of order:" << want << "\nlog:\n" + lines.join(QLatin1Char('\n'));
                return false;
            }
            // Moves past the matched line, so one line cannot satisfy two expectations. Three
            // equal entries in a row therefore need three such lines in the log, as with the
            // skipped seeds in outsideInputStaysInItsPlace.
            ++at;
        }
        return true;
    }

    QStringList publicHostsReached() const
    {
        QStringList out;
        // The targets have the form "host:port", so the part before the colon is compared. Seed
        // endpoints are left out, and each public host is listed once, in the order of first
        // contact.
        for (const QString &target : peer->proxiedTargets()) {
            const QString host = target.section(QLatin1Char(':'), 0, 0);
            if (publicHosts().contains(host) && !out.contains(host))
                out << host;
        }
        return out;
    }

    // An empty optional means that nothing is stored under the key, which tests use to check that
    // a seed was forgotten or never kept.
    std::optional<QString> stored(const char *key) const { return prefs->getString(QString::fromLatin1(key)); }

private slots:
    void init()
    {
        // The clock comes first, so that whatever is built after it takes its time from the fake
        // clock.
        clock = std::make_unique<FakeClock>();
        peer = std::make_unique<BackendPeer>();
        QVERIFY2(peer->startForTests(), qPrintable(peer->errorString()));
        // The base that the tests deviate from: the trace page, the signpost and the list sources
        // answer, and of the two listed seeds seed-0001 verifies while seed-0002 does not.
        QVERIFY2(peer->loadScenario(TestPaths::peerScenario("discovery-sources.json")), qPrintable(peer->errorString()));
        // The initial endpoint is the backend's own name.
        peer->route(QStringLiteral("api.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/ed25519.pub"),
                    [](const PeerRequest &) {
                        return PeerResponse::envelope(0, QStringLiteral("ok"), Json{{"id", "k"}, {"key", "x"}});
                    });

        // Needs the port of the running peer, hence after startForTests(). From here on requests
        // go through the peer as their proxy, which is how names such as "raw.content.test" reach
        // it.
        PeerSettings::install(peer->proxyPort(), TestHosts::discoverySettings());

        prefs = std::make_unique<MemoryPreferences>();
        // Preferences and the connectivity watcher are in place before the manager is reset and
        // the client is built, so that neither works with what an earlier test installed.
        Preferences::setInstance(prefs.get());
        connectivity.kinds = {ConnectivityKind::wifi};
        connectivity.fails = false;
        ConnectivityWatcher::setInstance(&connectivity);
        nm().resetForTests();
        // Drops connections pooled by an earlier test, whose peer no longer exists.
        PooledHttpClient::resetShared();
        client = std::make_unique<ApiClient>(nm());
    }

    void cleanup()
    {
        // Let what still runs (probes after a winner, hung reads, background
        // calls) end on the fake clock before the clock goes.
        settleQuiet(100ms);
        // Work that ends may start new timers, so one step is not enough: each round lets real
        // traffic settle and then moves the clock an hour, which covers the waits used here. The
        // bound of 20 keeps a timer that renews itself from looping forever; the check on
        // pendingTimers() further down then reports it.
        for (int round = 0; round < 20 && clock->pendingTimers() > 0; ++round) {
            settleQuiet(50ms);
            clock->advance(1h);
        }
        // The manager stops first, then the clients that refer to it, then the peer that answered
        // them. Draining the events lets deferred deletions happen while the preferences and the
        // clock still exist.
        nm().resetForTests();
        client.reset();
        moreClients.clear();
        peer.reset();
        PooledHttpClient::resetShared();
        drainEvents();
        // The global pointers are cleared before the objects they point to are freed.
        ConnectivityWatcher::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        prefs.reset();
        // A timer left here would belong to a part that has already been taken down, so the test
        // that started it is the one that fails.
        QCOMPARE(clock->pendingTimers(), 0);
        clock.reset();
    }

    // ---- The ways a run ends -------------------------------------------

    // The persisted endpoint answers: nothing public is read, and the
    // seed-pool refresh follows 10 s later unless it ran within 24 h.
    void persistedEndpointAnswers_data()
    {
        QTest::addColumn<qint64>("refreshedHoursAgo"); // -1: never
        QTest::addColumn<bool>("refreshDue");
        // With -1 the time stamp is not written at all, which must count as due. The other two
        // rows lie on either side of the 24 h limit.
        QTest::newRow("never refreshed") << qint64(-1) << true;
        QTest::newRow("refreshed 2 h ago") << qint64(2) << false;
        QTest::newRow("refreshed 25 h ago") << qint64(25) << true;
    }

    void persistedEndpointAnswers()
    {
        QFETCH(qint64, refreshedHoursAgo);
        QFETCH(bool, refreshDue);
        persist("seed-0001");
        // Taken before the run and compared at the end with the stored refresh time. The exact
        // match with now + 10 s also shows that the cached run itself used no fake time.
        const qint64 now = clock->wallNow().millisecondsSinceEpoch();
        if (refreshedHoursAgo >= 0)
            prefs->setInt(QString::fromLatin1(NetworkManager::kSeedPoolRefreshedAtKey), now - refreshedHoursAgo * 3600000);
        // initialize() has to be finished at once, without the clock or the network being driven;
        // done() is read straight after the call.
        QVERIFY(TaskWatch<>(nm().initialize()).done());

        QVERIFY(discover());
        // Compares the complete log, so one more line of any kind fails the test. The count of 1
        // is below the bypass threshold, yet the cached endpoint is asked first and settles the
        // run. The refresh line belongs to the row of 2 h, hence the fixed "2.0 h".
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
        // At 9.9 s the refresh is 100 ms short of being due. The pause in real time gives a
        // request sent too early the chance to arrive at the peer and be noticed.
        settleQuiet(100ms);
        QCOMPARE(publicHostsReached(), QStringList());
        // The refresh is background work without a task to watch, so a plain 60 s delay is driven
        // instead. It carries the clock past the due time and leaves room for the reads.
        TaskWatch<> rest(Async::delay(60s));
        QVERIFY(runToCompletion(*clock, rest, drive()));
        if (!refreshDue) {
            QCOMPARE(publicHostsReached(), QStringList());
            return;
        }
        QVERIFY(publicHostsReached().contains(TestHosts::signpostHost()));
        // The refresh needs the list and not the network diagnosis, so it leaves the trace page
        // alone.
        QVERIFY(!publicHostsReached().contains(TestHosts::traceHost()));
        QVERIFY(logHasInOrder({QStringLiteral("[Seed pool] Background refresh (at most once per 24 h)..."),
                               QStringLiteral("[Seed pool] Refreshed via [raw file via signpost]")}));
        // The pool is stored in list order, seed-0002 first, although only seed-0001 verifies:
        // storing the pool does not depend on probing it.
        QCOMPARE(stored(NetworkManager::kSeedPoolCacheKey), seed("seed-0002") + QLatin1Char('\n') + seed("seed-0001"));
        QCOMPARE(prefs->getInt(QString::fromLatin1(NetworkManager::kSeedPoolRefreshedAtKey)),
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
        // Five starts counted before make this the sixth, still below 20, so the initial endpoint
        // is asked after the persisted one fails. Its success removes the stored seed.
        QTest::newRow("persisted fails, initial verifies")
            << "seed-0002" << qint64(5) << "========== Discovery Bypassed (Initial Endpoint Verified) =========="
            << "https://api.lumvaren.test/v1" << false;
        // 19 counted before plus this one gives 20, which equals the threshold and already ends
        // the bypass. One less would still go to the initial endpoint.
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
        // Comes after the preferences are written, so that the manager picks up the persisted
        // seed.
        QVERIFY(TaskWatch<>(nm().initialize()).done());

        QVERIFY(discover());
        QCOMPARE(runLines().constLast(), closing);
        QCOMPARE(nm().endpointText(), endpoint);
        // A run counts one start whichever way it ends.
        QCOMPARE(prefs->getInt(QString::fromLatin1(NetworkManager::kAppOpenCountKey)), countedBefore + 1);
        QCOMPARE(stored(NetworkManager::kEndpointKey).has_value(), seedKept);
        if (closing == kEnded) {
            QVERIFY(!logContains(QStringLiteral("Bypassing")));
            // Trace page, signpost and seven list sources: at the threshold none of them is left
            // out.
            QCOMPARE(publicHostsReached().size(), 9);
        } else {
            QCOMPARE(publicHostsReached(), QStringList());
            // The line about dropping the cached endpoint must appear exactly when there was one,
            // so the very first start may not log it.
            QCOMPARE(logContains(QStringLiteral("Cached endpoint failed its probe and the initial endpoint verified")),
                     !persisted.isEmpty());
        }
    }

    // The whole log of a run that reads every source and verifies a listed
    // seed, as the run frames it.
    void primaryRunLog()
    {
        // Nothing is persisted and the count is past the threshold, so neither the cached endpoint
        // nor the initial one can settle the run before the sources are read.
        countedStarts(40);
        QStringList events;
        connect(&nm(), &NetworkManager::statusEvent, this, [&](NetworkStatus s) { events << toString(s); });
        connect(&nm(), &NetworkManager::progressEvent, this,
                [&](const DiscoveryProgress &p) { events << toString(p.step) + QLatin1Char(' ') + p.detail; });
        QVERIFY(discover());
        // The lambdas hold references to the local list, and the manager outlives this function. A
        // status change during cleanup() would otherwise write to a list that is gone.
        disconnect(&nm(), nullptr, this, nullptr);
        // Progress is reported for the first five of the seven steps in the log. Finding and
        // verifying the endpoint shows up only as the final "connected" status.
        QCOMPARE(events, (QStringList{"NetworkStatus.discovering",
                                      "DiscoveryStepType.detectingNetwork started", "DiscoveryStepType.detectingNetwork done",
                                      "DiscoveryStepType.checkingPermission started", "DiscoveryStepType.checkingPermission done",
                                      "DiscoveryStepType.testingCloudflare started", "DiscoveryStepType.testingCloudflare done",
                                      "DiscoveryStepType.testingBitly started", "DiscoveryStepType.testingBitly done",
                                      "DiscoveryStepType.testingGithub started", "DiscoveryStepType.testingGithub done",
                                      "NetworkStatus.connected"}));
        const QString raw = QStringLiteral("https://raw.content.test") + kSignpostTarget;
        // The count is 40 plus this start. The pre-verification of the fallbacks begins before
        // step 1, so that its results can be ready when step 6 needs them.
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
        // A mirror takes the complete raw URL as its path, behind its own host name. The "Trying"
        // lines of all seven sources come before the first result, because the sources are asked
        // together.
        for (const QString &host : TestHosts::mirrorHosts())
            expected << QStringLiteral("[Step 5/7] Trying [mirror %1]: https://%1/%2").arg(host, TestHosts::rawUrl());
        // The 37 bytes are the comment line with its line break, 12, the first seed with its line
        // break, 13, and the last seed, 12. Candidates are counted by line, so the comment line
        // makes three, and it is the one skipped as undecodable when verification begins.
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
        QCOMPARE(stored(NetworkManager::kEndpointKey), seed("seed-0001"));
        QCOMPARE(stored(NetworkManager::kSeedPoolCacheKey), seed("seed-0002") + QLatin1Char('\n') + seed("seed-0001"));
        QVERIFY(!nm().lastFailure());
        QCOMPARE(nm().statusName(), QStringLiteral("connected"));
        // The raw file came through the signpost's target; the peer saw no
        // plain HTTP and no API header on any public read.
        QCOMPARE(peer->count(QStringLiteral("raw.content.test GET ") + kSignpostTarget), 1);
        QCOMPARE(peer->plainHttpRequests(), QStringList());
        // Goes through every request of the run, the probes of the seed endpoints included. API
        // calls carry X-Platform, as startUpSendsOneBootstrap shows, so finding it here would mean
        // that discovery used the API's way of sending.
        for (const PeerRequest &r : peer->requests())
            QVERIFY2(r.header(QStringLiteral("X-Platform")).isEmpty(), qPrintable(r.hostRouteKey()));
    }

    // Runs that do not end on a listed seed: the fallbacks, the persisted
    // pool, and the reason a failing run ends with.
    void endings_data()
    {
        // "arranged" is a list of phrases that endings() looks for one by one, so rows combine
        // them freely; a misspelt phrase would arrange nothing. "no network" and "monitor fails"
        // are compared as a whole and cannot be combined.
        QTest::addColumn<QString>("arranged");
        QTest::addColumn<QString>("persisted");
        QTest::addColumn<QString>("pool");
        QTest::addColumn<QString>("closing");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("failure");
        const QString failed = QStringLiteral("========== Discovery Complete (FAILED) - Reason: DiscoveryFailure(reason: "
                                              "DiscoveryFailureReason.%1) ==========");
        // The stored seed-0002 fails, the sources give no list, and of the three fallbacks the
        // second is the one that verifies.
        QTest::newRow("persisted fails, fallback verifies")
            << "sources refused" << "seed-0002" << ""
            << "========== Discovery Complete (Fallback) ==========" << endpointOf("fallback2") << "";
        // The persisted endpoint misses its early chance because its first answer is slow, but it
        // answers when step 6 asks again, before any fallback is used.
        QTest::newRow("persisted still answers at step 6")
            << "sources refused, persisted slow" << "seed-0001" << ""
            << "========== Discovery Complete (Cached) ==========" << endpointOf("seed-0001") << "";
        QTest::newRow("every source hangs")
            << "sources hang, fallbacks down" << "" << ""
            << failed.arg(QStringLiteral("githubBlocked, detail: GitHub/CDN unreachable")) << "" << "githubBlocked";
        QTest::newRow("nothing verifies")
            << "listed seeds down, fallbacks down" << "" << ""
            << failed.arg(QStringLiteral("serverUnreachable, detail: API server verification failed")) << "" << "serverUnreachable";
        // The list is fetched here and in the next row, as in the row before. With nothing
        // verified, the reason names the blocked step instead of the unreachable server, so an
        // earlier block takes precedence.
        QTest::newRow("trace page blocked, nothing verifies")
            << "trace refused, listed seeds down, fallbacks down" << "" << ""
            << failed.arg(QStringLiteral("cloudflareBlocked, detail: Cloudflare CDN unreachable")) << "" << "cloudflareBlocked";
        QTest::newRow("signpost blocked, nothing verifies")
            << "signpost refused, listed seeds down, fallbacks down" << "" << ""
            << failed.arg(QStringLiteral("bitlyBlocked, detail: short.sources.test unreachable")) << "" << "bitlyBlocked";
        QTest::newRow("only the persisted pool answers")
            << "sources refused, fallbacks down" << "" << "pooled-01,pooled-02"
            << "========== Discovery Complete (Persisted pool) ==========" << endpointOf("pooled-01") << "";
        // Without a network the persisted endpoint stays selected although the run fails. No
        // "Complete" line is written, hence the plain closing line.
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
            // Three lines are stored in all: fallback1, pooled-01 and pooled-02. The log further
            // down speaks of 2 seeds, since fallback1 is taken out of the pool.
            for (const QString &label : pool.split(QLatin1Char(',')))
                seeds << TestHosts::seedOf(label);
            // The pool's first line also stands as a fallback: it is tried
            // only as one.
            prefs->setString(QString::fromLatin1(NetworkManager::kSeedPoolCacheKey),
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
            // The sources differ in where they stall, so the step's time limit has to cover
            // connecting, the TLS handshake and waiting for the answer, not the last of these
            // alone.
            peer->setHostRule(TestHosts::cdnHost(), PeerHostRule::StallHandshake);
            for (const QString &host : TestHosts::mirrorHosts())
                peer->setHostRule(host, PeerHostRule::BlackHole);
        }
        if (arranged.contains(QLatin1String("trace refused")))
            refuse({TestHosts::traceHost()});
        if (arranged.contains(QLatin1String("signpost refused")))
            refuse({TestHosts::signpostHost()});
        // Turning seed-0001 off is enough, because the other listed seed does not verify in the
        // base scenario. In the same way fallback2 is the one fallback that has to be turned off.
        if (arranged.contains(QLatin1String("listed seeds down")))
            keyAnswers("seed-0001", false);
        if (arranged.contains(QLatin1String("fallbacks down")))
            keyAnswers("fallback2", false);
        // The 12 s apply to the first request only ("times": 1). The early question to the cached
        // endpoint gives up, and the second one, at step 6, is answered without delay.
        if (arranged.contains(QLatin1String("persisted slow")))
            arrange(R"({"faults": {"api.seed-0001.test GET /ed25519.pub": {"delay_ms": 12000, "times": 1}}})");
        // A reported "none" outweighs the WiFi entry beside it.
        if (arranged == QLatin1String("no network"))
            connectivity.kinds = {ConnectivityKind::wifi, ConnectivityKind::none};
        if (arranged == QLatin1String("monitor fails"))
            connectivity.fails = true;
        QVERIFY(TaskWatch<>(nm().initialize()).done());

        QVERIFY(discover());
        const QStringList lines = runLines();
        QCOMPARE(lines.constFirst(), kOpening);
        QCOMPARE(lines.constLast(), kEnded);
        // The line before the last names the outcome. Rows that expect nothing but the closing
        // line have no outcome line to compare.
        if (closing != kEnded)
            QCOMPARE(lines.at(lines.size() - 2), closing);
        QCOMPARE(nm().endpointText(), endpoint);
        // The reason prints as "DiscoveryFailureReason.githubBlocked"; the part after the dot is
        // compared. An empty string stands for a run without a failure.
        QCOMPARE(nm().lastFailure() ? toString(nm().lastFailure()->reason).section(QLatin1Char('.'), 1) : QString(), failure);
        // Having an endpoint is not enough to be connected: the row without a network keeps its
        // endpoint and must still be offline and unavailable.
        QCOMPARE(nm().statusName(), endpoint.isEmpty() || failure == QLatin1String("noNetwork") ? QStringLiteral("offline")
                                                                                              : QStringLiteral("connected"));
        QCOMPARE(nm().isUnavailable(), endpoint.isEmpty() || failure == QLatin1String("noNetwork"));

        if (arranged == QLatin1String("no network")) {
            QVERIFY(logHasInOrder({QStringLiteral("[Step 1/7] FAILED - No network connection detected"), kEnded}));
            QCOMPARE(publicHostsReached(), QStringList());
            // A start without a network says nothing about the endpoint, so the stored seed must
            // survive it.
            QCOMPARE(stored(NetworkManager::kEndpointKey), seed("seed-0002"));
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
            QCOMPARE(stored(NetworkManager::kEndpointKey), seed("fallback2"));
            // The fallbacks were asked once each, in the background.
            QCOMPARE(peer->count(QStringLiteral("api.fallback2.test GET /ed25519.pub")), 1);
        }
        if (closing.contains(QLatin1String("(Persisted pool)"))) {
            QVERIFY(logHasInOrder({QStringLiteral("[Step 6/7] Last resort: 2 seed(s) from the persisted pool"),
                                   QStringLiteral("[Step 7/7] SUCCESS - Persisted-pool endpoint ") + seed("pooled-01")}));
            // The fallback that also stands in the pool is asked as a
            // fallback only: in the background and once more in its stage.
            QCOMPARE(peer->count(QStringLiteral("api.fallback1.test GET /ed25519.pub")), 2);
            // The fallback fails twice but logs this form of answer once: the background attempt
            // reports its outcome as a pre-verification line instead.
            QCOMPARE(messages().count(QStringLiteral("[Step 7/7] ") + seed("fallback1") + QStringLiteral(" -> failed")), 1);
            QCOMPARE(stored(NetworkManager::kEndpointKey), seed("pooled-01"));
        }
        if (arranged.contains(QLatin1String("sources hang"))) {
            // Step 5 gives up with the sources' 10 s limit.
            const qint64 step5 = loggedAt(QStringLiteral("[Step 5/7] Testing GitHub content access..."));
            const qint64 failedAt = loggedAt(QStringLiteral("[Step 5/7] FAILED - Could not fetch from any GitHub source"));
            QVERIFY(step5 >= 0 && failedAt >= 0);
            // Seven sources that stall cost one limit of 10 s and not seven, because they are
            // asked together. The 500 ms above it allow for the steps in which the clock is
            // driven.
            QVERIFY2(failedAt - step5 >= 10000 && failedAt - step5 <= 10500, qPrintable(QString::number(failedAt - step5)));
            QVERIFY(logHasInOrder({QStringLiteral("[Step 5/7] FAILED [raw file via signpost] - Error: TimeoutException")}));
        }
        if (failure == QLatin1String("serverUnreachable") || failure == QLatin1String("cloudflareBlocked")) {
            // A seed list was fetched: the persisted pool is not tried.
            QVERIFY(!logContains(QStringLiteral("[Step 6/7] Last resort")));
        }
    }

    // ---- The seed list's sources ---------------------------------------

    // A mirror answers first; the raw file wins when it answers within the
    // 2 s grace and is trusted; later, the mirror wins untrusted and neither
    // the pool nor the endpoint is kept for later starts.
    void graceForTheRawFile_data()
    {
        QTest::addColumn<int>("rawDelayMs");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<qint64>("pickedAfterMs");
        // The mirror answers at once and starts the grace. The raw file arrives after 1 s, inside
        // the 2 s, and is picked on arrival without waiting for the rest.
        QTest::newRow("raw file 1 s later") << 1000 << "raw file via signpost" << true << qint64(1000);
        // At 3 s the raw file is too late. The mirror is taken when the grace ends, so the pick
        // falls at 2 s and not at 3 s.
        QTest::newRow("raw file 3 s later") << 3000 << "mirror a.mirror-two.sources.test" << false << qint64(2000);
    }

    void graceForTheRawFile()
    {
        QFETCH(int, rawDelayMs);
        QFETCH(QString, winner);
        QFETCH(bool, trusted);
        QFETCH(qint64, pickedAfterMs);
        countedStarts(40);
        // With the CDN and the first two mirrors refused, the early answer has to come from a
        // mirror further down the list, and the raw file is the only better source left to wait
        // for.
        refuse({TestHosts::cdnHost(), TestHosts::mirrorHosts().at(0), TestHosts::mirrorHosts().at(1)});
        // Sets a delay and nothing else, so the raw host still serves the list from the base
        // scenario, only later.
        peer->setFault(QStringLiteral("raw.content.test GET ") + kSignpostTarget, [&] {
            PeerFault f;
            f.delayMs = rawDelayMs;
            return f;
        }());

        QVERIFY(discover());
        QVERIFY(logHasInOrder({QStringLiteral("[Step 5/7] SUCCESS via [") + winner + QLatin1Char(']'),
                               QStringLiteral("[Step 5/7] SUCCESS - Content fetched via: ") + winner,
                               QStringLiteral("========== Discovery Complete (Primary) ==========")}));
        const qint64 started = loggedAt(QStringLiteral("[Step 5/7] Testing GitHub content access..."));
        const qint64 picked = loggedAt(QStringLiteral("[Step 5/7] SUCCESS via ["));
        // The lower bound shows that the grace was really waited out, and the 300 ms above it that
        // nothing was waited for beyond it.
        QVERIFY2(picked - started >= pickedAfterMs && picked - started < pickedAfterMs + 300,
                 qPrintable(QString::number(picked - started)));
        QCOMPARE(nm().seedListTrusted(), trusted);
        QCOMPARE(nm().endpointText(), endpointOf("seed-0001"));
        // Trust decides what outlives the run. With an untrusted list the endpoint is used now,
        // but neither pool nor endpoint is stored, so a mirror cannot steer later starts.
        QCOMPARE(stored(NetworkManager::kSeedPoolCacheKey).has_value(), trusted);
        QCOMPARE(stored(NetworkManager::kEndpointKey).has_value(), trusted);
        // The refresh time is stored in both rows, so a list read from a mirror counts towards the
        // 24 h as well.
        QVERIFY(prefs->getInt(QString::fromLatin1(NetworkManager::kSeedPoolRefreshedAtKey)).has_value());
        if (!trusted)
            QVERIFY(logHasInOrder({QStringLiteral("[Seed pool] Third-party mirror body - used for this run only"),
                                   QStringLiteral("[Step 7/7] Endpoint from a third-party mirror - used for this run only")}));
    }

    // Sources that fail fast leave no grace wait; a body that is not a seed
    // list, or one far larger than any seed list, counts as a failure.
    void failedSourcesNeedNoGrace()
    {
        countedStarts(40);
        PeerFault huge;
        // One line is 12 characters of seed and a line break, so 6000 of them make 78,000 bytes,
        // above the limit of 65,536. The content is made of valid seeds, which leaves the size as
        // the sole reason to reject it.
        huge.rawBody = (seed("seed-0001") + QLatin1Char('\n')).toLatin1().repeated(6000);
        huge.contentType = "text/plain";
        peer->route(TestHosts::cdnHost(), QStringLiteral("GET"), TestHosts::cdnPath(), huge);
        PeerFault page;
        // A block page often arrives with status 200, so the status alone proves nothing; the body
        // has to look like a seed list.
        page.rawBody = "<html>blocked</html>";
        page.contentType = "text/html";
        peer->route(TestHosts::rawContentHost(), QStringLiteral("GET"), kSignpostTarget, page);
        QVERIFY(discover());
        QVERIFY(logHasInOrder({QStringLiteral("[Step 5/7] FAILED [raw file via signpost] - Status: 200 (body is not a seed pool)"),
                               QStringLiteral("[Step 5/7] SUCCESS via [mirror mirror-one.sources.test]")}));
        QVERIFY(logContains(QStringLiteral("[Step 5/7] FAILED [CDN cdn.sources.test] - Error: the answer is larger than 65536 bytes")));
        const qint64 started = loggedAt(QStringLiteral("[Step 5/7] Testing GitHub content access..."));
        // Well under the 2 s grace: once the raw file has failed there is nothing better to wait
        // for, and the first mirror is taken directly.
        QVERIFY(loggedAt(QStringLiteral("[Step 5/7] SUCCESS via [")) - started < 1000);
    }

    // A seed whose label would move the host is refused before any URL is
    // formed; a signpost target on another host or over http does not
    // become the trusted raw source.
    void outsideInputStaysInItsPlace_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("rawSource");
        QTest::newRow("raw host, https") << "https://raw.content.test" + kSignpostTarget << "raw file via signpost";
        // When the redirect is turned down, the run does not give the raw host up; it asks there
        // for the file under its known coordinates, and that answer is still trusted.
        QTest::newRow("another host") << "https://mirror-one.sources.test/seeds.txt" << "raw file from coordinates";
        QTest::newRow("http") << "http://raw.content.test" + kSignpostTarget << "raw file from coordinates";
        // The host is the right one here, and the user info in front of it is enough to turn the
        // target down.
        QTest::newRow("user info") << "https://x@raw.content.test" + kSignpostTarget << "raw file from coordinates";
    }

    void outsideInputStaysInItsPlace()
    {
        QFETCH(QString, location);
        QFETCH(QString, rawSource);
        countedStarts(40);
        peer->route(TestHosts::signpostHost(), QStringLiteral("GET"), QStringLiteral("/seeds"),
                    [location](const PeerRequest &) { return PeerResponse::redirect(302, location); });
        // Labels that decode but would lead elsewhere, first in line.
        const QByteArray crafted = QByteArray("other.lumvaren").toBase64() + '\n'
                                   + QByteArray("x@other.lumvaren.test/").toBase64() + '\n'
                                   + QByteArray("other.lumvaren.test#").toBase64();
        // The valid seed comes first, followed by three that decode to text with a dot, a path and
        // user info, or a fragment mark. That makes the 4 candidates and 3 skips expected below;
        // the final line break adds no fifth candidate.
        seedListEverywhere(seed("seed-0001").toLatin1() + '\n' + crafted + '\n');

        QVERIFY(discover());
        QVERIFY(logHasInOrder({QStringLiteral("[Step 5/7] Trying [") + rawSource + QStringLiteral("]: https://raw.content.test/"),
                               QStringLiteral("[Step 5/7] SUCCESS via [") + rawSource + QLatin1Char(']'),
                               QStringLiteral("[Step 6/7] 4 candidate seed(s) from GitHub content"),
                               QStringLiteral("[Step 6/7] Skipping undecodable seed"),
                               QStringLiteral("[Step 6/7] Skipping undecodable seed"),
                               QStringLiteral("[Step 6/7] Skipping undecodable seed"),
                               QStringLiteral("========== Discovery Complete (Primary) ==========")}));
        QCOMPARE(nm().endpointText(), endpointOf("seed-0001"));
        QVERIFY(nm().seedListTrusted());
        // Looks at the connections asked for and not just at the requests answered, so even an
        // attempt to reach such a host would be seen.
        for (const QString &target : peer->proxiedTargets())
            QVERIFY2(!target.contains(QLatin1String("other")), qPrintable(target));
        QCOMPARE(peer->plainHttpRequests(), QStringList());
        if (rawSource == QLatin1String("raw file from coordinates"))
            QCOMPARE(peer->count(QStringLiteral("raw.content.test GET ") + TestHosts::rawPath()), 1);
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
        // Started but not yet driven. The fake clock stands still, so the run stays at step 3 for
        // as long as the test needs it there.
        TaskWatch<> first(nm().discover());
        // Waits in real time until the trace request has reached the peer. Without this the second
        // call could come before the run is properly under way.
        settle([&] { return nm().isDiscovering() && peer->count(QStringLiteral("GET /cdn-cgi/trace")) == 1; });
        QVERIFY(nm().isDiscovering());

        TaskWatch<> second(nm().discover());
        // Done without any driving: the skipped call neither waits for the running discovery nor
        // asks the network.
        QVERIFY(second.done());
        TaskWatch<> viaClient(client->initialize());
        QVERIFY(viaClient.done());
        QCOMPARE(messages().count(QStringLiteral("Discovery already in progress, skipping")), 2);

        // A refresh scheduled earlier falls due during the run.
        nm().scheduleSeedPoolRefresh();
        // Driving the first run passes 10 s, when the refresh falls due, while the trace page
        // holds the run for longer. The refresh therefore fires in the middle of the run.
        QVERIFY(runToCompletion(*clock, first, drive()));
        QCOMPARE(runLines().constLast(), kEnded);
        QVERIFY(logHasInOrder({QStringLiteral("========== Discovery Complete (Primary) ==========")}));
        // The two skipped calls are not counted as runs.
        QCOMPARE(nm().runCount(), 1);
        QVERIFY(!nm().isRefreshScheduled());
        QVERIFY(!logContains(QStringLiteral("Background refresh")));
        // The signpost was read by the run and not a second time by the refresh.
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
        // A connection number above the earlier total means a new connection, and index 1 makes
        // the probe the first request on it. Together they show that no pooled connection was
        // reused.
        QVERIFY(probe.connection > connectionsBefore);
        QCOMPARE(probe.indexOnConnection, 1);
        // Still 41, since a re-run in the same process is not a new start of the app.
        QCOMPARE(prefs->getInt(QString::fromLatin1(NetworkManager::kAppOpenCountKey)), std::optional<qint64>(41));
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
        // One "none" decides against the other kinds in the list; an empty list, in the next row,
        // is read the same way.
        QTest::newRow("wifi and none") << QList<K>{K::wifi, K::none} << false << "" << "";
        QTest::newRow("nothing reported") << QList<K>{} << false << "" << "";
        // The name is looked up only after the monitor has failed. "localhost" resolves without a
        // network, so the row does not depend on the machine's DNS.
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
        // Works on a copy of the installed settings, so that the proxy and the host names stay as
        // init() set them and just the probe host changes.
        AppSettings settings = AppSettings::instance();
        settings.set(AppSettings::DnsProbeHost, probeHost);
        AppSettings::setInstance(settings);
        TaskWatch<std::optional<QString>> detect(nm().detectNetworkType());
        QVERIFY(runToCompletion(*clock, detect, drive()));
        // No network is an empty optional, which is turned into the "" used in the data rows.
        QCOMPARE(detect.value()->value_or(QString()), label);
    }

    // ---- Verification --------------------------------------------------

    // The first candidate in list order that verifies wins, once every one
    // before it has failed; answers after the result only log.
    void orderedWinner()
    {
        // The answers arrive in the reverse of list order: seed-0006 at once, seed-0005 after 2 s
        // and seed-0004 after 3 s with a 503. The fault's status takes precedence over the
        // verifying route set below, while a fault with a delay alone leaves the route's answer as
        // it is.
        arrange(R"({"faults": {
            "api.seed-0004.test GET /ed25519.pub": {"delay_ms": 3000, "status": 503},
            "api.seed-0005.test GET /ed25519.pub": {"delay_ms": 2000}
        }})");
        keyAnswers("seed-0004", true);
        keyAnswers("seed-0005", true);
        keyAnswers("seed-0006", true);
        const QList<SeedEndpoint> candidates = nm().decodeSeeds({seed("seed-0004"), seed("seed-0005"), seed("seed-0006")});
        TaskWatch<std::optional<SeedEndpoint>> verify(nm().verifyCandidates(candidates));
        QVERIFY(runToCompletion(*clock, verify, drive()));
        QVERIFY(verify.value() && verify.value()->has_value());
        // seed-0006 was verified first, but seed-0005 stands before it in the list and wins once
        // seed-0004 has failed.
        QCOMPARE((*verify.value())->seed, seed("seed-0005"));
        QCOMPARE(messages(), (QStringList{QStringLiteral("[Step 7/7] %1 -> verified").arg(seed("seed-0006")),
                                          QStringLiteral("[Step 7/7] %1 -> verified").arg(seed("seed-0005")),
                                          QStringLiteral("[Step 7/7] %1 -> failed").arg(seed("seed-0004"))}));
        // The result cannot come before the 3 s at which seed-0004 fails, although two good
        // answers are known by then.
        QCOMPARE(clock->monotonicNow() >= 3000ms, true);

        keyAnswers("seed-0004", false);
        keyAnswers("seed-0005", false);
        keyAnswers("seed-0006", false);
        // Without the faults the three 503 answers arrive at once. When no candidate verifies, the
        // task still completes, with an empty optional and not an error.
        peer->clearFaults();
        TaskWatch<std::optional<SeedEndpoint>> none(nm().verifyCandidates(candidates));
        QVERIFY(runToCompletion(*clock, none, drive()));
        QVERIFY(none.value() && !none.value()->has_value());
    }

    // The probe asks the key route without the API's headers and accepts
    // only the shape of a key answer.
    void probeAcceptsTheKeyShapeOnly_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("verified");
        // An empty message, a numeric id and a key of false still pass: the fields must be there
        // and not null, but their types and values do not matter.
        QTest::newRow("key answer") << 200 << QByteArray(R"({"code":0,"message":"","data":{"id":1,"key":false}})") << true;
        // The body is a proper key answer, so the row fails on the status alone; another success
        // code is not accepted in place of 200.
        QTest::newRow("status 203") << 203 << QByteArray(R"({"code":0,"message":"ok","data":{"id":"k","key":"x"}})") << false;
        QTest::newRow("no message") << 200 << QByteArray(R"({"code":0,"data":{"id":"k","key":"x"}})") << false;
        QTest::newRow("null key") << 200 << QByteArray(R"({"code":0,"message":"ok","data":{"id":"k","key":null}})") << false;
        QTest::newRow("code 1") << 200 << QByteArray(R"({"code":1,"message":"ok","data":{"id":"k","key":"x"}})") << false;
        QTest::newRow("data list") << 200 << QByteArray(R"({"code":0,"message":"ok","data":[]})") << false;
        QTest::newRow("not json") << 200 << QByteArray("<html></html>") << false;
        QTest::newRow("redirect") << 302 << QByteArray() << false;
    }

    void probeAcceptsTheKeyShapeOnly()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, verified);
        peer->route(TestHosts::seedHost(QStringLiteral("seed-0003")), QStringLiteral("GET"), QStringLiteral("/ed25519.pub"),
                    [status, body](const PeerRequest &) {
                        PeerResponse r = PeerResponse::raw(status, body, "application/json");
                        // The target is on seed-0001, whose key route answers properly, so
                        // following the redirect would wrongly report this endpoint as verified.
                        if (status == 302)
                            r.headers.append(qMakePair(QByteArray("Location"), QByteArray("https://api.seed-0001.test/v1/ed25519.pub")));
                        return r;
                    });
        TaskWatch<bool> probe(nm().probeEndpoint(endpointOf("seed-0003")));
        QVERIFY(runToCompletion(*clock, probe, drive()));
        QCOMPARE(probe.value(), std::optional<bool>(verified));
        QCOMPARE(peer->requests().size(), 1); // a redirect is never followed
        const PeerRequest seen = peer->requests().constFirst();
        // The request goes below the endpoint's "/v1", while the peer's routes are written without
        // that prefix.
        QCOMPARE(seen.path, QStringLiteral("/v1/ed25519.pub"));
        QVERIFY(seen.header(QStringLiteral("X-Platform")).isEmpty());
        QVERIFY(seen.header(QStringLiteral("X-Route-Mode")).isEmpty());
    }

    // ---- The bootstrap prefetch ----------------------------------------

    // Start-up against the peer: one POST "/bootstrap" asking for the
    // sections the session allows, whose answers serve the calls that follow.
    void startUpSendsOneBootstrap_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("sections");
        // Without a session only the sections that need no sign-in are asked for. The order
        // matters, since the request body is compared in full.
        QTest::newRow("no session") << false << QStringList{"ed25519_pub", "product", "server"};
        QTest::newRow("signed in") << true
                                   << QStringList{"ed25519_pub", "user", "member", "bonus", "notices_unread", "product", "server"};
    }

    void startUpSendsOneBootstrap()
    {
        QFETCH(bool, signedIn);
        QFETCH(QStringList, sections);
        persist("seed-0001");
        // Marks the pool as just refreshed, so that no background refresh adds requests or log
        // lines to this test.
        prefs->setInt(QString::fromLatin1(NetworkManager::kSeedPoolRefreshedAtKey), clock->wallNow().millisecondsSinceEpoch());
        const QString host = TestHosts::seedHost(QStringLiteral("seed-0001"));
        peer->route(host, QStringLiteral("GET"), QStringLiteral("/public/server"), [](const PeerRequest &) {
            return PeerResponse::envelope(0, QStringLiteral("ok"), Json::array({Json{{"id", 7}}}));
        });
        peer->route(host, QStringLiteral("GET"), QStringLiteral("/member"), [](const PeerRequest &r) {
            // Answers only with the right token, so a cached "/member" also shows that the
            // session's token reached the peer through the bootstrap.
            if (r.header(QStringLiteral("Authorization")) != QLatin1String("Bearer SECRET-token-1"))
                return PeerResponse::envelope(401, QStringLiteral("Unauthorized"), nullptr, 401);
            return PeerResponse::envelope(0, QStringLiteral("ok"), Json{{"status", "active"}});
        });
        if (signedIn)
            client->setToken(QStringLiteral("SECRET-token-1"));
        QVERIFY(TaskWatch<>(nm().initialize()).done());

        // The window opens before the start-up task begins and is closed at the end of the test;
        // the waiting calls are released once start-up is over.
        client->beginBootstrapWindow();
        TaskWatch<bool> startUp(client->discoverWithBootstrap());
        QVERIFY(runToCompletion(*clock, startUp, drive()));
        QCOMPARE(startUp.value(), std::optional<bool>(true));
        client->releaseBootstrapWaiters();
        QCOMPARE(runLines().constLast(), QStringLiteral("========== Discovery Complete (Cached endpoint first) =========="));

        QCOMPARE(peer->count(QStringLiteral("POST /bootstrap")), 1);
        // The key section of the bootstrap answer serves as the check of the endpoint, so no
        // separate key request may be sent.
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
        // Both sides pass through the same JSON type before they are compared, so spacing in the
        // body sent makes no difference, while an extra or absent field does.
        QCOMPARE(JsonText::toQString(*JsonText::parse(bootstrap.body)), JsonText::toQString(expected));

        // Served sections answer the calls that follow; the unserved ones
        // (the peer's 404s) are fetched separately in the background.
        QVERIFY(settle([&] { return peer->count(QStringLiteral("POST /public/product")) == 1; }));
        // This route was served as a section, so the call is answered from the prefetch; the count
        // of 0 below shows that no request left for it.
        TaskWatch<ApiResponse<Json>> servers(client->request<Json>(QStringLiteral("/public/server")));
        QVERIFY(runToCompletion(*clock, servers, drive()));
        QCOMPARE(servers.value()->code, 0);
        QCOMPARE(peer->count(QStringLiteral("GET /public/server")), 0);
        QCOMPARE(peer->count(QStringLiteral("POST /public/product")), 1);
        QCOMPARE(peer->count(QStringLiteral("GET /member")), 0);
        // The member section is requested with a session only, so without one there is nothing in
        // the cache.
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
        prefs->setInt(QString::fromLatin1(NetworkManager::kSeedPoolRefreshedAtKey), clock->wallNow().millisecondsSinceEpoch());
        arrange(R"({"faults": {"POST /bootstrap": {"status": 404}}})");
        QVERIFY(TaskWatch<>(nm().initialize()).done());
        // A fresh client stands for a restarted app: what one client remembers in its own fields
        // is gone, and only what the manager keeps carries over. Earlier clients are held in
        // moreClients instead of being destroyed.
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
        const auto memory = JsonText::parse(stored(NetworkManager::kBootstrapUnsupportedKey).value_or(QString()).toUtf8());
        QVERIFY(memory && memory->is_object());
        const qint64 ends = (*memory)["https://api.seed-0001.test/v1"].get<qint64>();
        // The memory maps an endpoint to the time at which it ends, in milliseconds; 86,400,000 is
        // 24 h. The end is bounded on both sides because the clock may have moved during the
        // start.
        QVERIFY(ends >= before + 86400000 && ends <= clock->wallNow().millisecondsSinceEpoch() + 86400000);

        // After 23 h the memory still holds: the bootstrap count stays at 1 and the key check
        // alone rises to 2.
        clock->setWall(clock->wallNow() + std::chrono::hours(23));
        QVERIFY(startUp());
        QCOMPARE(peer->count(QStringLiteral("POST /bootstrap")), 1);
        QCOMPARE(peer->count(QStringLiteral("GET /ed25519.pub")), 2);

        // Another hour and one second puts the wall clock past the 24 h, so the route is tried
        // again.
        clock->setWall(clock->wallNow() + std::chrono::hours(1) + 1s);
        QVERIFY(startUp());
        QCOMPARE(peer->count(QStringLiteral("POST /bootstrap")), 2);
    }

    // A bootstrap that times out: the endpoint goes without bootstrap for
    // the rest of the process and the key check gets 4 s.
    void bootstrapTimeOut()
    {
        persist("seed-0001");
        prefs->setInt(QString::fromLatin1(NetworkManager::kSeedPoolRefreshedAtKey), clock->wallNow().millisecondsSinceEpoch());
        // The bootstrap hangs on every attempt, while the key answer is late just once. Its 5 s
        // exceed the 4 s of the key check, so the first attempt fails both ways and the second can
        // succeed by the key.
        arrange(R"({"faults": {"POST /bootstrap": {"hang": true}, "GET /ed25519.pub": {"delay_ms": 5000, "times": 1}}})");
        QVERIFY(TaskWatch<>(nm().initialize()).done());
        TaskWatch<BootstrapResult> first(client->bootstrap(true));
        QVERIFY(runToCompletion(*clock, first, drive()));
        QVERIFY(!first.value()->verified); // the key answer came after 4 s
        QVERIFY(client->isNoBootstrapHost(endpointOf("seed-0001")));
        // Unlike a 404, a time-out does not show that the route is absent, so the note stays in
        // this client and later starts try again.
        QVERIFY(!stored(NetworkManager::kBootstrapUnsupportedKey));

        TaskWatch<BootstrapResult> second(client->bootstrap(true));
        QVERIFY(runToCompletion(*clock, second, drive()));
        QVERIFY(second.value()->verified);
        // The second attempt went straight to the key check: no further bootstrap was sent.
        QCOMPARE(peer->count(QStringLiteral("POST /bootstrap")), 1);
    }

    void implausibleMemoryIsDropped()
    {
        const qint64 now = clock->wallNow().millisecondsSinceEpoch();
        const QString other = endpointOf("seed-0002");
        // An entry is written for 24 h, so one that ends 25 h from now cannot be genuine and is
        // dropped with a log line. The entry of 1 h is kept, and the one whose value is not a
        // number disappears without a line.
        prefs->setString(QString::fromLatin1(NetworkManager::kBootstrapUnsupportedKey),
                         QStringLiteral(R"({"%1":%2,"%3":%4,"bad":"x"})")
                             .arg(endpointOf("seed-0001"))
                             .arg(now + 25 * 3600000)
                             .arg(other)
                             .arg(now + 3600000));
        QVERIFY(!nm().hasNoBootstrapRoute(endpointOf("seed-0001")));
        QCOMPARE(messages(), QStringList{R"([Bootstrap] Dropping a "no bootstrap" memory that ends implausibly far in the future)"});
        QVERIFY(nm().hasNoBootstrapRoute(other));
        // Loading returns the plausible entry alone, so the two bad ones are gone from the memory
        // and not merely ignored in one look-up.
        QCOMPARE(nm().loadNoBootstrapMemory().keys(), QStringList{other});
    }

    // ---- Reading what the sources say ----------------------------------

    void seedPoolNormalForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("first");
        const auto list = [](int n, int labelLength) {
            QStringList out;
            // Zero padding gives the labels one length and makes them distinct, so the tests can
            // tell by a seed which position it had.
            for (int i = 0; i < n; ++i)
                out << TestHosts::seedOf(QStringLiteral("%1").arg(i, labelLength, 10, QLatin1Char('0')));
            return out;
        };
        const QStringList hundred = list(100, 9);
        // The last 64 of 100 are kept, so the first survivor is at index 100 - 64 = 36.
        QTest::newRow("100 short seeds") << hundred.join(QLatin1Char('\n')) << 64 << hundred.at(36);
        const QStringList long49 = list(49, 63);
        // Here size limits the pool before the 64 lines do: 48 seeds with 47 line breaks are 4079
        // characters and fit, 49 would be 4164 and do not. The oldest seed goes, and the "\r\n"
        // breaks become plain ones.
        QTest::newRow("seeds of 84 characters") << long49.join(QStringLiteral("\r\n")) << 48 << long49.at(1);
        const QStringList seventyOne = list(71, 9);
        // 71 - 64 = 7 seeds are dropped from the front.
        QTest::newRow("71 seeds") << seventyOne.join(QLatin1Char('\n')) << 64 << seventyOne.at(7);
        QTest::newRow("comments between") << "# list\n\n  " + seed("seed-0001") + "  \n// x\n" + seed("seed-0002") + "\n\n" << 2
                                          << seed("seed-0001");
        // The last line is valid Base64, but its text contains a dot and so is no usable label.
        QTest::newRow("no valid seed") << "# nothing\nnot base64!\n" + QString::fromLatin1(QByteArray("a.b").toBase64()) << 0
                                       << "";
    }

    void seedPoolNormalForm()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, first);
        const std::optional<QString> normal = NetworkManager::normalizeSeedPool(text);
        // Both functions must agree on what counts as a list: the quick test is true exactly when
        // the normal form has at least one line.
        QCOMPARE(NetworkManager::looksLikeSeedPool(text), lines > 0);
        if (lines == 0) {
            // No seeds give an empty optional and not an empty string, so a caller cannot store an
            // empty pool by mistake.
            QVERIFY(!normal);
            return;
        }
        QVERIFY(normal);
        const QStringList kept = normal->split(QLatin1Char('\n'));
        QCOMPARE(kept.size(), lines);
        QCOMPARE(kept.constFirst(), first);
        QVERIFY(!normal->endsWith(QLatin1Char('\n')));
    }

    void traceAndSignpostReading()
    {
        QCOMPARE(NetworkManager::maskIp(QStringLiteral("198.51.100.23")), QStringLiteral("198.51.100.*"));
        QCOMPARE(NetworkManager::maskIp(QStringLiteral("2001:db8::1")), QStringLiteral("2001:*"));
        QCOMPARE(NetworkManager::maskIp(QStringLiteral("localhost")), QStringLiteral("***"));

        const auto trace = [this](const QByteArray &body) {
            PeerFault page;
            page.rawBody = body;
            page.contentType = "text/plain";
            peer->route(TestHosts::traceHost(), QStringLiteral("GET"), QStringLiteral("/cdn-cgi/trace"), page);
            TaskWatch<std::optional<QString>> read(nm().traceCdn());
            runToCompletion(*clock, read, drive());
            // Two layers are unwrapped: the outer one is empty when the task has no result, the
            // inner one when the page gave no reading. Both come out as "none".
            return read.value().value_or(std::nullopt).value_or(QStringLiteral("none"));
        };
        // The location alone is not shown without the "colo" value; the masked address takes its
        // place. With neither, as in the next check, a readable page still counts as "OK".
        QCOMPARE(trace("ip=198.51.100.23\nloc=DE\n"), QStringLiteral("IP: 198.51.100.*"));
        QCOMPARE(trace("h=x\nts=1\n"), QStringLiteral("OK"));
        // When a field is repeated, the last value wins, so NL replaces DE.
        QCOMPARE(trace("loc=DE\ncolo=FRA\nloc=NL\n"), QStringLiteral("NL (FRA)"));
        arrange(R"({"faults": {"trace.sources.test GET /cdn-cgi/trace": {"status": 403}}})");
        // The page would be readable, but the fault's status of 403 takes precedence over the
        // route and the reading counts as failed.
        QCOMPARE(trace("loc=DE\ncolo=FRA\n"), QStringLiteral("none"));

        nm().parseRepositoryUrl(QStringLiteral("https://raw.content.test/org/repo/refs/heads/dev/folder/file.txt"));
        // "refs/heads" is skipped and the part after it is the branch; what remains, folders
        // included, is the file.
        QCOMPARE(nm().repoBranch(), std::optional<QString>(QStringLiteral("dev")));
        QCOMPARE(nm().repoFile(), std::optional<QString>(QStringLiteral("folder/file.txt")));
        nm().parseRepositoryUrl(QStringLiteral("https://elsewhere.test/a/b/c/d"));
        // A URL on another host is not parsed, and the coordinates from the call before stay in
        // force.
        QCOMPARE(nm().repoOrg(), std::optional<QString>(QStringLiteral("org")));
        // In one parse the org is logged before the branch. Finding it after the branch therefore
        // shows that the second call logged the coordinates it kept.
        QVERIFY(logHasInOrder({QStringLiteral("[Step 4/7]   Branch: dev"), QStringLiteral("[Step 4/7]   Org: org")}));

        // A signpost without a location gives nothing and clears the target,
        // so the raw URL is built from the coordinates.
        arrange(R"({"routes": [{"host": "short.sources.test", "path": "/seeds", "status": 200, "body": "no redirect"}]})");
        TaskWatch<std::optional<QString>> signpost(nm().resolveSignpost());
        QVERIFY(runToCompletion(*clock, signpost, drive()));
        QVERIFY(!signpost.value()->has_value());
        // The target must be cleared and not left from an earlier read, or the raw file would be
        // asked for at an outdated address.
        QVERIFY(!nm().signpostUrl());
        QVERIFY(logHasInOrder({QStringLiteral("[Step 4/7] Raw redirect URL: null")}));
    }
};

// Runs with a core application and no GUI, so the test needs no display. The .moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
