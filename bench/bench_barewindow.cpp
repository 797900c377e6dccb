// The baseline of the start-up benchmark: an empty Qt Quick window built the
// way the app builds its own (same style, same engine set-up), reporting its
// first frame as the app reports the landing screen's.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    QElapsedTimer since;
    since.start();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
import QtQuick.Controls
ApplicationWindow { width: 1280; height: 800; visible: true; title: "bare" })");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto seen = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [seen, &since] {
        if (std::exchange(*seen, true))
            return;
        std::printf("+%lld ms  first frame\n", static_cast<long long>(since.elapsed()));
        std::fflush(stdout);
    }, Qt::QueuedConnection);
    return QGuiApplication::exec();
}
