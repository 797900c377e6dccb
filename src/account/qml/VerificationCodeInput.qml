import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.Account

// Six one-digit boxes in two halves of three. Digits typed go box by box,
// Backspace steps back, Ctrl+V (or the platform's paste key) spreads a
// pasted code. The row scales down as a whole when the width is short.
// `submitted` is Enter in a box once the code is complete.
Item {
    id: root

    property color activeColor: AppTheme.primary
    property bool hasError: false
    readonly property alias boxes: boxState
    signal submitted()

    readonly property real boxWidth: ResponsiveLayout.scaled(42)
    readonly property real boxHeight: ResponsiveLayout.scaled(56)
    readonly property real gap: ResponsiveLayout.scaled(8)
    readonly property real naturalWidth: 6 * boxWidth + 6 * gap + separatorWidth
    readonly property real separatorWidth: ResponsiveLayout.scaled(12)
    readonly property real fit: Math.min(1, width / naturalWidth)

    implicitWidth: naturalWidth
    implicitHeight: boxHeight * fit
    Layout.fillWidth: true
    Layout.preferredHeight: implicitHeight

    function focusBox(i) {
        const item = repeater.itemAt(i)
        if (item)
            item.forceActiveFocus(Qt.OtherFocusReason)
    }

    CodeInputBoxes {
        id: boxState
        onFocusRequested: function(box) { root.focusBox(box) }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: root.gap
        scale: root.fit
        // Digits read left to right in every language.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        Repeater {
            id: repeater
            model: 6
            Item {
                id: box
                required property int index
                readonly property bool split: index === 2
                objectName: "code-box-" + index
                width: root.boxWidth + (split ? root.separatorWidth + root.gap : 0)
                height: root.boxHeight
                activeFocusOnTab: true
                Accessible.role: Accessible.EditableText
                Accessible.name: (index + 1) + " / 6"
                Accessible.description: (boxState.digits || [])[index] || ""
                onActiveFocusChanged: if (activeFocus) boxState.setFocusIndex(index)

                Keys.onPressed: function(event) {
                    if (event.matches(StandardKey.Paste)) {
                        boxState.pasteFromClipboard(index)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Backspace || event.key === Qt.Key_Delete) {
                        boxState.erase(index)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        if (boxState.code.length === 6)
                            root.submitted()
                        else
                            boxState.submit(index)
                        event.accepted = true
                    } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
                        root.focusBox(index + (event.key === Qt.Key_Left ? -1 : 1))
                        event.accepted = true
                    } else if (event.text.length > 0 && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
                        boxState.input(index, event.text)
                        event.accepted = true
                    }
                }

                Rectangle {
                    id: frame
                    width: root.boxWidth
                    height: root.boxHeight
                    radius: ResponsiveLayout.scaledRadius(12)
                    color: AppTheme.alpha(AppTheme.primary, 0.04)
                    border.width: root.hasError || box.activeFocus ? 2 : 1
                    border.color: root.hasError ? AppTheme.error
                                : box.activeFocus ? root.activeColor : AppTheme.alpha(AppTheme.onSurface, 0.18)
                    TapHandler { onTapped: box.forceActiveFocus(Qt.MouseFocusReason) }
                    Text {
                        anchors.centerIn: parent
                        text: (boxState.digits || [])[box.index] || ""
                        textFormat: Text.PlainText
                        color: AppTheme.onSurface
                        font.pixelSize: ResponsiveLayout.scaledFont(22) * Math.min(ResponsiveLayout.textScale, 1.3)
                        font.weight: Font.Bold
                    }
                }
                // The dash between the halves.
                Rectangle {
                    visible: box.split
                    x: root.boxWidth + root.gap / 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.separatorWidth
                    height: 2
                    radius: 1
                    color: AppTheme.alpha(AppTheme.onSurface, 0.3)
                }
            }
        }
    }
}
