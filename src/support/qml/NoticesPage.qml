import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Support

// The notices: read and unread cards (a tap marks one read), all marked
// read at once while any is unread, a pull to reload and, for
// administrators, a new notice to every user. The first load is silent.
Rectangle {
    id: page
    objectName: "page-notices"

    property var entry: ({})
    readonly property alias screen: notices
    readonly property alias composeDialog: compose

    color: AppTheme.surface

    NoticesScreen {
        id: notices
        view: page
        Component.onCompleted: Qt.callLater(firstLoad)
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: !notices.hasApi
        Text {
            objectName: "notice-service-unavailable"
            text: AppLocalizations.serviceUnavailable
            textFormat: Text.PlainText
            color: AppTheme.alpha(AppTheme.onSurface, 0.5)
        }
    }

    ResponsiveRefreshPage {
        id: body
        objectName: "notice-list"
        anchors.fill: parent
        visible: notices.hasApi
        spacing: ResponsiveLayout.pageGutter()
        refreshOperation: function() { notices.refresh() }

        RowLayout {
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(12)
            BackCircleButton {
                objectName: "notice-back-button"
                Layout.alignment: Qt.AlignTop
                onClicked: notices.back()
            }
            NoticeListHeader {
                Layout.fillWidth: true
                title: AppLocalizations.notice
                subtitle: AppLocalizations.noticesSubtitle
            }
            AbstractButton {
                id: composeButton
                objectName: "notice-compose-button"
                visible: notices.isAdmin
                Layout.alignment: Qt.AlignTop
                implicitWidth: ResponsiveLayout.scaled(40)
                implicitHeight: implicitWidth
                focusPolicy: Qt.StrongFocus
                Accessible.name: AppLocalizations.newNotice
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.newNotice
                onClicked: page.openCompose()
                Keys.onReturnPressed: page.openCompose()
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: ({ text: String.fromCodePoint(0xF0F3), family: AppIcons.send.family, weight: AppIcons.send.weight })
                        color: AppTheme.primary
                        size: ResponsiveLayout.scaledIcon(20)
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: ResponsiveLayout.scaled(4)
                        text: "+"
                        color: AppTheme.primary
                        font.pixelSize: ResponsiveLayout.scaledFont(14)
                        font.weight: Font.Black
                    }
                }
                background: Rectangle {
                    radius: width / 2
                    color: composeButton.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                    FocusRing { visible: composeButton.visualFocus }
                }
            }
            AbstractButton {
                id: markAllButton
                objectName: "notice-mark-all-read"
                visible: notices.unreadCount > 0
                Layout.alignment: Qt.AlignTop
                implicitWidth: ResponsiveLayout.scaled(40)
                implicitHeight: implicitWidth
                focusPolicy: Qt.StrongFocus
                Accessible.name: AppLocalizations.markAllRead
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.markAllRead
                onClicked: notices.markAll()
                Keys.onReturnPressed: notices.markAll()
                contentItem: AppIcon {
                    glyph: ({ text: String.fromCodePoint(0xF560), family: AppIcons.lock.family, weight: AppIcons.lock.weight })
                    color: AppTheme.onSurface
                    size: ResponsiveLayout.scaledIcon(18)
                }
                background: Rectangle {
                    radius: width / 2
                    color: markAllButton.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                    FocusRing { visible: markAllButton.visualFocus }
                }
            }
        }

        LoadingSpinner {
            objectName: "notice-loading"
            visible: notices.loading && notices.noticeCount === 0
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        }

        Rectangle {
            objectName: "notice-empty-state"
            visible: !notices.loading && notices.noticeCount === 0
            width: body.contentWidth
            implicitHeight: emptyColumn.implicitHeight + 2 * ResponsiveLayout.scaled(32)
            radius: ResponsiveLayout.scaledRadius(20)
            color: AppTheme.alpha(AppTheme.onSurface, 0.03)
            border.color: AppTheme.alpha(AppTheme.onSurface, 0.08)
            ColumnLayout {
                id: emptyColumn
                anchors.centerIn: parent
                width: parent.width - 2 * ResponsiveLayout.scaled(24)
                spacing: ResponsiveLayout.scaled(10)
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: ResponsiveLayout.scaled(64)
                    implicitHeight: implicitWidth
                    radius: width / 2
                    color: AppTheme.alpha(AppTheme.primary, 0.1)
                    AppIcon {
                        anchors.centerIn: parent
                        glyph: ({ text: String.fromCodePoint(0xF0F3), family: AppIcons.send.family, weight: AppIcons.send.weight })
                        color: AppTheme.primary
                        size: ResponsiveLayout.scaledIcon(26)
                    }
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: AppLocalizations.noNotices
                    textFormat: Text.PlainText
                    color: AppTheme.onSurface
                    font.weight: Font.Bold
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: AppLocalizations.noticesEmptyHint
                    textFormat: Text.PlainText
                    color: AppTheme.onSurfaceVariant
                }
            }
        }

        Column {
            visible: notices.noticeCount > 0
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(12)
            Repeater {
                model: notices.notices
                delegate: NoticeCard {
                    required property var modelData
                    width: parent ? parent.width : 0
                    noticeId: modelData.id
                    titleText: modelData.title
                    contentText: modelData.content
                    timeText: notices.timeText(modelData.created_at)
                    read: !!modelData.is_read
                    onClicked: notices.tapNotice(noticeId)
                }
            }
        }
    }

    function openCompose() {
        Haptics.tap()
        compose.open()
    }

    NoticeComposeDialog {
        id: compose
        parent: T.Overlay.overlay
        screen: notices
        onSubmitted: (title, content) => notices.publishDraft(title, content)
    }
}
