import QtQuick
import QtQuick.Window
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shell

TestCase {
    id: testCase
    name: "AppShell"
    when: windowShown

    Component {
        id: shellWindow
        Window {
            property alias shell: shell
            width: 960
            height: 640
            visible: true
            AppShell { id: shell; anchors.fill: parent }
        }
    }

    Component {
        id: landingWindow
        Window {
            property alias page: page
            width: 1280
            height: 800
            visible: true
            LandingPage { id: page; anchors.fill: parent }
        }
    }

    SignalSpy { id: haptics; target: Haptics; signalName: "feedback" }

    function shot(item, name) {
        if (!screenshotDir)
            return
        const image = grabImage(item)
        image.save(screenshotDir + "/" + name + ".png")
    }

    function openShell(width, location) {
        AppRouter.go(location || "/dashboard")
        const w = createTemporaryObject(shellWindow, testCase, { width: width })
        verify(waitForRendering(w.shell))
        return w
    }

    function test_layoutByWidth_data() {
        return [
            { tag: "959 wide", width: 959, rail: false },
            { tag: "960 wide", width: 960, rail: true },
            { tag: "1440 wide", width: 1440, rail: true },
        ]
    }
    function test_layoutByWidth(data) {
        const w = openShell(data.width)
        compare(w.shell.railLayout, data.rail)
        const rail = findChild(w.shell, "app-shell-rail")
        const bar = findChild(w.shell, "app-shell-bottom-bar")
        compare(rail !== null, data.rail)
        compare(bar !== null, !data.rail)
        if (data.rail) {
            compare(rail.width, 110)
            compare(rail.height, w.height)
            verify(findChild(w.shell, "app-shell-logo") !== null)
        } else {
            compare(bar.height, 68)
            compare(bar.y + bar.height, w.height)
        }
        for (const name of ["dashboard", "shop", "profile"])
            verify(findChild(w.shell, "app-shell-tab-" + name) !== null, name)
        shot(w.shell, "shell-" + data.width)
    }

    function test_tabFollowsLocation_data() {
        return [
            { tag: "dashboard", location: "/dashboard", tab: "dashboard" },
            { tag: "shop", location: "/shop", tab: "shop" },
            { tag: "login guide", location: "/profile?showLoginGuide=true", tab: "profile" },
        ]
    }
    function test_tabFollowsLocation(data) {
        const w = openShell(959, data.location)
        for (const name of ["dashboard", "shop", "profile"])
            compare(findChild(w.shell, "app-shell-tab-" + name).selected, name === data.tab, name)
        compare(findChild(w.shell, "page-" + data.tab) !== null, true)
    }

    function test_selectingTabs() {
        const w = openShell(960, "/shop")
        haptics.clear()
        mouseClick(findChild(w.shell, "app-shell-tab-shop"))
        compare(haptics.count, 0)
        compare(AppRouter.location, "/shop")
        mouseClick(findChild(w.shell, "app-shell-tab-profile"))
        compare(haptics.count, 1)
        compare(AppRouter.location, "/profile")
        compare(AppRouter.stack.length, 1)
        verify(findChild(w.shell, "app-shell-tab-profile").selected)
    }

    function test_railFollowsTextScale_data() {
        return [
            { tag: "normal", scale: 1.0, width: 110 },
            { tag: "150 %", scale: 1.5, width: 165 },
            { tag: "200 %", scale: 2.0, width: 190 },
        ]
    }
    function test_railFollowsTextScale(data) {
        const before = ResponsiveLayout.textScale
        ResponsiveLayout.textScale = data.scale
        try {
            const w = openShell(1200)
            tryCompare(findChild(w.shell, "app-shell-rail"), "width", data.width)
        } finally {
            ResponsiveLayout.textScale = before
        }
    }

    // A rail tab's label keeps its size while it fits, and only a label
    // wider than its tab (a long translation) is made smaller to fit.
    function test_railLabelFitsItsTab_data() {
        return [
            { tag: "fits as it is", lang: "en", fitted: false },
            { tag: "too wide", lang: "fr", fitted: true },
        ]
    }
    function test_railLabelFitsItsTab(data) {
        const before = AppLocalizations.localeName
        AppLocalizations.useLanguage(data.lang)
        try {
            const w = openShell(1200)
            const label = findChild(w.shell, "app-shell-tab-label-dashboard")
            verify(label.width > 0)
            compare(label.fontSizeMode === Text.HorizontalFit, data.fitted)
            verify(label.contentWidth <= label.width + 0.5, label.contentWidth + " > " + label.width)
            if (!data.fitted)
                compare(label.font.pixelSize, 13)
        } finally {
            AppLocalizations.useLanguage(before)
        }
    }

    function test_landingLayout_data() {
        return [
            { tag: "719 wide", width: 719, wide: false },
            { tag: "720 wide", width: 720, wide: true },
            { tag: "1280 wide", width: 1280, wide: true },
        ]
    }
    function test_landingLayout(data) {
        AppRouter.go("/")
        const w = createTemporaryObject(landingWindow, testCase, { width: data.width })
        verify(waitForRendering(w.page))
        const hero = findChild(w.page, "landing-hero-image")
        const card = findChild(w.page, "landing-card")
        const panel = findChild(w.page, "landing-icon-status")
        verify(hero && card && panel)
        if (data.wide)
            verify(hero.x + hero.width <= card.x, "side by side")
        else
            verify(hero.y + hero.height <= card.y, "hero above card")
        for (const id of ["app", "account", "privacy", "simulation"])
            verify(findChild(w.page, "landing-check-" + id) !== null, id)
        // With no state holders the screen marks "app", fades out and leaves.
        tryCompare(w.page.landingState, "leaving", true)
        verify(w.page.landingState.ready.indexOf("app") >= 0)
        tryCompare(w.page, "fade", 1)
        compare(AppRouter.location, "/dashboard")
        w.page.fade = 0
        w.page.landingState.markReady("simulation")
        wait(260)
        shot(w.page, "landing-" + data.width)
    }
}
