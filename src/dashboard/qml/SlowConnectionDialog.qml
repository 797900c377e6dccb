import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// Explains a connection that takes long: at most 380 wide and
// min(0.6 x window height, 460) high, the explanation scrolls.
Popup {
    id: dialog
    objectName: "slow-connection-dialog"

    readonly property real windowHeight: parent && parent.Window.window ? parent.Window.window.height : 800
    readonly property real windowWidth: parent && parent.Window.window ? parent.Window.window.width : 800

    modal: true
    dim: true
    // Takes the keyboard when it opens: Escape closes it, Tab stays inside.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(380, windowWidth - 32)
    height: Math.min(implicitHeight, Math.min(0.6 * windowHeight, 460))
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 20

    background: Rectangle {
        radius: 16
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.outline, 0.2)
    }

    contentItem: ColumnLayout {
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            AppIcon {
                glyph: AppIcons.info
                size: 22
                color: AppTheme.primary
            }
            Text {
                objectName: "slow-connection-title"
                Layout.fillWidth: true
                text: AppLocalizations.connectingSlow
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.onSurface
                font.pixelSize: 17
                font.weight: Font.Bold
            }
            AbstractButton {
                id: closeButton
                objectName: "slow-connection-close"
                implicitWidth: 32
                implicitHeight: 32
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.close
                Accessible.name: AppLocalizations.close
                onClicked: dialog.close()
                contentItem: AppIcon { glyph: AppIcons.close; size: 16; color: AppTheme.onSurfaceVariant }
                background: Rectangle {
                    radius: width / 2
                    color: closeButton.hovered ? AppTheme.alpha(AppTheme.onSurface, 0.06) : "transparent"
                    FocusRing { visible: closeButton.visualFocus }
                }
            }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: notice.implicitHeight
            contentHeight: notice.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Text {
                id: notice
                objectName: "slow-connection-notice"
                width: parent.width
                text: AppLocalizations.firstConnectionNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.onSurfaceVariant
                font.pixelSize: 14
                lineHeight: 1.3
            }
        }
    }
}
