import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Support

// The open ticket: its status chip and age, the messages as bubbles, and the
// reply bar (Enter sends, Shift+Enter breaks the line).
Item {
    id: root
    property SupportScreen screen
    readonly property alias replyField: reply

    function sendFromField() {
        root.screen.send(reply.text)
    }

    Connections {
        target: root.screen
        function onReplySent() { reply.clear() }
        function onScrollToLatest() { Qt.callLater(function() { messages.positionViewAtEnd() }) }
    }

    LoadingSpinner {
        anchors.centerIn: parent
        visible: root.screen.isLoadingConversation
        size: 48
        strokeWidth: 3.5
    }

    ColumnLayout {
        objectName: "ticket-conversation"
        anchors.fill: parent
        visible: !root.screen.isLoadingConversation
        spacing: ResponsiveLayout.scaled(10)

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + ResponsiveLayout.scaled(20)
            radius: ResponsiveLayout.scaled(14)
            color: AppTheme.alpha(AppTheme.primary, 0.08)
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.margins: ResponsiveLayout.scaled(10)
                anchors.leftMargin: ResponsiveLayout.scaled(14)
                anchors.rightMargin: ResponsiveLayout.scaled(14)
                TicketStatusChip {
                    objectName: "ticket-status-chip"
                    label: root.screen.header.statusLabel || ""
                    tint: root.screen.header.statusColor || "#9E9E9E"
                    icon: root.screen.header.statusIcon || "question"
                }
                Item { Layout.fillWidth: true }
                PlainText {
                    objectName: "ticket-created"
                    text: root.screen.header.dateText || ""
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: ResponsiveLayout.scaledFont(12)
                }
            }
        }

        ListView {
            id: messages
            objectName: "ticket-message-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.screen.messageCount > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            spacing: ResponsiveLayout.scaled(12)
            model: root.screen.messages
            activeFocusOnTab: false
            delegate: TicketBubble {
                required property var modelData
                width: messages.width
                mine: modelData.mine === true
                txt: modelData.txt || ""
                timeText: modelData.timeText || ""
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.screen.messageCount === 0
            AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: AppIcons.headset; size: ResponsiveLayout.scaled(40); color: AppTheme.alpha(AppTheme.onSurface, 0.3) }
            PlainText { Layout.alignment: Qt.AlignHCenter; text: AppLocalizations.typeYourMessage; color: AppTheme.onSurfaceVariant }
        }

        SupportCharCounter { screen: root.screen;
            objectName: "ticket-reply-counter"
            Layout.alignment: Qt.AlignRight
            field: "reply"
            length: reply.length
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveLayout.scaled(10)
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: Math.min(Math.max(reply.implicitHeight, replyMetrics.lineSpacing), replyMetrics.lineSpacing * 3)
                                + ResponsiveLayout.scaled(20)
                radius: ResponsiveLayout.scaled(24)
                color: AppTheme.alpha(AppTheme.onSurface, 0.05)
                border.width: reply.activeFocus ? 2 : 1
                border.color: reply.activeFocus ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.10)
                FontMetrics { id: replyMetrics; font: reply.font }
                ScrollView {
                    anchors.fill: parent
                    anchors.topMargin: ResponsiveLayout.scaled(10)
                    anchors.bottomMargin: ResponsiveLayout.scaled(10)
                    anchors.leftMargin: ResponsiveLayout.scaled(18)
                    anchors.rightMargin: ResponsiveLayout.scaled(18)
                    SupportTextArea {
                        id: reply
                        objectName: "ticket-reply-field"
                        maximumLength: root.screen.limit("reply")
                        placeholderText: AppLocalizations.typeYourMessage
                        Accessible.name: AppLocalizations.typeYourMessage
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: sendButton
                        Keys.onReturnPressed: function(event) {
                            if (event.modifiers & Qt.ShiftModifier) {
                                event.accepted = false
                                return
                            }
                            root.sendFromField()
                        }
                        Keys.onEnterPressed: function(event) {
                            if (event.modifiers & Qt.ShiftModifier) {
                                event.accepted = false
                                return
                            }
                            root.sendFromField()
                        }
                    }
                }
            }
            AbstractButton {
                id: sendButton
                objectName: "ticket-send"
                implicitWidth: ResponsiveLayout.scaled(48)
                implicitHeight: implicitWidth
                focusPolicy: Qt.StrongFocus
                Accessible.name: AppLocalizations.sendReply
                onClicked: if (!root.screen.isSending) root.sendFromField()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !root.screen.isSending
                        glyph: AppIcons.send
                        color: AppTheme.onPrimary
                    }
                    LoadingSpinner {
                        anchors.centerIn: parent
                        visible: root.screen.isSending
                        size: 16
                        strokeWidth: 2
                        color: "white"
                    }
                }
                background: Rectangle {
                    radius: width / 2
                    color: root.screen.isSending ? "#9E9E9E" : AppTheme.primary
                    FocusRing { visible: sendButton.visualFocus }
                }
            }
        }
    }
}
