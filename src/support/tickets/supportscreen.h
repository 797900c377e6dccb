#pragma once

#include "clock.h"
#include "json.h"
#include "supportenvironment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>

class JsonListModel;

// The support page: the user's tickets with their unread marks and the form
// for a new one (the list mode), or one ticket's conversation with its reply
// bar, kept current by a 10 s poll while it is open (the conversation mode).
// The page holds the form fields' text; everything else lives here. Every
// failure ends as a message on the page, never as an exception.
class SupportScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item the messages belong to.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    Q_PROPERTY(bool hasApi READ hasApi CONSTANT)
    /// One row per ticket card: id, subject, preview, status, statusLabel,
    /// statusColor, statusIcon, unread, dateText.
    Q_PROPERTY(JsonListModel *tickets READ ticketModel CONSTANT)
    Q_PROPERTY(int ticketCount READ ticketCount NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    /// 0: the list, 1: the new-ticket form.
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY changed)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY changed)
    /// A ticket is open.
    Q_PROPERTY(bool inConversation READ inConversation NOTIFY changed)
    Q_PROPERTY(bool isLoadingConversation READ isLoadingConversation NOTIFY changed)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(bool isSending READ isSending NOTIFY changed)
    Q_PROPERTY(bool isPolling READ isPolling NOTIFY changed)
    /// "Support", or "#42" while a ticket is open.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    /// The open ticket's subject.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    /// The open ticket's chip and age: statusLabel, statusColor, statusIcon, dateText.
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    /// The open ticket's messages: mine, txt, timeText.
    Q_PROPERTY(JsonListModel *messages READ messageModel CONSTANT)
    Q_PROPERTY(int messageCount READ messageCount NOTIFY changed)
public:
    static constexpr std::chrono::seconds kPollInterval{10};
    static constexpr std::chrono::seconds kRequestLimit{30};
    static constexpr int kSubjectMin = 5;

    explicit SupportScreen(QObject *parent = nullptr);
    ~SupportScreen() override;

    void setEnvironment(SupportEnvironment environment);

    bool hasApi() const { return bool(m_env.api); }
    JsonListModel *ticketModel() const { return m_ticketModel; }
    JsonListModel *messageModel() const { return m_messageModel; }
    int ticketCount() const { return static_cast<int>(m_tickets.size()); }
    bool isLoading() const { return m_isLoading; }
    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab);
    bool isSubmitting() const { return m_isSubmitting; }
    bool inConversation() const { return m_selected.is_object(); }
    bool isLoadingConversation() const { return m_isLoadingConversation; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isSending() const { return m_isSending; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    QString title() const;
    QString subtitle() const;
    QVariantMap header() const;
    int messageCount() const { return static_cast<int>(m_messages.size()); }
    const Json &ticketList() const { return m_tickets; }
    // A poll waits for its answer.
    bool isPollRunning() const { return m_pollInFlight; }
    const Json &selectedTicket() const { return m_selected; }

    // Reloads the list under its loading indicator. A failure keeps the list
    // and the cache and shows its message.
    QCoro::Task<> loadTickets();
    // The ticket's conversation, then the poll.
    void openTicket(const Json &ticket);
    // Reloads the open ticket; `markRefreshing` shows the header's spinner.
    QCoro::Task<> refreshTicket(bool markRefreshing);
    QCoro::Task<> submitTicket(QString subject, QString content);
    QCoro::Task<> sendReply(QString text);
    void startPolling();
    void stopPolling();
    // A freshly loaded list while a ticket is open: the list and its cache
    // follow it, and so does the conversation when the ticket changed.
    // False when the open ticket is not in it (then nothing changes).
    bool applyLoadedList(const Json &list);

    // For the page.
    Q_INVOKABLE void startLoad() { loadTickets(); }
    Q_INVOKABLE void openTicketAt(int row);
    // The header's refresh button: the list, or the open ticket.
    Q_INVOKABLE void refreshPressed();
    // The header's back button: closes the conversation, or leaves the page.
    Q_INVOKABLE void closeTicketOrPop();
    Q_INVOKABLE void submit(const QString &subject, const QString &content) { submitTicket(subject, content); }
    Q_INVOKABLE void send(const QString &text) { sendReply(text); }
    // {visible, text, level: "muted" | "orange" | "red"} for a field of
    // "subject", "message" or "reply".
    Q_INVOKABLE static QVariantMap counter(const QString &field, int length);
    Q_INVOKABLE static int limit(const QString &field);

signals:
    void viewChanged();
    void changed();
    // A ticket was created: the form empties.
    void ticketCreated();
    // A reply went out: the reply field empties.
    void replySent();
    // The message list shows its end.
    void scrollToLatest();

private:
    void onTicketCreated(const Json &ticket);
    void applyRefreshedTicket(const Json &ticket);
    void appendLocalReply(const Json &message);
    void markTicketSeen(const Json &ticket);
    void setTickets(Json list);
    void saveCache();
    void rebuildTicketRows();
    void rebuildMessageRows();
    void showError(const QString &message);
    static Json buildMessages(const Json &ticket, bool log);

    QPointer<QObject> m_view;
    SupportEnvironment m_env;
    JsonListModel *m_ticketModel = nullptr;
    JsonListModel *m_messageModel = nullptr;
    Json m_tickets = Json::array();
    Json m_selected; // null in the list mode
    Json m_messages = Json::array();
    Timer m_pollTimer;
    int m_currentTab = 0;
    bool m_isLoading = true;
    bool m_isSubmitting = false;
    bool m_isLoadingConversation = false;
    bool m_isRefreshing = false;
    bool m_isSending = false;
    bool m_pollInFlight = false;
};
