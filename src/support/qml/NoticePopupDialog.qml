import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Support

// The popup of a new notice, opened by the application when the notice
// centre asks for one: the newest unseen notice, how many more are unread,
// "View all" (to the notices page) and "Close". Escape, the cross and a tap
// outside close it too. Showing a notice here does not mark it read.
Popup {
    id: dialog
    objectName: "notice-popup-dialog"

    readonly property alias state: popupState
    NoticePopup { id: popupState }

    visible: popupState.open
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(ResponsiveLayout.scaled(480), (parent ? parent.width : 480) - 32)
    x: ((parent ? parent.width : 0) - width) / 2
    y: Math.max(16, ((parent ? parent.height : 0) - height) / 2)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) * 0.75)
    padding: ResponsiveLayout.scaled(20)
    onOpened: if (content.item) content.item.focusClose()
    onClosed: popupState.close()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(20)
        color: AppTheme.surface
        border.color: AppTheme.alpha(AppTheme.onSurface, 0.08)
    }

    // The content is built when the popup shows: the window's first frame
    // does not wait for a popup that may never open.
    contentItem: Loader {
        id: content
        active: dialog.visible
        sourceComponent: Component {
            ColumnLayout {
                function focusClose() { closeButton.forceActiveFocus() }
                // Popups live in the window's overlay: they mirror with the language.
                LayoutMirroring.enabled: AppLocalizations.rightToLeft
                LayoutMirroring.childrenInherit: true
                spacing: ResponsiveLayout.scaled(12)
                RowLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(10)
                    AppIcon {
                        glyph: ({ text: String.fromCodePoint(0xF0A1), family: AppIcons.lock.family, weight: AppIcons.lock.weight })
                        color: AppTheme.primary
                        size: ResponsiveLayout.scaledIcon(20)
                    }
                    Text {
                        Layout.fillWidth: true
                        text: AppLocalizations.notice
                        textFormat: Text.PlainText
                        color: AppTheme.onSurface
                        font.pixelSize: ResponsiveLayout.scaledFont(18)
                        font.weight: Font.Bold
                    }
                    AbstractButton {
                        id: crossButton
                        objectName: "notice-popup-close-icon"
                        implicitWidth: ResponsiveLayout.scaled(36)
                        implicitHeight: implicitWidth
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: AppLocalizations.close
                        ToolTip.visible: hovered
                        ToolTip.text: AppLocalizations.close
                        onClicked: dialog.close()
                        Keys.onReturnPressed: dialog.close()
                        contentItem: AppIcon { glyph: AppIcons.close; color: AppTheme.onSurfaceVariant; size: ResponsiveLayout.scaledIcon(16) }
                        background: Rectangle {
                            radius: width / 2
                            color: crossButton.hovered ? AppTheme.alpha(AppTheme.onSurface, 0.06) : "transparent"
                            FocusRing { visible: crossButton.visualFocus }
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.alpha(AppTheme.onSurface, 0.1) }
                ListView {
                    id: list
                    objectName: "notice-popup-list"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: contentHeight
                    implicitHeight: contentHeight
                    clip: true
                    interactive: contentHeight > height
                    model: popupState.notices
                    spacing: ResponsiveLayout.scaled(8)
                    delegate: ColumnLayout {
                        required property var modelData
                        required property int index
                        objectName: "notice-popup-item-" + modelData.id
                        width: ListView.view.width
                        spacing: ResponsiveLayout.scaled(6)
                        Rectangle { visible: index > 0; Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.alpha(AppTheme.onSurface, 0.1) }
                        PlainText {
                            Layout.fillWidth: true
                            text: modelData.title
                            wrapMode: Text.Wrap
                            elide: Text.ElideNone
                            font.weight: Font.Bold
                        }
                        PlainText {
                            Layout.fillWidth: true
                            text: modelData.content
                            wrapMode: Text.Wrap
                            elide: Text.ElideNone
                        }
                        PlainText {
                            readonly property string when: timeSource.timeText(modelData.created_at)
                            visible: when.length > 0
                            Layout.fillWidth: true
                            text: when
                            color: AppTheme.onSurfaceVariant
                            font.pixelSize: ResponsiveLayout.scaledFont(12)
                        }
                    }
                }
                NoticesScreen { id: timeSource }
                Text {
                    objectName: "notice-popup-more-unread"
                    visible: popupState.moreUnreadCount > 0
                    Layout.fillWidth: true
                    text: visible ? AppLocalizations.moreUnreadInInbox(popupState.moreUnreadCount) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: ResponsiveLayout.scaledFont(12)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(8)
                    Item { Layout.fillWidth: true }
                    AppButton {
                        objectName: "notice-popup-view-all"
                        primary: false
                        label: AppLocalizations.viewAll
                        onClicked: popupState.viewAll()
                    }
                    AppButton {
                        id: closeButton
                        objectName: "notice-popup-close-button"
                        label: AppLocalizations.close
                        onClicked: dialog.close()
                    }
                }
            }
        }
    }
}
