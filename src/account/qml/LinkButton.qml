import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui

// A text link in the primary colour; a Tab stop that Space, Enter and
// Return press.
AbstractButton {
    id: link
    signal activated()
    property bool underline: false
    property real fontSize: 14
    focusPolicy: Qt.StrongFocus
    padding: ResponsiveLayout.scaled(4)
    Accessible.role: Accessible.Link
    Accessible.name: text
    function press() {
        Haptics.tap()
        activated()
    }
    onClicked: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    contentItem: Text {
        text: link.text
        textFormat: Text.PlainText
        color: AppTheme.primary
        font.pixelSize: ResponsiveLayout.scaledFont(link.fontSize)
        font.weight: Font.DemiBold
        font.underline: link.underline || link.hovered
    }
    background: Item {
        FocusRing { visible: link.visualFocus; radius: 6 }
    }
}
