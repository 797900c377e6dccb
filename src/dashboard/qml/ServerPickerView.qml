import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Dashboard

// The server picker inside its sheet: the automatic entry, then one row per
// country. Arrow keys move through the rows, Enter picks, Escape closes,
// typing a name's first letters finds the country. The state is the
// ServerPicker the dashboard made.
FocusScope {
    id: view
    objectName: "server-picker"

    property ServerPicker picker: null
    property var sheet: null
    property string typed: ""

    implicitHeight: Math.min(list.contentHeight, 520)
    focus: true
    Component.onCompleted: list.forceActiveFocus()
    Component.onDestruction: if (picker) picker.release()

    Connections {
        target: view.picker
        function onCloseRequested() { if (view.sheet) view.sheet.pop() }
        function onLockedNoticeRequested() {
            Sheets.showInfoSheet(view, AppLocalizations.monthlyUsageExhausted, AppLocalizations.monthlyUsageLimit)
        }
    }
    // The latency test starts once a frame with servers was drawn.
    Timer { interval: 0; running: view.picker !== null && view.visible; onTriggered: view.picker.afterFrame() }
    Timer { id: typedReset; interval: 1000; onTriggered: view.typed = "" }

    ListView {
        id: list
        objectName: "server-picker-list"
        anchors.fill: parent
        clip: true
        focus: true
        model: view.picker
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Keys.onReturnPressed: view.picker.pick(currentIndex)
        Keys.onEnterPressed: view.picker.pick(currentIndex)
        Keys.onEscapePressed: if (view.sheet) view.sheet.pop()
        // The list starts on the chosen entry and follows it while the
        // rows come in, until a key moves it.
        property bool followSelection: true
        onCountChanged: if (followSelection && view.picker) currentIndex = view.picker.selectedRow()
        Component.onCompleted: if (view.picker) currentIndex = view.picker.selectedRow()
        Keys.onUpPressed: event => { followSelection = false; event.accepted = false }
        Keys.onDownPressed: event => { followSelection = false; event.accepted = false }
        Keys.onPressed: event => {
            followSelection = false
            if (event.text.length === 1 && event.text.trim().length === 1
                    && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
                view.typed += event.text
                typedReset.restart()
                const row = view.picker.findByPrefix(view.typed, view.typed.length > 1 ? currentIndex - 1 : currentIndex)
                if (row >= 0)
                    currentIndex = row
                event.accepted = true
            }
        }

        delegate: ItemDelegate {
            id: entry
            required property int index
            required property bool isAuto
            required property string code
            required property string name
            required property string flag
            required property string subtitle
            required property bool locked
            required property bool selected
            required property bool probing
            required property int latencyDone
            required property int latencyTotal
            required property int latencyBest

            objectName: isAuto ? "server-picker-auto" : "server-picker-" + code
            width: ListView.view.width
            opacity: locked ? 0.4 : 1
            focusPolicy: Qt.NoFocus
            Accessible.name: name + ", " + subtitle
            onClicked: { ListView.view.currentIndex = index; view.picker.pick(index) }

            background: Rectangle {
                color: entry.ListView.isCurrentItem && list.activeFocus ? AppTheme.alpha(AppTheme.primary, 0.10)
                       : entry.hovered ? AppTheme.alpha(AppTheme.primary, 0.05) : "transparent"
                FocusRing { visible: entry.ListView.isCurrentItem && list.activeFocus }
                Rectangle {
                    visible: entry.isAuto
                    anchors.bottom: parent.bottom
                    width: parent.width; height: 1
                    color: AppTheme.alpha(AppTheme.onSurface, 0.12)
                }
            }
            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 36; Layout.preferredHeight: 36
                    radius: 18
                    color: entry.isAuto ? AppTheme.alpha("#43A047", 0.15) : AppTheme.alpha(AppTheme.onSurface, 0.06)
                    PlainText {
                        anchors.centerIn: parent
                        visible: !entry.isAuto
                        text: entry.flag
                        font.pixelSize: 18
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: entry.isAuto
                        glyph: AppIcons.smartZone
                        size: 18
                        color: "#43A047"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    PlainText {
                        Layout.fillWidth: true
                        text: entry.name
                        elide: Text.ElideRight
                        font.weight: entry.selected && !entry.isAuto ? Font.DemiBold : Font.Normal
                        color: AppTheme.onSurface
                    }
                    PlainText {
                        Layout.fillWidth: true
                        text: entry.subtitle
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: AppTheme.alpha(AppTheme.onSurface, 0.6)
                    }
                }
                LatencyIndicator {
                    visible: !entry.isAuto
                    progress: entry.probing ? ({ total: entry.latencyTotal, done: entry.latencyDone,
                                                 best: entry.latencyBest }) : null
                }
                AppIcon {
                    visible: !entry.isAuto || entry.selected
                    glyph: entry.selected ? AppIcons.zoneSelected : AppIcons.unselectedZone
                    size: 20
                    color: entry.selected ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.4)
                }
            }
        }
    }
}
