import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lumvaren.Ui

// A modal bottom sheet over a barrier. Opened through Sheets; it closes when
// its content calls pop(value) and, when dismissible, on a barrier tap or
// Escape, or when dragged down (enableDrag). A sheet that is not dismissible
// closes only through its content. `finished` carries the popped value,
// undefined when dismissed. On a phone it spans the window; on wider windows
// it is centred and no wider than a page's content. It mirrors with the
// page it was opened over.
Popup {
    id: sheet
    objectName: "app-modal-sheet"

    property Component contentComponent: null
    // Set on the content item when it declares them.
    property var contentProperties: ({})
    property bool isDismissible: true
    property bool enableDrag: true
    property var result: undefined
    property Item contentItemLoaded: null
    property real dragOffset: 0
    property real slide: 0
    // The page the sheet was opened over.
    property Item page: null
    readonly property bool pageMirrored: page ? page.LayoutMirroring.enabled
                                              : parent ? parent.LayoutMirroring.enabled : false
    readonly property bool draggable: enableDrag && isDismissible

    signal finished(var result)

    function pop(value) {
        result = value
        close()
    }

    modal: true
    dim: true
    focus: true
    padding: 0
    width: parent ? PageLayout.sheetWidth(parent.width) : 0
    x: ((parent ? parent.width : 0) - width) / 2
    height: Math.min(contentItemLoaded ? contentItemLoaded.implicitHeight : 0, parent ? parent.height : 0)
    y: (parent ? parent.height : 0) - height + dragOffset + slide
    closePolicy: isDismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose

    T.Overlay.modal: Rectangle { color: "#80000000" }

    enter: Transition {
        NumberAnimation { property: "slide"; from: sheet.height; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "slide"; from: 0; to: sheet.height; duration: 200; easing.type: Easing.InCubic }
    }

    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + radius
            radius: ResponsiveLayout.scaled(20)
            color: AppTheme.surface
        }
    }

    contentItem: Item {
        id: holder
        LayoutMirroring.enabled: sheet.pageMirrored
        LayoutMirroring.childrenInherit: true
        // Built with its properties in place before it completes.
        Component.onCompleted: {
            if (!sheet.contentComponent)
                return
            const item = sheet.contentComponent.createObject(holder, sheet.contentProperties)
            if (!item)
                return
            item.anchors.fill = holder
            if (item.hasOwnProperty("sheet"))
                item.sheet = sheet
            sheet.contentItemLoaded = item
        }
        DragHandler {
            objectName: "sheet-drag"
            enabled: sheet.draggable
            target: null
            xAxis.enabled: false
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            property real startOffset: 0
            onActiveChanged: {
                if (active) {
                    startOffset = sheet.dragOffset
                } else if (sheet.dragOffset > sheet.height * 0.25) {
                    sheet.close()
                } else {
                    sheet.dragOffset = 0
                }
            }
            onTranslationChanged: {
                if (active)
                    sheet.dragOffset = Math.max(0, startOffset + translation.y)
            }
        }
    }

    onClosed: finished(result)
}
