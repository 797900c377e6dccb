#pragma once

// The shared fixture of the discovery tests: the local backend with its
// stand-ins for the public sources and several seed endpoints reached under
// their own names through the host mapping, over verified TLS, on the fake
// clock; a fresh NetworkManager, preferences and connectivity monitor per
// test; and readers of the NetworkManager log as a run writes it.
#include "apiclient.h"
#include "appsettings.h"
#include "backendpeer.h"
#include "fakeconnectivity.h"
#include "networkmanager.h"
#include "peercase.h"
#include "peersettings.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "storagekeys.h"
#include "taskrunner.h"
#include "testhosts.h"
#include "testpaths.h"

#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QList<ConnectivityKind>)

class DiscoveryFixture
{
protected:
    static QString seed(const char *label)
    {
        return TestHosts::seedOf(QString::fromLatin1(label));
    }

    static QString endpointOf(const char *label)
    {
        return TestHosts::seedEndpoint(QString::fromLatin1(label));
    }

    static inline const QString kSignpostTarget = QStringLiteral("/lumvaren/seeds/refs/heads/main/list/seeds.txt");
    static inline const QString kOpening = QStringLiteral("========== Starting Endpoint Discovery ==========");
    static inline const QString kEnded = QStringLiteral("========== Discovery Process Ended ==========");

    // The hosts of the seven seed-list sources, in their order.
    static QStringList seedSourceHosts()
    {
        return QStringList{TestHosts::rawContentHost(), TestHosts::cdnHost()} + TestHosts::mirrorHosts();
    }

    static QStringList publicHosts()
    {
        return QStringList{TestHosts::traceHost(), TestHosts::signpostHost()} + seedSourceHosts();
    }

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<BackendPeer> peer;
    std::unique_ptr<MemoryPreferences> prefs;
    std::unique_ptr<ApiClient> client;
    std::vector<std::unique_ptr<ApiClient>> moreClients; // their background calls may still run
    FakeConnectivity connectivity;

    NetworkManager &nm() { return NetworkManager::instance(); }

    static DriveOptions quietDrive() { return {.fakeLimit = 10min, .realQuiet = 100ms}; }
    // The fake clock waits while a request is on its way, so a slow machine
    // cannot let a read limit pass before the answer; it moves for the
    // answers the backend holds back on purpose (a delay, a hang, a
    // black-holed host), which only the fake clock ends.
    DriveOptions drive() const { return PeerCase::holdingFor(peer.get(), quietDrive()); }
    // For runs where every request is answered: the clock waits for each.
    static DriveOptions heldDrive()
    {
        DriveOptions options = quietDrive();
        options.holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; };
        return options;
    }

    void arrange(const char *json)
    {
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
        const QString host = TestHosts::seedHost(QString::fromLatin1(label));
        if (verifies) {
            peer->route(host, QStringLiteral("GET"), QStringLiteral("/ed25519.pub"), [](const PeerRequest &) {
                return PeerResponse::envelope(0, QStringLiteral("ok"), Json{{"id", "k"}, {"key", "x"}});
            });
        } else {
            peer->route(host, QStringLiteral("GET"), QStringLiteral("/ed25519.pub"),
                        [](const PeerRequest &) { return PeerResponse::raw(503, "down"); });
        }
    }

    void seedListEverywhere(const QByteArray &body)
    {
        PeerFault answer;
        answer.rawBody = body;
        answer.contentType = "text/plain";
        peer->route(TestHosts::rawContentHost(), QStringLiteral("GET"), kSignpostTarget, answer);
        peer->route(TestHosts::rawContentHost(), QStringLiteral("GET"), TestHosts::rawPath(), answer);
        peer->route(TestHosts::cdnHost(), QStringLiteral("GET"), TestHosts::cdnPath(), answer);
        for (const QString &host : TestHosts::mirrorHosts())
            peer->route(host, QStringLiteral("GET"), TestHosts::mirrorPath(), answer);
    }

    void persist(const char *label) { prefs->setString(StorageKeys::apiEndpointEncoded(), seed(label)); }
    void countedStarts(qint64 n) { prefs->setInt(StorageKeys::appOpenCount(), n); }

    bool discover(EndpointProbe probe = {}) { return discover(std::move(probe), drive()); }
    bool discover(EndpointProbe probe, const DriveOptions &options)
    {
        TaskWatch<> run(nm().discover(std::move(probe)));
        return runToCompletion(*clock, run, options) && !run.failed();
    }

    // The run's log without the time stamps.
    QStringList messages() const
    {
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
        lines.removeIf([](const QString &l) {
            return (l.startsWith(QLatin1String("[Step 7/7] ")) && l.contains(QLatin1String(" -> ")))
                   || (l.startsWith(QLatin1String("[Fallback] ")) && l.contains(QLatin1String("pre-verification")));
        });
        return lines;
    }

    bool logContains(const QString &text) const { return messages().join(QLatin1Char('\n')).contains(text); }

    // Milliseconds on the log's clock at the first line that starts with `text`.
    qint64 loggedAt(const QString &text) const
    {
        for (const QString &line : NetworkManager::instance().logLines()) {
            const qsizetype close = line.indexOf(QStringLiteral("] "));
            if (line.mid(close + 2).startsWith(text)) {
                const QDateTime t = QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
                return t.toMSecsSinceEpoch();
            }
        }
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
                qWarning().noquote() << "missing or out of order:" << want << "\nlog:\n" + lines.join(QLatin1Char('\n'));
                return false;
            }
            ++at;
        }
        return true;
    }

    QStringList publicHostsReached() const
    {
        QStringList out;
        for (const QString &target : peer->proxiedTargets()) {
            const QString host = target.section(QLatin1Char(':'), 0, 0);
            if (publicHosts().contains(host) && !out.contains(host))
                out << host;
        }
        return out;
    }

    std::optional<QString> stored(const QString &key) const { return prefs->getString(key); }

    // Call from the test class's init() as its last statement.
    void setUpFixture()
    {
        clock = std::make_unique<FakeClock>();
        peer = std::make_unique<BackendPeer>();
        QVERIFY2(peer->startForTests(), qPrintable(peer->errorString()));
        QVERIFY2(peer->loadScenario(TestPaths::peerScenario("discovery-sources.json")), qPrintable(peer->errorString()));
        // The initial endpoint is the backend's own name.
        peer->route(QStringLiteral("api.lumvaren.test"), QStringLiteral("GET"), QStringLiteral("/ed25519.pub"),
                    [](const PeerRequest &) {
                        return PeerResponse::envelope(0, QStringLiteral("ok"), Json{{"id", "k"}, {"key", "x"}});
                    });

        PeerSettings::install(peer->proxyPort(), TestHosts::discoverySettings());

        prefs = std::make_unique<MemoryPreferences>();
        Preferences::setInstance(prefs.get());
        connectivity.kinds = {ConnectivityKind::wifi};
        connectivity.fails = false;
        ConnectivityWatcher::setInstance(&connectivity);
        nm().resetForTests();
        PooledHttpClient::resetShared();
        client = std::make_unique<ApiClient>(nm());
    }

    void tearDownFixture()
    {
        // Let what still runs (probes after a winner, hung reads, background
        // calls) end on the fake clock before the clock goes.
        settleQuiet(100ms);
        for (int round = 0; round < 20 && clock->pendingTimers() > 0; ++round) {
            settleQuiet(50ms);
            clock->advance(1h);
        }
        nm().resetForTests();
        client.reset();
        moreClients.clear();
        peer.reset();
        PooledHttpClient::resetShared();
        drainEvents();
        ConnectivityWatcher::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        prefs.reset();
        QCOMPARE(clock->pendingTimers(), 0);
        clock.reset();
    }
};
