import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop

// The plan checkout: package details, the benefits, how many periods to buy
// (1 to 12) and the totals. The buy button hands the quantity to
// `onPurchase`, whose owner closes the sheet; the close button closes it
// without a result.
ColumnLayout {
    id: root
    objectName: "plan-purchase-sheet"

    // The priced product map.
    property var product: ({})
    // function(quantity)
    property var onPurchase: null
    property var sheet: null
    readonly property alias view: checkout
    readonly property real windowHeight: Window.window ? Window.window.height : 800
    readonly property color planColor: checkout.planColor.valid ? checkout.planColor : AppTheme.primary

    implicitHeight: Math.min(header.implicitHeight + scroller.contentHeight + footer.implicitHeight + 24,
                             windowHeight * 0.9)
    spacing: 0

    PlanPurchaseView {
        id: checkout
        product: root.product
    }

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 10
        implicitWidth: 40
        implicitHeight: 4
        radius: 2
        color: AppTheme.alpha(AppTheme.onSurface, 0.2)
    }

    RowLayout {
        id: header
        Layout.fillWidth: true
        Layout.margins: 20
        Layout.bottomMargin: 8
        spacing: 12
        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 12
            color: AppTheme.alpha(root.planColor, 0.15)
            AppIcon { anchors.centerIn: parent; glyph: AppIcons.membershipCard; size: 20; color: root.planColor }
        }
        PlainText {
            objectName: "plan-sheet-title"
            Layout.fillWidth: true
            text: checkout.title
            elide: Text.ElideRight
            color: AppTheme.onSurface
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        AbstractButton {
            id: closeButton
            objectName: "plan-sheet-close"
            implicitWidth: 36
            implicitHeight: 36
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.close
            onClicked: if (root.sheet) root.sheet.pop(undefined)
            Keys.onReturnPressed: clicked()
            contentItem: AppIcon { glyph: AppIcons.close; size: 16; color: AppTheme.onSurfaceVariant }
            background: Rectangle {
                radius: width / 2
                color: closeButton.hovered ? AppTheme.alpha(AppTheme.onSurface, 0.06) : "transparent"
                FocusRing { visible: closeButton.visualFocus }
            }
        }
    }

    Flickable {
        id: scroller
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: contentHeight
        clip: true
        contentWidth: width
        contentHeight: cards.implicitHeight + 8
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: cards
            x: 20
            width: scroller.width - 40
            spacing: 12

            // Package details.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: details.implicitHeight + 32
                radius: 14
                color: AppTheme.alpha(AppTheme.onSurface, AppTheme.dark ? 0.06 : 0.03)
                ColumnLayout {
                    id: details
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 8
                    Text {
                        text: AppLocalizations.packageDetails
                        textFormat: Text.PlainText
                        color: AppTheme.onSurface
                        font.pixelSize: 15
                        font.weight: Font.Bold
                    }
                    InfoRow { objectName: "plan-sheet-price"; Layout.fillWidth: true; label: AppLocalizations.price; valueText: checkout.priceText }
                    InfoRow { objectName: "plan-sheet-duration"; Layout.fillWidth: true; label: AppLocalizations.duration; valueText: checkout.durationText }
                    InfoRow {
                        objectName: "plan-sheet-save"
                        Layout.fillWidth: true
                        visible: checkout.hasSaving
                        label: AppLocalizations.save
                        valueText: checkout.discountPercent + "%"
                    }
                }
            }

            // Benefits.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: features.implicitHeight + 32
                radius: 14
                color: AppTheme.alpha(AppTheme.onSurface, AppTheme.dark ? 0.06 : 0.03)
                ColumnLayout {
                    id: features
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 8
                    Text {
                        text: AppLocalizations.features
                        textFormat: Text.PlainText
                        color: AppTheme.onSurface
                        font.pixelSize: 15
                        font.weight: Font.Bold
                    }
                    Repeater {
                        model: checkout.featureLines
                        Item {
                            required property string modelData
                            Layout.fillWidth: true
                            // Items a repeater makes do not inherit the direction.
                            LayoutMirroring.enabled: root.LayoutMirroring.enabled
                            LayoutMirroring.childrenInherit: true
                            implicitHeight: Math.max(featureText.implicitHeight, 16)
                            // The icon itself never mirrors; its holder does.
                            Item {
                                id: tick
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16
                                height: 16
                                AppIcon {
                                    anchors.centerIn: parent
                                    glyph: AppIcons.check
                                    size: 14
                                    color: AppTheme.primary
                                }
                            }
                            Text {
                                id: featureText
                                anchors.left: tick.right
                                anchors.leftMargin: 8
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData
                                horizontalAlignment: Text.AlignLeft
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: AppTheme.onSurface
                                font.pixelSize: 14
                            }
                        }
                    }
                }
            }

            // Quantity.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: quantityColumn.implicitHeight + 32
                radius: 14
                color: AppTheme.alpha(AppTheme.onSurface, AppTheme.dark ? 0.06 : 0.03)
                ColumnLayout {
                    id: quantityColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Text {
                        text: AppLocalizations.quantity
                        textFormat: Text.PlainText
                        color: AppTheme.onSurface
                        font.pixelSize: 15
                        font.weight: Font.Bold
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 16
                        QuantityStepButton {
                            objectName: "plan-sheet-minus"
                            glyph: AppIcons.minus
                            accessibleName: "-"
                            enabled: checkout.canDecrement
                            tint: root.planColor
                            onClicked: checkout.decrementQuantity()
                        }
                        Rectangle {
                            implicitWidth: 64
                            implicitHeight: 44
                            radius: 10
                            border.width: 1
                            border.color: AppTheme.alpha(AppTheme.outline, 0.4)
                            color: "transparent"
                            Text {
                                objectName: "plan-sheet-quantity"
                                anchors.centerIn: parent
                                text: checkout.quantity
                                color: AppTheme.onSurface
                                font.pixelSize: 20
                                font.weight: Font.Bold
                            }
                        }
                        QuantityStepButton {
                            objectName: "plan-sheet-plus"
                            glyph: AppIcons.plus
                            accessibleName: "+"
                            enabled: checkout.canIncrement
                            tint: root.planColor
                            onClicked: checkout.incrementQuantity()
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: [1, 3, 6, 12]
                            AbstractButton {
                                id: choice
                                required property int modelData
                                readonly property bool selected: checkout.quantity === modelData
                                objectName: "plan-sheet-choice-" + modelData
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: 36
                                focusPolicy: Qt.StrongFocus
                                Accessible.role: Accessible.Button
                                Accessible.name: String(modelData)
                                onClicked: {
                                    Haptics.tap()
                                    checkout.quantity = modelData
                                }
                                Keys.onReturnPressed: clicked()
                                background: Rectangle {
                                    radius: 10
                                    color: choice.selected ? root.planColor : "transparent"
                                    border.width: choice.selected ? 0 : 1
                                    border.color: AppTheme.alpha(AppTheme.outline, 0.4)
                                    FocusRing { visible: choice.visualFocus }
                                }
                                contentItem: Text {
                                    text: choice.modelData
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    color: choice.selected ? "white" : AppTheme.onSurface
                                    font.pixelSize: 14
                                    font.weight: Font.Bold
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: AppTheme.alpha(AppTheme.outline, 0.2)
    }
    ColumnLayout {
        id: footer
        Layout.fillWidth: true
        Layout.margins: 20
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Text {
                    text: AppLocalizations.amount
                    textFormat: Text.PlainText
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: 12
                }
                Text {
                    objectName: "plan-sheet-total"
                    text: checkout.totalPriceText
                    textFormat: Text.PlainText
                    color: root.planColor
                    font.pixelSize: 20
                    font.weight: Font.Bold
                }
            }
            Item { Layout.fillWidth: true }
            ColumnLayout {
                spacing: 2
                Text {
                    Layout.alignment: Qt.AlignRight
                    text: AppLocalizations.duration
                    textFormat: Text.PlainText
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: 12
                }
                Text {
                    objectName: "plan-sheet-total-duration"
                    Layout.alignment: Qt.AlignRight
                    text: checkout.totalDurationText
                    textFormat: Text.PlainText
                    color: AppTheme.onSurface
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
            }
        }
        AppButton {
            objectName: "plan-sheet-buy"
            label: AppLocalizations.purchaseNow
            colorOverride: root.planColor
            onClicked: if (root.onPurchase) root.onPurchase(checkout.quantity)
        }
    }
}
