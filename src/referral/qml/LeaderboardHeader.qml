import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// The leaderboard's header on a faint primary strip: "#" (32 wide),
// referrals (centred) and commission (at the end), as LeaderboardRow lays
// its columns.
Rectangle {
    implicitHeight: line.implicitHeight + ResponsiveLayout.scaled(16)
    radius: ResponsiveLayout.scaledRadius(8)
    color: AppTheme.alpha(AppTheme.primary, 0.05)

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: ResponsiveLayout.scaled(8)
        anchors.rightMargin: ResponsiveLayout.scaled(8)
        spacing: ResponsiveLayout.scaled(8)
        PlainText { Layout.preferredWidth: ResponsiveLayout.scaled(32); text: "#"; font.bold: true }
        PlainText {
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            text: AppLocalizations.referrals
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        PlainText {
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            text: AppLocalizations.commission
            font.bold: true
            horizontalAlignment: Text.AlignRight
        }
    }
}
