// The whole app against the two local peers when the core or the backend is
// not there, or goes away and comes back, and the dashboard by keyboard
// alone. Each row starts the app afresh in a process of its own (the app's
// services live once per process) and checks what the window shows.
#include "applocalizations.h"
#include "approot.h"
#include "apiprovider.h"
#include "korrinprovider.h"
#include "networkmanager.h"
#include "testmain.h"
#include "wholeappcase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <utility>

namespace tst_servicefaults_ns {

namespace {

// rows() sets this for the child process and runTest() reads it. It is what makes the child run a
// single FaultRow; without it the child would run the table again and start children of its own.
constexpr const char *kRowVariable = "LUMVAREN_FAULT_ROW";

// Each text serves as the row's label, as the value handed to the child and as the key in run(),
// which picks the scenario by index. Reordering the list or adding to it means changing the chain
// in run() too; a text without a branch ends in "no such row".
const char *const kRows[] = {
    "first start",
    "core killed while connected, then back stopped",
    "core killed during a start",
    "core absent from the start",
    "backend absent",
    "keyboard only",
};

// What must show within this time of the core going away.
constexpr int kSeenWithinMs = 2000;
// The channel tries to reach a core that went away every 5 s at most.
constexpr int kCoreBackWithinMs = 5000 + 3000;

} // namespace

// One row, in the process that runs it.
class FaultRow : public QObject, public WholeAppCase
{
    Q_OBJECT

public:
    explicit FaultRow(QString row) : m_row(std::move(row)) {}

private:
    QString m_row;
    // Fetched while the FaultRow is constructed, which runTest() does only after the
    // QGuiApplication exists.
    AppLocalizations *texts = AppLocalizations::instance();

    // Writes a scenario that holds a start back for 60 s, longer than any wait made on such a
    // start, so the tests can act while it is pending. Returns an empty path if the file cannot be
    // opened.
    QString slowStartScenario()
    {
        const QString path = m_dir.filePath(QStringLiteral("core-slow-start.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        // The file is flushed and closed when it goes out of scope on return, before the caller
        // starts the peers with it.
        file.write(R"({"start":{"delayMs":60000}})");
        return path;
    }

    // Returns a bool instead of checking itself, so that the caller's QVERIFY ends the scenario.
    // The three waits add up to 70 s at worst. Without a backend no guest can be registered, so
    // backendAbsent() passes false to skip that wait.
    bool reachDashboard(bool withGuest)
    {
        if (!QTest::qWaitFor([] { return AppRouter::instance()->path() == QLatin1String("/dashboard"); }, 40000))
            return false;
        if (withGuest && !QTest::qWaitFor([] { return AppRoot::instance()->apiProvider()->account()->isGuest(); }, 20000))
            return false;
        return QTest::qWaitFor([&] { return find("connection-orb") != nullptr; }, 10000);
    }

    KorrinProvider *tunnel() const { return AppRoot::instance()->korrinProvider(); }

    // The provider's status is awaited first and the orb's label second, so a failure tells
    // whether the tunnel or the window lagged behind.
    void connectByKeyboard()
    {
        QVERIFY(pressOrbByKeyboard());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel()->status(), QStringLiteral("STARTED"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(orbLabel(), texts->connected(), 10000);
    }

    void firstStart()
    {
        QVERIFY(startPeers());
        QVERIFY(startApp());
        QVERIFY(reachDashboard(true));
        // The account stage ran once: one guest account, one device.
        QTest::qWait(1000);
        // The pause before this gives a surplus registration time to arrive. Counted at once, the
        // result could be 1 with a second one still on its way.
        QCOMPARE(registrations(), 1);
        QCOMPARE(orbLabel(), texts->disconnected());
        QVERIFY(textOf("dashboard-service-notice").isEmpty());
    }

    // Two halves in one process: the loss of the core has to show quickly, then the same app has
    // to connect again once the core is back.
    void coreKilledWhileConnected()
    {
        QVERIFY(startPeers());
        QVERIFY(startApp());
        QVERIFY(reachDashboard(true));
        connectByKeyboard();

        m_peers->stopCore();
        QElapsedTimer seen;
        // Started after stopCore() has returned, so the time taken to stop the process is not
        // counted.
        seen.start();
        QTRY_COMPARE_WITH_TIMEOUT(orbLabel(), texts->disconnected(), kSeenWithinMs);
        QTRY_VERIFY_WITH_TIMEOUT(!textOf("dashboard-service-notice").isEmpty(), kSeenWithinMs);
        // Each wait above has its own 2000 ms, so the label at 1500 ms and the notice at 3000 ms
        // would pass them both. This holds the two together to a single limit.
        QVERIFY2(seen.elapsed() <= kSeenWithinMs, qPrintable(QString::number(seen.elapsed())));
        QVERIFY2(m_messages.contains(texts->serviceConnectionLost()), qPrintable(m_messages.join(u'|')));
        QCOMPARE(textOf("dashboard-state-text"), texts->disconnected());
        QVERIFY(orbEnabled());
        shoot(QStringLiteral("servicefaults-core-killed"));

        // Back, stopped: the notice goes, and one press connects.
        QString why;
        QVERIFY2(m_peers->restartCore(QString(), &why), qPrintable(why));
        // The limit is 8000 ms: up to 5000 until the channel's next attempt, and 3000 for that
        // attempt to succeed and the notice to go.
        QTRY_VERIFY_WITH_TIMEOUT(textOf("dashboard-service-notice").isEmpty(), kCoreBackWithinMs);
        QCOMPARE(orbLabel(), texts->disconnected());
        // The tunnel ran before the loss, yet it must not start by itself when the core returns;
        // the user's press does that.
        QCOMPARE(tunnel()->status(), QStringLiteral("STOPPED"));
        shoot(QStringLiteral("servicefaults-core-back"));
        // Emptied so that the check after reconnecting sees only the messages of the second start,
        // not those of the loss.
        m_messages.clear();
        connectByKeyboard();
        QVERIFY2(!m_messages.contains(texts->stopServiceFailed()), qPrintable(m_messages.join(u'|')));
    }

    void coreKilledDuringAStart()
    {
        PeerProcesses::Options options;
        // The slow scenario keeps the tunnel in STARTING long enough for the core to be stopped in
        // the middle of it.
        options.coreScenario = slowStartScenario();
        QVERIFY(startPeers(options));
        QVERIFY(startApp());
        QVERIFY(reachDashboard(true));
        QVERIFY(pressOrbByKeyboard());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel()->status(), QStringLiteral("STARTING"), 30000);
        // Confirms that the orb is locked during a start. Otherwise the wait for it to be enabled
        // after the kill would prove nothing.
        QVERIFY(!orbEnabled());

        m_peers->stopCore();
        QTRY_VERIFY_WITH_TIMEOUT(orbEnabled(), kSeenWithinMs);
        // From here on nothing is awaited: by the time the orb can be pressed again, the provider
        // must be idle and the label and notice up to date.
        QVERIFY(!tunnel()->isBusy());
        QCOMPARE(orbLabel(), texts->disconnected());
        QVERIFY(!textOf("dashboard-service-notice").isEmpty());
        shoot(QStringLiteral("servicefaults-core-killed-starting"));
    }

    void coreAbsentFromTheStart()
    {
        // The guest registration takes its time: the landing stays long
        // enough to be read.
        const QString slowRegister = m_dir.filePath(QStringLiteral("slow-register.json"));
        QFile scenario(slowRegister);
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write(R"({"faults": {"POST /auth/register": {"delay_ms": 3000}}})");
        // Closed by hand because the object outlives startPeers(), and the text has to be on disk
        // before the backend is given the file.
        scenario.close();
        PeerProcesses::Options options;
        options.backendScenarios = {slowRegister};
        QVERIFY(startPeers(options));
        // startPeers() brings up both peers, so the core is taken down again before the app starts
        // and finds it gone.
        m_peers->stopCore();
        QVERIFY(startApp());
        // The landing's engine check names the service, and the build's
        // version shows.
        QTRY_COMPARE_WITH_TIMEOUT(textOf("landing-engine-problem"), texts->serviceUnreachable(), 10000);
        QCOMPARE(textOf("landing-version"), QStringLiteral("v") + QCoreApplication::applicationVersion());
        // With an empty version the comparison above would accept a bare "v".
        QVERIFY(!QCoreApplication::applicationVersion().isEmpty());
        shoot(QStringLiteral("servicefaults-core-absent-landing"));
        // The guest account comes from the backend, so it has to be there even though the core is
        // not.
        QVERIFY(reachDashboard(true));
        QTRY_COMPARE_WITH_TIMEOUT(textOf("dashboard-service-notice"), texts->serviceUnreachable(), 10000);
        QVERIFY(pressOrbByKeyboard());
        QTRY_VERIFY_WITH_TIMEOUT(m_messages.contains(texts->serviceUnreachable()), 10000);
        // An unreachable service must not be reported to the user as a missing permission.
        QVERIFY2(!m_messages.contains(texts->servicePermissionRequired()), qPrintable(m_messages.join(u'|')));
        QCOMPARE(orbLabel(), texts->disconnected());
        shoot(QStringLiteral("servicefaults-core-absent"));
    }

    void backendAbsent()
    {
        QVERIFY(startPeers());
        m_peers->stopBackend();
        QVERIFY(startApp());
        QVERIFY(reachDashboard(false));
        // Once the requests have failed for good (after their retries).
        QTRY_VERIFY_WITH_TIMEOUT(NetworkManager::instance().lastFailure().has_value(), 60000);
        QVERIFY(pressOrbByKeyboard());
        // Either text will do, because both tell the user that the network or the server is at
        // fault.
        const QStringList expected{texts->noNetworkConnection(), texts->unableToConnectServer()};
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(expected.cbegin(), expected.cend(),
                                             [&](const QString &t) { return m_messages.contains(t); }),
                                 10000);
        // With no backend there is no account either, but the press must not be answered with a
        // request to log in, nor lead away from the dashboard.
        QVERIFY2(!m_messages.contains(texts->loginToContinue()), qPrintable(m_messages.join(u'|')));
        QCOMPARE(AppRouter::instance()->path(), QStringLiteral("/dashboard"));
        shoot(QStringLiteral("servicefaults-backend-absent"));
    }

    // Tab reaches every control of the dashboard with the kit's focus ring,
    // Space presses it; Escape closes the route-mode sheet and the
    // slow-connection dialog, which keeps Tab inside.
    void keyboardOnly()
    {
        PeerProcesses::Options options;
        // Only the dialog at the end needs the slow start, but the scenario is handed over when
        // the peers start, so it is chosen here.
        options.coreScenario = slowStartScenario();
        QVERIFY(startPeers(options));
        QVERIFY(startApp());
        QVERIFY(reachDashboard(true));
        // A disabled item takes no active focus in Qt Quick, so tabbing before the orb is enabled
        // could pass it by.
        QTRY_VERIFY_WITH_TIMEOUT(orbEnabled(), 20000);

        const QStringList controls{"notice-bell-button", "route-mode-info", "connection-orb-button", "dashboard-create-account"};
        QStringList reached;
        // Order does not matter: other focus stops are passed over, and each wanted control is
        // checked on its first visit only. The loop ends when all four are found or after 40 Tabs,
        // and the size check below then fails if one is missing.
        for (int i = 0; i < 40 && reached.size() < controls.size(); ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QQuickItem *item = focused();
            const QString name = item ? item->objectName() : QString();
            if (controls.contains(name) && !reached.contains(name)) {
                QVERIFY2(showsFocusRing(item), qPrintable(name));
                reached << name;
                if (name == QLatin1String("connection-orb-button"))
                    shoot(QStringLiteral("servicefaults-focus-orb"));
            }
        }
        QCOMPARE(reached.size(), controls.size());

        // The route-mode sheet: its options by Tab, each with its ring; Escape closes it.
        QVERIFY(tabTo("route-mode-info"));
        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY(find("route-mode-sheet"));
        // Only as tall as its two options, not the usual 70 % of the window.
        QVERIFY(find("route-mode-sheet")->height() < window()->height() * 0.5);
        for (const char *option : {"route-mode-smart", "route-mode-global"}) {
            QVERIFY2(tabTo(option, 4), option);
            QVERIFY2(showsFocusRing(find(option)), option);
        }
        shoot(QStringLiteral("servicefaults-focus-sheet"));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!find("route-mode-sheet"));

        // A pushed page goes back on Escape and on Alt+Left; a tab's root
        // page stays.
        AppRouter *router = AppRouter::instance();
        // One round with Escape and one with Alt+Left. Each pushes the notice page, taking the
        // stack from 1 to 2, and the key has to bring it back to 1.
        for (const auto &[key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                             std::pair{Qt::Key_Left, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
            QVERIFY(tabTo("notice-bell-button"));
            QTest::keyClick(window(), Qt::Key_Space);
            QTRY_COMPARE(router->stack().size(), 2);
            QTRY_VERIFY(find("notice-back-button"));
            QTest::keyClick(window(), key, modifiers);
            QTRY_COMPARE(router->stack().size(), 1);
            QCOMPARE(router->path(), QStringLiteral("/dashboard"));
            // The dashboard's items must be back before the next round tabs through them.
            QTRY_VERIFY(find("connection-orb-button"));
        }
        QTest::keyClick(window(), Qt::Key_Escape);
        QTest::keyClick(window(), Qt::Key_Left, Qt::AltModifier);
        // Nothing is expected to happen, so there is no condition to wait for; the fixed pause
        // gives an unwanted navigation time to show.
        QTest::qWait(200);
        QCOMPARE(router->path(), QStringLiteral("/dashboard"));

        // A start that takes long brings the slow-connection dialog.
        QVERIFY(pressOrbByKeyboard());
        // The start is held for 60 s, so it is still pending throughout these 15 s.
        QTRY_VERIFY_WITH_TIMEOUT(find("slow-connection-title"), 15000);
        QQuickItem *close = nullptr;
        QTRY_VERIFY((close = find("slow-connection-close")) != nullptr);
        // The dialog is located by climbing from its close button: two parents here and one more
        // in the holds() calls. A change in how the dialog nests its items has to be followed
        // here.
        QQuickItem *dialogContent = close->parentItem()->parentItem();
        // Focus must already have moved into the dialog, or the Tabs below would begin outside it.
        QTRY_VERIFY(focused() && holds(dialogContent->parentItem(), focused()));
        // Checked after every Tab, so focus that leaves the dialog and comes back is caught as
        // well. Having no focused item also fails, reported as "nothing".
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QVERIFY2(focused() && holds(dialogContent->parentItem(), focused()),
                     qPrintable(focused() ? focused()->objectName() : QStringLiteral("nothing")));
        }
        QVERIFY(tabTo("slow-connection-close", 4));
        QVERIFY(showsFocusRing(close));
        shoot(QStringLiteral("servicefaults-focus-dialog"));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!find("slow-connection-close"));
    }

private slots:
    // Qt Test calls this even when a check in run() has failed, so the app is stopped either way.
    void cleanupTestCase() { stopApp(); }

    // The only test slot, since the scenarios are ordinary methods that Qt Test does not call by
    // itself. A failed check returns from its scenario, and nothing follows it here.
    void run()
    {
        if (m_row == QLatin1String(kRows[0]))
            firstStart();
        else if (m_row == QLatin1String(kRows[1]))
            coreKilledWhileConnected();
        else if (m_row == QLatin1String(kRows[2]))
            coreKilledDuringAStart();
        else if (m_row == QLatin1String(kRows[3]))
            coreAbsentFromTheStart();
        else if (m_row == QLatin1String(kRows[4]))
            backendAbsent();
        else if (m_row == QLatin1String(kRows[5]))
            keyboardOnly();
        else
            QFAIL("no such row");
    }
};

// The table: each row in a process of its own.
class TestServiceFaults : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("row");
        for (const char *row : kRows)
            QTest::newRow(row) << QString::fromLatin1(row);
    }

    // Starts this same program again for the row and judges it by how it ends. The parent itself
    // starts neither the peers nor the app.
    void rows()
    {
        QFETCH(QString, row);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the environment: the child inherits everything else, and the parent's
        // own environment stays without a row.
        env.insert(QString::fromLatin1(kRowVariable), row);
        child.setProcessEnvironment(env);
        // Both output streams are joined so that the failure message below shows the child's
        // report in one piece.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), LumvarenTestMain::ownArguments());
        QVERIFY(child.waitForStarted());
        // The whole scenario has four minutes, peers and app start included.
        const bool ended = child.waitForFinished(240000);
        // Read before the kill, so a row that hung still shows how far it got.
        const QString output = QString::fromUtf8(child.readAll());
        if (!ended)
            child.kill();
        // qExec() returns the number of failed tests, so 0 means that the row passed. The exit
        // status is checked too, because a crash leaves no meaningful exit code.
        QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    }
};

int runTest(int argc, char *argv[])
{
    // Created before either test object: FaultRow fetches the app's texts on construction, and the
    // table needs the application for its own file path.
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    const QString row = qEnvironmentVariable(kRowVariable);
    // A child process goes this way. Setting the variable by hand to one of the texts in kRows
    // runs that row directly, without the table.
    if (!row.isEmpty()) {
        FaultRow test(row);
        return QTest::qExec(&test, argc, argv);
    }
    TestServiceFaults test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace tst_servicefaults_ns

// Given a function instead of a test class, because which object to run is known only once the
// environment has been read.
LUMVAREN_TEST_CUSTOM_MAIN(tst_servicefaults_ns::runTest)

#include "tst_servicefaults.moc"
