import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral
import Lumvaren.Test
import Lumvaren.TestSupport

// The referral page in Qt Quick against the local backend and its request
// record: which tab loads what and when, a failed load asked again on the
// next visit, the signed-out page that sends nothing, copying, the tabs'
// content from a real network; then every tab at three widths, light and
// dark, and mirrored in Arabic, for the eye.
Item {
    id: stage
    width: 960
    height: 860

    Component { id: referralPage; ReferralPage { width: stage.width; height: stage.height } }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "ReferralPage"
    when: windowShown

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name && item.visible)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function findAll(item, name, out) {
        if (!item)
            return out
        if (item.objectName === name && item.visible)
            out.push(item)
        for (let i = 0; i < item.children.length; ++i)
            findAll(item.children[i], name, out)
        return out
    }
    function press(item) {
        item.forceActiveFocus()
        keyClick(Qt.Key_Space)
    }
    // Waits until the page's requests have been answered.
    function quiet(page) {
        tryVerify(function() { return TestReferral.idle() }, 20000)
        ShotSupport.settle(page)
        tryVerify(function() { return TestReferral.idle() }, 20000)
    }
    function openPage() {
        const page = createTemporaryObject(referralPage, stage)
        ShotSupport.settle(page)
        quiet(page)
        return page
    }
    function showTab(page, key) {
        press(find(page, "referral-tab-" + key))
        quiet(page)
    }
    function counts() {
        return {
            code: TestReferral.count("GET /affiliate"),
            downline: TestReferral.count("POST /affiliate"),
            stats: TestReferral.count("GET /commission"),
            history: TestReferral.count("POST /commission")
        }
    }

    function initTestCase() {
        ResponsiveLayout.init(stage)
    }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        verify(TestReferral.start())
    }

    function test_eachTabLoadsOnceWhenShown() {
        verify(TestReferral.signIn())
        const before = counts()
        const page = openPage()
        // The overview: one code request after the first frame.
        compare(counts().code, before.code + 1)
        compare(counts().downline, before.downline)
        verify(page.screen.isTabLoaded(0))

        // Rewards: the downline to the user's tier and the statistics; the code is known.
        showTab(page, "rewards")
        compare(counts().code, before.code + 1)
        compare(counts().downline, before.downline + 1)
        compare(counts().stats, before.stats + 1)
        verify(page.screen.isTabLoaded(1) && page.screen.isTabLoaded(2))

        // Network: already loaded by Rewards, nothing is sent.
        showTab(page, "network")
        compare(counts().downline, before.downline + 1)

        // Earnings: the history; the statistics Rewards read a moment ago are
        // still fresh in the service.
        showTab(page, "earnings")
        compare(counts().stats, before.stats + 1)
        compare(counts().history, before.history + 1)

        // Back and forth: nothing more.
        showTab(page, "overview")
        showTab(page, "earnings")
        const settled = counts()
        compare(settled.code, before.code + 1)
        compare(settled.history, before.history + 1)

        // Pull-to-refresh on Earnings: only the forced commission requests.
        page.screen.startReload()
        quiet(page)
        const reloaded = counts()
        compare(reloaded.stats, settled.stats + 1)
        compare(reloaded.history, settled.history + 1)
        compare(reloaded.code, settled.code)
        compare(reloaded.downline, settled.downline)
        // Every mark was forgotten: the overview loads again on its next
        // visit, and reaches the network once the service's five-minute
        // window of kept answers has passed.
        TestReferral.advance(5 * 60 * 1000 + 1000)
        showTab(page, "overview")
        compare(counts().code, settled.code + 1)
    }

    function test_failedLoadAsksAgainOnTheNextVisit() {
        verify(TestReferral.signIn())
        TestReferral.failRoute("GET /affiliate", 503, 1)
        const before = counts()
        const page = openPage()
        compare(counts().code, before.code + 1)
        verify(!page.screen.isTabLoaded(0))
        showTab(page, "network")
        showTab(page, "overview")
        compare(counts().code, before.code + 2)
        verify(page.screen.isTabLoaded(0))
        showTab(page, "network")
        showTab(page, "overview")
        compare(counts().code, before.code + 2)

        // A fresh page: Rewards marks the network only when the downline came.
        page.destroy()
        TestReferral.failRoute("POST /affiliate", 503, 1)
        const again = openPage()
        const downlineBefore = counts().downline
        showTab(again, "rewards")
        compare(counts().downline, downlineBefore + 1)
        verify(again.screen.isTabLoaded(0))
        verify(!again.screen.isTabLoaded(2) && !again.screen.isTabLoaded(1))
        showTab(again, "network")
        compare(counts().downline, downlineBefore + 2)
        verify(again.screen.isTabLoaded(2))
        showTab(again, "rewards")
        verify(again.screen.isTabLoaded(1))
    }

    function test_backendDownAndSlowAnswers() {
        verify(TestReferral.signIn())
        TestReferral.growNetwork([2], 1000)
        // Down: every referral route fails; the tabs show their empty states
        // and none counts as loaded.
        for (const key of ["GET /affiliate", "POST /affiliate", "GET /commission", "POST /commission"])
            TestReferral.failRoute(key, 503, -1)
        const page = openPage()
        for (const key of ["network", "earnings"])
            showTab(page, key)
        verify(find(page, "leaderboard-empty"))
        compare(find(page, "earnings-empty").text, AppLocalizations.noTransactionsFound)
        compare(find(page, "earnings-amount").text, "A$0.00")
        compare(find(page, "earnings-count").text, "0")
        for (let tab = 0; tab < 4; ++tab)
            verify(!page.screen.isTabLoaded(tab))

        // Slow: the history answers 20 s late on the fake clock; the tab is
        // loaded only once the answer is in.
        TestReferral.clearFaults()
        TestReferral.delayRoute("POST /commission", 20000)
        const history = counts().history
        showTab(page, "network")
        press(find(page, "referral-tab-earnings"))
        tryVerify(function() { return counts().history === history + 1 }, 20000)
        verify(!page.screen.isTabLoaded(3))
        TestReferral.advance(20000)
        tryVerify(function() { return page.screen.isTabLoaded(3) }, 20000)
        verify(!find(page, "earnings-empty"))
        compare(find(page, "earnings-count").text, "2")
    }

    function test_swipeLoadsOnceWhenItSettles() {
        verify(TestReferral.signIn())
        const page = openPage()
        const before = counts()
        const swipe = find(page, "referral-swipe")
        // A finger drags the overview away to the left, slowly, in steps.
        mouseDrag(swipe, swipe.width * 0.8, swipe.height / 2, -swipe.width * 0.6, 0, Qt.LeftButton, Qt.NoModifier, 40)
        tryCompare(page.screen, "currentTab", 1, 10000)
        tryVerify(function() { return !swipe.contentItem.moving }, 10000)
        quiet(page)
        compare(counts().downline, before.downline + 1)
        compare(counts().code, before.code)
    }

    function test_signedOutSendsNothing() {
        const before = counts()
        const page = openPage()
        for (const key of ["rewards", "network", "earnings", "overview"])
            showTab(page, key)
        page.screen.startReload()
        quiet(page)
        compare(counts(), before)
        verify(find(page, "tier-empty"))
        verify(!find(page, "referral-link-site"))
    }

    function test_codeLinksAndCopy() {
        verify(TestReferral.signIn())
        const page = openPage()
        const code = find(page, "referral-code").text
        verify(code.length > 0 && code !== "...")
        const site = find(page, "referral-link-site")
        verify(site)
        compare(find(site, "referral-link-text").text, "https://www.lumvaren.test/r/" + code)
        // The rule's short domain gives the first row.
        const shortRow = find(page, "referral-link-short")
        verify(shortRow)
        compare(find(shortRow, "referral-link-text").text, "https://go.lumvaren.test/13011903/" + code)
        // The slot of the rows' share button and of the poster card are there, empty.
        verify(findAll(page, "referral-link-share-slot", []).length > 0)

        TestReferral.setClipboard("")
        press(find(page, "referral-copy-code"))
        compare(TestReferral.clipboardText(), code)
        press(find(site, "referral-link-copy"))
        compare(TestReferral.clipboardText(), "https://www.lumvaren.test/r/" + code)
        // The back button and Escape leave the page.
        press(find(page, "referral-back"))
        compare(TestReferral.lastNavigation, "pop")
    }

    function test_placeholderWhileTheCodeLoads() {
        TestReferral.setAccountLoading(true)
        const page = openPage()
        compare(find(page, "referral-code").text, "...")
        verify(!find(page, "referral-link-site") && !find(page, "referral-link-short"))
        TestReferral.setClipboard("")
        press(find(page, "referral-copy-code"))
        compare(TestReferral.clipboardText(), "...")
        TestReferral.setAccountLoading(false)
    }

    function test_networkAndEarningsFromARealNetwork() {
        verify(TestReferral.signIn())
        // 12 direct members, 8 at distance 2, 5 at distance 3: 25 in all.
        TestReferral.growNetwork([12, 8, 5], 1000)
        const page = openPage()
        showTab(page, "network")
        const rows = findAll(page, "leaderboard-row", [])
        compare(rows.length, 10)
        compare(find(rows[0], "leaderboard-position-text").text, "1")
        compare(find(rows[9], "leaderboard-position-text").text, "10")

        showTab(page, "earnings")
        compare(find(page, "earnings-count").text, String(page.screen.recordCount))
        verify(page.screen.recordCount > 10)
        compare(findAll(page, "earnings-row", []).length, 10)
        compare(find(page, "earnings-period-title").text, AppLocalizations.thisMonth)
        page.screen.selectPeriod("year")
        ShotSupport.settle(page)
        compare(find(page, "earnings-period-title").text, AppLocalizations.totalEarnings)
        compare(find(page, "earnings-amount").text, find(page, "earnings-period-amount").text)
    }

    function test_noProviderShowsUnavailable() {
        TestReferral.startWithoutApi()
        const page = createTemporaryObject(referralPage, stage)
        ShotSupport.settle(page)
        verify(find(page, "referral-unavailable"))
    }

    function test_screenshots() {
        const sizes = [390, 960, 1440]
        const window = stage.Window.window
        const before = window.width
        const variants = [
            { lang: "en", dark: false, widths: sizes, tag: "light" },
            { lang: "en", dark: true, widths: sizes, tag: "dark" },
            { lang: "ar", dark: false, widths: [390], tag: "ar" },
        ]
        const shots = [
            { name: "referral-overview", tab: "overview", signIn: true },
            { name: "referral-rewards", tab: "rewards", signIn: true },
            { name: "referral-network", tab: "network", signIn: true },
            { name: "referral-earnings", tab: "earnings", signIn: true },
            { name: "referral-signed-out", tab: "rewards", signIn: false },
        ]
        for (let s = 0; s < shots.length; ++s) {
            verify(TestReferral.start())
            if (shots[s].signIn) {
                verify(TestReferral.signIn())
                TestReferral.growNetwork([6, 3, 2], 2500)
            }
            for (let v = 0; v < variants.length; ++v) {
                AppLocalizations.useLanguage(variants[v].lang)
                AppTheme.dark = variants[v].dark
                for (let w = 0; w < variants[v].widths.length; ++w) {
                    const width = variants[v].widths[w]
                    window.width = width
                    stage.width = width
                    const page = createTemporaryObject(referralPage, stage, { width: width, height: stage.height })
                    page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                    page.LayoutMirroring.childrenInherit = true
                    ShotSupport.settle(page)
                    quiet(page)
                    showTab(page, shots[s].tab) // the shot brings the swipe to its end
                    verify(TestReferral.shoot(page, shots[s].name + "-" + width + "-" + variants[v].tag))
                    page.destroy()
                }
            }
        }
        window.width = before
        stage.width = before
        AppLocalizations.useLanguage("en")
        AppTheme.dark = false
    }
}
}
