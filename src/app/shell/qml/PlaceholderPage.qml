import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shell

// A page whose screen is not built yet: its title from the catalogue and a
// way back when there is a page below. (The flags its route gave it are the
// screen's to use, never shown as they are.)
Rectangle {
    id: page
    property var entry: ({})
    readonly property string pageName: entry.page || ""
    readonly property var params: entry.params || ({})
    readonly property var titleKeys: ({
        LoginPage: "signIn", RegisterPage: "createAccount", WalletPage: "wallet",
        OrderHistoryPage: "orders", DevicesPage: "devices", ReferralPage: "referral",
        NoticesPage: "notice", SupportPage: "support", AccountPage: "accountInformation",
        DashboardPage: "dashboard", ShopPage: "shop", ProfilePage: "profile"
    })
    objectName: "page-" + (entry.name || "unknown")
    color: AppTheme.surface

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 16
        Text {
            objectName: "page-title"
            Layout.fillWidth: true
            text: AppLocalizations.textOf(page.titleKeys[page.pageName] || "appTitle")
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppTheme.onSurface
            font.pixelSize: 26
            font.weight: Font.Bold
        }
    }
    BackCircleButton {
        objectName: "page-back"
        visible: AppRouter.stack.length > 1 && page.entry.transition !== "none" && page.entry.name !== "shell"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        onClicked: AppRouter.pop()
    }
}
