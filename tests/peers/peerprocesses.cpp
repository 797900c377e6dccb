#include "peerprocesses.h"

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

namespace {

// Waits for the line a peer prints once it listens; empty when it ended first.
QString readyLine(QProcess &process, const QByteArray &marker)
{
    QByteArray out;
    if (!process.waitForStarted(20000))
        return QString();
    while (process.state() == QProcess::Running) {
        out += process.readAllStandardOutput();
        const qsizetype at = out.indexOf(marker);
        if (at >= 0 && out.indexOf('\n', at) > at)
            return QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at));
        if (!process.waitForReadyRead(20000))
            break;
    }
    return QString();
}

} // namespace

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
QString PeerProcesses::coreSocket() const { return file("core.sock"); }
QString PeerProcesses::coreCallLog() const { return file("core-calls.jsonl"); }
QString PeerProcesses::coreLogFile() const { return file("core-service.log"); }

bool PeerProcesses::start(const Options &options, QString *why)
{
    stop();
    const auto fail = [&](const QString &text) {
        if (why)
            *why = text;
        stop();
        return false;
    };

    m_backend = std::make_unique<QProcess>();
    m_backend->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList backendArgs{QStringLiteral("--cert"), TestPaths::serverCertFile(), QStringLiteral("--key"),
                            TestPaths::serverKeyFile(), QStringLiteral("--record"), backendRecordFile()};
    if (!options.backendScenario.isEmpty())
        backendArgs << QStringLiteral("--scenario") << options.backendScenario;
    m_backend->start(QStringLiteral(LUMVAREN_BACKEND_PEER_BINARY), backendArgs);

    m_core = std::make_unique<QProcess>();
    m_core->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList coreArgs{QStringLiteral("--socket"), coreSocket(), QStringLiteral("--log-file"), coreLogFile(),
                         QStringLiteral("--call-log"), coreCallLog()};
    if (!options.coreScenario.isEmpty())
        coreArgs << QStringLiteral("--scenario") << options.coreScenario;
    m_core->start(QStringLiteral(LUMVAREN_CORE_STANDIN_BINARY), coreArgs);

    const QString backendReady = readyLine(*m_backend, "lumvaren-backend-peer listening");
    const auto proxy = QRegularExpression(QStringLiteral("\"proxy\":(\\d+)")).match(backendReady);
    if (!proxy.hasMatch())
        return fail(QStringLiteral("the local backend did not start"));
    if (readyLine(*m_core, "lumvaren-core-standin ready").isEmpty())
        return fail(QStringLiteral("the core stand-in did not start"));

    m_settings = AppSettings();
    m_settings.set(AppSettings::EndpointOverride, endpoint());
    m_settings.set(AppSettings::InitialEndpoint, endpoint());
    m_settings.set(AppSettings::ExtraCaFile, TestPaths::caFile());
    m_settings.set(AppSettings::Proxy, QStringLiteral("127.0.0.1:") + proxy.captured(1));
    m_settings.set(AppSettings::CoreSocket, coreSocket());

    QSettings ini(settingsFile(), QSettings::IniFormat);
    for (const char *key : {AppSettings::EndpointOverride, AppSettings::InitialEndpoint, AppSettings::ExtraCaFile,
                            AppSettings::Proxy, AppSettings::CoreSocket})
        ini.setValue(QString::fromLatin1(key), m_settings.value(QString::fromLatin1(key)));
    ini.sync();
    if (ini.status() != QSettings::NoError)
        return fail(QStringLiteral("cannot write %1").arg(settingsFile()));
    return true;
}

void PeerProcesses::stop()
{
    for (auto *p : {m_backend.get(), m_core.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    m_backend.reset();
    m_core.reset();
}
