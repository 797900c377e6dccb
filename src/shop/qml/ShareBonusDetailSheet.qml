import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// The share bonus's details, the body of its sheet: what it gives and for how
// long, then what a membership brings, each line after a check in the kind
// colour.
Flickable {
    id: body
    objectName: "shop-bonus-detail"

    property var sheet: null
    // A card row of BonusBoard.
    property var bonus: ({})
    readonly property color accent: bonus.accent || AppTheme.primary
    readonly property var featureLines: [
        AppLocalizations.premiumServersAccess, AppLocalizations.unlimitedBandwidth,
        AppLocalizations.noSpeedLimits, AppLocalizations.multiDeviceSupport,
        AppLocalizations.advancedSecurity, AppLocalizations.prioritySupport
    ]

    implicitHeight: column.implicitHeight + ResponsiveLayout.scaled(40)
    contentHeight: column.implicitHeight + ResponsiveLayout.scaled(40)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        x: ResponsiveLayout.scaled(24)
        y: ResponsiveLayout.scaled(16)
        width: body.width - 2 * ResponsiveLayout.scaled(24)
        spacing: ResponsiveLayout.scaled(20)

        SectionCard {
            objectName: "shop-bonus-detail-reward"
            Layout.fillWidth: true
            title: AppLocalizations.rewards
            InfoRow { Layout.fillWidth: true; label: AppLocalizations.bonus; valueText: AppLocalizations.membership }
            InfoRow {
                objectName: "shop-bonus-detail-duration"
                Layout.fillWidth: true
                label: AppLocalizations.duration
                valueText: body.bonus.durationText || ""
            }
        }
        SectionCard {
            objectName: "shop-bonus-detail-features"
            Layout.fillWidth: true
            title: AppLocalizations.features
            Repeater {
                model: body.featureLines
                delegate: RowLayout {
                    Layout.fillWidth: true
                    Layout.bottomMargin: ResponsiveLayout.scaled(8)
                    spacing: ResponsiveLayout.scaled(10)
                    AppIcon { glyph: AppIcons.check; color: body.accent; size: ResponsiveLayout.scaledIcon(14) }
                    PlainText {
                        Layout.fillWidth: true
                        text: modelData
                        wrapMode: Text.WordWrap
                        elide: Text.ElideNone
                    }
                }
            }
        }
    }
}
