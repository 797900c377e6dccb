import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Account

// The profile tab's account entries until the full profile page arrives:
// who is signed in, sign-in or sign-out, and the two legal documents.
Rectangle {
    id: page
    objectName: "page-profile"

    property var entry: ({})
    readonly property alias screen: profile

    color: AppTheme.surface

    ProfileScreen {
        id: profile
        view: page
    }

    ColumnLayout {
        anchors.top: parent.top
        anchors.topMargin: ResponsiveLayout.scaled(32)
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 2 * ResponsiveLayout.scaled(24), 480)
        spacing: ResponsiveLayout.scaled(14)

        Text {
            objectName: "profile-title"
            Layout.fillWidth: true
            text: AppLocalizations.profile
            textFormat: Text.PlainText
            color: AppTheme.onSurface
            font.pixelSize: ResponsiveLayout.scaledFont(26)
            font.weight: Font.Bold
        }
        Text {
            objectName: "profile-name"
            Layout.fillWidth: true
            text: profile.isRegistered ? profile.displayName : AppLocalizations.guest
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.onSurfaceVariant
            font.pixelSize: ResponsiveLayout.scaledFont(15)
        }
        AppButton {
            objectName: profile.isRegistered ? "profile-logout" : "profile-sign-in"
            label: profile.isRegistered ? AppLocalizations.logout : AppLocalizations.signIn
            enabled: !profile.isLoading
            onClicked: profile.isRegistered ? profile.logout() : profile.openLogin()
        }
        AppButton {
            objectName: "profile-terms"
            primary: false
            label: AppLocalizations.termsOfUse
            onClicked: profile.openUserAgreement()
        }
        AppButton {
            objectName: "profile-privacy"
            primary: false
            label: AppLocalizations.privacyPolicy
            onClicked: profile.openPrivacyPolicy()
        }
    }
}
