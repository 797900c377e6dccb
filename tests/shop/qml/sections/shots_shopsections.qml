import QtQuick
import QtQuick.Layouts
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test
import Lumvaren.TestSupport

// Every state of the membership and bonus sections at three widths, light
// and dark, and mirrored in Arabic, for the eye.
SectionsStage {
    id: stage

SectionsCase {
    name: "Shots"
    stage: stage

    // Two halves of the states, each a ctest entry of its own.
    function test_screenshots_data() {
        return [
            { tag: "first", shots: [
                { name: "shop-sections-signed-out", signIn: false },
                { name: "shop-sections-active", membership: { status: "active", expires_in: 10 * 86400 + 30, updated_ago: 20 * 86400 } },
                { name: "shop-sections-trial", membership: { status: "trial", expires_in: 3 * 86400 + 30, updated_ago: 86400 } },
                { name: "shop-sections-expired", membership: { status: "expired", expires_in: -2 * 86400, updated_ago: 40 * 86400 } },
            ] },
            { tag: "second", shots: [
                { name: "shop-sections-inactive", membership: { status: "inactive", expires_in: 30 * 86400, updated_ago: 86400 } },
                { name: "shop-sections-empty", bonuses: "[]", noMembership: true },
                { name: "shop-sections-loading", loading: true },
                { name: "shop-sections-detail", membership: { status: "active", expires_in: 40 * 86400, updated_ago: 86400 }, detail: true },
            ] },
        ]
    }

    function test_screenshots(row) {
        const shots = row.shots
        const window = stage.Window.window
        const before = window.width
        const variants = [
            { lang: "en", dark: false, widths: [390, 960, 1440], tag: "light" },
            { lang: "en", dark: true, widths: [390, 960, 1440], tag: "dark" },
            { lang: "ar", dark: false, widths: [390], tag: "ar" },
        ]
        for (let s = 0; s < shots.length; ++s) {
            const shot = shots[s]
            verify(TestShop.start())
            if (shot.signIn !== false)
                verify(TestShop.signIn())
            if (shot.membership)
                membership(shot.membership)
            if (shot.noMembership)
                TestShop.clearMembership()
            verify(TestShop.setBonuses(shot.bonuses || threeBonuses))
            if (shot.loading) {
                TestShop.holdMembership()
                TestShop.holdBonuses()
            }
            for (let v = 0; v < variants.length; ++v) {
                AppLocalizations.useLanguage(variants[v].lang)
                AppTheme.dark = variants[v].dark
                for (let w = 0; w < variants[v].widths.length; ++w) {
                    const width = variants[v].widths[w]
                    window.width = width
                    stage.width = width
                    const page = createTemporaryObject(stage.pageComponent, stage, { width: width, height: stage.height })
                    page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                    page.LayoutMirroring.childrenInherit = true
                    let sheet = null
                    if (shot.detail) {
                        const rows = page.bonuses.board.cards
                        sheet = page.bonuses.showBonusDetails(rows.get(0))
                        tryVerify(function() { return find(window.contentItem, "shop-bonus-detail") !== null }, 5000)
                        tryVerify(function() { return sheet.slide === 0 && sheet.opened }, 5000)
                    }
                    KorrinMessenger.hide()
                    ShotSupport.settle(page)
                    verify(TestShop.shoot(page, shot.name + "-" + width + "-" + variants[v].tag))
                    if (sheet) {
                        sheet.close()
                        tryVerify(function() { return find(window.contentItem, "shop-bonus-detail") === null }, 5000)
                    }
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
