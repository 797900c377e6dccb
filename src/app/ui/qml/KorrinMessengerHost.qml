import QtQuick
import Lumvaren.Ui

// The window's message area: shows KorrinMessenger's current message as a
// floating bar at the bottom. Put one over the root window's content; while
// none exists, messages only reach the log.
Item {
    id: host
    objectName: "messenger-host"
    anchors.fill: parent
    z: 1000

    readonly property real margin: Math.max(ResponsiveLayout.scaled(12), 12)

    Component.onCompleted: KorrinMessenger.attachHost(host)
    Component.onDestruction: KorrinMessenger.detachHost(host)

    MessengerBar {
        id: bar
        visible: KorrinMessenger.visible
        message: KorrinMessenger.message
        icon: KorrinMessenger.icon
        background: KorrinMessenger.background
        foreground: KorrinMessenger.foreground
        actionLabel: KorrinMessenger.actionLabel
        width: Math.min(host.width - 2 * host.margin, 720)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: host.margin
        onActionPressed: KorrinMessenger.triggerAction()
    }
}
