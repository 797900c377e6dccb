import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shell

// The first page: the brand scene while the start-up checks run, each check
// turning green as it passes; then a 420 ms fade and on to "/dashboard".
Item {
    id: page
    objectName: "landing-page"
    property var entry: ({})
    property alias landingState: landing
    property real fade: 0

    readonly property bool wide: width >= 720
    readonly property var solid: AppIcons.lock
    function solidGlyph(code) {
        return { text: String.fromCodePoint(code), family: solid.family, weight: solid.weight }
    }
    readonly property var checkIcons: ({
        app: solidGlyph(0xF3ED),        // shield
        account: AppIcons.user,          // person outline
        privacy: solidGlyph(0xF132),     // shield outline
        simulation: solidGlyph(0xF0E7)   // lightning bolt
    })
    readonly property var checkLabels: ({
        app: "appReady", account: "accountService", privacy: "publicConfiguration", simulation: "connectionEngine"
    })
    readonly property var defaultLabels: ({
        app: "App ready", account: "Account service", privacy: "Public configuration", simulation: "Connection engine"
    })
    function checkLabel(id) {
        AppLocalizations.localeName // follows the language
        const key = checkLabels[id]
        if (!key)
            return defaultLabels[id] || id
        const text = AppLocalizations.textOf(key)
        return text && text !== key ? text : defaultLabels[id]
    }

    LandingState {
        id: landing
        router: AppRouter
        checks: AppRoot.landingChecks
        onLeavingChanged: if (leaving) fadeOut.start()
    }

    NumberAnimation {
        id: fadeOut
        target: page
        property: "fade"
        to: 1
        duration: 420 * (1 - page.fade)
        onFinished: landing.fadeFinished()
    }

    Component.onCompleted: landing.startAfterFirstFrame(page)

    Rectangle {
        objectName: "landing-scene-image"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#0B1F3A" }
            GradientStop { position: 0.55; color: "#164B8E" }
            GradientStop { position: 1.0; color: "#0AA59F" }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.35
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: "#33FFFFFF" }
        }
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        opacity: 1 - page.fade
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds

        GridLayout {
            id: content
            readonly property real available: Math.min(1100, scroll.width)
            readonly property real heroSize: Math.max(0, Math.min(page.wide ? 460 : 300, scroll.width - 64,
                                                                  scroll.height * (page.wide ? 0.75 : 0.38)))
            x: (scroll.width - width) / 2
            y: Math.max(32, (scroll.contentHeight - implicitHeight) / 2)
            width: available - 64
            columns: page.wide ? 2 : 1
            columnSpacing: 32
            rowSpacing: 24

            Item {
                objectName: "landing-hero-image"
                Layout.preferredWidth: page.wide ? (content.width - 32) * 6 / 11 : content.width
                Layout.preferredHeight: content.heroSize
                Rectangle {
                    anchors.centerIn: parent
                    width: content.heroSize
                    height: width
                    radius: width / 2
                    color: "#2678B9FF"
                    border.width: 2
                    border.color: "#6678B9FF"
                    Rectangle {
                        id: heroDisc
                        anchors.centerIn: parent
                        width: parent.width * 0.62
                        height: width
                        radius: width / 2
                        color: "#4053D7CF"
                        // Made once the hero has its size: laid out before,
                        // the glyph would set up a font for a 1-pixel icon
                        // only to set up the real one a moment later.
                        Loader {
                            anchors.centerIn: parent
                            active: heroDisc.width >= 1
                            sourceComponent: AppIcon {
                                glyph: page.solidGlyph(0xF011)
                                size: heroDisc.width * 0.4
                                color: "#FFFFFF"
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "landing-card"
                Layout.preferredWidth: page.wide ? (content.width - 32) * 5 / 11 : content.width
                Layout.alignment: Qt.AlignVCenter
                implicitHeight: card.implicitHeight + 48
                radius: 24
                color: "#33000000"
                border.width: 1
                border.color: "#33FFFFFF"
                ColumnLayout {
                    id: card
                    anchors.fill: parent
                    anchors.margins: 24
                    spacing: 16
                    RowLayout {
                        spacing: 14
                        BrandMark { size: 48 }
                        Text {
                            objectName: "landing-brand"
                            Layout.fillWidth: true
                            text: AppLocalizations.appShortName
                            textFormat: Text.PlainText
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 14
                            maximumLineCount: 1
                            color: "#FFFFFF"
                            font.pixelSize: 34
                            font.weight: Font.Bold
                        }
                    }
                    Text {
                        objectName: "landing-tagline"
                        Layout.fillWidth: true
                        text: AppLocalizations.privacyEngineeredIn
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: "#D8E9FF"
                        font.pixelSize: 17
                    }
                    Rectangle {
                        objectName: "landing-icon-status"
                        Layout.fillWidth: true
                        implicitHeight: checks.implicitHeight + 24
                        radius: 18
                        color: "#55000000"
                        Flow {
                            id: checks
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 12
                            LayoutMirroring.enabled: false
                            // centred rows: pad the start by half the free room
                            leftPadding: Math.max(0, (width - (landing.checkIds.length * 44 + (landing.checkIds.length - 1) * 12)) / 2)
                            Repeater {
                                model: landing.checkIds
                                Rectangle {
                                    id: check
                                    required property string modelData
                                    readonly property bool isReady: landing.ready.indexOf(modelData) >= 0
                                    readonly property bool failed: modelData === "simulation" && landing.engineUnreachable
                                    objectName: "landing-check-" + modelData
                                    width: 44
                                    height: 44
                                    radius: 22
                                    color: isReady ? "#2EBD6B" : "transparent"
                                    border.width: isReady ? 0 : failed ? 2 : 1.5
                                    border.color: failed ? "#FF8A80" : "#66FFFFFF"
                                    Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }
                                    Accessible.role: Accessible.Indicator
                                    Accessible.name: page.checkLabel(modelData)
                                    Accessible.description: isReady ? "ready" : failed ? AppLocalizations.serviceUnreachable
                                                                                       : "waiting"
                                    AppIcon {
                                        anchors.centerIn: parent
                                        glyph: page.checkIcons[check.modelData]
                                        size: 18
                                        color: check.isReady ? "#FFFFFF" : "#99FFFFFF"
                                        Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "landing-engine-problem"
                        Layout.fillWidth: true
                        visible: landing.engineUnreachable
                        text: AppLocalizations.serviceUnreachable
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: "#FFCDD2"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "landing-version"
                        visible: landing.versionLabel.length > 0
                        text: landing.versionLabel
                        textFormat: Text.PlainText
                        color: "#99FFFFFF"
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
