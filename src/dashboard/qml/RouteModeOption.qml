import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// One option of the route-mode sheet: a radio mark, the title above the
// description; the whole tile is the tap target.
AbstractButton {
    id: tile
    property string title
    property string description
    property bool selected: false

    implicitHeight: row.implicitHeight + 24
    implicitWidth: 320
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checked: selected

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(12)
        color: tile.selected ? AppTheme.alpha(AppTheme.primary, 0.10)
             : tile.hovered ? AppTheme.alpha(AppTheme.onSurface, 0.04) : "transparent"
        border.width: 1
        border.color: tile.selected ? AppTheme.alpha(AppTheme.primary, 0.45) : AppTheme.alpha(AppTheme.outline, 0.25)
        FocusRing { visible: tile.visualFocus }
    }
    contentItem: Item {
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Rectangle {
                objectName: "route-mode-radio"
                Layout.alignment: Qt.AlignTop
                implicitWidth: 20
                implicitHeight: 20
                radius: 10
                color: "transparent"
                border.width: 2
                border.color: tile.selected ? AppTheme.primary : AppTheme.outline
                Rectangle {
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    radius: 5
                    visible: tile.selected
                    color: AppTheme.primary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: tile.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurface
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.fillWidth: true
                    text: tile.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: 13
                }
            }
        }
    }
}
