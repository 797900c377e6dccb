import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// One way to share: the icon in its colour on a tinted circle and the name;
// the chosen tile has the accent border, tint and a check mark.
AbstractButton {
    id: tile

    property var glyph
    property color tint
    property string name
    property bool selected: false
    property color accent: "#9C27B0"

    implicitHeight: ResponsiveLayout.scaled(64)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    checkable: false
    Accessible.role: Accessible.RadioButton
    Accessible.name: name
    Accessible.checked: selected
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(12)
        color: tile.selected ? AppTheme.alpha(tile.accent, 0.10)
                             : tile.hovered ? AppTheme.alpha(AppTheme.onSurface, 0.04) : "transparent"
        border.width: tile.selected ? 2 : 1
        border.color: tile.selected ? tile.accent : AppTheme.alpha(AppTheme.onSurface, 0.12)
        FocusRing { visible: tile.visualFocus }
    }
    contentItem: RowLayout {
        spacing: ResponsiveLayout.scaled(12)
        Rectangle {
            Layout.leftMargin: ResponsiveLayout.scaled(12)
            implicitWidth: ResponsiveLayout.scaled(40)
            implicitHeight: implicitWidth
            radius: width / 2
            color: AppTheme.alpha(tile.tint, 0.14)
            AppIcon {
                anchors.centerIn: parent
                glyph: tile.glyph
                color: tile.tint
                size: ResponsiveLayout.scaledIcon(20)
            }
        }
        PlainText {
            Layout.fillWidth: true
            text: tile.name
            font.pixelSize: ResponsiveLayout.scaledFont(16)
            font.weight: tile.selected ? Font.DemiBold : Font.Normal
        }
        AppIcon {
            Layout.rightMargin: ResponsiveLayout.scaled(12)
            visible: tile.selected
            glyph: AppIcons.check
            color: tile.accent
            size: ResponsiveLayout.scaledIcon(18)
        }
    }
}
