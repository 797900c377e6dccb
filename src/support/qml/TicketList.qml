import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Support

// The list tab: the loading indicator, the ticket cards, or the empty state
// with its way to the new-ticket tab.
Item {
    id: root
    property SupportScreen screen

    LoadingSpinner {
        objectName: "support-loading"
        anchors.centerIn: parent
        visible: root.screen.isLoading
        size: 48
        strokeWidth: 3.5
    }

    PullToRefreshView {
        anchors.fill: parent
        visible: !root.screen.isLoading && root.screen.ticketCount > 0
        refreshOperation: function() { root.screen.startLoad() }
        pullText: AppLocalizations.refresh
        releaseText: AppLocalizations.refresh
        refreshingText: AppLocalizations.refresh

        ListView {
            id: list
            objectName: "support-ticket-list"
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            spacing: ResponsiveLayout.scaled(12)
            model: root.screen.tickets
            keyNavigationEnabled: false
            activeFocusOnTab: false
            // Room inside the clip for a card's focus ring.
            readonly property real ringRoom: PageLayout.focusRingGap
            topMargin: ringRoom
            bottomMargin: ringRoom
            delegate: TicketCard {
                required property int index
                required property var modelData
                x: list.ringRoom
                width: list.width - 2 * list.ringRoom
                row: modelData
                onOpened: root.screen.openTicketAt(index)
            }
        }
    }

    ColumnLayout {
        objectName: "support-empty"
        anchors.centerIn: parent
        width: Math.min(parent.width, ResponsiveLayout.scaled(360))
        visible: !root.screen.isLoading && root.screen.ticketCount === 0
        spacing: ResponsiveLayout.scaled(12)
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            glyph: AppIcons.headset
            size: ResponsiveLayout.scaled(56)
            color: AppTheme.alpha(AppTheme.onSurface, 0.3)
        }
        PlainText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.noTicketsYet
            color: AppTheme.onSurface
            font.pixelSize: ResponsiveLayout.scaledFont(18)
            font.weight: Font.Bold
        }
        PlainText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: AppLocalizations.createTicketHint
            color: AppTheme.onSurfaceVariant
        }
        AppButton {
            objectName: "support-empty-new-ticket"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: false
            label: AppLocalizations.newTicket
            leadingIcon: AppIcons.plus
            onClicked: root.screen.currentTab = 1
        }
    }
}
