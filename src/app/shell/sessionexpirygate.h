#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <QQuickItem>

// The one place that answers an expired session: at most one session-expired
// dialog at a time, opened after the next drawn frame (never straight from the
// report, which may come in the middle of any operation). "Login Again" signs
// out locally and shows "/login"; "Cancel" (only with a stored VPN
// configuration) signs out locally and stays; "Skip", the barrier or Escape
// close the dialog and leave the stored session alone.
class SessionExpiryGate : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    /// True from the report until the dialog has closed (or was not shown).
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    /// The root navigator: the dialog opens over its window.
    Q_PROPERTY(QQuickItem *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)

public:
    explicit SessionExpiryGate(QObject *parent = nullptr);
    ~SessionExpiryGate() override;

    bool showing() const { return m_showing; }
    QQuickItem *navigator() const;
    void setNavigator(QQuickItem *item);

    // What the dialog's actions do with the account state.
    std::function<void()> logoutLocally;
    std::function<bool()> hasStoredConfig;
    std::function<void()> goToLogin;

    // The process-wide slot the session layer calls on a rejected session;
    // this gate fills it and it is never cleared (calls after the gate is gone
    // do nothing).
    static void installAsHook(SessionExpiryGate *gate);
    static void reportExpired();

    // Safe to call any number of times.
    Q_INVOKABLE void onSessionExpired();

    // The dialog's operations.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void secondary();
    Q_INVOKABLE void dismiss();

signals:
    void showingChanged();
    void navigatorChanged();
    void dialogOpened(QObject *dialog);

private:
    void setShowing(bool value);
    void openAfterFrame();

    bool m_showing = false;
    QPointer<QQuickItem> m_navigator;
    QMetaObject::Connection m_frameConnection;
    bool m_waitingForFrame = false;
};
