import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Account

// The registration page ("/register", "/register?from=purchase"): the form
// in user-name or e-mail mode, and in e-mail mode the code step. The state
// lives in RegisterScreen; the page binds to it. Enter in a field submits.
Rectangle {
    id: page
    objectName: "page-register"

    property var entry: ({})
    readonly property alias screen: reg
    readonly property real formPadding: ResponsiveLayout.centeredFormPadding().left
    readonly property bool emailMode: reg.signupMode === "email"

    color: AppTheme.surface

    RegisterScreen {
        id: reg
        view: page
        codeInput: codeInput.boxes
        fromPurchase: page.entry && page.entry.params ? page.entry.params.fromPurchase === true : false
    }
    Component.onDestruction: reg.dispose()
    function focusFirstField() {
        if (reg.showCodeStep)
            codeInput.focusBox(0)
        else
            (page.emailMode ? emailField : usernameField).focusInput()
    }
    // The first field takes the keyboard when the page comes up, and
    // whenever the navigator hands the focus to the page itself.
    Component.onCompleted: focusFirstField()
    StackView.onActivated: focusFirstField()
    onActiveFocusChanged: if (activeFocus) focusFirstField()

    Flickable {
        id: scroller
        objectName: "register-scroll"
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
            implicitHeight: reg.showCodeStep ? codeStep.implicitHeight : formEntrance.implicitHeight

            EntranceTransition {
                id: formEntrance
                width: parent.width
                height: form.implicitHeight
                implicitHeight: form.implicitHeight
                visible: !reg.showCodeStep
                ColumnLayout {
                    id: form
                    objectName: "register-form"
                    width: parent.width
                    spacing: ResponsiveLayout.scaled(14)

                    AccountLogo { Layout.alignment: Qt.AlignHCenter }
                    Text {
                        objectName: "register-title"
                        Layout.fillWidth: true
                        text: AppLocalizations.createAccount
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurface
                        font.pixelSize: ResponsiveLayout.scaledFont(28)
                        font.weight: Font.Bold
                    }
                    Text {
                        Layout.fillWidth: true
                        text: AppLocalizations.startYourJourneyWith(AppLocalizations.appShortName)
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.scaledFont(15)
                    }
                    Text {
                        Layout.fillWidth: true
                        text: AppLocalizations.signUpMethodPrompt
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.onSurface
                        font.pixelSize: ResponsiveLayout.scaledFont(14)
                        font.weight: Font.DemiBold
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: ResponsiveLayout.scaled(10)
                        ModeTile {
                            objectName: "register-mode-username"
                            label: AppLocalizations.username
                            glyph: AppIcons.user
                            selected: !page.emailMode
                            onActivated: reg.signupMode = "username"
                        }
                        ModeTile {
                            objectName: "register-mode-email"
                            label: AppLocalizations.email
                            glyph: AppIcons.email
                            selected: page.emailMode
                            onActivated: reg.signupMode = "email"
                        }
                    }
                    Rectangle {
                        objectName: page.emailMode ? "register-notice-email" : "register-notice-username"
                        readonly property color tint: page.emailMode ? AppTheme.primary : AppTheme.error
                        Layout.fillWidth: true
                        implicitHeight: noticeRow.implicitHeight + ResponsiveLayout.scaled(24)
                        radius: ResponsiveLayout.scaledRadius(12)
                        color: AppTheme.alpha(tint, 0.07)
                        border.width: 1
                        border.color: AppTheme.alpha(tint, 0.3)
                        RowLayout {
                            id: noticeRow
                            anchors.fill: parent
                            anchors.margins: ResponsiveLayout.scaled(12)
                            spacing: ResponsiveLayout.scaled(10)
                            AppIcon {
                                Layout.alignment: Qt.AlignTop
                                glyph: AppIcons.info
                                color: parent.parent.tint
                                size: ResponsiveLayout.scaledIcon(16)
                            }
                            Text {
                                Layout.fillWidth: true
                                text: page.emailMode ? AppLocalizations.emailResetHint : AppLocalizations.noReadableCopyWarning
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: AppTheme.onSurface
                                font.pixelSize: ResponsiveLayout.scaledFont(13)
                            }
                        }
                    }
                    AccountTextField {
                        id: usernameField
                        objectName: "register-username"
                        visible: !page.emailMode
                        label: AppLocalizations.username
                        icon: AppIcons.user
                        hint: AppLocalizations.usernameRuleHint
                        inputHints: Qt.ImhNoAutoUppercase | Qt.ImhPreferLatin
                        text: reg.username
                        error: reg.usernameError
                        onEdited: function(t) {
                            reg.username = t
                            if (text !== reg.username) text = reg.username
                        }
                        onSubmitted: reg.pressSubmit()
                    }
                    AccountTextField {
                        id: emailField
                        objectName: "register-email"
                        visible: page.emailMode
                        label: AppLocalizations.email
                        icon: AppIcons.email
                        inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: reg.email
                        error: reg.emailError
                        onEdited: function(t) { reg.email = t }
                        onSubmitted: reg.pressSubmit()
                    }
                    AccountTextField {
                        objectName: "register-password"
                        label: AppLocalizations.password
                        icon: AppIcons.lock
                        password: true
                        hidden: reg.hidePassword
                        text: reg.password
                        error: reg.passwordError
                        onEdited: function(t) { reg.password = t }
                        onSubmitted: reg.pressSubmit()
                        onToggleHidden: reg.hidePassword = !reg.hidePassword
                    }
                    AccountTextField {
                        objectName: "register-confirm-password"
                        label: AppLocalizations.confirmPassword
                        icon: AppIcons.lock
                        password: true
                        hidden: reg.hideConfirmPassword
                        text: reg.confirmPassword
                        error: reg.confirmError
                        onEdited: function(t) { reg.confirmPassword = t }
                        onSubmitted: reg.pressSubmit()
                        onToggleHidden: reg.hideConfirmPassword = !reg.hideConfirmPassword
                    }
                    AccountTextField {
                        objectName: "register-referral"
                        label: AppLocalizations.referralCodeOptional
                        icon: AppIcons.gift
                        inputHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                        hint: reg.referralBonusDays > 0 ? AppLocalizations.getExtraDaysFree(reg.referralBonusDays) : ""
                        text: reg.referralCode
                        onEdited: function(t) {
                            reg.referralCode = t
                            if (text !== reg.referralCode) text = reg.referralCode
                        }
                        onSubmitted: reg.pressSubmit()
                    }
                    ConsentRow {
                        objectName: "register-first-consent"
                        checked: reg.firstConsentChecked
                        onToggled: function(on) { reg.firstConsentChecked = on }
                        Text {
                            width: parent ? parent.width : 0
                            topPadding: ResponsiveLayout.scaled(10)
                            text: AppLocalizations.ageConfirmation
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: AppTheme.onSurface
                            font.pixelSize: ResponsiveLayout.scaledFont(13)
                        }
                    }
                    ConsentRow {
                        objectName: "register-legal-consent"
                        checked: reg.legalConsentChecked
                        onToggled: function(on) { reg.legalConsentChecked = on }
                        Flow {
                            width: parent ? parent.width : 0
                            topPadding: ResponsiveLayout.scaled(6)
                            spacing: ResponsiveLayout.scaled(4)
                            Text {
                                text: AppLocalizations.consentLead
                                textFormat: Text.PlainText
                                color: AppTheme.onSurface
                                font.pixelSize: ResponsiveLayout.scaledFont(13)
                                topPadding: ResponsiveLayout.scaled(4)
                            }
                            LinkButton {
                                objectName: "register-terms-entry"
                                text: AppLocalizations.termsOfUse
                                underline: true
                                fontSize: 13
                                onActivated: reg.openUserAgreement()
                            }
                            Text {
                                text: AppLocalizations.consentJoiner
                                textFormat: Text.PlainText
                                color: AppTheme.onSurface
                                font.pixelSize: ResponsiveLayout.scaledFont(13)
                                topPadding: ResponsiveLayout.scaled(4)
                            }
                            LinkButton {
                                objectName: "register-privacy-entry"
                                text: AppLocalizations.privacyPolicy
                                underline: true
                                fontSize: 13
                                onActivated: reg.openPrivacyPolicy()
                            }
                        }
                    }
                    PrimaryActionButton {
                        objectName: "register-submit"
                        label: page.emailMode ? AppLocalizations.continueButton : AppLocalizations.createAccount
                        isLoading: !page.emailMode && reg.isLoading
                        onActivated: reg.pressSubmit()
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: ResponsiveLayout.scaled(4)
                        Text {
                            text: AppLocalizations.haveAccountPrompt
                            textFormat: Text.PlainText
                            color: AppTheme.onSurfaceVariant
                            font.pixelSize: ResponsiveLayout.scaledFont(14)
                        }
                        LinkButton {
                            objectName: "register-login-link"
                            text: AppLocalizations.signIn
                            onActivated: reg.openLogin()
                        }
                    }
                }
            }

            // ---- code step ----------------------------------------------------------
            ColumnLayout {
                id: codeStep
                objectName: "register-code-step"
                width: parent.width
                visible: reg.showCodeStep
                spacing: ResponsiveLayout.scaled(14)
                transform: Translate { id: codeSlide; x: 0 }
                onVisibleChanged: if (visible) codeIn.restart()
                ParallelAnimation {
                    id: codeIn
                    NumberAnimation { target: codeSlide; property: "x"; from: content.width; to: 0; duration: 600; easing.type: Easing.OutCubic }
                    NumberAnimation { target: codeStep; property: "opacity"; from: 0; to: 1; duration: 600; easing.type: Easing.OutQuad }
                }

                StepBadge { Layout.alignment: Qt.AlignHCenter; glyph: AppIcons.email }
                Text {
                    Layout.fillWidth: true
                    text: AppLocalizations.verifyEmail
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurface
                    font.pixelSize: ResponsiveLayout.scaledFont(24)
                    font.weight: Font.Bold
                }
                Text {
                    Layout.fillWidth: true
                    text: AppLocalizations.codeSentTo
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: ResponsiveLayout.scaledFont(14)
                }
                Text {
                    objectName: "register-code-address"
                    Layout.fillWidth: true
                    text: reg.email
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideMiddle
                    color: AppTheme.primary
                    font.pixelSize: ResponsiveLayout.scaledFont(15)
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.fillWidth: true
                    text: AppLocalizations.emailDelayHint
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.alpha(AppTheme.onSurfaceVariant, 0.8)
                    font.pixelSize: ResponsiveLayout.scaledFont(12)
                    font.italic: true
                }
                VerificationCodeInput {
                    id: codeInput
                    objectName: "register-code-input"
                    hasError: reg.codeError !== ""
                    onSubmitted: reg.pressVerify()
                }
                Text {
                    objectName: "register-code-error"
                    Layout.fillWidth: true
                    visible: reg.codeError !== ""
                    text: reg.codeError
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.error
                    font.pixelSize: ResponsiveLayout.scaledFont(13)
                }
                PrimaryActionButton {
                    objectName: "register-verify"
                    visible: reg.hasApi
                    label: AppLocalizations.verify
                    isLoading: reg.isLoading
                    onActivated: reg.pressVerify()
                }
                LinkButton {
                    objectName: "register-resend"
                    Layout.alignment: Qt.AlignHCenter
                    visible: reg.resendCountdown < 1
                    text: AppLocalizations.resendCode
                    onActivated: reg.pressResend()
                }
                Text {
                    objectName: "register-resend-countdown"
                    Layout.alignment: Qt.AlignHCenter
                    visible: reg.resendCountdown >= 1
                    text: AppLocalizations.resendCodeIn(reg.resendCountdown)
                    textFormat: Text.PlainText
                    color: AppTheme.alpha(AppTheme.onSurfaceVariant, 0.7)
                    font.pixelSize: ResponsiveLayout.scaledFont(14)
                }
            }
        }
    }

    BackCircleButton {
        objectName: "register-back"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: ResponsiveLayout.scaled(16)
        onClicked: reg.onBack()
    }

    component ModeTile: AbstractButton {
        id: tile
        property string label
        property var glyph
        property bool selected: false
        signal activated()
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: ResponsiveLayout.scaled(48)
        focusPolicy: Qt.StrongFocus
        checkable: false
        Accessible.role: Accessible.RadioButton
        Accessible.name: label
        Accessible.checked: selected
        function press() {
            if (!selected)
                activated()
        }
        onClicked: press()
        Keys.onReturnPressed: press()
        Keys.onEnterPressed: press()
        background: Rectangle {
            radius: ResponsiveLayout.scaledRadius(12)
            color: tile.selected ? AppTheme.primary : AppTheme.alpha(AppTheme.primary, 0.05)
            border.width: tile.selected ? 0 : 1
            border.color: AppTheme.alpha(AppTheme.primary, 0.4)
            FocusRing { visible: tile.visualFocus }
        }
        contentItem: RowLayout {
            spacing: ResponsiveLayout.scaled(8)
            Item { Layout.fillWidth: true }
            AppIcon {
                glyph: tile.glyph
                size: ResponsiveLayout.scaledIcon(16)
                color: tile.selected ? "#FFFFFF" : AppTheme.primary
            }
            Text {
                Layout.maximumWidth: tile.width - ResponsiveLayout.scaled(56)
                text: tile.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: tile.selected ? "#FFFFFF" : AppTheme.primary
                font.pixelSize: ResponsiveLayout.scaledFont(14)
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
        }
    }

    component ConsentRow: RowLayout {
        id: consent
        property bool checked: true
        default property alias body: holder.data
        signal toggled(bool on)
        Layout.fillWidth: true
        spacing: ResponsiveLayout.scaled(8)
        CheckBox {
            id: box
            objectName: consent.objectName + "-box"
            Layout.alignment: Qt.AlignTop
            checked: consent.checked
            focusPolicy: Qt.StrongFocus
            indicator: Rectangle {
                x: box.leftPadding
                y: (box.height - height) / 2
                implicitWidth: ResponsiveLayout.scaled(22)
                implicitHeight: implicitWidth
                radius: ResponsiveLayout.scaledRadius(6)
                color: box.checked ? AppTheme.primary : "transparent"
                border.width: box.checked ? 0 : 2
                border.color: AppTheme.alpha(AppTheme.onSurface, 0.45)
                AppIcon {
                    anchors.centerIn: parent
                    visible: box.checked
                    glyph: AppIcons.check
                    color: AppTheme.onPrimary
                    size: ResponsiveLayout.scaledIcon(13)
                }
                FocusRing { visible: box.visualFocus }
            }
            onClicked: {
                Haptics.tap()
                consent.toggled(checked)
            }
        }
        Item {
            id: holder
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            implicitHeight: childrenRect.height
        }
    }
}
