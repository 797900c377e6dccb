import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// Asks a guest to create an account before paying. answered(true) for
// "Create Account Now"; Cancel, Escape or a tap outside answer false.
Popup {
    id: dialog
    objectName: "shop-register-prompt"

    signal answered(bool createAccount)
    property bool yes: false

    readonly property real windowWidth: parent && parent.Window.window ? parent.Window.window.width : 800

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(400, windowWidth - 32)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 20

    // The main action has the keyboard, as in the app's other dialogs.
    onOpened: {
        yes = false
        continueButton.forceActiveFocus()
    }
    onClosed: answered(yes)

    background: Rectangle {
        radius: 16
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.outline, 0.2)
    }

    contentItem: ColumnLayout {
        spacing: 14
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            AppIcon { glyph: AppIcons.warning; size: 22; color: "#FB8C00" }
            Text {
                objectName: "shop-register-prompt-title"
                Layout.fillWidth: true
                text: AppLocalizations.guestAccountNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.onSurface
                font.pixelSize: 17
                font.weight: Font.Bold
            }
        }
        Text {
            objectName: "shop-register-prompt-text"
            Layout.fillWidth: true
            text: AppLocalizations.localDataWarning + "\n\n" + AppLocalizations.linkAccountBeforePay
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.onSurfaceVariant
            font.pixelSize: 14
            lineHeight: 1.3
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Button {
                id: cancelButton
                objectName: "shop-register-prompt-cancel"
                focusPolicy: Qt.StrongFocus
                flat: true
                text: AppLocalizations.cancel
                onClicked: dialog.close()
                Keys.onReturnPressed: clicked()
                background: Rectangle {
                    radius: 10
                    color: cancelButton.hovered ? AppTheme.alpha(AppTheme.onSurface, 0.06) : "transparent"
                    FocusRing { visible: cancelButton.visualFocus }
                }
                contentItem: Text {
                    text: cancelButton.text
                    textFormat: Text.PlainText
                    color: AppTheme.primary
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            AppButton {
                id: continueButton
                objectName: "shop-register-prompt-continue"
                Layout.fillWidth: true
                label: AppLocalizations.createAccountNow
                onClicked: {
                    dialog.yes = true
                    dialog.close()
                }
            }
        }
    }
}
