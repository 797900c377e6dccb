import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop

// The bonuses of the shop's bonus frame: a spinner card while they load, the
// no-bonuses text, or one card per bonus. Signed in, an available card claims
// its bonus (the share bonus opens its detail sheet first); claimed and
// locked cards are dimmed and ignore taps. Signed out, every card invites to
// register. The page answers the three signals.
Item {
    id: section
    objectName: "shop-bonus-section"

    // The ApiProvider.
    property var api: null

    signal claimRequested(string name)
    signal registerRequested()
    signal shareRequested()

    readonly property alias board: bonuses

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    BonusBoard {
        id: bonuses
        api: section.api
    }

    function tapCard(row) {
        if (!TapGuard.allow("bonus_card_" + row.name, 500))
            return
        if (!bonuses.signedIn)
            section.registerRequested()
        else if (row.isShare)
            section.showBonusDetails(row)
        else
            section.claimRequested(row.name)
    }

    // The share bonus's detail sheet; its share button closes it and asks
    // the page for the referral share sheet.
    function showBonusDetails(row) {
        return Sheets.showActionSheet(detailBody, section, detailAction, AppIcons.send, row.title,
                                      { accentColor: row.accent,
                                        bodyProperties: { bonus: row },
                                        actionProperties: { bonus: row } })
    }

    Component {
        id: detailBody
        ShareBonusDetailSheet {}
    }
    Component {
        id: detailAction
        AppButton {
            objectName: "shop-bonus-detail-share"
            property var sheet: null
            property var bonus: ({})
            label: AppLocalizations.share
            leadingIcon: AppIcons.send
            colorOverride: bonus.accent || "transparent"
            onClicked: {
                Haptics.tap()
                if (sheet)
                    sheet.pop(true)
                section.shareRequested()
            }
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: ResponsiveLayout.scaled(12)

        SurfaceCard {
            objectName: "shop-bonus-loading"
            visible: bonuses.loading
            Layout.fillWidth: true
            LoadingSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 24
            }
        }
        SurfaceCard {
            objectName: "shop-bonus-empty"
            visible: !bonuses.loading && bonuses.cards.count === 0
            Layout.fillWidth: true
            PlainText {
                width: parent.width
                text: AppLocalizations.noBonusesAvailable
                color: AppTheme.onSurfaceVariant
                horizontalAlignment: Text.AlignHCenter
            }
        }
        Repeater {
            model: bonuses.cards
            delegate: BonusCard {
                Layout.fillWidth: true
                row: modelData
                onActivated: section.tapCard(row)
            }
        }
    }

    component Chip: Rectangle {
        property var glyph
        property string label
        property color tint
        objectName: "shop-bonus-chip"
        implicitWidth: chipRow.implicitWidth + ResponsiveLayout.scaled(16)
        implicitHeight: chipRow.implicitHeight + ResponsiveLayout.scaled(8)
        radius: height / 2
        color: AppTheme.alpha(tint, 0.12)
        RowLayout {
            id: chipRow
            anchors.centerIn: parent
            spacing: ResponsiveLayout.scaled(6)
            AppIcon { glyph: parent.parent.glyph; color: parent.parent.tint; size: ResponsiveLayout.scaledIcon(12) }
            PlainText {
                objectName: "shop-bonus-chip-label"
                text: parent.parent.label
                color: parent.parent.tint
                font.weight: Font.DemiBold
                font.pixelSize: ResponsiveLayout.scaledFont(12)
            }
        }
    }

    component BonusCard: AbstractButton {
        id: card
        property var row: ({})
        signal activated()
        readonly property bool invite: row.state === "invite"
        readonly property bool available: row.state === "available"
        readonly property color accent: row.accent || AppTheme.primary
        readonly property real dim: row.state === "claimed" ? 0.7 : row.state === "locked" ? 0.5 : 1
        readonly property var kindGlyph: row.state === "claimed" ? AppIcons.check
                                       : row.isWelcome ? AppIcons.gift : row.isShare ? AppIcons.send : AppIcons.medal

        objectName: "shop-bonus-" + row.name
        enabled: invite || available
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: row.title
        implicitHeight: body.implicitHeight + 2 * pad
        readonly property real pad: ResponsiveLayout.scaled(16)
        onClicked: {
            Haptics.tap()
            card.activated()
        }
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        background: Rectangle {
            radius: ResponsiveLayout.scaledRadius(16)
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.alpha(card.accent, card.enabled ? 0.35 : 0.18)
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: card.accent
                opacity: card.down ? 0.10 : card.hovered && card.enabled ? 0.04 : 0
            }
            FocusRing { visible: card.visualFocus }
        }

        contentItem: Item {}

        ColumnLayout {
            id: body
            x: card.pad
            y: card.pad
            width: card.width - 2 * card.pad
            spacing: ResponsiveLayout.scaled(10)

            Chip {
                tint: card.accent
                glyph: card.invite ? (card.row.isWelcome ? AppIcons.gift : AppIcons.send)
                     : card.available ? (card.row.isShare ? AppIcons.send : AppIcons.gift)
                     : card.row.state === "claimed" ? AppIcons.check : AppIcons.lock
                label: card.invite ? (card.row.isWelcome ? AppLocalizations.instantOnSignup : AppLocalizations.share)
                     : card.available ? (card.row.isShare ? AppLocalizations.share : AppLocalizations.claimNow)
                     : card.row.state === "claimed" ? AppLocalizations.claimed : AppLocalizations.bonusLocked
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(12)
                Rectangle {
                    objectName: "shop-bonus-icon"
                    implicitWidth: ResponsiveLayout.scaled(48)
                    implicitHeight: implicitWidth
                    radius: width / 2
                    color: AppTheme.alpha(card.accent, 0.14)
                    opacity: card.dim
                    border.width: card.available || card.invite ? 2 : 0
                    border.color: AppTheme.alpha(card.accent, 0.30)
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: card.kindGlyph
                        color: card.accent
                        size: ResponsiveLayout.scaledIcon(20)
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(6)
                    PlainText {
                        objectName: "shop-bonus-title"
                        Layout.fillWidth: true
                        text: card.row.title
                        font.weight: Font.DemiBold
                        font.pixelSize: ResponsiveLayout.scaledFont(16)
                    }
                    Rectangle {
                        objectName: "shop-bonus-reward"
                        readonly property string text: reward.text
                        opacity: card.dim
                        Layout.preferredWidth: reward.implicitWidth + ResponsiveLayout.scaled(16)
                        Layout.maximumWidth: parent.width
                        implicitHeight: reward.implicitHeight + ResponsiveLayout.scaled(6)
                        radius: height / 2
                        color: AppTheme.alpha(card.accent, 0.14)
                        PlainText {
                            id: reward
                            anchors.fill: parent
                            anchors.leftMargin: ResponsiveLayout.scaled(8)
                            anchors.rightMargin: ResponsiveLayout.scaled(8)
                            verticalAlignment: Text.AlignVCenter
                            text: card.row.rewardText
                            color: card.accent
                            font.weight: Font.DemiBold
                            font.pixelSize: ResponsiveLayout.scaledFont(13)
                        }
                    }
                }
                AppIcon {
                    visible: card.available
                    glyph: card.row.isShare ? AppIcons.send : AppIcons.chevronRight
                    color: card.accent
                    size: ResponsiveLayout.scaledIcon(16)
                    rotation: !card.row.isShare && card.LayoutMirroring.enabled ? 180 : 0
                }
            }
            PlainText {
                objectName: "shop-bonus-description"
                visible: card.invite
                Layout.fillWidth: true
                text: card.row.isShare ? AppLocalizations.signUpShareToClaim : AppLocalizations.signUpForBonus
                color: AppTheme.onSurfaceVariant
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
            }
            Rectangle {
                objectName: "shop-bonus-register-bar"
                visible: card.invite
                Layout.fillWidth: true
                implicitHeight: ResponsiveLayout.scaled(44)
                radius: ResponsiveLayout.scaledRadius(12)
                color: card.accent
                RowLayout {
                    anchors.centerIn: parent
                    spacing: ResponsiveLayout.scaled(8)
                    AppIcon { glyph: card.row.isShare ? AppIcons.send : AppIcons.userPlus; color: "white"; size: ResponsiveLayout.scaledIcon(16) }
                    PlainText { text: AppLocalizations.getStartedFree; color: "white"; font.weight: Font.Bold }
                }
            }
        }
    }
}
