import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop

// The head of the shop: the invitation to sign in, the loading card, the
// empty state, or the membership card with its status, the share of the
// period left, the end date, the time left and the next step (upgrade a
// trial, renew an expired membership). The page answers the three signals.
Item {
    id: section
    objectName: "shop-membership-section"

    // The ApiProvider.
    property var api: null

    signal renewRequested()
    signal upgradeRequested()
    signal loginRequested()

    readonly property alias card: info
    readonly property color accent: info.expired ? AppTheme.error : AppTheme.primary
    readonly property color warningColor: AppTheme.dark ? "#FFB74D" : "#E65100"

    implicitWidth: 320
    implicitHeight: content.implicitHeight

    MembershipCard {
        id: info
        api: section.api
    }

    function pressRenew() {
        if (!TapGuard.allow("membership_renew_button", 500))
            return
        section.renewRequested()
    }
    function pressUpgrade() {
        if (!TapGuard.allow("trial_upgrade_button", 500))
            return
        section.upgradeRequested()
    }

    Loader {
        id: content
        width: parent.width
        sourceComponent: info.view === "signedOut" ? signedOut
                       : info.view === "loading" ? loading
                       : info.view === "empty" ? empty
                       : info.expired ? expiredCard : activeCard
    }

    // A tinted square with an icon, as every state of the card shows.
    component IconSquare: Rectangle {
        property var glyph
        property color tint: AppTheme.primary
        implicitWidth: ResponsiveLayout.scaled(44)
        implicitHeight: implicitWidth
        radius: ResponsiveLayout.scaledRadius(12)
        color: AppTheme.alpha(tint, 0.12)
        AppIcon {
            anchors.centerIn: parent
            glyph: parent.glyph
            color: parent.tint
            size: ResponsiveLayout.scaledIcon(22)
        }
    }

    component CardFrame: Rectangle {
        default property alias body: column.data
        property color tint: AppTheme.primary
        property real borderWidth: 1
        implicitHeight: column.implicitHeight + 2 * pad
        readonly property real pad: ResponsiveLayout.scaled(16)
        radius: ResponsiveLayout.scaledRadius(16)
        color: AppTheme.surface
        border.width: borderWidth
        border.color: AppTheme.alpha(tint, 0.35)
        ColumnLayout {
            id: column
            x: parent.pad
            y: parent.pad
            width: parent.width - 2 * parent.pad
            spacing: ResponsiveLayout.scaled(10)
        }
    }

    Component {
        id: signedOut
        CardFrame {
            objectName: "shop-membership-signed-out-state"
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(12)
                IconSquare { glyph: AppIcons.membershipCard }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(2)
                    PlainText {
                        Layout.fillWidth: true
                        text: AppLocalizations.membershipStatus
                        font.weight: Font.DemiBold
                        font.pixelSize: ResponsiveLayout.scaledFont(16)
                    }
                    PlainText {
                        Layout.fillWidth: true
                        text: AppLocalizations.loginToContinue
                        color: AppTheme.onSurfaceVariant
                        wrapMode: Text.WordWrap
                        elide: Text.ElideNone
                    }
                }
            }
            AppButton {
                objectName: "shop-membership-sign-in"
                Layout.fillWidth: true
                label: AppLocalizations.signIn
                leadingIcon: AppIcons.signIn
                onClicked: section.loginRequested()
            }
        }
    }

    Component {
        id: loading
        CardFrame {
            objectName: "shop-membership-loading"
            LoadingSpinner {
                Layout.alignment: Qt.AlignHCenter
                size: 24
            }
        }
    }

    Component {
        id: empty
        CardFrame {
            objectName: "shop-membership-empty-state"
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(12)
                IconSquare { glyph: AppIcons.membershipState }
                PlainText {
                    Layout.fillWidth: true
                    text: AppLocalizations.activateMembershipRequired
                    color: AppTheme.onSurfaceVariant
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                }
            }
        }
    }

    Component {
        id: expiredCard
        CardFrame {
            objectName: "shop-membership-card"
            tint: AppTheme.error
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(12)
                IconSquare { glyph: AppIcons.membershipExpired; tint: AppTheme.error }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(2)
                    PlainText {
                        objectName: "shop-membership-title"
                        Layout.fillWidth: true
                        text: info.statusTitle
                        font.weight: Font.DemiBold
                        font.pixelSize: ResponsiveLayout.scaledFont(16)
                    }
                    PlainText {
                        objectName: "shop-membership-end"
                        Layout.fillWidth: true
                        text: info.endLine
                        color: AppTheme.onSurfaceVariant
                    }
                }
                Button {
                    id: renew
                    objectName: "shop-membership-renew"
                    text: AppLocalizations.renewMembership
                    flat: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: text
                    Layout.maximumWidth: ResponsiveLayout.scaled(180)
                    onClicked: {
                        Haptics.tap()
                        section.pressRenew()
                    }
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: PlainText {
                        text: renew.text
                        color: AppTheme.error
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.WordWrap
                        elide: Text.ElideNone
                    }
                    background: Rectangle {
                        radius: ResponsiveLayout.scaledRadius(10)
                        color: AppTheme.alpha(AppTheme.error, renew.down ? 0.16 : renew.hovered ? 0.10 : 0.06)
                        FocusRing { visible: renew.visualFocus }
                    }
                }
            }
        }
    }

    Component {
        id: activeCard
        CardFrame {
            objectName: "shop-membership-card"
            borderWidth: info.trial ? 1.5 : 1
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(12)
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(2)
                    PlainText {
                        objectName: "shop-membership-title"
                        Layout.fillWidth: true
                        text: info.statusTitle
                        font.weight: Font.Bold
                        font.pixelSize: ResponsiveLayout.scaledFont(17)
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                    }
                    PlainText {
                        objectName: "shop-membership-status"
                        Layout.fillWidth: true
                        text: info.statusLabel
                        color: AppTheme.onSurfaceVariant
                    }
                }
                IconSquare { glyph: info.trial ? AppIcons.membershipTrial : AppIcons.membershipActive }
            }
            Rectangle {
                objectName: "shop-membership-progress"
                readonly property real fraction: info.fraction
                Layout.fillWidth: true
                implicitHeight: 3
                radius: 1.5
                color: AppTheme.alpha(AppTheme.primary, 0.15)
                Rectangle {
                    objectName: "shop-membership-progress-fill"
                    anchors.left: parent.left
                    height: parent.height
                    width: parent.width * Math.max(0, Math.min(1, parent.fraction))
                    radius: parent.radius
                    color: AppTheme.primary
                }
            }
            PlainText {
                objectName: "shop-membership-end"
                Layout.fillWidth: true
                text: info.endLine
                color: AppTheme.onSurfaceVariant
            }
            PlainText {
                objectName: "shop-membership-time-left"
                visible: info.timeLeftText !== ""
                Layout.fillWidth: true
                text: info.timeLeftText
                font.weight: Font.Medium
                color: info.timeLeftTone === "error" ? AppTheme.error
                     : info.timeLeftTone === "warning" ? section.warningColor : AppTheme.primary
            }
            Button {
                id: upgrade
                objectName: "shop-membership-upgrade"
                visible: info.trial
                Layout.fillWidth: true
                implicitHeight: ResponsiveLayout.scaled(48)
                text: AppLocalizations.upgradeMembership
                focusPolicy: Qt.StrongFocus
                Accessible.name: text
                onClicked: {
                    Haptics.tap()
                    section.pressUpgrade()
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: ResponsiveLayout.scaled(8)
                        AppIcon {
                            id: upgradeIcon
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: AppIcons.membershipActive
                            color: "white"
                            size: ResponsiveLayout.scaledIcon(16)
                        }
                        PlainText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, upgrade.availableWidth - upgradeIcon.width - parent.spacing)
                            text: upgrade.text
                            color: "white"
                            font.weight: Font.Bold
                        }
                    }
                }
                background: Rectangle {
                    radius: ResponsiveLayout.scaledRadius(12)
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#1565C0" }
                        GradientStop { position: 1; color: "#00838F" }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: "white"
                        opacity: upgrade.down ? 0.16 : upgrade.hovered ? 0.08 : 0
                    }
                    FocusRing { visible: upgrade.visualFocus }
                }
            }
        }
    }
}
