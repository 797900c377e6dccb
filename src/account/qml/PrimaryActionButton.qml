import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// The account forms' main action: full width, the primary colour, a label
// with an optional icon. While loading it shows only a spinner, is drawn at
// half strength and takes no presses. Tab reaches it; Space, Enter and
// Return press it.
Button {
    id: button

    property string label
    property bool isLoading: false
    property var glyph: null
    property real buttonHeight: 56
    signal activated()

    implicitHeight: ResponsiveLayout.scaled(buttonHeight)
    implicitWidth: 320
    Layout.fillWidth: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    Accessible.role: Accessible.Button

    function press() {
        if (isLoading)
            return
        Haptics.tap()
        activated()
    }
    onClicked: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(14)
        color: AppTheme.alpha(AppTheme.primary, button.isLoading ? 0.5 : 1.0)
        Behavior on color { ColorAnimation { duration: 200 } }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: AppTheme.onPrimary
            opacity: button.isLoading ? 0 : button.down ? 0.14 : button.hovered ? 0.07 : 0
        }
        FocusRing { visible: button.visualFocus }
    }
    contentItem: Item {
        implicitHeight: row.implicitHeight
        LoadingSpinner {
            objectName: "primary-action-spinner"
            anchors.centerIn: parent
            visible: button.isLoading
            size: 20
            color: AppTheme.onPrimary
        }
        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            visible: !button.isLoading
            spacing: ResponsiveLayout.scaled(8)
            AppIcon {
                visible: button.glyph !== null
                glyph: button.glyph || AppIcons.info
                color: AppTheme.onPrimary
                size: ResponsiveLayout.scaledIcon(18)
            }
            Text {
                Layout.fillWidth: true
                text: button.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                color: AppTheme.onPrimary
                font.pixelSize: ResponsiveLayout.scaledFont(16)
                font.weight: Font.Bold
            }
        }
    }
}
