import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// A label and its value side by side (2 : 3), aligned to the top, the value
// text at the row's end. A value component, when given, replaces the value
// text. Mirrors in right-to-left layouts: the label then starts at the right.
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
    implicitHeight: layout.implicitHeight + bottomPadding

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: row.gap

        PlainText {
            id: labelText
            objectName: "info-row-label"
            Layout.preferredWidth: row.labelWidth
            Layout.maximumWidth: row.labelWidth
            Layout.alignment: Qt.AlignTop
            text: row.label
            color: AppTheme.onSurfaceVariant
            font.pixelSize: ResponsiveLayout.bodyFont()
            wrapMode: Text.Wrap
        }
        Item {
            id: valueSlot
            objectName: "info-row-value-slot"
            Layout.preferredWidth: row.valueWidth
            Layout.maximumWidth: row.valueWidth
            Layout.alignment: Qt.AlignTop
            implicitHeight: row.valueComponent ? (valueLoader.item ? valueLoader.item.implicitHeight : 0)
                                               : valueLabel.implicitHeight

            PlainText {
                id: valueLabel
                objectName: "info-row-value"
                visible: !row.valueComponent
                anchors.left: parent.left
                anchors.right: parent.right
                text: row.valueText
                font.pixelSize: ResponsiveLayout.bodyFont()
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
            }
            Loader {
                id: valueLoader
                anchors.left: parent.left
                anchors.right: parent.right
                active: row.valueComponent !== null
                sourceComponent: row.valueComponent
            }
        }
    }
}
