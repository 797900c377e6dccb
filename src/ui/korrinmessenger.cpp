/*
 * Holds the single current in-app message and tells the view when it changes. The convenience
 * overloads for C++ and QML all end in the duration-based show(), which needs an attached host,
 * gives haptic feedback, stores the message, emits currentChanged and starts the hide timer. The
 * message ends by timeout, hide(), triggerAction() or the loss of its host. Icon and colours are
 * looked up from the kind on demand.
 */
#include "korrinmessenger.h"

#include "apptheme.h"
#include "clock.h"
#include "haptics.h"
#include "logcategories.h"

#include <QJSEngine>
#include <QQmlEngine>

QString toString(KorrinMessengerType type)
{
    // Indexed by the enum's value, so the order must match KorrinMessengerType: warning is 2 and
    // picks the third name.
    static const char *names[] = {"info", "success", "warning", "error"};
    return QStringLiteral("KorrinMessengerType.") + QLatin1String(names[static_cast<int>(type)]);
}

KorrinMessenger::KorrinMessenger(QObject *parent) : QObject(parent), m_hideTimer(new Timer(this))
{
    m_hideTimer->setSingleShot(true);
    // A bar lives for its duration, with or without an action; its own timer
    // hides only that bar, as a newer message restarts it.
    connect(m_hideTimer, &Timer::timeout, this, &KorrinMessenger::hide);
    // background() and foreground() read the theme on each call, so bindings in QML pick up new
    // theme colours only when currentChanged is emitted.
    connect(AppTheme::instance(), &AppTheme::changed, this, &KorrinMessenger::currentChanged);
}

KorrinMessenger::~KorrinMessenger() = default;

KorrinMessenger *KorrinMessenger::instance()
{
    static KorrinMessenger *messenger = [] {
        auto *m = new KorrinMessenger(nullptr);
        // Without this the QML engine could take ownership of the object create() returns and
        // delete it while C++ still uses it.
        QQmlEngine::setObjectOwnership(m, QQmlEngine::CppOwnership);
        return m;
    }();
    return messenger;
}

// Swapping one live host for another keeps the message and its timer running, so the new host can
// draw it for the time left.
void KorrinMessenger::attachHost(QObject *host)
{
    if (m_host == host)
        return;
    if (m_host)
        disconnect(m_host, &QObject::destroyed, this, nullptr);
    m_host = host;
    // A host destroyed without detaching takes its message with it.
    if (host)
        connect(host, &QObject::destroyed, this, &KorrinMessenger::dropMessage);
}

void KorrinMessenger::detachHost(QObject *host)
{
    // A late call from a host that was already replaced must not take the new host's message away.
    if (!host || m_host != host)
        return;
    disconnect(host, &QObject::destroyed, this, nullptr);
    m_host = nullptr;
    dropMessage();
}

void KorrinMessenger::dropMessage()
{
    // Nothing can show the message any more: it ends here, and its action
    // with it.
    m_hideTimer->stop();
    // Cleared even when no message shows, because hide() leaves the last action, and whatever its
    // callback captured, in place.
    m_action = {};
    if (m_visible) {
        m_visible = false;
        emit currentChanged();
    }
}

void KorrinMessenger::show(const QString &message, KorrinMessengerType kind, std::chrono::milliseconds duration,
                           QObject *context, MessengerAction action)
{
    // Leaves before any feedback or state change, so m_serial counts only messages that had a
    // host.
    if (!m_host) {
        qCInfo(lcUi).noquote() << "[KorrinMessenger] No context available to show message: " + message;
        return;
    }

    switch (kind) {
    case KorrinMessengerType::success:
    case KorrinMessengerType::info:
        Haptics::instance()->tap();
        break;
    case KorrinMessengerType::warning:
        Haptics::instance()->warning();
        break;
    case KorrinMessengerType::error:
        Haptics::instance()->error();
        break;
    }

    // The new message replaces the current one at once, and the previous
    // message's hide timer goes with it: every message gets its full time.
    // `context` only has to reach a message area, which the host is.
    Q_UNUSED(context)
    m_hideTimer->stop();
    m_visible = true;
    m_message = message;
    m_kind = kind;
    m_action = std::move(action);
    m_duration = duration;
    ++m_serial;
    // All properties share this signal, so it comes after every field is set; a view then never
    // reads new text with an old kind.
    emit currentChanged();
    m_hideTimer->start(duration);
}

void KorrinMessenger::showError(const QString &message, QObject *context)
{
    show(message, KorrinMessengerType::error, kDefaultDuration, context);
}

void KorrinMessenger::showSuccess(const QString &message, QObject *context)
{
    show(message, KorrinMessengerType::success, kDefaultDuration, context);
}

void KorrinMessenger::showWarning(const QString &message, std::chrono::milliseconds duration, QObject *context)
{
    show(message, KorrinMessengerType::warning, duration, context);
}

void KorrinMessenger::showInfo(const QString &message, std::chrono::milliseconds duration, MessengerAction action,
                               QObject *context)
{
    show(message, KorrinMessengerType::info, duration, context, std::move(action));
}

void KorrinMessenger::show(const QString &message, int kind, int durationMs, QObject *context,
                           const QJSValue &action)
{
    // The number indexes the name table in toString() later, so it is held to 0 to 3: -1 becomes
    // info and 7 becomes error.
    const auto type = static_cast<KorrinMessengerType>(
        std::clamp(kind, 0, static_cast<int>(KorrinMessengerType::error)));
    show(message, type, std::chrono::milliseconds(durationMs), context, actionFrom(action));
}

void KorrinMessenger::showWarning(const QString &message, int durationMs, QObject *context)
{
    showWarning(message, std::chrono::milliseconds(durationMs), context);
}

void KorrinMessenger::showInfo(const QString &message, int durationMs, const QJSValue &action, QObject *context)
{
    showInfo(message, std::chrono::milliseconds(durationMs), actionFrom(action), context);
}

MessengerAction KorrinMessenger::actionFrom(const QJSValue &action)
{
    if (!action.isObject())
        return {};
    MessengerAction result;
    result.label = action.property(QStringLiteral("label")).toString();
    QJSValue callback = action.property(QStringLiteral("onPressed"));
    if (callback.isCallable()) {
        result.onPressed = [callback]() mutable {
            const QJSValue outcome = callback.call();
            // A script exception comes back as an error value, so it is logged here and does not
            // reach triggerAction().
            if (outcome.isError())
                qCWarning(lcUi).noquote() << "[KorrinMessenger] action failed:" << outcome.toString();
        };
    }
    return result;
}

void KorrinMessenger::hide()
{
    m_hideTimer->stop();
    if (!m_visible)
        return;
    m_visible = false;
    emit currentChanged();
}

void KorrinMessenger::triggerAction()
{
    if (!m_visible)
        return;
    // Copied first because the callback may show a new message, which overwrites m_action while
    // the old callback still runs. Hiding comes before the call, or it would hide that new
    // message.
    const auto callback = m_action.onPressed;
    hide();
    if (callback)
        callback();
}

IconGlyph KorrinMessenger::iconOf(KorrinMessengerType kind)
{
    AppIcons *icons = AppIcons::instance();
    switch (kind) {
    case KorrinMessengerType::success:
        return icons->success();
    case KorrinMessengerType::error:
        return icons->error();
    case KorrinMessengerType::warning:
        return icons->warning();
    case KorrinMessengerType::info:
        break;
    }
    return icons->info();
}

// Error and info follow the theme; success and warning have fixed colours, which foregroundOf()
// pairs with white.
QColor KorrinMessenger::backgroundOf(KorrinMessengerType kind)
{
    switch (kind) {
    case KorrinMessengerType::success:
        return QColor(76, 175, 80);
    case KorrinMessengerType::error:
        return AppTheme::instance()->error();
    case KorrinMessengerType::warning:
        return QColor(255, 152, 0);
    case KorrinMessengerType::info:
        break;
    }
    return AppTheme::instance()->primary();
}

QColor KorrinMessenger::foregroundOf(KorrinMessengerType kind)
{
    switch (kind) {
    case KorrinMessengerType::success:
    case KorrinMessengerType::warning:
        return Qt::white;
    case KorrinMessengerType::error:
        return AppTheme::instance()->onError();
    case KorrinMessengerType::info:
        break;
    }
    return AppTheme::instance()->onPrimary();
}

#include "moc_korrinmessenger.cpp"
