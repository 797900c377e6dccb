import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop

// Stands in for the referral share sheet until it exists: its one button
// plays a share that went through. Like the real sheet it then marks that
// the user shared into another app (so the shop reloads its bonuses on the
// next return), claims the bonus named in `bonus` ("share_bonus" without
// one), tells the outcome and closes.
Item {
    id: root
    objectName: "referral-share-placeholder"

    // Set by the sheet that shows this content.
    property var sheet: null
    property var api: null
    property var bonus: ({})
    // An object with a writable `shareRefreshPending` (the shop screen), or null.
    property var shareFlagHolder: null

    signal shared(string name, bool claimed)

    implicitWidth: 390
    implicitHeight: column.implicitHeight + ResponsiveLayout.scaled(48)

    function playShare() {
        if (claimer.claiming)
            return
        if (root.shareFlagHolder)
            root.shareFlagHolder.shareRefreshPending = true
        claimer.claim(root.bonus && root.bonus.name ? root.bonus.name : "share_bonus")
    }

    BonusBoard {
        id: claimer
        api: root.api
        onClaimFinished: function(name, claimed) {
            if (claimed)
                KorrinMessenger.showSuccess(AppLocalizations.bonusClaimed, root)
            else
                KorrinMessenger.showError(AppLocalizations.claimBonusFailed, root)
            root.shared(name, claimed)
            if (root.sheet)
                root.sheet.pop(claimed)
        }
    }

    ColumnLayout {
        id: column
        x: ResponsiveLayout.scaled(24)
        y: ResponsiveLayout.scaled(24)
        width: root.width - 2 * ResponsiveLayout.scaled(24)
        spacing: ResponsiveLayout.scaled(16)

        PlainText {
            Layout.fillWidth: true
            text: AppLocalizations.shareVia
            font.weight: Font.Bold
            font.pixelSize: ResponsiveLayout.scaledFont(18)
        }
        AppButton {
            objectName: "referral-share-placeholder-share"
            Layout.fillWidth: true
            label: AppLocalizations.share
            leadingIcon: AppIcons.send
            enabled: !claimer.claiming
            onClicked: root.playShare()
        }
    }
}
