import QtQuick
import Lumvaren.Ui

Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground

    readonly property var kinds: [
        { text: "Purchase successful", kind: 1 },
        { text: "Could not reach the server. Check your connection and try again.", kind: 3 },
        { text: "Your membership ends in 3 days", kind: 2 },
        { text: "Copied to the clipboard", kind: 0 }
    ]

    Column {
        anchors.fill: parent
        anchors.margins: ResponsiveLayout.pageGutter()
        spacing: 12

        PlainText { width: parent.width; text: "Message kinds"; font.pixelSize: 20; font.weight: Font.Bold }
        Repeater {
            model: scene.kinds
            MessengerBar {
                width: Math.min(parent.width, 720)
                message: modelData.text
                Component.onCompleted: {
                    const k = modelData.kind
                    icon = [AppIcons.info, AppIcons.success, AppIcons.warning, AppIcons.error][k]
                    background = [AppTheme.primary, Qt.rgba(76 / 255, 175 / 255, 80 / 255, 1),
                                  Qt.rgba(1, 152 / 255, 0, 1), AppTheme.error][k]
                    foreground = [AppTheme.onPrimary, "white", "white", AppTheme.onError][k]
                }
            }
        }
        MessengerBar {
            width: Math.min(parent.width, 720)
            message: "A long message that goes on and on to show that the bar never grows beyond two lines of text, whatever the server sends back to the client in its error message."
            icon: AppIcons.error
            background: AppTheme.error
            foreground: AppTheme.onError
        }
        MessengerBar {
            width: Math.min(parent.width, 720)
            message: "A new version is ready"
            actionLabel: "Open"
        }
    }

    Component.onCompleted: Qt.callLater(function() {
        KorrinMessenger.showInfo("Live message from KorrinMessenger", 60000, { label: "Undo", onPressed: function() {} })
    })
}
