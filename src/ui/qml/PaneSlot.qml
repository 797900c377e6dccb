import QtQuick

// Hosts one item handed to a layout: the item takes the slot's width and the
// slot takes the item's height.
Item {
    id: slot

    property Item content: null

    implicitHeight: content ? content.height : 0
    height: implicitHeight

    onContentChanged: if (content) content.parent = slot
    Binding { target: slot.content; property: "width"; value: slot.width; when: slot.content !== null }
    Binding { target: slot.content; property: "x"; value: 0; when: slot.content !== null }
    Binding { target: slot.content; property: "y"; value: 0; when: slot.content !== null }
}
