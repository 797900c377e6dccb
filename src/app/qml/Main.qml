import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shell
import Lumvaren.Support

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
    NoticePopupDialog { parent: T.Overlay.overlay }

    // The referral share sheet and the share panel, over any page: made
    // after the first frame, in the background, so the referral module is
    // not loaded for the first page. (Nothing shares before the first frame.)
    // One turn after the frame: what the first page does on its first frame
    // (its start-up mark, its checks) goes first.
    property bool firstFrameSeen: false
    function afterFirstFrame() { firstFrameSeen = true }
    Connections {
        target: window
        enabled: !window.firstFrameSeen
        function onFrameSwapped() { Qt.callLater(window.afterFirstFrame) }
    }
    Loader {
        anchors.fill: parent
        active: window.firstFrameSeen
        asynchronous: true
        source: "qrc:/Lumvaren/Referral/qml/ReferralShareHost.qml"
    }

    // The window's message area for in-app messages, above every popup.
    KorrinMessengerHost {}
}
