import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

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
                subtitle: AppLocalizations.noticesSubtitle
                AppIcon { glyph: AppIcons.refresh; color: AppTheme.primary; size: ResponsiveLayout.scaledIcon(18) }
            }
        }

        SectionHeader { title: AppLocalizations.accountInformation }
        SectionCard {
            width: parent.width
            title: AppLocalizations.membershipStatus
            icon: AppIcons.membershipCard
            InfoRow { Layout.fillWidth: true; label: AppLocalizations.status; valueText: AppLocalizations.active }
            InfoRow { Layout.fillWidth: true; label: AppLocalizations.monthlyUsageLimit; valueText: "12G/100G" }
            InfoRow {
                Layout.fillWidth: true
                label: AppLocalizations.minimumWithdrawalBalance
                valueComponent: Component {
                    Row {
                        layoutDirection: Qt.RightToLeft
                        spacing: 6
                        AppIcon { glyph: AppIcons.success; color: AppTheme.secondary; size: 16 }
                        PlainText { text: AppLocalizations.annualPackage; font.weight: Font.Medium }
                    }
                }
            }
        }
        SectionCard { width: parent.width; title: AppLocalizations.routingMode
            PlainText { text: AppLocalizations.smartRouting; Layout.fillWidth: true }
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
                }
                AppIcon { glyph: AppIcons.chevronRight; size: ResponsiveLayout.scaledIcon(14) }
            }
        }

        ExpandableCard {
            width: parent.width
            icon: AppIcons.language
            title: AppLocalizations.selectLanguage
        }
        ExpandableCard {
            width: parent.width
            icon: AppIcons.privacy
            title: AppLocalizations.privacyAndSupport
            expanded: true
            boxedIcon: true
            iconBoxKey: "gallery-icon-box"
            trailing: Component { AppIcon { glyph: AppIcons.check; color: AppTheme.secondary; size: 16 } }
            content: Component {
                PlainText {
                    topPadding: 12
                    text: AppLocalizations.domesticSplitDescription
                    wrapMode: Text.Wrap
                }
            }
        }

        ColumnLayout {
            width: parent.width
            spacing: ResponsiveLayout.scaled(10)
            AppButton { label: AppLocalizations.createAccountNow; icon: AppIcons.signIn }
            AppButton { label: AppLocalizations.sendVerificationCode; primary: false }
            AppButton { label: AppLocalizations.deleteMyAccount; destructive: true; icon: AppIcons.trash }
            AppButton { label: AppLocalizations.upgradeMembership; enabled: false }
        }

        Row {
            spacing: 24
            LoadingSpinner { size: 24; strokeWidth: 2.5 }
            Rectangle {
                width: 40; height: 40; radius: 8; color: AppTheme.primary
                LoadingSpinner { anchors.centerIn: parent; size: 16; strokeWidth: 2; color: "white" }
            }
            LoadingSpinner { size: 48; strokeWidth: 3.5 }
        }
    }
}
