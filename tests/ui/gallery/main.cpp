// The UI kit's component gallery: shows one scene in a window of a given size
// and optionally saves a screenshot of it, or loads every scene at every
// width the app is drawn at (390, 960 and 1440), light and dark, and
// right-to-left at 390, and fails on any QML warning (--check). --language
// shows the catalogue texts of a language (the Localized scenes and the
// dialogs read them).
#include "appicons.h"
#include "focusringkeeper.h"
#include "applocalizations.h"
#include "apptheme.h"

#include <QCommandLineParser>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

namespace {

const QStringList kScenes = {"Components",         "Icons",      "Messages",           "MessageOverSheet",
                             "InfoSheet",          "ActionSheet", "DialogTwoButtons",  "DialogThreeButtons",
                             "Layouts",            "Pull",       "LocalizedComponents", "LocalizedInfoSheet",
                             "LocalizedMixedText"};

// A frame that never comes means the window cannot draw: give up then.
constexpr int kFrameTimeoutMs = 10000;
// Sheets and dialogs slide in over 250 ms before a screenshot.
constexpr int kScreenshotSettleMs = 600;

struct Look
{
    QSize size;
    bool dark = false;
    bool rightToLeft = false;
    QString language; // a variant or locale tag; empty: English, or Arabic right to left
};

int g_warnings = 0;
QtMessageHandler g_previous = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ++g_warnings;
    g_previous(type, context, message);
}

// Runs the event loop until the window has shown a frame: the scene is
// built, laid out and drawn. False when no frame came.
bool waitForFrame(QQuickWindow *window)
{
    QEventLoop loop;
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    }, Qt::QueuedConnection);
    QTimer::singleShot(kFrameTimeoutMs, &loop, &QEventLoop::quit);
    window->requestUpdate();
    loop.exec();
    return swapped;
}

void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QQuickWindow *loadScene(QQmlApplicationEngine &engine, const QString &scene, const Look &look)
{
    AppTheme::instance()->setDark(look.dark);
    // Arabic texts and the mirrored layout that comes with them, for the
    // texts built in C++ and (through the window) those read in QML.
    if (!look.language.isEmpty())
        AppLocalizations::instance()->useLanguage(look.language);
    else
        AppLocalizations::instance()->setVariant(look.rightToLeft ? QStringLiteral("ar") : QStringLiteral("en"));
    const QString language = AppLocalizations::instance()->localeName();
    engine.setInitialProperties({{"scene", scene},
                                 {"language", language},
                                 {"width", look.size.width()},
                                 {"height", look.size.height()}});
    engine.load(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(engine.rootObjects().constLast());
}

int checkEveryScene()
{
    QList<Look> looks;
    for (const QSize size : {QSize(390, 844), QSize(960, 800), QSize(1440, 900)}) {
        looks.append({size, false, false, QString()});
        looks.append({size, true, false, QString()});
    }
    looks.append({QSize(390, 844), false, true, QString()});

    g_previous = qInstallMessageHandler(countWarnings);
    int failures = 0;
    for (const QString &scene : kScenes) {
        for (const Look &look : looks) {
            QQmlApplicationEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/"));
            QQuickWindow *window = loadScene(engine, scene, look);
            if (!window) {
                qCritical("scene %s did not load", qPrintable(scene));
                ++failures;
                continue;
            }
            if (!waitForFrame(window)) {
                qCritical("scene %s at %dx%d drew no frame", qPrintable(scene), look.size.width(),
                          look.size.height());
                ++failures;
            }
            window->close();
        }
    }
    qInstallMessageHandler(g_previous);
    if (g_warnings > 0)
        qCritical("%d QML warnings", g_warnings);
    return failures > 0 || g_warnings > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // As the app does: the icon fonts are there before the first view.
    AppIcons::loadFonts();
    FocusRingKeeper::install();

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"scene", "Scene to show: " + kScenes.join(", "), "name", "Components"});
    parser.addOption({"size", "Window size, WxH.", "size", "1440x900"});
    parser.addOption({"dark", "Use the dark theme."});
    parser.addOption({"rtl", "Right to left: Arabic texts, mirrored layout."});
    parser.addOption({"screenshot", "Save the window to this PNG file and quit.", "file"});
    parser.addOption({"tabs", "Press Tab this many times before the screenshot (shows the focus).", "count", "0"});
    parser.addOption({"check", "Load every scene at 390, 960 and 1440 wide, light and dark, and right to left "
                               "at 390; fail on any QML warning."});
    parser.addOption({"language", "Show the texts of this language: a variant or locale tag (ja, zh_SG, ko-KR).",
                      "tag"});
    parser.process(app);

    if (parser.isSet("check"))
        return checkEveryScene();

    const QStringList wh = parser.value("size").split('x');
    const Look look{QSize(wh.value(0).toInt(), wh.value(1).toInt()), parser.isSet("dark"), parser.isSet("rtl"),
                    parser.value("language")};
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow *window = loadScene(engine, parser.value("scene"), look);
    if (!window)
        return 1;
    if (parser.isSet("screenshot")) {
        if (!waitForFrame(window))
            return 2;
        waitFor(kScreenshotSettleMs); // sheets and dialogs finish sliding in
        for (int i = parser.value("tabs").toInt(); i > 0; --i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
            QGuiApplication::sendEvent(window, &press);
            QGuiApplication::sendEvent(window, &release);
        }
        if (!waitForFrame(window))
            return 2;
        const QImage image = window->grabWindow();
        if (image.isNull() || !image.save(parser.value("screenshot")))
            return 2;
        return 0;
    }
    return QGuiApplication::exec();
}
