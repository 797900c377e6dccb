import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// Asks the user to sign in again after the backend ended the session.
// "Login Again" closes with true and runs onConfirm; "Cancel" (only with
// showSecondary) closes with false and runs onSecondary; "Skip" closes with
// false. However the dialog closes (buttons, barrier, Escape), onDismiss
// runs once afterwards and `finished` reports the result, also when one of
// the operations throws. Tab moves through the buttons, Enter or Space
// presses the focused one, Escape closes the dialog.
Popup {
    id: dialog
    objectName: "session-expired-dialog"

    // The page the dialog was opened over: the dialog mirrors with it.
    property Item page: null
    readonly property bool pageMirrored: page ? page.LayoutMirroring.enabled
                                              : parent ? parent.LayoutMirroring.enabled : false

    property var onConfirm: null
    property var onSecondary: null
    property var onDismiss: null
    property bool showSecondary: false

    property string titleText: AppLocalizations.sessionExpired
    property string messageText: AppLocalizations.sessionExpiredLoginAgain
    property string reasonText: AppLocalizations.sessionExpiryReason
    property string loginAgainText: AppLocalizations.loginAgain
    property string cancelText: AppLocalizations.cancel
    property string skipText: "Skip" // never translated

    property bool result: false
    property bool done: false

    signal finished(bool result)

    // The button's own operation runs first, then onDismiss (see onClosed).
    property var pendingAction: null
    function closeWith(value, callback) {
        result = value
        pendingAction = callback
        close()
    }

    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(340, (parent ? parent.width : 340) - 32)
    x: ((parent ? parent.width : 0) - width) / 2
    y: Math.max(16, ((parent ? parent.height : 0) - height) / 2)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 32)

    T.Overlay.modal: Rectangle { color: "#DD000000" }

    background: Rectangle {
        color: AppTheme.surface
        radius: 20
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.primary, 0.14)
    }

    contentItem: Flickable {
        LayoutMirroring.enabled: dialog.pageMirrored
        LayoutMirroring.childrenInherit: true
        implicitHeight: content.implicitHeight + 48
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 56
                    implicitHeight: 56
                    radius: 28
                    color: AppTheme.error
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: AppIcons.lock
                        size: 24
                        color: AppTheme.onError
                    }
                }
                Text {
                    objectName: "session-expired-title"
                    Layout.fillWidth: true
                    text: dialog.titleText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurface
                    font.pixelSize: 20
                    font.weight: Font.Bold
                }
            }
            Text {
                objectName: "session-expired-message"
                Layout.fillWidth: true
                text: dialog.messageText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppTheme.onSurface
                font.pixelSize: 14
                lineHeight: 1.3
            }
            Rectangle {
                objectName: "session-expired-reason"
                Layout.fillWidth: true
                implicitHeight: reasonRow.implicitHeight + 24
                radius: 12
                color: AppTheme.alpha(AppTheme.primary, 0.08)
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.primary, 0.16)
                RowLayout {
                    id: reasonRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    AppIcon {
                        glyph: AppIcons.info
                        size: 16
                        color: AppTheme.primary
                        Layout.alignment: Qt.AlignTop
                    }
                    Text {
                        objectName: "session-expired-reason-text"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft // the start: mirrored with the page
                        text: dialog.reasonText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: 13
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                AppButton {
                    objectName: "session-expired-login-again"
                    Layout.fillWidth: true
                    label: dialog.loginAgainText
                    leadingIcon: AppIcons.signIn
                    implicitHeight: 48
                    onClicked: dialog.closeWith(true, dialog.onConfirm)
                }
                DialogTextButton {
                    objectName: "session-expired-cancel"
                    visible: dialog.showSecondary
                    text: dialog.cancelText
                    onClicked: dialog.closeWith(false, dialog.onSecondary)
                }
                DialogTextButton {
                    objectName: "session-expired-skip"
                    text: dialog.skipText
                    faint: true
                    onClicked: dialog.closeWith(false, null)
                }
            }
        }
    }

    // Runs one of the caller's operations; a failure is logged and goes no
    // further, so the rest of the close still happens.
    function runSafely(name, operation) {
        if (typeof operation !== "function")
            return
        try {
            operation()
        } catch (error) {
            console.warn("[SessionExpiredDialog] " + name + " failed: " + error)
        }
    }

    onClosed: {
        if (done)
            return
        done = true
        runSafely("the button's operation", pendingAction)
        runSafely("onDismiss", onDismiss)
        finished(result)
    }

    component DialogTextButton: Button {
        id: textButton
        property bool faint: false
        Layout.fillWidth: true
        implicitHeight: faint ? 36 : 44
        padding: 8
        topPadding: 0
        bottomPadding: 0
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        onClicked: Haptics.tap()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        background: Rectangle {
            radius: 10
            color: textButton.down ? AppTheme.alpha(AppTheme.primary, 0.12)
                 : textButton.hovered ? AppTheme.alpha(AppTheme.primary, 0.06) : "transparent"
            FocusRing { visible: textButton.visualFocus }
        }
        contentItem: Text {
            text: textButton.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: textButton.faint ? AppTheme.alpha(AppTheme.onSurface, 0.55) : AppTheme.primary
            font.pixelSize: textButton.faint ? 13 : 15
            font.weight: textButton.faint ? Font.Normal : Font.DemiBold
        }
    }
}
