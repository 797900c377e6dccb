// The product tables: order, card colours, reference prices, package names,
// store ids, platform prices and the price texts of a card.
#include "appicons.h"
#include "applocalizations.h"
#include "logcapture.h"
#include "planpurchaseview.h"
#include "producthelper.h"
#include "producttexts.h"
#include "testmain.h"

#include <QGuiApplication>
#include <QTest>

namespace tst_producthelper_ns {

namespace {

// The id doubles as the name, so tests that look names up, such as the badge test, pass the
// display name here. Prices are in cents and periods in days: 999 with 30 is A$9.99 for a month.
Json product(const char *id, qint64 price, qint64 period)
{
    return Json{{"id", id}, {"name", id}, {"price", price}, {"period", period}};
}

// Drops the top byte of the ARGB value, so the colour tests compare red, green and blue and pass
// whatever the alpha is.
QString channels(quint32 argb)
{
    return QStringLiteral("(%1, %2, %3)").arg((argb >> 16) & 0xFF).arg((argb >> 8) & 0xFF).arg(argb & 0xFF);
}

// Folds each price line into one string so that text, order and strike-through are checked by a
// single comparison. A struck line gets a leading "~": struck "A$30.00" becomes "~A$30.00", a
// plain one stays as it is.
QStringList lineTexts(const QVariantList &lines)
{
    QStringList out;
    for (const QVariant &line : lines) {
        const QVariantMap map = line.toMap();
        out << (map.value(QStringLiteral("struck")).toBool() ? QStringLiteral("~") : QString())
                   + map.value(QStringLiteral("text")).toString();
    }
    return out;
}

} // namespace

// The tests share process-wide singletons: the platform prices in ProductHelper, the currency
// codes in AppIcons and the language in AppLocalizations. Qt Test runs cleanup() after every test
// function and data row, which resets the first two but not the language, so a test that switches
// language has to switch back itself.
class TestProductHelper : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The expected texts, such as "30 days" or "Most Popular",
    // are English, so they depend on this call.
    void initTestCase() { AppLocalizations::instance()->useLanguage(QStringLiteral("en")); }
    void cleanup()
    {
        // Clears the platform prices; a map left behind would change what pricedProduct() returns
        // in later tests.
        ProductHelper::instance().setDisplayPrices(std::nullopt);
        // With this pair prices are written with "A$" and "US$"; other codes switch the format to
        // "EUR 12.34".
        AppIcons::instance()->setCurrencyCodes(QStringLiteral("AUD"), QStringLiteral("USD"));
    }

    void sevenProductsRunFromBlueToRed()
    {
        Json list = Json::array();
        // Given dearest first: the helper sorts them.
        for (int i = 6; i >= 0; --i)
            list.push_back(product(std::to_string(i).c_str(), 100 * (i + 1), 30));
        const Json decorated = ProductHelper::decorateProducts(list);
        QStringList colours;
        for (const Json &p : decorated)
            colours << channels(p.at("color").get<quint32>());
        // The colours are blended between four stops at positions 0, 1/3, 2/3 and 1 of the sorted
        // list: blue, green, orange, red. With seven products the stops fall on indexes 0, 2, 4
        // and 6, and the others lie halfway. Index 1 has red (33 + 102) / 2 = 67.5, rounded up to
        // 68.
        QCOMPARE(colours, QStringList({"(33, 150, 243)", "(68, 169, 175)", "(102, 187, 106)", "(179, 185, 92)",
                                       "(255, 183, 77)", "(250, 125, 66)", "(244, 67, 54)"}));
        QCOMPARE(list.size(), std::size_t(7)); // the input stays as it was
        QCOMPARE(list.front().at("id").get<std::string>(), std::string("6"));
    }

    void equalPricesSortByPeriod()
    {
        // The input runs against the expected order in both keys: the dearest comes first, and of
        // the two priced 500 the longer period precedes the shorter.
        const Json decorated = ProductHelper::decorateProducts(
            Json::array({product("dear", 900, 90), product("month", 500, 30), product("week", 500, 7)}));
        QStringList order;
        QStringList colours;
        for (const Json &p : decorated) {
            order << QString::fromStdString(p.at("id").get<std::string>());
            colours << channels(p.at("color").get<quint32>());
        }
        QCOMPARE(order, QStringList({"week", "month", "dear"}));
        // Colour follows the place in the sorted list, not the price. "month" costs the same as
        // "week" but sits at position 1/2, so it gets the blend of green and orange that the
        // fourth of seven products has.
        QCOMPARE(colours, QStringList({"(33, 150, 243)", "(179, 185, 92)", "(244, 67, 54)"}));
        // A single product is cheapest and dearest at once: blue.
        QCOMPARE(channels(ProductHelper::decorateProducts(Json::array({product("one", 900, 30)}))[0].at("color")
                              .get<quint32>()),
                 QStringLiteral("(33, 150, 243)"));
    }

    void referencePrices_data()
    {
        // Without a usable given price the reference is 1000 cents for each 30-day month, rounded
        // to whole months and at least one. 730 / 30 = 24.3 gives 24 months and 24000; 45 / 30 =
        // 1.5 gives 2 and 2000; a period of 0 still counts as one month.
        QTest::addColumn<qint64>("period");
        QTest::addColumn<qint64>("originalPrice"); // 0: none given
        QTest::addColumn<double>("expected");
        QTest::newRow("two years") << qint64(730) << qint64(0) << 24000.0;
        QTest::newRow("45 days rounds 1.5 up") << qint64(45) << qint64(0) << 2000.0;
        QTest::newRow("no period") << qint64(0) << qint64(0) << 1000.0;
        // 29985 / 30 = 999.5, which rounds up to exactly 1000 months, hence 1000 * 1000 cents.
        QTest::newRow("capped at 1000 months") << qint64(29985) << qint64(0) << 1000000.0;
        // A given price below zero counts as none, so the period decides: 365 / 30 = 12.2, hence
        // 12 months.
        QTest::newRow("zero is replaced") << qint64(365) << qint64(-5) << 12000.0;
        QTest::newRow("given one kept") << qint64(30) << qint64(1500) << 1500.0;
    }
    void referencePrices()
    {
        QFETCH(qint64, period);
        QFETCH(qint64, originalPrice);
        QFETCH(double, expected);
        // The field is read as "original_price" from the incoming product and written as
        // "originalPrice", a double, to the decorated one. For rows with 0 the key is left out
        // altogether, which is a different input from a stored zero.
        Json p = product("p", 999, period);
        if (originalPrice != 0)
            p["original_price"] = originalPrice;
        const Json display = ProductHelper::decorateProducts(Json::array({p}))[0];
        QCOMPARE(display.at("originalPrice").get<double>(), expected);
    }

    void badlyTypedProductsAreLeftOut()
    {
        // One entry has a number as id, one a text as price and the last is a plain string. They
        // must be dropped without an exception, and without taking the good product with them.
        Json list = Json::array({product("good", 500, 30), Json{{"id", 7}, {"price", 100}},
                                 Json{{"id", "text-price"}, {"price", "100"}}, "no object"});
        QCOMPARE(ProductHelper::decorateProducts(list).size(), std::size_t(1));
    }

    void packageNames_data()
    {
        // The semi-annual spellings match whatever their case or separator, whereas "45 Days"
        // matches and "45 days" does not. An unmatched name is still shown with " Package"
        // appended, but a warning is logged.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("warned");
        QTest::newRow("Semi-Annual") << "Semi-Annual" << "Semi-Annual Package" << false;
        QTest::newRow("semi_annually") << "semi_annually" << "Semi-Annual Package" << false;
        QTest::newRow("SEMIANNUAL") << "SEMIANNUAL" << "Semi-Annual Package" << false;
        QTest::newRow("Two-Year") << "Two-Year" << "2 Year Package" << false;
        QTest::newRow("2 Years") << "2 Years" << "2 Year Package" << false;
        QTest::newRow("45 Days") << "45 Days" << "45 Days Package" << false;
        QTest::newRow("45 days falls back") << "45 days" << "45 days Package" << true;
        QTest::newRow("VIP falls back") << "VIP" << "VIP Package" << true;
    }
    void packageNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(bool, warned);
        // Has to exist before getProductName() runs, as the warning is logged during that call.
        // The comparison below works both ways: a matched name must not log the warning.
        LogCapture log;
        QCOMPARE(ProductTexts::getProductName(name), expected);
        QCOMPARE(log.contains(QStringLiteral("unmatched product name \"%1\"").arg(name)), warned);
    }

    void periodsAndPriceTexts()
    {
        // The argument is in days and may be fractional. The unit shrinks with the value: 0.5 days
        // reads as 12 hours, and zero ends at minutes.
        QCOMPARE(ProductTexts::formatTimeLeft(30), QStringLiteral("30 days"));
        QCOMPARE(ProductTexts::formatTimeLeft(0.5), QStringLiteral("12 hours"));
        QCOMPARE(ProductTexts::formatTimeLeft(0), QStringLiteral("0 minutes"));
        // A unit form that carries the number stands alone.
        AppLocalizations::instance()->useLanguage(QStringLiteral("ar"));
        // Exactly one "30" is expected: zero would mean the number got lost, two that it was put
        // before a form that already contains it.
        QCOMPARE(ProductTexts::formatTimeLeft(30).count(QStringLiteral("30")), 1);
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        QCOMPARE(ProductTexts::formatPriceAud(12345), QStringLiteral("A$123.45"));
        QCOMPARE(ProductTexts::formatPriceAud(0), QStringLiteral("A$0.00"));
        QCOMPARE(ProductTexts::formatPriceUsd(5), QStringLiteral("US$0.05"));
        // A language that names other currencies writes their codes.
        AppIcons::instance()->setCurrencyCodes(QStringLiteral("EUR"), QStringLiteral("GBP"));
        QCOMPARE(ProductTexts::formatPriceAud(1234), QStringLiteral("EUR 12.34"));
        QCOMPARE(ProductTexts::formatPriceUsd(999), QStringLiteral("GBP 9.99"));
    }

    void usReferencePriceEndsIn99_data()
    {
        // The US reference keeps the ratio of the local prices and is then moved to an amount
        // ending in 99. 1299 * 3000 / 1500 = 2598 becomes 2599, and 599 * 1000 / 599 = 1000
        // becomes 999. There is none when price equals the reference or when no US price is known.
        QTest::addColumn<qint64>("usd");
        QTest::addColumn<qint64>("price");
        QTest::addColumn<qint64>("original");
        QTest::addColumn<qint64>("expected"); // 0: none
        QTest::newRow("999") << qint64(599) << qint64(599) << qint64(1000) << qint64(999);
        QTest::newRow("2599") << qint64(1299) << qint64(1500) << qint64(3000) << qint64(2599);
        QTest::newRow("no discount") << qint64(1299) << qint64(3000) << qint64(3000) << qint64(0);
        QTest::newRow("no US price") << qint64(0) << qint64(1500) << qint64(3000) << qint64(0);
    }
    void usReferencePriceEndsIn99()
    {
        QFETCH(qint64, usd);
        QFETCH(qint64, price);
        QFETCH(qint64, original);
        QFETCH(qint64, expected);
        Json p{{"price", price}, {"originalPrice", double(original)}};
        if (usd)
            p["displayPriceUsd"] = usd;
        QCOMPARE(ProductHelper::usdOriginalPrice(p).value_or(0), expected);
    }

    void platformPrices()
    {
        ProductHelper &helper = ProductHelper::instance();
        // "Monthly" shows that a whole number stored as floating point is accepted. "Daily" is a
        // text instead of an object, and "Annual" has its Windows price as text; its macOS number
        // must not stand in for it.
        helper.setDisplayPrices(Json{{"Monthly", {{"windows_onetime", 1999.0}, {"windows_onetime_usd", 1299}}},
                                     {"Daily", "199"},
                                     {"Annual", {{"windows_onetime", "4999"}, {"macos_onetime", 4999}}}});
        QCOMPARE(helper.platformOneTimePrice(QStringLiteral("Monthly")), std::optional<qint64>(1999));
        QCOMPARE(helper.platformOneTimeUsdPrice(QStringLiteral("Monthly")), std::optional<qint64>(1299));
        QCOMPARE(helper.platformOneTimePrice(QStringLiteral("Daily")), std::nullopt);
        QCOMPARE(helper.platformOneTimePrice(QStringLiteral("Annual")), std::nullopt);
        QCOMPARE(helper.platformOneTimePrice(QStringLiteral("Weekly")), std::nullopt);
        // A second map replaces the first completely.
        helper.setDisplayPrices(Json{{"Daily", {{"windows_onetime", 99}}}});
        QCOMPARE(helper.platformOneTimePrice(QStringLiteral("Monthly")), std::nullopt);
        QCOMPARE(helper.platformOneTimePrice(QStringLiteral("Daily")), std::optional<qint64>(99));
    }

    void storeIds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Names are matched regardless of case, with space, hyphen and underscore treated alike,
        // so "semi annual" and "SEMI_ANNUAL" reach the same id.
        QTest::newRow("exact") << "Annual" << "VELMORASTANQUILEBRODHAFTQXYEA";
        QTest::newRow("semi annual") << "semi annual" << "VELMORASTANQUILEBRODHAFTQXSEM";
        QTest::newRow("SEMI_ANNUAL") << "SEMI_ANNUAL" << "VELMORASTANQUILEBRODHAFTQXSEM";
        QTest::newRow("two year") << "two_year" << "VELMORASTANQUILEBRODHAFTQXTWY";
        QTest::newRow("Weekly") << "Weekly" << "";
    }
    void storeIds()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ProductHelper::storeProductIdFor(name).value_or(QString()), expected);
    }

    // The 90-day card: the struck lines follow `price` against the
    // reference price, the plain ones the platform's prices.
    void quarterlyCardShowsFourPriceLines()
    {
        ProductHelper &helper = ProductHelper::instance();
        // The platform price 1999 differs from the product's own 2499 on purpose, so the result
        // shows which of the two each line uses.
        helper.setDisplayPrices(Json{{"Quarterly", {{"windows_onetime", 1999}, {"windows_onetime_usd", 1499}}}});
        const Json display = ProductHelper::decorateProducts(
            Json::array({Json{{"id", "q"}, {"name", "Quarterly"}, {"price", 2499}, {"period", 90}}}))[0];
        const Json priced = helper.pricedProduct(display);
        // 90 days make 3 months, so the reference is A$30.00. The struck US line is 1499 * 3000 /
        // 2499 = 1799.5, moved to 1799; taking the platform's 1999 as divisor would give about
        // 2250 instead. US lines come first, and each struck line precedes its plain one.
        QCOMPARE(lineTexts(ProductTexts::priceLines(priced)),
                 QStringList({"~US$17.99", "US$14.99", "~A$30.00", "A$19.99"}));
        QCOMPARE(QString::fromStdString(priced.at("apple_sku").get<std::string>()),
                 QStringLiteral("VELMORASTANQUILEBRODHAFTQXQUA"));
        QCOMPARE(QString::fromStdString(priced.at("billing").get<std::string>()), QStringLiteral("onetime"));

        // Without platform prices: the product's price, no US lines.
        helper.setDisplayPrices(std::nullopt);
        QCOMPARE(lineTexts(ProductTexts::priceLines(helper.pricedProduct(display))),
                 QStringList({"~A$30.00", "A$24.99"}));
    }

    void onlyAnnualCarriesTheBadge()
    {
        // The badge depends on the exact name: "annual" has the same period as "Annual" but gets
        // none, and neither price nor place in the list matters.
        const Json decorated = ProductHelper::decorateProducts(
            Json::array({product("Monthly", 999, 30), product("Annual", 100, 365), product("annual", 5000, 365),
                         product("Two-Year", 9000, 730)}));
        QStringList badged;
        for (const Json &display : decorated) {
            const Json priced = ProductHelper::instance().pricedProduct(display);
            // at() throws on a missing key, so pricedProduct() has to set "badge" on every
            // product, with a value that is not a string where there is no badge.
            const QString badge = priced.at("badge").is_string()
                                      ? ProductTexts::localizedBadge(QString::fromStdString(priced.at("badge")))
                                      : QString();
            if (!badge.isEmpty())
                badged << QString::fromStdString(priced.at("name").get<std::string>()) + ": " + badge;
        }
        QCOMPARE(badged, QStringList({"Annual: Most Popular"}));
    }

    // The checkout's derived values: a missing period counts 30 days, the
    // saving shows only below the reference price, the quantity stays in 1..12.
    void checkoutTotals_data()
    {
        QTest::addColumn<QVariantMap>("product");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("days");
        QTest::addColumn<int>("discount"); // -1: no "Save" row
        // 3 * 500 = 1500 cents, and 3 * 30 = 90 days from the default period. Without a reference
        // price there is no saving.
        QTest::newRow("3 x no period") << QVariantMap{{"price", 500}} << 3 << "A$15.00" << "90 days" << -1;
        // (1000 - 800) / 1000 = 20 percent.
        QTest::newRow("800 against 1000") << QVariantMap{{"price", 800}, {"originalPrice", 1000.0}, {"period", 30}} << 1
                                          << "A$8.00" << "30 days" << 20;
        // "displayPrice" takes precedence over "price": 2 * 1999 = 3998, not 2 * 2499 = 4998.
        QTest::newRow("display price wins") << QVariantMap{{"price", 2499}, {"displayPrice", 1999}, {"period", 90}} << 2
                                            << "A$39.98" << "180 days" << -1;
        QTest::newRow("nothing priced") << QVariantMap{} << 1 << "A$0.00" << "30 days" << -1;
    }
    void checkoutTotals()
    {
        QFETCH(QVariantMap, product);
        QFETCH(int, quantity);
        PlanPurchaseView view;
        view.setProduct(product);
        view.setQuantity(quantity);
        // QTEST compares with the column of that name in the current row, so "total" and "days"
        // need no QFETCH.
        QTEST(view.totalPriceText(), "total");
        QTEST(view.totalDurationText(), "days");
        QFETCH(int, discount);
        QCOMPARE(view.hasSaving(), discount >= 0);
        if (discount >= 0)
            QCOMPARE(view.discountPercent(), discount);
    }

    void checkoutQuantityStaysWithinOneToTwelve()
    {
        PlanPurchaseView view;
        // A new view starts at quantity 1, the lower bound. Stepping past either bound leaves the
        // quantity unchanged, even when the caller ignores canDecrement() or canIncrement().
        QVERIFY(!view.canDecrement());
        view.decrementQuantity();
        QCOMPARE(view.quantity(), 1);
        view.setQuantity(12);
        QVERIFY(!view.canIncrement());
        view.incrementQuantity();
        QCOMPARE(view.quantity(), 12);
        // Stepping down from 12 must give 11 at once; a count that had secretly gone on to 13
        // would show here.
        view.decrementQuantity();
        QCOMPARE(view.quantity(), 11);
    }
};

int runTest(int argc, char **argv)
{
    // The application object is created before the test object and outlives it, as Qt's GUI
    // classes expect. It takes the options it knows out of argc and argv, and qExec() reads what
    // remains. The return value is the number of failed tests, so zero means success.
    QGuiApplication app(argc, argv);
    TestProductHelper test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace tst_producthelper_ns

// The function name is qualified because this line stands outside the namespace. The moc output is
// included after it since Q_OBJECT is used in a source file, and the generated code needs the
// complete class.
LUMVAREN_TEST_CUSTOM_MAIN(tst_producthelper_ns::runTest)

#include "tst_producthelper.moc"
