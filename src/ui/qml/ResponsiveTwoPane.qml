import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// Two panes side by side (first : second by flex, a 20 gap, top-aligned)
// when at least `breakpoint` wide; below it one column, first above second,
// 16 apart. Decides by its own width, which its parent gives it. In a
// right-to-left layout the first pane is on the right.
Item {
    id: root

    property Item first: null
    property Item second: null
    property int firstFlex: 1
    property int secondFlex: 1
    property real breakpoint: 740

    readonly property bool sideBySide: PageLayout.isSideBySide(width, breakpoint)
    readonly property real firstWidth: sideBySide ? PageLayout.firstPaneWidth(width, firstFlex, secondFlex) : width
    readonly property real secondWidth: sideBySide ? PageLayout.secondPaneWidth(width, firstFlex, secondFlex) : width

    implicitHeight: grid.implicitHeight

    GridLayout {
        id: grid
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        columns: root.sideBySide ? 2 : 1
        columnSpacing: PageLayout.twoPaneGap
        rowSpacing: PageLayout.stackedSpacing

        PaneSlot {
            objectName: "two-pane-first"
            content: root.first
            Layout.preferredWidth: root.firstWidth
            Layout.maximumWidth: root.firstWidth
            Layout.alignment: Qt.AlignTop
        }
        PaneSlot {
            objectName: "two-pane-second"
            content: root.second
            Layout.preferredWidth: root.secondWidth
            Layout.maximumWidth: root.secondWidth
            Layout.alignment: Qt.AlignTop
        }
    }
}
