#include "apiclient.h"
#include "appicons.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "networkmanager.h"
#include "startuptrace.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPixmapCache>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

// Finds the backend once the window is up, prefetching the start-up answers
// on the way, and says where it settled. (The session's start-up sequence
// will run this as its first stage.)
static QCoro::Task<> settleEndpoint()
{
    ApiClient &client = ApiClient::instance();
    if (const QString access = AppSettings::instance().string(AppSettings::AccessValue); !access.isEmpty())
        client.setRoomId(access);
    client.beginBootstrapWindow();
    co_await client.awaitNetworkManagerInit();
    co_await client.discoverWithBootstrap();
    const NetworkManager &network = NetworkManager::instance();
    const QString endpoint = network.endpointText();
    StartupTrace::mark(QStringLiteral("endpoint settled"), endpoint);
    if (endpoint.isEmpty())
        qInfo().noquote() << "[App] endpoint settled: none -" << network.lastFailureText();
    else
        qInfo().noquote() << "[App] endpoint settled:" << endpoint;
    client.endBootstrapWindow();
}

int main(int argc, char *argv[])
{
    StartupTrace::begin();

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Tessary"));
    QGuiApplication::setApplicationName(QStringLiteral("Lumvaren"));
    // The image cache is limited to 40 MiB (41,943,040 bytes; the limit is in KiB).
    QPixmapCache::setCacheLimit(40 * 1024);

    // Installation settings are read once, before anything reaches the network.
    const AppSettings &settings = AppSettings::instance();
    qInfo().noquote() << "[App] settings from" << settings.source();
    if (const QString endpoint = settings.string(AppSettings::EndpointOverride); !endpoint.isEmpty())
        qInfo().noquote() << "[App] backend endpoint" << AppSettings::addressForLog(QUrl(endpoint));

    // Texts follow the system's preferred languages until a stored choice is
    // read; amounts use the currency codes the catalogue names.
    AppLocalizations *texts = AppLocalizations::instance();
    texts->useLanguage(QString());
    AppIcons::instance()->setCurrencyCodes(texts->australianDollar(), texts->usDollar());
    qInfo().noquote() << "[App] language" << texts->localeName();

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
        });
    }
    QTimer::singleShot(0, &app, [] { settleEndpoint(); });
    return QGuiApplication::exec();
}
