import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The rewards tab: the first-payment bonus, one card per level the user's
// tier unlocks, and the way to the next tier.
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
        spacing: ResponsiveLayout.scaled(12)

        Rectangle {
            objectName: "tier-first-payment"
            visible: tab.screen.firstPercent !== undefined
            Layout.fillWidth: true
            implicitHeight: firstColumn.implicitHeight + ResponsiveLayout.scaled(28)
            radius: ResponsiveLayout.scaledRadius(14)
            color: AppTheme.alpha(AppTheme.primary, 0.08)
            ColumnLayout {
                id: firstColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: ResponsiveLayout.scaled(14)
                spacing: ResponsiveLayout.scaled(8)
                RowLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(10)
                    Rectangle {
                        implicitWidth: ResponsiveLayout.scaled(36)
                        implicitHeight: implicitWidth
                        radius: ResponsiveLayout.scaledRadius(8)
                        color: AppTheme.alpha(AppTheme.primary, 0.16)
                        AppIcon { anchors.centerIn: parent; glyph: AppIcons.gift; color: AppTheme.primary }
                    }
                    PlainText { Layout.fillWidth: true; text: AppLocalizations.firstPaymentBonus; font.bold: true }
                    Rectangle {
                        implicitWidth: pct.implicitWidth + ResponsiveLayout.scaled(16)
                        implicitHeight: pct.implicitHeight + ResponsiveLayout.scaled(6)
                        radius: height / 2
                        color: AppTheme.primary
                        PlainText {
                            id: pct
                            objectName: "tier-first-percent"
                            anchors.centerIn: parent
                            text: tab.screen.firstPercent + "%"
                            color: AppTheme.onPrimary
                            font.bold: true
                        }
                    }
                }
                PlainText {
                    Layout.fillWidth: true
                    text: tab.screen.firstPercent !== undefined ? AppLocalizations.earnUpToPercent(tab.screen.firstPercent) : ""
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                    color: AppTheme.onSurfaceVariant
                }
            }
        }

        PlainText {
            objectName: "tier-empty"
            visible: tab.screen.ladderEmpty
            Layout.fillWidth: true
            Layout.topMargin: ResponsiveLayout.scaled(24)
            horizontalAlignment: Text.AlignHCenter
            text: AppLocalizations.emptyServerResponse
            color: AppTheme.onSurfaceVariant
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        Repeater {
            model: tab.screen.levels
            delegate: TierLevelCard {
                required property var modelData
                objectName: "tier-level-card"
                Layout.fillWidth: true
                level: modelData
                glyph: tab.screen.levelIcon(modelData.index)
            }
        }

        Loader {
            Layout.fillWidth: true
            active: tab.screen.nextTier.name !== undefined
            visible: active
            sourceComponent: TierNextCard {
                objectName: "tier-next-card"
                next: tab.screen.nextTier
            }
        }
    }
}
