/*
 * Turns a session-expiry report into one dialog. A report reaches the installed gate, raises the
 * showing flag, waits for a swapped frame and then opens the dialog with script callbacks bound to
 * this gate. The flag is the lock: every path that ends without a dialog, and every dialog action,
 * must lower it, or later reports would be ignored.
 */
#include "sessionexpirygate.h"

#include "sheets.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
QPointer<SessionExpiryGate> &hookSlot()
{
    // The QPointer turns null when the gate is destroyed, so a late report finds nothing to call.
    static QPointer<SessionExpiryGate> gate;
    return gate;
}
} // namespace

SessionExpiryGate::SessionExpiryGate(QObject *parent) : QObject(parent) {}

SessionExpiryGate::~SessionExpiryGate()
{
    disconnect(m_frameConnection);
}

QQuickItem *SessionExpiryGate::navigator() const
{
    return m_navigator;
}

void SessionExpiryGate::setNavigator(QQuickItem *item)
{
    if (m_navigator == item)
        return;
    m_navigator = item;
    emit navigatorChanged();
}

void SessionExpiryGate::installAsHook(SessionExpiryGate *gate)
{
    hookSlot() = gate;
}

void SessionExpiryGate::reportExpired()
{
    if (SessionExpiryGate *gate = hookSlot())
        gate->onSessionExpired();
}

void SessionExpiryGate::setShowing(bool value)
{
    if (m_showing == value)
        return;
    m_showing = value;
    emit showingChanged();
}

void SessionExpiryGate::onSessionExpired()
{
    if (m_showing)
        return;
    // Raised before the wait, so three reports ahead of one frame still give one dialog.
    setShowing(true);
    QQuickWindow *window = m_navigator ? m_navigator->window() : nullptr;
    if (!window) {
        // No navigator yet: nothing to show the dialog over; not remembered.
        setShowing(false);
        return;
    }
    // After the next frame that is drawn anyway; no frame is asked for.
    disconnect(m_frameConnection);
    m_waitingForFrame = true;
    m_frameConnection = connect(window, &QQuickWindow::frameSwapped, this, [this] {
        // Frames queued before the disconnect still arrive: the first opens.
        if (!m_waitingForFrame)
            return;
        // With two frames already queued, the first clears this and opens; the second returns at
        // the check above.
        m_waitingForFrame = false;
        disconnect(m_frameConnection);
        openAfterFrame();
    }, Qt::QueuedConnection);
}

void SessionExpiryGate::openAfterFrame()
{
    QQuickItem *context = m_navigator;
    QJSEngine *engine = context ? qjsEngine(context) : nullptr;
    // Checked again because the navigator may have gone or left its window during the wait.
    if (!context || !context->window() || !engine) {
        setShowing(false);
        return;
    }
    const bool stored = hasStoredConfig && hasStoredConfig();
    // The dialog takes script functions; each calls back into this gate.
    const QJSValue gate = engine->newQObject(this);
    // A parentless object handed to the engine would otherwise belong to it, and garbage
    // collection could delete the gate.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // The method is looked up by name when the callback runs, so renaming an invokable breaks it
    // without a compile error.
    const QJSValue bind = engine->evaluate(QStringLiteral("(function(gate, name) { return function() { gate[name]() } })"));
    const QJSValue onConfirm = bind.call({gate, QStringLiteral("confirm")});
    const QJSValue onSecondary = stored ? bind.call({gate, QStringLiteral("secondary")}) : QJSValue(QJSValue::NullValue);
    const QJSValue onDismiss = bind.call({gate, QStringLiteral("dismiss")});
    QObject *dialog = Sheets::instance()->showSessionExpiredDialog(context, stored, onSecondary, onConfirm, onDismiss);
    if (!dialog) {
        setShowing(false);
        return;
    }
    emit dialogOpened(dialog);
}

void SessionExpiryGate::confirm()
{
    if (logoutLocally)
        logoutLocally();
    // Lowered after the sign-out and before navigation, so an expiry reported from the login page
    // on is accepted.
    setShowing(false);
    if (goToLogin)
        goToLogin();
}

void SessionExpiryGate::secondary()
{
    if (logoutLocally)
        logoutLocally();
    setShowing(false);
}

void SessionExpiryGate::dismiss()
{
    setShowing(false);
}

#include "moc_sessionexpirygate.cpp"
