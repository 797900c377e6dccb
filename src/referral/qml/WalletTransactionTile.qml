import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// One transaction of the wallet's list: the reason's icon in its colour, the
// description over the age, and the signed amount. Tapping opens the details.
Button {
    id: tile

    property var glyph: AppIcons.receipt
    property color accent: AppTheme.primary
    property string titleText
    property string subtitleText
    property string amount

    signal tapped()

    focusPolicy: Qt.StrongFocus
    Accessible.name: titleText + " " + amount
    padding: ResponsiveLayout.scaled(14)

    onClicked: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(14)
        color: AppTheme.alpha(AppTheme.onSurface, tile.hovered ? 0.06 : 0.03)
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.outline, 0.25)
        FocusRing { visible: tile.visualFocus }
    }
    contentItem: RowLayout {
        spacing: ResponsiveLayout.scaled(12)
        Rectangle {
            implicitWidth: ResponsiveLayout.scaled(40)
            implicitHeight: implicitWidth
            radius: width / 2
            color: Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.14)
            AppIcon { anchors.centerIn: parent; glyph: tile.glyph; color: tile.accent }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainText {
                objectName: "wallet-transaction-title"
                Layout.fillWidth: true
                text: tile.titleText
                elide: Text.ElideRight
                color: AppTheme.onSurface
                font.weight: Font.Medium
            }
            PlainText {
                objectName: "wallet-transaction-age"
                Layout.fillWidth: true
                text: tile.subtitleText
                elide: Text.ElideRight
                color: AppTheme.onSurfaceVariant
                font.pixelSize: ResponsiveLayout.smallFont()
            }
        }
        Text {
            objectName: "wallet-transaction-amount"
            text: tile.amount
            textFormat: Text.PlainText
            color: tile.accent
            font.weight: Font.Bold
        }
    }
}
