#pragma once

#include "apiprovider.h"
#include "landingstate.h"
#include "settingsprovider.h"
#include "sessionexpirygate.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ApiService;
class KorrinChannel;
class KorrinProvider;
class TunnelLink;

// The top of the UI: holds what every screen reaches (the landing checks over
// the app-wide state holders, the session-expired handling), keeps the
// currency codes in step with the language and wires the router's guard to
// the account state.
class AppRoot : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// The checks the landing screen runs (a stand-in that finds nothing until the holders exist).
    Q_PROPERTY(LandingChecks *landingChecks READ landingChecks NOTIFY landingChecksChanged)
    /// The session-expired handling.
    Q_PROPERTY(SessionExpiryGate *sessionGate READ sessionGate CONSTANT)
    /// The window title: the catalogue's app title, "Lumvaren" without one.
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    /// The account, membership, shop and servers state (null until built).
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider NOTIFY providersChanged)
    /// The user's settings and the cached backend data (null until built).
    Q_PROPERTY(SettingsProvider *settingsProvider READ settingsProvider NOTIFY providersChanged)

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

    // The three app-wide state holders, outermost first: the settings (which
    // start loading their cached items), the tunnel's and the account's. The
    // account holder is attached to the other two, and node selection and
    // the network change watcher are bound to all three. The landing checks,
    // the router's guard and the session-expired dialog then use them; the
    // theme and the language follow the settings from here on.
    void buildProviders(ApiService &service, KorrinChannel *channel);
    // Ends the holders' work before the process ends.
    void disposeProviders();
    ApiProvider *apiProvider() const;
    SettingsProvider *settingsProvider() const;
    KorrinProvider *korrinProvider() const;

    // The landing's stages running behind the dashboard, when the start
    // opened there (a returning user); null otherwise.
    LandingState *checksBehindDashboard() const { return m_checksBehind; }

    // The root navigator: the session-expired dialog opens over it, and the
    // stages behind the dashboard start after its first frame.
    Q_INVOKABLE void attachNavigator(QQuickItem *navigator);

signals:
    void landingChecksChanged();
    void titleChanged();
    void providersChanged();

private:
    LandingChecks *m_placeholder = nullptr;
    QPointer<LandingChecks> m_checks;
    SessionExpiryGate *m_gate = nullptr;

    ApiProvider *createApiProvider(ApiService &service, KorrinChannel *channel);
    void applySettings();
    void chooseFirstPage();
    void runAfterFirstFrame();

    // Started once the window has shown its first frame, or after
    // kFirstFrameWait when no frame comes.
    std::function<void()> m_afterFirstFrame;
    static constexpr std::chrono::milliseconds kFirstFrameWait{10000};

    LandingState *m_checksBehind = nullptr;

    SettingsProvider *m_settings = nullptr; // the three holders are children of the root
    KorrinProvider *m_tunnel = nullptr;
    ApiProvider *m_api = nullptr;
    std::unique_ptr<TunnelLink> m_tunnelLink;
    std::optional<QString> m_appliedLanguage;
};
