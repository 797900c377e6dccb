import QtQuick
import QtQuick.Controls
import Lumvaren.Ui

ApplicationWindow {
    id: window
    objectName: "app-window"
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 560
    visible: true
    title: "Lumvaren"

    // Sizes and breakpoints follow this window.
    Component.onCompleted: ResponsiveLayout.init(window)

    // The window's message area for in-app messages.
    KorrinMessengerHost {}
}
