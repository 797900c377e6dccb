#include "appicons.h"
#include "approot.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "startuptrace.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPixmapCache>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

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
        qInfo().noquote() << "[App] backend endpoint" << endpoint;

    // Texts follow the system's preferred languages until a stored choice is
    // read; amounts use the currency codes the catalogue names.
    AppLocalizations *texts = AppLocalizations::instance();
    texts->useLanguage(QString());
    // The root keeps the currency codes in step with the language from here on.
    AppRoot::instance();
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
    return QGuiApplication::exec();
}
