import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// The frame most sheets share: 70 % of the window high (or only as tall as
// its parts, with fitContent), a drag handle, a header (icon and one-line
// title), the body filling the middle and a footer with the action button.
Item {
    id: frame
    objectName: "app-sheet-frame"

    property string title
    property var icon: AppIcons.info
    // Colour of the icon, the handle and the header divider; the primary
    // colour when left transparent.
    property color accentColor: "transparent"
    property Component body: null
    property Component action: null
    // Set on the loaded body and action when they declare them.
    property var bodyProperties: ({})
    property var actionProperties: ({})
    // The sheet that shows this frame (set by AppModalSheet).
    property var sheet: null
    // As tall as the handle, header, body and footer need (a short body).
    property bool fitContent: false

    readonly property color accent: accentColor.a > 0 ? accentColor : AppTheme.primary
    readonly property real gutter: ResponsiveLayout.scaled(20)

    implicitWidth: 390
    implicitHeight: fitContent ? parts.implicitHeight : Window.height * 0.7

    onSheetChanged: {
        for (const item of [bodyLoader.item, actionLoader.item]) {
            if (item && item.hasOwnProperty("sheet"))
                item.sheet = sheet
        }
    }

    function applyTo(item, props) {
        if (!item)
            return
        if (item.hasOwnProperty("sheet"))
            item.sheet = frame.sheet
        for (const key in props)
            item[key] = props[key]
    }

    ColumnLayout {
        id: parts
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "sheet-handle"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: ResponsiveLayout.scaled(10)
            implicitWidth: ResponsiveLayout.scaled(40)
            implicitHeight: ResponsiveLayout.scaled(4)
            radius: height / 2
            color: AppTheme.alpha(frame.accent, 0.45)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: frame.gutter
            Layout.rightMargin: frame.gutter
            Layout.topMargin: ResponsiveLayout.scaled(14)
            Layout.bottomMargin: ResponsiveLayout.scaled(12)
            spacing: ResponsiveLayout.scaled(10)

            AppIcon {
                objectName: "sheet-icon"
                glyph: frame.icon
                color: frame.accent
                size: ResponsiveLayout.scaledIcon(20)
            }
            PlainText {
                objectName: "sheet-title"
                text: frame.title
                maximumLineCount: 1
                font.pixelSize: ResponsiveLayout.scaledFont(18)
                font.weight: Font.Bold
                Layout.fillWidth: true
            }
        }
        Rectangle {
            objectName: "sheet-divider"
            Layout.fillWidth: true
            implicitHeight: 1
            color: frame.accent
        }
        Loader {
            id: bodyLoader
            objectName: "sheet-body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: frame.body
            onLoaded: frame.applyTo(item, frame.bodyProperties)
        }
        Rectangle {
            objectName: "sheet-footer-border"
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.alpha(AppTheme.outline, 0.20)
        }
        Loader {
            id: actionLoader
            objectName: "sheet-action"
            Layout.fillWidth: true
            Layout.leftMargin: frame.gutter
            Layout.rightMargin: frame.gutter
            Layout.topMargin: ResponsiveLayout.scaled(12)
            Layout.bottomMargin: ResponsiveLayout.scaled(16)
            sourceComponent: frame.action
            onLoaded: frame.applyTo(item, frame.actionProperties)
        }
    }
}
