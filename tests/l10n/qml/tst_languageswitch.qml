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
        compare(p.status.text, "Сеанс истек")

        AppLocalizations.useLanguage("zh-Hans-CN")
        compare(AppLocalizations.localeName, "zh_SG")
        compare(p.title.text, "陆梵伦加速")
        compare(p.count.text, "剩余3天")
        compare(p.farewell.text, "30天套餐")
        spy.target = null // a destroyed spy still hears the later switches until it is gone
        spy.destroy()
    }

    Component {
        id: texts
        Column {
            property alias formatted: formatted
            property alias one: one
            property alias two: two
            property alias five: five
            property alias twentyOne: twentyOne
            property alias fixed: fixed
            property string fixedKey: "appTitle"
            Text { id: formatted; text: AppLocalizations.promoApplied("SAVE20", 20) }
            Text { id: one; text: AppLocalizations.serversAvailable(1) }
            Text { id: two; text: AppLocalizations.serversAvailable(2) }
            Text { id: five; text: AppLocalizations.serversAvailable(5) }
            Text { id: twentyOne; text: AppLocalizations.serversAvailable(21) }
            Text { id: fixed; text: AppLocalizations[parent.fixedKey] }
        }
    }

    // Bound texts after a switch at run time: a formatted text, a plural text
    // at 1, 2, 5 and 21 and a text the language fixes. One block of rows per
    // group of languages.
    function test_eachLanguageAfterASwitch_data() {
        return [
            // Chinese, Japanese and Korean
            { tag: "zh-TW", language: "zh-TW", variant: "zh", formatted: "已套用 SAVE20（折抵 20%）",
              servers: ["1 台伺服器可用", "2 台伺服器可用", "5 台伺服器可用", "21 台伺服器可用"], fixed: "陸梵倫加速" },
            { tag: "zh-Hans-SG", language: "zh-Hans-SG", variant: "zh_SG", formatted: "已使用 SAVE20（减 20%）",
              servers: ["有 1 个服务器可用", "有 2 个服务器可用", "有 5 个服务器可用", "有 21 个服务器可用"],
              fixed: "陆梵伦加速" },
            { tag: "ja", language: "ja", variant: "ja", formatted: "SAVE20を適用しました（20%オフ）",
              servers: ["1台のサーバーが利用可能", "2台のサーバーが利用可能", "5台のサーバーが利用可能",
                        "21台のサーバーが利用可能"], fixed: "ルムヴァレン" },
            { tag: "ko-KR", language: "ko-KR", variant: "ko", formatted: "SAVE20 적용됨(20% 할인)",
              servers: ["사용 가능한 서버 1개", "사용 가능한 서버 2개", "사용 가능한 서버 5개", "사용 가능한 서버 21개"],
              fixed: "룸바렌" },

            // French, German, Italian, Portuguese, Spanish and Turkish
            { tag: "fr-CA", language: "fr-CA", variant: "fr", formatted: "SAVE20 appliqué (20\u00a0% de réduction)",
              servers: ["1 serveur disponible", "2 serveurs disponibles", "5 serveurs disponibles",
                        "21 serveurs disponibles"], fixedKey: "you", fixed: "Vous" },
            { tag: "de-CH", language: "de-CH", variant: "de", formatted: "SAVE20 angewendet (20\u00a0% Rabatt)",
              servers: ["1 Server verfügbar", "2 Server verfügbar", "5 Server verfügbar", "21 Server verfügbar"],
              fixedKey: "statusOpen", fixed: "Offen" },
            { tag: "it-IT", language: "it-IT", variant: "it", formatted: "SAVE20 applicato (sconto del 20%)",
              servers: ["1 server disponibile", "2 server disponibili", "5 server disponibili",
                        "21 server disponibili"], fixedKey: "iban", fixed: "IBAN" },
            { tag: "pt-PT", language: "pt-PT", variant: "pt", formatted: "SAVE20 aplicado (20% de desconto)",
              servers: ["1 servidor disponível", "2 servidores disponíveis", "5 servidores disponíveis",
                        "21 servidores disponíveis"], fixedKey: "statusOpen", fixed: "Aberto" },
            { tag: "es-419", language: "es-419", variant: "es", formatted: "SAVE20 aplicado (20% de descuento)",
              servers: ["1 servidor disponible", "2 servidores disponibles", "5 servidores disponibles",
                        "21 servidores disponibles"], fixedKey: "support", fixed: "Soporte" },
            { tag: "tr", language: "tr", variant: "tr", formatted: "SAVE20 uygulandı (%20 indirim)",
              servers: ["1 sunucu kullanılabilir", "2 sunucu kullanılabilir", "5 sunucu kullanılabilir",
                        "21 sunucu kullanılabilir"], fixedKey: "name", fixed: "Ad" },

            // Filipino, Indonesian, Javanese, Malay and Vietnamese
            { tag: "fil-PH", language: "fil-PH", variant: "fil", formatted: "Nailapat ang SAVE20 (20% diskwento)",
              servers: ["1 server ang available", "2 server ang available", "5 server ang available",
                        "21 server ang available"], fixed: "Lumvaren" },
            { tag: "id-ID", language: "id-ID", variant: "id", formatted: "SAVE20 diterapkan (diskon 20%)",
              servers: ["1 server tersedia", "2 server tersedia", "5 server tersedia", "21 server tersedia"],
              fixed: "Lumvaren" },
            { tag: "jw, the old code", language: "jw", variant: "jv", formatted: "SAVE20 dienggo (diskon 20%)",
              servers: ["1 server kasedhiya", "2 server kasedhiya", "5 server kasedhiya", "21 server kasedhiya"],
              fixed: "Lumvaren" },
            { tag: "ms-MY", language: "ms-MY", variant: "ms", formatted: "SAVE20 digunakan (diskaun 20%)",
              servers: ["1 pelayan tersedia", "2 pelayan tersedia", "5 pelayan tersedia", "21 pelayan tersedia"],
              fixed: "Lumvaren" },
            { tag: "vi-VN", language: "vi-VN", variant: "vi", formatted: "Đã áp dụng SAVE20 (giảm 20%)",
              servers: ["1 máy chủ khả dụng", "2 máy chủ khả dụng", "5 máy chủ khả dụng", "21 máy chủ khả dụng"],
              fixed: "Lumvaren" },

            // Bengali, Burmese, Khmer, Hindi, Tamil, Telugu and Thai
            { tag: "bn-IN", language: "bn-IN", variant: "bn", formatted: "SAVE20 প্রয়োগ করা হয়েছে (20% ছাড়)",
              servers: ["1টি সার্ভার উপলব্ধ", "2টি সার্ভার উপলব্ধ", "5টি সার্ভার উপলব্ধ", "21টি সার্ভার উপলব্ধ"],
              fixedKey: "blockResistantShortLink", fixed: "Your Blocking-Resistant Referral Short Link" },
            { tag: "my, the old country BU", language: "my-BU", variant: "my",
              formatted: "SAVE20 ကို အသုံးပြုပြီး (20% လျှော့)",
              servers: ["ဆာဗာ 1 ခု ရနိုင်သည်", "ဆာဗာ 2 ခု ရနိုင်သည်", "ဆာဗာ 5 ခု ရနိုင်သည်", "ဆာဗာ 21 ခု ရနိုင်သည်"],
              fixedKey: "swiftBic", fixed: "SWIFT/BIC" },
            // Khmer marks its word boundaries with U+200B, where lines may wrap.
            { tag: "km", language: "km", variant: "km", formatted: "បាន\u200bប្រើ SAVE20 (បញ្ចុះ 20%)",
              servers: [1, 2, 5, 21].map(n => "មាន\u200bម៉ាស៊ីនមេ " + n + " អាច\u200bប្រើ\u200bបាន"),
              fixedKey: "clabe", fixed: "CLABE" },
            { tag: "hi-IN", language: "hi-IN", variant: "hi", formatted: "SAVE20 लागू किया गया (20% की छूट)",
              servers: ["1 सर्वर उपलब्ध", "2 सर्वर उपलब्ध", "5 सर्वर उपलब्ध", "21 सर्वर उपलब्ध"],
              fixedKey: "iAcceptThe", fixed: "मैं स्वीकार करता/करती हूं" },
            { tag: "ta-IN", language: "ta-IN", variant: "ta", formatted: "SAVE20 பயன்படுத்தப்பட்டது (20% தள்ளுபடி)",
              servers: ["1 சர்வர் கிடைக்கிறது", "2 சர்வர்கள் கிடைக்கின்றன", "5 சர்வர்கள் கிடைக்கின்றன",
                        "21 சர்வர்கள் கிடைக்கின்றன"], fixedKey: "systemLabel", fixed: "கணினி அமைப்பு" },
            { tag: "te", language: "te", variant: "te", formatted: "SAVE20 వర్తింపజేయబడింది (20% తగ్గింపు)",
              servers: ["1 సర్వర్ అందుబాటులో ఉంది", "2 సర్వర్‌లు అందుబాటులో ఉన్నాయి", "5 సర్వర్‌లు అందుబాటులో ఉన్నాయి",
                        "21 సర్వర్‌లు అందుబాటులో ఉన్నాయి"], fixed: "Lumvaren" },
            { tag: "th-TH", language: "th-TH", variant: "th", formatted: "ใช้ SAVE20 แล้ว (ลด 20%)",
              servers: ["มี 1 เซิร์ฟเวอร์ให้ใช้", "มี 2 เซิร์ฟเวอร์ให้ใช้", "มี 5 เซิร์ฟเวอร์ให้ใช้", "มี 21 เซิร์ฟเวอร์ให้ใช้"],
              fixedKey: "support", fixed: "ฝ่ายสนับสนุน" },

            // Arabic, Persian, Urdu and Russian
            { tag: "ar", language: "ar", variant: "ar", formatted: "تم تطبيق SAVE20 (خصم 20%)",
              servers: ["خادم واحد متاح", "خادمان متاحان", "5 خوادم متاحة", "21 خادماً متاحاً"],
              fixed: "لومفارين" },
            { tag: "fa-AF", language: "fa-AF", variant: "fa", formatted: "کد SAVE20 اعمال شد (20% تخفیف)",
              servers: ["1 سرور در دسترس", "2 سرور در دسترس", "5 سرور در دسترس", "21 سرور در دسترس"],
              fixedKey: "ibanExample", fixed: "e.g. DE89370400440532013000" },
            { tag: "ur-IN", language: "ur-IN", variant: "ur", formatted: "کوڈ SAVE20 لاگو ہو گیا (20% رعایت)",
              servers: ["1 سرور دستیاب ہے", "2 سرور دستیاب ہیں", "5 سرور دستیاب ہیں", "21 سرور دستیاب ہیں"],
              fixed: "Lumvaren" },
            { tag: "ru-UA", language: "ru-UA", variant: "ru", formatted: "Применен SAVE20 (скидка 20%)",
              servers: ["Доступен 1 сервер", "Доступно 2 сервера", "Доступно 5 серверов", "Доступен 21 сервер"],
              fixedKey: "statusPending", fixed: "В ОЖИДАНИИ" },
        ]
    }

    function test_eachLanguageAfterASwitch(row) {
        const p = createTemporaryObject(texts, testCase, { fixedKey: row.fixedKey || "appTitle" })
        compare(p.formatted.text, "Applied SAVE20 (20% off)")
        AppLocalizations.useLanguage(row.language)
        compare(AppLocalizations.localeName, row.variant)
        compare(p.formatted.text, row.formatted)
        compare([p.one.text, p.two.text, p.five.text, p.twentyOne.text], row.servers)
        compare(p.fixed.text, row.fixed)
    }

    function test_theCatalogueIsOneObject() {
        AppLocalizations.useLanguage("ja")
        compare(AppLocalizations.localeName, "ja")
        compare(AppLocalizations.nativeLanguageName("ja"), "日本語")
        compare(AppLocalizations.supportedLocaleNames.length, 27)
        verify(!AppLocalizations.rightToLeft)
        verify(!AppLocalizations.hasCapitals)
        AppLocalizations.useLanguage("fa")
        verify(AppLocalizations.rightToLeft)
        AppLocalizations.useLanguage("ru")
        verify(AppLocalizations.hasCapitals)
    }
}
