import QtQuick
import QtQuick.Controls
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shell
import Lumvaren.Support
import Lumvaren.Referral

ApplicationWindow {
    id: window
    objectName: "app-window"
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 560
    visible: true
    title: AppRoot.title
    color: AppTheme.surface

    // Under Arabic, Persian and Urdu the whole window mirrors; sheets and
    // dialogs follow the page they open over.
    LayoutMirroring.enabled: AppLocalizations.rightToLeft
    LayoutMirroring.childrenInherit: true

    // Sizes and breakpoints follow this window.
    Component.onCompleted: ResponsiveLayout.init(window)

    RootNavigator {
        id: navigator
        anchors.fill: parent
        Component.onCompleted: AppRoot.attachNavigator(navigator)
    }

    // The popup of a new notice, whichever page the bell that noticed it is on.
    NoticePopupDialog { parent: Overlay.overlay }

    // The referral share sheet and the share panel, over any page.
    ReferralShareHost { anchors.fill: parent }

    // The window's message area for in-app messages, above every popup.
    KorrinMessengerHost {}
}
