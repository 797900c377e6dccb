import QtQuick
import Lumvaren.Ui

// One glyph of the icon font. Icons never mirror with the text direction.
Text {
    id: icon

    property var glyph: AppIcons.info
    property real size: ResponsiveLayout.scaledIcon(16)

    text: glyph ? glyph.text : ""
    textFormat: Text.PlainText
    font.family: glyph ? glyph.family : ""
    font.weight: glyph ? glyph.weight : Font.Normal
    font.pixelSize: Math.max(1, Math.round(size))
    color: AppTheme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    LayoutMirroring.enabled: false
    Accessible.ignored: true
}
