#pragma once

#include "notice.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class ApiProvider;
class QJSEngine;
class QQmlEngine;

// What all notice bells of the process share: the provider they read, one
// 60 s throttle for the timed and resumed unread-count refreshes (on the
// monotonic clock), the single-flight popup check with its per-user store of
// the notices already shown, and the popup request the application shows.
// The popup never marks a notice read on the service; it only remembers
// locally that the notice was shown.
class NoticeCentre : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// A popup check runs or its popup is open.
    Q_PROPERTY(bool popupInProgress READ popupInProgress NOTIFY popupInProgressChanged)
public:
    static constexpr std::chrono::milliseconds kRefreshThrottle{60'000};
    static constexpr std::chrono::milliseconds kRefreshInterval{300'000};
    static constexpr int kSeenLimit = 200;

    static NoticeCentre *instance();
    static NoticeCentre *create(QQmlEngine *, QJSEngine *);

    // The provider every bell and the popup check read (none: bells show
    // nothing and start nothing).
    void setProvider(ApiProvider *provider);
    ApiProvider *provider() const { return m_provider; }
    // Back to the start values of the process (tests).
    void reset();

    // ---- refreshes ---------------------------------------------------------
    // A bell's first refresh: not throttled, but it sets the shared time.
    // False when nobody is signed in.
    bool refreshUnreadNow();
    // The timed and resumed refreshes: true when one started.
    bool refreshUnreadThrottled();
    // The application came back to the foreground.
    Q_INVOKABLE void appResumed() { emit resumed(); }

    // ---- the seen-notice store --------------------------------------------
    static QString userKey(const ApiProvider *provider);
    static QString storageKey(const ApiProvider *provider);
    // The ids stored under `key`, oldest first; the memory set when the
    // preferences fail.
    QStringList loadSeenIds(const QString &key);
    // Keeps the newest kSeenLimit ids (shortening `ids`) and writes them; the
    // memory set takes them when the preferences fail.
    void saveSeenIds(const QString &key, QStringList &ids);
    // The provider's unread notices with an id that `seen` does not hold, in
    // the provider's order.
    static QList<Notice> unseenNotices(const ApiProvider *provider, const QStringList &seen);

    // ---- the popup -----------------------------------------------------------
    // Shows the newest unseen notice (reloading the list once per count when
    // none is known). True when a popup was asked for. One check at a time:
    // while one runs or its popup is open, another ends at once.
    QCoro::Task<bool> showUnseenNoticePopup();
    bool popupInProgress() const { return m_popupInProgress; }
    // The popup closed (by any of its ways).
    Q_INVOKABLE void popupClosed();

signals:
    void resumed();
    void providerChanged();
    void popupInProgressChanged();
    // Open the popup with these notices (maps of id, title, content,
    // created_at) and the count of further unseen ones; call popupClosed()
    // when it closes.
    void popupRequested(const QVariantList &notices, int moreUnreadCount);

private:
    explicit NoticeCentre(QObject *parent = nullptr);
    QCoro::Task<bool> runPopupCheck();
    void setPopupInProgress(bool on);

    QPointer<ApiProvider> m_provider;
    std::optional<std::chrono::milliseconds> m_lastRefreshAt;
    bool m_popupInProgress = false;
    std::optional<int> m_lastReloadedCount;
    QHash<QString, QStringList> m_memoryFallback;
};
