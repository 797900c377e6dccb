import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// One field of an account form: the label, the input with a leading icon,
// and the field's error under it. A password field hides its text until its
// eye button (a Tab stop of its own) shows it. Enter runs `submitted`.
ColumnLayout {
    id: field

    property string label
    property alias text: input.text
    property var icon: AppIcons.user
    property string error
    property string hint
    property bool password: false
    property bool hidden: true
    property int inputHints: Qt.ImhNone
    property alias input: input
    property int maximumLength: 32767
    signal edited(string text)
    signal submitted()
    signal toggleHidden()

    spacing: ResponsiveLayout.scaled(6)
    Layout.fillWidth: true

    function focusInput() { input.forceActiveFocus(Qt.TabFocusReason) }

    Text {
        Layout.fillWidth: true
        text: field.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: AppTheme.onSurfaceVariant
        font.pixelSize: ResponsiveLayout.scaledFont(13)
        font.weight: Font.DemiBold
    }
    Rectangle {
        id: box
        Layout.fillWidth: true
        implicitHeight: ResponsiveLayout.scaled(52)
        radius: ResponsiveLayout.scaledRadius(12)
        color: AppTheme.alpha(AppTheme.primary, 0.04)
        border.width: input.activeFocus || field.error !== "" ? 2 : 1
        border.color: field.error !== "" ? AppTheme.error
                    : input.activeFocus ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.18)

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: ResponsiveLayout.scaled(14)
            anchors.rightMargin: ResponsiveLayout.scaled(field.password ? 4 : 14)
            spacing: ResponsiveLayout.scaled(10)
            AppIcon {
                glyph: field.icon
                size: ResponsiveLayout.scaledIcon(16)
                color: input.activeFocus ? AppTheme.primary : AppTheme.onSurfaceVariant
            }
            TextInput {
                id: input
                objectName: field.objectName + "-input"
                Layout.fillWidth: true
                clip: true
                color: AppTheme.onSurface
                selectionColor: AppTheme.alpha(AppTheme.primary, 0.3)
                selectedTextColor: AppTheme.onSurface
                font.pixelSize: ResponsiveLayout.scaledFont(15)
                echoMode: field.password && field.hidden ? TextInput.Password : TextInput.Normal
                passwordCharacter: "\u2022"
                inputMethodHints: field.inputHints | (field.password ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : 0)
                maximumLength: field.maximumLength
                activeFocusOnTab: true
                selectByMouse: true
                verticalAlignment: TextInput.AlignVCenter
                Accessible.role: Accessible.EditableText
                Accessible.name: field.label
                Accessible.passwordEdit: field.password
                onTextEdited: field.edited(text)
                Keys.onReturnPressed: field.submitted()
                Keys.onEnterPressed: field.submitted()
            }
            ToolButton {
                id: eye
                objectName: field.objectName + "-toggle"
                visible: field.password
                focusPolicy: Qt.StrongFocus
                implicitWidth: ResponsiveLayout.scaled(44)
                implicitHeight: ResponsiveLayout.scaled(44)
                Accessible.name: field.hidden ? "Show password" : "Hide password"
                onClicked: {
                    Haptics.tap()
                    field.toggleHidden()
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: AppIcon {
                    // An open eye while the text is masked, crossed out while shown.
                    glyph: field.hidden ? AppIcons.showPassword : AppIcons.hidePassword
                    size: ResponsiveLayout.scaledIcon(16)
                    color: AppTheme.onSurfaceVariant
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: width / 2
                    color: eye.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                    FocusRing { visible: eye.visualFocus }
                }
            }
        }
    }
    Text {
        objectName: field.objectName + "-error"
        Layout.fillWidth: true
        visible: field.error !== ""
        text: field.error
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.error
        font.pixelSize: ResponsiveLayout.scaledFont(12)
    }
    Text {
        Layout.fillWidth: true
        visible: field.hint !== "" && field.error === ""
        text: field.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppTheme.onSurfaceVariant
        font.pixelSize: ResponsiveLayout.scaledFont(12)
    }
}
