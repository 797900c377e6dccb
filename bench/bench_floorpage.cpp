// The floor of the start-up benchmark: a small Qt Quick Controls page (a
// title, a few texts and buttons, an icon of the icon font) built the way the
// app builds its window: the same style, the same fonts registered first.
// Any real page costs at least this much; it reports its first frame as the
// app reports the landing screen's.
#include "appicons.h"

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
    AppIcons::loadFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
import QtQuick.Controls.Basic
ApplicationWindow {
    width: 1280; height: 800; visible: true; title: "floor"
    Column {
        anchors.centerIn: parent
        spacing: 12
        Text { text: "\uf3ed"; font.family: "Font Awesome 6 Free"; font.styleName: "Solid"; font.pixelSize: 48 }
        Label { text: "A small page"; font.pixelSize: 28; font.bold: true }
        Label { text: "A few texts and buttons: the least a real page draws." }
        Label { text: "Second line of text, in the application font." }
        Button { text: "Continue" }
        Button { text: "Sign in"; flat: true }
        Row {
            spacing: 8
            CheckBox { text: "Remember"; checked: true }
            Switch { text: "Option" }
        }
    }
})");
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
