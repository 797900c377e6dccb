// The built-in payout currencies and the withdrawal form over them: which
// currencies it offers and selects, which fields each asks for, the checks,
// the payout preview and what the submit callback receives.
#include "applocalizations.h"
#include "testmain.h"
#include "withdrawalcurrency.h"
#include "withdrawalform.h"

#include <QTest>

#include <stdexcept>

namespace tst_withdrawalform_ns {

namespace {

// Builds the rule object the form reads. A null argument leaves its key out altogether, so a test
// can tell an absent setting from an empty one such as [].
Json rules(const Json &supported = Json(), const Json &fee = Json(), const Json &rates = Json())
{
    Json r = Json::object();
    if (!supported.is_null())
        r["supported_currencies"] = supported;
    if (!fee.is_null())
        r["withdrawal_fee_config"] = fee;
    if (!rates.is_null())
        r["rate_fee_config"] = rates;
    return r;
}

// The catalogue text in the language set by initTestCase(). Qt Test runs that before the data
// functions, so the tables can call this too.
QString text(const char *key)
{
    return AppLocalizations::instance()->textOf(QLatin1String(key));
}

// The account is taken by value, so the coroutine owns it. Nothing is awaited and a QCoro task
// starts at once, so the entry is in the list when the call returns. The list must outlive the
// task.
QCoro::Task<> recordInto(QList<WithdrawalAccount> *out, WithdrawalAccount account)
{
    out->append(std::move(account));
    co_return;
}

QCoro::Task<> done()
{
    co_return;
}

QCoro::Task<> raise(WithdrawalAccount)
{
    throw std::runtime_error("refused");
    // Never reached, but it makes the function a coroutine. The exception is then kept in the task
    // and rises where the task is awaited; without this line it would leave the call itself.
    co_return;
}

} // namespace

class TestWithdrawalForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::instance()->useLanguage(QStringLiteral("en")); }

    void currencyTableTexts()
    {
        // Every label, hint and instruction is a catalogue text, never a
        // table key; CNY alone has no postal label or hint.
        QCOMPARE(WithdrawalCurrency::all().size(), 21);
        for (const WithdrawalCurrency &c : WithdrawalCurrency::all()) {
            // Bank fields are numbered from 1, and each number up to the count must have a label
            // and a hint, which is why both are dereferenced directly.
            for (int f = 1; f <= c.bankFieldCount(); ++f) {
                const QString label = *c.bankFieldLabelAt(f);
                const QString hint = *c.bankFieldHintAt(f);
                // A key without a catalogue text comes back as the key itself, as the routingX
                // check further down shows. Comparing with all three keys therefore finds a
                // missing text as well as a label taken from the wrong field.
                QVERIFY2(!label.isEmpty() && label != c.bankField1Key && label != c.bankField2Key && label != c.bankField3Key,
                         qPrintable(c.code + QStringLiteral(" field label ") + label));
                QVERIFY2(!hint.isEmpty() && hint != c.bankField1HintKey && hint != c.bankField2HintKey
                             && hint != c.bankField3HintKey,
                         qPrintable(c.code + QStringLiteral(" field hint ") + hint));
            }
            // One past the last field gives no label, so a caller can tell where the fields end.
            QVERIFY(!c.bankFieldLabelAt(c.bankFieldCount() + 1));
            QVERIFY2(!c.instructions().isEmpty(), qPrintable(c.code));
            if (c.code == u"CNY") {
                QCOMPARE(c.postalLabel(), QString());
                QCOMPARE(c.postalHint(), QString());
                QCOMPARE(c.instructions(), text("alipayAccountHint"));
            } else {
                QVERIFY(!c.postalLabel().isEmpty() && c.postalLabel() != c.postalKey);
                QVERIFY(!c.postalHint().isEmpty() && c.postalHint() != c.postalHintKey);
            }
            // Only AUD asks for a postcode of its own, because its postal field holds the state.
            QCOMPARE(c.postcodeLabel().has_value(), c.code == u"AUD");
        }
        const WithdrawalCurrency &gbp = *WithdrawalCurrency::find(QStringLiteral("GBP"));
        const WithdrawalCurrency &aud = *WithdrawalCurrency::find(QStringLiteral("AUD"));
        // The second field of both currencies is labelled Account Number, yet the examples differ
        // in length. The hint has to follow its own key and not the label.
        QCOMPARE(*gbp.bankFieldHintAt(2), QStringLiteral("e.g., 123456789012"));
        QCOMPARE(*aud.bankFieldHintAt(2), QStringLiteral("e.g., 12345678"));
        QCOMPARE(aud.postalLabel(), QStringLiteral("State"));
        QCOMPARE(*aud.postcodeHint(), QStringLiteral("e.g., 2000"));
        // Unknown keys and codes.
        QCOMPARE(WithdrawalCurrency::bankFieldLabel(QStringLiteral("routingX")), QStringLiteral("routingX"));
        QCOMPARE(WithdrawalCurrency::bankFieldHint(QStringLiteral("hintX")), QStringLiteral("hintX"));
        // Unknown keys come back unchanged, but an unknown currency code gives an empty text.
        QCOMPARE(WithdrawalCurrency::instructionsFor(QStringLiteral("XXX")), QString());
    }

    void currencyChoice_data()
    {
        QTest::addColumn<QByteArray>("supported");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("codes");
        // Empty bytes stand for a missing key: currencyChoice() turns them into a null value,
        // which rules() leaves out.
        QTest::newRow("absent") << QByteArray() << "AUD" << "AUD,CNY,HKD";
        QTest::newRow("empty list") << QByteArray("[]") << "AUD" << "AUD,CNY,HKD";
        // Codes are matched in upper case. Without AUD the selection goes to the first supported
        // code in the order of the rows, not of the list, so EUR wins although usd is named first.
        QTest::newRow("lower case, no AUD") << QByteArray(R"(["usd","eur"])") << "EUR" << "EUR,USD";
        // A value of the wrong type counts as missing, so the same three defaults apply, even
        // though the text happens to be a valid code.
        QTest::newRow("not a list") << QByteArray(R"("AUD")") << "AUD" << "AUD,CNY,HKD";
        QTest::newRow("only CNY") << QByteArray(R"(["cny"])") << "CNY" << "CNY";
        // A code without a row stays in the supported set but cannot be selected. The selection
        // then falls to AED, the first row of all, which this rule does not support.
        QTest::newRow("nothing known") << QByteArray(R"(["XXX"])") << "AED" << "XXX";
    }
    void currencyChoice()
    {
        QFETCH(QByteArray, supported);
        QFETCH(QString, selected);
        QFETCH(QString, codes);
        WithdrawalForm form(60000, rules(supported.isEmpty() ? Json() : *JsonText::parse(supported)), {});
        QCOMPARE(form.selectedCode(), selected);
        QStringList got = form.supportedCodes().values();
        // The codes are sorted here so that the comparison does not depend on the order in which
        // the set returns them.
        got.sort();
        QCOMPARE(got.join(QLatin1Char(',')), codes);
        // Always all 21, sorted, CNY right after USD.
        QStringList order;
        for (const WithdrawalCurrency &c : form.currencyRows())
            order << c.code;
        QCOMPARE(order.join(QLatin1Char(' ')),
                 QStringLiteral("AED AUD BDT CAD EUR GBP HKD IDR INR JPY MXN MYR NZD PHP PKR SGD THB TRY USD CNY VND"));
    }

    void fieldsPerCurrency_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("address");
        QTest::addColumn<bool>("postcode");
        const QStringList jpy{QStringLiteral("Bank Code"), QStringLiteral("Branch Code"), QStringLiteral("Account Number")};
        QTest::newRow("JPY") << "JPY" << true << jpy << true << false;
        QTest::newRow("CNY") << "CNY" << true << QStringList{QStringLiteral("Alipay Account")} << false << false;
        QTest::newRow("AUD") << "AUD" << true << QStringList{QStringLiteral("BSB Number"), QStringLiteral("Account Number")}
                             << true << true;
        QTest::newRow("EUR") << "EUR" << true << QStringList{QStringLiteral("IBAN")} << true << false;
        // An unsupported currency can still be selected and shows its own fields. Only
        // isCurrencySupported() tells it apart.
        QTest::newRow("unsupported") << "GBP" << false
                                     << QStringList{QStringLiteral("Sort Code"), QStringLiteral("Account Number")} << true
                                     << false;
    }
    void fieldsPerCurrency()
    {
        QFETCH(QString, code);
        QFETCH(bool, supported);
        QFETCH(QStringList, labels);
        QFETCH(bool, address);
        QFETCH(bool, postcode);
        WithdrawalForm form(60000, rules(Json::array({"JPY", "CNY", "AUD", "EUR"})), {});
        form.selectCurrency(code);
        QCOMPARE(form.selectedCode(), code);
        QCOMPARE(form.isCurrencySupported(), supported);
        QCOMPARE(form.bankFieldLabels(), labels);
        QCOMPARE(form.needsAddress(), address);
        // City and postal code go together with the address: a currency asks for all three or,
        // like CNY, for none.
        QCOMPARE(form.needsCityAndPostal(), address);
        QCOMPARE(form.hasPostcode(), postcode);
        QCOMPARE(form.nameHint(), text(code == u"CNY" ? "enterNamePinyin" : "enterAccountHolderName"));
    }

    void submitHandsOverTrimmedTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariantMap>("entries");
        QTest::addColumn<QStringList>("sent"); // name, account, address, city, post, currency
        // Each account field is trimmed by itself and the parts are joined with one blank: "
        // 0005", "123 " and " 1234567 " become 0005 123 1234567.
        QTest::newRow("JPY three account fields")
            << "JPY"
            << QVariantMap{{"name", " SECRET-1 Taro "}, {"account1", " 0005"}, {"account2", "123 "},
                           {"account3", " 1234567 "}, {"address", " 1 Chome "}, {"city", "Tokyo "}, {"postal", " 100-0001"}}
            << QStringList{"SECRET-1 Taro", "0005 123 1234567", "1 Chome", "Tokyo", "100-0001", "JPY"};
        // The address, city and post are sent as empty texts, since this currency never asks for
        // them.
        QTest::newRow("CNY name and Alipay only")
            << "CNY" << QVariantMap{{"name", "Li Wei"}, {"account1", " SECRET-2@alipay.test "}}
            << QStringList{"Li Wei", "SECRET-2@alipay.test", "", "", "", "CNY"};
        // The state and the postcode share the one post value: " NSW " and " 2000 " become NSW
        // 2000.
        QTest::newRow("AUD state and postcode")
            << "AUD"
            << QVariantMap{{"name", "Ann"}, {"account1", "062000"}, {"account2", "12345678"}, {"address", "1 George St"},
                           {"city", "Sydney"}, {"postal", " NSW "}, {"postcode", " 2000 "}}
            << QStringList{"Ann", "062000 12345678", "1 George St", "Sydney", "NSW 2000", "AUD"};
        QTest::newRow("HKD two fields")
            << "HKD"
            << QVariantMap{{"name", "Chan"}, {"account1", "004"}, {"account2", "123"}, {"address", "Queen's Rd"},
                           {"city", "Hong Kong"}, {"postal", "000000"}}
            << QStringList{"Chan", "004 123", "Queen's Rd", "Hong Kong", "000000", "HKD"};
    }
    void submitHandsOverTrimmedTexts()
    {
        QFETCH(QString, code);
        QFETCH(QVariantMap, entries);
        QFETCH(QStringList, sent);
        // Declared before the form, so it is destroyed after it; the callback keeps a reference to
        // this list.
        QList<WithdrawalAccount> calls;
        WithdrawalForm form(60000, rules(Json::array({"JPY", "CNY", "AUD", "HKD"})),
                            [&calls](WithdrawalAccount a) { return recordInto(&calls, std::move(a)); });
        // The currency has to be chosen before the entries are made, because a selection empties
        // every field but the name.
        form.selectCurrency(code);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            form.setValue(it.key(), it.value().toString());
        QVERIFY(form.isFormComplete());
        form.pressSubmit();
        QCOMPARE(calls.size(), 1);
        const WithdrawalAccount &a = calls.first();
        QCOMPARE((QStringList{a.name, a.account, a.address, a.city, a.post, a.targetCurrency}), sent);
        // The callback's task has already finished, so the form must have left its submitting
        // state by now.
        QVERIFY(!form.isSubmitting());
        // The body: exactly the six keys in this order, empty texts kept.
        QStringList keys;
        const Json body = a.toJson();
        for (const auto &item : body.items())
            keys << QString::fromStdString(item.key());
        // The order matters as well as the names. An object that sorted its keys would begin with
        // account instead of name.
        QCOMPARE(keys, (QStringList{"name", "account", "address", "city", "post", "target_currency"}));
    }

    void checksAndLimits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message"); // empty: accepted
        // The limits are inclusive: 100 characters pass and 101 do not. The same holds for 20 in
        // the postal code and 200 in the address.
        QTest::newRow("name 100") << "name" << QString(100, QLatin1Char('n')) << "";
        QTest::newRow("name 101") << "name" << QString(101, QLatin1Char('n')) << text("nameTooLong");
        // The length is taken after trimming. 103 characters are entered here, but only 100 count.
        QTest::newRow("name 100 with blanks") << "name" << QStringLiteral("  ") + QString(100, QLatin1Char('n')) + " " << "";
        QTest::newRow("name blanks") << "name" << "   " << text("enterAccountHolderName");
        QTest::newRow("postal 20") << "postal" << QString(20, QLatin1Char('1')) << "";
        QTest::newRow("postal 21") << "postal" << QString(21, QLatin1Char('1')) << text("postalCodeTooLong");
        // A tab is trimmed like a blank, so the field counts as empty and gets the message for a
        // missing entry, not one about its length.
        QTest::newRow("postal blanks") << "postal" << " \t" << text("enterPostalCode");
        QTest::newRow("address 200") << "address" << QString(200, QLatin1Char('a')) << "";
        QTest::newRow("address 201") << "address" << QString(201, QLatin1Char('a')) << text("addressTooLong");
        QTest::newRow("city 101") << "city" << QString(101, QLatin1Char('c')) << text("cityTooLong");
        // A currency with a single account field has its own message for a missing entry; split
        // fields use the short required text, as requiredChecksOfSplitFields() shows.
        QTest::newRow("iban blanks") << "account1" << "  " << text("enterAccountNumber");
        QTest::newRow("iban 101") << "account1" << QString(101, QLatin1Char('1')) << text("accountNumberTooLong");
    }
    void checksAndLimits()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        int calls = 0;
        // EUR is the only supported currency and so selected from the start. It has one account
        // field, an address, a city and a postal code, which covers each field named in the table.
        WithdrawalForm form(60000, rules(Json::array({"EUR"})), [&calls](WithdrawalAccount) {
            ++calls;
            return done();
        });
        QCOMPARE(form.selectedCode(), QStringLiteral("EUR"));
        const QVariantMap valid{{"name", "Ann"}, {"account1", "DE89370400440532013000"}, {"address", "Main 1"},
                                {"city", "Berlin"}, {"postal", "10115"}};
        // All fields get valid entries except the one under test, so a rejected value must lead to
        // exactly one error.
        for (auto it = valid.cbegin(); it != valid.cend(); ++it)
            form.setValue(it.key(), it.key() == field ? value : it.value().toString());
        QCOMPARE(form.validate(), message.isEmpty());
        // A field without an error has no entry in the map, which reads as an empty text and so
        // matches the empty message of the accepted rows.
        QCOMPARE(form.errors().value(field).toString(), message);
        QCOMPARE(form.errors().size(), message.isEmpty() ? 0 : 1);
        // Pressing submit with a rejected field must not reach the callback.
        form.pressSubmit();
        QCOMPARE(calls, message.isEmpty() ? 1 : 0);
        // A blank field never counts as filled for the note either.
        if (value.trimmed().isEmpty())
            QVERIFY(!form.isFormComplete());
    }

    void requiredChecksOfSplitFields()
    {
        WithdrawalForm form(60000, rules(), {});
        QCOMPARE(form.selectedCode(), QStringLiteral("AUD"));
        QVERIFY(!form.validate());
        const QString required = text("required");
        // With AUD selected, postal is the state field, and it is checked for an entry just as the
        // postcode is.
        for (const char *field : {"account1", "account2", "postal", "postcode"})
            QCOMPARE(form.errors().value(QLatin1String(field)).toString(), required);
        // State and postcode have no length limit.
        form.setValue(QStringLiteral("postal"), QString(300, QLatin1Char('N')));
        form.setValue(QStringLiteral("postcode"), QString(300, QLatin1Char('2')));
        // The result is not used: the name and other fields are still empty, so the check fails
        // again. What counts is that the new run drops the old errors of the two fields now
        // filled.
        form.validate();
        QVERIFY(!form.errors().contains(QStringLiteral("postal")));
        QVERIFY(!form.errors().contains(QStringLiteral("postcode")));
    }

    void switchEmptiesAllButTheName()
    {
        WithdrawalForm form(60000, rules(), {});
        for (const char *field : {"name", "account1", "account2", "address", "city", "postal", "postcode"})
            form.setValue(QLatin1String(field), QStringLiteral("x"));
        form.validate();
        form.selectCurrency(QStringLiteral("AUD")); // the same one again
        // Selecting even the current currency again clears the form. The emptied fields leave the
        // map instead of staying in it with empty texts.
        QCOMPARE(form.values(), (QVariantMap{{"name", "x"}}));
        QVERIFY(form.errors().isEmpty());
        // An unknown code is ignored and the selection stays as it was.
        form.selectCurrency(QStringLiteral("NOPE"));
        QCOMPARE(form.selectedCode(), QStringLiteral("AUD"));
    }

    void unsupportedCurrencyNeverSubmits()
    {
        int calls = 0;
        WithdrawalForm form(60000, rules(), [&calls](WithdrawalAccount) {
            ++calls;
            return done();
        });
        // Without a list only AUD, CNY and HKD are supported. Each field EUR asks for is filled
        // below, so the missing support is the only thing that can stop the submit.
        form.selectCurrency(QStringLiteral("EUR"));
        for (const char *field : {"name", "account1", "address", "city", "postal"})
            form.setValue(QLatin1String(field), QStringLiteral("x"));
        QVERIFY(!form.isCurrencySupported());
        form.pressSubmit();
        QCOMPARE(calls, 0);
    }

    void failingCallbackStaysInside()
    {
        WithdrawalForm form(60000, rules(), &raise);
        for (const char *field : {"name", "account1", "account2", "address", "city", "postal", "postcode"})
            form.setValue(QLatin1String(field), QStringLiteral("SECRET-9"));
        form.pressSubmit(); // must not throw
        // A failure must end the submitting state just as a success does, and the entries stay in
        // the form.
        QVERIFY(!form.isSubmitting());
        QCOMPARE(form.value(QStringLiteral("account1")), QStringLiteral("SECRET-9"));
    }

    void preview_data()
    {
        QTest::addColumn<qint64>("available");
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("conversion");
        QTest::addColumn<QString>("net");
        const QByteArray cny = R"({"supported_currencies":["CNY","HKD"],"withdrawal_fee_config":200,"rate_fee_config":{"CNY":0.95}})";
        // The fee goes off first, then the rate applies: 900 - 200 = 700 cents, and 700 x 0.95 =
        // 665. The conversion is what the rate takes away, 1 - 0.95 = 5%.
        QTest::newRow("CNY at 0.95") << qint64(900) << cny << "CNY" << "- A$2.00" << "5%" << "≈ 6.65 AUD";
        // A missing rate counts as 1, so all 700 cents remain. The net amount is given in AUD
        // whichever currency is selected.
        QTest::newRow("HKD without a rate") << qint64(900) << cny << "HKD" << "- A$2.00" << "0%" << "≈ 7.00 AUD";
        // Whole cents once, halves away from zero: 1 cent x 0.5.
        QTest::newRow("half a cent") << qint64(201) << QByteArray(R"({"withdrawal_fee_config":200,"rate_fee_config":{"AUD":0.5}})")
                                     << "AUD" << "- A$2.00" << "50%" << "≈ 0.01 AUD";
        // The fee is cut to 199 cents before it is used: 50000 - 199 = 49801.
        QTest::newRow("fee fraction cut, no fee")
            << qint64(50000) << QByteArray(R"({"withdrawal_fee_config":199.9})") << "AUD" << "- A$1.99" << "0%" << "≈ 498.01 AUD";
        // Values of the wrong type count as missing: no fee and a rate of 1.
        QTest::newRow("odd types") << qint64(1000)
                                   << QByteArray(R"({"withdrawal_fee_config":"x","rate_fee_config":{"AUD":"y"}})") << "AUD"
                                   << "- A$0.00" << "0%" << "≈ 10.00 AUD";
        // The net amount is not held at 0: 100 - 200 gives -1.00.
        QTest::newRow("fee above balance") << qint64(100) << QByteArray(R"({"withdrawal_fee_config":200})") << "AUD"
                                           << "- A$2.00" << "0%" << "≈ -1.00 AUD";
    }
    void preview()
    {
        QFETCH(qint64, available);
        // This local name hides the helper rules() for the rest of the function; the rule object
        // comes from the table's JSON instead.
        QFETCH(QByteArray, rules);
        QFETCH(QString, code);
        QFETCH(QString, fee);
        QFETCH(QString, conversion);
        QFETCH(QString, net);
        WithdrawalForm form(available, *JsonText::parse(rules), {});
        form.selectCurrency(code);
        QCOMPARE(form.feeText(), fee);
        QCOMPARE(form.conversionText(), conversion);
        QCOMPARE(form.netText(), net);
    }
};

} // namespace tst_withdrawalform_ns

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included after it, as the next line does.
LUMVAREN_TEST_MAIN(tst_withdrawalform_ns::TestWithdrawalForm)
#include "tst_withdrawalform.moc"
