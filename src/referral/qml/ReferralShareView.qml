import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The referral share sheet: a handle, "Share via", the three ways to share
// (the first chosen), and the Share button in the sheet's purple. Opened
// with the bonus map of the card that asked for it; the state shares,
// closes the sheet and claims the bonus after a share.
Item {
    id: root
    objectName: "referral-share-sheet"

    // Set by the sheet that shows this content.
    property var sheet: null
    property var bonus: ({})
    readonly property color accent: "#9C27B0"
    readonly property alias state: shareState
    readonly property var options: [
        { name: AppLocalizations.system, glyph: AppIcons.send, tint: "#9C27B0", key: "system" },
        { name: "WhatsApp", glyph: AppIcons.whatsapp, tint: "#25D366", key: "whatsapp" },
        { name: "Telegram", glyph: AppIcons.telegram, tint: "#0088CC", key: "telegram" }
    ]

    implicitWidth: 390
    implicitHeight: Window.window ? Window.window.height * 0.75 : 600

    ReferralShareSheet {
        id: shareState
        bonus: root.bonus
        view: root
        onCloseRequested: if (root.sheet) root.sheet.pop(undefined)
    }

    Component.onCompleted: shareButton.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: ResponsiveLayout.scaled(20)
        anchors.topMargin: ResponsiveLayout.scaled(10)
        spacing: ResponsiveLayout.scaled(16)

        // The drag handle.
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: ResponsiveLayout.scaled(40)
            implicitHeight: ResponsiveLayout.scaled(4)
            radius: height / 2
            color: AppTheme.alpha(AppTheme.onSurface, 0.24)
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: ResponsiveLayout.scaled(8)
            AppIcon {
                glyph: AppIcons.send
                color: root.accent
                size: ResponsiveLayout.scaledIcon(20)
            }
            PlainText {
                objectName: "referral-share-title"
                text: AppLocalizations.shareVia
                font.bold: true
                font.pixelSize: ResponsiveLayout.scaledFont(18)
            }
        }
        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: ResponsiveLayout.scaled(10)
            boundsBehavior: Flickable.StopAtBounds
            model: root.options
            keyNavigationEnabled: false
            delegate: ReferralShareOptionTile {
                required property var modelData
                required property int index
                objectName: "referral-share-option-" + modelData.key
                width: list.width
                name: modelData.name
                glyph: modelData.glyph
                tint: modelData.tint
                accent: root.accent
                selected: shareState.selectedOption === index
                onClicked: shareState.selectOption(index)
            }
        }
        AppButton {
            id: shareButton
            objectName: "referral-share-button"
            Layout.fillWidth: true
            label: AppLocalizations.share
            colorOverride: root.accent
            enabled: shareState.selectedOption >= 0 && !shareState.busy
            onClicked: shareState.onShareButton()
        }
    }
}
