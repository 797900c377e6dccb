import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop

// The payment sheet's content: the header (handle, title of the step, the
// amount), one view per step of the PaymentScreen, and the action bar with
// Cancel and the primary button. It closes through sheet.pop(result): the
// result map after a success, undefined otherwise. Escape runs Cancel.
FocusScope {
    id: root
    objectName: "payment-sheet"

    // The purchase, set by the opener.
    property var product: ({})
    property real amount: 0
    property var walletBalance: undefined
    property int quantity: 1
    property bool isSubscription: false
    property string planName: ""
    // Set by AppModalSheet.
    property var sheet: null
    // The flow; made here unless one is handed in.
    property PaymentScreen screen: null

    readonly property PaymentScreen flow: screen ? screen : ownScreen
    readonly property int state: flow ? flow.state : PaymentScreen.SelectMethod

    implicitHeight: (sheet && sheet.parent ? sheet.parent.height : (parent ? parent.height : 800)) * 0.8
    focus: true

    PaymentScreen {
        id: ownScreen
        product: root.product
        amount: root.amount
        walletBalance: root.walletBalance
        quantity: root.quantity
        isSubscription: root.isSubscription
        planName: root.planName
    }

    Component.onCompleted: {
        if (!screen)
            ownScreen.start()
    }
    Component.onDestruction: {
        if (flow)
            flow.dispose()
    }

    // Brings the promo box into view (a code applied by another path).
    function revealPromo() { selectView.reveal(promoBox) }

    // Keyboard users start on the primary button once the sheet is up, or
    // on the first tile they can choose while it has nothing to do.
    function focusFirst() {
        if (root.state === PaymentScreen.CardInput) {
            cardView.focusFirstEmpty()
            return
        }
        if (primaryButton.enabled) {
            primaryButton.forceActiveFocus()
            return
        }
        for (let i = 0; i < tiles.count; ++i) {
            const tile = tiles.itemAt(i)
            if (tile && tile.enabled) {
                tile.forceActiveFocus()
                return
            }
        }
        cancelButton.forceActiveFocus()
    }
    Connections {
        target: root.sheet
        ignoreUnknownSignals: true
        function onOpened() { root.focusFirst() }
    }

    Connections {
        target: root.flow
        function onCloseRequested(result) {
            if (root.sheet)
                root.sheet.pop(result)
        }
        function onMethodRejected() {
            const context = root.sheet ? root.sheet.parent : root
            if (root.sheet)
                root.sheet.pop(undefined)
            Sheets.showInfoSheet(context, AppLocalizations.paymentMethodUnavailable,
                                 AppLocalizations.comingSoonTitle, "OK")
        }
        function onErrorNotice(message) {
            KorrinMessenger.showError(message, root)
        }
    }

    // The card form takes the keyboard when it comes up; the card data goes
    // with the sheet.
    onStateChanged: {
        if (state === PaymentScreen.CardInput)
            Qt.callLater(cardView.focusFirstEmpty)
    }

    Keys.onEscapePressed: (event) => {
        event.accepted = true
        root.flow.pressCancel()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- header
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: ResponsiveLayout.scaled(16)
            spacing: ResponsiveLayout.scaled(8)
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: ResponsiveLayout.scaled(40)
                height: 4
                radius: 2
                color: AppTheme.primary
            }
            Text {
                objectName: "payment-title"
                Layout.fillWidth: true
                text: root.flow.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: ResponsiveLayout.scaledFont(20)
                font.bold: true
                color: AppTheme.onSurface
                wrapMode: Text.WordWrap
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: ResponsiveLayout.scaled(4)
                Text {
                    text: AppLocalizations.amount + ":"
                    textFormat: Text.PlainText
                    font.pixelSize: ResponsiveLayout.bodyFont()
                    color: AppTheme.onSurfaceVariant
                }
                Text {
                    objectName: "payment-amount"
                    text: root.flow.amountText
                    textFormat: Text.PlainText
                    font.pixelSize: ResponsiveLayout.bodyFont()
                    font.bold: true
                    color: AppTheme.primary
                }
            }
        }

        // ---- body: one view per step
        StackLayout {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.state

            // selectMethod
            ScrollView {
                id: selectView
                objectName: "payment-view-select"
                clip: true
                contentWidth: availableWidth

                // Scrolls so that `item` (a tile or the promo box) is wholly
                // in view.
                function reveal(item) {
                    const flick = selectView.contentItem
                    if (!item || !flick || flick.contentY === undefined)
                        return
                    const top = item.mapToItem(selectColumn, 0, 0).y - ResponsiveLayout.scaled(8)
                    const bottom = top + item.height + ResponsiveLayout.scaled(16)
                    const maxY = Math.max(0, flick.contentHeight - flick.height)
                    if (top < flick.contentY)
                        flick.contentY = Math.max(0, top)
                    else if (bottom > flick.contentY + flick.height)
                        flick.contentY = Math.min(maxY, bottom - flick.height)
                }
                // Keyboard focus below the fold brings its control into view.
                Connections {
                    target: root.Window.window
                    function onActiveFocusItemChanged() {
                        let item = root.Window.window ? root.Window.window.activeFocusItem : null
                        for (let p = item; p; p = p.parent) {
                            if (p === promoBox) {
                                selectView.reveal(promoBox)
                                return
                            }
                            if (p === selectColumn) {
                                selectView.reveal(item)
                                return
                            }
                        }
                    }
                }
                ColumnLayout {
                    id: selectColumn
                    width: parent.width
                    spacing: ResponsiveLayout.scaled(10)
                    Item { Layout.preferredHeight: 1 }
                    Repeater {
                        id: tiles
                        model: root.flow.methods
                        delegate: PaymentMethodTile {
                            Layout.fillWidth: true
                            Layout.leftMargin: ResponsiveLayout.scaled(16)
                            Layout.rightMargin: ResponsiveLayout.scaled(16)
                            onChosen: (id) => root.flow.selectMethod(id)
                        }
                    }
                    PromoBox {
                        id: promoBox
                        visible: root.flow.showPromoBox
                        // The applied lines come into view with their code.
                        onAppliedChanged: Qt.callLater(selectView.reveal, promoBox)
                        flow: root.flow
                        Layout.fillWidth: true
                        Layout.leftMargin: ResponsiveLayout.scaled(16)
                        Layout.rightMargin: ResponsiveLayout.scaled(16)
                        Layout.bottomMargin: ResponsiveLayout.scaled(8)
                    }
                }
            }

            // processing
            Item {
                objectName: "payment-view-processing"
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: ResponsiveLayout.scaled(16)
                    LoadingSpinner { Layout.alignment: Qt.AlignHCenter; size: 40 }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: AppLocalizations.pleaseWait
                        textFormat: Text.PlainText
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.bodyFont()
                    }
                }
            }

            // cardInput
            CardFormView {
                id: cardView
                form: root.flow.cardForm
                onSubmitRequested: {
                    if (primaryButton.enabled)
                        primaryButton.clicked()
                }
            }

            // qrCode
            ScrollView {
                objectName: "payment-view-qr"
                clip: true
                contentWidth: availableWidth
                ColumnLayout {
                    width: parent.width
                    spacing: ResponsiveLayout.scaled(14)
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: ResponsiveLayout.scaled(8)
                        width: ResponsiveLayout.scaled(196)
                        height: width
                        radius: ResponsiveLayout.scaledRadius(12)
                        color: "white"
                        border.width: 1
                        border.color: AppTheme.alpha(AppTheme.onSurface, 0.12)
                        QrCodeItem {
                            objectName: "payment-qr"
                            anchors.centerIn: parent
                            width: ResponsiveLayout.scaled(180)
                            height: width
                            text: root.flow.redirectUrl
                        }
                    }
                    PlainText {
                        objectName: "payment-qr-hint"
                        Layout.fillWidth: true
                        Layout.leftMargin: ResponsiveLayout.scaled(24)
                        Layout.rightMargin: ResponsiveLayout.scaled(24)
                        text: root.flow.qrHint
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        elide: Text.ElideNone
                    }
                    Rectangle {
                        objectName: "payment-cashback"
                        visible: root.flow.cashbackNote.length > 0
                        Layout.fillWidth: true
                        Layout.leftMargin: ResponsiveLayout.scaled(24)
                        Layout.rightMargin: ResponsiveLayout.scaled(24)
                        implicitHeight: cashbackRow.implicitHeight + ResponsiveLayout.scaled(16)
                        radius: ResponsiveLayout.scaledRadius(10)
                        color: AppTheme.alpha("#4CAF50", 0.12)
                        RowLayout {
                            id: cashbackRow
                            anchors.fill: parent
                            anchors.margins: ResponsiveLayout.scaled(8)
                            AppIcon { glyph: AppIcons.gift; color: "#2E7D32" }
                            PlainText {
                                Layout.fillWidth: true
                                text: root.flow.cashbackNote
                                color: AppTheme.dark ? "#A5D6A7" : "#2E7D32"
                                wrapMode: Text.WordWrap
                                elide: Text.ElideNone
                            }
                        }
                    }
                    Row {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: ResponsiveLayout.scaled(8)
                        LoadingSpinner { size: 16 }
                        Text {
                            text: AppLocalizations.waitingForPayment
                            textFormat: Text.PlainText
                            color: AppTheme.onSurfaceVariant
                            font.pixelSize: ResponsiveLayout.smallFont()
                        }
                    }
                }
            }

            // redirecting and polling share the waiting view
            Loader { sourceComponent: waitingView; objectName: "payment-view-redirecting" }
            Loader { sourceComponent: waitingView; objectName: "payment-view-polling" }

            // success
            Item {
                objectName: "payment-view-success"
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: ResponsiveLayout.scaled(16)
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        width: ResponsiveLayout.scaled(80)
                        height: width
                        radius: width / 2
                        color: AppTheme.alpha("#4CAF50", 0.15)
                        AppIcon {
                            anchors.centerIn: parent
                            glyph: AppIcons.check
                            size: ResponsiveLayout.scaledIcon(40)
                            color: "#4CAF50"
                        }
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: AppLocalizations.paymentSuccessful
                        textFormat: Text.PlainText
                        color: AppTheme.dark ? "#81C784" : "#2E7D32"
                        font.bold: true
                        font.pixelSize: ResponsiveLayout.scaledFont(18)
                    }
                }
            }

            // error
            ScrollView {
                objectName: "payment-view-error"
                clip: true
                contentWidth: availableWidth
                ColumnLayout {
                    width: parent.width
                    spacing: ResponsiveLayout.scaled(16)
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: ResponsiveLayout.scaled(24)
                        width: ResponsiveLayout.scaled(80)
                        height: width
                        radius: width / 2
                        color: AppTheme.alpha(AppTheme.error, 0.12)
                        AppIcon {
                            anchors.centerIn: parent
                            glyph: AppIcons.warning
                            size: ResponsiveLayout.scaledIcon(40)
                            color: AppTheme.error
                        }
                    }
                    PlainText {
                        objectName: "payment-error-text"
                        Layout.fillWidth: true
                        Layout.leftMargin: ResponsiveLayout.scaled(24)
                        Layout.rightMargin: ResponsiveLayout.scaled(24)
                        text: root.flow.errorMessage
                        color: AppTheme.error
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        elide: Text.ElideNone
                    }
                }
            }
        }

        // ---- action bar
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppTheme.alpha(AppTheme.onSurface, 0.12)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: ResponsiveLayout.scaled(16)
            spacing: ResponsiveLayout.scaled(12)

            Button {
                id: cancelButton
                objectName: "payment-cancel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: ResponsiveLayout.scaled(52)
                enabled: root.flow.cancelEnabled
                focusPolicy: Qt.StrongFocus
                Accessible.name: root.flow.cancelLabel
                onClicked: root.flow.pressCancel()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: ResponsiveLayout.scaledRadius(14)
                    color: cancelButton.down ? AppTheme.alpha(AppTheme.onSurface, 0.08) : "transparent"
                    border.width: 1
                    border.color: AppTheme.alpha(AppTheme.onSurface, cancelButton.enabled ? 0.35 : 0.15)
                    FocusRing { visible: cancelButton.visualFocus }
                }
                contentItem: Item {
                    LoadingSpinner {
                        anchors.centerIn: parent
                        visible: root.flow.isBusy
                        size: 18
                    }
                    Text {
                        anchors.fill: parent
                        visible: !root.flow.isBusy
                        text: root.flow.cancelLabel
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        font.pixelSize: ResponsiveLayout.bodyFont()
                        color: AppTheme.alpha(AppTheme.onSurface, cancelButton.enabled ? 1 : 0.4)
                    }
                }
            }

            Button {
                id: primaryButton
                objectName: "payment-primary"
                focus: true
                Layout.fillWidth: true
                Layout.preferredWidth: 2
                implicitHeight: ResponsiveLayout.scaled(52)
                enabled: root.flow.primaryEnabled
                focusPolicy: Qt.StrongFocus
                Accessible.name: root.flow.primaryLabel
                onClicked: {
                    Haptics.tap()
                    root.flow.pressPrimary()
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: ResponsiveLayout.scaledRadius(14)
                    color: primaryButton.enabled ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.12)
                    FocusRing { visible: primaryButton.visualFocus }
                }
                contentItem: Text {
                    text: root.flow.primaryLabel
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.bold: true
                    font.pixelSize: ResponsiveLayout.bodyFont()
                    color: primaryButton.enabled ? AppTheme.onPrimary : AppTheme.alpha(AppTheme.onSurface, 0.5)
                }
            }
        }
    }

    Component {
        id: waitingView
        Item {
            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - ResponsiveLayout.scaled(48)
                spacing: ResponsiveLayout.scaled(12)
                LoadingSpinner { Layout.alignment: Qt.AlignHCenter; size: 40 }
                Text {
                    Layout.fillWidth: true
                    text: root.state === PaymentScreen.Redirecting ? AppLocalizations.completePaymentInBrowser
                                                                   : AppLocalizations.confirmingYourPayment
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.bold: true
                    font.pixelSize: ResponsiveLayout.bodyFont()
                    color: AppTheme.onSurface
                }
                Text {
                    Layout.fillWidth: true
                    text: AppLocalizations.mayTakeAMoment
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.pixelSize: ResponsiveLayout.smallFont()
                    color: AppTheme.onSurfaceVariant
                }
                Text {
                    objectName: "payment-next-check"
                    Layout.fillWidth: true
                    text: AppLocalizations.nextCheckIn(root.flow.countdownSeconds)
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: ResponsiveLayout.smallFont()
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
    }
}
