import QtQuick
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// Placed once in the window: opens the referral share sheet when the shop
// asks for it, and shows the desktop share service's panel for every share.
// A panel closed without an action ends its share as dismissed; a save
// that fails is told over the panel.
Item {
    id: host
    objectName: "referral-share-host"

    property var panels: ({})

    Connections {
        target: ReferralSharing
        function onShareSheetRequested(bonus) {
            Sheets.showAppModalSheet(shareViewComponent, host, { contentProperties: { bonus: bonus || ({}) } })
        }
    }
    Connections {
        target: ReferralSharing.shareService
        function onPanelRequested(id, text, hasImage, fileName) {
            const service = ReferralSharing.shareService
            const popup = Sheets.showAppModalSheet(panelComponent, host, {
                contentProperties: { service: service, shareId: id, text: text, hasImage: hasImage, fileName: fileName }
            })
            if (!popup) {
                service.close(id)
                return
            }
            host.panels[id] = popup
            popup.finished.connect(function() {
                delete host.panels[id]
                service.close(id)
            })
        }
        function onPanelClosed(id) {
            const popup = host.panels[id]
            if (popup)
                popup.pop(undefined)
        }
        function onSaveFailed(id, why) {
            KorrinMessenger.showError("Failed to save: " + why, host)
        }
    }

    Component {
        id: shareViewComponent
        ReferralShareView {}
    }
    Component {
        id: panelComponent
        SharePanel {}
    }
}
