import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test

// The page the sections' tests build: it stands in for the shop page,
// records the sections' requests, claims through the provider and opens the
// share placeholder.
Item {
    id: stage
    width: 960
    height: 900

    property alias pageComponent: pageComponent

    Component {
        id: pageComponent
        Item {
            id: page
            property var api: TestShop.api
            property string lastMove: ""
            property int renews: 0
            property int upgrades: 0
            property var opened: null
            property bool shareRefreshPending: false
            property int messages: 0
            readonly property alias membership: membershipSection
            readonly property alias bonuses: bonusSection
            readonly property alias claimer: claimer

            Rectangle { anchors.fill: parent; color: AppTheme.scaffoldBackground }
            Flickable {
                anchors.fill: parent
                contentHeight: column.implicitHeight + 32
                ColumnLayout {
                    id: column
                    x: 16
                    y: 16
                    width: page.width - 32
                    spacing: 16
                    MembershipSection {
                        id: membershipSection
                        Layout.fillWidth: true
                        api: page.api
                        onRenewRequested: { page.renews++; page.opened = card.upgradePackage() }
                        onUpgradeRequested: { page.upgrades++; page.opened = card.upgradePackage() }
                        onLoginRequested: page.lastMove = "push /login"
                    }
                    BonusSection {
                        id: bonusSection
                        Layout.fillWidth: true
                        api: page.api
                        onClaimRequested: function(name) { claimer.claim(name) }
                        onRegisterRequested: page.lastMove = "push /register"
                        onShareRequested: Sheets.showAppModalSheet(placeholder, page,
                            { contentProperties: { api: page.api, bonus: { name: "share_bonus" }, shareFlagHolder: page } })
                    }
                }
            }
            BonusBoard {
                id: claimer
                api: page.api
                onClaimFinished: function(name, claimed) {
                    page.messages++
                    if (claimed)
                        KorrinMessenger.showSuccess(AppLocalizations.bonusClaimed, page)
                    else
                        KorrinMessenger.showError(AppLocalizations.claimBonusFailed, page)
                }
            }
            Component { id: placeholder; ReferralSharePlaceholder {} }
        }
    }
    KorrinMessengerHost {}
}
