/*
 * Runs the support page: a ticket list, one open conversation, new tickets and replies. m_tickets
 * keeps the raw list, m_selected and m_messages the open ticket; the two models hold only display
 * rows derived from them, so a change to the raw data must be followed by the matching rebuild,
 * and by saveCache() to reach the stored copy. While a ticket is open, a timer reloads the whole
 * list and picks that ticket out of it. The coroutines check a guarded pointer to the screen after
 * each await, because it may be gone by then.
 */
#include "supportscreen.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "async.h"
#include "clienterror.h"
#include "datehelpers.h"
#include "guardedcall.h"
#include "haptics.h"
#include "jsonlistmodel.h"
#include "korrinmessenger.h"
#include "logcategories.h"
#include "settingsprovider.h"
#include "tapguard.h"
#include "ticketerrors.h"
#include "ticketformat.h"
#include "ticketunread.h"

namespace SupportScreenDetail {

// Keeps a missing member (no value) apart from one that is there but empty; callers choose their
// own fallback with value_or().
std::optional<QString> textOf(const Json &object, const char *key)
{
    const Json *v = JsonRead::member(object, key);
    return v ? std::optional<QString>(JsonRead::textForm(*v)) : std::nullopt;
}

// Lower case lets "Closed" match the "closed" test in sendReply(); a ticket without a status
// counts as "unknown".
QString statusOf(const Json &ticket)
{
    return textOf(ticket, "status").value_or(QStringLiteral("unknown")).toLower();
}

// No id is compared: text, sender and time together identify a message, and a field missing from
// both counts as equal.
bool sameMessage(const Json &a, const Json &b)
{
    return textOf(a, "txt") == textOf(b, "txt") && textOf(a, "from") == textOf(b, "from")
           && textOf(a, "time") == textOf(b, "time");
}

// The ticket's id as the number the reply route takes.
std::optional<qint64> numericId(const Json &ticket)
{
    // toLongLong() reports failure through ok, so a text like "A-17" gives no value instead of 0.
    bool ok = false;
    const qint64 id = TicketUnread::ticketIdText(ticket).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

int indexOfTicket(const Json &list, const QString &id)
{
    // Without this, an empty id would match the first ticket that has none.
    if (id.isEmpty())
        return -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (TicketUnread::ticketIdText(list[i]) == id)
            return static_cast<int>(i);
    }
    return -1;
}

// Failed refreshes of a conversation are only logged, for the button as well as the poll; what is
// on screen stays as it was.
void refreshFailed(const QString &error)
{
    qCInfo(lcSupport).noquote() << "Error refreshing ticket:" << error;
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

} // namespace SupportScreenDetail

using namespace SupportScreenDetail;

SupportScreen::SupportScreen(QObject *parent)
    : QObject(parent), m_env(SupportEnvironment::app()), m_ticketModel(new JsonListModel(this)),
      m_messageModel(new JsonListModel(this))
{
    m_pollTimer.setInterval(kPollInterval);
    connect(&m_pollTimer, &Timer::timeout, this, [this] {
        // A poll still waiting for its answer is not joined by another.
        if (m_pollInFlight)
            return;
        refreshTicket(false);
    });
}

SupportScreen::~SupportScreen()
{
    stopPolling();
}

void SupportScreen::setEnvironment(SupportEnvironment environment)
{
    m_env = std::move(environment);
    emit changed();
}

void SupportScreen::setCurrentTab(int tab)
{
    tab = tab == 1 ? 1 : 0;
    if (tab == m_currentTab)
        return;
    m_currentTab = tab;
    emit changed();
}

QString SupportScreen::title() const
{
    if (!inConversation())
        return AppLocalizations::instance()->supportLabel();
    return u'#' + TicketUnread::ticketIdText(m_selected);
}

QString SupportScreen::subtitle() const
{
    return inConversation() ? textOf(m_selected, "subject").value_or(QString()) : QString();
}

QVariantMap SupportScreen::header() const
{
    if (!inConversation())
        return {};
    const QString status = statusOf(m_selected);
    return {{QStringLiteral("statusLabel"), TicketFormat::statusLabel(status)},
            {QStringLiteral("statusColor"), TicketFormat::statusColor(status).name()},
            {QStringLiteral("statusIcon"), TicketFormat::statusIcon(status)},
            {QStringLiteral("dateText"),
             TicketFormat::ticketDateText(textOf(m_selected, "created_at"), DateHelpers::nowUtc())}};
}

QVariantMap SupportScreen::counter(const QString &field, int length)
{
    const TicketFormat::Field f = field == u"subject"   ? TicketFormat::Field::Subject
                                  : field == u"message" ? TicketFormat::Field::Message
                                                        : TicketFormat::Field::Reply;
    const TicketFormat::Counter c = TicketFormat::charCounter(f, length);
    // Indexed by the level's numeric value, so the order here must match that of the level enum.
    static const char *const levels[] = {"muted", "orange", "red"};
    return {{QStringLiteral("visible"), c.visible},
            {QStringLiteral("text"), c.text},
            {QStringLiteral("level"), QString::fromLatin1(levels[static_cast<int>(c.level)])}};
}

int SupportScreen::limit(const QString &field)
{
    return TicketFormat::limitOf(field == u"subject"   ? TicketFormat::Field::Subject
                                 : field == u"message" ? TicketFormat::Field::Message
                                                       : TicketFormat::Field::Reply);
}

void SupportScreen::showError(const QString &message)
{
    KorrinMessenger::instance()->showError(message, m_view);
}

// ---- the list ------------------------------------------------------------------

void SupportScreen::setTickets(Json list)
{
    m_tickets = std::move(list);
    rebuildTicketRows();
}

void SupportScreen::saveCache()
{
    if (m_env.settings)
        m_env.settings->saveSupportTicketsCache(m_tickets);
}

// Builds the rows in the order of m_tickets, which openTicketAt() relies on when it uses the row
// as an index. Unread marks and dates are computed here, so they change on screen only with the
// next rebuild.
void SupportScreen::rebuildTicketRows()
{
    const QHash<QString, QString> seen = m_env.settings ? m_env.settings->supportTicketLastSeen()
                                                        : QHash<QString, QString>();
    const UtcTime now = DateHelpers::nowUtc();
    Json rows = Json::array();
    for (const Json &t : m_tickets) {
        const QString status = statusOf(t);
        Json row = Json::object();
        row["id"] = utf8(TicketUnread::ticketIdText(t));
        row["subject"] = utf8(textOf(t, "subject").value_or(QString()));
        row["preview"] = utf8(TicketFormat::stripDeviceFooter(textOf(t, "content").value_or(QString())));
        row["status"] = utf8(status);
        row["statusLabel"] = utf8(TicketFormat::statusLabel(status));
        row["statusColor"] = utf8(TicketFormat::statusColor(status).name());
        row["statusIcon"] = utf8(TicketFormat::statusIcon(status));
        row["unread"] = TicketUnread::hasUnreadAdminReply(t, seen);
        row["dateText"] = utf8(TicketFormat::ticketDateText(textOf(t, "created_at"), now));
        rows.push_back(std::move(row));
    }
    m_ticketModel->setList(rows);
}

QCoro::Task<> SupportScreen::loadTickets()
{
    QPointer<SupportScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!api) {
        // Cleared here too, so that the page does not keep showing a load that never starts.
        m_isLoading = false;
        emit changed();
        co_return;
    }
    m_isLoading = true;
    emit changed();
    std::optional<ServiceResult<Json>> result;
    QString failure;
    try {
        auto load = api->support()->loadTickets();
        result = co_await std::move(load);
    } catch (const std::exception &e) {
        failure = describeError(e);
    }
    if (!self)
        co_return;
    self->m_isLoading = false;
    // An empty array is a valid answer and replaces both list and cache; a success without an
    // array is treated as a failure.
    if (result && result->isSuccess() && result->data() && result->data()->is_array()) {
        self->setTickets(*result->data());
        self->saveCache();
    } else {
        // The list and its cache stay as they were.
        if (result)
            failure = result->error().value_or(QString());
        // After an exception result is empty and failure keeps the described error; the general
        // message covers a failure without text.
        self->showError(failure.isEmpty() ? AppLocalizations::instance()->somethingWentWrong() : failure);
    }
    emit self->changed();
}

void SupportScreen::openTicketAt(int row)
{
    if (row < 0 || row >= ticketCount())
        return;
    Haptics::instance()->tap();
    openTicket(m_tickets[std::size_t(row)]);
}

void SupportScreen::closeTicketOrPop()
{
    Haptics::instance()->tap();
    if (!inConversation()) {
        m_env.popWith(QVariant());
        return;
    }
    // Polling stops before the ticket is cleared, so no tick runs for a closed conversation. A
    // reload already under way is dropped if no ticket is open when it answers.
    stopPolling();
    m_selected = Json();
    m_messages = Json::array();
    rebuildMessageRows();
    // The seen marks may have moved while the ticket was open.
    rebuildTicketRows();
    emit changed();
}

void SupportScreen::refreshPressed()
{
    if (m_isRefreshing)
        return;
    if (inConversation())
        refreshTicket(true);
    else
        loadTickets();
}

// ---- the conversation --------------------------------------------------------

Json SupportScreen::buildMessages(const Json &ticket, bool log)
{
    // The opening message is kept as the ticket's content, not among its responses, so it is put
    // first as a user message: two responses give three messages, none gives one.
    Json messages = Json::array();
    Json opening = Json::object();
    opening["from"] = "user";
    if (const std::optional<QString> created = textOf(ticket, "created_at"))
        opening["time"] = utf8(*created);
    opening["txt"] = utf8(TicketFormat::stripDeviceFooter(textOf(ticket, "content").value_or(QString())));
    messages.push_back(std::move(opening));
    const Json responses = TicketUnread::parseTicketResponses(ticket);
    // Logged only on opening; refreshes pass false, or each poll would write these lines again.
    if (log)
        qCDebug(lcSupport).noquote() << "[SUPPORT DEBUG] responses, count:" << responses.size();
    for (const Json &r : responses)
        messages.push_back(r);
    if (log)
        qCDebug(lcSupport).noquote() << "[SUPPORT DEBUG] total messages:" << messages.size();
    return messages;
}

void SupportScreen::rebuildMessageRows()
{
    const UtcTime now = DateHelpers::nowUtc();
    Json rows = Json::array();
    for (const Json &m : m_messages) {
        Json row = Json::object();
        row["mine"] = TicketUnread::isUserMessage(m);
        row["txt"] = utf8(textOf(m, "txt").value_or(QString()));
        row["timeText"] = utf8(TicketFormat::messageTimeText(textOf(m, "time"), now));
        rows.push_back(std::move(row));
    }
    m_messageModel->setList(rows);
}

// Shows the copy from the list at once, without a request; later polls bring newer replies.
// markTicketSeen() changes the stored mark only, and the list's unread sign follows when the rows
// are next rebuilt.
void SupportScreen::openTicket(const Json &ticket)
{
    if (!ticket.is_object())
        return;
    m_selected = ticket;
    m_isLoadingConversation = true;
    emit changed();
    m_messages = buildMessages(ticket, true);
    m_isLoadingConversation = false;
    rebuildMessageRows();
    emit changed();
    markTicketSeen(ticket);
    startPolling();
    emit scrollToLatest();
}

void SupportScreen::startPolling()
{
    stopPolling();
    m_pollTimer.start();
    emit changed();
}

void SupportScreen::stopPolling()
{
    if (!m_pollTimer.isActive())
        return;
    m_pollTimer.stop();
    emit changed();
}

void SupportScreen::markTicketSeen(const Json &ticket)
{
    const QString key = TicketUnread::ticketIdText(ticket);
    if (key.isEmpty() || !m_env.settings)
        return;
    // The mark takes the newest admin reply's own time, and the current time only when the ticket
    // yields none.
    const UtcTime seen = TicketUnread::latestAdminReplyTime(ticket).value_or(DateHelpers::nowUtc());
    m_env.settings->markTicketSeen(key, seen.toIsoString());
}

QCoro::Task<> SupportScreen::refreshTicket(bool markRefreshing)
{
    QPointer<SupportScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    if (!inConversation() || !api)
        co_return;
    // Two flags keep the cases apart: a refresh by button shows as refreshing and does not hold
    // back the poll, while a poll only blocks the next poll.
    if (markRefreshing) {
        m_isRefreshing = true;
        emit changed();
    } else {
        m_pollInFlight = true;
    }
    try {
        auto load = api->support()->loadTickets();
        const ServiceResult<Json> result = co_await std::move(load);
        // The user may have gone back to the list during the await; the answer is then ignored.
        if (self && self->inConversation()) {
            if (!result.isSuccess() || !result.data() || !result.data()->is_array()) {
                refreshFailed(result.error().value_or(QString()));
            } else {
                self->applyLoadedList(*result.data());
            }
        }
    } catch (const std::exception &e) {
        refreshFailed(ClientError::describe(e));
    }
    if (!self)
        co_return;
    if (markRefreshing) {
        self->m_isRefreshing = false;
        emit self->changed();
    } else {
        // Reset after failures too; left set, the flag would make each later tick return at once.
        self->m_pollInFlight = false;
    }
}

// Adopts a list only if the open ticket is in it; otherwise list, cache and conversation stay
// unchanged and the result is false. The index found in list also holds for m_tickets, which has
// by then become a copy of it.
bool SupportScreen::applyLoadedList(const Json &list)
{
    const int found = indexOfTicket(list, TicketUnread::ticketIdText(m_selected));
    if (!inConversation() || found < 0)
        return false;
    setTickets(list);
    saveCache();
    applyRefreshedTicket(m_tickets[std::size_t(found)]);
    emit changed();
    return true;
}

void SupportScreen::applyRefreshedTicket(const Json &ticket)
{
    Json fresh = buildMessages(ticket, false);
    // Compares the count and the last message only, so a poll without news ends here. With equal
    // counts, an empty m_messages means fresh is empty too, and back() is called on neither.
    const bool unchanged = fresh.size() == m_messages.size()
                           && (m_messages.empty() || sameMessage(fresh.back(), m_messages.back()));
    if (unchanged) {
        // The chip and the reply check follow a status that changed on its
        // own (closed by support without a word).
        if (statusOf(ticket) != statusOf(m_selected))
            m_selected["status"] = ticket.contains("status") ? ticket["status"] : Json("unknown");
        return;
    }
    // Read before the move below takes the content of fresh. A change without growth, such as 3
    // messages with a new time on the last, updates the rows but does not scroll.
    const bool longer = fresh.size() > m_messages.size();
    m_selected = ticket;
    m_messages = std::move(fresh);
    rebuildMessageRows();
    // The mark is stored before the list rows are rebuilt, so that the reply just shown is not
    // flagged there as unread.
    markTicketSeen(ticket);
    rebuildTicketRows();
    if (longer)
        emit scrollToLatest();
}

// ---- new ticket ----------------------------------------------------------------

QCoro::Task<> SupportScreen::submitTicket(QString subject, QString content)
{
    // The submitting check comes first: a tap during a running request is dropped without asking
    // the tap guard.
    if (m_isSubmitting || !TapGuard::instance()->allow(QStringLiteral("support_submit"), TapGuard::kSlowInterval))
        co_return;
    AppLocalizations *l = AppLocalizations::instance();
    const QString s = subject.trimmed();
    const QString c = content.trimmed();
    if (s.isEmpty() || c.isEmpty()) {
        showError(l->fillRequiredFields());
        co_return;
    }
    if (s.size() < kSubjectMin) {
        showError(l->subjectTooShort());
        co_return;
    }
    QPointer<ApiProvider> api(m_env.api);
    if (!api) {
        showError(l->notAuthenticated());
        co_return;
    }
    QPointer<SupportScreen> self(this);
    m_isSubmitting = true;
    emit changed();
    std::optional<ServiceResult<Json>> result;
    QString error;
    try {
        // The time limit leaves the request running: a late answer is
        // dropped, the ticket then shows at the next load.
        auto create = api->support()->createTicket(s, c);
        auto limited = Async::withTimeLimit(std::move(create), std::chrono::milliseconds(kRequestLimit));
        // Empty when the limit passed first, which is reported under the kTimedOut text; a service
        // failure has an answer whose error is used. Only success fills result.
        std::optional<ServiceResult<Json>> answer = co_await std::move(limited);
        if (!answer)
            error = QString::fromLatin1(Guarded::kTimedOut);
        else if (!answer->isSuccess())
            error = answer->error().value_or(QString());
        else
            result = std::move(answer);
    } catch (const std::exception &e) {
        error = describeError(e);
    }
    if (!self)
        co_return;
    if (result) {
        KorrinMessenger::instance()->showSuccess(l->supportRequestSubmitted(), self->m_view);
        self->onTicketCreated(result->data().value_or(Json()));
    } else {
        self->showError(TicketErrors::submitErrorMessage(error));
    }
    self->m_isSubmitting = false;
    emit self->changed();
}

void SupportScreen::onTicketCreated(const Json &ticket)
{
    if (!ticket.is_object())
        return;
    emit ticketCreated();
    // The new ticket goes first: ticket 9 added to 7, 5 gives 9, 7, 5.
    Json list = Json::array();
    list.push_back(ticket);
    for (const Json &t : m_tickets)
        list.push_back(t);
    setTickets(std::move(list));
    saveCache();
    setCurrentTab(0);
    // setCurrentTab() is silent when tab 0 is already current, so the change of the list is
    // announced here.
    emit changed();
}

// ---- reply ---------------------------------------------------------------------

QCoro::Task<> SupportScreen::sendReply(QString text)
{
    // One reply at a time: Enter while one is on its way sends nothing.
    if (m_isSending)
        co_return;
    const QString reply = text.trimmed();
    if (reply.isEmpty() || !inConversation())
        co_return;
    AppLocalizations *l = AppLocalizations::instance();
    // Tested on the last known status, which successful refreshes keep current, before anything is
    // sent.
    if (statusOf(m_selected) == u"closed") {
        showError(l->ticketClosedOpenNew());
        co_return;
    }
    QPointer<SupportScreen> self(this);
    QPointer<ApiProvider> api(m_env.api);
    m_isSending = true;
    emit changed();
    // A ticket id that is no number, like a missing provider, skips the request and ends in the
    // general error message.
    const std::optional<qint64> id = numericId(m_selected);
    std::optional<ServiceResult<>> result;
    QString caught;
    if (api && id) {
        try {
            auto put = api->support()->replyToTicket(*id, reply);
            result = co_await std::move(put);
        } catch (const std::exception &e) {
            caught = describeError(e);
        }
    }
    if (!self)
        co_return;
    if (result && result->isSuccess()) {
        // The reply is added locally with this device's time, so it shows before the next poll.
        // When the service's copy arrives with another time text, sameMessage() sees a difference
        // and the conversation is rebuilt from that copy.
        Json message = Json::object();
        message["from"] = "user";
        message["time"] = utf8(DateHelpers::nowUtc().toIsoString());
        message["txt"] = utf8(reply);
        self->appendLocalReply(message);
        self->saveCache();
        emit self->replySent();
        emit self->scrollToLatest();
    } else if (api && id) {
        std::optional<QString> error = result ? result->error() : std::nullopt;
        if (!caught.isEmpty())
            error = caught;
        self->showError(TicketErrors::replyErrorMessage(error));
    } else {
        self->showError(l->somethingWentWrong());
    }
    self->m_isSending = false;
    emit self->changed();
}

// Adds to the conversation first, which works even when the ticket is not in the list. If it is,
// the reply also goes into that ticket's responses, and m_selected becomes a copy of it, so that
// list and open ticket agree before sendReply() saves the cache.
void SupportScreen::appendLocalReply(const Json &message)
{
    m_messages.push_back(message);
    rebuildMessageRows();
    const int index = indexOfTicket(m_tickets, TicketUnread::ticketIdText(m_selected));
    if (index < 0)
        return;
    Json &ticket = m_tickets[std::size_t(index)];
    Json responses = TicketUnread::parseTicketResponses(ticket);
    responses.push_back(message);
    ticket["responses"] = std::move(responses);
    m_selected = ticket;
    rebuildTicketRows();
}

#include "moc_supportscreen.cpp"
