/*
 * Checks how JSON server answers become typed values and back. ApiResponse reads the envelope of
 * code, message and data, and a converter passed to fromJson turns the data into a type such as
 * Bonus or, through parseListResponse, a list of them. Wrong types must surface as ClientError at
 * whichever step meets them, and the checks count converter calls to show when data is left
 * unread. ServiceResult, the success or failure value, is checked on its own. The slots share no
 * state and can run in any order.
 */
#include "apiresponse.h"
#include "bonus.h"
#include "serviceresult.h"
#include "testmain.h"

#include <QTest>

#include <limits>

namespace tst_envelope_ns {

namespace {
Json js(const char *text)
{
    return Json::parse(text);
}
} // namespace

class TestEnvelope : public QObject
{
    Q_OBJECT
private slots:
    void readsEnvelope_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("data"); // dump, or "" for absent
        QTest::newRow("code only") << R"({"code":0})" << qint64(0) << "" << "";
        QTest::newRow("message only") << R"({"message":"hello"})" << qint64(0) << "hello" << "";
        // An explicit null counts as an absent member: code falls back to 0, message to empty, and
        // data is not set.
        QTest::newRow("nulls") << R"({"code":null,"message":null,"data":null})" << qint64(0) << "" << "";
        // The members of data come back in the order received, b before a, so the JSON type must
        // not sort its keys.
        QTest::newRow("full") << R"({"code":7,"message":"m","data":{"b":1,"a":2}})" << qint64(7) << "m"
                              << R"({"b":1,"a":2})";
        // This is 2^53 + 1, the first whole number a double cannot hold. A reader going through
        // double would return a code ending in 992.
        QTest::newRow("big code") << R"({"code":9007199254740993})" << qint64(9007199254740993LL) << "" << "";
        QTest::newRow("negative") << R"({"code":-1,"message":"x","data":[1,2]})" << qint64(-1) << "x" << "[1,2]";
        // false is a real value, so data is present here. Only null and a missing member leave it
        // unset.
        QTest::newRow("data false") << R"({"code":0,"data":false})" << qint64(0) << "" << "false";
        QTest::newRow("largest code") << R"({"code":9223372036854775807})" << qint64(9223372036854775807LL) << "" << "";
        // Written as a subtraction because 9223372036854775808 does not fit in a signed 64-bit
        // literal, and the minus sign is applied only after the literal is read.
        QTest::newRow("smallest code") << R"({"code":-9223372036854775808})" << qint64(-9223372036854775807LL - 1) << "" << "";
    }
    void readsEnvelope()
    {
        QFETCH(QString, body);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(QString, data);
        const auto r = ApiResponse<>::fromJson(Json::parse(body.toStdString()));
        QCOMPARE(r.code, code);
        QCOMPARE(r.message, message);
        // Absent data becomes a null QString, which compares equal to the empty string used in the
        // table.
        QCOMPARE(r.data ? JsonText::toQString(*r.data) : QString(), data);
    }

    void wrongTypesAreTypeErrors_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("code text") << R"({"code":"0"})";
        // A real is refused even when its value is whole, so 0.0 is not read as code 0.
        QTest::newRow("code real") << R"({"code":0.0})";
        QTest::newRow("message number") << R"({"code":0,"message":5})";
        QTest::newRow("not an object") << R"([1,2])";
        // Numbers a 64-bit signed code cannot hold must not wrap: the largest
        // unsigned value would read as -1, the client's own network error.
        QTest::newRow("code 2^64-1") << R"({"code":18446744073709551615})";
        QTest::newRow("code 2^63") << R"({"code":9223372036854775808})";
        // 2^64 fits neither the signed nor the unsigned 64-bit type, unlike the two rows above,
        // which still fit the unsigned one.
        QTest::newRow("code past 2^64") << R"({"code":18446744073709551616})";
        QTest::newRow("code below -2^63") << R"({"code":-9223372036854775809})";
    }
    void wrongTypesAreTypeErrors()
    {
        QFETCH(QString, body);
        // A plain try block is used because the kind and the text of the caught error are checked
        // too, not just that something was thrown.
        try {
            ApiResponse<>::fromJson(Json::parse(body.toStdString()));
            QFAIL("no error");
        } catch (const ClientError &e) {
            QCOMPARE(e.kind(), ClientError::Kind::Type);
            QVERIFY(e.toString().startsWith(QLatin1String("TypeError: ")));
        }
    }

    void nullDataNeverReachesTheConverter()
    {
        int calls = 0;
        // The converter returns its own call count, so a call would show both in calls and in the
        // data.
        const auto r = ApiResponse<int>::fromJson(js(R"({"code":0,"data":null})"), [&](const Json &) { return ++calls; });
        QVERIFY(!r.data);
        QCOMPARE(calls, 0);
        // An empty object is still data, unlike null, so the converter runs for the first time and
        // returns 1.
        const auto r2 = ApiResponse<int>::fromJson(js(R"({"code":0,"data":{}})"), [&](const Json &) { return ++calls; });
        QCOMPARE(r2.data.value(), 1);
    }

    // A failure keeps the server's code and message: its data is not read,
    // so a reader cannot turn a 429 or a 401 into a 500.
    void failureDataIsNotConverted_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("rate limited") << R"({"code":429,"message":"Rate limit","data":{"x":1}})";
        QTest::newRow("unauthorized") << R"({"code":401,"message":"Unauthorized","data":[1]})";
    }
    void failureDataIsNotConverted()
    {
        QFETCH(QString, body);
        const Json json = Json::parse(body.toStdString());
        int calls = 0;
        // The throw stands for a reader that cannot take the failure's data. If it were called,
        // its type error would replace the server's code and message.
        const auto r = ApiResponse<int>::fromJson(json, [&](const Json &) -> int {
            ++calls;
            throw ClientError(ClientError::Kind::Type, QStringLiteral("not read"));
        });
        QCOMPARE(calls, 0);
        QVERIFY(!r.data);
        QCOMPARE(r.code, json["code"].get<qint64>());
        QCOMPARE(r.message, QString::fromStdString(json["message"].get<std::string>()));
        // Without a converter the data stays as it came.
        QVERIFY(ApiResponse<>::fromJson(json).data.value() == json["data"]);
    }

    void rateLimitedAndUnauthorized_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("limited");
        // The code alone is enough here, with no message to go by.
        QTest::newRow("429 empty") << qint64(429) << "" << true;
        // The message alone is enough too, in any letter case and even under a code that is not
        // 429.
        QTest::newRow("capitals, code 200") << qint64(200) << "RATE LIMIT exceeded" << true;
        QTest::newRow("mixed case") << qint64(0) << "Rate Limit" << true;
        // The two words must be separated by a blank; a hyphen does not match.
        QTest::newRow("hyphen") << qint64(200) << "rate-limit exceeded" << false;
        QTest::newRow("plain failure") << qint64(500) << "boom" << false;
    }
    void rateLimitedAndUnauthorized()
    {
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(bool, limited);
        const ApiResponse<> r(code, message);
        QCOMPARE(r.isRateLimited(), limited);
        QCOMPARE(r.isUnauthorized(), code == 401);
        // No row above has code 401, so the positive case is checked here.
        QVERIFY(ApiResponse<>(401, QString()).isUnauthorized());
    }

    void writerAndTextForm()
    {
        // Two things must survive writing: the member order z before a, and the fraction of 30.0,
        // which must not shrink to 30.
        const ApiResponse<> r(0, QStringLiteral("ok"), js(R"({"z":1,"a":30.0})"));
        QCOMPARE(JsonText::toQString(r.toJson()), QStringLiteral(R"({"code":0,"message":"ok","data":{"z":1,"a":30.0}})"));
        // The text form goes to logs: the data (tokens, configurations) stays out of it.
        QCOMPARE(r.toString(), QStringLiteral("ApiResponse(code: 0, message: ok, data: <object>)"));
        // One secret sits in a plain member and one inside a nested array, so printing any depth
        // of the data would show up.
        const ApiResponse<> secret(0, QString(), js(R"({"token":"SECRET-1","list":["SECRET-2"]})"));
        QVERIFY(!secret.toString().contains(QLatin1String("SECRET")));
        QCOMPARE(ApiResponse<>(0, QString(), js(R"(["SECRET-3"])")).toString(),
                 QStringLiteral("ApiResponse(code: 0, message: , data: <array>)"));
        QCOMPARE(ApiResponse<>(408, QStringLiteral("Request timeout")).toString(),
                 QStringLiteral("ApiResponse(code: 408, message: Request timeout, data: null)"));
        // The optional members are unset and must be left out of the JSON rather than written as
        // null. The whole number 3 is written as 3.0 because days is a floating-point value.
        const ApiResponse<Bonus> b(0, QString(), Bonus{QStringLiteral("x"), 3, std::nullopt, std::nullopt, std::nullopt});
        QCOMPARE(JsonText::toQString(b.toJson([](const Bonus &v) { return v.toJson(); })),
                 QStringLiteral(R"({"code":0,"message":"","data":{"name":"x","days":3.0}})"));
        // Data that is not JSON has no object or array form to name, so a fixed placeholder stands
        // for it.
        QCOMPARE(b.toString(), QStringLiteral("ApiResponse(code: 0, message: , data: <data>)"));
    }

    void listConverter_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("count"); // -1: a type error
        QTest::newRow("member array") << "orders" << R"({"orders":[{"name":"a"},{"name":"b"}],"total":2})" << 2;
        QTest::newRow("member null") << "orders" << R"({"orders":null})" << 0;
        // Data of the wrong shape around the list gives an empty list and no error; only a wrong
        // element inside an array is an error, as in the last row.
        QTest::newRow("member not array") << "orders" << R"({"orders":{"name":"a"}})" << 0;
        QTest::newRow("other member") << "orders" << R"({"tickets":[{}]})" << 0;
        // A bare array is taken as the list itself, and the key is not needed.
        QTest::newRow("bare array, any key") << "orders" << R"([{"name":"a"},{"name":"b"}])" << 2;
        QTest::newRow("bonus list, empty key") << "" << R"([{"name":"a"}])" << 1;
        QTest::newRow("bonus list given an object") << "" << R"({"name":"a"})" << 0;
        QTest::newRow("scalar") << "orders" << R"("text")" << 0;
        QTest::newRow("element not an object") << "orders" << R"([{"name":"a"},3])" << -1;
    }
    void listConverter()
    {
        QFETCH(QString, key);
        QFETCH(QString, data);
        QFETCH(int, count);
        // parseListResponse only builds the converter. Nothing is read until convert is called
        // with the data.
        const auto convert = parseListResponse<Bonus>(key, &Bonus::fromJson);
        // The negative count marks a row that must throw, so there is no list to compare.
        if (count < 0) {
            QVERIFY_THROWS_EXCEPTION(ClientError, convert(Json::parse(data.toStdString())));
            return;
        }
        const QList<Bonus> list = convert(Json::parse(data.toStdString()));
        QCOMPARE(list.size(), count);
        if (count == 2)
            QCOMPARE(list[1].name, QStringLiteral("b")); // array order kept
    }

    // The converter itself refuses elements that are not objects, before a
    // reader that would take anything sees them.
    void listConverterChecksElements()
    {
        int reads = 0;
        // This reader accepts anything and only counts, so a refusal below can come from nothing
        // but the converter.
        const auto convert = parseListResponse<int>(QStringLiteral("items"), [&](const Json &) { return ++reads; });
        QCOMPARE(convert(js(R"({"items":[{},{}]})")).size(), 2);
        // After the good list reads is 2. The first list here adds one for its leading object and
        // then fails at 3; the others fail at their first element. A string holding an object's
        // text and a null are no objects either.
        for (const char *data : {R"({"items":[{},3]})", R"([[],{}])", R"(["{}"])", R"([null])"}) {
            QVERIFY_THROWS_EXCEPTION(ClientError, convert(js(data)));
        }
        QCOMPARE(reads, 3); // the good first element of the first bad list, nothing after
    }

    // Typed readers refuse what their type cannot hold, whatever the member.
    void integerReaderRange()
    {
        // over is 2^63, one more than the largest signed 64-bit value, and real is whole but
        // written with a fraction.
        const Json j = js(R"({"max":9223372036854775807,"over":9223372036854775808,"min":-9223372036854775808,"real":1.0})");
        QCOMPARE(JsonRead::optInteger(j, "max").value(), std::numeric_limits<qint64>::max());
        QCOMPARE(JsonRead::optInteger(j, "min").value(), std::numeric_limits<qint64>::min());
        QVERIFY_THROWS_EXCEPTION(ClientError, JsonRead::optInteger(j, "over"));
        QVERIFY_THROWS_EXCEPTION(ClientError, JsonRead::optInteger(j, "real"));
        // A missing member is an empty optional and not an error, unlike a member of the wrong
        // type.
        QVERIFY(!JsonRead::optInteger(j, "absent"));
        // The same member is valid when read as a floating-point number. 2^63 is a power of two,
        // so the double is exact and can be compared directly.
        QCOMPARE(JsonRead::optNumber(j, "over").value(), 9223372036854775808.0);
    }

    void bonusRecord()
    {
        const Bonus empty = Bonus::fromJson(js("{}"));
        QCOMPARE(empty.name, QString());
        QCOMPARE(empty.days, 0.0);
        QVERIFY(!empty.available && !empty.claimed && !empty.reason);
        // name and days are written even at their defaults, while unset optional members are left
        // out.
        QCOMPARE(JsonText::toQString(empty.toJson()), QStringLiteral(R"({"name":"","days":0.0})"));

        // The members are given out of order on purpose: the writer uses its own fixed order,
        // whatever order was read.
        const Bonus full = Bonus::fromJson(js(R"({"reason":"r","days":7,"name":"n","claimed":false,"available":true})"));
        QCOMPARE(full.days, 7.0);
        // A claimed of false must stay distinct from an unset one, so the optional is compared as
        // a whole.
        QCOMPARE(full.claimed, std::optional<bool>(false));
        QCOMPARE(JsonText::toQString(full.toJson()),
                 QStringLiteral(R"({"name":"n","days":7.0,"available":true,"claimed":false,"reason":"r"})"));
        QCOMPARE(Bonus::fromJson(full.toJson()), full);
        QCOMPARE(Bonus::fromJson(js(R"({"days":1.5})")).days, 1.5);
        // Text holding a number is not converted; it is a type error.
        QVERIFY_THROWS_EXCEPTION(ClientError, Bonus::fromJson(js(R"({"days":"7"})")));
        QVERIFY_THROWS_EXCEPTION(ClientError, Bonus::fromJson(js(R"({"name":1})")));
    }

    void serviceResult()
    {
        // data and error exclude each other: a success carries only data and a failure only the
        // error text.
        const auto ok = ServiceResult<int>::success(5);
        QVERIFY(ok.isSuccess());
        QCOMPARE(ok.data().value(), 5);
        QVERIFY(!ok.error());
        const auto bad = ServiceResult<int>::failure(QStringLiteral("Nope"));
        QVERIFY(!bad.isSuccess());
        QVERIFY(!bad.data());
        QCOMPARE(bad.error().value(), QStringLiteral("Nope"));
        // Without a type argument there is no value to pass, and success must not depend on having
        // one.
        QVERIFY(ServiceResult<>::success().isSuccess());
    }
};

} // namespace tst_envelope_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_envelope_ns::TestEnvelope)
#include "tst_envelope.moc"
