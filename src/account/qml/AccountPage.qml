import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Account

// The signed-in account's card and its deletion: the password step, then
// for an account with an e-mail address the code step. A guest is warned
// first and only forgotten on this device.
Rectangle {
    id: page
    objectName: "page-account"

    property var entry: ({})
    readonly property alias screen: account

    color: account.deletionShown ? (AppTheme.dark ? "#2A1414" : "#FFF3F3") : AppTheme.surface

    AccountScreen {
        id: account
        view: page
        codeInput: codeBoxes.boxes
    }

    Text {
        anchors.centerIn: parent
        visible: !account.hasApi
        text: AppLocalizations.serviceUnavailable
        textFormat: Text.PlainText
        color: AppTheme.onSurfaceVariant
    }

    // ---- the account card ---------------------------------------------------
    ResponsiveRefreshPage {
        id: card
        anchors.fill: parent
        visible: account.hasApi && account.isSignedIn && !account.deletionShown
        spacing: ResponsiveLayout.scaled(16)

        RowLayout {
            width: card.contentWidth
            spacing: ResponsiveLayout.scaled(12)
            BackCircleButton { objectName: "account-back"; onClicked: account.leave() }
            Text {
                Layout.fillWidth: true
                text: AppLocalizations.userInfo
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.onSurface
                font.pixelSize: ResponsiveLayout.scaledFont(24)
                font.weight: Font.Bold
            }
        }

        ColumnLayout {
            width: card.contentWidth
            spacing: ResponsiveLayout.scaled(8)
            Rectangle {
                objectName: "account-avatar"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: ResponsiveLayout.scaled(88)
                implicitHeight: implicitWidth
                radius: width / 2
                color: AppTheme.alpha(AppTheme.primary, 0.12)
                border.width: 3
                border.color: account.isMembershipActive ? "#4DFFD700" : "#339E9E9E"
                AppIcon { anchors.centerIn: parent; visible: account.isGuest; glyph: AppIcons.user; size: 36; color: AppTheme.primary }
                Text {
                    anchors.centerIn: parent
                    visible: !account.isGuest
                    text: account.name !== "" ? account.name.charAt(0).toUpperCase() : "U"
                    color: AppTheme.primary
                    font.pixelSize: ResponsiveLayout.scaledFont(34)
                    font.weight: Font.Bold
                }
                Rectangle {
                    objectName: "account-member-star"
                    visible: account.isMembershipActive && !account.isGuest
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    width: 28; height: 28; radius: 14
                    color: "#FFD700"
                    border.width: 3
                    border.color: AppTheme.surface
                    Text { anchors.centerIn: parent; text: "\u2605"; color: "white"; font.pixelSize: 14 }
                }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: account.name
                textFormat: Text.PlainText
                color: AppTheme.onSurface
                font.pixelSize: ResponsiveLayout.scaledFont(20)
                font.weight: Font.Bold
            }
        }

        SectionHeader { width: card.contentWidth; title: AppLocalizations.accountInformation }
        Rectangle {
            width: card.contentWidth
            implicitHeight: rows.implicitHeight + 2 * ResponsiveLayout.scaled(8)
            radius: ResponsiveLayout.scaledRadius(16)
            color: AppTheme.alpha(AppTheme.onSurface, 0.03)
            border.width: 1
            border.color: AppTheme.alpha(AppTheme.outline, 0.35)
            ColumnLayout {
                id: rows
                anchors.fill: parent
                anchors.margins: ResponsiveLayout.scaled(8)
                spacing: 0
                Repeater {
                    model: [
                        { key: "name", icon: AppIcons.user, label: AppLocalizations.name, value: account.name, shown: true },
                        { key: "identifier", icon: account.isUsernameAccount ? AppIcons.user : AppIcons.email,
                          label: account.isUsernameAccount ? AppLocalizations.username : AppLocalizations.email,
                          value: account.identifier, shown: true },
                        { key: "uid", icon: AppIcons.key, label: AppLocalizations.uid, value: account.maskedUserId, shown: true, copy: 1 },
                        { key: "registered", icon: AppIcons.calendar, label: AppLocalizations.registered, value: account.registrationDate, shown: true },
                        { key: "referral", icon: AppIcons.gift, label: AppLocalizations.referral, value: account.referralCode,
                          shown: account.referralCode !== "", copy: 2 },
                        { key: "membership", icon: AppIcons.medal, label: AppLocalizations.membershipStatus,
                          value: account.isMembershipActive ? AppLocalizations.active
                               : account.isTrialRunning ? AppLocalizations.trial : AppLocalizations.expired, shown: true }
                    ]
                    delegate: RowLayout {
                        required property var modelData
                        objectName: "account-row-" + modelData.key
                        visible: modelData.shown
                        Layout.fillWidth: true
                        Layout.margins: ResponsiveLayout.scaled(8)
                        spacing: ResponsiveLayout.scaled(12)
                        Rectangle {
                            implicitWidth: 36; implicitHeight: 36; radius: 18
                            color: AppTheme.alpha(AppTheme.primary, 0.12)
                            AppIcon { anchors.centerIn: parent; glyph: modelData.icon; color: AppTheme.primary }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text { text: modelData.label; textFormat: Text.PlainText; color: AppTheme.onSurfaceVariant; font.pixelSize: ResponsiveLayout.scaledFont(12) }
                            Text {
                                objectName: "account-value-" + modelData.key
                                Layout.fillWidth: true
                                text: modelData.value
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: modelData.key === "referral" || (modelData.key === "membership" && account.isMembershipActive)
                                       ? AppTheme.primary : AppTheme.onSurface
                                font.pixelSize: ResponsiveLayout.scaledFont(15)
                            }
                        }
                        AbstractButton {
                            id: copyButton
                            objectName: "account-copy-" + modelData.key
                            visible: !!modelData.copy
                            focusPolicy: Qt.StrongFocus
                            implicitWidth: 32; implicitHeight: 32
                            Accessible.name: modelData.label
                            onClicked: modelData.copy === 1 ? account.copyUserId() : account.copyReferralCode()
                            contentItem: AppIcon { glyph: AppIcons.copy; color: AppTheme.primary }
                            background: FocusRing { visible: copyButton.visualFocus }
                        }
                    }
                }
            }
        }
        AppButton {
            objectName: "account-delete"
            width: card.contentWidth
            destructive: true
            leadingIcon: AppIcons.trash
            label: AppLocalizations.deleteAccount
            onClicked: account.isGuest ? guestWarning.open() : account.pressDelete()
        }
    }

    // ---- the deletion steps -------------------------------------------------
    Flickable {
        id: steps
        anchors.fill: parent
        visible: account.hasApi && account.deletionShown
        contentHeight: stepColumn.implicitHeight + 64
        clip: true
        ColumnLayout {
            id: stepColumn
            x: Math.max(16, (parent.width - width) / 2)
            y: 56
            width: Math.min(steps.width - 32, 480)
            spacing: ResponsiveLayout.scaled(16)

            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                glyph: account.codeStep ? AppIcons.email : AppIcons.trash
                size: 40
                color: AppTheme.error
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: account.codeStep ? AppLocalizations.verifyEmail : AppLocalizations.deleteAccount
                textFormat: Text.PlainText
                color: AppTheme.error
                font.pixelSize: ResponsiveLayout.scaledFont(22)
                font.weight: Font.Bold
            }

            // Password step.
            ColumnLayout {
                visible: !account.codeStep
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(14)
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.deleteAccountWarning
                    textFormat: Text.PlainText
                    color: AppTheme.onSurfaceVariant
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: warnText.implicitHeight + 24
                    radius: 12
                    color: AppTheme.alpha(AppTheme.error, 0.1)
                    Text {
                        id: warnText
                        anchors.fill: parent
                        anchors.margins: 12
                        wrapMode: Text.Wrap
                        text: AppLocalizations.deleteAccountIrreversible
                        textFormat: Text.PlainText
                        color: AppTheme.error
                    }
                }
                Rectangle {
                    objectName: "delete-username-notice"
                    visible: account.isUsernameAccount
                    Layout.fillWidth: true
                    implicitHeight: noticeText.implicitHeight + 24
                    radius: 12
                    color: AppTheme.alpha(AppTheme.primary, 0.1)
                    Text {
                        id: noticeText
                        anchors.fill: parent
                        anchors.margins: 12
                        wrapMode: Text.Wrap
                        text: AppLocalizations.usernameAccountNoCode
                        textFormat: Text.PlainText
                        color: AppTheme.onSurface
                    }
                }
                AccountTextField {
                    id: passwordField
                    objectName: "account-delete-password"
                    Layout.fillWidth: true
                    label: AppLocalizations.password
                    hint: AppLocalizations.enterPasswordToConfirm
                    icon: AppIcons.lock
                    password: true
                    text: account.password
                    onEdited: function(t) { account.password = t }
                    onSubmitted: account.pressContinue()
                }
                PrimaryActionButton {
                    objectName: "account-delete-continue"
                    Layout.fillWidth: true
                    enabled: !account.isLoading && account.password !== ""
                    isLoading: account.isLoading
                    label: account.isUsernameAccount ? AppLocalizations.deleteMyAccount : AppLocalizations.continueButton
                    onActivated: account.pressContinue()
                }
                LinkButton {
                    objectName: "account-delete-cancel"
                    Layout.alignment: Qt.AlignHCenter
                    text: AppLocalizations.cancel
                    onActivated: account.leave()
                }
            }

            // Code step.
            ColumnLayout {
                visible: account.codeStep
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(14)
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.codeSentTo + " " + account.email
                    textFormat: Text.PlainText
                    color: AppTheme.error
                }
                VerificationCodeInput {
                    id: codeBoxes
                    objectName: "account-delete-code"
                    Layout.fillWidth: true
                    activeColor: AppTheme.error
                    hasError: account.codeError !== ""
                    onSubmitted: account.pressVerify()
                }
                Text {
                    objectName: "account-delete-code-error"
                    visible: account.codeError !== ""
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: account.codeError
                    textFormat: Text.PlainText
                    color: AppTheme.error
                }
                PrimaryActionButton {
                    objectName: "account-delete-confirm"
                    Layout.fillWidth: true
                    enabled: !account.isLoading
                    isLoading: account.isLoading
                    label: AppLocalizations.deleteMyAccount
                    onActivated: account.pressVerify()
                }
                LinkButton {
                    objectName: "account-delete-resend"
                    visible: account.resendSeconds < 1
                    Layout.alignment: Qt.AlignHCenter
                    text: AppLocalizations.resendCode
                    onActivated: account.pressResend()
                }
                Text {
                    objectName: "account-delete-countdown"
                    visible: account.resendSeconds >= 1
                    Layout.alignment: Qt.AlignHCenter
                    text: AppLocalizations.resendCodeIn(account.resendSeconds)
                    textFormat: Text.PlainText
                    color: AppTheme.onSurfaceVariant
                }
            }
        }
    }
    BackCircleButton {
        objectName: "account-delete-back"
        visible: account.hasApi && account.deletionShown
        x: 16; y: 8
        onClicked: account.back()
    }

    // A guest account cannot come back once forgotten: the user confirms.
    Popup {
        id: guestWarning
        objectName: "account-guest-warning"
        modal: true
        focus: true
        anchors.centerIn: parent
        width: Math.min(page.width - 32, ResponsiveLayout.scaled(420))
        padding: ResponsiveLayout.scaled(20)
        onOpened: guestConfirm.forceActiveFocus()
        background: Rectangle { radius: 20; color: AppTheme.surface; border.color: AppTheme.alpha(AppTheme.outline, 0.4) }
        contentItem: ColumnLayout {
            spacing: ResponsiveLayout.scaled(16)
            Text {
                Layout.fillWidth: true
                text: AppLocalizations.deleteAccount
                textFormat: Text.PlainText
                color: AppTheme.error
                font.weight: Font.Bold
                font.pixelSize: ResponsiveLayout.scaledFont(18)
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: AppLocalizations.localDataWarning
                textFormat: Text.PlainText
                color: AppTheme.onSurfaceVariant
            }
            RowLayout {
                Layout.fillWidth: true
                AppButton {
                    objectName: "account-guest-cancel"
                    Layout.fillWidth: true
                    primary: false
                    label: AppLocalizations.cancel
                    onClicked: guestWarning.close()
                }
                AppButton {
                    id: guestConfirm
                    objectName: "account-guest-confirm"
                    Layout.fillWidth: true
                    destructive: true
                    label: AppLocalizations.deleteAccount
                    onClicked: {
                        guestWarning.close()
                        account.pressDelete()
                    }
                }
            }
        }
    }
}
