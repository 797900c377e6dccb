import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The earnings tab: what the user earned this month or in all, and the ten
// most recent commission credits.
Flickable {
    id: tab

    required property ReferralScreen screen

    contentWidth: width
    contentHeight: column.implicitHeight + ResponsiveLayout.scaled(32)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        x: ResponsiveLayout.scaled(16)
        y: ResponsiveLayout.scaled(16)
        width: tab.width - ResponsiveLayout.scaled(32)
        spacing: ResponsiveLayout.scaled(20)

        Rectangle {
            objectName: "earnings-stats"
            Layout.fillWidth: true
            implicitHeight: stats.implicitHeight + ResponsiveLayout.scaled(36)
            radius: ResponsiveLayout.scaledRadius(16)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#075A4C" }
                GradientStop { position: 1; color: "#159E9A" }
            }
            ColumnLayout {
                id: stats
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: ResponsiveLayout.scaled(18)
                spacing: ResponsiveLayout.scaled(10)
                RowLayout {
                    Layout.fillWidth: true
                    PlainText { Layout.fillWidth: true; text: AppLocalizations.totalEarnings; color: "white" }
                    ComboBox {
                        id: periodBox
                        objectName: "earnings-period"
                        readonly property var periods: ["month", "year"]
                        model: { AppLocalizations.localeName; return periods.map(p => tab.screen.periodLabel(p)) }
                        currentIndex: Math.max(0, periods.indexOf(tab.screen.period))
                        focusPolicy: Qt.StrongFocus
                        onActivated: index => tab.screen.selectPeriod(periods[index])
                        implicitWidth: ResponsiveLayout.scaled(110)
                        background: Rectangle {
                            radius: height / 2
                            color: Qt.rgba(1, 1, 1, 0.2)
                            FocusRing { visible: periodBox.visualFocus; border.color: "white" }
                        }
                        contentItem: PlainText {
                            leftPadding: ResponsiveLayout.scaled(12)
                            text: periodBox.displayText
                            color: "white"
                            verticalAlignment: Text.AlignVCenter
                        }
                        indicator: AppIcon {
                            x: periodBox.mirrored ? ResponsiveLayout.scaled(8) : periodBox.width - width - ResponsiveLayout.scaled(8)
                            y: (periodBox.height - height) / 2
                            glyph: AppIcons.chevronDown
                            color: "white"
                            size: ResponsiveLayout.scaledIcon(12)
                        }
                    }
                }
                PlainText {
                    objectName: "earnings-amount"
                    Layout.fillWidth: true
                    text: tab.screen.earningsAmount
                    color: "white"
                    font.bold: true
                    font.pixelSize: ResponsiveLayout.scaledFont(32)
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 0
                    PlainText {
                        objectName: "earnings-period-title"
                        Layout.alignment: Qt.AlignRight
                        text: tab.screen.earningsPeriodTitle
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.pixelSize: ResponsiveLayout.smallFont()
                    }
                    PlainText {
                        objectName: "earnings-period-amount"
                        Layout.alignment: Qt.AlignRight
                        text: tab.screen.earningsAmount
                        color: "white"
                        font.bold: true
                    }
                }
            }
        }

        SurfaceCard {
            id: history
            objectName: "earnings-history"
            Layout.fillWidth: true
            ColumnLayout {
                width: history.width - history.insets.left - history.insets.right
                spacing: ResponsiveLayout.scaled(10)
                RowLayout {
                    Layout.fillWidth: true
                    PlainText { Layout.fillWidth: true; text: AppLocalizations.earningsHistory; font.bold: true }
                    Rectangle {
                        implicitWidth: Math.max(height, countText.implicitWidth + ResponsiveLayout.scaled(14))
                        implicitHeight: countText.implicitHeight + ResponsiveLayout.scaled(6)
                        radius: height / 2
                        color: "#4CAF50"
                        PlainText {
                            id: countText
                            objectName: "earnings-count"
                            anchors.centerIn: parent
                            text: String(tab.screen.recordCount)
                            color: "white"
                            font.bold: true
                        }
                    }
                }
                Repeater {
                    model: tab.screen.earnings
                    delegate: EarningsRow {
                        required property var modelData
                        objectName: "earnings-row"
                        Layout.fillWidth: true
                        entry: modelData
                    }
                }
                PlainText {
                    objectName: "earnings-empty"
                    visible: tab.screen.recordCount === 0
                    Layout.fillWidth: true
                    Layout.topMargin: ResponsiveLayout.scaled(12)
                    Layout.bottomMargin: ResponsiveLayout.scaled(12)
                    horizontalAlignment: Text.AlignHCenter
                    text: AppLocalizations.noTransactionsFound
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
    }
}
