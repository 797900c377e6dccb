import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lumvaren.Ui

// The window's message area: shows KorrinMessenger's current message as a
// floating bar at the bottom of the window (at the top while a sheet or a
// dialog is open, whose buttons are at the bottom), above every sheet and dialog
// (the bar is a popup of its own, stacked over the others, that takes
// neither the focus nor presses around it). Put one in the root window;
// while none exists, messages only reach the log. It mirrors with the place
// it is put in.
//
// From the keyboard, F6 moves the focus to the message's action (Tab stays
// within the page or the open popup); Enter or Space presses it, Escape
// goes back, and the focus returns where it was when the message ends.
Item {
    id: host
    objectName: "messenger-host"
    anchors.fill: parent

    readonly property real margin: Math.max(ResponsiveLayout.scaled(12), 12)
    // The bar that shows the current message; made for the first message and
    // kept (null until then: its texts would load fonts at start for a bar
    // nobody sees yet).
    readonly property alias bar: barLoader.item
    readonly property alias messageLayer: layer

    // Another popup (a sheet, a dialog) is on show in the window's overlay.
    readonly property bool othersOpen: {
        const overlay = host.T.Overlay.overlay
        if (!overlay)
            return false
        const own = layer.contentItem ? layer.contentItem.parent : null
        const items = overlay.children
        for (let i = 0; i < items.length; ++i) {
            if (items[i] !== own && items[i].visible && items[i].width > 0 && items[i].height > 0)
                return true
        }
        return false
    }

    // Where the focus was before F6 took it to the action.
    property Item returnFocusTo: null

    Component.onCompleted: {
        KorrinMessenger.attachHost(host)
        if (KorrinMessenger.visible)
            barLoader.active = true
    }
    Component.onDestruction: KorrinMessenger.detachHost(host)

    function focusAction() {
        const current = host.Window.activeFocusItem
        if (current !== bar.actionButton)
            returnFocusTo = current
        bar.actionButton.forceActiveFocus(Qt.ShortcutFocusReason)
    }
    // Gives the focus back unless the user has moved it on since: it is
    // still in the bar, or nowhere in particular now that the bar went away.
    function returnFocus() {
        const target = returnFocusTo
        returnFocusTo = null
        if (!target)
            return
        let current = host.Window.activeFocusItem
        if (current && current !== host.Window.contentItem && bar) {
            while (current && current !== bar.parent)
                current = current.parent
            if (!current)
                return
        }
        target.forceActiveFocus(Qt.OtherFocusReason)
    }

    // One window: the shortcut need not wait for it to be the active one.
    Shortcut {
        sequence: "F6"
        context: Qt.ApplicationShortcut
        enabled: layer.opened && bar !== null && bar.actionLabel.length > 0
        onActivated: host.focusAction()
    }
    Connections {
        target: KorrinMessenger
        function onCurrentChanged() {
            if (KorrinMessenger.visible)
                barLoader.active = true
            if (!KorrinMessenger.visible || KorrinMessenger.actionLabel.length === 0)
                host.returnFocus()
        }
    }

    Popup {
        id: layer
        objectName: "messenger-layer"
        parent: host.T.Overlay.overlay
        z: 1000
        modal: false
        dim: false
        focus: false
        closePolicy: Popup.NoAutoClose
        padding: 0
        visible: KorrinMessenger.visible && parent !== null
        width: Math.min((parent ? parent.width : 0) - 2 * host.margin, 720)
        x: ((parent ? parent.width : 0) - width) / 2
        // At the bottom, unless a sheet or dialog is open: their buttons sit
        // there, so the message goes to the top instead of covering them.
        y: host.othersOpen ? host.margin : (parent ? parent.height : 0) - height - host.margin
        background: null
        onAboutToHide: host.returnFocus()

        // The bar is loaded by address: its file (and the controls it uses)
        // is compiled with the first message, not with the window.
        contentItem: Loader {
            id: barLoader
            active: false // set for the first message, and left on
            source: "MessengerBar.qml"
            LayoutMirroring.enabled: host.LayoutMirroring.enabled
            LayoutMirroring.childrenInherit: true
            onLoaded: {
                const bar = item
                bar.message = Qt.binding(function() { return KorrinMessenger.message })
                bar.icon = Qt.binding(function() { return KorrinMessenger.icon })
                bar.background = Qt.binding(function() { return KorrinMessenger.background })
                bar.foreground = Qt.binding(function() { return KorrinMessenger.foreground })
                bar.actionLabel = Qt.binding(function() { return KorrinMessenger.actionLabel })
                bar.actionPressed.connect(function() { KorrinMessenger.triggerAction() })
                bar.actionEscaped.connect(function() { host.returnFocus() })
            }
        }
    }
}
