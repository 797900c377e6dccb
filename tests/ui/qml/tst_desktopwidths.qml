import QtQuick
import QtTest
import Lumvaren.Ui

// A desktop window 1440 wide: sheets and dialogs stay centred and no wider
// than a page's content, and nothing stretches with the window.
Item {
    id: stage
    width: 1440
    height: 900

    Component {
        id: deviceBody
        AppListView {
            padding: 20
            InfoRow { objectName: "row"; width: parent.width; label: "Serial"; valueText: "A-1" }
        }
    }
    Component {
        id: removeButton
        AppButton { property var sheet: null; objectName: "remove"; label: "Remove device"; destructive: true }
    }
    Component { id: headerComponent; SectionHeader { title: "Account" } }

    UiTestCase {
        id: testCase
        name: "DesktopWidths"
        when: windowShown

        SignalSpy { id: finishedSpy; signalName: "finished" }

        function init() {
            ResponsiveLayout.init(stage)
            finishedSpy.clear()
        }

        function test_sheetWidthByWindow_data() {
            return [
                { tag: "phone 390", window: 390, sheet: 390 },
                { tag: "phone 599", window: 599, sheet: 599 },
                { tag: "600: the page's content", window: 600, sheet: 600 - 32 },
                { tag: "760", window: 760, sheet: 640 },
                { tag: "960", window: 960, sheet: 640 },
                { tag: "1440", window: 1440, sheet: 640 },
                { tag: "3000", window: 3000, sheet: 640 }
            ]
        }
        function test_sheetWidthByWindow(data) {
            compare(PageLayout.sheetWidth(data.window), data.sheet)
        }

        function test_sheetIsCentredAndNarrow() {
            const sheet = Sheets.showActionSheet(deviceBody, stage, removeButton, AppIcons.laptop, "Device details")
            tryVerify(function() { return sheet.opened })
            finishedSpy.target = sheet
            laidOut(sheet.contentItem)
            compare(sheet.width, 640)
            compare(sheet.x, (1440 - 640) / 2)
            const button = findChild(sheet.contentItem, "remove")
            verify(button.width <= 640)
            // Label and value stay within the sheet, not 1,350 pixels apart.
            const row = findChild(sheet.contentItem, "row")
            const label = findChild(row, "info-row-label")
            const value = findChild(row, "info-row-value")
            const span = value.mapToItem(null, value.width, 0).x - label.mapToItem(null, 0, 0).x
            verify(span <= 640, "label to value: " + span)
            sheet.close()
            tryCompare(finishedSpy, "count", 1)
        }

        function test_dialogIsCentredAndNarrow() {
            const dialog = Sheets.showSessionExpiredDialog(stage, true, function() {}, function() {}, function() {})
            tryVerify(function() { return dialog.opened })
            compare(dialog.width, 340)
            compare(dialog.x, (1440 - 340) / 2)
            verify(findChild(dialog.contentItem, "session-expired-login-again").width <= 340)
            dialog.close()
        }

        // The gap between the accent bar and the title is scaled(8), at the
        // header's natural width and when a column stretches it.
        function test_sectionHeaderGapStaysConstant_data() {
            return [ { tag: "natural width", width: undefined }, { tag: "1180", width: 1180 } ]
        }
        function test_sectionHeaderGapStaysConstant(data) {
            const header = createTemporaryObject(headerComponent, stage)
            if (data.width !== undefined)
                header.width = data.width
            laidOut(header)
            const accent = findChild(header, "section-header-accent")
            const title = findChild(header, "section-header-title")
            const gap = title.mapToItem(header, 0, 0).x - accent.mapToItem(header, accent.width, 0).x
            fuzzyCompare(gap, ResponsiveLayout.scaled(8), 0.01)
            compare(accent.mapToItem(header, 0, 0).x, 0)
        }

        // At its natural width the whole title shows, whatever its length.
        function test_sectionHeaderTitleIsNotCut_data() {
            return [
                { tag: "short", title: "Account" },
                { tag: "long", title: "Account Information" },
                { tag: "odd widths", title: "Minimum withdrawal balance" },
                { tag: "Cyrillic", title: "Данные аккаунта" },
                { tag: "Arabic", title: "معلومات الحساب" }
            ]
        }
        function test_sectionHeaderTitleIsNotCut(data) {
            const header = createTemporaryObject(headerComponent, stage, { title: data.title })
            laidOut(header)
            verify(!findChild(header, "section-header-title").truncated, data.title)
        }
    }
}
