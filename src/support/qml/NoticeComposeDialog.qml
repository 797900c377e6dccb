import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Support

// An administrator's new notice to every user. The form is checked only on
// "Send to all users"; a valid form closes the dialog with the trimmed texts
// (`submitted`), which the page publishes. Cancel, Escape and a tap outside
// close it without a result.
Popup {
    id: dialog
    objectName: "notice-compose-dialog"

    // The page's screen, whose rules check the form.
    property NoticesScreen screen: null
    readonly property int titleLimit: 100
    readonly property int contentLimit: 5000
    property string titleError: ""
    property string contentError: ""

    signal submitted(string title, string content)

    function reset() {
        titleField.text = ""
        contentField.text = ""
        titleError = ""
        contentError = ""
    }
    function submit() {
        titleError = screen.titleError(titleField.text)
        contentError = screen.contentError(contentField.text)
        if (titleError.length > 0 || contentError.length > 0)
            return
        const title = titleField.text.trim()
        const content = contentField.text.trim()
        close()
        submitted(title, content)
    }

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(ResponsiveLayout.scaled(480) + 2 * padding, (parent ? parent.width : 480) - 32)
    x: ((parent ? parent.width : 0) - width) / 2
    y: Math.max(16, ((parent ? parent.height : 0) - height) / 2)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 32)
    padding: ResponsiveLayout.scaled(20)
    onOpened: titleField.forceActiveFocus()
    onClosed: reset()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(20)
        color: AppTheme.surface
        border.color: AppTheme.alpha(AppTheme.onSurface, 0.08)
    }

    contentItem: ColumnLayout {
        // Popups live in the window's overlay: they mirror with the language.
        LayoutMirroring.enabled: AppLocalizations.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: ResponsiveLayout.scaled(12)
        RowLayout {
            spacing: ResponsiveLayout.scaled(10)
            AppIcon {
                glyph: ({ text: String.fromCodePoint(0xF0A1), family: AppIcons.lock.family, weight: AppIcons.lock.weight })
                color: AppTheme.primary
                size: ResponsiveLayout.scaledIcon(20)
            }
            Text {
                Layout.fillWidth: true
                text: AppLocalizations.newNotice
                textFormat: Text.PlainText
                color: AppTheme.onSurface
                font.pixelSize: ResponsiveLayout.scaledFont(20)
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ColumnLayout {
                width: parent.width
                spacing: ResponsiveLayout.scaled(8)
                Label { text: AppLocalizations.title; textFormat: Text.PlainText; color: AppTheme.onSurfaceVariant }
                TextField {
                    id: titleField
                    objectName: "notice-compose-title"
                    Layout.fillWidth: true
                    maximumLength: dialog.titleLimit
                    placeholderText: AppLocalizations.title
                    Accessible.name: AppLocalizations.title
                    KeyNavigation.tab: contentField
                    onAccepted: contentField.forceActiveFocus()
                    background: Rectangle {
                        radius: ResponsiveLayout.scaledRadius(10)
                        color: AppTheme.alpha(AppTheme.onSurface, 0.04)
                        border.color: dialog.titleError.length > 0 ? AppTheme.error
                                      : titleField.activeFocus ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.2)
                        border.width: titleField.activeFocus ? 2 : 1
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "notice-compose-title-error"
                        Layout.fillWidth: true
                        visible: dialog.titleError.length > 0
                        text: dialog.titleError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.error
                        font.pixelSize: ResponsiveLayout.scaledFont(12)
                    }
                    Item { Layout.fillWidth: true; visible: dialog.titleError.length === 0 }
                    Text {
                        text: titleField.length + "/" + dialog.titleLimit
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.scaledFont(12)
                    }
                }
                Label { text: AppLocalizations.messageContent; textFormat: Text.PlainText; color: AppTheme.onSurfaceVariant }
                TextArea {
                    id: contentField
                    objectName: "notice-compose-content"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(Math.max(implicitHeight, font.pixelSize * 1.4 * 4 + topPadding + bottomPadding),
                                                     font.pixelSize * 1.4 * 8 + topPadding + bottomPadding)
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    placeholderText: AppLocalizations.messageContent
                    Accessible.name: AppLocalizations.messageContent
                    KeyNavigation.tab: cancelButton
                    KeyNavigation.backtab: titleField
                    // The field stops input after the limit.
                    onTextChanged: {
                        if (length > dialog.contentLimit) {
                            const at = cursorPosition
                            text = text.substring(0, dialog.contentLimit)
                            cursorPosition = Math.min(at, dialog.contentLimit)
                        }
                    }
                    background: Rectangle {
                        radius: ResponsiveLayout.scaledRadius(10)
                        color: AppTheme.alpha(AppTheme.onSurface, 0.04)
                        border.color: dialog.contentError.length > 0 ? AppTheme.error
                                      : contentField.activeFocus ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.2)
                        border.width: contentField.activeFocus ? 2 : 1
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "notice-compose-content-error"
                        Layout.fillWidth: true
                        visible: dialog.contentError.length > 0
                        text: dialog.contentError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppTheme.error
                        font.pixelSize: ResponsiveLayout.scaledFont(12)
                    }
                    Item { Layout.fillWidth: true; visible: dialog.contentError.length === 0 }
                    Text {
                        text: contentField.length + "/" + dialog.contentLimit
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.scaledFont(12)
                    }
                }
            }
        }
        // Side by side when they fit, stacked (send on top) on narrow windows.
        GridLayout {
            id: actions
            readonly property bool stacked: dialog.availableWidth < ResponsiveLayout.scaled(400)
            Layout.fillWidth: true
            columns: stacked ? 1 : 3
            columnSpacing: ResponsiveLayout.scaled(8)
            rowSpacing: ResponsiveLayout.scaled(8)
            Item { visible: !actions.stacked; Layout.fillWidth: true; Layout.row: 0; Layout.column: 0 }
            AppButton {
                id: cancelButton
                Layout.fillWidth: actions.stacked
                Layout.row: actions.stacked ? 1 : 0
                Layout.column: actions.stacked ? 0 : 1
                objectName: "notice-compose-cancel"
                primary: false
                label: AppLocalizations.cancel
                KeyNavigation.tab: submitButton
                onClicked: dialog.close()
            }
            AppButton {
                id: submitButton
                Layout.fillWidth: actions.stacked
                Layout.row: 0
                Layout.column: actions.stacked ? 0 : 2
                objectName: "notice-compose-submit"
                leadingIcon: AppIcons.send
                label: AppLocalizations.sendToAllUsers
                KeyNavigation.tab: titleField
                onClicked: dialog.submit()
            }
        }
    }
}
