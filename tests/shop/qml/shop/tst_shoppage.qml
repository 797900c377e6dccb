import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test
import Lumvaren.TestSupport

// The shop page by keyboard against the local backend: the priced cards,
// the checkout sheet's quantity, a guest's register prompt, a purchase with
// the scripted payment step; then the page, the grid and the sheet at
// several widths, light and dark, and mirrored in Arabic, for the eye.
Item {
    id: stage
    width: 960
    height: 900

    Component { id: shopPage; ShopPage { width: stage.width; height: stage.height } }
    Component {
        id: gridOnly
        Rectangle {
            color: AppTheme.scaffoldBackground
            property alias grid: grid
            ProductGrid {
                id: grid
                x: 0
                y: 16
                model: [
                    { title: "Monthly Package", period: "30 days", price: "A$9.99" },
                    { title: "Quarterly Package with a much longer name that wraps", period: "90 days", price: "A$24.99" },
                    { title: "Annual Package", period: "365 days", price: "A$79.99" }
                ]
                delegate: ProductCard {
                    required property var modelData
                    required property int index
                    objectName: "grid-card-" + index
                    title: modelData.title
                    subtitle: modelData.period
                    priceLines: [{ text: modelData.price, struck: false, strong: true }]
                    buttonLabel: AppLocalizations.purchase
                    badge: index === 2 ? AppLocalizations.mostPopular : ""
                }
            }
        }
    }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "ShopPage"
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
        return null
    }
    function overlay() { return stage.Window.window.contentItem }
    function openedSheet() { return find(overlay(), "plan-purchase-sheet") }
    // Waits for the checkout sheet, its slide in brought to its end.
    function waitForSheet() {
        tryVerify(function() { return openedSheet() !== null })
        verify(ShotSupport.settle(stage))
        return openedSheet()
    }
    function focused() { return stage.Window.window.activeFocusItem }
    function makePage() {
        const page = createTemporaryObject(shopPage, stage, { width: stage.width, height: stage.height })
        // The first frame starts the page's loads.
        ShotSupport.settle(page)
        TestShop.settleRequests()
        ShotSupport.settle(page)
        return page
    }
    function priceTexts(card) {
        const out = []
        for (let i = 0; i < 4; ++i) {
            const line = find(card, "product-card-price-" + i)
            if (line)
                out.push((line.font.strikeout ? "~" : "") + line.text)
        }
        return out
    }

    function initTestCase() { ResponsiveLayout.init(stage) }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        verify(TestShop.start())
        // The tap guards are process-wide and the test clock runs on.
        TestShop.advance(1500)
    }
    function closeSheet() {
        const content = openedSheet()
        if (content && content.sheet) {
            content.sheet.close()
            ShotSupport.finishAnimations()
            tryVerify(function() { return openedSheet() === null })
        }
    }
    // Sheets live on the window; none outlives its test.
    function cleanup() { closeSheet() }

    function test_cardsShowTheirPricesAndOnlyAnnualIsBadged() {
        verify(TestShop.signIn("email"))
        const page = makePage()
        const quarter = find(page, "shop-product-prod-quarter")
        verify(quarter)
        compare(find(quarter, "product-card-title").text, "Quarterly Package")
        compare(find(quarter, "product-card-period").text, "90 days")
        compare(priceTexts(quarter), ["~A$38.97", "A$24.99"])
        // "Yearly" is not "Annual": no card carries the badge.
        verify(!find(page, "product-card-badge"))
    }

    function test_checkoutQuantityByKeyboard() {
        const page = makePage()
        const card = find(page, "shop-product-prod-month")
        mouseClick(card)
        const sheet = waitForSheet()
        compare(find(sheet, "plan-sheet-minus").enabled, false)
        compare(find(sheet, "plan-sheet-total").text, "A$9.99")
        // 12, then minus: 11.
        mouseClick(find(sheet, "plan-sheet-choice-12"))
        compare(find(sheet, "plan-sheet-plus").enabled, false)
        compare(find(sheet, "plan-sheet-total-duration").text, "360 days")
        find(sheet, "plan-sheet-minus").forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(find(sheet, "plan-sheet-quantity").text, "11")
        compare(find(sheet, "plan-sheet-total").text, "A$109.89")
        // 1299 against 999: 23 % saved.
        compare(find(sheet, "plan-sheet-save").valueText, "23%")
        // Escape closes the sheet.
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return openedSheet() === null })
    }

    function test_tabReachesEveryControlWithItsRing() {
        verify(TestShop.signIn("email"))
        const page = makePage()
        const seen = {}
        find(page, "notice-bell-button").forceActiveFocus()
        for (let i = 0; i < 30; ++i) {
            const item = focused()
            if (item && item.objectName)
                seen[item.objectName] = item.visualFocus === true
            keyClick(Qt.Key_Tab)
        }
        for (const key of ["notice-bell-button", "shop-refresh", "shop-bonus-section-header", "shop-product-section-header",
                           "product-card-button"])
            verify(seen[key] === true, key + " reached with a ring")
    }

    function test_sectionsToggle() {
        const page = makePage()
        verify(!find(page, "shop-bonus-section-content"))
        verify(find(page, "shop-product-section-content"))
        mouseClick(find(page, "shop-bonus-section-header"))
        verify(page.screen.bonusSectionExpanded)
        tryCompare(find(page, "shop-bonus-section-arrow"), "rotation", 180)
        mouseClick(find(page, "shop-product-section-header"))
        tryVerify(function() { return !find(page, "shop-product-section-content") })
        verify(find(page, "shop-products-empty") === null)
    }

    function test_guestWhoCancelsSeesNoPayment() {
        verify(TestShop.signIn("guest"))
        const page = makePage()
        mouseClick(find(page, "shop-product-prod-month"))
        mouseClick(find(waitForSheet(), "plan-sheet-buy"))
        tryVerify(function() { return find(overlay(), "shop-register-prompt-continue") !== null })
        compare(find(overlay(), "shop-register-prompt-title").text, AppLocalizations.guestAccountNotice)
        tryVerify(function() { return find(overlay(), "shop-register-prompt-continue").activeFocus })
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return find(overlay(), "shop-register-prompt-continue") === null })
        compare(TestShop.paymentsOpened, 0)
        compare(TestShop.lastNavigation, "")
    }

    function test_signedInPurchaseWithTheScriptedPayment() {
        verify(TestShop.signIn("email"))
        TestShop.payWith(true)
        const page = makePage()
        // The card may lie below the window's fold: its button by keyboard.
        find(find(page, "shop-product-prod-quarter"), "product-card-button").forceActiveFocus()
        keyClick(Qt.Key_Space)
        mouseClick(find(waitForSheet(), "plan-sheet-choice-3"))
        mouseClick(find(openedSheet(), "plan-sheet-buy"))
        tryCompare(TestShop, "paymentsOpened", 1)
        compare(TestShop.lastQuantity(), 3)
        TestShop.settleRequests()
        tryCompare(KorrinMessenger, "message", "Purchase successful", 20000)
        compare(TestShop.lastNavigation, "push /wallet")
    }

    function test_gridColumnsAt459And460() {
        const holder = createTemporaryObject(gridOnly, stage, { width: 459, height: 700 })
        holder.grid.width = 459
        ShotSupport.settle(holder)
        compare(holder.grid.columns, 1)
        holder.grid.width = 460
        ShotSupport.settle(holder)
        compare(holder.grid.columns, 2)
        const a = find(holder, "grid-card-0")
        const b = find(holder, "grid-card-1")
        const c = find(holder, "grid-card-2")
        compare(a.y, b.y)
        compare(a.height, b.height) // the row takes its tallest card's height
        verify(c.y > a.y + a.height)
        compare(c.width, a.width)
    }

    function test_screenshots() {
        const window = stage.Window.window
        const before = window.width
        const variants = [
            { lang: "en", dark: false, widths: [390, 960, 1440, 979, 980], tag: "light" },
            { lang: "en", dark: true, widths: [390, 960, 1440], tag: "dark" },
            { lang: "ar", dark: false, widths: [390], tag: "ar" },
        ]
        for (const who of ["out", "in"]) {
            verify(TestShop.start())
            if (who === "in")
                verify(TestShop.signIn("email"))
            for (let v = 0; v < variants.length; ++v) {
                AppLocalizations.useLanguage(variants[v].lang)
                AppTheme.dark = variants[v].dark
                for (let w = 0; w < variants[v].widths.length; ++w) {
                    const width = variants[v].widths[w]
                    window.width = width
                    stage.width = width
                    const page = makePage()
                    page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                    page.LayoutMirroring.childrenInherit = true
                    verify(TestShop.shoot(page, "shop-signed-" + who + "-" + width + "-" + variants[v].tag))
                    if (who === "in" && width !== 979 && width !== 980) {
                        page.screen.openPlanSheet(page.screen.productCards[1].product)
                        const sheet = waitForSheet()
                        verify(TestShop.shoot(page, "checkout-1-" + width + "-" + variants[v].tag))
                        sheet.view.quantity = 12
                        verify(TestShop.shoot(page, "checkout-12-" + width + "-" + variants[v].tag))
                        closeSheet()
                    }
                    page.destroy()
                }
            }
        }
        AppLocalizations.useLanguage("en")
        AppTheme.dark = false
        for (const width of [459, 460]) {
            window.width = width
            stage.width = width
            const holder = createTemporaryObject(gridOnly, stage, { width: width, height: stage.height })
            holder.grid.width = width
            ShotSupport.settle(holder)
            verify(TestShop.shoot(holder, "grid-" + width))
            holder.destroy()
        }
        window.width = before
        stage.width = before
    }
}
}
