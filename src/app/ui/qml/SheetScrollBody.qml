import QtQuick
import Lumvaren.Ui

// Scrolling text for a sheet's body; header and footer stay in place.
Flickable {
    id: body

    property string text
    property real padding: ResponsiveLayout.scaled(20)

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    contentWidth: width
    contentHeight: label.implicitHeight + 2 * padding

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
}
