#include "peerprocesses.h"

#include "peersettings.h"
#include "testpaths.h"
#include "tls.h"

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

PeerProcesses::PeerProcesses(const QString &runDir) : m_dir(runDir) {}

PeerProcesses::~PeerProcesses()
{
    stop();
}

QString PeerProcesses::file(const char *name) const
{
    return QDir(m_dir).filePath(QString::fromLatin1(name));
}

QString PeerProcesses::settingsFile() const { return file("settings.ini"); }
QString PeerProcesses::backendRecordFile() const { return file("backend-requests.jsonl"); }

// Reads the record file afresh on each call. A file that cannot be opened gives an empty list, and
// a piece that does not parse, such as a line caught half written, is skipped rather than
// reported.
QList<Json> PeerProcesses::recordedRequests() const
{
    QList<Json> out;
    QFile f(backendRecordFile());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (const auto json = JsonText::parse(line))
            out << *json;
    }
    return out;
}
QString PeerProcesses::coreSocket() const { return file("core.sock"); }
QString PeerProcesses::coreCallLog() const { return file("core-calls.jsonl"); }
QString PeerProcesses::coreLogFile() const { return file("core-service.log"); }

// Launches both programs before waiting for either, so their start-up times overlap. A failure at
// whatever step goes through fail(), which stores the reason and stops both, so a false return
// leaves no peer running.
bool PeerProcesses::start(const Options &options, QString *why)
{
    stop();
    const auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        stop();
        return false;
    };

    // Checked before a program is launched, so a misspelt key fails at once and by name instead of
    // being written to a file where it would have no effect.
    for (auto it = options.settings.cbegin(); it != options.settings.cend(); ++it) {
        if (!AppSettings::defaults().contains(it.key()))
            return fail(QStringLiteral("no such setting: %1").arg(it.key()));
    }

    QStringList backendArgs{QStringLiteral("--cert"), TestPaths::serverCertFile(), QStringLiteral("--key"),
                            TestPaths::serverKeyFile(), QStringLiteral("--wrong-cert"), TestPaths::wrongNameCertFile(),
                            QStringLiteral("--wrong-key"), TestPaths::wrongNameKeyFile(),
                            QStringLiteral("--record"), backendRecordFile()};
    for (const QString &scenario : options.backendScenarios)
        backendArgs << QStringLiteral("--scenario") << scenario;
    backendArgs << options.backendArguments;
    m_backend.start(backendArgs);

    m_core.start(coreArguments(options.coreScenario));

    const QString backendReady = m_backend.waitReady();
    // The ready line carries the port as JSON text: "proxy":41234 is captured as 41234 and becomes
    // m_proxyPort. The pattern allows no space after the colon, so the backend's output format and
    // this expression must change together.
    const auto proxy = QRegularExpression(QStringLiteral("\"proxy\":(\\d+)")).match(backendReady);
    if (!backendReady.startsWith(QLatin1String("lumvaren-backend-peer listening")) || !proxy.hasMatch())
        return fail(QStringLiteral("the local backend did not start"));
    if (!m_core.waitReady().startsWith(QLatin1String("lumvaren-core-standin ready")))
        return fail(QStringLiteral("the core stand-in did not start"));

    m_proxyPort = static_cast<quint16>(proxy.captured(1).toUInt());
    // Three layers, where a later insert replaces an equal key: the general peer values, then the
    // endpoint and socket of this run, then the caller's settings. An empty EndpointOverride in
    // options.settings therefore wins over endpoint() and stays in the map as an empty value.
    QVariantMap values = PeerSettings::values(m_proxyPort);
    values.insert(QVariantMap{
        {QString::fromLatin1(AppSettings::EndpointOverride), endpoint()},
        {QString::fromLatin1(AppSettings::InitialEndpoint), endpoint()},
        {QString::fromLatin1(AppSettings::CoreSocket), coreSocket()},
    });
    values.insert(options.settings);

    m_settings = AppSettings();
    // QSettings merges into an existing file, so without the removal keys from an earlier start()
    // in the same directory would survive.
    QFile::remove(settingsFile());
    QSettings ini(settingsFile(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        m_settings.set(it.key(), it.value());
        ini.setValue(it.key(), it.value());
    }
    // Forces the write now, so that status() can report a failed one and the file is complete
    // before the caller hands its path to the app.
    ini.sync();
    if (ini.status() != QSettings::NoError)
        return fail(QStringLiteral("cannot write %1").arg(settingsFile()));
    return true;
}

// Shared by start() and restartCore(), so a restarted core gets the same socket, log and call-log
// paths and the settings already written stay valid.
QStringList PeerProcesses::coreArguments(const QString &scenario) const
{
    QStringList args{QStringLiteral("--socket"), coreSocket(), QStringLiteral("--log-file"), coreLogFile(),
                     QStringLiteral("--call-log"), coreCallLog()};
    if (!scenario.isEmpty())
        args << QStringLiteral("--scenario") << scenario;
    return args;
}

void PeerProcesses::stopCore()
{
    m_core.stop();
}

// The scenario given to start() is not remembered: an empty argument restarts the core without
// one. Unlike a failed start(), a failure here leaves the backend running.
bool PeerProcesses::restartCore(const QString &scenario, QString *why)
{
    m_core.stop();
    m_core.start(coreArguments(scenario));
    if (m_core.waitReady().startsWith(QLatin1String("lumvaren-core-standin ready")))
        return true;
    if (why)
        *why = QStringLiteral("the core stand-in did not start again");
    return false;
}

void PeerProcesses::stopBackend()
{
    m_backend.stop();
}

// Blocks the caller in a nested event loop until the reply finishes, so other events of this
// thread, timers included, are delivered meanwhile.
bool PeerProcesses::applyBackendScenario(const QByteArray &scenario, QString *why)
{
    // Through the proxy and trusting the test CA, as the app would.
    QNetworkAccessManager client;
    client.setProxy(lumvarenProxy(m_settings));
    // BackendPeer::kControlHost
    QNetworkRequest request(QUrl(QStringLiteral("https://peer.lumvaren.test/scenario")));
    request.setSslConfiguration(lumvarenSslConfiguration(m_settings));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Ends a stalled transfer after ten seconds. The abort still emits finished, which is what
    // lets the loop below return.
    request.setTransferTimeout(10000);
    QNetworkReply *reply = client.post(request, scenario);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // The attribute is missing when no HTTP answer arrived, and toInt() then gives 0. So 0 selects
    // the network error text, while another status except 200 selects the body, where the backend
    // explains its refusal.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200 && why)
        *why = status ? QString::fromUtf8(reply->readAll()).trimmed() : reply->errorString();
    delete reply;
    return status == 200;
}

void PeerProcesses::stop()
{
    m_backend.stop();
    m_core.stop();
}
