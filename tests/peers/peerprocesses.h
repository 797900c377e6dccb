#pragma once

#include "appsettings.h"
#include "json.h"
#include "peerprogram.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// Starts the local backend and the core stand-in as programs, as
// ./scripts/run does, and writes the installation settings that point the
// app at them. Both stop when this object goes.
class PeerProcesses
{
public:
    struct Options
    {
        // Scenario files of the backend, applied in order, and of the core.
        QStringList backendScenarios;
        QString coreScenario;
        // More command-line options of the backend (--payment-methods,
        // --opening-balance).
        QStringList backendArguments;
        // Installation settings written after the peers' own, so they can
        // add to them (discovery hosts, seed TLD, fallbacks, the access value)
        // or replace them; an empty text clears one (the endpoint override,
        // for a run that discovers). Keys must be known settings.
        QVariantMap settings;
    };

    // Files go to `runDir`, which must exist and stay while the peers run.
    explicit PeerProcesses(const QString &runDir);
    ~PeerProcesses();
    PeerProcesses(const PeerProcesses &) = delete;
    PeerProcesses &operator=(const PeerProcesses &) = delete;

    bool start(const Options &options = {}, QString *why = nullptr);
    void stop();
    // The core stand-in alone ends (as a core process that dies), or starts
    // again on the same socket, stopped, with `scenario` if given.
    void stopCore();
    bool restartCore(const QString &scenario = QString(), QString *why = nullptr);
    // The backend alone ends: nothing answers at its address any more.
    void stopBackend();
    // Applies more of a scenario (faults, routes, host rules) to the running
    // backend, through its proxy like any client. False, with the reason in
    // `why`, when the backend refused it or did not answer.
    bool applyBackendScenario(const QByteArray &scenario, QString *why = nullptr);

    // The INI file for LUMVAREN_SETTINGS, and the same settings in memory.
    QString settingsFile() const;
    AppSettings settings() const { return m_settings; }
    static QString endpoint() { return QStringLiteral("https://api.lumvaren.test/v1"); }

    QString backendRecordFile() const;
    // The requests the backend has recorded so far, in order.
    QList<Json> recordedRequests() const;
    quint16 backendProxyPort() const { return m_proxyPort; }
    QString coreSocket() const;
    QString coreCallLog() const;
    QString coreLogFile() const;

private:
    QString file(const char *name) const;
    QStringList coreArguments(const QString &scenario) const;

    QString m_dir;
    PeerProgram m_backend{PeerProgram::Peer::Backend};
    PeerProgram m_core{PeerProgram::Peer::CoreStandIn};
    AppSettings m_settings;
    quint16 m_proxyPort = 0;
};
