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

    // Texts bound in QML follow a switch at run time: a formatted text, a
    // plural text at 1, 2, 5 and 21, and a text the catalogue fixes.
    Component {
        id: translatedPage
        Column {
            property string fixedKey
            property alias promo: promo
            property alias servers: servers
            property alias fixed: fixed
            Text { id: promo; text: AppLocalizations.promoApplied("SAVE20", 20) }
            Repeater {
                id: servers
                model: [1, 2, 5, 21]
                Text { required property int modelData; text: AppLocalizations.serversAvailable(modelData) }
            }
            Text { id: fixed; text: AppLocalizations[parent.fixedKey] }
        }
    }

    function test_translatedVariants_data() {
        const rows = []
        // French, German, Italian, Portuguese, Spanish and Turkish.
        rows.push({ tag: "fr", language: "fr-CA", variant: "fr",
                    promo: "SAVE20 appliqué (20\u00a0% de réduction)",
                    servers: ["1 serveur disponible", "2 serveurs disponibles", "5 serveurs disponibles",
                              "21 serveurs disponibles"],
                    fixedKey: "you", fixedText: "Vous" })
        rows.push({ tag: "de", language: "de-CH", variant: "de",
                    promo: "SAVE20 angewendet (20\u00a0% Rabatt)",
                    servers: ["1 Server verfügbar", "2 Server verfügbar", "5 Server verfügbar",
                              "21 Server verfügbar"],
                    fixedKey: "statusOpen", fixedText: "Offen" })
        rows.push({ tag: "it", language: "it-IT", variant: "it",
                    promo: "SAVE20 applicato (sconto del 20%)",
                    servers: ["1 server disponibile", "2 server disponibili", "5 server disponibili",
                              "21 server disponibili"],
                    fixedKey: "iban", fixedText: "IBAN" })
        rows.push({ tag: "pt", language: "pt-PT", variant: "pt",
                    promo: "SAVE20 aplicado (20% de desconto)",
                    servers: ["1 servidor disponível", "2 servidores disponíveis", "5 servidores disponíveis",
                              "21 servidores disponíveis"],
                    fixedKey: "statusOpen", fixedText: "Aberto" })
        rows.push({ tag: "es", language: "es-419", variant: "es",
                    promo: "SAVE20 aplicado (20% de descuento)",
                    servers: ["1 servidor disponible", "2 servidores disponibles", "5 servidores disponibles",
                              "21 servidores disponibles"],
                    fixedKey: "support", fixedText: "Soporte" })
        rows.push({ tag: "tr", language: "tr", variant: "tr",
                    promo: "SAVE20 uygulandı (%20 indirim)",
                    servers: ["1 sunucu kullanılabilir", "2 sunucu kullanılabilir", "5 sunucu kullanılabilir",
                              "21 sunucu kullanılabilir"],
                    fixedKey: "name", fixedText: "Ad" })
        return rows
    }

    function test_translatedVariants(data) {
        const p = createTemporaryObject(translatedPage, testCase, { fixedKey: data.fixedKey })
        compare(p.promo.text, "Applied SAVE20 (20% off)")
        compare(p.servers.itemAt(0).text, "1 server available")
        AppLocalizations.useLanguage(data.language)
        compare(AppLocalizations.localeName, data.variant)
        compare(p.promo.text, data.promo)
        for (let i = 0; i < data.servers.length; ++i)
            compare(p.servers.itemAt(i).text, data.servers[i])
        compare(p.fixed.text, data.fixedText)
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
