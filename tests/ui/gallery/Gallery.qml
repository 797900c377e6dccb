import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui
import Lumvaren.L10n

ApplicationWindow {
    id: window
    objectName: "gallery-window"

    property string scene: "Components"
    // The language the texts are in ("ar" for a right-to-left run).
    property string language: "en"
    // The loaded scene.
    readonly property alias sceneItem: loader.item

    width: 1440
    height: 900
    visible: true
    title: "UI kit gallery: " + scene
    color: AppTheme.scaffoldBackground

    // As in the app: the whole window mirrors for a right-to-left language.
    LayoutMirroring.enabled: AppLocalizations.rightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: {
        ResponsiveLayout.init(window)
        AppLocalizations.useLanguage(language)
    }

    // The message area first, so scenes can show messages as they load.
    KorrinMessengerHost {}
    Loader {
        id: loader
        anchors.fill: parent
        source: "scenes/" + window.scene + ".qml"
    }
}
