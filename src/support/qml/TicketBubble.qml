import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// One message of a conversation: the user's at the end edge on the primary
// tint, support's at the start edge on the surface; its age under it.
Item {
    id: bubble
    property bool mine: true
    property string txt
    property string timeText
    property real maxWidth: width * 0.75

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.left: bubble.mine ? undefined : parent.left
        anchors.right: bubble.mine ? parent.right : undefined
        width: Math.min(bubble.maxWidth, Math.max(box.implicitWidth, stamp.implicitWidth))
        Layout.maximumWidth: bubble.maxWidth
        spacing: ResponsiveLayout.scaled(4)

        Rectangle {
            id: box
            objectName: bubble.mine ? "ticket-bubble-mine" : "ticket-bubble-support"
            Layout.alignment: bubble.mine ? Qt.AlignRight : Qt.AlignLeft
            Layout.maximumWidth: bubble.maxWidth
            readonly property real padH: ResponsiveLayout.scaled(14)
            readonly property real padV: ResponsiveLayout.scaled(10)
            implicitWidth: Math.min(bubble.maxWidth, Math.max(label.implicitWidth, bodyMetrics.advanceWidth + 2) + 2 * padH)
            implicitHeight: inner.implicitHeight + 2 * padV
            TextMetrics { id: bodyMetrics; font: body.font; text: bubble.txt }
            radius: ResponsiveLayout.scaled(16)
            // Opaque, so that the square corner laid over it does not show.
            color: bubble.mine ? Qt.tint(AppTheme.surface, AppTheme.alpha(AppTheme.primary, 0.15)) : AppTheme.surface
            border.width: bubble.mine ? 0 : 1
            border.color: AppTheme.alpha(AppTheme.onSurface, 0.08)
            // The square corner on the sender's side, at the bottom.
            Rectangle {
                width: parent.radius
                height: parent.radius
                anchors.bottom: parent.bottom
                anchors.right: bubble.mine ? parent.right : undefined
                anchors.left: bubble.mine ? undefined : parent.left
                color: parent.color
            }
            ColumnLayout {
                id: inner
                x: box.padH
                y: box.padV
                width: box.width - 2 * box.padH
                spacing: ResponsiveLayout.scaled(4)
                RowLayout {
                    id: label
                    spacing: ResponsiveLayout.scaled(6)
                    AppIcon {
                        glyph: bubble.mine ? AppIcons.user : AppIcons.headset
                        color: bubble.mine ? AppTheme.primary : AppTheme.onSurfaceVariant
                        size: ResponsiveLayout.scaled(12)
                    }
                    PlainText {
                        text: bubble.mine ? AppLocalizations.you : AppLocalizations.support
                        color: bubble.mine ? AppTheme.primary : AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.scaledFont(12)
                        font.weight: Font.DemiBold
                    }
                }
                PlainText {
                    id: body
                    objectName: "ticket-message-text"
                    Layout.fillWidth: true
                    text: bubble.txt
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurface
                }
            }
        }
        PlainText {
            id: stamp
            objectName: "ticket-message-time"
            Layout.alignment: bubble.mine ? Qt.AlignRight : Qt.AlignLeft
            text: bubble.timeText
            color: AppTheme.onSurfaceVariant
            font.pixelSize: ResponsiveLayout.scaledFont(11)
        }
    }
}
