#include "apiservice.h"
#include "appicons.h"
#include "approot.h"
#include "approuter.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "confighelper.h"
#include "guardedcall.h"
#include "korrinchannel.h"
#include "korrinmessenger.h"
#include "korrinprovider.h"
#include "networkchangewatcher.h"
#include "networkmanager.h"
#include "nodeselection.h"
#include "preferencesstore.h"
#include "servicelandingchecks.h"
#include "sessionexpirygate.h"
#include "startuppermission.h"
#include "startuptrace.h"
#include "storagekeys.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPixmapCache>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <QCoro/QCoroTask>

// The start-up sequence (discovery with the bootstrap prefetch, then the
// session check), in the background; says where the backend settled.
static QCoro::Task<> runStartup()
{
    co_await ApiService::instance().ensureStartup();
    const NetworkManager &network = NetworkManager::instance();
    const QString endpoint = network.endpointText();
    if (endpoint.isEmpty())
        qInfo().noquote() << "[App] endpoint settled: none -" << network.lastFailureText();
    else
        qInfo().noquote() << "[App] endpoint settled:" << endpoint;
}

int main(int argc, char *argv[])
{
    StartupTrace::begin();

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Tessary"));
    QGuiApplication::setApplicationName(QStringLiteral("Lumvaren"));
    // The image cache is limited to 40 MiB (41,943,040 bytes; the limit is in KiB).
    QPixmapCache::setCacheLimit(40 * 1024);
    // The font database fills on a worker thread while the start goes on.
    AppIcons::prepareFonts();

    // Installation settings are read once, before anything reaches the network.
    const AppSettings &settings = AppSettings::instance();
    qInfo().noquote() << "[App] settings from" << settings.source();
    if (const QString endpoint = settings.string(AppSettings::EndpointOverride); !endpoint.isEmpty())
        qInfo().noquote() << "[App] backend endpoint" << AppSettings::addressForLog(QUrl(endpoint));

    // The one road to the Korrin core, made before anything asks the core.
    KorrinChannel *core = KorrinChannel::instance();
    if (core->socketPath().isEmpty())
        qWarning().noquote() << "[App] no place for the core channel's socket: set core/socket or XDG_RUNTIME_DIR";
    else
        qInfo().noquote() << "[App] core channel at" << core->socketPath();

    // The core's permission comes before any storage, network or window.
    const bool proceed = QCoro::waitFor(ensureCorePermission({
        [core] { return core->checkKorrinPermission(); },
        [core] { return core->requestKorrinPermission(); },
        [core] { return core->isUACEnabled(); },
    }));
    if (!proceed) {
        qInfo().noquote() << "[App] start abandoned: the core needs elevation";
        return 0;
    }

    // The preferences, the session token from the credential store, the
    // backend's address and the stored session; then the start-up sequence
    // runs in the background while the window comes up.
    ApiService &service = ApiService::instance();
    QCoro::waitFor(service.initStorage());
    StartupTrace::mark(QStringLiteral("storage ready"));
    runStartup();
    Guarded::setErrorPresenter(
        [](QObject *page, const QString &message) { KorrinMessenger::instance()->showError(message, page); });

    // Texts follow the system's preferred languages until a stored choice is
    // read; the root keeps the currency codes in step with the language.
    AppLocalizations *texts = AppLocalizations::instance();
    texts->useLanguage(QString());
    AppRoot *root = AppRoot::instance();
    qInfo().noquote() << "[App] language" << texts->localeName();

    // The tunnel state every screen reads (QML's KorrinProvider).
    auto *tunnel = new KorrinProvider(core, &app);
    KorrinProvider::setAppInstance(tunnel);
    // Ten minutes into a connection the rule sets are refreshed; the pooled
    // client starts afresh when the networks or the tunnel change.
    tunnel->setRuleSetRefresh([] { ConfigHelper::refreshRuleSets(); });
    NetworkChangeWatcher::instance()->attach(tunnel);

    // Node selection probes the stored configuration's nodes while the
    // tunnel is down and puts the reachable ones first before each start.
    // Until the providers of the settings and the membership exist, it reads
    // the stored configuration and zone itself and locks no country.
    NodeSelection &nodes = NodeSelection::instance();
    NodeSelection::Bindings nodeBindings = NodeSelection::tunnelBindings(tunnel, core);
    nodeBindings.encodedConfig = [&service] {
        const PreferencesStore *prefs = service.preferences();
        return prefs ? prefs->getString(StorageKeys::encodedConfig()).value_or(QString()) : QString();
    };
    nodeBindings.selectedZone = [&service]() -> std::optional<QString> {
        const PreferencesStore *prefs = service.preferences();
        return prefs ? prefs->getString(StorageKeys::selectedZone()) : std::nullopt;
    };
    nodeBindings.settingsLoaded = []() -> QCoro::Task<> { co_return; }; // storage is ready by now
    nodeBindings.isCountryBlocked = [](const QString &) { return false; };
    nodes.attachToStartPreparation();
    nodes.bind(std::move(nodeBindings));

    root->setLandingChecks(new ServiceLandingChecks(&service, tunnel, root));
    // The guard asks the session: a session restored from storage counts.
    AppRouter::instance()->setAuthCheck([&service]() -> std::optional<bool> { return service.isAuthenticated(); });

    // An expired session opens the one dialog of the root.
    SessionExpiryGate *gate = root->sessionGate();
    gate->logoutLocally = [&service] { service.logout(true); };
    gate->hasStoredConfig = [&service] {
        const PreferencesStore *prefs = service.preferences();
        const auto config = prefs ? prefs->getString(StorageKeys::encodedConfig()) : std::nullopt;
        return config && !config->isEmpty();
    };
    service.setSessionExpiredHandler([] { SessionExpiryGate::reportExpired(); });

    // The icon fonts are registered before any view exists: text laid out in
    // an unknown family first sends fontconfig through every system font.
    AppIcons::loadFonts();

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Lumvaren/App/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst())) {
        // frameSwapped may come from the render thread, queued; log the first only.
        auto seen = std::make_shared<bool>(false);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [seen] {
            if (std::exchange(*seen, true))
                return;
            qInfo().noquote() << "[App] first frame";
        }, Qt::QueuedConnection);
    }
    const int code = QGuiApplication::exec();
    tunnel->dispose();
    return code;
}
