// The shipped executable starts against the two local peers, as
// ./scripts/run starts it: it records its start-up trace, reads the
// installation settings named in the environment and draws its window.
#include "json.h"
#include "peerprocesses.h"
#include "settle.h"
#include "testhosts.h"
#include "testmain.h"
#include "testpaths.h"
#include "tls.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace tst_appstart_ns {

namespace {

// Runs the app against the peers until `until` appears in its output (or it
// ends, or `limit` passes); the output so far.
QString runApp(const PeerProcesses &peers, const QString &dir, const QByteArray &until, int limitMs = 60000,
               const QProcessEnvironment &extra = {}, int lingerMs = 0)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LUMVAREN_SETTINGS"), peers.settingsFile());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    // The app's own preferences start empty, in the test's folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir + QStringLiteral("/cache"));
    env.insert(extra);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(LUMVAREN_APP_BINARY), {});
    if (!app.waitForStarted())
        return QString();
    QByteArray out;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!out.contains(until) && app.state() == QProcess::Running && elapsed.elapsed() < limitMs) {
        if (app.waitForReadyRead(1000))
            out += app.readAll();
    }
    // What it does right after, for a while.
    QElapsedTimer linger;
    linger.start();
    while (lingerMs > 0 && app.state() == QProcess::Running && linger.elapsed() < lingerMs) {
        if (app.waitForReadyRead(100))
            out += app.readAll();
    }
    app.kill();
    app.waitForFinished();
    out += app.readAll();
    return QString::fromUtf8(out);
}

// An X server of its own (Xvfb), for as long as this lives: the app then
// draws with its real render loop, as on a desktop. Absent when there is no
// Xvfb here.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return;
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < 10000 && m_server.state() == QProcess::Running) {
            if (m_server.waitForReadyRead(500))
                number += m_server.readAllStandardOutput();
        }
        if (number.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

class TestAppStart : public QObject
{
    Q_OBJECT
private slots:
    // The settings file the peers write is all a client needs to reach the
    // backend under its real-looking name, over verified TLS.
    void settingsFileLeadsToTheBackend()
    {
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        QString why;
        QVERIFY2(peers.start({}, &why), qPrintable(why));

        const AppSettings settings = AppSettings::fromIni(peers.settingsFile());
        QVERIFY(settings.unknownKeys().isEmpty());
        QNetworkAccessManager nam;
        nam.setProxy(lumvarenProxy(settings));
        QNetworkRequest request(QUrl(settings.string(AppSettings::EndpointOverride) + QStringLiteral("/ping")));
        request.setSslConfiguration(lumvarenSslConfiguration(settings));
        QNetworkReply *reply = nam.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll().startsWith(R"({"code":0,"message":"pong")"));
        delete reply;

        QFile record(peers.backendRecordFile());
        QVERIFY(record.open(QIODevice::ReadOnly));
        QVERIFY(record.readAll().contains(R"("path":"/v1/ping")"));
        QVERIFY(QFileInfo(peers.coreSocket()).exists());
    }

    // Without a reachable credential store the app says so once, and starts
    // all the same.
    void saysOnceWhenNoCredentialStoreIsReachable()
    {
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        QString why;
        QVERIFY2(peers.start({}, &why), qPrintable(why));

        // No session bus at all: no credential store can be reached.
        QProcessEnvironment noStore;
        noStore.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/lumvaren-no-bus"));
        noStore.insert(QStringLiteral("QTKEYCHAIN_BACKEND"), QStringLiteral("libsecret"));
        // A first start asks the store only when the guest account's token
        // is to be kept.
        const QString text = runApp(peers, dir.path(), "Guest account created successfully", 30000, noStore);
        QVERIFY2(text.contains(QLatin1String("[App] first frame")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("ms  storage ready")), qPrintable(text));
        QCOMPARE(text.count(QLatin1String("No credential store is reachable")), 1);
        QVERIFY(text.contains(QLatin1String("kept in memory for this run only")));
    }

    void startsAndDrawsItsWindow()
    {
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        QString why;
        QVERIFY2(peers.start({}, &why), qPrintable(why));

        const QString text = runApp(peers, dir.path(), "[App] first frame", 30000);
        QVERIFY2(text.contains(QLatin1String("[App] first frame")), qPrintable(text));
        QVERIFY(QRegularExpression(QStringLiteral("StartupTrace: \\+\\d+ ms  main\\(\\)\n")).match(text).hasMatch());
        QVERIFY(text.contains(QStringLiteral("[App] settings from ") + peers.settingsFile()));
        QVERIFY(text.contains(QStringLiteral("[App] backend endpoint ") + PeerProcesses::endpoint()));
        // The icon fonts were registered before the window drew an icon.
        QVERIFY2(!text.contains(QLatin1String("[AppIcons]")), qPrintable(text));
        // Nothing on the way was an error (the style, say, set once more
        // after the window's QML was read).
        QVERIFY2(!text.contains(QLatin1String("ERROR:")), qPrintable(text));
    }

    // A first start: the landing screen appears, runs its checks after its
    // first frame (one silent guest account is made at the backend, however
    // many frames the render loop swapped meanwhile) and then shows the tab
    // shell's dashboard. Off screen and on an X server, whose render loop
    // swaps frames on a thread of its own.
    void firstStartMakesOneGuestAndReachesTheDashboard_data()
    {
        QTest::addColumn<bool>("onX");
        QTest::newRow("off screen") << false;
        QTest::newRow("on an X server") << true;
    }

    void firstStartMakesOneGuestAndReachesTheDashboard()
    {
        QFETCH(bool, onX);
        std::unique_ptr<VirtualDisplay> display;
        QProcessEnvironment screen;
        if (onX) {
            if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
                QSKIP("no Xvfb here");
            display = std::make_unique<VirtualDisplay>();
            QVERIFY(!display->display().isEmpty());
            screen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            screen.insert(QStringLiteral("DISPLAY"), display->display());
        }
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        QString why;
        QVERIFY2(peers.start({}, &why), qPrintable(why));
        const QString text = runApp(peers, dir.path(), "ms  dashboard first frame", 60000, screen, 1500);
        const qsizetype landing = text.indexOf(QLatin1String("ms  landing first frame"));
        const qsizetype dashboard = text.indexOf(QLatin1String("[AppRouter] go /dashboard"));
        QVERIFY2(landing > 0 && dashboard > landing, qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("[AppRouter] go /login")), qPrintable(text));
        QCOMPARE(text.count(QLatin1String("ms  landing first frame")), 1);
        int registrations = 0;
        for (const Json &request : peers.recordedRequests())
            registrations += request.value("path", std::string()) == "/v1/auth/register";
        QVERIFY2(registrations == 1, qPrintable(QStringLiteral("%1 registrations\n").arg(registrations) + text.right(1500)));
        QVERIFY2(text.contains(QLatin1String("[Landing] leaving; ready: app, simulation, account, privacy")), qPrintable(text));

        // The first screens' fonts (their text and their icons) are kept for
        // the next start.
        QFile kept(dir.filePath(QStringLiteral("cache/Tessary/Lumvaren/startup-fonts")));
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
        const QString fonts = QString::fromUtf8(kept.readAll());
        QVERIFY2(fonts.contains(QLatin1String("Noto Sans,")) && fonts.contains(QLatin1String("Font Awesome 6 Free,")),
                 qPrintable(fonts));
    }

    // The second start of a signed-in user whose membership is cached opens
    // on the dashboard, without the landing, even while the backend answers
    // nothing.
    void restoredSessionSkipsAheadWhileTheBackendHangs()
    {
        QTemporaryDir dir;
        {
            PeerProcesses peers(dir.path());
            QString why;
            QVERIFY2(peers.start({}, &why), qPrintable(why));
            const QString first = runApp(peers, dir.path(), "[AppRouter] go /dashboard");
            QVERIFY2(first.contains(QLatin1String("[Landing] leaving; ready: app, simulation, account, privacy")),
                     qPrintable(first));
        }
        // Every host the app may try swallows its connection: nothing can
        // come back, however slowly the app moves on a busy machine.
        const QString hung = dir.filePath(QStringLiteral("hung.json"));
        {
            Json hosts = Json::object();
            QStringList names{QStringLiteral("api.lumvaren.test"), TestHosts::traceHost(), TestHosts::signpostHost(),
                              TestHosts::rawContentHost(), TestHosts::cdnHost()};
            names += TestHosts::mirrorHosts();
            for (const QString &label : TestHosts::seedLabels())
                names.append(TestHosts::seedHost(label));
            for (const QString &name : std::as_const(names))
                hosts[name.toStdString()] = "blackhole";
            QFile f(hung);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(JsonText::toBytes(Json{{"hosts", hosts}}));
        }
        PeerProcesses peers(dir.path());
        PeerProcesses::Options options;
        options.backendScenarios = {hung};
        QString why;
        QVERIFY2(peers.start(options, &why), qPrintable(why));
        const QString text = runApp(peers, dir.path(), "ms  dashboard first frame");
        // The dashboard is the first page: chosen once, before the window exists.
        const qsizetype dashboard = text.indexOf(QLatin1String("[AppRouter] go /dashboard"));
        const qsizetype drawn = text.indexOf(QLatin1String("ms  dashboard first frame"));
        QVERIFY2(dashboard > 0 && drawn > dashboard, qPrintable(text));
        QCOMPARE(text.count(QLatin1String("[AppRouter] go /dashboard")), 1);
        QVERIFY2(text.contains(QLatin1String("opening on the dashboard")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("landing first frame")), qPrintable(text));
        // Nothing came back from the backend before it was drawn.
        QVERIFY2(!text.left(drawn).contains(QLatin1String("first response")), qPrintable(text));
        QVERIFY2(!text.left(drawn).contains(QLatin1String("endpoint settled")), qPrintable(text));
    }

    // The core still lacks its permission after a granted request and
    // elevation is on: the program ends before any storage, network or window.
    void missingElevationEndsWithoutAWindow()
    {
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        QString why;
        PeerProcesses::Options options;
        options.coreScenario = TestPaths::peerScenario("core-needs-elevation.json");
        QVERIFY2(peers.start(options, &why), qPrintable(why));
        const QString text = runApp(peers, dir.path(), "never printed", 30000);
        QVERIFY2(text.contains(QLatin1String("[App] start abandoned")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("storage ready")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("first frame")), qPrintable(text));
        QVERIFY2(peers.recordedRequests().isEmpty(), qPrintable(text));
        QFile calls(peers.coreCallLog());
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QByteArray log = calls.readAll();
        QCOMPARE(log.count("\"checkKorrinPermission\""), 2);
        QCOMPARE(log.count("\"requestKorrinPermission\""), 1);
        QCOMPARE(log.count("\"isUACEnabled\""), 1);
    }

    // A first start where the usual address is refused: the app reads the
    // public sources, takes the seed list a mirror serves, settles on the
    // listed endpoint and sends its first request there.
    void findsTheBackendThroughAMirror()
    {
        QTemporaryDir dir;
        const QString blocked = dir.filePath(QStringLiteral("blocked.json"));
        {
            QFile f(blocked);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"hosts": {"api.lumvaren.test": "refuse", "raw.content.test": "refuse", "cdn.sources.test": "refuse"}})");
        }
        PeerProcesses peers(dir.path());
        PeerProcesses::Options options;
        options.backendScenarios = {TestPaths::peerScenario("discovery-sources.json"), blocked};
        options.settings = TestHosts::discoverySettings();
        options.settings.insert(QString::fromLatin1(AppSettings::EndpointOverride), QString());
        QString why;
        QVERIFY2(peers.start(options, &why), qPrintable(why));

        const QString settled = QStringLiteral("[App] endpoint settled: ") + TestHosts::seedEndpoint(QStringLiteral("seed-0001"));
        const QString text = runApp(peers, dir.path(), settled.toUtf8());
        QVERIFY2(text.contains(settled), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("Initial endpoint verification FAILED, falling through to full discovery")));
        QVERIFY(text.contains(QLatin1String("[Step 5/7] SUCCESS via [mirror mirror-one.sources.test]")));

        // The first request after discovery went to the seed endpoint.
        QList<Json> requests;
        QVERIFY(settle([&] {
            requests = peers.recordedRequests();
            return std::any_of(requests.cbegin(), requests.cend(), [](const Json &r) { return r.value("path", "") == "/v1/bootstrap"; });
        }));
        const auto bootstrap = std::find_if(requests.cbegin(), requests.cend(),
                                            [](const Json &r) { return r.value("path", "") == "/v1/bootstrap"; });
        QCOMPARE(QString::fromStdString(bootstrap->value("host", "")), TestHosts::seedHost(QStringLiteral("seed-0001")));
        QCOMPARE(QString::fromStdString(bootstrap->value("method", "")), QStringLiteral("POST"));
    }

    // The dashboard route builds the dashboard page itself: it draws, marks
    // its first frame and loads without QML errors.
    void dashboardPageDrawsItsFirstFrame()
    {
        QTemporaryDir dir;
        PeerProcesses peers(dir.path());
        QString why;
        QVERIFY2(peers.start({}, &why), qPrintable(why));
        const QString text = runApp(peers, dir.path(), "ms  dashboard first frame");
        const qsizetype dashboard = text.indexOf(QLatin1String("[AppRouter] go /dashboard"));
        const qsizetype frame = text.indexOf(QLatin1String("ms  dashboard first frame"));
        QVERIFY2(dashboard > 0 && frame > dashboard, qPrintable(text.right(2000)));
        QVERIFY2(!text.contains(QLatin1String("Lumvaren/Dashboard/qml/")), qPrintable(text.right(2000)));
        QVERIFY2(!text.contains(QLatin1String("PlaceholderPage")), qPrintable(text.right(2000)));
    }
};

} // namespace tst_appstart_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_appstart_ns::TestAppStart)
#include "tst_appstart.moc"
