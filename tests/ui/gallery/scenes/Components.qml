import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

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
                title: "Components"
                subtitle: "Every shared component of the UI kit"
                AppIcon { glyph: AppIcons.refresh; color: AppTheme.primary; size: ResponsiveLayout.scaledIcon(18) }
            }
        }

        SectionHeader { title: "Account" }
        SectionCard {
            width: parent.width
            title: "Membership"
            icon: AppIcons.membershipCard
            InfoRow { Layout.fillWidth: true; label: "Status"; valueText: "Active" }
            InfoRow { Layout.fillWidth: true; label: "Expires"; valueText: "2026-03-01 12:00" }
            InfoRow {
                Layout.fillWidth: true
                label: "Plan with a long label that wraps"
                valueComponent: Component {
                    Row {
                        layoutDirection: Qt.RightToLeft
                        spacing: 6
                        AppIcon { glyph: AppIcons.success; color: AppTheme.secondary; size: 16 }
                        PlainText { text: "Yearly <b>plan</b>"; font.weight: Font.Medium }
                    }
                }
            }
        }
        SectionCard { width: parent.width; title: "Card without an icon"
            PlainText { text: "Body text in a section card."; Layout.fillWidth: true }
        }

        SurfaceCard {
            width: parent.width
            tappable: true
            accessibleName: "Wallet balance"
            RowLayout {
                width: parent.width
                spacing: 12
                AppIcon { glyph: AppIcons.wallet; color: AppTheme.primary; size: ResponsiveLayout.scaledIcon(22) }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    PlainText { Layout.fillWidth: true; text: "Wallet balance"; color: AppTheme.onSurfaceVariant }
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
            leadingIcon: AppIcons.language
            title: "Collapsed expandable card"
        }
        ExpandableCard {
            width: parent.width
            leadingIcon: AppIcons.privacy
            title: "Expanded card with a boxed icon and a trailing part"
            expanded: true
            boxedIcon: true
            iconBoxKey: "gallery-icon-box"
            trailing: Component { AppIcon { glyph: AppIcons.check; color: AppTheme.secondary; size: 16 } }
            content: Component {
                PlainText {
                    topPadding: 12
                    text: "Content shows at once when expanded; the border and chevron animate."
                    wrapMode: Text.Wrap
                }
            }
        }

        ColumnLayout {
            width: parent.width
            spacing: ResponsiveLayout.scaled(10)
            AppButton { label: "Primary button"; leadingIcon: AppIcons.signIn }
            AppButton { label: "Tonal button"; primary: false }
            AppButton { label: "Delete account"; destructive: true; leadingIcon: AppIcons.trash }
            AppButton { label: "Disabled button"; enabled: false }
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
