import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// One field of the withdrawal form: its label above, the entry with a
// leading glyph and the example as placeholder, the check's message below.
// The text lives in the form model under `field`.
ColumnLayout {
    id: root

    property var form: null
    property string field
    property string label
    property string hint
    property var glyph: AppIcons.bank
    property int inputHints: Qt.ImhNone
    readonly property string error: form && form.errors[field] ? form.errors[field] : ""
    readonly property alias input: entry

    spacing: ResponsiveLayout.scaled(6)
    Layout.fillWidth: true

    Text {
        Layout.fillWidth: true
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: AppTheme.onSurface
        font.weight: Font.DemiBold
    }
    TextField {
        id: entry
        objectName: "withdrawal-field-" + root.field
        Layout.fillWidth: true
        implicitHeight: ResponsiveLayout.scaled(48)
        leftPadding: ResponsiveLayout.scaled(40)
        rightPadding: ResponsiveLayout.scaled(12)
        text: root.form && root.form.values[root.field] !== undefined ? root.form.values[root.field] : ""
        placeholderText: root.hint
        placeholderTextColor: AppTheme.alpha(AppTheme.onSurface, 0.45)
        color: AppTheme.onSurface
        inputMethodHints: root.inputHints
        selectByMouse: true
        Accessible.name: root.label
        onTextEdited: if (root.form) root.form.setValue(root.field, text)
        background: Rectangle {
            radius: ResponsiveLayout.scaledRadius(12)
            color: AppTheme.alpha(AppTheme.onSurface, 0.04)
            border.width: entry.activeFocus ? 2 : 1
            border.color: root.error !== "" ? AppTheme.error
                        : entry.activeFocus ? AppTheme.primary : AppTheme.alpha(AppTheme.outline, 0.4)
            AppIcon {
                anchors.left: parent.left
                anchors.leftMargin: ResponsiveLayout.scaled(12)
                anchors.verticalCenter: parent.verticalCenter
                glyph: root.glyph
                color: AppTheme.onSurfaceVariant
            }
            FocusRing { visible: entry.activeFocus }
        }
    }
    Text {
        objectName: "withdrawal-error-" + root.field
        visible: root.error !== ""
        Layout.fillWidth: true
        text: root.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.error
        font.pixelSize: ResponsiveLayout.smallFont()
    }
}
