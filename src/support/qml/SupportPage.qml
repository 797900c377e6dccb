import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Support

// The support page: the user's tickets and the form for a new one under two
// tabs, or one ticket's conversation in their place.
Rectangle {
    id: page
    objectName: "page-support"

    property var entry: ({})
    readonly property alias screen: support
    // 1 once the page has faded in.
    readonly property alias shownOpacity: scaffold.opacity

    color: AppTheme.surface

    // Escape closes an open ticket (the list stays); on the list it is left
    // to the pages below.
    Keys.onEscapePressed: function(event) {
        event.accepted = support.inConversation
        if (support.inConversation)
            support.closeTicketOrPop()
    }

    SupportScreen {
        id: support
        view: page
        Component.onCompleted: startLoad()
    }

    BrandedScaffold {
        id: scaffold
        anchors.fill: parent
        opacity: 0
        Component.onCompleted: opacity = 1
        Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.InOutCubic } }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: ResponsiveLayout.scaled(16)
            spacing: ResponsiveLayout.scaled(12)

            // The header: back, title (and the open ticket's subject), refresh.
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(12)
                BackCircleButton {
                    objectName: "support-back"
                    onClicked: support.closeTicketOrPop()
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    PlainText {
                        objectName: "support-title"
                        Layout.fillWidth: true
                        text: support.title
                        elide: Text.ElideRight
                        color: AppTheme.onSurface
                        font.pixelSize: ResponsiveLayout.scaledFont(22)
                        font.weight: Font.Bold
                    }
                    PlainText {
                        objectName: "support-subtitle"
                        Layout.fillWidth: true
                        visible: support.inConversation && text.length > 0
                        text: support.subtitle
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppTheme.onSurfaceVariant
                    }
                }
                AbstractButton {
                    id: refreshButton
                    objectName: "support-refresh"
                    implicitWidth: ResponsiveLayout.scaled(40)
                    implicitHeight: implicitWidth
                    enabled: !support.isRefreshing
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: AppLocalizations.refresh
                    ToolTip.visible: hovered
                    ToolTip.text: AppLocalizations.refresh
                    onClicked: support.refreshPressed()
                    Keys.onReturnPressed: support.refreshPressed()
                    Keys.onEnterPressed: support.refreshPressed()
                    contentItem: Item {
                        AppIcon {
                            anchors.centerIn: parent
                            visible: !support.isRefreshing
                            glyph: AppIcons.refresh
                            color: AppTheme.onSurface
                        }
                        LoadingSpinner {
                            objectName: "support-refresh-spinner"
                            anchors.centerIn: parent
                            visible: support.isRefreshing
                            size: 16
                            strokeWidth: 2
                        }
                    }
                    background: Rectangle {
                        radius: ResponsiveLayout.scaled(12)
                        color: AppTheme.alpha(AppTheme.onSurface, refreshButton.hovered ? 0.08 : 0.0)
                        FocusRing { visible: refreshButton.visualFocus }
                    }
                }
            }

            // The tabs of the list mode.
            RowLayout {
                objectName: "support-tabs"
                Layout.fillWidth: true
                visible: !support.inConversation
                spacing: 0
                Repeater {
                    model: [
                        { key: "support-tab-tickets", label: AppLocalizations.myTickets },
                        { key: "support-tab-new", label: AppLocalizations.newTicket }
                    ]
                    delegate: AbstractButton {
                        id: tab
                        required property var modelData
                        required property int index
                        objectName: modelData.key
                        readonly property bool selected: support.currentTab === index
                        // Both tabs share the row equally, whatever their labels.
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: ResponsiveLayout.scaled(44)
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.label
                        onClicked: support.currentTab = index
                        Keys.onReturnPressed: support.currentTab = index
                        Keys.onEnterPressed: support.currentTab = index
                        contentItem: PlainText {
                            text: tab.modelData.label
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            color: tab.selected ? AppTheme.primary : AppTheme.onSurfaceVariant
                            font.weight: tab.selected ? Font.Bold : Font.Normal
                        }
                        background: Item {
                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: tab.selected ? 3 : 1
                                color: tab.selected ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.12)
                            }
                            FocusRing { visible: tab.visualFocus; radius: 6 }
                        }
                    }
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: !support.inConversation
                currentIndex: support.currentTab

                TicketList { screen: support }
                TicketNewForm { screen: support }
            }

            TicketConversation {
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: support.inConversation
                screen: support
            }
        }
    }
}
