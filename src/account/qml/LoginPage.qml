import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Account

// The sign-in page ("/login"): the sign-in form, and on the same page the
// password reset panel (step 0: e-mail and new password, step 1: the
// e-mailed code). The state lives in LoginScreen; the page binds to it.
// Enter in a field runs the form's button.
Rectangle {
    id: page
    objectName: "page-login"

    property var entry: ({})
    readonly property alias screen: login
    readonly property real formPadding: ResponsiveLayout.centeredFormPadding().left

    color: AppTheme.surface

    LoginScreen {
        id: login
        view: page
        codeInput: codeInput.boxes
    }
    Component.onDestruction: login.dispose()
    function focusFirstField() {
        if (login.isResetMode)
            (login.resetStep === 1 ? codeInput.focusBox(0) : resetEmailField.focusInput())
        else
            identifierField.focusInput()
    }
    // The first field takes the keyboard when the page comes up, and
    // whenever the navigator hands the focus to the page itself.
    Component.onCompleted: focusFirstField()
    StackView.onActivated: focusFirstField()
    onActiveFocusChanged: if (activeFocus) focusFirstField()

    Connections {
        target: login
        function onViewChanged() {
            if (login.isResetMode && login.resetStep === 0 && !resetEmailField.input.activeFocus
                    && !newPasswordField.input.activeFocus && !confirmField.input.activeFocus)
                resetEmailField.focusInput()
            else if (!login.isResetMode && !signInForm.activeFocusInside())
                identifierField.focusInput()
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + ResponsiveLayout.scaled(96)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Item {
            id: content
            x: page.formPadding
            y: ResponsiveLayout.scaled(72)
            width: scroller.width - 2 * page.formPadding
            implicitHeight: login.isResetMode ? resetPanel.implicitHeight : signInEntrance.implicitHeight

            // ---- sign-in form -------------------------------------------------
            EntranceTransition {
                id: signInEntrance
                slow: true
                width: parent.width
                height: signInForm.implicitHeight
                implicitHeight: signInForm.implicitHeight
                visible: !login.isResetMode
                ColumnLayout {
                    id: signInForm
                    objectName: "login-form"
                    width: parent.width
                    spacing: ResponsiveLayout.scaled(16)

                    function activeFocusInside() {
                        return identifierField.input.activeFocus || passwordField.input.activeFocus
                    }

                    AccountLogo { Layout.alignment: Qt.AlignHCenter }
                    Text {
                        objectName: "login-title"
                        Layout.fillWidth: true
                        text: AppLocalizations.signIn
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurface
                        font.pixelSize: ResponsiveLayout.scaledFont(28)
                        font.weight: Font.Bold
                    }
                    Text {
                        Layout.fillWidth: true
                        text: AppLocalizations.welcomeBack
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.scaledFont(15)
                    }
                    AccountTextField {
                        id: identifierField
                        objectName: "login-identifier"
                        label: AppLocalizations.emailOrUsername
                        icon: AppIcons.user
                        inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: login.identifier
                        error: login.identifierError
                        onEdited: function(t) { login.identifier = t }
                        onSubmitted: login.pressLogin()
                    }
                    AccountTextField {
                        id: passwordField
                        objectName: "login-password"
                        label: AppLocalizations.password
                        icon: AppIcons.lock
                        password: true
                        hidden: login.hidePassword
                        text: login.password
                        error: login.passwordError
                        onEdited: function(t) { login.password = t }
                        onSubmitted: login.pressLogin()
                        onToggleHidden: login.hidePassword = !login.hidePassword
                    }
                    PrimaryActionButton {
                        objectName: "login-submit"
                        visible: login.hasApi
                        label: AppLocalizations.signIn
                        glyph: AppIcons.signIn
                        isLoading: login.isLoading
                        onActivated: login.pressLogin()
                    }
                    LinkButton {
                        objectName: "login-forgot-password"
                        Layout.alignment: Qt.AlignHCenter
                        text: AppLocalizations.forgotPassword
                        onActivated: login.openResetPassword()
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: ResponsiveLayout.scaled(12)
                        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.alpha(AppTheme.onSurface, 0.15) }
                        Text {
                            text: "OR"
                            textFormat: Text.PlainText
                            color: AppTheme.onSurfaceVariant
                            font.pixelSize: ResponsiveLayout.scaledFont(12)
                            font.weight: Font.DemiBold
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.alpha(AppTheme.onSurface, 0.15) }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: AppLocalizations.noAccountPrompt
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.scaledFont(14)
                    }
                    OutlineButton {
                        objectName: "login-register"
                        label: AppLocalizations.createAccount
                        onActivated: login.openRegister()
                    }
                }
            }

            // ---- password reset ---------------------------------------------------
            ColumnLayout {
                id: resetPanel
                objectName: "login-reset-panel"
                width: parent.width
                visible: login.isResetMode
                spacing: ResponsiveLayout.scaled(16)
                opacity: login.isResetMode ? 1 : 0
                transform: Translate { id: resetSlide; x: 0 }
                onVisibleChanged: if (visible) slideIn.restart()
                ParallelAnimation {
                    id: slideIn
                    NumberAnimation { target: resetSlide; property: "x"; from: content.width; to: 0; duration: 600; easing.type: Easing.OutCubic }
                    NumberAnimation { target: resetPanel; property: "opacity"; from: 0; to: 1; duration: 600; easing.type: Easing.OutCubic }
                }

                StepBadge {
                    Layout.alignment: Qt.AlignHCenter
                    glyph: login.resetStep === 1 ? AppIcons.email : AppIcons.lock
                }
                Text {
                    objectName: "login-reset-title"
                    Layout.fillWidth: true
                    text: login.resetStep === 1 ? AppLocalizations.verification : AppLocalizations.resetPassword
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurface
                    font.pixelSize: ResponsiveLayout.scaledFont(24)
                    font.weight: Font.Bold
                }
                Text {
                    Layout.fillWidth: true
                    text: login.resetStep === 1 ? AppLocalizations.enterVerificationCode : AppLocalizations.resetPasswordPrompt
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: ResponsiveLayout.scaledFont(14)
                }
                Text {
                    Layout.fillWidth: true
                    visible: login.resetStep === 1
                    text: AppLocalizations.emailDelayHint
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.alpha(AppTheme.onSurfaceVariant, 0.8)
                    font.pixelSize: ResponsiveLayout.scaledFont(12)
                    font.italic: true
                }
                StepIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    step: login.resetStep
                }
                AccountTextField {
                    id: resetEmailField
                    objectName: "login-reset-email"
                    visible: login.resetStep !== 1
                    label: AppLocalizations.email
                    icon: AppIcons.email
                    inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    text: login.resetEmail
                    error: login.resetEmailError
                    onEdited: function(t) { login.resetEmail = t }
                    onSubmitted: login.pressResetAction()
                }
                AccountTextField {
                    id: newPasswordField
                    objectName: "login-new-password"
                    visible: login.resetStep !== 1
                    label: AppLocalizations.newPassword
                    icon: AppIcons.lock
                    password: true
                    hidden: login.hideNewPassword
                    text: login.newPassword
                    onEdited: function(t) { login.newPassword = t }
                    onSubmitted: login.pressResetAction()
                    onToggleHidden: login.hideNewPassword = !login.hideNewPassword
                }
                AccountTextField {
                    id: confirmField
                    objectName: "login-confirm-password"
                    visible: login.resetStep !== 1
                    label: AppLocalizations.confirmPassword
                    icon: AppIcons.lock
                    password: true
                    hidden: login.hideConfirmPassword
                    text: login.confirmPassword
                    onEdited: function(t) { login.confirmPassword = t }
                    onSubmitted: login.pressResetAction()
                    onToggleHidden: login.hideConfirmPassword = !login.hideConfirmPassword
                }
                VerificationCodeInput {
                    id: codeInput
                    objectName: "login-code-input"
                    visible: login.resetStep === 1
                    onSubmitted: login.pressResetAction()
                }
                PrimaryActionButton {
                    objectName: "login-reset-submit"
                    visible: login.hasApi
                    label: login.resetStep === 1 ? AppLocalizations.resetPassword : AppLocalizations.sendVerificationCode
                    isLoading: login.isLoading
                    onActivated: login.pressResetAction()
                }
            }
        }
    }

    BackCircleButton {
        objectName: "login-back"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: ResponsiveLayout.scaled(16)
        onClicked: login.onBack()
    }
}
