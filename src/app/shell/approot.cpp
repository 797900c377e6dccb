#include "approot.h"

#include "appicons.h"
#include "applocalizations.h"
#include "approuter.h"

#include "apiprovider.h"
#include "apiservice.h"
#include "apptheme.h"
#include "confighelper.h"
#include "korrinchannel.h"
#include "korrinprovider.h"
#include "networkchangewatcher.h"
#include "nodeselection.h"
#include "providerlandingchecks.h"
#include "settingsprovider.h"
#include "startuptrace.h"

#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace {

// Finds no state holders: the landing screen marks "app", leaves, and the
// account checks stay waiting.
class NoStateHolders final : public LandingChecks
{
public:
    using LandingChecks::LandingChecks;
    bool hasKorrinProvider() const override { return false; }
    QCoro::Task<bool> readKorrinState() override { co_return false; }
    bool hasApiProvider() const override { return false; }
    bool hasRestoredSession() const override { return false; }
    bool isApiUnavailable() const override { return false; }
    bool isAuthenticated() const override { return false; }
    QCoro::Task<bool> runStartup() override { co_return false; }
    QCoro::Task<bool> checkAuthQuick() override { co_return false; }
    QCoro::Task<bool> bootstrapGuestSilently() override { co_return false; }
    QCoro::Task<bool> loadShop() override { co_return false; }
    bool hasProductsAndBonuses() const override { return false; }
    bool hasSettingsProvider() const override { return false; }
    QCoro::Task<bool> settingsLoaded() override { co_return false; }
    bool hasCachedMembership() const override { return false; }
    QString versionLabel() const override { return {}; }
};

// What the account holder needs of the tunnel, over the tunnel's holder.
class KorrinTunnelLink final : public TunnelLink
{
public:
    explicit KorrinTunnelLink(KorrinProvider *tunnel) : m_tunnel(tunnel) {}
    bool tunnelRunning() const override
    {
        const TunnelStatus status = m_tunnel ? m_tunnel->tunnelStatus() : TunnelStatus::Stopped;
        return status == TunnelStatus::Starting || status == TunnelStatus::Started;
    }
    bool tunnelStarted() const override { return m_tunnel && m_tunnel->tunnelStatus() == TunnelStatus::Started; }
    QCoro::Task<> toggleTunnel() override
    {
        if (m_tunnel)
            co_await m_tunnel->toggle();
    }

private:
    QPointer<KorrinProvider> m_tunnel;
};

} // namespace

AppRoot::AppRoot(QObject *parent) : QObject(parent)
{
    m_placeholder = new NoStateHolders(this);
    m_checks = m_placeholder;
    m_gate = new SessionExpiryGate(this);
    m_gate->goToLogin = [] { AppRouter::instance()->go(QStringLiteral("/login")); };
    SessionExpiryGate::installAsHook(m_gate);

    AppLocalizations *texts = AppLocalizations::instance();
    connect(texts, &AppLocalizations::languageChanged, this, [this] {
        applyCurrencyCodes();
        emit titleChanged();
    });
    applyCurrencyCodes();
}

AppRoot::~AppRoot() = default;

AppRoot *AppRoot::instance()
{
    static AppRoot *root = new AppRoot(nullptr); // lives for the whole process
    return root;
}

AppRoot *AppRoot::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void AppRoot::setLandingChecks(LandingChecks *checks)
{
    LandingChecks *next = checks ? checks : m_placeholder;
    if (m_checks == next)
        return;
    m_checks = next;
    emit landingChecksChanged();
}

QString AppRoot::title() const
{
    const QString t = AppLocalizations::instance()->appTitle();
    return t.isEmpty() ? QStringLiteral("Lumvaren") : t;
}

void AppRoot::applyCurrencyCodes()
{
    AppLocalizations *texts = AppLocalizations::instance();
    const QString main = texts->australianDollar();
    const QString secondary = texts->usDollar();
    AppIcons::instance()->setCurrencyCodes(main.isEmpty() ? QStringLiteral("AUD") : main,
                                           secondary.isEmpty() ? QStringLiteral("USD") : secondary);
}

void AppRoot::buildProviders(ApiService &service, KorrinChannel *channel)
{
    if (m_api)
        return;
    m_settings = new SettingsProvider(this);

    m_tunnel = new KorrinProvider(channel, this);
    KorrinProvider::setAppInstance(m_tunnel);
    // Ten minutes into a connection the rule sets are refreshed.
    m_tunnel->setRuleSetRefresh([] { ConfigHelper::refreshRuleSets(); });

    m_api = createApiProvider(service, channel);

    setLandingChecks(new ProviderLandingChecks(m_api, m_settings, m_tunnel, this));
    // The guard asks the account holder: a session restored from storage counts.
    AppRouter::instance()->setAuthCheck([api = QPointer<ApiProvider>(m_api)]() -> std::optional<bool> {
        if (!api)
            return std::nullopt;
        return api->account()->isAuthenticated();
    });
    m_gate->logoutLocally = [api = QPointer<ApiProvider>(m_api)] {
        if (api)
            api->logout(true);
    };
    m_gate->hasStoredConfig = [settings = QPointer<SettingsProvider>(m_settings)] {
        return settings && settings->encodedConfig() && !settings->encodedConfig()->isEmpty();
    };

    connect(m_settings, &SettingsProvider::changed, this, &AppRoot::applySettings);
    applySettings();
    chooseFirstPage();
    emit providersChanged();
}

void AppRoot::chooseFirstPage()
{
    // A returning user opens straight on the dashboard: the landing would
    // only show its first frame and fade out. Its stages (the engine check,
    // the start-up run, the account stage) run behind the dashboard instead,
    // which itself tells of an engine that cannot be reached.
    if (m_checksBehind || !LandingState::opensOnDashboard(m_checks))
        return;
    m_checksBehind = new LandingState(this);
    m_checksBehind->setBehindDashboard(true);
    m_checksBehind->setChecks(m_checks);
    qInfo().noquote() << "[App] restored session with a cached membership: opening on the dashboard";
    AppRouter::instance()->go(QStringLiteral("/dashboard"));
}

ApiProvider *AppRoot::createApiProvider(ApiService &service, KorrinChannel *channel)
{
    auto *api = new ApiProvider(service, this);
    api->attachSettings(m_settings);
    m_tunnelLink = std::make_unique<KorrinTunnelLink>(m_tunnel);
    api->setTunnel(m_tunnelLink.get());

    // Node selection probes the stored configuration's nodes while the
    // tunnel is down and puts the reachable ones first before each start.
    NodeSelection &nodes = NodeSelection::instance();
    NodeSelection::Bindings bindings = NodeSelection::tunnelBindings(m_tunnel, channel);
    const QPointer<SettingsProvider> settings(m_settings);
    const QPointer<ApiProvider> account(api);
    bindings.encodedConfig = [settings] {
        return settings && settings->encodedConfig() ? *settings->encodedConfig() : QString();
    };
    bindings.selectedZone = [settings]() -> std::optional<QString> {
        return settings ? settings->selectedZone() : std::nullopt;
    };
    bindings.settingsLoaded = [settings]() -> QCoro::Task<> {
        if (settings)
            co_await settings->waitLoaded();
    };
    bindings.isCountryBlocked = [account](const QString &code) { return account && account->membership()->isCountryBlocked(code); };
    bindings.listen = [tunnelListen = std::move(bindings.listen), settings](NodeSelection *selection) {
        QList<QMetaObject::Connection> connections = tunnelListen ? tunnelListen(selection) : QList<QMetaObject::Connection>();
        if (settings)
            connections << connect(settings.data(), &SettingsProvider::changed, selection, &NodeSelection::onConfigChanged);
        return connections;
    };
    nodes.attachToStartPreparation();
    // Node selection (its first look at the stored nodes, its connectivity
    // reports) and the network change watcher start after the first frame:
    // their first readings load the system's network information backend,
    // which no first page needs (see attachNavigator).
    m_afterFirstFrame = [bindings = std::make_shared<NodeSelection::Bindings>(std::move(bindings)),
                         tunnel = QPointer<KorrinProvider>(m_tunnel)] {
        NodeSelection::instance().bind(std::move(*bindings));
        // The pooled client starts afresh when the networks or the tunnel change.
        if (tunnel)
            NetworkChangeWatcher::instance()->attach(tunnel);
    };
    return api;
}

void AppRoot::applySettings()
{
    if (!m_settings)
        return;
    AppTheme::instance()->setDark(m_settings->isDarkMode());
    // Only a change of the chosen language switches the texts; an empty
    // choice follows the system's languages.
    const QString language = m_settings->localeTag();
    if (m_appliedLanguage != language) {
        m_appliedLanguage = language;
        AppLocalizations::instance()->useLanguage(language);
    }
}

void AppRoot::disposeProviders()
{
    if (m_api)
        m_api->dispose();
    if (m_tunnel)
        m_tunnel->dispose();
}

ApiProvider *AppRoot::apiProvider() const
{
    return m_api;
}

SettingsProvider *AppRoot::settingsProvider() const
{
    return m_settings;
}

KorrinProvider *AppRoot::korrinProvider() const
{
    return m_tunnel;
}

void AppRoot::attachNavigator(QQuickItem *navigator)
{
    m_gate->setNavigator(navigator);
    if (m_checksBehind)
        m_checksBehind->startAfterFirstFrame(navigator);

    // The work held back until the first frame, one turn after it: the
    // first page's own work after its first frame (the landing's checks)
    // goes first.
    QQuickWindow *window = navigator ? navigator->window() : nullptr;
    if (!window) {
        runAfterFirstFrame();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(window, &QQuickWindow::frameSwapped, this, [this, once] {
        QObject::disconnect(*once);
        QTimer::singleShot(0, this, &AppRoot::runAfterFirstFrame);
    }, Qt::QueuedConnection);
    // A window that is never shown (started on a workspace out of sight, a
    // renderer that fails) swaps no frame: the work starts all the same.
    QTimer::singleShot(kFirstFrameWait, this, &AppRoot::runAfterFirstFrame);
}

void AppRoot::runAfterFirstFrame()
{
    if (const auto work = std::exchange(m_afterFirstFrame, {})) {
        work();
        StartupTrace::mark(QStringLiteral("connectivity watch started"));
    }
}

#include "moc_approot.cpp"
