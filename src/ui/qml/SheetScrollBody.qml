import QtQuick
import Lumvaren.Ui

// Scrolling text for a sheet's body; header and footer stay in place. Tab
// reaches it, and the arrow keys, Page Up, Page Down, Home and End scroll it.
Flickable {
    id: body

    property string text
    property real padding: ResponsiveLayout.scaled(20)
    readonly property real maxContentY: Math.max(0, contentHeight - height)

    objectName: "sheet-scroll-body"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    contentWidth: width
    contentHeight: label.implicitHeight + 2 * padding
    activeFocusOnTab: true
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    function scrollTo(y) { contentY = Math.max(0, Math.min(maxContentY, y)) }

    Keys.onUpPressed: scrollTo(contentY - label.font.pixelSize * 3)
    Keys.onDownPressed: scrollTo(contentY + label.font.pixelSize * 3)
    Keys.onPressed: function(event) {
        switch (event.key) {
        case Qt.Key_PageUp: scrollTo(contentY - height * 0.9); break
        case Qt.Key_PageDown: scrollTo(contentY + height * 0.9); break
        case Qt.Key_Home: scrollTo(0); break
        case Qt.Key_End: scrollTo(maxContentY); break
        default: return
        }
        event.accepted = true
    }

    PlainText {
        id: label
        objectName: "sheet-body-text"
        x: body.padding
        y: body.padding
        width: body.width - 2 * body.padding
        text: body.text
        wrapMode: Text.Wrap
        elide: Text.ElideNone
        font.pixelSize: ResponsiveLayout.bodyFont()
        color: AppTheme.onSurface
        lineHeight: 1.5
    }

    // Shows that the keyboard is here; stays in place while the text scrolls.
    Rectangle {
        parent: body
        anchors.fill: parent
        anchors.margins: 2
        visible: body.activeFocus
        color: "transparent"
        radius: 4
        border.width: 2
        border.color: AppTheme.primary
    }
}
