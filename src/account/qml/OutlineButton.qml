import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// A full-width outlined button in the primary colour.
Button {
    id: button
    property string label
    signal activated()
    implicitHeight: ResponsiveLayout.scaled(52)
    implicitWidth: 320
    Layout.fillWidth: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    function press() {
        Haptics.tap()
        activated()
    }
    onClicked: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(14)
        color: button.down ? AppTheme.alpha(AppTheme.primary, 0.12)
             : button.hovered ? AppTheme.alpha(AppTheme.primary, 0.06) : "transparent"
        border.width: 1.5
        border.color: AppTheme.primary
        FocusRing { visible: button.visualFocus }
    }
    contentItem: Text {
        text: button.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: AppTheme.primary
        font.pixelSize: ResponsiveLayout.scaledFont(16)
        font.weight: Font.Bold
    }
}
