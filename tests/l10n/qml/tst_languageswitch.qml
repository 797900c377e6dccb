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

    Component {
        id: chosenPage
        Column {
            property alias promo: promo
            property alias servers: servers
            property alias pack: pack
            Text { id: promo; text: AppLocalizations.promoApplied("SAVE20", 20) }
            Repeater {
                id: servers
                model: [1, 2, 5, 21]
                Text { text: AppLocalizations.serversAvailable(modelData) }
            }
            Text { id: pack; text: AppLocalizations.daysPackage(30) }
        }
    }

    function init() {
        AppLocalizations.useLanguage("en")
    }

    // Per language: the tag picked, the variant it selects, promoApplied("SAVE20", 20),
    // what follows the count in serversAvailable, and daysPackage(30), fixed per language.
    function test_readsTheChosenLanguage_data() {
        return [
            // Filipino, Indonesian, Javanese, Malay, Vietnamese
            { tag: "fil", language: "fil-PH", variant: "fil", promo: "Nailapat ang SAVE20 (20% diskwento)",
              servers: " server ang available", pack: "30 Araw na Package" },
            { tag: "id", language: "id-ID", variant: "id", promo: "SAVE20 diterapkan (diskon 20%)",
              servers: " server tersedia", pack: "Paket 30 Hari" },
            { tag: "jv, by its old code", language: "jw", variant: "jv", promo: "SAVE20 dienggo (diskon 20%)",
              servers: " server kasedhiya", pack: "Paket 30 Dina" },
            { tag: "ms", language: "ms-MY", variant: "ms", promo: "SAVE20 digunakan (diskaun 20%)",
              servers: " pelayan tersedia", pack: "Pakej 30 Hari" },
            { tag: "vi", language: "vi-VN", variant: "vi", promo: "Đã áp dụng SAVE20 (giảm 20%)",
              servers: " máy chủ khả dụng", pack: "Gói 30 ngày" },
        ]
    }

    function test_readsTheChosenLanguage(row) {
        const p = createTemporaryObject(chosenPage, testCase)
        compare(p.promo.text, "Applied SAVE20 (20% off)")
        compare(p.servers.itemAt(3).text, "21 servers available")
        AppLocalizations.useLanguage(row.language)
        compare(AppLocalizations.localeName, row.variant)
        compare(p.promo.text, row.promo)
        const counts = [1, 2, 5, 21]
        for (let i = 0; i < counts.length; ++i)
            compare(p.servers.itemAt(i).text, counts[i] + row.servers)
        compare(p.pack.text, row.pack)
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
        spy.target = null // a destroyed spy still hears the later switches until it is gone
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
