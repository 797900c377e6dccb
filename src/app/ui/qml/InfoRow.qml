import QtQuick
import Lumvaren.Ui

// A label and its value side by side (2 : 3), aligned to the top. A value
// component, when given, replaces the value text.
Item {
    id: row

    property string label
    property string valueText
    property Component valueComponent: null

    readonly property real gap: ResponsiveLayout.scaled(16)
    readonly property real bottomPadding: ResponsiveLayout.scaledOnlyPadding(0, 0, 0, 8).bottom
    readonly property real labelWidth: Math.max(0, width - gap) * 2 / 5
    readonly property real valueWidth: Math.max(0, width - gap) - labelWidth

    implicitWidth: 320
    implicitHeight: Math.max(labelText.implicitHeight, valueSlot.height) + bottomPadding

    PlainText {
        id: labelText
        objectName: "info-row-label"
        width: row.labelWidth
        text: row.label
        color: AppTheme.onSurfaceVariant
        font.pixelSize: ResponsiveLayout.bodyFont()
        wrapMode: Text.Wrap
    }
    Item {
        id: valueSlot
        x: row.labelWidth + row.gap
        width: row.valueWidth
        height: row.valueComponent ? (valueLoader.item ? valueLoader.item.implicitHeight : 0)
                                   : valueLabel.implicitHeight

        PlainText {
            id: valueLabel
            objectName: "info-row-value"
            visible: !row.valueComponent
            width: parent.width
            text: row.valueText
            font.pixelSize: ResponsiveLayout.bodyFont()
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.Wrap
        }
        Loader {
            id: valueLoader
            width: parent.width
            active: row.valueComponent !== null
            sourceComponent: row.valueComponent
        }
    }
}
