pragma Singleton
import QtQuick
import Lumvaren.Ui.Metrics

// The process-wide window metrics every size passes through. Bound to the
// window given to init(); bindings that call the helpers follow resizes.
QtObject {
    id: layout

    // The window whose size is measured.
    property QtObject window: null
    // The user's text scaling (1 on desktop platforms).
    property real textScale: 1.0

    readonly property real width: window ? window.width : 0
    readonly property real height: window ? window.height : 0
    readonly property var metrics: ResponsiveMath.compute(width, height, textScale)

    readonly property bool isLandscape: metrics.isLandscape
    readonly property int deviceType: metrics.deviceType
    readonly property int screenSize: metrics.screenSize
    readonly property string deviceTypeName: metrics.deviceTypeName
    readonly property string screenSizeName: metrics.screenSizeName
    readonly property bool isMobile: metrics.isMobile
    readonly property bool isTablet: metrics.isTablet
    readonly property bool isDesktop: metrics.isDesktop
    readonly property real widthScale: metrics.widthScale
    readonly property real heightScale: metrics.heightScale
    readonly property real scale: metrics.scale
    readonly property real unit: metrics.unit

    // Measures the window that holds `context` (an item or a window).
    function init(context) {
        const w = ResponsiveMath.windowOf(context)
        if (w && w !== window)
            window = w
    }

    function scaled(x) { return metrics.scaled(x) }
    function scaledFont(x) { return metrics.scaledFont(x) }
    function smallFont() { return metrics.smallFont() }
    function bodyFont() { return metrics.bodyFont() }
    function textScaledFont(x, max) { return metrics.textScaledFont(x, max) }
    function scaledIcon(x) { return metrics.scaledIcon(x) }
    function scaledSymmetricPadding(horizontal, vertical) {
        return metrics.scaledSymmetricPadding(horizontal || 0, vertical || 0)
    }
    function scaledAllPadding(x) { return metrics.scaledAllPadding(x) }
    function scaledOnlyPadding(left, top, right, bottom) {
        return metrics.scaledOnlyPadding(left || 0, top || 0, right || 0, bottom || 0)
    }
    function scaledRadius(x) { return metrics.scaledRadius(x) }
    function pageGutter(value) {
        return value === undefined ? metrics.pageGutter() : metrics.pageGutter(value)
    }
    function centeredFormPadding() { return metrics.centeredFormPadding() }
}
