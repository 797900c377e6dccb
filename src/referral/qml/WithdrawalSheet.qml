import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The withdrawal sheet over its form model: the payout currency, what the
// withdrawal costs and yields, the instruction and the account fields of the
// currency, and the submit button. Escape or the cross closes it.
Item {
    id: root
    objectName: "withdrawal-sheet"

    property var sheet: null
    property WithdrawalForm form: null
    readonly property bool ready: form !== null

    implicitHeight: (Window.window ? Window.window.height : 800) * 0.85

    function close() {
        if (sheet)
            sheet.pop()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: ResponsiveLayout.scaled(10)
            implicitWidth: 40
            implicitHeight: 4
            radius: 2
            color: AppTheme.alpha(AppTheme.onSurface, 0.2)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: ResponsiveLayout.scaled(16)
            spacing: ResponsiveLayout.scaled(12)
            Rectangle {
                implicitWidth: ResponsiveLayout.scaled(40)
                implicitHeight: implicitWidth
                radius: ResponsiveLayout.scaledRadius(12)
                color: AppTheme.alpha(AppTheme.primary, 0.12)
                AppIcon { anchors.centerIn: parent; glyph: AppIcons.withdraw; color: AppTheme.primary }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: AppLocalizations.withdrawFunds
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppTheme.onSurface
                    font.pixelSize: ResponsiveLayout.scaledFont(18)
                    font.weight: Font.Bold
                }
                Text {
                    objectName: "withdrawal-available"
                    Layout.fillWidth: true
                    text: AppLocalizations.availableLabel + ": " + (root.ready ? root.form.availableText : "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: AppTheme.onSurfaceVariant
                }
            }
            AbstractButton {
                id: closeButton
                objectName: "withdrawal-close"
                implicitWidth: ResponsiveLayout.scaled(40)
                implicitHeight: implicitWidth
                focusPolicy: Qt.StrongFocus
                Accessible.name: AppLocalizations.close
                onClicked: root.close()
                Keys.onReturnPressed: root.close()
                contentItem: AppIcon { glyph: AppIcons.close; color: AppTheme.onSurface }
                background: Item { FocusRing { visible: closeButton.visualFocus } }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.alpha(AppTheme.outline, 0.3) }

        Flickable {
            id: scroller
            objectName: "withdrawal-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: formColumn.implicitHeight + 2 * ResponsiveLayout.scaled(16)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // Keeps the field with focus in view while tabbing.
            function reveal(item) {
                if (!item)
                    return
                const p = item.mapToItem(formColumn, 0, 0)
                const top = p.y + formColumn.y
                if (top < contentY)
                    contentY = Math.max(0, top - 16)
                else if (top + item.height > contentY + height)
                    contentY = Math.min(contentHeight - height, top + item.height - height + 16)
            }
            Connections {
                target: root.Window.window
                function onActiveFocusItemChanged() {
                    const item = root.Window.window ? root.Window.window.activeFocusItem : null
                    let p = item
                    while (p && p !== formColumn)
                        p = p.parent
                    if (p)
                        scroller.reveal(item)
                }
            }

            ColumnLayout {
                id: formColumn
                x: ResponsiveLayout.scaled(16)
                y: ResponsiveLayout.scaled(16)
                width: scroller.width - 2 * ResponsiveLayout.scaled(16)
                spacing: ResponsiveLayout.scaled(14)

                Text {
                    text: AppLocalizations.targetCurrency
                    textFormat: Text.PlainText
                    color: AppTheme.onSurface
                    font.weight: Font.DemiBold
                }
                ComboBox {
                    id: currency
                    objectName: "withdrawal-currency"
                    Layout.fillWidth: true
                    implicitHeight: ResponsiveLayout.scaled(48)
                    model: root.ready ? root.form.currencies : []
                    textRole: "text"
                    valueRole: "code"
                    currentIndex: {
                        if (!root.ready)
                            return -1
                        const list = root.form.currencies
                        for (let i = 0; i < list.length; ++i)
                            if (list[i].code === root.form.selectedCode)
                                return i
                        return -1
                    }
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: AppLocalizations.targetCurrency
                    onActivated: function(index) {
                        Haptics.tap()
                        root.form.selectCurrency(root.form.currencies[index].code)
                    }
                    contentItem: RowLayout {
                        spacing: ResponsiveLayout.scaled(10)
                        AppIcon { Layout.leftMargin: ResponsiveLayout.scaled(12); glyph: AppIcons.wallet; color: AppTheme.primary }
                        Text {
                            Layout.fillWidth: true
                            text: currency.displayText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: AppTheme.onSurface
                        }
                        AppIcon {
                            Layout.rightMargin: ResponsiveLayout.scaled(12)
                            glyph: AppIcons.chevronDown
                            color: AppTheme.onSurfaceVariant
                        }
                    }
                    indicator: null
                    background: Rectangle {
                        radius: ResponsiveLayout.scaledRadius(12)
                        color: AppTheme.alpha(AppTheme.onSurface, 0.04)
                        border.width: 1
                        border.color: AppTheme.alpha(AppTheme.outline, 0.4)
                        FocusRing { visible: currency.visualFocus }
                    }
                    delegate: ItemDelegate {
                        required property var modelData
                        required property int index
                        width: currency.width
                        highlighted: currency.highlightedIndex === index
                        contentItem: Text {
                            text: modelData.text
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: modelData.code === root.form.selectedCode ? AppTheme.primary : AppTheme.onSurface
                            font.weight: modelData.code === root.form.selectedCode ? Font.Bold : Font.Normal
                        }
                        background: Rectangle {
                            color: highlighted ? AppTheme.alpha(AppTheme.primary, 0.12) : AppTheme.surface
                        }
                    }
                    popup: Popup {
                        y: currency.height + 4
                        width: currency.width
                        implicitHeight: Math.min(contentItem.implicitHeight, (root.Window.window ? root.Window.window.height : 600) / 2)
                        padding: 0
                        LayoutMirroring.enabled: root.LayoutMirroring.enabled
                        LayoutMirroring.childrenInherit: true
                        contentItem: ListView {
                            clip: true
                            implicitHeight: contentHeight
                            model: currency.popup.visible ? currency.delegateModel : null
                            currentIndex: currency.highlightedIndex
                            ScrollIndicator.vertical: ScrollIndicator {}
                        }
                        background: Rectangle {
                            radius: ResponsiveLayout.scaledRadius(12)
                            color: AppTheme.surface
                            border.width: 1
                            border.color: AppTheme.alpha(AppTheme.outline, 0.4)
                        }
                    }
                }

                // A currency the backend does not take: the notice and nothing more.
                ColumnLayout {
                    objectName: "withdrawal-unsupported"
                    visible: root.ready && !root.form.supported
                    Layout.fillWidth: true
                    Layout.topMargin: ResponsiveLayout.scaled(24)
                    spacing: ResponsiveLayout.scaled(10)
                    AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: AppIcons.info; size: 48; color: AppTheme.alpha(AppTheme.onSurface, 0.4) }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.ready ? root.form.currencyText : ""
                        textFormat: Text.PlainText
                        color: AppTheme.onSurface
                        font.weight: Font.Bold
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: AppLocalizations.comingSoon
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.weight: Font.Bold
                    }
                    Text {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: AppLocalizations.currencyNotSupportedForWithdrawal
                        textFormat: Text.PlainText
                        color: AppTheme.onSurfaceVariant
                    }
                }

                ColumnLayout {
                    id: fields
                    visible: root.ready && root.form.supported
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(14)

                    WithdrawalSummary { Layout.fillWidth: true; form: root.form }

                    // The instruction of the currency.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: instruction.implicitHeight + 2 * ResponsiveLayout.scaled(12)
                        radius: ResponsiveLayout.scaledRadius(12)
                        color: AppTheme.alpha(AppTheme.primary, 0.08)
                        RowLayout {
                            id: instruction
                            anchors.fill: parent
                            anchors.margins: ResponsiveLayout.scaled(12)
                            spacing: ResponsiveLayout.scaled(10)
                            AppIcon { Layout.alignment: Qt.AlignTop; glyph: AppIcons.info; color: AppTheme.primary }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Text {
                                    objectName: "withdrawal-instructions"
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    text: root.ready ? root.form.instructions : ""
                                    textFormat: Text.PlainText
                                    color: AppTheme.onSurface
                                }
                                Text {
                                    visible: root.ready && root.form.showsCommonBankCodes
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    text: AppLocalizations.hongKongCommonBankCodes
                                    textFormat: Text.PlainText
                                    color: AppTheme.onSurfaceVariant
                                    font.pixelSize: ResponsiveLayout.smallFont()
                                }
                            }
                        }
                    }

                    WithdrawalField {
                        form: root.form
                        field: "name"
                        glyph: AppIcons.user
                        label: AppLocalizations.accountHolderName
                        hint: root.ready ? root.form.nameHint : ""
                    }
                    // One account field alone; two side by side (2 : 3); three
                    // as two side by side (1 : 1) over the third.
                    WithdrawalField {
                        visible: root.ready && root.form.bankFieldCount === 1
                        form: root.form
                        field: "account1"
                        inputHints: Qt.ImhEmailCharactersOnly
                        label: root.ready ? root.form.bankFieldLabels[0] || "" : ""
                        hint: root.ready ? root.form.bankFieldHints[0] || "" : ""
                    }
                    RowLayout {
                        visible: root.ready && root.form.bankFieldCount > 1
                        Layout.fillWidth: true
                        spacing: ResponsiveLayout.scaled(10)
                        WithdrawalField {
                            Layout.preferredWidth: root.ready && root.form.bankFieldCount === 2 ? 2 : 1
                            visible: parent.visible
                            form: root.form
                            field: "account1"
                            inputHints: Qt.ImhDigitsOnly
                            label: root.ready ? root.form.bankFieldLabels[0] || "" : ""
                            hint: root.ready ? root.form.bankFieldHints[0] || "" : ""
                        }
                        WithdrawalField {
                            Layout.preferredWidth: root.ready && root.form.bankFieldCount === 2 ? 3 : 1
                            form: root.form
                            field: "account2"
                            inputHints: Qt.ImhDigitsOnly
                            label: root.ready ? root.form.bankFieldLabels[1] || "" : ""
                            hint: root.ready ? root.form.bankFieldHints[1] || "" : ""
                        }
                    }
                    WithdrawalField {
                        visible: root.ready && root.form.bankFieldCount === 3
                        form: root.form
                        field: "account3"
                        inputHints: Qt.ImhDigitsOnly
                        label: root.ready ? root.form.bankFieldLabels[2] || "" : ""
                        hint: root.ready ? root.form.bankFieldHints[2] || "" : ""
                    }
                    WithdrawalField {
                        visible: root.ready && root.form.needsAddress
                        form: root.form
                        field: "address"
                        glyph: AppIcons.address
                        label: AppLocalizations.streetAddress
                        hint: AppLocalizations.enterStreetAddress
                    }
                    WithdrawalField {
                        visible: root.ready && root.form.needsCityAndPostal
                        form: root.form
                        field: "city"
                        glyph: AppIcons.address
                        label: AppLocalizations.city
                        hint: AppLocalizations.enterCity
                    }
                    RowLayout {
                        visible: root.ready && root.form.needsCityAndPostal
                        Layout.fillWidth: true
                        spacing: ResponsiveLayout.scaled(10)
                        WithdrawalField {
                            Layout.preferredWidth: 1
                            form: root.form
                            field: "postal"
                            glyph: AppIcons.address
                            label: root.ready ? root.form.postalLabel : ""
                            hint: root.ready ? root.form.postalHint : ""
                        }
                        WithdrawalField {
                            Layout.preferredWidth: 1
                            visible: root.ready && root.form.hasPostcode
                            form: root.form
                            field: "postcode"
                            glyph: AppIcons.address
                            inputHints: Qt.ImhDigitsOnly
                            label: root.ready ? root.form.postcodeLabel : ""
                            hint: root.ready ? root.form.postcodeHint : ""
                        }
                    }

                    Rectangle {
                        objectName: "withdrawal-notice"
                        visible: root.ready && root.form.formComplete
                        Layout.fillWidth: true
                        implicitHeight: notice.implicitHeight + 2 * ResponsiveLayout.scaled(12)
                        radius: ResponsiveLayout.scaledRadius(12)
                        color: AppTheme.alpha(AppTheme.error, 0.08)
                        RowLayout {
                            id: notice
                            anchors.fill: parent
                            anchors.margins: ResponsiveLayout.scaled(12)
                            AppIcon { Layout.alignment: Qt.AlignTop; glyph: AppIcons.info; color: AppTheme.error }
                            Text {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                text: AppLocalizations.withdrawAllNotice
                                textFormat: Text.PlainText
                                color: AppTheme.onSurface
                            }
                        }
                    }

                    AppButton {
                        id: submit
                        objectName: "withdrawal-submit"
                        label: root.ready && root.form.submitting ? "" : AppLocalizations.withdrawAction
                        enabled: root.ready && !root.form.submitting
                        onClicked: root.form.pressSubmit()
                        LoadingSpinner {
                            anchors.centerIn: parent
                            visible: root.ready && root.form.submitting
                            size: 20
                            strokeWidth: 2
                            color: "white"
                        }
                    }
                }
            }
        }
    }
}
