import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The network tab: the ten members of the user's network who earned the user
// the most, over every level, with their distance's colour.
Flickable {
    id: tab

    required property ReferralScreen screen

    contentWidth: width
    contentHeight: card.implicitHeight + ResponsiveLayout.scaled(32)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    SurfaceCard {
        id: card
        objectName: "leaderboard-card"
        x: ResponsiveLayout.scaled(16)
        y: ResponsiveLayout.scaled(16)
        width: tab.width - ResponsiveLayout.scaled(32)

        ColumnLayout {
            width: card.width - card.insets.left - card.insets.right
            spacing: 0

            LeaderboardHeader { Layout.fillWidth: true }

            Repeater {
                model: tab.screen.leaderboard
                delegate: LeaderboardRow {
                    required property var modelData
                    required property int index
                    objectName: "leaderboard-row"
                    Layout.fillWidth: true
                    row: modelData
                    last: index === tab.screen.leaderboard.count - 1
                }
            }

            ColumnLayout {
                objectName: "leaderboard-empty"
                visible: tab.screen.leaderboard.count === 0
                Layout.fillWidth: true
                Layout.topMargin: ResponsiveLayout.scaled(24)
                Layout.bottomMargin: ResponsiveLayout.scaled(16)
                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    glyph: AppIcons.userGroup
                    opacity: 0.3
                    size: ResponsiveLayout.scaledIcon(40)
                }
                PlainText {
                    Layout.alignment: Qt.AlignHCenter
                    text: "-"
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
    }
}
