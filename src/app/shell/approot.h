#pragma once

#include "landingstate.h"
#include "sessionexpirygate.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

// The top of the UI: holds what every screen reaches (the landing checks over
// the app-wide state holders, the session-expired handling), keeps the
// currency codes in step with the language and wires the router's guard to
// the account state.
class AppRoot : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(LandingChecks *landingChecks READ landingChecks NOTIFY landingChecksChanged)
    Q_PROPERTY(SessionExpiryGate *sessionGate READ sessionGate CONSTANT)
    /// The window title: the catalogue's app title, "Lumvaren" without one.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    // No default constructor: QML then takes the process-wide root from
    // create() instead of making one of its own.
    explicit AppRoot(QObject *parent);
    ~AppRoot() override;
    static AppRoot *instance();
    static AppRoot *create(QQmlEngine *, QJSEngine *);

    LandingChecks *landingChecks() const { return m_checks; }
    // The checks over the real state holders, once they exist. The root keeps
    // a stand-in that finds none until then.
    void setLandingChecks(LandingChecks *checks);
    SessionExpiryGate *sessionGate() const { return m_gate; }
    QString title() const;

    // The currency texts from the current catalogue; runs again on every
    // language change.
    static void applyCurrencyCodes();

    // The root navigator: the session-expired dialog opens over it.
    Q_INVOKABLE void attachNavigator(QQuickItem *navigator);

signals:
    void landingChecksChanged();
    void titleChanged();

private:
    LandingChecks *m_placeholder = nullptr;
    QPointer<LandingChecks> m_checks;
    SessionExpiryGate *m_gate = nullptr;
};
