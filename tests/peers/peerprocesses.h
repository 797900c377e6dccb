#pragma once

#include "appsettings.h"

#include <QProcess>
#include <QString>

#include <memory>

// Starts the local backend and the core stand-in as programs, as
// ./scripts/run does, and writes the installation settings that point the
// app at them. Both stop when this object goes.
class PeerProcesses
{
public:
    struct Options
    {
        QString backendScenario;
        QString coreScenario;
    };

    // Files go to `runDir`, which must exist and stay while the peers run.
    explicit PeerProcesses(const QString &runDir);
    ~PeerProcesses();
    PeerProcesses(const PeerProcesses &) = delete;
    PeerProcesses &operator=(const PeerProcesses &) = delete;

    bool start(const Options &options = {}, QString *why = nullptr);
    void stop();

    // The INI file for LUMVAREN_SETTINGS, and the same settings in memory.
    QString settingsFile() const;
    AppSettings settings() const { return m_settings; }
    static QString endpoint() { return QStringLiteral("https://api.lumvaren.test/v1"); }

    QString backendRecordFile() const;
    QString coreSocket() const;
    QString coreCallLog() const;
    QString coreLogFile() const;

private:
    QString file(const char *name) const;

    QString m_dir;
    std::unique_ptr<QProcess> m_backend;
    std::unique_ptr<QProcess> m_core;
    AppSettings m_settings;
};
