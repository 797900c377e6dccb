#pragma once

#include "json.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class CoreConnection;
struct CoreReply;

// The program's only road to the Korrin core: the nine calls of the core
// channel "com.tessary.lumvaren/core", each turned into a value that never
// fails (a fixed answer stands in for a missing result and for any failure),
// and the tunnel status texts of the status channel
// "com.tessary.lumvaren/status", republished to any number of listeners.
//
// The core is reached over a local socket that only this user can use. A core
// that is absent (nothing listens there) looks like a core that refuses
// everything: no permission, start and stop refused, "STOPPED", no log path,
// no rule-set folder, elevation enabled.
//
// Status: the channel listens on the status channel as soon as it exists.
// When the core says it has no handler for it, the channel listens again
// 300 ms later, at most ten times in a row. Other errors on the stream are
// ignored. The core is a process of its own that can end and come back: when
// the connection to it breaks or it ends the stream, the channel says so
// (coreLost) and listens again, at once when a call reaches the core, and
// otherwise by itself at a falling pace (300 ms, doubling up to 5 s) for as
// long as no core answers; once it listens again it says so (coreReturned).
// The counts start again after every success.
class KorrinChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kResubscribeDelay{300};
    static constexpr int kMaxResubscriptions = 10;
    // The slowest pace of the tries to reach a core that does not answer.
    static constexpr std::chrono::milliseconds kMaxReconnectDelay{5000};
    // An answer that does not come within this time counts as a failure.
    static constexpr std::chrono::milliseconds kCallTimeLimit{30000};
    // The permission request may wait for the user to answer a prompt.
    static constexpr std::chrono::milliseconds kPermissionRequestTimeLimit{600000};

    // Listens on the status channel at once.
    explicit KorrinChannel(const QString &socketPath, QObject *parent = nullptr);
    ~KorrinChannel() override;

    // The process-wide channel, created at first use on the socket of the
    // installation settings.
    static KorrinChannel *instance();

    QString socketPath() const;

    QCoro::Task<bool> checkKorrinPermission();      // false without an answer
    QCoro::Task<bool> requestKorrinPermission();    // false without an answer
    QCoro::Task<bool> isUACEnabled();               // true without an answer
    // Sends the configuration document as compact JSON text: the one place
    // where the document is encoded for the core. A document that is not an
    // object sends nothing.
    QCoro::Task<bool> startKorrin(Json document);
    // Takes the carried configuration (base64 of the JSON's UTF-8 bytes) and
    // sends its JSON text; a text that does not decode sends nothing.
    QCoro::Task<bool> startKorrin(QString configText);
    QCoro::Task<bool> stopKorrin();
    QCoro::Task<QString> getKorrinStatus();         // "STOPPED" without an answer (TunnelStatus texts)
    QCoro::Task<std::optional<QString>> getLogFilePath();
    QCoro::Task<std::optional<QString>> getRuleSetDir();
    QCoro::Task<bool> selectOutbound(QString groupTag, QString outboundTag);

    // Ends the status stream for good: statusStreamClosed is emitted once and
    // no status reaches anyone afterwards. The calls keep working.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // For tests: how many times the channel has asked to listen, and whether
    // it is listening now.
    int listenRequests() const { return m_listenRequests; }
    bool isListening() const { return m_subscription == Subscription::Listening; }
    // False while the last try to reach the core found nothing listening on
    // its socket (no core at all); true before the first try.
    bool isCoreReachable() const { return m_coreReachable; }
    // The delay before the `attempt`-th try (1, 2, ...) to reach a core that
    // did not answer.
    static std::chrono::milliseconds reconnectDelay(int attempt);

signals:
    // The status stream: each status text the core sends, in order, on a
    // later turn of the event loop.
    void statusReceived(const QString &status);
    void statusStreamClosed();
    // The connection to the core broke, or the core ended the status stream:
    // the last status it sent may no longer be true.
    void coreLost();
    // After coreLost: the channel listens to the core's status again.
    void coreReturned();
    void coreReachableChanged(bool reachable);

private:
    enum class Subscription {
        Subscribing, // a listen call is out
        Listening,
        Waiting,     // to listen again after a missing implementation
        Reconnecting, // to try again to reach a core that did not answer
        Ended,       // the core ended the stream or refused it; the next call that reaches the core listens again
        GaveUp,      // the core has no status handler, ten times in a row
    };

    QCoro::Task<bool> sendStart(QByteArray jsonText);
    QCoro::Task<CoreReply> call(const char *method, Json args = Json::object(),
                                std::chrono::milliseconds timeLimit = kCallTimeLimit);
    void subscribeStatus(int retryCount = 0);
    QCoro::Task<> runSubscription(int retryCount, quint64 generation);
    void onMissingImplementation();
    void onCoreUnreachable();
    void onConnectionLost();
    void onStatusEvent(const Json &event);
    void noteContact(const CoreReply &reply);
    void setCoreReachable(bool reachable);

    CoreConnection *m_connection = nullptr;
    bool m_disposed = false;
    Subscription m_subscription = Subscription::Subscribing;
    int m_retryCount = 0;     // refusals for a missing handler in a row
    int m_reconnectCount = 0; // tries in a row that did not reach the core
    bool m_lostSinceListening = false;
    bool m_coreReachable = true;
    quint64 m_subscriptionGeneration = 0;
    int m_listenRequests = 0;
};
