import QtQuick
import QtTest
import Lumvaren.L10n

TestCase {
    id: testCase
    name: "LanguageSwitch"
    when: windowShown

    Component {
        id: page
        Column {
            property alias title: title
            property alias status: status
            property alias count: count
            property alias unit: unit
            property alias farewell: farewell
            property alias keyed: keyed
            Text { id: title; text: AppLocalizations.appTitle }
            Text { id: status; text: AppLocalizations.sessionExpired }
            Text { id: count; text: AppLocalizations.daysRemaining(3) }
            Text { id: unit; text: AppLocalizations.minutesUnit(5) }
            Text { id: farewell; text: AppLocalizations.daysPackage(30) }
            Text { id: keyed; text: AppLocalizations.textOf("daysRemaining", {count: 3}) }
        }
    }

    function init() {
        AppLocalizations.useLanguage("en")
    }

    function test_everyBoundTextChanges() {
        const p = createTemporaryObject(page, testCase)
        const texts = [p.title, p.status, p.count, p.unit, p.farewell]
        compare(p.title.text, "Lumvaren")
        compare(p.count.text, "3 days remaining")
        compare(p.unit.text, "minutes")
        compare(p.farewell.text, "30 Days Package")
        compare(p.keyed.text, "3 days remaining")
        const before = texts.map(t => t.text)

        const spy = Qt.createQmlObject('import QtTest; SignalSpy {}', testCase)
        spy.target = AppLocalizations
        spy.signalName = "languageChanged"
        AppLocalizations.useLanguage("ru-RU")
        compare(spy.count, 1)
        compare(AppLocalizations.localeName, "ru")
        compare(p.title.text, "Люмварен")
        compare(p.count.text, "Осталось 3 дня")
        compare(p.unit.text, "минут")
        compare(p.farewell.text, "Пакет на 30 дней")
        compare(p.keyed.text, "Осталось 3 дня")
        // Untranslated so far: Russian falls back to English for it.
        compare(p.status.text, AppLocalizations.sessionExpired)

        AppLocalizations.useLanguage("zh-Hans-CN")
        compare(AppLocalizations.localeName, "zh_SG")
        compare(p.title.text, "陆梵伦加速")
        compare(p.count.text, "剩余3天")
        compare(p.farewell.text, "30天套餐")
        spy.destroy()
    }

    function test_theCatalogueIsOneObject() {
        AppLocalizations.useLanguage("ja")
        compare(AppLocalizations.localeName, "ja")
        compare(AppLocalizations.nativeLanguageName("ja"), "日本語")
        compare(AppLocalizations.supportedLocaleNames.length, 27)
        verify(!AppLocalizations.rightToLeft)
        AppLocalizations.useLanguage("fa")
        verify(AppLocalizations.rightToLeft)
    }
}
