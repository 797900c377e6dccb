import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop

// The user's orders: how many and what was paid, the status filter, one
// card per order (made only when it comes into view), an order's details
// and the cancellation of a pending order.
Rectangle {
    id: page
    objectName: "page-orders"

    property var entry: ({})
    readonly property alias screen: orders
    // The cards' entrance, run once after the first frame: cards made later
    // (another filter, a refresh) are there at once.
    property real listProgress: 0
    readonly property real contentWidth: PageLayout.refreshPageContentWidth(width)

    color: AppTheme.scaffoldBackground

    OrderHistoryScreen {
        id: orders
        view: page
    }
    NumberAnimation {
        id: listEntrance
        target: page
        property: "listProgress"
        from: 0
        to: 1
        duration: 1200
    }
    Component.onCompleted: Qt.callLater(function() {
        orders.startRefresh()
        listEntrance.start()
    })

    // Without the account's state there is nothing to show.
    ColumnLayout {
        objectName: "orders-unavailable"
        anchors.centerIn: parent
        visible: !orders.hasApi
        AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: AppIcons.warning; size: 48; color: AppTheme.alpha(AppTheme.onSurface, 0.3) }
        Text {
            text: AppLocalizations.serviceUnavailable
            textFormat: Text.PlainText
            color: AppTheme.onSurfaceVariant
        }
    }

    EntranceTransition {
        anchors.fill: parent
        visible: orders.hasApi

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.topMargin: ResponsiveLayout.scaled(16)
            spacing: ResponsiveLayout.scaled(14)

            // Header: back, title, and the refresh button or the spinner.
            RowLayout {
                Layout.fillWidth: false
                Layout.preferredWidth: page.contentWidth
                Layout.maximumWidth: page.contentWidth
                Layout.alignment: Qt.AlignHCenter
                spacing: ResponsiveLayout.scaled(12)
                BackCircleButton {
                    objectName: "orders-back"
                    onClicked: orders.back()
                }
                Text {
                    Layout.fillWidth: true
                    text: AppLocalizations.orders
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppTheme.onSurface
                    font.pixelSize: ResponsiveLayout.scaledFont(24)
                    font.weight: Font.Bold
                }
                LoadingSpinner {
                    objectName: "orders-spinner"
                    visible: orders.isLoading
                    size: 20
                }
                AbstractButton {
                    id: refreshButton
                    objectName: "orders-refresh"
                    visible: !orders.isLoading
                    implicitWidth: ResponsiveLayout.scaled(40)
                    implicitHeight: implicitWidth
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: AppLocalizations.refresh
                    ToolTip.visible: hovered
                    ToolTip.text: AppLocalizations.refresh
                    onClicked: orders.startRefresh()
                    Keys.onReturnPressed: orders.startRefresh()
                    contentItem: AppIcon { glyph: AppIcons.refresh; color: AppTheme.onSurface }
                    background: Item { FocusRing { visible: refreshButton.visualFocus } }
                }
            }

            // Summary: the number of orders and what the paid ones cost.
            Rectangle {
                objectName: "orders-summary"
                Layout.preferredWidth: page.contentWidth
                Layout.alignment: Qt.AlignHCenter
                implicitHeight: summaryRow.implicitHeight + 2 * ResponsiveLayout.scaled(16)
                radius: ResponsiveLayout.scaledRadius(16)
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.outline, 0.2)
                RowLayout {
                    id: summaryRow
                    anchors.fill: parent
                    anchors.margins: ResponsiveLayout.scaled(16)
                    spacing: ResponsiveLayout.scaled(16)
                    Rectangle {
                        implicitWidth: ResponsiveLayout.scaled(48)
                        implicitHeight: implicitWidth
                        radius: ResponsiveLayout.scaledRadius(12)
                        color: AppTheme.alpha(AppTheme.primary, 0.12)
                        AppIcon { anchors.centerIn: parent; glyph: AppIcons.cart; color: AppTheme.primary; size: 22 }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Text {
                            objectName: "orders-count"
                            text: orders.orderCount
                            textFormat: Text.PlainText
                            color: AppTheme.primary
                            font.pixelSize: ResponsiveLayout.scaledFont(22)
                            font.weight: Font.Bold
                        }
                        Text {
                            Layout.fillWidth: true
                            text: AppLocalizations.totalOrders
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: AppTheme.onSurfaceVariant
                        }
                    }
                    Rectangle {
                        implicitWidth: 1
                        Layout.fillHeight: true
                        color: AppTheme.alpha(AppTheme.outline, 0.3)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Text {
                            objectName: "orders-total"
                            text: orders.totalText
                            textFormat: Text.PlainText
                            color: AppTheme.dark ? "#81C784" : "#2E7D32"
                            font.pixelSize: ResponsiveLayout.scaledFont(22)
                            font.weight: Font.Bold
                        }
                        Text {
                            Layout.fillWidth: true
                            text: AppLocalizations.totalSpent
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: AppTheme.onSurfaceVariant
                        }
                    }
                }
            }

            // The status filter.
            Rectangle {
                id: filterBar
                Layout.preferredWidth: page.contentWidth
                Layout.alignment: Qt.AlignHCenter
                // Room inside the clip for a chip's focus ring.
                readonly property real ringRoom: PageLayout.focusRingGap
                implicitHeight: chips.implicitHeight + 2 * (ResponsiveLayout.scaled(6) - ringRoom)
                radius: ResponsiveLayout.scaledRadius(16)
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.outline, 0.2)
                Flickable {
                    anchors.fill: parent
                    anchors.margins: ResponsiveLayout.scaled(6) - filterBar.ringRoom
                    contentWidth: chips.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Row {
                        id: chips
                        padding: filterBar.ringRoom
                        spacing: ResponsiveLayout.scaled(6)
                        OrderFilterChip {
                            objectName: "orders-filter-all"
                            label: AppLocalizations.all
                            count: orders.orderCount
                            selected: orders.filter === "all"
                            onClicked: page.chooseFilter("all")
                        }
                        OrderFilterChip {
                            objectName: "orders-filter-completed"
                            label: AppLocalizations.completed
                            count: orders.completedCount
                            selected: orders.filter === "completed"
                            onClicked: page.chooseFilter("completed")
                        }
                        OrderFilterChip {
                            objectName: "orders-filter-pending"
                            label: AppLocalizations.pending
                            count: orders.pendingCount
                            selected: orders.filter === "pending"
                            onClicked: page.chooseFilter("pending")
                        }
                    }
                }
            }

            // The list area: exactly one of loading, error, empty, list.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                LoadingSpinner {
                    objectName: "orders-loading"
                    anchors.centerIn: parent
                    visible: orders.listState === "loading"
                    size: 32
                }

                ColumnLayout {
                    objectName: "orders-error"
                    visible: orders.listState === "error"
                    anchors.centerIn: parent
                    width: Math.min(page.contentWidth, ResponsiveLayout.scaled(420))
                    spacing: ResponsiveLayout.scaled(12)
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: ResponsiveLayout.scaled(72)
                        implicitHeight: implicitWidth
                        radius: width / 2
                        color: AppTheme.alpha(AppTheme.error, 0.1)
                        AppIcon { anchors.centerIn: parent; glyph: AppIcons.error; size: 32; color: AppTheme.error }
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: AppLocalizations.somethingWentWrong
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurface
                        font.weight: Font.Bold
                        font.pixelSize: ResponsiveLayout.scaledFont(18)
                    }
                    PlainText {
                        objectName: "orders-error-text"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        elide: Text.ElideNone
                        text: orders.loadError
                        color: AppTheme.onSurfaceVariant
                    }
                    AppButton {
                        objectName: "orders-retry"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillWidth: false
                        implicitWidth: ResponsiveLayout.scaled(180)
                        leadingIcon: AppIcons.refresh
                        label: AppLocalizations.retry
                        onClicked: orders.startRetry()
                    }
                }

                ColumnLayout {
                    objectName: "orders-empty"
                    visible: orders.listState === "empty"
                    anchors.centerIn: parent
                    width: Math.min(page.contentWidth, ResponsiveLayout.scaled(420))
                    spacing: ResponsiveLayout.scaled(10)
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: ResponsiveLayout.scaled(96)
                        implicitHeight: implicitWidth
                        radius: width / 2
                        color: AppTheme.alpha(AppTheme.primary, 0.1)
                        AppIcon { anchors.centerIn: parent; glyph: AppIcons.document; size: 40; color: AppTheme.alpha(AppTheme.primary, 0.7) }
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: AppLocalizations.noOrdersFound
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurface
                        font.weight: Font.Bold
                        font.pixelSize: ResponsiveLayout.scaledFont(18)
                    }
                    Text {
                        objectName: "orders-empty-text"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: orders.emptyText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurfaceVariant
                    }
                }

                PullToRefreshView {
                    anchors.fill: parent
                    visible: orders.listState === "list"
                    // Ends when the page's load does.
                    refreshOperation: function() {
                        return new Promise(function(resolve) {
                            function done() {
                                orders.refreshFinished.disconnect(done)
                                resolve()
                            }
                            orders.refreshFinished.connect(done)
                            orders.startRefresh()
                        })
                    }

                    ListView {
                        id: list
                        objectName: "orders-list"
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: orders.cards
                        spacing: ResponsiveLayout.scaled(12)
                        // At least the room the first card's focus ring
                        // takes above it, inside the clip.
                        topMargin: Math.max(ResponsiveLayout.scaled(2), PageLayout.focusRingGap)
                        bottomMargin: ResponsiveLayout.scaled(24)
                        reuseItems: true
                        delegate: OrderCard {
                            id: card
                            required property int index
                            required property var model
                            orderId: model.orderId
                            productName: model.productName
                            timeText: model.timeText
                            statusLabel: model.statusLabel
                            statusStyle: model.statusStyle
                            totalText: model.totalText
                            readonly property real entrance: orders.cardProgress(index, page.listProgress)
                            objectName: "orders-card-" + index
                            x: (list.width - width) / 2
                            width: page.contentWidth
                            opacity: entrance
                            transform: Translate { y: ResponsiveLayout.scaled(20) * (1 - card.entrance) }
                            onClicked: page.openDetails(index)
                            Keys.onReturnPressed: page.openDetails(index)
                            onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(index, ListView.Contain)
                        }
                    }
                }
            }
        }
    }

    // Another filter starts at the top of its list.
    function chooseFilter(filter) {
        orders.setFilter(filter)
        list.positionViewAtBeginning()
    }

    function openDetails(row) {
        Haptics.tap()
        const details = orders.details(row)
        return Sheets.showActionSheet(detailsBody, page, detailsAction, AppIcons.receipt,
                                      AppLocalizations.orderDetails,
                                      { bodyProperties: { details: details }, actionProperties: { details: details } })
    }
    Component {
        id: detailsBody
        Flickable {
            objectName: "orders-details"
            property var sheet: null
            property var details: ({})
            contentHeight: detailsColumn.implicitHeight
            clip: true
            ColumnLayout {
                id: detailsColumn
                width: parent.width
                spacing: 0
                SectionCard {
                    Layout.fillWidth: true
                    Layout.margins: ResponsiveLayout.scaled(16)
                    title: AppLocalizations.orderInformation
                    icon: AppIcons.receipt
                    InfoRow { objectName: "orders-details-id"; Layout.fillWidth: true; label: AppLocalizations.orderId; valueText: details.orderId || "" }
                    InfoRow { objectName: "orders-details-status"; Layout.fillWidth: true; label: AppLocalizations.status; valueText: details.statusLabel || "" }
                    InfoRow { objectName: "orders-details-quantity"; Layout.fillWidth: true; label: AppLocalizations.quantity; valueText: details.quantity || "" }
                    InfoRow {
                        objectName: "orders-details-created"
                        Layout.fillWidth: true
                        visible: details.createdText !== undefined
                        label: AppLocalizations.created
                        valueText: details.createdText || ""
                    }
                }
                SectionCard {
                    Layout.fillWidth: true
                    Layout.leftMargin: ResponsiveLayout.scaled(16)
                    Layout.rightMargin: ResponsiveLayout.scaled(16)
                    Layout.bottomMargin: ResponsiveLayout.scaled(16)
                    title: AppLocalizations.productDetails
                    icon: AppIcons.cart
                    InfoRow { objectName: "orders-details-product"; Layout.fillWidth: true; label: AppLocalizations.product; valueText: details.productName || "" }
                    InfoRow { objectName: "orders-details-product-id"; Layout.fillWidth: true; label: AppLocalizations.productId; valueText: details.productId || "" }
                }
            }
        }
    }
    Component {
        id: detailsAction
        AppButton {
            property var sheet: null
            property var details: ({})
            objectName: details.canCancel ? "orders-cancel" : "orders-close"
            destructive: !!details.canCancel
            label: details.canCancel ? AppLocalizations.cancelOrder : AppLocalizations.close
            onClicked: {
                // The sheet goes first; the outcome comes as a message.
                if (sheet)
                    sheet.pop()
                if (details.canCancel)
                    orders.cancel(details.orderId)
            }
        }
    }
}
