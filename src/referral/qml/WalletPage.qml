import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The wallet: the balance card (with the clearing breakdown while part of it
// clears) and its withdraw button, the income and expense filter, and the
// transaction list with a details sheet per transaction.
Rectangle {
    id: page
    objectName: "page-wallet"

    property var entry: ({})
    readonly property alias screen: wallet
    // The open withdrawal sheet, while one is open.
    property var withdrawalSheet: null
    // The last details or information sheet opened.
    property var lastSheet: null

    color: AppTheme.surface

    // Sheets opened from the page go with it.
    Component.onDestruction: {
        if (withdrawalSheet)
            withdrawalSheet.pop()
        if (lastSheet)
            lastSheet.pop()
    }

    WalletScreen {
        id: wallet
        view: page
        Component.onCompleted: pressReload()
        onWithdrawalFormChanged: page.followForm()
    }

    // The sheet follows the form: it opens with it and closes when it goes
    // (a withdrawal accepted); a sheet the user closed drops the form.
    function followForm() {
        if (wallet.withdrawalForm && !withdrawalSheet) {
            const sheet = Sheets.showAppModalSheet(withdrawalComponent, page,
                                                   { contentProperties: { form: wallet.withdrawalForm } })
            if (!sheet)
                return
            withdrawalSheet = sheet
            sheet.finished.connect(function() {
                if (page.withdrawalSheet === sheet)
                    page.withdrawalSheet = null
                wallet.closeWithdrawal()
            })
        } else if (!wallet.withdrawalForm && withdrawalSheet) {
            const open = withdrawalSheet
            withdrawalSheet = null
            open.pop()
        }
    }
    Component {
        id: withdrawalComponent
        WithdrawalSheet {}
    }

    function showDetails(row) {
        Haptics.tap()
        wallet.showDetails(row)
        const d = wallet.details
        const sheet = Sheets.showActionSheet(detailsBody, page, detailsAction, AppIcons.receipt,
                                             AppLocalizations.transactionDetails,
                                             { accentColor: d.positive ? "#4CAF50" : "#F44336",
                                               bodyProperties: { details: d } })
        if (sheet)
            sheet.finished.connect(function() { wallet.closeDetails() })
        lastSheet = sheet
        return sheet
    }

    // One amount of the breakdown; the available one stands out.
    component BreakdownRow: RowLayout {
        property string key
        property string label
        property string value
        property bool strong: false
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: parent.label
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, parent.strong ? 1 : 0.8)
            font.weight: parent.strong ? Font.Bold : Font.Normal
        }
        Text {
            objectName: "wallet-breakdown-" + parent.key
            text: parent.value
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, parent.strong ? 1 : 0.8)
            font.weight: parent.strong ? Font.Bold : Font.Normal
        }
    }

    function showClearingInfo() {
        Haptics.tap()
        lastSheet = Sheets.showInfoSheet(page, AppLocalizations.commissionCreditHint, AppLocalizations.commissionBalance)
        return lastSheet
    }

    ResponsiveRefreshPage {
        id: body
        anchors.fill: parent
        spacing: ResponsiveLayout.scaled(16)
        refreshOperation: function() { wallet.pressReload() }

        RowLayout {
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(12)
            BackCircleButton {
                objectName: "wallet-back"
                onClicked: wallet.goBack()
            }
            Text {
                Layout.fillWidth: true
                text: AppLocalizations.wallet
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.onSurface
                font.pixelSize: ResponsiveLayout.scaledFont(24)
                font.weight: Font.Bold
            }
            AbstractButton {
                id: refreshButton
                objectName: "wallet-refresh"
                implicitWidth: ResponsiveLayout.scaled(40)
                implicitHeight: implicitWidth
                focusPolicy: Qt.StrongFocus
                Accessible.name: AppLocalizations.refresh
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.refresh
                onClicked: wallet.pressReload()
                Keys.onReturnPressed: wallet.pressReload()
                contentItem: AppIcon { glyph: AppIcons.refresh; color: AppTheme.onSurface }
                background: Item { FocusRing { visible: refreshButton.visualFocus } }
            }
        }

        // The balance card.
        Rectangle {
            id: card
            objectName: "wallet-balance-card"
            width: body.contentWidth
            implicitHeight: cardColumn.implicitHeight + 2 * ResponsiveLayout.scaled(20)
            radius: ResponsiveLayout.scaledRadius(20)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#0F766E" }
                GradientStop { position: 1.0; color: "#15803D" }
            }
            ColumnLayout {
                id: cardColumn
                anchors.fill: parent
                anchors.margins: ResponsiveLayout.scaled(20)
                spacing: ResponsiveLayout.scaled(10)
                RowLayout {
                    spacing: ResponsiveLayout.scaled(10)
                    Rectangle {
                        implicitWidth: ResponsiveLayout.scaled(40)
                        implicitHeight: implicitWidth
                        radius: width / 2
                        color: Qt.rgba(1, 1, 1, 0.2)
                        AppIcon { anchors.centerIn: parent; glyph: AppIcons.wallet; color: "white" }
                    }
                    PlainText {
                        objectName: "wallet-id"
                        visible: wallet.walletId !== ""
                        Layout.fillWidth: true
                        text: wallet.walletId
                        elide: Text.ElideRight
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.family: "monospace"
                        font.pixelSize: ResponsiveLayout.scaledFont(10)
                    }
                    Item { visible: wallet.walletId === ""; Layout.fillWidth: true }
                    Text {
                        objectName: "wallet-currency"
                        text: wallet.currencyCode
                        textFormat: Text.PlainText
                        color: "white"
                        font.weight: Font.Bold
                    }
                }
                Text {
                    text: AppLocalizations.currentBalance
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                Text {
                    objectName: "wallet-balance"
                    Layout.fillWidth: true
                    text: wallet.balanceText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: ResponsiveLayout.scaledFont(34)
                    font.weight: Font.Bold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 12
                }
                // The breakdown, while part of the balance clears.
                Button {
                    id: breakdown
                    objectName: "wallet-breakdown"
                    visible: wallet.showBreakdown
                    Layout.fillWidth: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: AppLocalizations.commissionBalance
                    padding: ResponsiveLayout.scaled(12)
                    onClicked: page.showClearingInfo()
                    Keys.onReturnPressed: page.showClearingInfo()
                    background: Rectangle {
                        radius: ResponsiveLayout.scaledRadius(12)
                        color: Qt.rgba(1, 1, 1, breakdown.hovered ? 0.2 : 0.14)
                        FocusRing { visible: breakdown.visualFocus; border.color: "white" }
                    }
                    contentItem: ColumnLayout {
                        spacing: ResponsiveLayout.scaled(6)
                        RowLayout {
                            Text {
                                Layout.fillWidth: true
                                text: AppLocalizations.commissionBalance
                                textFormat: Text.PlainText
                                color: "white"
                                font.weight: Font.DemiBold
                            }
                            AppIcon { glyph: AppIcons.info; color: "white" }
                        }
                        BreakdownRow { key: "total"; label: AppLocalizations.total; value: wallet.balanceText }
                        BreakdownRow { key: "clearing"; label: AppLocalizations.clearing; value: wallet.clearingText }
                        BreakdownRow { key: "available"; label: AppLocalizations.availableLabel; value: wallet.availableText; strong: true }
                    }
                }
                Button {
                    id: withdrawButton
                    objectName: "wallet-withdraw"
                    Layout.fillWidth: true
                    implicitHeight: ResponsiveLayout.scaled(48)
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: AppLocalizations.withdrawAction
                    onClicked: wallet.pressWithdraw()
                    Keys.onReturnPressed: wallet.pressWithdraw()
                    background: Rectangle {
                        radius: ResponsiveLayout.scaledRadius(12)
                        color: Qt.rgba(1, 1, 1, withdrawButton.down ? 0.25 : withdrawButton.hovered ? 0.15 : 0)
                        border.width: 1.5
                        border.color: "white"
                        FocusRing { visible: withdrawButton.visualFocus; border.color: "white" }
                    }
                    contentItem: RowLayout {
                        spacing: ResponsiveLayout.scaled(8)
                        Item { Layout.fillWidth: true }
                        AppIcon { glyph: AppIcons.withdraw; color: "white" }
                        Text {
                            text: AppLocalizations.withdrawAction
                            textFormat: Text.PlainText
                            color: "white"
                            font.weight: Font.Bold
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }
        }

        // The filter chips.
        RowLayout {
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(8)
            WalletFilterChip {
                objectName: "wallet-filter-all"
                Layout.fillWidth: true
                label: AppLocalizations.all
                selected: wallet.filter === "all"
                onTapped: wallet.selectFilter("all")
            }
            WalletFilterChip {
                objectName: "wallet-filter-credit"
                Layout.fillWidth: true
                label: AppLocalizations.income
                selected: wallet.filter === "credit"
                onTapped: wallet.selectFilter("credit")
            }
            WalletFilterChip {
                objectName: "wallet-filter-debit"
                Layout.fillWidth: true
                label: AppLocalizations.expense
                selected: wallet.filter === "debit"
                onTapped: wallet.selectFilter("debit")
            }
        }

        // The list: a spinner while the session loads, the empty state, or the tiles.
        LoadingSpinner {
            objectName: "wallet-loading"
            visible: wallet.isLoading
            x: (body.contentWidth - width) / 2
            size: 48
            strokeWidth: 3.5
        }
        ColumnLayout {
            objectName: "wallet-empty"
            visible: !wallet.isLoading && wallet.transactions.count === 0
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(8)
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: ResponsiveLayout.scaled(24)
                glyph: AppIcons.receipt
                size: 56
                color: AppTheme.alpha(AppTheme.onSurface, 0.3)
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.noTransactionsFound
                textFormat: Text.PlainText
                color: AppTheme.alpha(AppTheme.onSurface, 0.5)
            }
        }
        Column {
            visible: !wallet.isLoading && wallet.transactions.count > 0
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(8)
            Repeater {
                model: wallet.transactions
                delegate: WalletTransactionTile {
                    required property int index
                    required property string iconName
                    required property color tint
                    required property string title
                    required property string subtitle
                    required property string amountText
                    objectName: "wallet-transaction-" + index
                    width: parent.width
                    glyph: AppIcons[iconName]
                    accent: tint
                    titleText: title
                    subtitleText: subtitle
                    amount: amountText
                    onTapped: page.showDetails(index)
                }
            }
        }
    }

    Component {
        id: detailsBody
        Flickable {
            objectName: "wallet-details"
            property var sheet: null
            property var details: ({})
            contentHeight: detailsColumn.implicitHeight
            clip: true
            ColumnLayout {
                id: detailsColumn
                width: parent.width
                spacing: ResponsiveLayout.scaled(12)
                SectionCard {
                    Layout.fillWidth: true
                    Layout.margins: ResponsiveLayout.scaled(16)
                    title: AppLocalizations.transactionDetails
                    InfoRow { objectName: "wallet-details-id"; label: AppLocalizations.transactionId; valueText: details.transactionId || "" }
                    InfoRow { objectName: "wallet-details-type"; label: AppLocalizations.type; valueText: details.type || "" }
                    InfoRow { objectName: "wallet-details-status"; label: AppLocalizations.status; valueText: details.status || "" }
                    InfoRow { objectName: "wallet-details-created"; label: AppLocalizations.created; valueText: details.created || "" }
                }
                SectionCard {
                    Layout.fillWidth: true
                    Layout.leftMargin: ResponsiveLayout.scaled(16)
                    Layout.rightMargin: ResponsiveLayout.scaled(16)
                    title: AppLocalizations.payment
                    InfoRow { objectName: "wallet-details-amount"; label: AppLocalizations.amount; valueText: details.amount || "" }
                    InfoRow { objectName: "wallet-details-reason"; label: AppLocalizations.reason; valueText: details.reason || "" }
                }
            }
        }
    }
    Component {
        id: detailsAction
        SheetCloseButton { objectName: "wallet-details-close" }
    }
}
