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
// When the core has no handler for it, cannot be reached or drops the
// connection, the channel listens again 300 ms later, at most ten times in a
// row. Other errors on the stream are ignored. A stream the core ended, or
// tries that ended without reaching the core, resume with the next call that
// reaches it.
class KorrinChannel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kResubscribeDelay{300};
    static constexpr int kMaxResubscriptions = 10;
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

signals:
    // The status stream: each status text the core sends, in order, on a
    // later turn of the event loop.
    void statusReceived(const QString &status);
    void statusStreamClosed();

private:
    enum class Subscription {
        Subscribing, // a listen call is out
        Listening,
        Waiting,     // to listen again after a missing implementation
        Ended,       // the stream or its connection ended; the next call that reaches the core listens again
        GaveUp,      // the core has no status handler, ten times in a row
    };

    QCoro::Task<bool> sendStart(QByteArray jsonText);
    QCoro::Task<CoreReply> call(const char *method, Json args = Json::object(),
                                std::chrono::milliseconds timeLimit = kCallTimeLimit);
    void subscribeStatus(int retryCount = 0);
    QCoro::Task<> runSubscription(int retryCount, quint64 generation);
    void onMissingImplementation(bool coreAnswered);
    void onStatusEvent(const Json &event);
    void noteContact(const CoreReply &reply);

    CoreConnection *m_connection = nullptr;
    bool m_disposed = false;
    Subscription m_subscription = Subscription::Subscribing;
    int m_retryCount = 0;
    quint64 m_subscriptionGeneration = 0;
    int m_listenRequests = 0;
};
