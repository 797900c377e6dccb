// The whole app's first page against the two local peers: a first start
// shows the landing and then the dashboard; a returning user's start (the
// same preferences and credential store after a first start of the shipped
// program) opens on the dashboard with no landing frame in between, while the
// landing's checks still run behind it and a core that cannot be reached is
// still named in the landing's words. Each row starts the app afresh in a
// process of its own (the app's services live once per process), with a
// credential store of its own.
#include "applocalizations.h"
#include "apiprovider.h"
#include "approot.h"
#include "landingstate.h"
#include "startuptrace.h"
#include "testmain.h"
#include "wholeappcase.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

namespace tst_startpage_ns {

namespace start_page {

constexpr const char *kRowVariable = "LUMVAREN_START_ROW";

const char *const kRows[] = {
    "first start",
    "restored session",
    "restored session, core absent",
};

// The pages the window showed, one entry per frame swapped: "landing",
// "shell", "both" or "none".
class FrameLog
{
public:
    template<typename Find>
    void watch(QQuickWindow *window, Find find)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this, find] {
            const bool landing = find("landing-page") != nullptr;
            const bool shell = find("app-shell") != nullptr;
            m_frames << (landing && shell ? QStringLiteral("both")
                         : landing        ? QStringLiteral("landing")
                         : shell          ? QStringLiteral("shell")
                                          : QStringLiteral("none"));
        }, Qt::QueuedConnection);
    }
    QStringList frames() const { return m_frames; }
    QString first() const { return m_frames.value(0); }

private:
    QStringList m_frames;
};

} // namespace start_page

using namespace start_page;

// One row, in the process that runs it.
class StartRow : public QObject, public WholeAppCase
{
    Q_OBJECT

public:
    explicit StartRow(QString row) : m_row(std::move(row)) {}

private:
    QString m_row;
    FrameLog m_log;
    AppLocalizations *texts = AppLocalizations::instance();

    // The shipped program's first start with these preferences, to its
    // dashboard: it leaves a stored session and a cached membership.
    bool firstStartOfTheProgram()
    {
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // the peers' settings are in it
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(LUMVAREN_APP_BINARY), {});
        if (!app.waitForStarted())
            return false;
        QByteArray out;
        QElapsedTimer elapsed;
        elapsed.start();
        while (!out.contains("ms  dashboard first frame") && app.state() == QProcess::Running && elapsed.elapsed() < 60000) {
            if (app.waitForReadyRead(1000))
                out += app.readAll();
        }
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished();
        }
        const bool reached = out.contains("ms  dashboard first frame")
                             && out.contains("[Landing] leaving; ready: app, simulation, account, privacy");
        if (!reached)
            qWarning().noquote() << out.right(3000);
        return reached;
    }

    bool startWatched()
    {
        if (!startApp())
            return false;
        m_log.watch(window(), [this](const char *name) { return find(name); });
        return true;
    }

    bool reachDashboard()
    {
        return QTest::qWaitFor([&] { return StartupTrace::elapsedOf(QStringLiteral("dashboard first frame")).has_value(); },
                               40000)
               && QTest::qWaitFor([&] { return find("connection-orb") != nullptr; }, 10000)
               && QTest::qWaitFor([&] { return !m_log.frames().isEmpty(); }, 10000); // frames arrive queued
    }

    // Node selection and the network change watcher (which load the system's
    // network information backend) wait for the first page's first frame.
    static bool watchStartedAfter(qint64 firstFrame)
    {
        const QString label = QStringLiteral("connectivity watch started");
        if (!QTest::qWaitFor([&] { return StartupTrace::elapsedOf(label).has_value(); }, 10000))
            return false;
        return *StartupTrace::elapsedOf(label) >= firstFrame;
    }

    void firstStart()
    {
        QVERIFY(startPeers());
        QVERIFY(startWatched());
        QCOMPARE(AppRouter::instance()->path(), QStringLiteral("/"));
        QVERIFY(!AppRoot::instance()->checksBehindDashboard());
        QVERIFY(reachDashboard());
        QCOMPARE(m_log.first(), QStringLiteral("landing"));
        const auto landing = StartupTrace::elapsedOf(QStringLiteral("landing first frame"));
        QVERIFY(landing.has_value());
        QVERIFY(*landing <= *StartupTrace::elapsedOf(QStringLiteral("dashboard first frame")));
        QVERIFY(watchStartedAfter(*landing));
        QCOMPARE(registrations(), 1);
    }

    void restoredSession()
    {
        QVERIFY(startPeers());
        QVERIFY(firstStartOfTheProgram());
        const qsizetype requestsBefore = m_peers->recordedRequests().size();
        QVERIFY(startWatched());
        // Decided before the window drew anything.
        QCOMPARE(AppRouter::instance()->path(), QStringLiteral("/dashboard"));
        LandingState *behind = AppRoot::instance()->checksBehindDashboard();
        QVERIFY(behind);
        QVERIFY(reachDashboard());
        QCOMPARE(m_log.first(), QStringLiteral("shell"));
        QVERIFY2(!m_log.frames().contains(QStringLiteral("landing")) && !m_log.frames().contains(QStringLiteral("both")),
                 qPrintable(m_log.frames().join(u' ')));
        QVERIFY(!StartupTrace::elapsedOf(QStringLiteral("landing first frame")));
        QVERIFY(watchStartedAfter(*StartupTrace::elapsedOf(QStringLiteral("dashboard first frame"))));

        // The landing's stages ran all the same: the engine answered, the
        // start-up run and the account stage reached the backend, and the
        // restored account was kept (no second guest).
        QTRY_COMPARE_WITH_TIMEOUT(behind->ready(), (QStringList{"app", "simulation", "account", "privacy"}), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_peers->recordedRequests().size() > requestsBefore, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(AppRoot::instance()->apiProvider()->account()->isAuthenticated(), 20000);
        QTest::qWait(500);
        QCOMPARE(registrations(), 1);
        QCOMPARE(AppRouter::instance()->path(), QStringLiteral("/dashboard"));
        QVERIFY(textOf("dashboard-service-notice").isEmpty());
        QVERIFY2(!m_log.frames().contains(QStringLiteral("landing")), qPrintable(m_log.frames().join(u' ')));
    }

    void restoredSessionCoreAbsent()
    {
        QVERIFY(startPeers());
        QVERIFY(firstStartOfTheProgram());
        m_peers->stopCore();
        QVERIFY(startWatched());
        QCOMPARE(AppRouter::instance()->path(), QStringLiteral("/dashboard"));
        QVERIFY(reachDashboard());
        QCOMPARE(m_log.first(), QStringLiteral("shell"));
        // The words the landing's engine check would have shown.
        QTRY_COMPARE_WITH_TIMEOUT(textOf("dashboard-service-notice"), texts->serviceUnreachable(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(AppRoot::instance()->checksBehindDashboard()->engineUnreachable(), 10000);
        QVERIFY(!AppRoot::instance()->checksBehindDashboard()->ready().contains(QStringLiteral("simulation")));
        QVERIFY2(!m_log.frames().contains(QStringLiteral("landing")), qPrintable(m_log.frames().join(u' ')));
        shoot(QStringLiteral("startpage-restored-core-absent"));
    }

private slots:
    void cleanupTestCase() { stopApp(); }

    void run()
    {
        if (m_row == QLatin1String(kRows[0]))
            firstStart();
        else if (m_row == QLatin1String(kRows[1]))
            restoredSession();
        else if (m_row == QLatin1String(kRows[2]))
            restoredSessionCoreAbsent();
        else
            QFAIL("no such row");
    }
};

// The table: each row in a process of its own.
class TestStartPage : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("row");
        for (const char *row : kRows)
            QTest::newRow(row) << QString::fromLatin1(row);
    }

    void rows()
    {
        QFETCH(QString, row);
        // A restored session lives in the credential store; other programs
        // of the suite running beside this one write the same entry there.
        // Each row gets a store of its own: no session bus is passed on, so
        // the wrapper starts a private one with its own keyring.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRowVariable), row);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(LUMVAREN_CREDENTIAL_WRAPPER),
                    QStringList{QCoreApplication::applicationFilePath()} + LumvarenTestMain::ownArguments());
        QVERIFY(child.waitForStarted());
        const bool ended = child.waitForFinished(240000);
        const QString output = QString::fromUtf8(child.readAll());
        if (!ended)
            child.kill();
        const bool passed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        if (!passed)
            qWarning().noquote() << output.right(20000); // a failure message alone is cut short
        QVERIFY(passed);
    }
};

int runTest(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    const QString row = qEnvironmentVariable(kRowVariable);
    if (!row.isEmpty()) {
        StartRow test(row);
        return QTest::qExec(&test, argc, argv);
    }
    TestStartPage test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace tst_startpage_ns

LUMVAREN_TEST_CUSTOM_MAIN(tst_startpage_ns::runTest)

#include "tst_startpage.moc"
