import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// One commission credit: the distance badge, when it was earned (UTC date)
// and the amount.
Rectangle {
    id: item

    required property var entry

    implicitHeight: line.implicitHeight + ResponsiveLayout.scaled(20)
    radius: ResponsiveLayout.scaledRadius(12)
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.alpha(AppTheme.onSurface, 0.10)

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: ResponsiveLayout.scaled(10)
        anchors.rightMargin: ResponsiveLayout.scaled(12)
        spacing: ResponsiveLayout.scaled(12)
        Rectangle {
            property color tone: AppTheme.dark ? Qt.lighter(item.entry.color, 1.7) : item.entry.color
            implicitWidth: ResponsiveLayout.scaled(40)
            implicitHeight: implicitWidth
            radius: width / 2
            color: Qt.rgba(tone.r, tone.g, tone.b, 0.10)
            PlainText {
                objectName: "earnings-badge"
                anchors.centerIn: parent
                text: item.entry.badge
                font.bold: true
                color: parent.tone
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: ResponsiveLayout.scaled(2)
            PlainText { Layout.fillWidth: true; text: AppLocalizations.commissionEarned }
            PlainText {
                objectName: "earnings-date"
                Layout.fillWidth: true
                text: item.entry.date
                color: AppTheme.onSurfaceVariant
                font.pixelSize: ResponsiveLayout.smallFont()
            }
        }
        PlainText {
            objectName: "earnings-amount-text"
            text: item.entry.amount
            font.bold: true
            color: "#4CAF50"
        }
    }
}
