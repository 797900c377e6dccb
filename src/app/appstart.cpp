#include "appstart.h"

#include "accountenvironment.h"
#include "apiservice.h"
#include "appicons.h"
#include "applifecyclesource.h"
#include "approot.h"
#include "approuter.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "dashboardscreen.h"
#include "focusringkeeper.h"
#include "guardedcall.h"
#include "korrinchannel.h"
#include "korrinmessenger.h"
#include "korrinprovider.h"
#include "networkmanager.h"
#include "noticecentre.h"
#include "providerdashboardaccount.h"
#include "providerserverpickersource.h"
#include "desktopshareservice.h"
#include "foldergallery.h"
#include "referralenvironment.h"
#include "referralsharing.h"
#include "sessionexpirygate.h"
#include "shopenvironment.h"
#include "shopscreen.h"
#include "startupfonts.h"
#include "startuppermission.h"
#include "startuptrace.h"
#include "supportenvironment.h"
#include "tls.h"
#include "urlopener.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

namespace {

// The start-up sequence (discovery with the bootstrap prefetch, then the
// session check), in the background; says where the backend settled.
QCoro::Task<> runStartup()
{
    co_await ApiService::instance().ensureStartup();
    const NetworkManager &network = NetworkManager::instance();
    const QString endpoint = network.endpointText();
    if (endpoint.isEmpty())
        qInfo().noquote() << "[App] endpoint settled: none -" << network.lastFailureText();
    else
        qInfo().noquote() << "[App] endpoint settled:" << endpoint;
}

// The system's font list (fontconfig's configuration and caches, a few
// hundred fonts), read on a worker thread while the credential store
// answers: the first view would otherwise read it on the UI thread, after
// the storage is open. The UI thread touches no font before the list is
// read, so the two never use the font database at the same time. Once it
// is, and while the credential store still answers, the UI thread registers
// the icon fonts and makes the fonts the last start's first screen used, one
// per turn of the event loop, so the answer is never kept waiting long.
class FontListReading
{
public:
    void start()
    {
        if (m_worker)
            return;
        m_worker.reset(QThread::create([] { QFontDatabase::families(); }));
        m_worker->setObjectName(QStringLiteral("font list"));
        QObject::connect(m_worker.get(), &QThread::finished, qGuiApp, [this] { listRead(); }, Qt::QueuedConnection);
        m_making = true;
        m_worker->start();
    }
    // The storage is open: no more fonts are made ahead of the window.
    void stopMaking()
    {
        m_making = false;
        if (!m_list.isEmpty())
            qInfo().noquote() << "[App] fonts made ahead of the window:" << m_fonts.made() << "of" << m_list.size()
                              << "- text readied in" << m_fonts.readied();
    }
    void finish()
    {
        m_making = false;
        if (m_worker) {
            m_worker->wait();
            m_worker.reset();
        }
    }
    // The first screen is up: the fonts made ahead are let go, and what the
    // screen laid out is kept for the next start. The landing shows on a
    // first start only: the page after it is the one the next start opens
    // on, so what that page lays out once it has drawn comes first, and the
    // landing's after it.
    void keepFirstScreen(QQuickWindow *window)
    {
        m_fonts.release();
        m_kept = StartupFonts::collect(window->contentItem());
        keep(m_kept);
        if (AppRouter::instance()->path() != QLatin1String("/"))
            return;
        auto moved = std::make_shared<QMetaObject::Connection>();
        *moved = QObject::connect(AppRouter::instance(), &AppRouter::locationChanged, window, [this, window, moved] {
            QObject::disconnect(*moved);
            auto drawn = std::make_shared<QMetaObject::Connection>();
            *drawn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this, window, drawn] {
                QObject::disconnect(*drawn);
                keep(StartupFonts::merged(StartupFonts::collect(window->contentItem()), m_kept));
            }, Qt::QueuedConnection);
        });
    }
    ~FontListReading() { finish(); }

private:
    void keep(const QStringList &fonts) const
    {
        if (!m_fonts.save(fonts))
            qWarning().noquote() << "[App] could not keep the start-up fonts in" << m_fonts.file();
    }
    void listRead()
    {
        if (!m_making)
            return;
        AppIcons::registerFonts();
        m_list = m_fonts.load();
        makeNext();
    }
    void makeNext()
    {
        if (m_making && m_fonts.makeNext(m_list))
            QTimer::singleShot(0, qGuiApp, [this] { makeNext(); });
    }

    std::unique_ptr<QThread> m_worker;
    StartupFonts m_fonts;
    QStringList m_list;
    QStringList m_kept;
    bool m_making = false;
};

FontListReading &fontListReading()
{
    static FontListReading reading;
    return reading;
}

QUrl mainWindowUrl()
{
    return QUrl(QStringLiteral("qrc:/Lumvaren/App/qml/Main.qml"));
}

// The style and the import path, before the engine reads a document. Once
// is enough: the path is kept once, and the style cannot change after a
// document that imports the controls was read (Qt says so in an error line).
void prepareEngine(QQmlApplicationEngine &engine)
{
    const QString style = QStringLiteral("Basic");
    if (QQuickStyle::name() != style)
        QQuickStyle::setStyle(style);
    engine.addImportPath(QStringLiteral("qrc:/"));
}

} // namespace

namespace AppStartShop {

// Puts a page on top and resumes once the stack is back to where it was
// (the registration that a guest's purchase asks for).
QCoro::Task<> pushAndWait(QString path)
{
    AppRouter *router = AppRouter::instance();
    const qsizetype depth = router->stack().size();
    if (!router->push(path))
        co_return;
    while (router->stack().size() > depth)
        co_await qCoro(router, &AppRouter::locationChanged);
}

} // namespace AppStartShop

namespace AppStart {

void setUpApplication()
{
    QGuiApplication::setOrganizationName(QStringLiteral("Tessary"));
    QGuiApplication::setApplicationName(QStringLiteral("Lumvaren"));
    QGuiApplication::setApplicationVersion(QStringLiteral(LUMVAREN_VERSION));
    // The image cache is limited to 40 MiB (41,943,040 bytes; the limit is in KiB).
    QPixmapCache::setCacheLimit(40 * 1024);
    // Keyboard users see the focus ring wherever focus goes: back from a
    // closing sheet, along a list, onto a control a screen focuses itself.
    FocusRingKeeper::install();
}

bool prepare()
{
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
        return false;
    }

    // The preferences, the session token from the credential store, the
    // backend's address and the stored session; then the start-up sequence
    // runs in the background while the window comes up.
    ApiService &service = ApiService::instance();
    fontListReading().start();
    QCoro::waitFor(service.initStorage());
    fontListReading().stopMaking();
    StartupTrace::mark(QStringLiteral("storage ready"));
    // The TLS trust set is read on a worker thread while the window comes
    // up; the first request waits only for what is still being read.
    startLumvarenTrust();
    runStartup();
    Guarded::setErrorPresenter(
        [](QObject *page, const QString &message) { KorrinMessenger::instance()->showError(message, page); });

    // Texts follow the system's preferred languages until a stored choice is
    // read; the root keeps the currency codes in step with the language.
    AppLocalizations *texts = AppLocalizations::instance();
    texts->useLanguage(QString());
    AppRoot *root = AppRoot::instance();
    qInfo().noquote() << "[App] language" << texts->localeName();

    // The app-wide state holders (settings, tunnel, account), with node
    // selection, the network change watcher, the landing checks, the
    // router's guard and the session-expired dialog bound to them.
    root->buildProviders(service, core);
    // The tunnel's messages about a start or stop show as toasts.
    QObject::connect(root->korrinProvider(), &KorrinProvider::errorRaised, root,
                     [](const QString &message, QObject *context) { KorrinMessenger::instance()->showError(message, context); });
    // The dashboard reaches the account and settings through them, and the
    // router through these hooks.
    DashboardScreen::setAppAccount(new ProviderDashboardAccount(root->apiProvider(), root->settingsProvider(), root));
    DashboardScreen::setAppServerSource(new ProviderServerPickerSource(root->apiProvider(), root));
    DashboardScreen::setAppNavigator([](const QString &path) { AppRouter::instance()->go(path); });
    DashboardScreen::setAppPageOpener([](const QString &path) { AppRouter::instance()->push(path); });
    // The account screens reach the holders and the router the same way.
    ScreenEnvironment screens;
    screens.api = root->apiProvider();
    screens.settings = root->settingsProvider();
    screens.go = [](const QString &path) { AppRouter::instance()->go(path); };
    screens.push = [](const QString &path) { AppRouter::instance()->push(path); };
    screens.pop = [](const QVariant &) { return AppRouter::instance()->pop(); };
    screens.canPop = [] { return AppRouter::instance()->canPop(); };
    AccountEnvironment::setApp(AccountEnvironment{screens});
    ShopEnvironment::setApp(ShopEnvironment{
        screens,
        AppStartShop::pushAndWait,
        // The share bonus opens the referral share sheet over the window.
        [](const QVariantMap &bonus) { ReferralSharing::instance()->openShareSheet(bonus); },
        AppRouter::instance(),
        nullptr, // the shop's own payment sheet
    });
    // Sharing: the in-app share panel (hosted by the window), posters saved
    // under Pictures/Lumvaren, chat apps' share pages in the browser.
    auto gallery = std::make_shared<FolderGallery>();
    auto shareService = std::make_shared<DesktopShareService>(gallery);
    ReferralSharing::instance()->setShareService(shareService.get());
    const ReferralEnvironment referral{
        screens,
        nullptr, // the process's own client
        shareService,
        gallery,
        UrlOpener::system(),
        [] { ShopScreen::markSharedToExternalApp(); },
    };
    ReferralEnvironment::setApp(referral);
    SupportEnvironment::setApp(SupportEnvironment{screens});
    // The notice bells read the provider through the centre, which hears of
    // every return of the application to the foreground.
    NoticeCentre::instance()->setProvider(root->apiProvider());
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, NoticeCentre::instance(),
                     [](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             NoticeCentre::instance()->appResumed();
                     });
    service.setSessionExpiredHandler([] { SessionExpiryGate::reportExpired(); });

    return true;
}

void preloadWindow(QQmlApplicationEngine &engine)
{
    prepareEngine(engine);
    // The system's font list is read meanwhile, on a worker thread.
    fontListReading().start();
    // The component lives as long as the engine; once loadWindow() made the
    // window from the same address, it is only a cache entry.
    new QQmlComponent(&engine, mainWindowUrl(), QQmlComponent::Asynchronous, &engine);
}

bool loadWindow(QQmlApplicationEngine &engine)
{
    // The icon fonts are registered before any view exists: text laid out in
    // an unknown family first sends fontconfig through every system font.
    fontListReading().finish();
    AppIcons::loadFonts();

    prepareEngine(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &engine,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(mainWindowUrl());
    if (engine.rootObjects().isEmpty())
        return false;
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst())) {
        // The shop reloads when the window is shown again.
        AppLifecycleSource::instance()->watchWindow(window);
        // frameSwapped may come from the render thread, queued; log the first only.
        auto seen = std::make_shared<bool>(false);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [seen, window] {
            if (std::exchange(*seen, true))
                return;
            qInfo().noquote() << "[App] first frame";
            fontListReading().keepFirstScreen(window);
        }, Qt::QueuedConnection);
    }
    return true;
}

void finish()
{
    AppRoot::instance()->disposeProviders();
}

} // namespace AppStart
