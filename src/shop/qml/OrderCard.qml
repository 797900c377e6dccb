import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// One order of the history: the status icon, the product name with the
// order's age, the order id, then the status pill and the line total. A
// press opens the order's details.
Button {
    id: card

    property string productName
    property string timeText
    property string orderId
    property string statusLabel
    // "completed", "pending" or "neutral"
    property string statusStyle: "neutral"
    property string totalText

    readonly property bool styled: statusStyle !== "neutral"
    readonly property color statusColor: statusStyle === "completed" ? "#4CAF50"
                                       : statusStyle === "pending" ? "#FF9800" : AppTheme.onSurface

    focusPolicy: Qt.StrongFocus
    Accessible.name: productName + " " + orderId
    padding: ResponsiveLayout.scaled(16)

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(16)
        color: card.hovered ? AppTheme.alpha(AppTheme.onSurface, 0.05) : AppTheme.surface
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.outline, 0.25)
        FocusRing { visible: card.visualFocus }
    }

    contentItem: ColumnLayout {
        spacing: ResponsiveLayout.scaled(10)
        RowLayout {
            spacing: ResponsiveLayout.scaled(12)
            Rectangle {
                objectName: "order-status-icon"
                implicitWidth: ResponsiveLayout.scaled(44)
                implicitHeight: implicitWidth
                radius: ResponsiveLayout.scaledRadius(12)
                color: card.styled ? Qt.rgba(card.statusColor.r, card.statusColor.g, card.statusColor.b, 0.12)
                                   : AppTheme.alpha(AppTheme.onSurface, 0.05)
                AppIcon {
                    anchors.centerIn: parent
                    glyph: card.statusStyle === "completed" ? AppIcons.success
                         : card.statusStyle === "pending" ? AppIcons.clock : AppIcons.info
                    color: card.statusColor
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(4)
                RowLayout {
                    Layout.fillWidth: true
                    PlainText {
                        objectName: "order-product-name"
                        Layout.fillWidth: true
                        text: card.productName
                        font.weight: Font.DemiBold
                    }
                    PlainText {
                        objectName: "order-time"
                        text: card.timeText
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.smallFont()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(6)
                    AppIcon { glyph: AppIcons.tag; size: 12; color: AppTheme.onSurfaceVariant }
                    PlainText {
                        objectName: "order-id"
                        Layout.fillWidth: true
                        text: card.orderId
                        font.family: "monospace"
                        font.pixelSize: ResponsiveLayout.smallFont()
                        color: AppTheme.onSurfaceVariant
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.alpha(AppTheme.outline, 0.2)
        }
        RowLayout {
            Layout.fillWidth: true
            Rectangle {
                objectName: "order-status-pill"
                implicitWidth: statusText.implicitWidth + ResponsiveLayout.scaled(16)
                implicitHeight: statusText.implicitHeight + ResponsiveLayout.scaled(6)
                radius: height / 2
                color: card.styled ? Qt.rgba(card.statusColor.r, card.statusColor.g, card.statusColor.b, 0.12)
                                   : AppTheme.alpha(AppTheme.onSurface, 0.08)
                PlainText {
                    id: statusText
                    objectName: "order-status"
                    anchors.centerIn: parent
                    text: card.statusLabel
                    color: card.statusColor
                    font.pixelSize: ResponsiveLayout.smallFont()
                    font.weight: Font.DemiBold
                }
            }
            Item { Layout.fillWidth: true }
            PlainText {
                objectName: "order-total"
                text: card.totalText
                color: AppTheme.primary
                font.weight: Font.Bold
            }
            AppIcon {
                glyph: AppIcons.chevronRight
                color: AppTheme.onSurfaceVariant
                rotation: card.LayoutMirroring.enabled ? 180 : 0
            }
        }
    }
}
