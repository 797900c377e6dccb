import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Dashboard
import Lumvaren.Test

// The dashboard page in a window of its own: the layout and title switches,
// the log card, the missing-pose fallback, and screenshots at phone and
// desktop widths, connected and disconnected, light and dark.
TestCase {
    id: testCase
    name: "DashboardPage"
    when: windowShown

    Component {
        id: windowComponent
        Window {
            id: win
            property alias page: page
            visible: true
            DashboardPage {
                id: page
                anchors.fill: parent
                // As the application's root window does.
                LayoutMirroring.enabled: AppLocalizations.rightToLeft
                LayoutMirroring.childrenInherit: true
            }
        }
    }

    Component {
        id: controlComponent
        ConnectionControl {
            height: 600
            orbView: Component { Rectangle { objectName: "orb-stand-in"; color: "red" } }
            statusView: Component { Text { text: "status" } }
            routeModeView: Component { Text { text: "mode" } }
        }
    }

    Component { id: latencyComponent; LatencyIndicator {} }
    SignalSpy { id: clickedSpy; signalName: "clicked" }
    SignalSpy { id: canceledSpy; signalName: "canceled" }

    // The badge shows the best latency in milliseconds, as measured.
    function test_latencyIndicator_data() {
        return [
            { tag: "1 of 3, no best", progress: { total: 3, done: 1 }, text: "", spinner: true },
            { tag: "3 of 3, no best", progress: { total: 3, done: 3 }, text: "", spinner: false },
            { tag: "best 1234", progress: { total: 3, done: 1, best: 1234 }, text: "1234 ms", spinner: false },
            { tag: "best 2001", progress: { total: 3, done: 3, best: 2001 }, text: "2001 ms", spinner: false }
        ]
    }
    function test_latencyIndicator(data) {
        const badge = createTemporaryObject(latencyComponent, testCase, { progress: data.progress })
        compare(findChild(badge, "latency-text").text, data.text)
        compare(badge.badge === ConnectionVisuals.Spinner, data.spinner)
    }

    function init() {
        TestDashboard.setStatus("STOPPED", false)
        TestDashboard.setGuest(false)
        TestDashboard.setServiceLogs(false)
        TestDashboard.setPoseBase("")
        TestDashboard.setRouteModeGlobal(false)
        TestDashboard.setUsage(false, false, 0, 0)
        AppTheme.dark = false
    }

    function openAt(width, height) {
        const win = createTemporaryObject(windowComponent, testCase, { width: width, height: height })
        verify(win)
        waitForRendering(win.contentItem)
        return win
    }

    function showsText(item, text) {
        if (item.visible && item.text === text)
            return true
        for (let i = 0; i < item.children.length; ++i)
            if (showsText(item.children[i], text))
                return true
        return false
    }

    function settledPose(win, state) {
        const pose = findChild(win.page, "connection-pose-" + state)
        verify(pose, "pose " + state)
        tryCompare(pose, "opacity", 1)
        return pose
    }

    function test_layoutSwitch_data() {
        return [
            { tag: "659.9: narrow", width: 659.9, wide: false },
            { tag: "660: wide", width: 660, wide: true },
            { tag: "1200: wide", width: 1200, wide: true }
        ]
    }
    function test_layoutSwitch(data) {
        const control = createTemporaryObject(controlComponent, testCase, { width: data.width })
        verify(control)
        compare(control.wide, data.wide)
        verify(findChild(control, data.wide ? "dashboard-connection-wide" : "dashboard-connection-narrow"))
        verify(!findChild(control, data.wide ? "dashboard-connection-narrow" : "dashboard-connection-wide"))
        const orbBox = findChild(control, "dashboard-connection-control")
        verify(orbBox)
        if (data.wide) {
            // The stage takes 6 of 11 parts on the right.
            const pos = orbBox.mapToItem(control, 0, 0)
            verify(pos.x > control.width * 5 / 11)
        }
    }

    function test_titleSwitch_data() {
        return [
            { tag: "819", width: 819, title: AppLocalizations.appShortName },
            { tag: "820", width: 820, title: AppLocalizations.dashboard }
        ]
    }
    function test_titleSwitch(data) {
        const win = openAt(data.width, 700)
        const title = findChild(win.page, "page-header-title")
        compare(title.text, data.title)
    }

    function test_orbFollowsTheTunnel() {
        const win = openAt(390, 844)
        const orb = findChild(win.page, "connection-orb")
        verify(orb)
        compare(orb.visualState, "disconnected")
        verify(orb.acceptsPress)
        TestDashboard.setStatus("STARTING", true)
        compare(orb.visualState, "connecting")
        verify(!orb.acceptsPress)
        tryVerify(function() { return orb.pulse > 0 })
        TestDashboard.setStatus("STARTED", false)
        compare(orb.visualState, "connected")
        compare(orb.pulse, 0)
        compare(findChild(win.page, "dashboard-state-text").text, "Connected")
    }

    // A keyboard user's ring stays on the orb through a connect (the button
    // is off while the tunnel starts and takes its focus back after); a
    // mouse press ends it.
    function test_orbKeepsTheKeyboardRingThroughAConnect() {
        const win = openAt(390, 844)
        win.requestActivate()
        tryVerify(function() { return win.active })
        const button = findChild(win.page, "connection-orb-button")
        const ring = findChild(win.page, "connection-orb-focus")
        button.forceActiveFocus(Qt.TabFocusReason)
        verify(ring.visible)
        TestDashboard.setStatus("STARTING", true)
        verify(!button.enabled)
        TestDashboard.setStatus("STARTED", false)
        tryVerify(function() { return button.enabled && button.activeFocus })
        verify(ring.visible)
        mousePress(button)
        verify(!ring.visible)
        mouseRelease(button)
        verify(!ring.visible)
    }

    // A mouse press on the orb, through the page's scrolling and pull-down
    // layers, holds it pressed, and the release clicks it.
    function test_orbTakesAMouseClick() {
        const win = openAt(390, 844)
        const button = findChild(win.page, "connection-orb-button")
        verify(button)
        verify(button.enabled)
        clickedSpy.target = button
        canceledSpy.target = button
        clickedSpy.clear()
        canceledSpy.clear()
        mousePress(button)
        verify(button.pressed)
        mouseRelease(button)
        compare(canceledSpy.count, 0)
        compare(clickedSpy.count, 1)
    }

    function test_missingPoseShowsTheBadge() {
        TestDashboard.setPoseBase("qrc:/nowhere/")
        const win = openAt(390, 844)
        const pose = findChild(win.page, "connection-pose-disconnected")
        tryCompare(pose, "status", Image.Error)
        verify(!pose.visible)
        const badge = findChild(win.page, "pose-badge")
        verify(badge.visible)
        tryCompare(findChild(win.page, "disconnected-Disconnected"), "opacity", 1)
        grabImage(win.contentItem).save(TestDashboard.screenshotDir + "/dashboard-390-missing-pose.png")
    }

    function test_guestBannerAndLogCard() {
        TestDashboard.setGuest(true)
        const win = openAt(390, 1200)
        verify(findChild(win.page, "dashboard-guest-banner").visible)
        // Not shown (nor made) while the settings hide the logs.
        const hidden = findChild(win.page, "dashboard-service-logs")
        verify(!hidden || !hidden.visible)
        TestDashboard.setServiceLogs(true)
        const card = findChild(win.page, "dashboard-service-logs")
        verify(card.visible)
        verify(findChild(win.page, "dashboard-logs-heading").visible)
        verify(!card.expanded)
        TestDashboard.addLogLines(["12:00:01 [I] core up", "12:00:02 [W] slow node", "12:00:03 [E] handshake [W] failed",
                                   "12:00:04 [V] trace", "12:00:05 [e] lower case"])
        mouseClick(card)
        tryCompare(card, "expanded", true)
        settledPose(win, "disconnected")
        waitForRendering(win.contentItem)
        const list = findChild(win.page, "dashboard-log-list")
        verify(list)
        compare(list.count, 5)
        const colours = []
        for (let i = 0; i < 5; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            colours.push(String(list.itemAtIndex(i).color))
        }
        compare(colours[1], "#ffa726")
        compare(colours[2], "#ef5350")
        compare(colours[3], "#42a5f5")
        compare(colours[4], String(AppTheme.onSurface))
        // Lines from the core never render as markup.
        compare(list.itemAtIndex(0).textFormat, Text.PlainText)
        compare(findChild(win.page, "dashboard-log-count").text, AppLocalizations.logEntries(5))
        grabImage(win.contentItem).save(TestDashboard.screenshotDir + "/dashboard-390-guest-logs.png")

        // A press inside the open panel is the panel's: the card stays open;
        // its header still closes it.
        mouseClick(findChild(win.page, "dashboard-log-panel"))
        mouseClick(findChild(win.page, "dashboard-log-count"))
        wait(50)
        verify(card.expanded)
        mouseClick(card, card.width / 2, 20)
        tryCompare(card, "expanded", false)
    }

    // The usage line shows only while the backend asks for the warning, in
    // the error colour over the cap; its icon opens the usage-limit notice.
    function test_usageLine() {
        const win = openAt(390, 844)
        TestDashboard.setUsage(false, true, 60, 50)
        verify(!findChild(win.page, "dashboard-usage-line"))
        TestDashboard.setUsage(true, false, 12, 50)
        tryVerify(function() { return findChild(win.page, "dashboard-usage-line") !== null })
        const text = findChild(win.page, "dashboard-usage-text")
        compare(text.text, AppLocalizations.monthlyUsageLimitValue(12, 50))
        verify(text.text.indexOf("12G/50G") >= 0)
        verify(!Qt.colorEqual(text.color, AppTheme.error))
        TestDashboard.setUsage(true, true, 61, 50)
        tryVerify(function() { return Qt.colorEqual(text.color, AppTheme.error) })
        grabImage(win.contentItem).save(TestDashboard.screenshotDir + "/dashboard-390-usage-over.png")
        const info = findChild(win.page, "dashboard-usage-info")
        info.forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryVerify(function() { return showsText(win.contentItem, AppLocalizations.monthlyUsageExhausted) })
        keyClick(Qt.Key_Escape)
        TestDashboard.setUsage(false, false, 0, 0)
        tryVerify(function() { return findChild(win.page, "dashboard-usage-line") === null })
    }

    // The sheet switches the mode and closes; the control names the mode.
    function test_routeModeSheet() {
        const win = openAt(390, 844)
        const control = findChild(win.page, "route-mode-control")
        compare(control.tipText, AppLocalizations.routingMode + " · " + AppLocalizations.smartRouting)
        verify(findChild(win.page, "route-mode-info").enabled)

        const sheet = win.page.showRouteModeSheet()
        tryVerify(function() { return sheet.opened })
        const smart = findChild(sheet.contentItem, "route-mode-smart")
        const global = findChild(sheet.contentItem, "route-mode-global")
        // Only as tall as its content: the two options sit one above the other.
        tryVerify(function() { return sheet.height > 0 && sheet.height < win.height * 0.5 }, 1000, "sheet height " + sheet.height)
        const gap = global.mapToItem(null, 0, 0).y - (smart.mapToItem(null, 0, 0).y + smart.height)
        verify(gap >= 0 && gap < 24, "gap " + gap)
        verify(smart.selected)
        verify(!global.selected)
        mouseClick(global)
        tryVerify(function() { return !sheet.opened })
        verify(TestDashboard.routeModeGlobal())
        compare(control.tipText, AppLocalizations.routingMode + " · " + AppLocalizations.globalRouting)
    }

    // A start pending for 5 s shows the slow-connection dialog; the tunnel
    // coming up closes it.
    function test_slowConnectionDialog() {
        const win = openAt(390, 844)
        tryVerify(function() { return win.page.firstFrameSeen })
        TestDashboard.setStatus("STARTING", true)
        TestDashboard.advance(4999)
        verify(!TestDashboard.stallDialogOpen())
        TestDashboard.advance(1)
        verify(TestDashboard.stallDialogOpen())
        tryVerify(function() {
            const title = findChild(win.contentItem, "slow-connection-title")
            return title !== null && title.visible
        })
        compare(findChild(win.contentItem, "slow-connection-title").text, AppLocalizations.connectingSlow)
        grabImage(win.contentItem).save(TestDashboard.screenshotDir + "/dashboard-390-slow-connection.png")
        TestDashboard.setStatus("STARTED", false)
        tryVerify(function() { return !TestDashboard.stallDialogOpen() })
    }

    function test_screenshots_data() {
        const rows = []
        for (const width of [390, 1440])
            for (const status of ["STOPPED", "STARTED"])
                for (const dark of [false, true])
                    rows.push({ tag: width + "-" + (status === "STARTED" ? "connected" : "disconnected")
                                     + (dark ? "-dark" : "-light"),
                                width: width, height: width === 390 ? 844 : 900, status: status, dark: dark })
        return rows
    }
    function test_screenshots(data) {
        AppTheme.dark = data.dark
        TestDashboard.setStatus(data.status, false)
        const win = openAt(data.width, data.height)
        const state = data.status === "STARTED" ? "connected" : "disconnected"
        const pose = settledPose(win, state)
        tryCompare(pose, "status", Image.Ready)
        const label = data.status === "STARTED" ? "Connected" : "Disconnected"
        tryCompare(findChild(win.page, state + "-" + label), "opacity", 1)
        compare(findChild(win.page, "connection-orb").visualState, state)
        waitForRendering(win.contentItem)
        grabImage(win.contentItem).save(TestDashboard.screenshotDir + "/dashboard-" + data.tag + ".png")
    }

    // The caption above the state is letter-spaced in scripts with capitals
    // only: spacing pulls Thai, Devanagari, Khmer or Han apart. Screenshots
    // at phone width in the scripts that need their own fonts.
    function test_captionSpacingFollowsTheScript_data() {
        return ["en", "ru", "th", "zh", "zh_SG", "ja", "ko", "hi", "km"].map(function(lang) {
            return { tag: lang, lang: lang, spaced: lang === "en" || lang === "ru" }
        })
    }
    function test_captionSpacingFollowsTheScript(data) {
        AppLocalizations.useLanguage(data.lang)
        try {
            TestDashboard.setStatus("STOPPED", false)
            const win = openAt(390, 844)
            const caption = findChild(win.page, "dashboard-status-caption")
            verify(caption)
            if (data.spaced)
                verify(caption.font.letterSpacing > 1, caption.font.letterSpacing)
            else
                compare(caption.font.letterSpacing, 0)
            settledPose(win, "disconnected")
            waitForRendering(win.contentItem)
            grabImage(win.contentItem).save(TestDashboard.screenshotDir + "/dashboard-390-" + data.lang + ".png")
        } finally {
            AppLocalizations.useLanguage("en")
        }
    }

    function openPicker(win, byKeyboard) {
        const card = findChild(win.page, "dashboard-server-card")
        verify(card, "server card")
        if (byKeyboard) {
            card.forceActiveFocus()
            keyClick(Qt.Key_Return)
        } else {
            mouseClick(card)
        }
        let view = null
        tryVerify(function() {
            view = findChild(win.contentItem, "server-picker")
            return view !== null && view.visible && view.height > 0
        })
        return view
    }

    // The picker from the server card: by mouse, and by keyboard with arrow
    // keys, type-ahead, Enter and Escape; a locked country keeps it open.
    function test_serverPicker() {
        TestDashboard.resetZone()
        const win = openAt(960, 800)
        const name = findChild(win.page, "dashboard-server-name")
        compare(name.text, AppLocalizations.smartSelection)

        let view = openPicker(win, false)
        const list = findChild(view, "server-picker-list")
        // Automatic, then Austria, France, Germany, Japan, Singapore, United Kingdom, United States.
        compare(list.count, 8)
        compare(view.picker.countryCodes(), ["AT", "FR", "DE", "JP", "SG", "GB", "US"])
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return !view || !view.visible })

        view = openPicker(win, true)
        const list2 = findChild(view, "server-picker-list")
        tryVerify(function() { return list2.activeFocus })
        compare(list2.currentIndex, 0)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        compare(list2.currentIndex, 2)
        // The locked country: the notice, nothing chosen, the picker stays.
        keyClick("s")
        compare(list2.currentIndex, 5)
        keyClick(Qt.Key_Return)
        verify(view.visible)
        compare(TestDashboard.zoneLabel(), "Auto")
        // Escape closes the notice on top; the picker stays.
        wait(0)
        keyClick(Qt.Key_Escape)
        verify(view.visible)
        // Type-ahead to Japan (a fresh prefix), Enter picks it and closes.
        list2.forceActiveFocus()
        view.typed = ""
        keyClick("j")
        compare(list2.currentIndex, 4)
        keyClick(Qt.Key_Return)
        tryVerify(function() { return !view || !view.visible })
        compare(TestDashboard.zoneLabel(), "JP")
        verify(!TestDashboard.autoZone())
        tryCompare(name, "text", CountryNames.name("JP"))
        // Opened again, the list starts on the chosen country.
        view = openPicker(win, true)
        const list3 = findChild(view, "server-picker-list")
        compare(list3.currentIndex, 4)
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return !view || !view.visible })
    }

    function test_serverPickerScreenshots_data() {
        const rows = []
        for (const width of [390, 960, 1440])
            for (const dark of [false, true])
                rows.push({ tag: width + (dark ? "-dark" : "-light"), width: width, dark: dark, lang: "en" })
        rows.push({ tag: "390-ar", width: 390, dark: false, lang: "ar" })
        return rows
    }
    function test_serverPickerScreenshots(data) {
        AppTheme.dark = data.dark
        AppLocalizations.useLanguage(data.lang)
        try {
            TestDashboard.resetZone()
            const win = openAt(data.width, data.width === 390 ? 844 : 900)
            const view = openPicker(win, false)
            tryVerify(function() { return view.sheet && view.sheet.opened })
            waitForRendering(win.contentItem)
            grabImage(win.contentItem).save(TestDashboard.screenshotDir + "/server-picker-" + data.tag + ".png")
            keyClick(Qt.Key_Escape)
        } finally {
            AppLocalizations.useLanguage("en")
            AppTheme.dark = false
        }
    }
}
