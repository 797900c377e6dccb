import QtQuick
import QtQuick.Layouts
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test
import Lumvaren.TestSupport

// What the sections' test cases share: the bonus list, finding items, a page
// made on the stage, and a fresh backend and session for every test.
TestCase {
    required property Item stage
    when: windowShown

    readonly property string threeBonuses: JSON.stringify([
        { name: "welcome_bonus", days: 3, available: false, claimed: true },
        { name: "refer_bonus", days: 7, available: true, claimed: false },
        { name: "double_points", days: 1.6, available: true, claimed: false },
        { name: "share_bonus", days: 0.5, available: true, claimed: false },
        { name: "daily", days: 0, available: false, claimed: false }
    ])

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
    function makePage() {
        const page = createTemporaryObject(stage.pageComponent, stage, { width: stage.width, height: stage.height })
        ShotSupport.settle(page)
        return page
    }
    function press(item) {
        item.forceActiveFocus()
        keyClick(Qt.Key_Space)
    }
    function membership(json) {
        verify(TestShop.setMembership(JSON.stringify(json)))
    }

    function initTestCase() {
        ResponsiveLayout.init(stage)
    }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        verify(TestShop.start())
        // The tap guards of the last test lie behind.
        TestShop.advance(1000)
    }
}
