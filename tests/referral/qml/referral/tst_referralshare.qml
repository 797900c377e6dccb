import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral
import Lumvaren.Test
import Lumvaren.TestSupport

// Sharing from the referral page and the referral share sheet, with the
// recording share sheet, opener and a gallery folder, against the local
// backend: the poster card's days, the poster's PNG (name, type, size,
// white corners, QR modules against the encoder), saves, the link rows'
// share, and every outcome of the share sheet with its claim; then the
// poster card, the sheet and the panel at three widths, light and dark, and
// mirrored in Arabic, for the eye.
Item {
    id: stage
    width: 960
    height: 860

    Component { id: referralPage; ReferralPage { width: stage.width; height: stage.height } }
    Component { id: shareView; ReferralShareView {} }
    Component { id: sharePanel; SharePanel {} }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "ReferralShare"
    when: windowShown

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name && item.visible)
            return item
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = find(kids[i], name)
            if (found)
                return found
        }
        if (item.contentItem && item.contentItem.parent !== item)
            return find(item.contentItem, name)
        return null
    }
    function press(item) {
        verify(item, "the control is there")
        item.forceActiveFocus()
        keyClick(Qt.Key_Space)
    }
    function quiet(item) {
        tryVerify(function() { return TestReferral.idle() }, 20000)
        ShotSupport.settle(item)
        tryVerify(function() { return TestReferral.idle() }, 20000)
    }
    function openPage() {
        const page = createTemporaryObject(referralPage, stage)
        ShotSupport.settle(page)
        quiet(page)
        return page
    }
    function openSheet(bonus) {
        const popup = Sheets.showAppModalSheet(shareView, stage, { contentProperties: { bonus: bonus } })
        verify(popup)
        ShotSupport.settle(stage)
        tryVerify(function() { return popup.opened })
        const view = find(popup.contentItem, "referral-share-sheet")
        verify(view)
        return { popup: popup, view: view }
    }
    function siteLink(code) { return "https://www.lumvaren.test/r/" + code }
    function shortLink(code) { return "https://go.lumvaren.test/13011903/" + code }

    function initTestCase() {
        ResponsiveLayout.init(stage)
    }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        verify(TestReferral.start())
        verify(TestReferral.signIn())
    }

    // ---- the poster card ----

    function test_posterCardDays_data() {
        return [
            { tag: "no refer bonus", days: undefined, shown: true, written: 1 },
            { tag: "seven and a half", days: 7.5, shown: true, written: 7 },
            { tag: "zero hides", days: 0, shown: false },
            { tag: "below zero hides", days: -2, shown: false },
            { tag: "not a number", days: "ten", shown: true, written: 1 },
        ]
    }
    function test_posterCardDays(row) {
        verify(TestReferral.setReferBonus(row.days))
        const page = openPage()
        const card = find(page, "referral-poster-card")
        compare(!!card, row.shown)
        if (!row.shown)
            return
        compare(find(card, "referral-poster").days, row.written)
    }

    function test_sharedPosterIsTheWhiteAreaAtThreeTimesWithTheEncodersModules() {
        const page = openPage()
        const code = TestReferral.myCode()
        const poster = find(page, "referral-poster")
        verify(poster && poster.width > 0 && poster.height > 0)
        compare(poster.link, shortLink(code))
        press(find(page, "referral-poster-share"))
        quiet(page)
        compare(TestReferral.shareCount(), 1)
        const shared = TestReferral.lastShare()
        compare(shared.fileName, "lumvaren_referral_" + code + ".png")
        compare(shared.mimeType, "image/png")
        compare(shared.text, shortLink(code))
        verify(shared.originValid)
        const check = TestReferral.checkSharedPoster(poster, shortLink(code))
        verify(check.isPng)
        compare(check.width, check.expectedWidth)
        compare(check.height, check.expectedHeight)
        verify(check.whiteCorners)
        verify(check.modulesCompared > 300, "modules compared: " + check.modulesCompared)
        compare(check.modulesWrong, 0)
    }

    function test_savesTwoFilesThenAReadOnlyFolderIsRefused() {
        const page = openPage()
        const poster = find(page, "referral-poster")
        // Return on the focused poster saves it, as a long press does.
        poster.forceActiveFocus()
        keyClick(Qt.Key_Return)
        quiet(page)
        tryCompare(KorrinMessenger, "message", "QR code saved to gallery")
        TestReferral.advance(1)
        // The S key saves as well.
        poster.forceActiveFocus()
        keyClick(Qt.Key_S)
        quiet(page)
        const files = TestReferral.savedFiles()
        compare(files.length, 2)
        verify(files[0] !== files[1])
        verify(files[0].indexOf("lumvaren_referral_" + TestReferral.myCode() + "_") === 0, files[0])

        TestReferral.useBlockedGallery()
        const again = openPage()
        find(again, "referral-poster").forceActiveFocus()
        keyClick(Qt.Key_Return)
        quiet(again)
        tryCompare(KorrinMessenger, "message", "Permission denied to save images")
        compare(TestReferral.savedFiles().length, 2)
    }

    function test_linkRowSharesTheCodeAndTheLink() {
        const page = openPage()
        const code = TestReferral.myCode()
        const site = find(page, "referral-link-site")
        press(find(site, "referral-link-share"))
        quiet(page)
        compare(TestReferral.lastShare().text, "Referral Code: " + code + "\n" + siteLink(code))
        compare(TestReferral.lastShare().hasFile, false)
    }

    // ---- the share sheet ----

    function test_systemShareOutcomes_data() {
        return [
            { tag: "shared", outcome: "shared", claims: 1, marks: 1, message: "Bonus claimed successfully!" },
            { tag: "cannot tell", outcome: "unknown", claims: 1, marks: 1, message: "Bonus claimed successfully!" },
            { tag: "dismissed", outcome: "dismissed", claims: 0, marks: 0, message: "" },
            { tag: "failed", outcome: "failed", claims: 0, marks: 0, message: "Could not open System" },
            { tag: "claim refused", outcome: "shared", bonus: { name: "no_such_bonus" }, claims: 1, marks: 1,
              message: "Failed to claim bonus. Please try again." },
        ]
    }
    function test_systemShareOutcomes(row) {
        TestReferral.offerShareBonus()
        TestReferral.setShareOutcome(row.outcome)
        // The share answers only once the sheet is gone, as a real one does.
        TestReferral.holdShares()
        KorrinMessenger.hide()
        const sheet = openSheet(row.bonus || ({}))
        TestReferral.watch(sheet.view.state)
        // The first option is chosen from the start: Share goes to the system sheet.
        compare(sheet.view.state.selectedOption, 0)
        press(find(sheet.view, "referral-share-button"))
        quiet(stage)
        tryVerify(function() { return TestReferral.shareCount() === 1 })
        // The closed sheet deletes itself with its state; the share is still waiting.
        tryVerify(function() { return TestReferral.watchedGone() }, 5000)
        compare(TestReferral.bonusClaims().length, 0)
        TestReferral.answerShares()
        quiet(stage)
        compare(TestReferral.shareCount(), 1)
        const code = TestReferral.myCode()
        const text = TestReferral.lastShare().text
        verify(text.indexOf(shortLink(code)) >= 0 && text.indexOf(siteLink(code)) >= 0, text)
        const claims = TestReferral.bonusClaims()
        compare(claims.length, row.claims)
        if (row.claims)
            compare(JSON.parse(claims[0]), { name: row.bonus ? row.bonus.name : "share_bonus" })
        compare(TestReferral.shareMarkCount(), row.marks)
        if (row.message)
            tryCompare(KorrinMessenger, "message", row.message)
        else
            verify(KorrinMessenger.message === "" || !KorrinMessenger.visible)
    }

    function test_noCodeClosesTheSheetWithoutSharing() {
        // An account that never had a code: neither the affiliate record nor
        // the user signed in with carries one.
        verify(TestReferral.start())
        TestReferral.withoutCode()
        verify(TestReferral.signIn())
        const sheet = openSheet({})
        press(find(sheet.view, "referral-share-button"))
        quiet(stage)
        tryVerify(function() { return !sheet.popup.visible })
        tryCompare(KorrinMessenger, "message", "Could not load your referral code. Please try again.")
        compare(TestReferral.shareCount(), 0)
        compare(TestReferral.bonusClaims().length, 0)
        compare(TestReferral.shareMarkCount(), 0)
    }

    function test_chatApps_data() {
        return [
            { tag: "WhatsApp", option: "whatsapp", host: "wa.me", shortDomain: true },
            { tag: "Telegram", option: "telegram", host: "t.me", shortDomain: true },
            { tag: "Telegram without a short domain", option: "telegram", host: "t.me", shortDomain: false },
            { tag: "WhatsApp refused", option: "whatsapp", refuse: true, name: "WhatsApp" },
            { tag: "Telegram refused", option: "telegram", refuse: true, name: "Telegram" },
        ]
    }
    function test_chatApps(row) {
        if (row.shortDomain === false)
            TestReferral.withoutShortDomains()
        TestReferral.offerShareBonus()
        TestReferral.setOpenerAllows(!row.refuse)
        const sheet = openSheet({ name: "share_bonus" })
        // Tab to the option, choose it, then Share.
        const tile = find(sheet.view, "referral-share-option-" + row.option)
        press(tile)
        compare(sheet.view.state.selectedOption, row.option === "whatsapp" ? 1 : 2)
        press(find(sheet.view, "referral-share-button"))
        quiet(stage)
        tryVerify(function() { return !sheet.popup.visible })
        const code = TestReferral.myCode()
        if (row.refuse) {
            tryCompare(KorrinMessenger, "message", "Could not open " + row.name)
            compare(TestReferral.bonusClaims().length, 0)
            compare(TestReferral.shareMarkCount(), 0)
            return
        }
        const opened = TestReferral.openedUrls()
        compare(opened.length, 1)
        verify(opened[0].indexOf("https://" + row.host + "/") === 0, opened[0])
        const message = TestReferral.queryValue(opened[0], "text")
        const preferred = row.shortDomain ? shortLink(code) : siteLink(code)
        verify(message.indexOf(preferred) >= 0, message)
        if (row.shortDomain)
            verify(message.indexOf(siteLink(code)) >= 0, message)
        if (row.option === "telegram")
            compare(TestReferral.queryValue(opened[0], "url"), preferred)
        // The message's blanks and line breaks are encoded; the query keeps its keys.
        verify(opened[0].indexOf(" ") < 0 && opened[0].indexOf("\n") < 0)
        compare(TestReferral.bonusClaims().length, 1)
        compare(TestReferral.shareMarkCount(), 1)
        tryCompare(KorrinMessenger, "message", "Bonus claimed successfully!")
    }

    function test_escapeClosesTheSheetWithoutSharing() {
        const sheet = openSheet({})
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return !sheet.popup.visible })
        compare(TestReferral.shareCount(), 0)
        compare(TestReferral.shareMarkCount(), 0)
    }

    // ---- pictures ----

    function test_screenshots() {
        const sizes = [390, 960, 1440]
        const window = stage.Window.window
        const before = window.width
        const variants = [
            { lang: "en", dark: false, widths: sizes, tag: "light" },
            { lang: "en", dark: true, widths: sizes, tag: "dark" },
            { lang: "ar", dark: false, widths: [390], tag: "ar" },
        ]
        verify(TestReferral.setReferBonus(3))
        for (let v = 0; v < variants.length; ++v) {
            AppLocalizations.useLanguage(variants[v].lang)
            AppTheme.dark = variants[v].dark
            for (let w = 0; w < variants[v].widths.length; ++w) {
                const width = variants[v].widths[w]
                const name = width + "-" + variants[v].tag
                window.width = width
                stage.width = width
                stage.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                stage.LayoutMirroring.childrenInherit = true
                const page = createTemporaryObject(referralPage, stage, { width: width, height: stage.height })
                ShotSupport.settle(page)
                quiet(page)
                const card = find(page, "referral-poster-card")
                verify(card)
                const flick = find(page, "referral-overview")
                if (flick && width < 700)
                    flick.contentY = Math.max(0, card.mapToItem(flick.contentItem, 0, 0).y - 16)
                KorrinMessenger.hide()
                ShotSupport.settle(page)
                verify(TestReferral.shoot(page, "referral-poster-card-" + name))
                if (v === 0 && w === 0) {
                    TestReferral.setShareOutcome("dismissed")
                    press(find(page, "referral-poster-share"))
                    quiet(page)
                    verify(TestReferral.savePng("referral-poster-png"))
                }
                page.destroy()

                KorrinMessenger.hide()
                const sheet = openSheet({})
                verify(TestReferral.shoot(stage, "referral-share-sheet-" + name))
                sheet.popup.pop(undefined)
                ShotSupport.finishAnimations()
                tryVerify(function() { return !sheet.popup.visible })

                const panel = Sheets.showAppModalSheet(sharePanel, stage, { contentProperties: {
                    text: "Referral Code: " + TestReferral.myCode() + "\n" + siteLink(TestReferral.myCode()),
                    hasImage: true, fileName: "lumvaren_referral_" + TestReferral.myCode() + ".png" } })
                ShotSupport.finishAnimations()
                tryVerify(function() { return panel.opened })
                verify(TestReferral.shoot(stage, "share-panel-" + name))
                panel.pop(undefined)
                ShotSupport.finishAnimations()
                tryVerify(function() { return !panel.visible })
            }
        }
        stage.LayoutMirroring.enabled = false
        window.width = before
        stage.width = before
        AppLocalizations.useLanguage("en")
        AppTheme.dark = false
    }
}
}
