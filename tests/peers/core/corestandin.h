#pragma once

#include "corescenario.h"
#include "corewire.h"
#include "framedecoder.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QFile;
class QLocalServer;
class QLocalSocket;
class Timer;

// A stand-in for the Korrin core: serves the core channel on a local socket
// and answers from a scenario, records every call, tells listeners of status
// changes, ends or breaks their status stream, drops connections and appends
// to a log file the way the core does, on cue or on its own schedule. It moves
// no traffic; a test tool, never part of the app.
//
// Without a script for a method it behaves like a small core:
//  - checkKorrinPermission, requestKorrinPermission: true; isUACEnabled: false;
//  - startKorrin {config}: accepted (true) unless the tunnel is starting,
//    started or stopping; then the next of the scenario's start transitions
//    (by default STARTING, and after 300 ms STARTED);
//  - stopKorrin: accepted while starting or started; then the next stop
//    transition (by default STOPPING, and after 200 ms STOPPED);
//  - getKorrinStatus: the current status text;
//  - startKorrin checks the configuration as a strict core would (see
//    CoreConfigCheck): one it would not run is logged and, as the scenario
//    says, accepted with the status "INVALID" at once, or refused;
//  - getLogFilePath: the log file, or null; getRuleSetDir: the rule-set
//    folder (made when the stand-in starts listening), or null;
//  - selectOutbound {groupTag, outboundTag}: true while started, when the
//    group is a selector of the running configuration and the outbound one
//    of its members; the switch is kept and logged;
//  - anything else: the error "not_implemented".
// A scripted answer replaces the reply only; a start or stop whose answer is
// the value true still runs its transition, once the answer is sent.
//
// Timers and delays run on the process clock, so a test with a FakeClock
// drives them.
class CoreStandIn : public QObject
{
    Q_OBJECT
public:
    // One received call, as recorded: every argument named like a
    // configuration or a token, at any depth, is replaced by its length in
    // UTF-8 bytes and its SHA-256, because it carries credentials.
    struct Call
    {
        quint64 seq = 0;
        std::chrono::milliseconds at{0}; // process monotonic clock
        QString channel;
        QString method;
        Json args;

        Json toJson() const;
    };

    explicit CoreStandIn(QObject *parent = nullptr);
    ~CoreStandIn() override;

    // Replaces the scenario: the status is reset to the scenario's, scripts
    // start again from their first answer, a running transition is dropped.
    void setScenario(const CoreScenario &scenario);
    bool loadScenario(const QString &path, QString *why = nullptr);
    const CoreScenario &scenario() const { return m_scenario; }

    // The file the core's log lines are appended to (none by default).
    void setLogFile(const QString &path) { m_logFile = path; }
    QString logFile() const { return m_logFile; }
    // The rule-set folder, in place of the scenario's. A local rule set's
    // relative path is read from the folder's parent (the core's home).
    void setRuleSetDir(const QString &path);
    std::optional<QString> ruleSetDir() const;
    // Also write the call record to `path`, one JSON object a line. The file
    // is emptied first and readable by this user only.
    bool setCallLogFile(const QString &path, QString *why = nullptr);

    // Listens at `socketPath`, replacing a stale socket there. The directory
    // is created for this user only and refused when others can enter it.
    bool listen(const QString &socketPath, QString *why = nullptr);
    QString socketPath() const;
    void close();

    // Clients whose user id differs are refused (tests set another id to
    // see the refusal).
    void setExpectedPeerUid(qint64 uid) { m_expectedUid = uid; }

    QList<Call> calls() const { return m_calls; }
    QStringList calledMethods() const;
    void clearCalls() { m_calls.clear(); }
    // The configuration text of the last startKorrin call. Kept in memory
    // only, for tests; never recorded or logged.
    std::optional<QString> lastConfig() const { return m_lastConfig; }
    // The outbound last selected in a group of the running configuration.
    std::optional<QString> selectedOutbound(const QString &group) const;

    QString status() const { return m_status; }
    // Sets the status and tells every listener, as the core does on its own.
    void setStatus(const QString &status);
    // Sends any value as a status-channel event (malformed ones included).
    void sendEvent(const Json &value);
    // An error on the status stream of every listener; they stay listeners.
    void sendStreamError(const QString &code, const QString &message);
    // Ends the status stream of every listener: nothing more reaches them
    // until they listen again.
    void endStream();
    // Appends a line to the log file, stamped like the core's own lines.
    void appendLog(const QString &text, const QString &level = QStringLiteral("INFO"));

    int clientCount() const { return static_cast<int>(m_clients.size()); }
    int listenerCount() const;
    void disconnectClients();

signals:
    void callReceived(const QString &channel, const QString &method);
    void statusChanged(const QString &status);
    void clientRefused(const QString &why);
    void clientDropped(const QString &why);

private:
    struct Client
    {
        QPointer<QLocalSocket> socket;
        CoreWire::FrameDecoder decoder;
        bool listening = false;
    };

    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void dropClient(QLocalSocket *socket, const QString &why);
    void handleCall(QLocalSocket *socket, const CoreWire::Message &call);
    void record(const CoreWire::Message &call);
    CoreAnswer scriptedOrDefault(const CoreWire::Message &call, std::function<void()> *onAccepted);
    CoreAnswer defaultAnswer(const CoreWire::Message &call, std::function<void()> *onAccepted);
    void answer(QLocalSocket *socket, quint64 id, const CoreAnswer &answer, std::function<void()> onSent,
                const QString &trigger);
    void send(QLocalSocket *socket, const CoreWire::Message &message);
    void toListeners(const CoreWire::Message &message);
    void beginTransition(const QList<CoreScenario::Transition> &transitions, int *used);
    // Arms the scenario's events for `trigger` (empty: listening began), once.
    void armEvents(const QString &trigger);
    void fireEvent(const CoreTimedEvent &event);
    void stopSchedule();
    void startSchedule();
    void makeRuleSetDir();
    CoreAnswer startAnswer(const QString &config, std::function<void()> *onAccepted);
    CoreAnswer selectAnswer(const QString &group, const QString &outbound);

    CoreScenario m_scenario;
    QHash<QString, int> m_scriptPos;
    QString m_status;
    QString m_logFile;
    std::unique_ptr<QFile> m_callLog;
    QLocalServer *m_server = nullptr;
    std::unordered_map<QLocalSocket *, std::unique_ptr<Client>> m_clients;
    qint64 m_expectedUid;
    QList<Call> m_calls;
    quint64 m_seq = 0;
    std::optional<QString> m_lastConfig;
    std::optional<QString> m_ruleSetDir;
    std::optional<Json> m_running; // the configuration of the running tunnel
    QHash<QString, QString> m_selected;
    Timer *m_transition = nullptr;
    QString m_transitionTarget;
    int m_starts = 0; // transitions used so far
    int m_stops = 0;
    QStringList m_armedTriggers;
    QList<Timer *> m_eventTimers;
    Timer *m_logGrowth = nullptr;
    int m_logTicks = 0;
};
