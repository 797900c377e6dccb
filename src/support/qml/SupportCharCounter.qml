import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.Support

// "37/100" for a field, muted, orange or red as the field fills up; the
// reply's counter hides while its field is empty.
PlainText {
    id: counter
    property SupportScreen screen
    property string field: "subject"
    property int length: 0
    readonly property var state: screen ? screen.counter(field, length) : ({ visible: false, text: "", level: "muted" })

    Layout.minimumWidth: implicitWidth
    elide: Text.ElideNone
    visible: state.visible
    text: state.text
    color: state.level === "red" ? "#F44336" : state.level === "orange" ? "#FF9800" : AppTheme.onSurfaceVariant
    font.pixelSize: ResponsiveLayout.scaledFont(12)
}
