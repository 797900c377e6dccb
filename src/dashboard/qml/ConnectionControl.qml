import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.Dashboard

// Arranges the connection area's five views by the width it is given: from
// 660 wide a row (status, server and footer on the left in 5 of 11 parts,
// the stage with the orb on the right in 6), below that one column with the
// stage on top.
Item {
    id: control
    objectName: "dashboard-connection-stage"

    property Component orbView: null
    property Component statusView: null
    property Component serverView: null
    property Component routeModeView: null
    property Component footerView: null

    readonly property bool wide: ConnectionVisuals.wideControl(width)
    readonly property real windowHeight: Window.window ? Window.window.height : 800
    readonly property real orbBoxHeight: Math.max(200, Math.min(300, windowHeight * 0.4))
    readonly property real gap: 16

    implicitHeight: arrangement.item ? arrangement.item.implicitHeight : 0

    Loader {
        id: arrangement
        width: control.width
        sourceComponent: control.wide ? wideLayout : narrowLayout
    }

    component Panel: Rectangle {
        radius: ResponsiveLayout.scaledRadius(16)
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.outline, 0.14)
    }

    component Stage: Panel {
        implicitHeight: control.orbBoxHeight + 32
        clip: true
        Image {
            anchors.fill: parent
            source: "qrc:/Lumvaren/Dashboard/assets/brand-scene.svg"
            // Decoration: decoded off the UI thread, shown when ready.
            asynchronous: true
            sourceSize.width: width
            sourceSize.height: height
            fillMode: Image.PreserveAspectCrop
            // On the dark theme only a trace of the scene shows through.
            opacity: AppTheme.dark ? 0.10 : 1
        }
        Item {
            objectName: "dashboard-connection-control"
            anchors.centerIn: parent
            width: parent.width - 32
            height: control.orbBoxHeight
            Loader {
                anchors.fill: parent
                sourceComponent: control.orbView
            }
        }
    }

    component StatusPanel: Panel {
        implicitHeight: statusRow.implicitHeight + 32
        RowLayout {
            id: statusRow
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            Loader {
                Layout.fillWidth: true
                sourceComponent: control.statusView
            }
            Loader {
                Layout.alignment: Qt.AlignTop
                sourceComponent: control.routeModeView
            }
        }
    }

    component ServerPanel: Panel {
        visible: control.serverView !== null
        implicitHeight: visible ? serverLoader.implicitHeight + 32 : 0
        Loader {
            id: serverLoader
            anchors.fill: parent
            anchors.margins: 16
            sourceComponent: control.serverView
        }
    }

    component Footer: Loader {
        visible: control.footerView !== null
        sourceComponent: control.footerView
    }

    Component {
        id: wideLayout
        RowLayout {
            objectName: "dashboard-connection-wide"
            spacing: control.gap
            readonly property real share: (control.width - control.gap) / 11
            ColumnLayout {
                Layout.preferredWidth: parent.share * 5
                Layout.maximumWidth: parent.share * 5
                Layout.alignment: Qt.AlignTop
                spacing: control.gap
                StatusPanel { Layout.fillWidth: true }
                ServerPanel { Layout.fillWidth: true; Layout.preferredHeight: implicitHeight }
                Footer { Layout.fillWidth: true }
            }
            Stage {
                Layout.preferredWidth: parent.share * 6
                Layout.maximumWidth: parent.share * 6
            }
        }
    }

    Component {
        id: narrowLayout
        ColumnLayout {
            objectName: "dashboard-connection-narrow"
            spacing: control.gap
            Stage { Layout.fillWidth: true }
            StatusPanel { Layout.fillWidth: true }
            ServerPanel { Layout.fillWidth: true; Layout.preferredHeight: implicitHeight }
            Footer { Layout.fillWidth: true }
        }
    }
}
