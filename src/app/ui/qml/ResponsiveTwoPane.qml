import QtQuick
import Lumvaren.Ui

// Two panes side by side (first : second by flex, a 20 gap, top-aligned)
// when at least `breakpoint` wide; below it one column, first above second,
// 16 apart. Decides by its own width, which its parent gives it.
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
    readonly property real firstHeight: first ? first.height : 0
    readonly property real secondHeight: second ? second.height : 0

    implicitHeight: sideBySide ? Math.max(firstHeight, secondHeight)
                               : firstHeight + PageLayout.stackedSpacing + secondHeight

    function place(item) {
        if (item && item.parent !== root)
            item.parent = root
    }
    onFirstChanged: place(first)
    onSecondChanged: place(second)
    Component.onCompleted: { place(first); place(second) }

    Binding { target: root.first; property: "x"; value: 0; when: root.first !== null }
    Binding { target: root.first; property: "y"; value: 0; when: root.first !== null }
    Binding { target: root.first; property: "width"; value: root.firstWidth; when: root.first !== null }
    Binding {
        target: root.second; property: "x"; when: root.second !== null
        value: root.sideBySide ? root.firstWidth + PageLayout.twoPaneGap : 0
    }
    Binding {
        target: root.second; property: "y"; when: root.second !== null
        value: root.sideBySide ? 0 : root.firstHeight + PageLayout.stackedSpacing
    }
    Binding { target: root.second; property: "width"; value: root.secondWidth; when: root.second !== null }
}
