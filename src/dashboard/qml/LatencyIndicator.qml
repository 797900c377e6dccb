import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.Dashboard

// The progress or result of a latency test: a spinner while the first
// results come in, then the best latency in milliseconds, green up to
// 2000 ms and red above, or a red no-signal mark when nothing answered.
Rectangle {
    id: indicator
    objectName: "latency-indicator"

    // {total, done, best} (best absent or negative until a probe succeeds), or null.
    property var progress: null
    readonly property int best: progress && progress.best !== undefined && progress.best !== null ? progress.best : -1
    readonly property int badge: ConnectionVisuals.badge(progress !== null && progress !== undefined,
                                                         progress ? progress.total : 0,
                                                         progress ? progress.done : 0, best)
    readonly property color tint: ConnectionVisuals.badgeColor(badge)
    readonly property string valueText: badge >= ConnectionVisuals.WeakSignal ? best + " ms" : ""

    implicitWidth: row.implicitWidth + 12
    implicitHeight: Math.max(20, row.implicitHeight + 6)
    radius: height / 2
    color: AppTheme.alpha(tint, 0.12)

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 4
        // Made only while it spins: a list of badges stays cheap to draw.
        // Found by address, so a page whose badges never spin loads neither
        // the spinner nor its shapes module.
        Loader {
            active: indicator.badge === ConnectionVisuals.Spinner
            visible: active
            source: "qrc:/Lumvaren/Ui/qml/LoadingSpinner.qml"
            onLoaded: {
                item.objectName = "latency-spinner"
                item.size = 12
                item.strokeWidth = 2
                item.color = Qt.binding(function() { return indicator.tint })
            }
        }
        AppIcon {
            objectName: "latency-icon"
            visible: indicator.badge !== ConnectionVisuals.Spinner
            size: ResponsiveLayout.scaledIcon(12)
            color: indicator.tint
            // signal bars; a no-entry mark for nothing answered
            glyph: ({
                text: String.fromCodePoint(indicator.badge === ConnectionVisuals.NoSignal ? 0xF05E : 0xF012),
                family: AppIcons.lock.family,
                weight: AppIcons.lock.weight
            })
            opacity: indicator.badge === ConnectionVisuals.WeakSignal ? 0.55 : 1
        }
        Text {
            objectName: "latency-text"
            visible: text.length > 0
            text: indicator.valueText
            textFormat: Text.PlainText
            color: indicator.tint
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }
}
