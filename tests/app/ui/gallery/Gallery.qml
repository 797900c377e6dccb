import QtQuick
import QtQuick.Controls
import Lumvaren.Ui

ApplicationWindow {
    id: window
    objectName: "gallery-window"

    property string scene: "Components"

    width: 1440
    height: 900
    visible: true
    title: "UI kit gallery: " + scene
    color: AppTheme.scaffoldBackground

    Component.onCompleted: ResponsiveLayout.init(window)

    // The message area first, so scenes can show messages as they load.
    KorrinMessengerHost {}
    Loader {
        id: loader
        anchors.fill: parent
        source: "scenes/" + window.scene + ".qml"
    }
}
