import QtQuick
import Lumvaren.Ui

// Text from outside the program (the backend, the core, the card processor
// or the user) is always shown as plain text: markup is never interpreted
// and no remote image is ever fetched. Every screen shows such data through
// this component.
Text {
    textFormat: Text.PlainText
    color: AppTheme.onSurface
    font.pixelSize: ResponsiveLayout.bodyFont()
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
