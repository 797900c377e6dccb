import QtQuick
import QtTest
import Lumvaren.Ui

// Right to left: set on the page, the whole kit mirrors (rows, panes,
// headers, sheets, dialogs and messages), and icons keep their direction.
Item {
    id: stage
    width: 1000
    height: 800

    Item {
        id: page
        anchors.fill: parent
        LayoutMirroring.enabled: testCase.mirrored
        LayoutMirroring.childrenInherit: true

        KorrinMessengerHost { id: host }
    }

    Component { id: infoRowComponent; InfoRow { width: 400; label: "Serial"; valueText: "A-1" } }
    Component { id: headerComponent; SectionHeader { width: 600; title: "Account" } }
    Component {
        id: twoPaneComponent
        ResponsiveTwoPane {
            width: 1000
            firstFlex: 6
            secondFlex: 4
            breakpoint: 740
            first: Rectangle { objectName: "first"; height: 50 }
            second: Rectangle { objectName: "second"; height: 50 }
        }
    }
    Component {
        id: overviewComponent
        ResponsiveOverviewLayout {
            width: 1000
            header: Rectangle { height: 20 }
            leftTop: Rectangle { height: 20 }
            leftBottom: Rectangle { height: 20 }
            rightPane: Rectangle { height: 20 }
            side: Rectangle { objectName: "side"; height: 20 }
        }
    }
    Component {
        id: buttonsComponent
        Column {
            width: 400
            AppButton { objectName: "button"; label: "Sign in"; leadingIcon: AppIcons.signIn }
            BackCircleButton { objectName: "back" }
        }
    }

    UiTestCase {
        id: testCase
        name: "Mirroring"
        when: windowShown

        property bool mirrored: false

        SignalSpy { id: finishedSpy; signalName: "finished" }

        function init() {
            ResponsiveLayout.init(stage)
            finishedSpy.clear()
        }
        function cleanup() { mirrored = false }

        function xIn(item, root) { return item.mapToItem(root, 0, 0).x }
        // a lies to the start of b: to its left, or to its right when mirrored.
        function before(a, b, root) {
            const ax = xIn(a, root) + a.width / 2
            const bx = xIn(b, root) + b.width / 2
            return mirrored ? ax > bx : ax < bx
        }

        function test_rowsPanesAndHeadersStartAtTheStart_data() {
            return [ { tag: "left to right", mirrored: false }, { tag: "right to left", mirrored: true } ]
        }
        function test_rowsPanesAndHeadersStartAtTheStart(data) {
            mirrored = data.mirrored

            const row = laidOut(createTemporaryObject(infoRowComponent, page))
            const label = findChild(row, "info-row-label")
            const value = findChild(row, "info-row-value")
            verify(before(label, value, row))
            // The value text lies against the row's end.
            compare(value.effectiveHorizontalAlignment, mirrored ? Text.AlignLeft : Text.AlignRight)
            compare(label.effectiveHorizontalAlignment, mirrored ? Text.AlignRight : Text.AlignLeft)

            const panes = laidOut(createTemporaryObject(twoPaneComponent, page))
            const first = findChild(panes, "first")
            const second = findChild(panes, "second")
            verify(before(first, second, panes))
            fuzzyCompare(first.width, (1000 - 20) * 0.6, 0.01)
            compare(xIn(mirrored ? second : first, panes), 0)

            const header = laidOut(createTemporaryObject(headerComponent, page))
            verify(before(findChild(header, "section-header-accent"), findChild(header, "section-header-title"), header))
            const accent = findChild(header, "section-header-accent")
            compare(xIn(accent, header), mirrored ? 600 - accent.width : 0)

            const overview = laidOut(createTemporaryObject(overviewComponent, page))
            const side = findChild(overview, "side")
            compare(xIn(side, overview), mirrored ? 1000 - 340 : 0)
        }

        function test_iconsKeepTheirDirection() {
            mirrored = true
            const buttons = laidOut(createTemporaryObject(buttonsComponent, page))
            const button = findChild(buttons, "button")
            // The sign-in glyph leads the label from the right...
            verify(before(findChild(button, "app-button-label").parent.children[0],
                          findChild(button, "app-button-label"), button))
            // ...and the back arrow still points left: the same glyph, drawn
            // unmirrored.
            const arrow = findChild(buttons, "back-arrow")
            compare(arrow.text, AppIcons.arrowLeft.text)
            verify(!arrow.LayoutMirroring.enabled)
        }

        function test_sheetsDialogsAndMessagesFollowThePage_data() {
            return [ { tag: "left to right", mirrored: false }, { tag: "right to left", mirrored: true } ]
        }
        function test_sheetsDialogsAndMessagesFollowThePage(data) {
            mirrored = data.mirrored

            const sheet = Sheets.showInfoSheet(page, "Terms", "Route modes")
            tryVerify(function() { return sheet.opened })
            finishedSpy.target = sheet
            laidOut(sheet.contentItem)
            verify(before(findChild(sheet.contentItem, "sheet-icon"), findChild(sheet.contentItem, "sheet-title"),
                          sheet.contentItem))
            sheet.close()
            tryCompare(finishedSpy, "count", 1)

            const dialog = Sheets.showSessionExpiredDialog(page, false, null, function() {}, function() {})
            tryVerify(function() { return dialog.opened })
            laidOut(dialog.contentItem)
            const reason = findChild(dialog.contentItem, "session-expired-reason-text")
            const reasonIcon = reason.parent.children[0]
            verify(before(reasonIcon, reason, dialog.contentItem))
            dialog.close()

            KorrinMessenger.showInfo("Copied")
            laidOut(host.bar)
            verify(before(findChild(host.bar, "messenger-icon"), findChild(host.bar, "messenger-text"), host.bar))
            KorrinMessenger.hide()
        }
    }
}
