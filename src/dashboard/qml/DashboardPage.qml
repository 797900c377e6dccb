import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Dashboard
import Lumvaren.Session

// The dashboard: header, the connection control with the orb, the guest
// banner and (when switched on in the settings) the service-log card. The
// state lives in DashboardScreen; the page binds to it.
Item {
    id: page
    objectName: "page-dashboard"

    property var entry: ({})
    readonly property alias screen: dash
    readonly property real windowWidth: Window.window ? Window.window.width : width
    property bool firstFrameSeen: false

    DashboardScreen {
        id: dash
        viewAttached: page.Window.window !== null
    }
    Component.onDestruction: {
        if (openDialog.item)
            openDialog.item.destroy()
        dash.dispose()
    }

    // The start-up mark and the watchdog begin after the first frame.
    Connections {
        target: page.Window.window
        enabled: !page.firstFrameSeen
        function onFrameSwapped() {
            page.firstFrameSeen = true
            dash.afterFirstFrame()
        }
    }

    Connections {
        target: dash
        function onShowStallDialogRequested() {
            const component = page.componentOnDemand("stallDialog", "SlowConnectionDialog.qml")
            const dialog = component ? component.createObject(page.T.Overlay.overlay || page) : null
            if (!dialog) {
                dash.stallDialogClosed()
                return
            }
            openDialog.item = dialog
            dash.stallDialogBuilt(dialog)
            const screen = dash
            dialog.closed.connect(function() {
                if (openDialog.item === dialog)
                    openDialog.item = null
                if (screen)
                    screen.stallDialogClosed()
                dialog.destroy()
            })
            dialog.open()
        }
        function onServerPickerRequested(card) {
            const body = page.componentOnDemand("serverPickerBody", "ServerPickerView.qml")
            if (!body)
                return
            const picker = dash.createServerPicker()
            Sheets.showActionSheet(body, card, serverPickerAction,
                                   ({ text: String.fromCodePoint(0xF0A0), family: AppIcons.lock.family,
                                      weight: AppIcons.lock.weight }),
                                   AppLocalizations.selectServerLocation,
                                   { bodyProperties: { picker: picker } })
        }
        function onCloseStallDialogRequested() {
            if (openDialog.item)
                openDialog.item.close()
        }
    }
    // The slow-connection dialog this page opened, while open.
    QtObject {
        id: openDialog
        property var item: null
    }

    // The slow-connection dialog and the server picker are compiled when
    // first opened, not with the page: most starts show neither.
    QtObject {
        id: onDemandComponents
        property Component stallDialog: null
        property Component serverPickerBody: null
    }
    function componentOnDemand(name, file) {
        let component = onDemandComponents[name]
        if (!component || component.status === Component.Error) {
            component = Qt.createComponent(file)
            if (component.status === Component.Error) {
                console.warn("[Dashboard] " + file + ": " + component.errorString())
                return null
            }
            onDemandComponents[name] = component
        }
        return component
    }

    function showRouteModeSheet() {
        // As tall as its two options, not the usual share of the window.
        return Sheets.showActionSheet(routeModeBody, page, routeModeAction,
                               ({ text: String.fromCodePoint(0xF005), family: AppIcons.lock.family,
                                  weight: AppIcons.lock.weight }),
                               AppLocalizations.routingMode, { fitContent: true })
    }

    Component {
        id: routeModeBody
        ColumnLayout {
            objectName: "route-mode-sheet"
            property var sheet: null
            readonly property bool global: dash.isRouteModeGlobal
            spacing: ResponsiveLayout.scaled(8)
            RouteModeOption {
                objectName: "route-mode-smart"
                Layout.fillWidth: true
                Layout.leftMargin: ResponsiveLayout.scaled(20)
                Layout.rightMargin: ResponsiveLayout.scaled(20)
                Layout.topMargin: ResponsiveLayout.scaled(12)
                title: AppLocalizations.smartRouting
                description: AppLocalizations.domesticSplitDescription
                selected: !parent.global
                onClicked: {
                    if (parent.sheet) parent.sheet.pop()
                    dash.setRouteMode(false)
                }
            }
            RouteModeOption {
                objectName: "route-mode-global"
                Layout.fillWidth: true
                Layout.leftMargin: ResponsiveLayout.scaled(20)
                Layout.rightMargin: ResponsiveLayout.scaled(20)
                Layout.bottomMargin: ResponsiveLayout.scaled(12)
                title: AppLocalizations.globalRouting
                description: AppLocalizations.globalRoutingDescription
                selected: parent.global
                onClicked: {
                    if (parent.sheet) parent.sheet.pop()
                    dash.setRouteMode(true)
                }
            }
        }
    }
    Component {
        id: routeModeAction
        AppButton {
            objectName: "route-mode-close"
            property var sheet: null
            label: AppLocalizations.close
            onClicked: if (sheet) sheet.pop()
        }
    }

    ResponsiveRefreshPage {
        id: body
        anchors.fill: parent
        spacing: 16

        PageHeader {
            objectName: "dashboard-header"
            width: parent.width
            title: ConnectionVisuals.wideTitle(page.windowWidth) ? AppLocalizations.dashboard
                                                                 : AppLocalizations.appShortName
            subtitle: AppLocalizations.privacyEngineeredIn
            NoticeBellButton {
                NoticeBell { id: noticeBell }
                signedIn: noticeBell.signedIn
                count: noticeBell.count
                onOpenRequested: path => dash.openPage(path)
            }
            AbstractButton {
                id: refreshButton
                objectName: "dashboard-refresh"
                visible: dash.hasAccount
                implicitWidth: 40
                implicitHeight: 40
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.refresh
                Accessible.name: AppLocalizations.refresh
                onClicked: dash.refresh()
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                background: Rectangle {
                    radius: width / 2
                    color: refreshButton.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                    FocusRing { visible: refreshButton.visualFocus }
                }
                contentItem: AppIcon { glyph: AppIcons.refresh; size: 20; color: AppTheme.onSurface }
            }
        }

        ConnectionControl {
            id: connection
            width: parent.width
            height: implicitHeight
            orbView: dash.hasTunnel ? orbComponent : null
            statusView: dash.hasTunnel ? labelComponent : null
            routeModeView: routeModeComponent
            serverView: dash.hasServerCard ? serverCardComponent : null
            footerView: dash.showUsageLine ? usageLineComponent : null
        }

        // Guest banner.
        Rectangle {
            objectName: "dashboard-guest-banner"
            visible: dash.isGuest
            width: parent.width
            height: visible ? guestRow.implicitHeight + 24 : 0
            radius: ResponsiveLayout.scaledRadius(14)
            color: AppTheme.alpha("#FFA726", 0.12)
            border.width: 1
            border.color: AppTheme.alpha("#FFA726", 0.45)
            // Side by side while the button's whole label fits beside a
            // readable notice; on narrow windows the button goes below.
            GridLayout {
                id: guestRow
                readonly property bool stacked: width < createAccount.implicitWidth + 240
                anchors.fill: parent
                anchors.margins: 12
                columns: stacked ? 2 : 3
                columnSpacing: 10
                rowSpacing: 10
                AppIcon {
                    glyph: AppIcons.warning
                    size: 18
                    color: "#FB8C00"
                }
                Text {
                    // Takes what the button leaves.
                    Layout.fillWidth: true
                    text: AppLocalizations.guestAccountNotice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: AppTheme.onSurface
                    font.pixelSize: 14
                }
                AppButton {
                    id: createAccount
                    objectName: "dashboard-create-account"
                    Layout.columnSpan: guestRow.stacked ? 2 : 1
                    Layout.fillWidth: guestRow.stacked
                    label: AppLocalizations.createAccountNow
                    onClicked: {
                        Haptics.tap()
                        dash.openPage("/register")
                    }
                }
            }
        }

        // The service-log section is made only while the settings show it:
        // its texts and glyphs would be fonts to set up on every first frame.
        Loader {
            width: parent.width
            active: dash.showServiceLogs
            visible: active
            sourceComponent: SectionHeader {
                objectName: "dashboard-logs-heading"
                title: AppLocalizations.logs
            }
        }

        Loader {
            width: parent.width
            active: dash.showServiceLogs && dash.hasTunnel
            visible: active
            sourceComponent: ExpandableCard {
                objectName: "dashboard-service-logs"
                leadingIcon: page.terminalGlyph
                title: AppLocalizations.serviceLogs
                expanded: dash.expandedSection === "logs"
                onToggled: dash.toggleLogsSection()
                trailing: Component {
                    AbstractButton {
                        id: copyLogs
                        objectName: "dashboard-copy-logs"
                        implicitWidth: 32
                        implicitHeight: 32
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        ToolTip.visible: hovered
                        ToolTip.text: AppLocalizations.copyLogs
                        Accessible.name: AppLocalizations.copyLogs
                        onClicked: dash.copyServiceLogs()
                        contentItem: AppIcon { glyph: AppIcons.copy; size: 16; color: AppTheme.primary }
                        background: Item {
                            FocusRing { radius: 8; visible: copyLogs.visualFocus }
                        }
                    }
                }
                content: logPanel
            }
        }

        Loader {
            width: parent.width
            active: dash.showServiceLogs && !dash.hasTunnel
            visible: active
            sourceComponent: Rectangle {
                objectName: "dashboard-service-logs-unavailable"
                height: 56
                radius: ResponsiveLayout.scaledRadius(14)
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.outline, 0.10)
                opacity: 0.6
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    AppIcon { glyph: page.terminalGlyph; size: 18; color: AppTheme.onSurfaceVariant }
                    Text {
                        Layout.fillWidth: true
                        text: "Service Logs (Provider not available)"
                        textFormat: Text.PlainText
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: 15
                    }
                }
            }
        }
    }

    readonly property var terminalGlyph: ({ text: String.fromCodePoint(0xF120), family: AppIcons.lock.family,
                                            weight: AppIcons.lock.weight })

    Component {
        id: orbComponent
        ConnectionOrbView {
            status: dash.orbStatus
            busy: dash.orbBusy
            orbEnabled: dash.orbEnabled
            label: dash.orbLabel
            actionText: dash.orbActionText
            pressHandler: dash.orbEnabled ? function(context) { dash.connectOrb(context) } : null
        }
    }

    Component {
        id: labelComponent
        ColumnLayout {
            objectName: "dashboard-connection-label"
            spacing: 4
            Text {
                objectName: "dashboard-status-caption"
                text: AppLocalizations.status.toUpperCase()
                textFormat: Text.PlainText
                color: AppTheme.onSurfaceVariant
                font.pixelSize: 11
                font.letterSpacing: AppLocalizations.hasCapitals ? 1.2 : 0
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "dashboard-state-text"
                Layout.fillWidth: true
                text: dash.labelStateText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.onSurface
                font.pixelSize: 26
                font.weight: Font.Bold
            }
            Text {
                objectName: "dashboard-action-text"
                Layout.fillWidth: true
                text: dash.labelActionText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.onSurfaceVariant
                font.pixelSize: 12
            }
            // The VPN service is lost or cannot be reached. Made only while
            // there is something to say: every text size a first frame lays
            // out is a font the window sets up before it can draw.
            Loader {
                Layout.fillWidth: true
                active: dash.serviceNotice.length > 0
                visible: active
                sourceComponent: Text {
                    objectName: "dashboard-service-notice"
                    text: dash.serviceNotice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "#E53935"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }
        }
    }

    Component {
        id: serverPickerAction
        AppButton {
            objectName: "server-picker-close"
            property var sheet: null
            label: AppLocalizations.close
            onClicked: if (sheet) sheet.pop()
        }
    }

    // The server card: the chosen zone; a press opens the picker.
    Component {
        id: serverCardComponent
        AbstractButton {
            id: serverCard
            objectName: "dashboard-server-card"
            implicitHeight: 48
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.server + ", " + dash.serverZoneName
            onClicked: dash.openServerPicker(serverCard)
            Keys.onReturnPressed: dash.openServerPicker(serverCard)
            Keys.onEnterPressed: dash.openServerPicker(serverCard)
            background: Rectangle {
                radius: 12
                color: serverCard.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : AppTheme.alpha(AppTheme.onSurface, 0.04)
                FocusRing { visible: serverCard.visualFocus }
            }
            contentItem: RowLayout {
                spacing: 8
                AppIcon {
                    Layout.leftMargin: 12
                    visible: dash.serverIsAuto
                    glyph: AppIcons.smartZone
                    size: 18
                    color: "#43A047"
                }
                // The flag of a chosen zone; none (and no text to set up)
                // for the automatic choice.
                Loader {
                    Layout.leftMargin: 12
                    active: !dash.serverIsAuto
                    visible: active
                    sourceComponent: PlainText {
                        objectName: "dashboard-server-flag"
                        text: dash.serverZoneFlag
                        font.pixelSize: 18
                    }
                }
                PlainText {
                    text: AppLocalizations.server
                    color: AppTheme.alpha(AppTheme.onSurface, 0.6)
                    font.pixelSize: 12
                }
                PlainText {
                    objectName: "dashboard-server-name"
                    Layout.fillWidth: true
                    text: dash.serverZoneName
                    elide: Text.ElideRight
                    color: AppTheme.onSurface
                    font.weight: Font.DemiBold
                }
                LatencyIndicator {
                    objectName: "dashboard-server-latency"
                    visible: dash.serverIsAuto
                    readonly property var test: dash.latencyTest
                    progress: test && test.hasProgress ? ({ total: test.total, done: test.done, best: test.best }) : null
                }
                AppIcon { Layout.rightMargin: 12; glyph: AppIcons.chevronDown; size: 18; color: AppTheme.onSurface }
            }
        }
    }

    // The usage line: this month's use against the cap while the backend
    // asks for the warning, in the error colour once the cap is passed; its
    // icon opens the usage-limit notice.
    Component {
        id: usageLineComponent
        RowLayout {
            objectName: "dashboard-usage-line"
            readonly property color tone: dash.usageOverQuota ? AppTheme.error : AppTheme.alpha(AppTheme.onSurface, 0.6)
            spacing: 6
            PlainText {
                id: usageText
                objectName: "dashboard-usage-text"
                Layout.fillWidth: true
                text: AppLocalizations.monthlyUsageLimitValue(dash.usedGigabytes, dash.capGigabytes)
                elide: Text.ElideRight
                maximumLineCount: 1
                color: parent.tone
                font.pixelSize: 12
            }
            AbstractButton {
                id: usageInfo
                objectName: "dashboard-usage-info"
                implicitWidth: 28
                implicitHeight: 28
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: AppLocalizations.monthlyUsageLimit
                onClicked: {
                    Haptics.tap()
                    Sheets.showInfoSheet(page, AppLocalizations.monthlyUsageExhausted, AppLocalizations.monthlyUsageLimit)
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: width / 2
                    color: usageInfo.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                    FocusRing { visible: usageInfo.visualFocus }
                }
                contentItem: AppIcon { glyph: AppIcons.error; size: 16; color: usageText.color }
            }
        }
    }

    Component {
        id: routeModeComponent
        RouteModeControl {
            global: dash.isRouteModeGlobal
            busy: dash.routeModeBusy
            smartName: AppLocalizations.smartRouting
            globalName: AppLocalizations.globalRouting
            title: AppLocalizations.routingMode
            openAction: page.showRouteModeSheet
        }
    }

    Component {
        id: logPanel
        Item {
            id: logArea
            readonly property int lineCount: dash.logModel ? dash.logModel.count : 0
            implicitHeight: logColumn.implicitHeight
            // A press inside the open panel is the panel's (reading,
            // selecting, scrolling), not the card's: it does not close it.
            MouseArea {
                objectName: "dashboard-log-press-catcher"
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
            }
            ColumnLayout {
                id: logColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                spacing: 6
                Rectangle {
                    objectName: "dashboard-log-panel"
                    Layout.fillWidth: true
                    Layout.preferredHeight: ResponsiveLayout.scaled(300)
                    radius: 8
                    color: AppTheme.alpha(AppTheme.onSurface, 0.04)
                    clip: true
                    ListView {
                        id: logList
                        objectName: "dashboard-log-list"
                        anchors.fill: parent
                        anchors.margins: 8
                        visible: logArea.lineCount > 0
                        model: dash.logModel
                        boundsBehavior: Flickable.StopAtBounds
                        // Lines from the core: plain text, never markup.
                        delegate: PlainText {
                            required property string line
                            width: ListView.view.width
                            text: line
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: "monospace"
                            font.pixelSize: ResponsiveLayout.textScaledFont(11, 1.3)
                            lineHeight: 1.4
                            color: line.indexOf("[E]") >= 0 ? "#EF5350"
                                 : line.indexOf("[W]") >= 0 ? "#FFA726"
                                 : (line.indexOf("[D]") >= 0 || line.indexOf("[V]") >= 0) ? "#42A5F5"
                                 : AppTheme.onSurface
                        }
                    }
                    Text {
                        objectName: "dashboard-no-logs"
                        anchors.centerIn: parent
                        visible: logArea.lineCount === 0
                        text: AppLocalizations.noLogsYet
                        textFormat: Text.PlainText
                        color: AppTheme.onSurfaceVariant
                        opacity: 0.7
                    }
                }
                Text {
                    objectName: "dashboard-log-count"
                    text: AppLocalizations.logEntries(logArea.lineCount)
                    textFormat: Text.PlainText
                    color: AppTheme.onSurfaceVariant
                    opacity: 0.7
                    font.pixelSize: ResponsiveLayout.textScaledFont(10, 1.2)
                }
            }
        }
    }
}
