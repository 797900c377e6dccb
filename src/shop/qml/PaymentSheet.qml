import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// Stand-in for the payment sheet until the payment screen arrives: it shows
// the purchase and closes without a result (the purchase then ends quietly).
ColumnLayout {
    id: root
    objectName: "payment-sheet"

    property var product: ({})
    property real amount: 0
    property real walletBalance: 0
    property int quantity: 1
    property bool isSubscription: false
    property string planName
    property var sheet: null

    implicitHeight: 220
    spacing: 12

    PlainText {
        Layout.fillWidth: true
        Layout.margins: 20
        text: AppLocalizations.amount + ": " + AppIcons.currencyPrefix + (root.amount / 100).toFixed(2)
        color: AppTheme.onSurface
        font.pixelSize: 17
        font.weight: Font.Bold
    }
    Item { Layout.fillHeight: true }
    AppButton {
        objectName: "payment-sheet-close"
        Layout.margins: 20
        primary: false
        label: AppLocalizations.close
        onClicked: if (root.sheet) root.sheet.pop(undefined)
    }
}
