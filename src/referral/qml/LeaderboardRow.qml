import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// One member on the leaderboard: position in its distance's colour, its own
// referrals and the commission it brought. The columns match the header's
// (LeaderboardHeader).
Item {
    id: item

    property var row: ({})
    property bool last: false

    // The palette's deep greens are lifted on the dark theme to stay readable.
    readonly property color tone: AppTheme.dark ? Qt.lighter(row.color || "#9E9E9E", 1.7) : (row.color || "#9E9E9E")
    implicitHeight: line.implicitHeight + ResponsiveLayout.scaled(20)

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: ResponsiveLayout.scaled(8)
        anchors.rightMargin: ResponsiveLayout.scaled(8)
        spacing: ResponsiveLayout.scaled(8)

        Item {
            Layout.preferredWidth: ResponsiveLayout.scaled(32)
            implicitHeight: disc.height
            Rectangle {
                id: disc
                objectName: "leaderboard-position"
                width: ResponsiveLayout.scaled(28)
                height: width
                radius: width / 2
                color: Qt.rgba(item.tone.r, item.tone.g, item.tone.b, 0.10)
                PlainText {
                    objectName: "leaderboard-position-text"
                    anchors.centerIn: parent
                    text: String(item.row.position)
                    font.bold: true
                    color: item.tone
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            implicitHeight: referrals.implicitHeight
            Row {
                id: referrals
                anchors.centerIn: parent
                spacing: ResponsiveLayout.scaled(4)
                AppIcon { glyph: AppIcons.user; color: AppTheme.onSurfaceVariant; size: ResponsiveLayout.scaledIcon(13) }
                PlainText { objectName: "leaderboard-count"; text: String(item.row.count) }
            }
        }
        PlainText {
            objectName: "leaderboard-commission"
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            text: item.row.commission
            font.bold: true
            color: "#4CAF50"
            horizontalAlignment: Text.AlignRight
        }
    }
    Rectangle {
        visible: !item.last
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: AppTheme.alpha(AppTheme.onSurface, 0.05)
    }
}
