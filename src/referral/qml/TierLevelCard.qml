import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// One referral level: its icon and name, its rate, and its members, new
// members this month and commission.
Rectangle {
    id: card

    required property var level
    property var glyph

    // The palette's deep greens are lifted on the dark theme to stay readable.
    readonly property color levelColor: AppTheme.dark ? Qt.lighter(level.color, 1.7) : level.color
    implicitHeight: column.implicitHeight + ResponsiveLayout.scaled(28)
    radius: ResponsiveLayout.scaledRadius(14)
    color: AppTheme.surface
    border.width: level.index === 0 ? 2 : 1
    border.color: level.index === 0 ? levelColor : AppTheme.alpha(AppTheme.onSurface, 0.12)

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: ResponsiveLayout.scaled(14)
        spacing: ResponsiveLayout.scaled(12)

        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveLayout.scaled(10)
            Rectangle {
                implicitWidth: ResponsiveLayout.scaled(36)
                implicitHeight: implicitWidth
                radius: width / 2
                color: AppTheme.alpha(card.levelColor, 0.14)
                AppIcon { anchors.centerIn: parent; glyph: card.glyph; color: card.levelColor; size: ResponsiveLayout.scaledIcon(16) }
            }
            PlainText {
                objectName: "tier-level-name"
                Layout.fillWidth: true
                text: card.level.name
                font.bold: true
            }
            Rectangle {
                implicitWidth: rate.implicitWidth + ResponsiveLayout.scaled(16)
                implicitHeight: rate.implicitHeight + ResponsiveLayout.scaled(6)
                radius: height / 2
                color: AppTheme.alpha(card.levelColor, 0.14)
                PlainText {
                    id: rate
                    objectName: "tier-level-rate"
                    anchors.centerIn: parent
                    text: card.level.rate + "%"
                    color: card.levelColor
                    font.bold: true
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Repeater {
                model: [
                    { glyph: AppIcons.users, value: String(card.level.members), label: AppLocalizations.totalMembers, key: "members", green: false },
                    { glyph: AppIcons.userPlus, value: "+" + card.level.newThisMonth, label: AppLocalizations.newThisMonth, key: "new", green: true },
                    { glyph: AppIcons.dollar, value: card.level.commission, label: AppLocalizations.commission, key: "commission", green: false }
                ]
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: ResponsiveLayout.scaled(2)
                    AppIcon { Layout.alignment: Qt.AlignHCenter; Layout.preferredHeight: ResponsiveLayout.scaledIcon(18); glyph: modelData.glyph; color: AppTheme.onSurfaceVariant; size: ResponsiveLayout.scaledIcon(14) }
                    PlainText {
                        objectName: "tier-level-" + modelData.key
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.value
                        font.bold: true
                        color: modelData.green ? "#4CAF50" : AppTheme.onSurface
                    }
                    PlainText {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.label
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.smallFont()
                    }
                }
            }
        }
    }
}
