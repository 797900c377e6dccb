// Shows server zones with their flags and names in several languages, and
// saves a screenshot of them (--screenshot) or checks that the scene loads
// without a QML warning and names every zone (--check).
#include "countrynames.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

int g_warnings = 0;
// Filled in by --check with the handler that was installed before, so that counted messages still
// get printed.
QtMessageHandler g_previousHandler = nullptr;

// Debug and info messages pass through uncounted. The criticals that unnamedZones logs do count,
// since this handler is still installed then.
void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        ++g_warnings;
    g_previousHandler(type, context, message);
}

// Runs a nested event loop for the given time, so that timers, layout and rendering go on; a plain
// sleep would hold them up.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Goes down the visual tree, depth first, and looks inside matching rows too.
void collectRows(QQuickItem *item, QList<QQuickItem *> *rows)
{
    if (item->objectName() == u"zone-row")
        rows->append(item);
    for (QQuickItem *child : item->childItems())
        collectRows(child, rows);
}

// Every row names a country: a flag of two regional indicators and a name
// from the tables.
int unnamedZones(const QList<QQuickItem *> &rows)
{
    int unnamed = 0;
    for (QQuickItem *row : rows) {
        const QString zone = row->property("zone").toString();
        const QString flag = row->property("flag").toString();
        const QString name = row->property("name").toString();
        // One failing test is enough, and a row that fails several still counts once.
        if (!CountryNames::isKnownCode(CountryNames::normalizeCode(zone)) || flag == CountryNames::flagEmoji(u"")
            || name.isEmpty()) {
            qCritical("zone %s: flag %s, name %s", qPrintable(zone), qPrintable(flag), qPrintable(name));
            ++unnamed;
        }
    }
    return unnamed;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"languages", "Language variants, one column each.", "list", "en,ar,zh_SG,th"});
    parser.addOption({"size", "Window size, WxH.", "size", "1280x960"});
    parser.addOption({"screenshot", "Save the window to this PNG file and quit.", "file"});
    parser.addOption({"check", "Fail on a QML warning or a zone without a flag or name."});
    parser.process(app);

    // Must come before the engine loads, or warnings from loading the scene would be missed.
    if (parser.isSet("check"))
        g_previousHandler = qInstallMessageHandler(countWarnings);

    // Empty parts are dropped, so "en,,ar" gives two columns and the row count expected below
    // still fits.
    const QStringList languages = parser.value("languages").split(u',', Qt::SkipEmptyParts);
    // "1280x960" gives 1280 and 960; a missing or non-numeric part becomes 0.
    const QStringList wh = parser.value("size").split(u'x');
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{"languages", languages},
                                 {"width", wh.value(0).toInt()},
                                 {"height", wh.value(1).toInt()}});
    engine.load(QUrl(QStringLiteral("qrc:/zones/ZoneNames.qml")));
    // load() returns nothing; a scene that failed to load shows as an empty list of roots.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    if (parser.isSet("check")) {
        settle(300);
        QList<QQuickItem *> rows;
        collectRows(window->contentItem(), &rows);
        const int unnamed = unnamedZones(rows);
        qInstallMessageHandler(g_previousHandler);
        // The scene must show 20 rows per language, so the default four languages need 80.
        if (rows.size() != 20 * languages.size() || unnamed > 0 || g_warnings > 0) {
            qCritical("%d rows, %d unnamed zones, %d QML warnings", int(rows.size()), unnamed, g_warnings);
            return 1;
        }
        return 0;
    }
    if (parser.isSet("screenshot")) {
        // A failed capture or save ends with 2, while a scene that doesn't load ends with 1.
        settle(800);
        const QImage image = window->grabWindow();
        if (image.isNull() || !image.save(parser.value("screenshot")))
            return 2;
        return 0;
    }
    return QGuiApplication::exec();
}
