// The UI kit's component gallery: shows one scene in a window of a given size
// and optionally saves a screenshot of it, or loads every scene and fails on
// any QML warning (--check). --language shows the catalogue texts of a
// language (the Localized scenes and the dialogs read them).
#include "appicons.h"
#include "applocalizations.h"
#include "apptheme.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

namespace {

// Fills the --scene help text and drives the --check loop. A --scene value is not compared with
// this list but goes to the QML as given.
const QStringList kScenes = {"Components", "Icons", "Messages", "InfoSheet", "ActionSheet",
                             "DialogTwoButtons", "DialogThreeButtons", "Layouts", "Pull",
                             "LocalizedComponents", "LocalizedInfoSheet"};

// One running total over all scenes and sizes, read only after the --check loop has ended.
int g_warnings = 0;
QtMessageHandler g_previous = nullptr;

// Counts warnings and worse, then hands every message to the handler that was installed before, so
// the text still reaches the log. Needs g_previous to be set.
void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ++g_warnings;
    g_previous(type, context, message);
}

// Runs a nested event loop instead of sleeping, so that timers, animations and rendering go on
// during the wait.
void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Theme and initial properties are set before the load, so the scene's first bindings already see
// them. Returns null when the QML fails to load or its root is no window. The engine owns the
// window, so the pointer must not outlive it.
QQuickWindow *loadScene(QQmlApplicationEngine &engine, const QString &scene, QSize size, bool dark)
{
    AppTheme::instance()->setDark(dark);
    engine.setInitialProperties({{"scene", scene}, {"width", size.width()}, {"height", size.height()}});
    engine.load(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constLast());
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // Must come before any QML that imports Qt Quick Controls is loaded; the style cannot change
    // afterwards.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppIcons::loadFonts();

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"scene", "Scene to show: " + kScenes.join(", "), "name", "Components"});
    parser.addOption({"size", "Window size, WxH.", "size", "1440x900"});
    parser.addOption({"dark", "Use the dark theme."});
    parser.addOption({"screenshot", "Save the window to this PNG file and quit.", "file"});
    parser.addOption({"check", "Load every scene; fail on any QML warning."});
    parser.addOption({"language", "Show the texts of this language: a variant or locale tag (ja, zh_SG, ko-KR).",
                      "tag"});
    // Ends the process itself on --help or an unknown option.
    parser.process(app);
    if (parser.isSet("language"))
        AppLocalizations::instance()->useLanguage(parser.value("language"));

    // "390x844" gives 390 and 844; a part that is absent or not a number becomes 0.
    const QStringList wh = parser.value("size").split('x');
    const QSize size(wh.value(0).toInt(), wh.value(1).toInt());

    if (parser.isSet("check")) {
        g_previous = qInstallMessageHandler(countWarnings);
        for (const QString &scene : kScenes) {
            for (const QSize s : {QSize(390, 844), QSize(1440, 900)}) {
                // A new engine for each of the 22 loads (11 scenes, two sizes) keeps state from
                // carrying over. It is destroyed while the counting handler is still installed, so
                // warnings on teardown count too.
                QQmlApplicationEngine engine;
                engine.addImportPath(QStringLiteral("qrc:/"));
                QQuickWindow *window = loadScene(engine, scene, s, false);
                if (!window) {
                    qCritical("scene %s did not load", qPrintable(scene));
                    return 1;
                }
                // Gives warnings that come after loading, from timers or delayed bindings, time to
                // be counted.
                waitFor(400);
                window->close();
            }
        }
        qInstallMessageHandler(g_previous);
        if (g_warnings > 0) {
            qCritical("%d QML warnings", g_warnings);
            return 1;
        }
        return 0;
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow *window = loadScene(engine, parser.value("scene"), size, parser.isSet("dark"));
    if (!window)
        return 1;
    if (parser.isSet("screenshot")) {
        waitFor(1200); // popups and entrances settle
        const QImage image = window->grabWindow();
        // Exit code 2 tells a failed grab or save from a scene that did not load, which is 1.
        if (image.isNull() || !image.save(parser.value("screenshot")))
            return 2;
        return 0;
    }
    return QGuiApplication::exec();
}
