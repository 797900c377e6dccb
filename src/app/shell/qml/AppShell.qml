import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shell

// The frame of the three main pages: a side rail with the logo on windows
// 960 wide and wider, a bottom navigation bar below that. The current tab
// follows the router's location, so a navigation by path from anywhere
// selects the right tab; the frame stays while the page inside changes.
Item {
    id: shell
    objectName: "app-shell"

    // The shell's own entry on the root stack (set by the navigator).
    property var entry: ({})
    // The tab page inside the shell.
    readonly property var tabEntry: AppRouter.shellPage
    // The window's width decides the layout, not the shell's own.
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool railLayout: windowWidth >= 960
    readonly property real textScale: ResponsiveLayout.textScale
    readonly property real railWidth: Math.max(110, Math.min(190, 110 * textScale))
    readonly property int currentTab: AppRouter.currentTab

    readonly property var solid: AppIcons.lock
    readonly property var tabs: [
        { path: "/dashboard", name: "dashboard",
          glyph: { text: String.fromCodePoint(0xF011), family: solid.family, weight: solid.weight } },
        { path: "/shop", name: "shop",
          glyph: { text: String.fromCodePoint(0xF290), family: solid.family, weight: solid.weight } },
        { path: "/profile", name: "profile", glyph: AppIcons.user }
    ]

    function label(index) {
        AppLocalizations.localeName // follows the language
        return AppLocalizations.textOf(tabs[index].name)
    }

    // Switches to a tab: nothing for the current one, else the tap feedback
    // and a move (no push) to the tab's path.
    function select(index) {
        if (index === currentTab)
            return
        Haptics.tap()
        AppRouter.go(tabs[index].path)
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.surface
    }

    Loader {
        id: frame
        anchors.fill: parent
        sourceComponent: shell.railLayout ? railFrame : barFrame
    }

    // Pages built by the subsystems' own modules, found by path so the shell
    // imports none of them; a page whose module is not in the program shows
    // as a placeholder.
    readonly property var pageSources: ({
        DashboardPage: "qrc:/Lumvaren/Dashboard/qml/DashboardPage.qml",
        ShopPage: "qrc:/Lumvaren/Shop/qml/ShopPage.qml",
        ProfilePage: "qrc:/Lumvaren/Account/qml/ProfilePage.qml"
    })

    Component {
        id: tabPage
        Item {
            id: slot
            readonly property string pageUrl: shell.pageSources[shell.tabEntry.page || ""] || ""
            Loader {
                id: realPage
                anchors.fill: parent
                active: slot.pageUrl !== ""
                source: slot.pageUrl
                onLoaded: item.entry = Qt.binding(function() { return shell.tabEntry })
            }
            // By address, so the placeholder's file is compiled only for a
            // tab that needs it, not with every shell.
            Loader {
                anchors.fill: parent
                active: !realPage.active || realPage.status === Loader.Error
                source: "PlaceholderPage.qml"
                onLoaded: item.entry = Qt.binding(function() { return shell.tabEntry })
            }
        }
    }

    Component {
        id: railFrame
        RowLayout {
            spacing: 0
            Rectangle {
                objectName: "app-shell-rail"
                Layout.fillHeight: true
                Layout.preferredWidth: shell.railWidth
                color: AppTheme.alpha(AppTheme.primary, 0.06)
                Rectangle {
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: 1
                    color: AppTheme.alpha(AppTheme.primary, 0.12)
                }
                ColumnLayout {
                    anchors.fill: parent
                    anchors.topMargin: 20
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 12
                    BrandMark {
                        objectName: "app-shell-logo"
                        Layout.alignment: Qt.AlignHCenter
                        size: 52
                    }
                    Text {
                        objectName: "app-shell-name"
                        Layout.fillWidth: true
                        text: AppLocalizations.appShortName
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        color: AppTheme.onSurface
                        font.pixelSize: 15
                        font.weight: Font.Bold
                    }
                    Item { Layout.preferredHeight: 8 }
                    Repeater {
                        model: 3
                        RailTab {
                            required property int index
                            Layout.fillWidth: true
                            tabIndex: index
                        }
                    }
                    Item { Layout.fillHeight: true }
                }
            }
            Loader {
                objectName: "app-shell-content"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: tabPage
            }
        }
    }

    Component {
        id: barFrame
        ColumnLayout {
            spacing: 0
            Loader {
                objectName: "app-shell-content"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: tabPage
            }
            Rectangle {
                objectName: "app-shell-bottom-bar"
                Layout.fillWidth: true
                Layout.preferredHeight: 68
                color: AppTheme.surface
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: 1
                    color: AppTheme.alpha(AppTheme.primary, 0.12)
                }
                RowLayout {
                    anchors.fill: parent
                    spacing: 0
                    Repeater {
                        model: 3
                        BarTab {
                            required property int index
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            tabIndex: index
                        }
                    }
                }
            }
        }
    }

    component RailTab: Button {
        id: railTab
        property int tabIndex: 0
        readonly property bool selected: shell.currentTab === tabIndex
        objectName: "app-shell-tab-" + shell.tabs[tabIndex].name
        implicitHeight: 72
        flat: true
        checkable: false
        focusPolicy: Qt.StrongFocus
        Accessible.name: shell.label(tabIndex)
        Accessible.role: Accessible.PageTab
        Accessible.selected: selected
        onClicked: shell.select(tabIndex)
        background: Rectangle {
            radius: 14
            color: railTab.selected ? AppTheme.primary
                 : railTab.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
            FocusRing { visible: railTab.visualFocus }
        }
        contentItem: ColumnLayout {
            spacing: 4
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                glyph: shell.tabs[railTab.tabIndex].glyph
                size: 22
                color: railTab.selected ? AppTheme.onPrimary : AppTheme.onSurfaceVariant
            }
            Text {
                id: railLabel
                objectName: "app-shell-tab-label-" + shell.tabs[railTab.tabIndex].name
                Layout.fillWidth: true
                text: shell.label(railTab.tabIndex)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                // Fitting lays the label out at one size after another, and
                // every new size is a font to set up: only a label wider than
                // its tab is fitted (never one laid out before its width is known).
                fontSizeMode: width > 0 && fullWidth.advanceWidth > width ? Text.HorizontalFit : Text.FixedSize
                minimumPixelSize: 8
                maximumLineCount: 1
                font.pixelSize: 13
                font.weight: railTab.selected ? Font.Bold : Font.Medium
                color: railTab.selected ? AppTheme.onPrimary : AppTheme.onSurfaceVariant
                TextMetrics {
                    id: fullWidth
                    font: railLabel.font
                    text: railLabel.text
                }
            }
        }
    }

    component BarTab: Button {
        id: barTab
        property int tabIndex: 0
        readonly property bool selected: shell.currentTab === tabIndex
        objectName: "app-shell-tab-" + shell.tabs[tabIndex].name
        flat: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: shell.label(tabIndex)
        Accessible.role: Accessible.PageTab
        Accessible.selected: selected
        onClicked: shell.select(tabIndex)
        background: Item {
            Rectangle {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -9
                width: 56
                height: 30
                radius: 15
                color: barTab.selected ? AppTheme.primaryContainer : "transparent"
            }
            // Drawn inside: the bar lies against the window's bottom edge.
            FocusRing { visible: barTab.visualFocus; gap: -PageLayout.focusRingGap }
        }
        contentItem: ColumnLayout {
            spacing: 6
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                glyph: shell.tabs[barTab.tabIndex].glyph
                size: 20
                color: barTab.selected ? AppTheme.primary : AppTheme.onSurfaceVariant
            }
            Text {
                Layout.fillWidth: true
                text: shell.label(barTab.tabIndex)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                font.pixelSize: 12
                font.weight: barTab.selected ? Font.Bold : Font.Normal
                color: barTab.selected ? AppTheme.primary : AppTheme.onSurfaceVariant
            }
        }
    }
}
