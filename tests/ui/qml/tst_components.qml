import QtQuick
import QtTest
import Lumvaren.Ui

Item {
    id: stage
    width: 390
    height: 844

    UiTestCase {
        id: testCase
        name: "Components"
        when: windowShown

        Component { id: buttonComponent; AppButton { width: 300; label: "Pay" } }
        Component { id: infoRowComponent; InfoRow { width: 300 } }
        Component { id: valueComponent; Rectangle { objectName: "custom-value"; implicitHeight: 40 } }
        Component { id: trailingComponent; Rectangle { objectName: "custom-trailing"; implicitWidth: 20; implicitHeight: 20 } }
        Component { id: cardContent; Rectangle { objectName: "card-body"; implicitHeight: 80 } }
        Component { id: expandableComponent; ExpandableCard { width: 320; title: "Route mode"; content: cardContent } }
        Component { id: sectionCardComponent; SectionCard { width: 320; title: "Account" } }

        function init() { ResponsiveLayout.init(stage) }

        function test_buttonColours_data() {
            return [
                { tag: "primary", primary: true, destructive: false,
                  background: AppTheme.primary, foreground: AppTheme.onPrimary },
                { tag: "tonal", primary: false, destructive: false,
                  background: AppTheme.secondaryContainer, foreground: AppTheme.onSecondaryContainer },
                { tag: "destructive primary", primary: true, destructive: true,
                  background: AppTheme.alpha(AppTheme.error, 0.10), foreground: AppTheme.error },
                { tag: "destructive tonal", primary: false, destructive: true,
                  background: AppTheme.alpha(AppTheme.error, 0.10), foreground: AppTheme.error }
            ]
        }
        function test_buttonColours(data) {
            const b = createTemporaryObject(buttonComponent, stage,
                                            { primary: data.primary, destructive: data.destructive })
            compare(b.fillColor, data.background)
            compare(b.foregroundColor, data.foreground)
            fuzzyCompare(b.height, ResponsiveLayout.scaled(52), 0.01)
            const o = createTemporaryObject(buttonComponent, stage,
                                            { primary: data.primary, destructive: data.destructive, colorOverride: "#123456" })
            compare(o.fillColor, Qt.color("#123456"))
        }

        function test_disabledButtonIgnoresPresses() {
            const b = createTemporaryObject(buttonComponent, stage, { enabled: false })
            const spy = createTemporaryObject(signalSpyComponent, stage, { target: b, signalName: "clicked" })
            mouseClick(b)
            compare(spy.count, 0)
            verify(b.fillColor !== AppTheme.primary)
            b.enabled = true
            mouseClick(b)
            compare(spy.count, 1)
        }
        Component { id: signalSpyComponent; SignalSpy {} }

        function test_infoRowValueComponentReplacesText() {
            const row = createTemporaryObject(infoRowComponent, stage,
                                              { label: "Serial", valueText: "ignored", valueComponent: valueComponent })
            verify(findChild(row, "custom-value") !== null)
            verify(!findChild(row, "info-row-value").visible)
            const plain = createTemporaryObject(infoRowComponent, stage, { label: "Serial", valueText: "A-1" })
            verify(findChild(plain, "info-row-value").visible)
            compare(findChild(plain, "info-row-value").horizontalAlignment, Text.AlignRight)
            // 2 : 3 beside the gap.
            fuzzyCompare(plain.labelWidth, (300 - plain.gap) * 0.4, 0.01)
        }

        function test_expandableCardTrailingAndChevron_data() {
            return [
                { tag: "collapsed with trailing", expanded: false, trailing: true, chevron: true },
                { tag: "expanded with trailing", expanded: true, trailing: true, chevron: false },
                { tag: "expanded without trailing", expanded: true, trailing: false, chevron: true },
                { tag: "collapsed", expanded: false, trailing: false, chevron: true }
            ]
        }
        function test_expandableCardTrailingAndChevron(data) {
            const card = createTemporaryObject(expandableComponent, stage, {
                expanded: data.expanded, trailing: data.trailing ? trailingComponent : null })
            compare(findChild(card, "expandable-card-chevron").visible, data.chevron)
            compare(findChild(card, "custom-trailing") !== null, data.expanded && data.trailing)
            compare(findChild(card, "card-body") !== null, data.expanded)
        }

        function test_expandableCardToggles() {
            const card = createTemporaryObject(expandableComponent, stage)
            card.toggled.connect(function() { card.expanded = !card.expanded })
            const collapsed = card.height
            mouseClick(card)
            verify(card.expanded)
            // The content shows at once (after one layout pass), not over 200 ms.
            laidOut(card)
            verify(card.height >= collapsed + 80)
            mouseClick(card, 10, 10)
            verify(!card.expanded)
            laidOut(card)
            compare(card.height, collapsed)
        }

        function test_sectionCardWithoutIconStartsWithTitle() {
            const card = createTemporaryObject(sectionCardComponent, stage)
            const title = findChild(card, "section-card-title")
            verify(!findChild(card, "section-card-icon").visible)
            fuzzyCompare(title.mapToItem(card, 0, 0).x, ResponsiveLayout.scaled(16), 0.01)
            const withIcon = createTemporaryObject(sectionCardComponent, stage, { icon: AppIcons.user })
            verify(findChild(withIcon, "section-card-title").mapToItem(withIcon, 0, 0).x > title.mapToItem(card, 0, 0).x)
        }

        function test_plainTextNeverRendersMarkup() {
            const t = createTemporaryObject(plainTextComponent, stage, { text: "<h1>Hi</h1>" })
            compare(t.textFormat, Text.PlainText)
            compare(t.text, "<h1>Hi</h1>")
        }
        Component { id: plainTextComponent; PlainText {} }

        function test_clearTextFieldLeavesNoTextOrSelection() {
            const input = createTemporaryObject(textInputComponent, stage, { text: "alice@example.com" })
            input.select(0, 5)
            compare(input.selectedText, "alice")
            UiHelpers.clearTextField(input)
            compare(input.text, "")
            compare(input.selectedText, "")
            compare(input.selectionStart, input.selectionEnd)
        }
        Component { id: textInputComponent; TextInput { width: 200 } }
    }
}
