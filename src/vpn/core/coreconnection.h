#pragma once

#include "corereply.h"
#include "corewire.h"
#include "framedecoder.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <unordered_map>

class QLocalSocket;
class Timer;

// The client end of the core channel's local socket: connects on demand, to
// a socket in a place only this user can change and a core that runs as this
// user, sends calls, matches their answers
// and passes on what the status stream brings. Answers reach the caller on a
// later turn of the event loop, never inside the socket's read handler.
class CoreConnection : public QObject
{
    Q_OBJECT
public:
    // How long connecting may take before the core counts as absent.
    static constexpr std::chrono::milliseconds kConnectTimeLimit{5000};
    // How long a frame the core has begun may take to complete, unless set.
    static constexpr std::chrono::milliseconds kDefaultFrameTimeLimit{30000};

    explicit CoreConnection(const QString &socketPath, QObject *parent = nullptr);
    ~CoreConnection() override;

    QString socketPath() const { return m_socketPath; }

    // Calls `method` on `channel`, connecting first when needed. Never
    // throws; a call without an answer within `timeLimit` is Lost.
    QCoro::Task<CoreReply> call(QString channel, QString method, Json args,
                                std::chrono::milliseconds timeLimit);
    // Sends a call without waiting for its answer, when connected.
    void sendCall(const QString &channel, const QString &method);

    bool isConnected() const;
    // A frame that has begun and does not complete within this time drops
    // the connection: a core that stops halfway holds everything behind it.
    void setFrameTimeLimit(std::chrono::milliseconds limit) { m_frameTimeLimit = limit; }
    // Counts the connections made so far.
    quint64 connectionNumber() const { return m_connectionNumber; }

signals:
    // A status-channel event's value, as sent.
    void event(const Json &value);
    void streamError(const QString &code);
    void streamEnded();
    // An established connection broke (the core went away or misbehaved).
    void connectionLost();

private:
    struct Attempt;
    struct Pending;

    QCoro::Task<bool> ensureConnected();
    void finishAttempt(bool ok);
    void onReadyRead();
    void handle(const CoreWire::Message &message);
    void complete(quint64 id, CoreReply reply);
    void dropConnection();
    void failAllPending(CoreReply::Kind kind);

    QString m_socketPath;
    QPointer<QLocalSocket> m_socket;
    CoreWire::FrameDecoder m_decoder;
    bool m_established = false;
    std::shared_ptr<Attempt> m_attempt;
    Timer *m_attemptTimer = nullptr;
    Timer *m_frameTimer = nullptr; // runs while a frame is incomplete
    std::chrono::milliseconds m_frameTimeLimit = kDefaultFrameTimeLimit;
    std::unordered_map<quint64, std::shared_ptr<Pending>> m_pending;
    quint64 m_nextId = 0;
    quint64 m_connectionNumber = 0;
    QString m_lastRefusal; // why the last attempt did not connect, said once
};
