import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// One ticket of the list: unread dot, subject and number, status badge, the
// opening message and its age. The whole card opens the ticket.
AbstractButton {
    id: card
    property var row: ({})
    signal opened()

    objectName: "ticket-card-" + (row.id || "")
    implicitHeight: body.implicitHeight + ResponsiveLayout.scaled(32)
    focusPolicy: Qt.StrongFocus
    Accessible.name: (row.subject || "") + " #" + (row.id || "")
    onClicked: opened()
    Keys.onReturnPressed: opened()
    Keys.onEnterPressed: opened()

    background: Rectangle {
        radius: ResponsiveLayout.scaled(16)
        color: card.hovered ? Qt.lighter(AppTheme.surface, AppTheme.dark ? 1.3 : 0.98) : AppTheme.surface
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.onSurface, 0.10)
        FocusRing { visible: card.visualFocus }
    }

    contentItem: Item {
        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: ResponsiveLayout.scaled(16)
            anchors.rightMargin: ResponsiveLayout.scaled(16)
            spacing: ResponsiveLayout.scaled(8)

            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(8)
                Rectangle {
                    objectName: "ticket-unread-dot"
                    visible: card.row.unread === true
                    implicitWidth: ResponsiveLayout.scaled(8)
                    implicitHeight: implicitWidth
                    radius: width / 2
                    color: AppTheme.error
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(2)
                    PlainText {
                        objectName: "ticket-subject"
                        Layout.fillWidth: true
                        text: card.row.subject || ""
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppTheme.onSurface
                        font.pixelSize: ResponsiveLayout.scaledFont(15)
                        font.weight: card.row.unread === true ? Font.Bold : Font.Medium
                    }
                    PlainText {
                        objectName: "ticket-number"
                        text: "#" + (card.row.id || "")
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.scaledFont(12)
                    }
                }
                TicketStatusChip {
                    objectName: "ticket-status-badge"
                    Layout.alignment: Qt.AlignTop
                    label: card.row.statusLabel || ""
                    tint: card.row.statusColor || "#9E9E9E"
                    icon: card.row.statusIcon || "question"
                }
            }
            PlainText {
                objectName: "ticket-preview"
                Layout.fillWidth: true
                text: card.row.preview || ""
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                color: AppTheme.onSurfaceVariant
            }
            RowLayout {
                spacing: ResponsiveLayout.scaled(6)
                AppIcon { glyph: AppIcons.clock; color: AppTheme.onSurfaceVariant; size: ResponsiveLayout.scaled(12) }
                PlainText {
                    objectName: "ticket-date"
                    text: card.row.dateText || ""
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: ResponsiveLayout.scaledFont(12)
                }
            }
        }
    }
}
