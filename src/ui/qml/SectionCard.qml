import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// A titled card: a header row (optional icon, title in the primary colour),
// a divider, then the children.
Rectangle {
    id: card

    property string title
    property var icon: null
    default property alias contentData: body.data

    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.alpha(AppTheme.outline, 0.10)
    radius: ResponsiveLayout.scaledRadius(16)
    implicitWidth: 320
    implicitHeight: layout.implicitHeight

    ColumnLayout {
        id: layout
        width: parent.width
        spacing: 0

        RowLayout {
            id: header
            objectName: "section-card-header"
            readonly property var insets: ResponsiveLayout.scaledOnlyPadding(16, 16, 16, 12)
            Layout.fillWidth: true
            Layout.leftMargin: insets.left
            Layout.topMargin: insets.top
            Layout.rightMargin: insets.right
            Layout.bottomMargin: insets.bottom
            spacing: ResponsiveLayout.scaled(8)

            AppIcon {
                objectName: "section-card-icon"
                visible: card.icon !== null && card.icon !== undefined
                glyph: card.icon
                color: AppTheme.primary
                size: ResponsiveLayout.scaledIcon(18)
            }
            PlainText {
                objectName: "section-card-title"
                text: card.title
                color: AppTheme.primary
                font.pixelSize: ResponsiveLayout.scaledFont(16)
                font.weight: Font.DemiBold
                Layout.fillWidth: true
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.alpha(AppTheme.outline, 0.10)
        }
        ColumnLayout {
            id: body
            readonly property var insets: ResponsiveLayout.scaledAllPadding(16)
            Layout.fillWidth: true
            Layout.leftMargin: insets.left
            Layout.topMargin: insets.top
            Layout.rightMargin: insets.right
            Layout.bottomMargin: insets.bottom
            spacing: 0
        }
    }
}
