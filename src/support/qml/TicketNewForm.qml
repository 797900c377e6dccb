import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Support

// The new-ticket tab: subject and message with their counters, the submit
// button and the note on the usual response time. The fields keep their text
// until a ticket was created.
Flickable {
    id: root
    property SupportScreen screen
    readonly property alias subjectField: subject
    readonly property alias messageField: message

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + ResponsiveLayout.scaled(24)
    boundsBehavior: Flickable.StopAtBounds

    Connections {
        target: root.screen
        function onTicketCreated() {
            subject.clear()
            message.clear()
        }
    }

    ColumnLayout {
        id: column
        x: Math.max(0, (root.width - width) / 2)
        width: Math.min(root.width, ResponsiveLayout.scaled(720))
        y: ResponsiveLayout.scaled(8)
        spacing: ResponsiveLayout.scaled(12)

        RowLayout {
            Layout.fillWidth: true
            PlainText { Layout.fillWidth: true; text: AppLocalizations.subject; color: AppTheme.onSurface; font.weight: Font.DemiBold }
            SupportCharCounter { screen: root.screen; objectName: "ticket-subject-counter"; field: "subject"; length: subject.length }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: ResponsiveLayout.scaled(52)
            radius: ResponsiveLayout.scaled(14)
            color: AppTheme.alpha(AppTheme.onSurface, 0.05)
            border.width: subject.activeFocus ? 2 : 1
            border.color: subject.activeFocus ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.10)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: ResponsiveLayout.scaled(14)
                anchors.rightMargin: ResponsiveLayout.scaled(14)
                spacing: ResponsiveLayout.scaled(10)
                AppIcon { glyph: AppIcons.email; color: AppTheme.onSurfaceVariant }
                TextField {
                    id: subject
                    objectName: "ticket-subject-field"
                    Layout.fillWidth: true
                    maximumLength: root.screen.limit("subject")
                    placeholderText: AppLocalizations.enterSubject
                    placeholderTextColor: AppTheme.alpha(AppTheme.onSurface, 0.45)
                    color: AppTheme.onSurface
                    background: null
                    selectByMouse: true
                    Accessible.name: AppLocalizations.subject
                    onAccepted: message.forceActiveFocus()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: ResponsiveLayout.scaled(4)
            PlainText { Layout.fillWidth: true; text: AppLocalizations.message; color: AppTheme.onSurface; font.weight: Font.DemiBold }
            SupportCharCounter { screen: root.screen; objectName: "ticket-message-counter"; field: "message"; length: message.length }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: Math.min(Math.max(message.implicitHeight, fontMetrics.lineSpacing * 5), fontMetrics.lineSpacing * 8)
                            + ResponsiveLayout.scaled(24)
            radius: ResponsiveLayout.scaled(14)
            color: AppTheme.alpha(AppTheme.onSurface, 0.05)
            border.width: message.activeFocus ? 2 : 1
            border.color: message.activeFocus ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.10)
            FontMetrics { id: fontMetrics; font: message.font }
            ScrollView {
                anchors.fill: parent
                anchors.margins: ResponsiveLayout.scaled(12)
                anchors.leftMargin: ResponsiveLayout.scaled(14)
                SupportTextArea {
                    id: message
                    objectName: "ticket-message-field"
                    maximumLength: root.screen.limit("message")
                    placeholderText: AppLocalizations.describeIssueHint
                    Accessible.name: AppLocalizations.message
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    KeyNavigation.tab: submit
                    KeyNavigation.backtab: subject
                }
            }
        }

        AppButton {
            id: submit
            objectName: "ticket-submit"
            Layout.topMargin: ResponsiveLayout.scaled(8)
            label: root.screen.isSubmitting ? "" : AppLocalizations.submitTicket
            leadingIcon: root.screen.isSubmitting ? null : AppIcons.send
            Accessible.name: AppLocalizations.submitTicket
            onClicked: if (!root.screen.isSubmitting) root.screen.submit(subject.text, message.text)
            LoadingSpinner {
                objectName: "ticket-submit-spinner"
                anchors.centerIn: parent
                visible: root.screen.isSubmitting
                size: 16
                strokeWidth: 2
                color: AppTheme.onPrimary
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: note.implicitHeight + ResponsiveLayout.scaled(24)
            radius: ResponsiveLayout.scaled(14)
            color: AppTheme.alpha(AppTheme.primary, 0.08)
            RowLayout {
                id: note
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: ResponsiveLayout.scaled(14)
                spacing: ResponsiveLayout.scaled(12)
                AppIcon { Layout.alignment: Qt.AlignTop; glyph: AppIcons.info; color: AppTheme.primary }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(2)
                    PlainText { Layout.fillWidth: true; text: AppLocalizations.responseTime; color: AppTheme.primary; font.weight: Font.DemiBold; wrapMode: Text.Wrap }
                    PlainText { Layout.fillWidth: true; text: AppLocalizations.responseTimeHint; color: AppTheme.onSurfaceVariant; wrapMode: Text.Wrap }
                }
            }
        }
    }
}
