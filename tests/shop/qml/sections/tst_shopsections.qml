import QtQuick
import QtQuick.Layouts
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test
import Lumvaren.TestSupport

// The membership and bonus sections alone on a page, against the local
// backend on the fake clock. Their screenshots are in shots_shopsections.qml.
SectionsStage {
    id: stage

SectionsCase {
    name: "ShopSections"
    stage: stage

    function test_signedOut() {
        const page = makePage()
        verify(find(page, "shop-membership-signed-out-state"))
        verify(!find(page, "shop-membership-card"))
        press(find(page, "shop-membership-sign-in"))
        compare(page.lastMove, "push /login")

        // Every card invites to register, claimed or not, without a state chip.
        verify(TestShop.setBonuses(threeBonuses))
        const cards = ["shop-bonus-welcome_bonus", "shop-bonus-double_points", "shop-bonus-share_bonus", "shop-bonus-daily"]
        for (let i = 0; i < cards.length; ++i) {
            page.lastMove = ""
            const card = find(page, cards[i])
            verify(card, cards[i])
            verify(find(card, "shop-bonus-register-bar"))
            verify([AppLocalizations.claimed, AppLocalizations.bonusLocked, AppLocalizations.claimNow]
                   .indexOf(find(card, "shop-bonus-chip-label").text) < 0)
            press(card)
            compare(page.lastMove, "push /register", cards[i])
        }
        compare(TestShop.count("POST /bonus"), 0)
    }

    function test_membershipStates() {
        verify(TestShop.signIn())
        const page = makePage()
        // Active, a third left, ten days in orange.
        membership({ status: "active", expires_in: 10 * 86400 + 30, updated_ago: 20 * 86400 })
        let card = find(page, "shop-membership-card")
        verify(card)
        compare(find(card, "shop-membership-status").text, AppLocalizations.active)
        fuzzyCompare(find(card, "shop-membership-progress").fraction, 1 / 3, 0.002)
        const left = find(card, "shop-membership-time-left")
        verify(left.text.indexOf("10") >= 0)
        compare(String(left.color), String(page.membership.warningColor))
        verify(!find(card, "shop-membership-upgrade"))
        verify(!find(card, "shop-membership-renew"))

        // A trial offers the upgrade; the card follows the clock: past its
        // end it turns expired, with renew and no upgrade.
        membership({ status: "trial", expires_in: 90, updated_ago: 86400 })
        card = find(page, "shop-membership-card")
        compare(find(card, "shop-membership-status").text, AppLocalizations.trial)
        verify(find(card, "shop-membership-upgrade"))
        TestShop.advance(120 * 1000)
        card = find(page, "shop-membership-card")
        verify(find(card, "shop-membership-renew"))
        verify(!find(card, "shop-membership-upgrade"))
        verify(find(card, "shop-membership-end").text.startsWith("Expired on"))

        // Not a running membership: its own word, the expired layout.
        membership({ status: "suspended", expires_in: 30 * 86400, updated_ago: 86400 })
        card = find(page, "shop-membership-card")
        verify(find(card, "shop-membership-title").text.startsWith("suspended"))
        verify(find(card, "shop-membership-renew"))
        verify(find(card, "shop-membership-end").text.startsWith("Expires on"))

        // While the membership loads: the spinner, whatever the map holds.
        TestShop.holdMembership()
        verify(find(page, "shop-membership-loading"))
        verify(!find(page, "shop-membership-card"))
    }

    // The backend's packages run from A$9.99 for 30 days to A$129.99 for
    // two years; both actions open the dearest (the ties are in the C++ table).
    function test_upgradeAndRenewPickTheDearest() {
        verify(TestShop.signIn())
        const page = makePage()
        membership({ status: "trial", expires_in: 5 * 86400, updated_ago: 86400 })
        verify(TestShop.refreshShop())
        verify(page.api.shop.products.count > 0)
        const upgrade = find(page, "shop-membership-upgrade")
        press(upgrade)
        press(upgrade)
        compare(page.upgrades, 1, "two taps within 500 ms act once")
        compare(page.opened.id, "prod-two-years")
        TestShop.advance(600)
        press(upgrade)
        compare(page.upgrades, 2)

        membership({ status: "expired", expires_in: -86400, updated_ago: 40 * 86400 })
        page.opened = null
        const renew = find(page, "shop-membership-renew")
        press(renew)
        press(renew)
        compare(page.renews, 1)
        compare(page.opened.id, "prod-two-years")
    }

    function test_bonusCardsAndClaims() {
        verify(TestShop.signIn())
        verify(TestShop.setBonuses(threeBonuses))
        const page = makePage()
        // refer_bonus never shows; the share bonus leads.
        const cards = findAll(page.bonuses, "shop-bonus-title", [])
        compare(cards.map(function(t) { return t.text }),
                [AppLocalizations.shareBonus, AppLocalizations.welcomeBonus, "Double Points", "Daily"])
        const points = find(page, "shop-bonus-double_points")
        compare(String(points.accent), String(Qt.rgba(156 / 255, 39 / 255, 176 / 255, 1)))
        compare(find(points, "shop-bonus-chip-label").text, AppLocalizations.claimNow)
        verify(find(points, "shop-bonus-reward").text.indexOf("1.6 days") >= 0)
        verify(find(find(page, "shop-bonus-share_bonus"), "shop-bonus-reward").text.indexOf("12 hours") >= 0)
        verify(find(find(page, "shop-bonus-daily"), "shop-bonus-reward").text.indexOf("0 minutes") >= 0)

        // Claimed (70 %) and locked (50 %) cards ignore taps.
        const welcome = find(page, "shop-bonus-welcome_bonus")
        const daily = find(page, "shop-bonus-daily")
        compare(find(welcome, "shop-bonus-chip-label").text, AppLocalizations.claimed)
        compare(find(welcome, "shop-bonus-reward").opacity, 0.7)
        compare(find(daily, "shop-bonus-chip-label").text, AppLocalizations.bonusLocked)
        compare(find(daily, "shop-bonus-reward").opacity, 0.5)
        verify(!welcome.enabled && !daily.enabled)
        mouseClick(welcome)
        mouseClick(daily)
        verify(TestShop.idle())
        compare(TestShop.count("POST /bonus"), 0)

        // Two taps within 500 ms: one claim at the backend, one message.
        const serial = KorrinMessenger.serial
        press(points)
        press(points)
        verify(TestShop.driveUntil(function() { return !page.claimer.claiming && TestShop.count("POST /bonus") >= 1 }))
        verify(TestShop.idle())
        compare(TestShop.count("POST /bonus"), 1)
        verify(TestShop.lastBody("POST /bonus").indexOf("double_points") >= 0)
        compare(page.messages, 1)
        compare(KorrinMessenger.message, AppLocalizations.bonusClaimed)
        compare(KorrinMessenger.serial, serial + 1)
        // The reload shows it claimed now.
        tryVerify(function() { return find(find(page, "shop-bonus-double_points"), "shop-bonus-chip-label").text === AppLocalizations.claimed })
    }

    function test_refusedClaimShowsTheFailure() {
        verify(TestShop.signIn())
        verify(TestShop.setBonuses(threeBonuses))
        const page = makePage()
        TestShop.refuseClaims()
        mouseClick(find(page, "shop-bonus-double_points"))
        verify(TestShop.driveUntil(function() { return page.messages === 1 }))
        compare(KorrinMessenger.message, AppLocalizations.claimBonusFailed)
        compare(TestShop.count("POST /bonus"), 1)
    }

    function test_shareBonusThroughThePlaceholder() {
        verify(TestShop.signIn())
        verify(TestShop.setBonuses(threeBonuses))
        const page = makePage()
        const root = page.Window.window.contentItem
        press(find(page, "shop-bonus-share_bonus"))
        tryVerify(function() { return find(root, "shop-bonus-detail") !== null }, 5000)
        verify(find(find(root, "shop-bonus-detail"), "shop-bonus-detail-duration").valueText.indexOf("12 hours") >= 0)
        compare(TestShop.count("POST /bonus"), 0)
        // Escape closes the detail sheet without a claim.
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return find(root, "shop-bonus-detail") === null }, 5000)

        TestShop.advance(600)
        press(find(page, "shop-bonus-share_bonus"))
        tryVerify(function() { return find(root, "shop-bonus-detail-share") !== null }, 5000)
        press(find(root, "shop-bonus-detail-share"))
        tryVerify(function() { return find(root, "referral-share-placeholder-share") !== null }, 5000)
        press(find(root, "referral-share-placeholder-share"))
        verify(page.shareRefreshPending)
        verify(TestShop.driveUntil(function() { return TestShop.count("POST /bonus") === 1 && KorrinMessenger.message === AppLocalizations.bonusClaimed }))
        verify(TestShop.lastBody("POST /bonus").indexOf("share_bonus") >= 0)
        tryVerify(function() { return find(root, "referral-share-placeholder") === null }, 5000)
    }

    function test_loadingAndEmptyBonuses() {
        verify(TestShop.signIn())
        verify(TestShop.setBonuses("[]"))
        const page = makePage()
        verify(find(page, "shop-bonus-empty"))
        TestShop.holdBonuses()
        verify(find(page, "shop-bonus-loading"))
        verify(!find(page, "shop-bonus-empty"))
    }
}
}
