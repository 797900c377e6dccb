import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// A card row of the profile page: the icon in a tinted box, the title, then
// the trailing part (a chevron unless given). Mouse, Space and Enter run it.
Button {
    id: item
    property var glyph: AppIcons.info
    property string title
    property string subtitle
    property color iconColor: AppTheme.primary
    property color titleColor: AppTheme.onSurface
    property bool showDot: false
    property Component trailing: null
    property bool tile: false
    signal activated()

    Layout.fillWidth: true
    implicitWidth: 200
    implicitHeight: tile ? Math.max(ResponsiveLayout.scaled(94), column.implicitHeight + ResponsiveLayout.scaled(24))
                         : ResponsiveLayout.scaled(56)
    focusPolicy: Qt.StrongFocus
    Accessible.name: title
    function press() {
        Haptics.tap()
        activated()
    }
    onClicked: press()
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(14)
        color: item.down ? AppTheme.alpha(AppTheme.primary, 0.10)
             : item.hovered ? AppTheme.alpha(AppTheme.primary, 0.05) : AppTheme.alpha(AppTheme.onSurface, 0.04)
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.outline, 0.35)
        FocusRing { visible: item.visualFocus }
    }
    contentItem: Item {
        RowLayout {
            visible: !item.tile
            anchors.fill: parent
            anchors.leftMargin: ResponsiveLayout.scaled(12)
            anchors.rightMargin: ResponsiveLayout.scaled(12)
            spacing: ResponsiveLayout.scaled(12)
            Rectangle {
                implicitWidth: ResponsiveLayout.scaled(34)
                implicitHeight: implicitWidth
                radius: ResponsiveLayout.scaledRadius(10)
                color: AppTheme.alpha(item.iconColor, 0.12)
                AppIcon { anchors.centerIn: parent; glyph: item.glyph; color: item.iconColor }
            }
            Text {
                Layout.fillWidth: true
                text: item.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: item.titleColor
                font.pixelSize: ResponsiveLayout.scaledFont(15)
                font.weight: Font.Medium
            }
            Rectangle {
                objectName: "profile-menu-dot"
                visible: item.showDot
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: AppTheme.error
            }
            Loader { sourceComponent: item.trailing; visible: item.trailing !== null }
            AppIcon {
                visible: item.trailing === null
                glyph: AppIcons.chevronRight
                color: AppTheme.onSurfaceVariant
                LayoutMirroring.enabled: false
                rotation: item.LayoutMirroring.enabled ? 180 : 0
            }
        }
        ColumnLayout {
            id: column
            visible: item.tile
            anchors.fill: parent
            anchors.margins: ResponsiveLayout.scaled(12)
            spacing: ResponsiveLayout.scaled(6)
            RowLayout {
                Layout.fillWidth: true
                Rectangle {
                    implicitWidth: ResponsiveLayout.scaled(34)
                    implicitHeight: implicitWidth
                    radius: ResponsiveLayout.scaledRadius(10)
                    color: AppTheme.alpha(item.iconColor, 0.12)
                    AppIcon { anchors.centerIn: parent; glyph: item.glyph; color: item.iconColor }
                }
                Item { Layout.fillWidth: true }
                AppIcon {
                    glyph: AppIcons.chevronRight
                    color: AppTheme.onSurfaceVariant
                    rotation: item.LayoutMirroring.enabled ? 180 : 0
                }
            }
            Text {
                Layout.fillWidth: true
                text: item.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppTheme.onSurface
                font.pixelSize: ResponsiveLayout.scaledFont(15)
                font.weight: Font.Bold
            }
            Text {
                objectName: "profile-tile-subtitle"
                Layout.fillWidth: true
                text: item.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppTheme.onSurfaceVariant
                font.pixelSize: ResponsiveLayout.scaledFont(13)
            }
        }
    }
}
