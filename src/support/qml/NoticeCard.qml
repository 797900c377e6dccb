import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// One notice: unread ones stand out (stronger card, primary border, filled
// bell, the "Unread" chip); tapping the card marks it read.
AbstractButton {
    id: card
    property string noticeId
    property string titleText
    property string contentText
    property string timeText
    property bool read: false

    objectName: "notice-card-" + noticeId
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: titleText
    implicitHeight: row.implicitHeight + 2 * ResponsiveLayout.scaled(16)
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(16)
        color: card.read ? AppTheme.alpha(AppTheme.onSurface, 0.03) : AppTheme.alpha(AppTheme.primary, 0.08)
        border.width: 1
        border.color: card.read ? AppTheme.alpha(AppTheme.onSurface, 0.12) : AppTheme.alpha(AppTheme.primary, 0.6)
        FocusRing { visible: card.visualFocus }
    }
    contentItem: Item {
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: ResponsiveLayout.scaled(16)
            spacing: ResponsiveLayout.scaled(12)
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: ResponsiveLayout.scaled(40)
                implicitHeight: implicitWidth
                radius: ResponsiveLayout.scaledRadius(12)
                color: AppTheme.alpha(AppTheme.primary, card.read ? 0.06 : 0.15)
                AppIcon {
                    anchors.centerIn: parent
                    glyph: card.read
                           ? ({ text: String.fromCodePoint(0xF0F3), family: AppIcons.send.family, weight: AppIcons.send.weight })
                           : ({ text: String.fromCodePoint(0xF0F3), family: AppIcons.lock.family, weight: AppIcons.lock.weight })
                    size: ResponsiveLayout.scaledIcon(18)
                    color: card.read ? AppTheme.alpha(AppTheme.primary, 0.5) : AppTheme.primary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(6)
                RowLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(8)
                    PlainText {
                        Layout.fillWidth: true
                        text: card.titleText
                        wrapMode: Text.Wrap
                        elide: Text.ElideNone
                        font.weight: card.read ? Font.Bold : Font.Black
                    }
                    Rectangle {
                        objectName: "notice-unread-" + card.noticeId
                        visible: !card.read
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: chip.implicitWidth + ResponsiveLayout.scaled(12)
                        implicitHeight: chip.implicitHeight + ResponsiveLayout.scaled(4)
                        radius: height / 2
                        color: AppTheme.alpha(AppTheme.primary, 0.12)
                        Text {
                            id: chip
                            anchors.centerIn: parent
                            text: AppLocalizations.unread
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: ResponsiveLayout.scaledFont(11)
                            font.weight: Font.Bold
                        }
                    }
                }
                PlainText {
                    objectName: "notice-content-" + card.noticeId
                    Layout.fillWidth: true
                    text: card.contentText
                    wrapMode: Text.Wrap
                    elide: Text.ElideNone
                    color: card.read ? AppTheme.onSurfaceVariant : AppTheme.onSurface
                }
                PlainText {
                    objectName: "notice-time-" + card.noticeId
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: card.timeText
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: ResponsiveLayout.scaledFont(12)
                }
            }
        }
    }
}
