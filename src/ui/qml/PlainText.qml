import QtQuick
import Lumvaren.Ui

// Text from outside the program (the backend, the core, the card processor
// or the user) is always shown as plain text: markup is never interpreted
// and no remote image is ever fetched. Every screen shows such data through
// this component. Text starts at the layout's start whatever its script:
// the left, or the right in a mirrored (right-to-left) layout.
Text {
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    color: AppTheme.onSurface
    font.pixelSize: ResponsiveLayout.bodyFont()
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
