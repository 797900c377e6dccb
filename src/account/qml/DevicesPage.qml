import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Account

// The account's devices: how many of the allowed ones are in use, each
// device's card, its details with the serial (masked, copied whole) and the
// removal of any device but this one.
Rectangle {
    id: page
    objectName: "page-devices"

    property var entry: ({})
    readonly property alias screen: devices

    color: AppTheme.surface

    DevicesScreen {
        id: devices
        view: page
        Component.onCompleted: startRefresh()
    }

    function iconFor(system) {
        switch (devices.platformIcon(system)) {
        case "phone": return AppIcons.mobile
        case "android": return AppIcons.android
        case "laptop": return AppIcons.laptop
        case "desktop": return AppIcons.desktop
        }
        return AppIcons.mobileButton
    }

    ColumnLayout {
        anchors.centerIn: parent
        visible: !devices.hasApi
        AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: AppIcons.warning; size: 48; color: AppTheme.alpha(AppTheme.onSurface, 0.3) }
        Text {
            text: AppLocalizations.serviceUnavailable
            textFormat: Text.PlainText
            color: AppTheme.alpha(AppTheme.onSurface, 0.5)
        }
    }

    ResponsiveRefreshPage {
        id: body
        anchors.fill: parent
        visible: devices.hasApi
        spacing: ResponsiveLayout.scaled(16)
        refreshOperation: function() { devices.startRefresh() }

        RowLayout {
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(12)
            BackCircleButton {
                objectName: "devices-back"
                onClicked: devices.back()
            }
            Text {
                Layout.fillWidth: true
                text: AppLocalizations.devices
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.onSurface
                font.pixelSize: ResponsiveLayout.scaledFont(24)
                font.weight: Font.Bold
            }
            LoadingSpinner { visible: devices.isLoading; size: 20 }
            AbstractButton {
                id: refreshButton
                objectName: "devices-refresh"
                visible: !devices.isLoading
                implicitWidth: ResponsiveLayout.scaled(40)
                implicitHeight: implicitWidth
                focusPolicy: Qt.StrongFocus
                Accessible.name: AppLocalizations.refresh
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.refresh
                onClicked: devices.startRefresh()
                Keys.onReturnPressed: devices.startRefresh()
                contentItem: AppIcon { glyph: AppIcons.refresh; color: AppTheme.onSurface }
                background: FocusRing { visible: refreshButton.visualFocus }
            }
        }

        // The summary: devices in use and the limit.
        Rectangle {
            width: body.contentWidth
            implicitHeight: ResponsiveLayout.scaled(88)
            radius: ResponsiveLayout.scaledRadius(16)
            color: AppTheme.alpha(AppTheme.primary, 0.08)
            RowLayout {
                anchors.fill: parent
                anchors.margins: ResponsiveLayout.scaled(16)
                Rectangle {
                    implicitWidth: ResponsiveLayout.scaled(48)
                    implicitHeight: implicitWidth
                    radius: ResponsiveLayout.scaledRadius(12)
                    color: AppTheme.alpha(AppTheme.primary, 0.15)
                    AppIcon { anchors.centerIn: parent; glyph: AppIcons.mobileButton; color: AppTheme.primary; size: 22 }
                }
                Item { Layout.fillWidth: true }
                ColumnLayout {
                    Text {
                        objectName: "devices-usage"
                        Layout.alignment: Qt.AlignRight
                        text: devices.usage
                        textFormat: Text.PlainText
                        color: AppTheme.primary
                        font.pixelSize: ResponsiveLayout.scaledFont(24)
                        font.weight: Font.Bold
                    }
                    Text {
                        Layout.alignment: Qt.AlignRight
                        text: AppLocalizations.totalDevices
                        textFormat: Text.PlainText
                        color: AppTheme.onSurfaceVariant
                    }
                }
            }
        }

        // The list area: the error, the empty state or the cards.
        ColumnLayout {
            objectName: "devices-error"
            visible: devices.hasError
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(12)
            AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: AppIcons.warning; size: 40; color: AppTheme.error }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.somethingWentWrong
                textFormat: Text.PlainText
                color: AppTheme.onSurface
                font.weight: Font.Bold
            }
            Text {
                objectName: "devices-error-text"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: devices.lastError
                textFormat: Text.PlainText
                color: AppTheme.onSurfaceVariant
            }
            AppButton {
                objectName: "devices-retry"
                Layout.alignment: Qt.AlignHCenter
                leadingIcon: AppIcons.refresh
                label: AppLocalizations.retry
                onClicked: devices.startRefresh()
            }
        }
        ColumnLayout {
            objectName: "devices-empty"
            visible: !devices.hasError && devices.deviceCount === 0
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(8)
            AppIcon { Layout.alignment: Qt.AlignHCenter; glyph: AppIcons.mobile; size: 40; color: AppTheme.alpha(AppTheme.primary, 0.6) }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.noDevicesFound
                textFormat: Text.PlainText
                color: AppTheme.onSurface
                font.weight: Font.Bold
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: AppLocalizations.noDevicesConnected
                textFormat: Text.PlainText
                color: AppTheme.onSurfaceVariant
            }
        }
        Column {
            visible: !devices.hasError && devices.deviceCount > 0
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(12)
            Repeater {
                model: devices.devices
                delegate: Button {
                    id: card
                    required property var modelData
                    required property int index
                    readonly property bool current: !!modelData.is_current
                    // A device the server knows no name for goes by its platform.
                    readonly property string title: modelData.name || devices.platformLabel(modelData.system || "")
                    objectName: "devices-card-" + index
                    width: parent.width
                    implicitHeight: cardColumn.implicitHeight + 2 * ResponsiveLayout.scaled(16)
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: title
                    function open() {
                        Haptics.tap()
                        page.showDeviceDetails(modelData)
                    }
                    onClicked: open()
                    Keys.onReturnPressed: open()
                    background: Rectangle {
                        radius: ResponsiveLayout.scaledRadius(16)
                        color: AppTheme.alpha(AppTheme.onSurface, card.hovered ? 0.06 : 0.03)
                        border.width: card.current ? 1.5 : 1
                        border.color: card.current ? AppTheme.primary : AppTheme.alpha(AppTheme.outline, 0.35)
                        FocusRing { visible: card.visualFocus }
                    }
                    contentItem: ColumnLayout {
                        id: cardColumn
                        spacing: ResponsiveLayout.scaled(10)
                        RowLayout {
                            spacing: ResponsiveLayout.scaled(12)
                            Rectangle {
                                implicitWidth: ResponsiveLayout.scaled(40)
                                implicitHeight: implicitWidth
                                radius: ResponsiveLayout.scaledRadius(10)
                                color: AppTheme.alpha(AppTheme.primary, 0.12)
                                AppIcon { anchors.centerIn: parent; glyph: page.iconFor(card.modelData.system || ""); color: AppTheme.primary }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                RowLayout {
                                    Text {
                                        Layout.fillWidth: true
                                        objectName: "devices-card-title"
                                        text: card.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: AppTheme.onSurface
                                        font.weight: Font.Bold
                                    }
                                    Rectangle {
                                        objectName: "devices-current-badge"
                                        visible: card.current
                                        implicitWidth: currentText.implicitWidth + 12
                                        implicitHeight: currentText.implicitHeight + 4
                                        radius: height / 2
                                        color: AppTheme.alpha(AppTheme.primary, 0.12)
                                        Text { id: currentText; anchors.centerIn: parent; text: AppLocalizations.current; color: AppTheme.primary; font.pixelSize: 11 }
                                    }
                                }
                                Text {
                                    text: devices.platformLabel(card.modelData.system || "")
                                    textFormat: Text.PlainText
                                    color: AppTheme.onSurfaceVariant
                                }
                            }
                            AppIcon {
                                glyph: AppIcons.chevronRight
                                color: AppTheme.onSurfaceVariant
                                rotation: card.LayoutMirroring.enabled ? 180 : 0
                            }
                        }
                    }
                }
            }
        }
    }

    function showDeviceDetails(device) {
        return Sheets.showActionSheet(detailsBody, page, detailsAction, iconFor(device.system || ""),
                                      AppLocalizations.deviceDetails,
                                      { bodyProperties: { device: device }, actionProperties: { device: device } })
    }
    Component {
        id: detailsBody
        Flickable {
            objectName: "devices-details"
            property var sheet: null
            property var device: ({})
            contentHeight: detailsColumn.implicitHeight
            clip: true
            ColumnLayout {
                id: detailsColumn
                width: parent.width
                spacing: ResponsiveLayout.scaled(12)
                SectionCard {
                    Layout.fillWidth: true
                    Layout.margins: ResponsiveLayout.scaled(16)
                    title: AppLocalizations.deviceInformation
                    InfoRow { label: AppLocalizations.name; valueText: device.name || "" }
                    InfoRow { label: AppLocalizations.type; valueText: devices.platformLabel(device.system || "") }
                    RowLayout {
                        Layout.fillWidth: true
                        Text { text: AppLocalizations.serialNumber; color: AppTheme.onSurfaceVariant }
                        Text {
                            objectName: "devices-serial"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                            text: devices.maskSerial(device.serial || "")
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            color: AppTheme.onSurface
                        }
                        AbstractButton {
                            id: copyButton
                            objectName: "devices-copy-serial"
                            focusPolicy: Qt.StrongFocus
                            Accessible.name: AppLocalizations.copiedToClipboard
                            implicitWidth: 28
                            implicitHeight: 28
                            onClicked: devices.copySerial(device.serial || "")
                            Keys.onReturnPressed: devices.copySerial(device.serial || "")
                            contentItem: AppIcon { glyph: AppIcons.copy; color: AppTheme.primary }
                            background: FocusRing { visible: copyButton.visualFocus }
                        }
                    }
                }
                SectionCard {
                    Layout.fillWidth: true
                    Layout.margins: ResponsiveLayout.scaled(16)
                    title: AppLocalizations.created + " / " + AppLocalizations.updated
                    InfoRow { label: AppLocalizations.created; valueText: device.created_at || "" }
                    InfoRow { label: AppLocalizations.updated; valueText: device.updated_at || "" }
                }
            }
        }
    }
    Component {
        id: detailsAction
        AppButton {
            property var sheet: null
            property var device: ({})
            objectName: device.is_current ? "devices-dismiss" : "devices-remove"
            destructive: !device.is_current
            label: device.is_current ? AppLocalizations.close : AppLocalizations.removeDevice
            onClicked: {
                if (sheet)
                    sheet.pop()
                if (!device.is_current)
                    devices.remove(device)
            }
        }
    }
}
