import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// The shared components with catalogue texts in the chosen language: long
// titles, labels and values that must wrap, and the longest button labels.
BrandedScaffold {
    id: scene

    AppListView {
        id: list
        anchors.fill: parent
        spacing: ResponsiveLayout.scaled(16)
        topPadding: ResponsiveLayout.scaled(20)
        bottomPadding: ResponsiveLayout.scaled(32)
        leftPadding: Math.max(ResponsiveLayout.pageGutter(), (list.width - 720) / 2)
        rightPadding: leftPadding

        RowLayout {
            width: parent.width
            spacing: ResponsiveLayout.scaled(12)
            BackCircleButton {}
            PageHeader {
                Layout.fillWidth: true
                title: AppLocalizations.selectServerLocation
                subtitle: AppLocalizations.domesticSplitDescription
                AppIcon { glyph: AppIcons.refresh; color: AppTheme.primary; size: ResponsiveLayout.scaledIcon(18) }
            }
        }

        SectionHeader { width: parent.width; title: AppLocalizations.accountInformation }
        SectionCard {
            width: parent.width
            title: AppLocalizations.membershipStatus
            icon: AppIcons.membershipCard
            InfoRow { Layout.fillWidth: true; label: AppLocalizations.status; valueText: AppLocalizations.active }
            InfoRow {
                Layout.fillWidth: true
                label: AppLocalizations.membership
                valueText: AppLocalizations.daysRemaining(21)
            }
            InfoRow {
                Layout.fillWidth: true
                label: AppLocalizations.monthlyUsageLimit
                valueText: AppLocalizations.monthlyUsageLimitValue(12, 100)
            }
            InfoRow {
                Layout.fillWidth: true
                label: AppLocalizations.minimumWithdrawalBalance
                valueText: AppLocalizations.exchangeRateNotice
            }
        }
        SectionCard {
            width: parent.width
            title: AppLocalizations.guestAccountNotice
            PlainText { text: AppLocalizations.localDataWarning; Layout.fillWidth: true; wrapMode: Text.Wrap }
        }

        SurfaceCard {
            width: parent.width
            tappable: true
            RowLayout {
                width: parent.width
                spacing: 12
                AppIcon { glyph: AppIcons.wallet; color: AppTheme.primary; size: ResponsiveLayout.scaledIcon(22) }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    PlainText { Layout.fillWidth: true; text: AppLocalizations.walletBalance; color: AppTheme.onSurfaceVariant }
                    PlainText {
                        Layout.fillWidth: true
                        text: AppIcons.currencyPrefix + "125.40"
                        font.pixelSize: ResponsiveLayout.scaledFont(20)
                        font.weight: Font.Bold
                    }
                    PlainText {
                        Layout.fillWidth: true
                        text: AppLocalizations.earnUpToPercent(30)
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurfaceVariant
                    }
                }
                AppIcon { glyph: AppIcons.chevronRight; size: ResponsiveLayout.scaledIcon(14) }
            }
        }

        ExpandableCard {
            width: parent.width
            leadingIcon: AppIcons.language
            title: AppLocalizations.selectLanguage
        }
        ExpandableCard {
            width: parent.width
            leadingIcon: AppIcons.privacy
            title: AppLocalizations.routingMode
            expanded: true
            boxedIcon: true
            iconBoxKey: "gallery-localized-icon-box"
            trailing: Component { AppIcon { glyph: AppIcons.check; color: AppTheme.secondary; size: 16 } }
            content: Component {
                PlainText {
                    topPadding: 12
                    text: AppLocalizations.globalRoutingDescription + "\n\n" + AppLocalizations.domesticSplitDescription
                    wrapMode: Text.Wrap
                }
            }
        }

        ColumnLayout {
            width: parent.width
            spacing: ResponsiveLayout.scaled(10)
            AppButton { label: AppLocalizations.connectLabel; leadingIcon: AppIcons.signIn }
            AppButton { label: AppLocalizations.sendVerificationCode; primary: false }
            AppButton { label: AppLocalizations.upgradeMembership; leadingIcon: AppIcons.membershipCard }
            AppButton { label: AppLocalizations.pleaseWaitSeconds(15); primary: false }
            AppButton { label: AppLocalizations.deleteMyAccount; destructive: true; leadingIcon: AppIcons.trash }
            AppButton { label: AppLocalizations.withdrawFunds; enabled: false }
        }

        // A sheet's action bar: Cancel takes one share of the width, the
        // primary button two.
        RowLayout {
            id: actionBar
            width: parent.width
            spacing: ResponsiveLayout.scaled(12)
            readonly property real share: (width - spacing) / 3
            AppButton {
                label: AppLocalizations.cancel
                primary: false
                Layout.fillWidth: false
                Layout.preferredWidth: actionBar.share
            }
            AppButton {
                label: AppLocalizations.pleaseWaitSeconds(15)
                Layout.fillWidth: false
                Layout.preferredWidth: 2 * actionBar.share
            }
        }
    }
}
