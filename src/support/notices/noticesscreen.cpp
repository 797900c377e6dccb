/*
 * Passes the notice state of the provider's SupportState to the page and sends the page's actions
 * back to it. A change there is relayed as changed(), upon which the view reads the getters again;
 * without a provider these give zero, false or null. The actions are coroutines that hold guarded
 * pointers, because the page or the provider may be gone by the time an answer arrives.
 */
#include "noticesscreen.h"

#include "apiprovider.h"
#include "applocalizations.h"
#include "haptics.h"
#include "jsonlistmodel.h"
#include "korrinmessenger.h"
#include "noticetime.h"
#include "supportstate.h"

namespace NoticesScreenDetail {

// Counts the code points of the trimmed text, not its UTF-16 units: a letter and an emoji outside
// the basic plane give 2, where size() would give 3.
qsizetype characters(const QString &text)
{
    return text.trimmed().toUcs4().size();
}

} // namespace NoticesScreenDetail

NoticesScreen::NoticesScreen(QObject *parent) : QObject(parent), m_env(SupportEnvironment::app())
{
    connectProviders();
}

void NoticesScreen::setEnvironment(SupportEnvironment environment)
{
    m_env = std::move(environment);
    connectProviders();
    emit changed();
}

// Drops the links to the previous provider first, so a replaced one no longer triggers changed()
// and the same one is not connected twice.
void NoticesScreen::connectProviders()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    if (ApiProvider *api = m_env.api)
        m_connections << connect(api->support(), &SupportState::changed, this, &NoticesScreen::changed);
}

QObject *NoticesScreen::notices() const
{
    return m_env.api ? m_env.api->support()->noticeModel() : nullptr;
}

int NoticesScreen::noticeCount() const
{
    return m_env.api ? static_cast<int>(m_env.api->support()->notices().size()) : 0;
}

int NoticesScreen::unreadCount() const
{
    return m_env.api ? m_env.api->support()->unreadNoticeCount() : 0;
}

bool NoticesScreen::loading() const
{
    return m_env.api && m_env.api->support()->isLoadingNotices();
}

bool NoticesScreen::isAdmin() const
{
    return m_env.api && m_env.api->support()->isAdmin();
}

QCoro::Task<> NoticesScreen::loadNotices(bool showError)
{
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return;
    QPointer<NoticesScreen> self(this);
    auto load = api->support()->loadNotices();
    const bool loaded = co_await std::move(load);
    // Only a failed reload the user asked for is reported; firstLoad() passes false and fails
    // silently.
    if (loaded || !showError || !self)
        co_return;
    KorrinMessenger::instance()->showError(AppLocalizations::instance()->noticesRefreshFailed(), m_view);
}

void NoticesScreen::tapNotice(const QString &noticeId)
{
    Haptics::instance()->tap();
    markRead(noticeId);
}

QCoro::Task<> NoticesScreen::markRead(QString noticeId)
{
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return;
    // The await below is followed by co_return, so the loop never steps on through a list that
    // marking may have changed. An unknown id sends nothing.
    for (const Notice &n : api->support()->notices()) {
        if (n.id != noticeId)
            continue;
        if (n.isRead)
            co_return;
        // A failure leaves the card unread, without a message.
        auto mark = api->support()->markNoticeRead(noticeId);
        co_await std::move(mark);
        co_return;
    }
}

QCoro::Task<> NoticesScreen::markAllRead()
{
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return;
    QPointer<NoticesScreen> self(this);
    auto mark = api->support()->markAllNoticesRead();
    const bool done = co_await std::move(mark);
    if (done || !self)
        co_return;
    KorrinMessenger::instance()->showError(AppLocalizations::instance()->noticesRefreshFailed(), m_view);
}

QCoro::Task<> NoticesScreen::publish(QString title, QString content)
{
    QPointer<ApiProvider> api = m_env.api;
    if (!api)
        co_return;
    QPointer<NoticesScreen> self(this);
    // Trimmed like the text the length rules count, so what was measured is what is sent.
    auto send = api->support()->publishNotice(title.trimmed(), content.trimmed());
    const bool sent = co_await std::move(send);
    if (!self)
        co_return;
    if (sent)
        KorrinMessenger::instance()->showSuccess(AppLocalizations::instance()->noticeSentToAll(), m_view);
    else
        KorrinMessenger::instance()->showError(AppLocalizations::instance()->noticeSendFailed(), m_view);
}

QString NoticesScreen::titleError(const QString &title)
{
    const qsizetype n = NoticesScreenDetail::characters(title);
    // Both limits are inclusive: a title of exactly kTitleMin or kTitleMax characters passes.
    if (n < SupportState::kTitleMin || n > SupportState::kTitleMax)
        return AppLocalizations::instance()->noticeLengthRule();
    return {};
}

QString NoticesScreen::contentError(const QString &content)
{
    // Only a lower limit applies here; blanks alone count as zero characters.
    if (NoticesScreenDetail::characters(content) < SupportState::kContentMin)
        return AppLocalizations::instance()->noticeLengthRule();
    return {};
}

QString NoticesScreen::timeText(const QVariant &createdAt)
{
    return NoticeTime::textOf(createdAt);
}

#include "moc_noticesscreen.cpp"
