import QtQuick
import Lumvaren.Ui
import Lumvaren.Shop

// The small host page the payment sheet opens over, as the shop opens it.
Item {
    id: stage
    width: 960
    height: 860

    property alias hostPage: hostPage

    Component {
        id: hostPage
        Item {
            id: page
            objectName: "payment-host"
            width: stage.width
            height: stage.height
            property var result: "open"
            property var popup: null
            Rectangle { anchors.fill: parent; color: AppTheme.surface }
            function openSheet(screen) {
                popup = Sheets.showAppModalSheet(sheetContent, page, {
                    isDismissible: false,
                    enableDrag: false,
                    contentProperties: { amount: 1234, walletBalance: 500, quantity: 1, isSubscription: false,
                                         product: { id: "p" }, planName: "", screen: screen }
                })
                popup.finished.connect(function(r) { page.result = r; page.popup = null })
            }
        }
    }
    Component { id: sheetContent; PaymentSheet {} }
    KorrinMessengerHost {}
}
