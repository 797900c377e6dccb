#include "noticecentre.h"

#include "accountstate.h"
#include "apiprovider.h"
#include "clienterror.h"
#include "clock.h"
#include "preferences.h"
#include "sessionlog.h"
#include "storagekeys.h"
#include "supportstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QQmlEngine>

#include <algorithm>

namespace NoticeCentreDetail {

bool signedIn(const ApiProvider *provider)
{
    return provider && provider->account()->isAuthenticated();
}

int unreadCount(const ApiProvider *provider)
{
    return provider ? provider->support()->unreadNoticeCount() : 0;
}

QVariantMap popupRow(const Notice &n)
{
    return {{QStringLiteral("id"), n.id},
            {QStringLiteral("title"), n.title},
            {QStringLiteral("content"), n.content},
            {QStringLiteral("created_at"), n.createdAt ? QVariant(n.createdAt->toIsoString()) : QVariant()}};
}

// Newest first; notices without a known time after all others.
bool newerFirst(const Notice &a, const Notice &b)
{
    if (a.createdAt && b.createdAt)
        return *b.createdAt < *a.createdAt;
    return a.createdAt.has_value() && !b.createdAt.has_value();
}

} // namespace NoticeCentreDetail

NoticeCentre::NoticeCentre(QObject *parent) : QObject(parent) {}

NoticeCentre *NoticeCentre::instance()
{
    static NoticeCentre *centre = new NoticeCentre;
    return centre;
}

NoticeCentre *NoticeCentre::create(QQmlEngine *, QJSEngine *)
{
    NoticeCentre *centre = instance();
    QQmlEngine::setObjectOwnership(centre, QQmlEngine::CppOwnership);
    return centre;
}

void NoticeCentre::setProvider(ApiProvider *provider)
{
    if (m_provider == provider)
        return;
    m_provider = provider;
    emit providerChanged();
}

void NoticeCentre::reset()
{
    m_lastRefreshAt.reset();
    m_lastReloadedCount.reset();
    m_memoryFallback.clear();
    setPopupInProgress(false);
    setProvider(nullptr);
}

// ---- refreshes -------------------------------------------------------------------

bool NoticeCentre::refreshUnreadNow()
{
    if (!NoticeCentreDetail::signedIn(m_provider))
        return false;
    m_provider->support()->refreshUnreadCount();
    m_lastRefreshAt = Clock::instance().monotonicNow();
    return true;
}

bool NoticeCentre::refreshUnreadThrottled()
{
    if (!NoticeCentreDetail::signedIn(m_provider))
        return false;
    const std::chrono::milliseconds now = Clock::instance().monotonicNow();
    if (m_lastRefreshAt && now - *m_lastRefreshAt < kRefreshThrottle)
        return false;
    m_lastRefreshAt = now;
    m_provider->support()->refreshUnreadCount();
    return true;
}

// ---- the seen-notice store -------------------------------------------------------

QString NoticeCentre::userKey(const ApiProvider *provider)
{
    if (!provider)
        return {};
    const QString uuid = provider->account()->userUuid();
    if (!uuid.isEmpty())
        return uuid;
    const std::optional<Json> &user = provider->account()->user();
    if (!user || !user->is_object())
        return {};
    const Json *value = JsonRead::find(*user, "uuid");
    if (!value || value->is_null())
        value = JsonRead::find(*user, "id");
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

QString NoticeCentre::storageKey(const ApiProvider *provider)
{
    return StorageKeys::noticePopupSeenIds(userKey(provider));
}

QStringList NoticeCentre::loadSeenIds(const QString &key)
{
    std::optional<QString> stored;
    try {
        stored = Preferences::instance().getString(key);
    } catch (const std::exception &e) {
        logSessionWarning(QStringLiteral("[Notices] Seen notices kept in memory: ") + ClientError::describe(e));
        return m_memoryFallback[key];
    }
    QStringList ids;
    if (!stored)
        return ids;
    const QJsonArray list = QJsonDocument::fromJson(stored->toUtf8()).array();
    for (const QJsonValue &v : list) {
        if (v.isString() && !ids.contains(v.toString()))
            ids << v.toString();
    }
    return ids;
}

void NoticeCentre::saveSeenIds(const QString &key, QStringList &ids)
{
    if (ids.size() > kSeenLimit)
        ids = ids.mid(ids.size() - kSeenLimit);
    try {
        Preferences::instance().setString(
            key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &e) {
        logSessionWarning(QStringLiteral("[Notices] Seen notices kept in memory: ") + ClientError::describe(e));
        m_memoryFallback.insert(key, ids);
    }
}

QList<Notice> NoticeCentre::unseenNotices(const ApiProvider *provider, const QStringList &seen)
{
    QList<Notice> out;
    if (!provider)
        return out;
    for (const Notice &n : provider->support()->notices()) {
        if (!n.isRead && !n.id.isEmpty() && !seen.contains(n.id))
            out << n;
    }
    return out;
}

// ---- the popup ----------------------------------------------------------------

void NoticeCentre::setPopupInProgress(bool on)
{
    if (m_popupInProgress == on)
        return;
    m_popupInProgress = on;
    emit popupInProgressChanged();
}

void NoticeCentre::popupClosed()
{
    setPopupInProgress(false);
}

QCoro::Task<bool> NoticeCentre::showUnseenNoticePopup()
{
    if (m_popupInProgress)
        co_return false;
    if (!NoticeCentreDetail::signedIn(m_provider) || NoticeCentreDetail::unreadCount(m_provider) <= 0)
        co_return false;
    setPopupInProgress(true);
    bool shown = false;
    try {
        auto check = runPopupCheck();
        shown = co_await std::move(check);
    } catch (const std::exception &e) {
        logSessionWarning(QStringLiteral("[Notices] The notice popup check failed: ") + ClientError::describe(e));
        shown = false;
    } catch (...) {
        logSessionWarning(QStringLiteral("[Notices] The notice popup check failed"));
        shown = false;
    }
    if (!shown)
        setPopupInProgress(false);
    co_return shown;
}

QCoro::Task<bool> NoticeCentre::runPopupCheck()
{
    QPointer<NoticeCentre> self(this);
    QPointer<ApiProvider> provider = m_provider;
    const int count = NoticeCentreDetail::unreadCount(provider);
    const QString key = storageKey(provider);
    QStringList seen = loadSeenIds(key);
    QList<Notice> unseen = unseenNotices(provider, seen);
    if (unseen.isEmpty() && m_lastReloadedCount != count) {
        auto load = provider->support()->loadNotices();
        const bool loaded = co_await std::move(load);
        if (!self || !provider)
            co_return false;
        if (loaded)
            m_lastReloadedCount = count;
        unseen = unseenNotices(provider, seen);
    }
    if (unseen.isEmpty())
        co_return false;
    if (!isSignalConnected(QMetaMethod::fromSignal(&NoticeCentre::popupRequested))) {
        // Nothing can show a popup: nothing counts as shown.
        co_return false;
    }
    QList<Notice> ordered = unseen;
    std::stable_sort(ordered.begin(), ordered.end(), NoticeCentreDetail::newerFirst);
    for (const Notice &n : std::as_const(unseen))
        seen << n.id;
    emit popupRequested(QVariantList{NoticeCentreDetail::popupRow(ordered.constFirst())},
                        static_cast<int>(unseen.size()) - 1);
    saveSeenIds(key, seen);
    co_return true;
}

#include "moc_noticecentre.cpp"
