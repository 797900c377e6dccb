import QtQuick
import QtTest
import Lumvaren.Ui

Item {
    id: stage
    width: 1400
    height: 900

    UiTestCase {
        id: testCase
        name: "Layouts"
        when: windowShown

        Component {
            id: sidebarComponent
            ResponsiveSidebarLayout {
                sideTop: Rectangle { objectName: "side-top"; height: 100 }
                sideBottom: Rectangle { objectName: "side-bottom"; height: 50 }
                main: Rectangle { objectName: "main"; height: 400 }
            }
        }
        Component {
            id: overviewComponent
            ResponsiveOverviewLayout {
                header: Rectangle { objectName: "header"; height: 60 }
                leftTop: Rectangle { objectName: "left-top"; height: 100 }
                leftBottom: Rectangle { objectName: "left-bottom"; height: 100 }
                rightPane: Rectangle { objectName: "right"; height: 150 }
            }
        }
        Component { id: sideComponent; Rectangle { objectName: "side"; height: 70 } }
        Component { id: headerComponent; PageHeader {} }
        Component {
            id: refreshPageComponent
            ResponsiveRefreshPage {
                Rectangle { objectName: "block"; height: 200 }
            }
        }

        function init() { ResponsiveLayout.init(stage) }

        function pos(item, root) { return item.mapToItem(root, 0, 0) }

        function test_sidebarBreakpoint_data() {
            return [ { tag: "980", width: 980, split: true }, { tag: "979.9", width: 979.9, split: false } ]
        }
        function test_sidebarBreakpoint(data) {
            const layout = laidOut(createTemporaryObject(sidebarComponent, stage, { width: data.width }))
            const top = findChild(layout, "side-top")
            const bottom = findChild(layout, "side-bottom")
            const main = findChild(layout, "main")
            compare(pos(top, layout).x, 0)
            compare(pos(bottom, layout).y, 100 + 16)
            if (data.split) {
                fuzzyCompare(top.width, (980 - 20) * 0.3, 0.01)
                fuzzyCompare(pos(main, layout).x, (980 - 20) * 0.3 + 20, 0.01)
                compare(pos(main, layout).y, 0)
                fuzzyCompare(main.width, (980 - 20) * 0.7, 0.01)
                compare(layout.implicitHeight, 400)
            } else {
                compare(top.width, data.width)
                compare(pos(main, layout).x, 0)
                compare(pos(main, layout).y, 100 + 16 + 50 + 16)
                compare(main.width, data.width)
            }
        }

        function test_overviewKeepsGapWithoutSide() {
            const layout = laidOut(createTemporaryObject(overviewComponent, stage, { width: 1000 }))
            // header 60, 24, panes 200 (left column beside right), 24, empty box
            compare(pos(findChild(layout, "left-top"), layout).y, 60 + 24)
            fuzzyCompare(findChild(layout, "left-top").width, (1000 - 20) * 0.6, 0.01)
            compare(layout.height, 60 + 24 + 216 + 24 + 0)
            const withSide = createTemporaryObject(overviewComponent, stage, { width: 1000 })
            withSide.side = createTemporaryObject(sideComponent, stage)
            laidOut(withSide)
            compare(findChild(withSide, "side").width, 340)
            compare(pos(findChild(withSide, "side"), withSide).x, 0)
            compare(withSide.height, 60 + 24 + 216 + 24 + 70)
            const narrow = laidOut(createTemporaryObject(overviewComponent, stage, { width: 739 }))
            compare(pos(findChild(narrow, "right"), narrow).y, 60 + 24 + 216 + 16)
        }

        function test_pageHeaderWithoutTitle() {
            const header = createTemporaryObject(headerComponent, stage, { width: 400, subtitle: "Balances" })
            verify(!findChild(header, "page-header-title").visible)
            verify(findChild(header, "page-header-subtitle").visible)
            const both = createTemporaryObject(headerComponent, stage, { width: 400, title: "Wallet", subtitle: "Balances" })
            compare(findChild(both, "page-header-title").font.pixelSize, 24)
            compare(findChild(both, "page-header-title").font.weight, Font.Bold)
        }

        function test_refreshPageWidths_data() {
            return [
                { tag: "1400", width: 1400, content: 1180, x: 110 },
                { tag: "760", width: 760, content: 704, x: 28 },
                { tag: "759", width: 759, content: 727, x: 16 }
            ]
        }
        function test_refreshPageWidths(data) {
            const page = laidOut(createTemporaryObject(refreshPageComponent, stage, { width: data.width, height: 600 }))
            const block = findChild(page, "block")
            compare(block.width, data.content)
            compare(pos(block, page).x, data.x)
            compare(pos(block, page).y, 16)
        }
    }
}
