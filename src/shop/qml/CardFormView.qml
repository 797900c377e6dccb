import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop

// The card form of the payment sheet: number, expiry and CVC in one bordered
// box, the brand mark beside the number, and the secure-payment note. Every
// edit goes through the CardForm, which formats it and decides validity and
// focus moves; the fields show what the form keeps. No error text of its own:
// Pay Now stays disabled until all three fields are valid.
ScrollView {
    id: view
    objectName: "payment-view-card"

    required property CardForm form
    // Enter in the CVC field: the sheet's Pay Now.
    signal submitRequested()

    clip: true
    contentWidth: availableWidth

    function focusFirstEmpty() {
        if (!view.form.cardNumberValid)
            numberField.forceActiveFocus(Qt.TabFocusReason)
        else if (!view.form.expiryValid)
            expiryField.forceActiveFocus(Qt.TabFocusReason)
        else
            cvcField.forceActiveFocus(Qt.TabFocusReason)
    }

    // The form is the truth: its text reaches the fields after every edit
    // and when it is cleared.
    Connections {
        target: view.form
        function onChanged() {
            view.sync(numberField, view.form.number)
            view.sync(expiryField, view.form.expiry)
            view.sync(cvcField, view.form.cvc)
        }
        function onFocusExpiryRequested() { expiryField.forceActiveFocus(Qt.TabFocusReason) }
        function onFocusCvcRequested() { cvcField.forceActiveFocus(Qt.TabFocusReason) }
    }
    Component.onCompleted: {
        sync(numberField, form.number)
        sync(expiryField, form.expiry)
        sync(cvcField, form.cvc)
    }
    function sync(field, kept) {
        if (field.text !== kept) {
            field.text = kept
            field.cursorPosition = kept.length
        }
    }

    ColumnLayout {
        width: view.availableWidth
        spacing: ResponsiveLayout.scaled(12)

        Text {
            Layout.fillWidth: true
            Layout.topMargin: ResponsiveLayout.scaled(8)
            Layout.leftMargin: ResponsiveLayout.scaled(16)
            Layout.rightMargin: ResponsiveLayout.scaled(16)
            text: AppLocalizations.cardInformation
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: ResponsiveLayout.bodyFont()
            font.bold: true
            color: AppTheme.onSurface
        }

        Rectangle {
            id: box
            Layout.fillWidth: true
            Layout.leftMargin: ResponsiveLayout.scaled(16)
            Layout.rightMargin: ResponsiveLayout.scaled(16)
            implicitHeight: boxColumn.implicitHeight
            radius: ResponsiveLayout.scaledRadius(12)
            color: AppTheme.surface
            border.width: 1
            border.color: AppTheme.alpha(AppTheme.onSurface, 0.2)

            ColumnLayout {
                id: boxColumn
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: ResponsiveLayout.scaled(4)
                    spacing: ResponsiveLayout.scaled(8)
                    CardField {
                        id: numberField
                        objectName: "card-number"
                        Layout.fillWidth: true
                        placeholderText: "1234 1234 1234 1234"
                        Accessible.name: AppLocalizations.cardInformation
                        onTextEdited: view.sync(numberField, view.form.editNumber(text, activeFocus))
                    }
                    // The brand mark: the brand's own, or the accepted brands
                    // while none is recognised.
                    Item {
                        objectName: "card-brand"
                        Layout.rightMargin: ResponsiveLayout.scaled(8)
                        Layout.preferredWidth: view.form.brand === "unknown" ? accepted.implicitWidth
                                                                             : ResponsiveLayout.scaledIcon(28)
                        Layout.preferredHeight: ResponsiveLayout.scaled(24)
                        property string brand: view.form.brand
                        // Brand colours are dark: on a dark theme the mark
                        // sits on a light chip.
                        Rectangle {
                            anchors.centerIn: parent
                            visible: AppTheme.dark && view.form.brand !== "unknown"
                            width: parent.width + 4
                            height: parent.height
                            radius: 4
                            color: "white"
                        }
                        AppIcon {
                            objectName: "card-brand-mark"
                            anchors.centerIn: parent
                            visible: view.form.brand !== "unknown"
                            glyph: ({ visa: AppIcons.ccVisa, mastercard: AppIcons.mastercard, amex: AppIcons.amex,
                                      discover: AppIcons.discover })[view.form.brand] || AppIcons.creditCard
                            size: ResponsiveLayout.scaledIcon(28)
                            color: view.form.brandColor
                        }
                        Row {
                            id: accepted
                            objectName: "card-brands-accepted"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: view.form.brand === "unknown"
                            spacing: ResponsiveLayout.scaled(4)
                            opacity: view.form.number.length === 0 ? 0.6 : 0.35
                            Repeater {
                                model: [{ name: "VISA", color: "#1A1F71" }, { name: "MC", color: "#EB001B" },
                                        { name: "AMEX", color: "#006FCF" }]
                                delegate: Rectangle {
                                    required property var modelData
                                    width: mark.implicitWidth + ResponsiveLayout.scaled(8)
                                    height: ResponsiveLayout.scaled(16)
                                    radius: 3
                                    color: modelData.color
                                    Text {
                                        id: mark
                                        anchors.centerIn: parent
                                        text: parent.modelData.name
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.bold: true
                                        font.pixelSize: ResponsiveLayout.scaledFont(8)
                                    }
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppTheme.alpha(AppTheme.onSurface, 0.2)
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: ResponsiveLayout.scaled(4)
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        CardField {
                            id: expiryField
                            objectName: "card-expiry"
                            Layout.fillWidth: true
                            placeholderText: "MM / YY"
                            Accessible.name: "MM / YY"
                            onTextEdited: view.sync(expiryField, view.form.editExpiry(text, activeFocus))
                        }
                        AppIcon {
                            objectName: "card-expiry-valid"
                            Layout.rightMargin: ResponsiveLayout.scaled(8)
                            visible: view.form.expiryValid
                            glyph: AppIcons.check
                            size: ResponsiveLayout.scaledIcon(18)
                            color: AppTheme.dark ? "#81C784" : "#2E7D32"
                        }
                    }
                    Rectangle {
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        color: AppTheme.alpha(AppTheme.onSurface, 0.2)
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        CardField {
                            id: cvcField
                            objectName: "card-cvc"
                            Layout.fillWidth: true
                            placeholderText: "CVC"
                            Accessible.name: "CVC"
                            echoMode: TextInput.Password
                            passwordCharacter: "•"
                            maximumLength: view.form.cvcMaxLength
                            onTextEdited: view.sync(cvcField, view.form.editCvc(text))
                            Keys.onReturnPressed: view.submitRequested()
                            Keys.onEnterPressed: view.submitRequested()
                        }
                        AppIcon {
                            Layout.rightMargin: ResponsiveLayout.scaled(8)
                            glyph: AppIcons.creditCard
                            size: ResponsiveLayout.scaledIcon(18)
                            color: AppTheme.alpha(AppTheme.onSurface, 0.35)
                        }
                    }
                }
            }
        }

        Row {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: ResponsiveLayout.scaled(8)
            spacing: ResponsiveLayout.scaled(6)
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: AppIcons.lock
                size: ResponsiveLayout.scaledIcon(14)
                color: AppTheme.onSurfaceVariant
            }
            Text {
                text: AppLocalizations.paymentsSecure
                textFormat: Text.PlainText
                font.pixelSize: ResponsiveLayout.smallFont()
                color: AppTheme.onSurfaceVariant
            }
        }
    }

    // A field of the box: no border of its own, digits only, an outline
    // while it has the keyboard.
    component CardField: TextField {
        id: field
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
        font.pixelSize: ResponsiveLayout.bodyFont()
        color: AppTheme.onSurface
        placeholderTextColor: AppTheme.alpha(AppTheme.onSurface, 0.45)
        selectByMouse: true
        horizontalAlignment: TextInput.AlignLeft
        activeFocusOnTab: true
        background: Rectangle {
            implicitHeight: ResponsiveLayout.scaled(44)
            radius: ResponsiveLayout.scaledRadius(8)
            color: "transparent"
            FocusRing { visible: field.activeFocus; anchors.margins: 0 }
        }
    }
}
