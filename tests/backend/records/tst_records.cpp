// The records of the account, catalogue, membership and order answers: what
// each member reads as when it is missing, null or of another type, which
// faults fail a whole reply and of which kind, and the writers' output byte
// for byte (member order, optional members left out, reals as reals, times
// in UTC with milliseconds).
#include "authrecords.h"
#include "catalogue.h"
#include "fakeclock.h"
#include "membership.h"
#include "order.h"
#include "publicapi.h"
#include "recordjson.h"
#include "testmain.h"
#include "userprofile.h"

#include <QSet>
#include <QTest>

#include <concepts>
#include <functional>

namespace tst_records_ns {

namespace {

// The fake clock's start, as the writers put it.
constexpr const char *kNow = "2026-01-01T12:00:00.000Z";

using ReadWrite = std::function<Json(const Json &)>;

// Works for a record type with a static fromJson and a const toJson. The lambda captures nothing,
// so one instance can serve many rows, and default times are taken from the clock that exists when
// it is called.
template<typename T>
ReadWrite through()
{
    return [](const Json &in) { return T::fromJson(in).toJson(); };
}

// Gives the read-then-write step for the name in a row's "record" column. An unknown name yields
// an empty function, which readAndWrite() checks for before the call and faults() does not, so a
// new record type needs its entry here before its rows.
ReadWrite recordNamed(const QString &name)
{
    static const QHash<QString, ReadWrite> records = {
        {QStringLiteral("AuthResponse"), through<AuthResponse>()},
        {QStringLiteral("UserProfile"), through<UserProfile>()},
        {QStringLiteral("UserDevice"), through<UserDevice>()},
        {QStringLiteral("LegalDocument"), through<LegalDocument>()},
        {QStringLiteral("Product"), through<Product>()},
        {QStringLiteral("Server"), through<Server>()},
        {QStringLiteral("Membership"), through<Membership>()},
        {QStringLiteral("Order"), through<Order>()},
        {QStringLiteral("ProductList"),
         [](const Json &in) {
             // The products are written one by one into a bare array. ProductList::fromJson also
             // accepts a bare array, so readAndWrite() can feed this output back in for its second
             // pass.
             Json out = Json::array();
             for (const Product &p : ProductList::fromJson(in).products)
                 out.push_back(p.toJson());
             return out;
         }},
        {QStringLiteral("Rule"), [](const Json &in) { return PublicApi::ruleConverter(in); }},
        {QStringLiteral("Legal"), [](const Json &in) { return PublicApi::legalConverter(in).toJson(); }},
    };
    return records.value(name);
}

// Takes the text by value because replace() edits it in place. Each upper-case NOW is replaced, so
// an expected output can't contain those letters for another purpose.
QString withNow(QString text)
{
    return text.replace(QLatin1String("NOW"), QLatin1String(kNow));
}

} // namespace

// Qt Test calls each *_data() slot first and then runs the slot of the same name once per row.
// Tests whose records take the current time create their own FakeClock, so no row depends on how
// far another moved the clock.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Input and the writer's exact output. "NOW" stands for the clock's time.
    void readAndWrite_data()
    {
        // Column names and types must match the QFETCH calls in readAndWrite(). The plain string
        // literals streamed into the rows are turned into QString by Qt Test.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");

        QTest::newRow("auth: empty") << "AuthResponse" << "{}" << R"({"id":"","token":""})";
        QTest::newRow("auth: nulls") << "AuthResponse" << R"({"id":null,"token":null})" << R"({"id":"","token":""})";
        // An id sent as a number becomes its text, 7 to "7". The output has id before token
        // although the input has them the other way round: the writer fixes the order.
        QTest::newRow("auth: id as number") << "AuthResponse" << R"({"token":"T","id":7})" << R"({"id":"7","token":"T"})";
        QTest::newRow("auth: id as real")
            << "AuthResponse" << R"({"id":7.5})" << R"({"id":"7.5","token":""})";

        // Username, code and device are optional and vanish from the output when missing, while id
        // and email are written as empty text. Missing times become the clock's time.
        QTest::newRow("profile: empty") << "UserProfile" << "{}"
                                        << R"({"id":"","email":"","status":"active","created_at":"NOW","updated_at":"NOW"})";
        // A null member reads like a missing one, so this row expects the same output as the row
        // before.
        QTest::newRow("profile: nulls")
            << "UserProfile" << R"({"id":null,"email":null,"username":null,"code":null,"status":null,"device":null,"created_at":null})"
            << R"({"id":"","email":"","status":"active","created_at":"NOW","updated_at":"NOW"})";
        // Role, balance, referral_code and name are unknown to the profile. They are kept in input
        // order after the known members, even the null one. The device has just an id, so its
        // other members take their defaults, and a time without a zone is read as UTC.
        QTest::newRow("profile: every member, unknown ones kept after")
            << "UserProfile"
            << R"({"role":"admin","updated_at":"2024-05-02T08:00:00Z","balance":1250,"id":12,"email":"a@b.test","username":"ann",)"
               R"("code":"R1","status":"banned","device":{"id":3},"created_at":"2024-05-01T10:00:00","referral_code":"X9","name":null})"
            << R"({"id":"12","email":"a@b.test","username":"ann","code":"R1","status":"banned","device":{"id":"3","name":"",)"
               R"("serial":"","system":"","status":"","address":"","user_id":"","created_at":"NOW","updated_at":"NOW"},)"
               R"("created_at":"2024-05-01T10:00:00.000Z","updated_at":"2024-05-02T08:00:00.000Z","role":"admin",)"
               R"("balance":1250,"referral_code":"X9","name":null})";
        // Empty text counts as no time and gives the clock's time, whereas text such as "soon"
        // fails the profile (see faults_data()).
        QTest::newRow("profile: empty time is now") << "UserProfile" << R"({"created_at":""})"
                                                    << R"({"id":"","email":"","status":"active","created_at":"NOW","updated_at":"NOW"})";
        // 10:00:00.5 at +02:00 is 08:00:00.500Z. The fraction has three digits when the time is a
        // whole number of milliseconds and six otherwise, so one microsecond is written as
        // .000001. A lower-case z is accepted as UTC.
        QTest::newRow("device: every member")
            << "UserDevice"
            << R"({"user_id":"u","address":"10.0.0.1","status":"on","system":"windows 24H2","serial":"S","name":"PC","id":"d",)"
               R"("created_at":"2024-05-01T10:00:00.5+02:00","updated_at":"2024-05-01T10:00:00.000001z"})"
            << R"({"id":"d","name":"PC","serial":"S","system":"windows 24H2","status":"on","address":"10.0.0.1","user_id":"u",)"
               R"("created_at":"2024-05-01T08:00:00.500Z","updated_at":"2024-05-01T10:00:00.000001Z"})";

        // A missing id is written as null here rather than left out or turned into empty text.
        QTest::newRow("legal: empty") << "LegalDocument" << "{}"
                                      << R"({"id":null,"hash":"","user_agreement":"","privacy_policy":"","created_at":"NOW","updated_at":"NOW"})";
        // The id passes through as any JSON value, and the 2.0 inside it must not turn into 2. A
        // bare date reads as midnight UTC.
        QTest::newRow("legal: id of any type")
            << "LegalDocument" << R"({"id":{"v":[1,2.0]},"hash":"h","user_agreement":"UA","privacy_policy":"PP","created_at":"2024-05-01"})"
            << R"({"id":{"v":[1,2.0]},"hash":"h","user_agreement":"UA","privacy_policy":"PP","created_at":"2024-05-01T00:00:00.000Z","updated_at":"NOW"})";

        // The two optional members differ: a missing original_price is written as null, a missing
        // apple_sku is left out. The period is a real, hence 0.0 beside the integer price 0.
        QTest::newRow("product: empty")
            << "Product" << "{}"
            << R"({"id":"","name":"","price":0,"original_price":null,"period":0.0,"status":"active","created_at":"NOW","updated_at":"NOW"})";
        // The original price drops its fraction, 1999.9 to 1999, while a price with a fraction is
        // a fault. The whole period 30 comes out as 30.0.
        QTest::newRow("product: full")
            << "Product"
            << R"({"status":"hidden","period":30,"apple_sku":"sku.month","original_price":1999.9,"price":1499,"name":"Month","id":5,)"
               R"("created_at":"2024-05-01T10:00:00","updated_at":"2024-05-01T10:00:00.123456"})"
            << R"({"id":"5","name":"Month","price":1499,"original_price":1999,"apple_sku":"sku.month","period":30.0,"status":"hidden",)"
               R"("created_at":"2024-05-01T10:00:00.000Z","updated_at":"2024-05-01T10:00:00.123456Z"})";
        // An empty sku counts as none and is left out; the number 12 becomes the text "12". A
        // negative original price is kept as it is.
        QTest::newRow("product: empty sku left out, sku as number")
            << "ProductList" << R"([{"apple_sku":""},{"apple_sku":12,"period":0.5,"original_price":-3}])"
            << R"([{"id":"","name":"","price":0,"original_price":null,"period":0.0,"status":"active","created_at":"NOW","updated_at":"NOW"},)"
               R"({"id":"","name":"","price":0,"original_price":-3,"apple_sku":"12","period":0.5,"status":"active","created_at":"NOW","updated_at":"NOW"}])";

        // The server's id is a number with default 0, unlike the text ids of the other records.
        QTest::newRow("server: empty")
            << "Server" << "{}"
            << R"({"id":0,"zone":"","addr":"","city":"","country":"","status":"active","premium":false,"created_at":"NOW","updated_at":"NOW"})";
        QTest::newRow("server: full")
            << "Server"
            << R"({"premium":true,"id":7,"zone":"jp","addr":"1.2.3.4","city":"Tokyo","country":"JP","status":"down","created_at":"2024-05-01T10:00:00"})"
            << R"({"id":7,"zone":"jp","addr":"1.2.3.4","city":"Tokyo","country":"JP","status":"down","premium":true,)"
               R"("created_at":"2024-05-01T10:00:00.000Z","updated_at":"NOW"})";

        // These are the outermost times the reader takes, from the start of year -9999 to the last
        // microsecond of year 9999. The fault rows for the same record step over each end by a UTC
        // offset of one minute or less.
        QTest::newRow("server: first and last writable times")
            << "Server" << R"({"created_at":"-9999-01-01T00:00:00Z","updated_at":"9999-12-31T23:59:59.999999"})"
            << R"({"id":0,"zone":"","addr":"","city":"","country":"","status":"active","premium":false,)"
               R"("created_at":"-9999-01-01T00:00:00.000Z","updated_at":"9999-12-31T23:59:59.999999Z"})";
        // Membership times are kept as text, so missing ones are empty and not the clock's time.
        QTest::newRow("membership: empty")
            << "Membership" << "{}"
            << R"({"id":"","status":"inactive","expired_at":"","updated_at":"","paid":false,"usage":{"month_bytes":0,"cap_bytes":0,)"
               R"("show_warning":false,"over_quota":false,"allowed_countries":[],"resets_at":""}})";
        // Byte counts lose their fraction (7.9 to 7), and the number 20240101 becomes text. List
        // entries turn into text one by one, so null becomes "null". The end time is not
        // normalised, and the unknown created_at is dropped, unlike a profile's unknown members.
        QTest::newRow("membership: full")
            << "Membership"
            << R"({"usage":{"resets_at":"2030-02-01","allowed_countries":["US",7,null],"over_quota":true,"show_warning":true,)"
               R"("cap_bytes":100000000000,"month_bytes":7.9},"paid":true,"updated_at":20240101,"expired_at":"2030-01-01T00:00:00",)"
               R"("status":"trial","id":42,"created_at":"x"})"
            << R"({"id":"42","status":"trial","expired_at":"2030-01-01T00:00:00","updated_at":"20240101","paid":true,)"
               R"("usage":{"month_bytes":7,"cap_bytes":100000000000,"show_warning":true,"over_quota":true,)"
               R"("allowed_countries":["US","7","null"],"resets_at":"2030-02-01"}})";
        // A usage of the wrong type is replaced by defaults instead of failing the membership.
        // Countries count only inside usage, so the outer list has no effect.
        QTest::newRow("membership: usage not an object, countries outside usage")
            << "Membership" << R"({"usage":[1],"allowed_countries":["US"]})"
            << R"({"id":"","status":"inactive","expired_at":"","updated_at":"","paid":false,"usage":{"month_bytes":0,"cap_bytes":0,)"
               R"("show_warning":false,"over_quota":false,"allowed_countries":[],"resets_at":""}})";
        // The fraction is cut towards zero, so -2.5 gives -2 and not -3. A country given as plain
        // text is not taken as a list of one.
        QTest::newRow("membership: countries not a list")
            << "Membership" << R"({"usage":{"allowed_countries":"US","month_bytes":-2.5}})"
            << R"({"id":"","status":"inactive","expired_at":"","updated_at":"","paid":false,"usage":{"month_bytes":-2,"cap_bytes":0,)"
               R"("show_warning":false,"over_quota":false,"allowed_countries":[],"resets_at":""}})";

        // The amount defaults to 1, not 0. Missing times and pk are left out, because an order
        // does not put the clock's time in their place.
        QTest::newRow("order: empty") << "Order" << "{}"
                                      << R"({"id":"","product_id":"","amount":1,"status":"pending","payment_methods":[]})";
        QTest::newRow("order: nulls") << "Order" << R"({"amount":null,"pk":null,"created_at":null,"status":null})"
                                      << R"({"id":"","product_id":"","amount":1,"status":"pending","payment_methods":[]})";
        // 12:00 at +01:00 is written as 11:00Z. The status keeps the spelling it came with;
        // parseOrderStatus() is what interprets it.
        QTest::newRow("order: full")
            << "Order"
            << R"({"updated_at":"2024-05-01T12:00:00+01:00","created_at":"2024-05-01T10:00:00","pk":"cGs=","payment_methods":["card",7],)"
               R"("status":"COMPLETE","amount":3,"product_id":9,"id":42})"
            << R"({"id":"42","product_id":"9","amount":3,"status":"COMPLETE","payment_methods":["card","7"],"pk":"cGs=",)"
               R"("created_at":"2024-05-01T10:00:00.000Z","updated_at":"2024-05-01T11:00:00.000Z"})";
        // 23:59:59 at -23:59 is 23:58:59 UTC on the first day of year 10000. That is past the
        // writable range, so the order drops the time where a server record would fail.
        QTest::newRow("order: times past year 9999 are none")
            << "Order" << R"({"created_at":"9999-12-31T23:59:59-23:59","updated_at":"9999-12-31T23:59:59Z"})"
            << R"({"id":"","product_id":"","amount":1,"status":"pending","payment_methods":[],"updated_at":"9999-12-31T23:59:59.000Z"})";
        // An unreadable time or a method list of the wrong type is dropped and the order still
        // reads. The blank at the end of the status survives the round trip.
        QTest::newRow("order: bad times are none, methods not a list")
            << "Order" << R"({"created_at":"yesterday","updated_at":"","payment_methods":"card","status":"refunded "})"
            << R"({"id":"","product_id":"","amount":1,"status":"refunded ","payment_methods":[]})";

        // When both lists are present, products wins and the two entries under data are ignored.
        // The total does not limit or change the result.
        QTest::newRow("products: object with products and total")
            << "ProductList" << R"({"total":1,"products":[{"id":"a"}],"data":[{"id":"b"},{"id":"c"}]})"
            << R"([{"id":"a","name":"","price":0,"original_price":null,"period":0.0,"status":"active","created_at":"NOW","updated_at":"NOW"}])";
        // A null products member counts as missing, so the reader goes on to data.
        QTest::newRow("products: under data") << "ProductList" << R"({"products":null,"data":[{"id":"b"}]})"
                                              << R"([{"id":"b","name":"","price":0,"original_price":null,"period":0.0,"status":"active","created_at":"NOW","updated_at":"NOW"}])";
        QTest::newRow("products: nulls") << "ProductList" << R"({"products":null,"data":null})" << "[]";
        // A bare scalar gives an empty list, although a scalar under data is a fault.
        QTest::newRow("products: scalar") << "ProductList" << R"("none")" << "[]";

        // The object under rule is used even when a rules list is there too.
        QTest::newRow("rule: single wins") << "Rule" << R"({"rules":[{"a":1}],"rule":{"b":2}})" << R"({"b":2})";
        // The first entry of the list is taken and the rest are ignored.
        QTest::newRow("rule: first of list") << "Rule" << R"({"rules":[{"a":1},{"a":2}]})" << R"({"a":1})";
        QTest::newRow("legal: first of list")
            << "Legal" << R"({"legals":[{"hash":"h1"},{"hash":"h2"}]})"
            << R"({"id":null,"hash":"h1","user_agreement":"","privacy_policy":"","created_at":"NOW","updated_at":"NOW"})";
    }
    void readAndWrite()
    {
        QFETCH(QString, record);
        QFETCH(QString, input);
        QFETCH(QString, output);
        // Must exist before the record is read, because missing times are filled in during reading
        // and the expected text names this clock's start.
        FakeClock clock;
        const ReadWrite readWrite = recordNamed(record);
        QVERIFY(readWrite);
        const Json written = readWrite(Json::parse(input.toStdString()));
        // The comparison is made on text because member order and the difference between 30 and
        // 30.0 are part of what is tested. Rule and Legal are not read a second time: their
        // readers expect an outer object holding the document, while what was written is the
        // document itself.
        QCOMPARE(JsonText::toQString(written), withNow(output));
        // What a writer gives reads back to the same record.
        if (record != QLatin1String("Rule") && record != QLatin1String("Legal"))
            QCOMPARE(JsonText::toQString(readWrite(written)), JsonText::toQString(written));
    }

    // Faults that fail a whole reply, by kind: Type becomes "Unexpected
    // error: ...", Format "Invalid response format from server", Other
    // "Unexpected error: Exception: <text>".
    void faults_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text"); // the error's message, when it is fixed
        // The error kinds travel through the table as int, and faults() casts the caught error's
        // kind in the same way before it compares.
        const int type = int(ClientError::Kind::Type);
        const int format = int(ClientError::Kind::Format);
        const int other = int(ClientError::Kind::Other);

        QTest::newRow("not an object") << "Server" << "[]" << type << "";
        // A server id must be a JSON integer. Text is refused here, while the records with text
        // ids turn a number into text.
        QTest::newRow("server id as text") << "Server" << R"({"id":"7"})" << type << "";
        // A whole value does not help: 7.0 is stored as a real and is refused.
        QTest::newRow("server id as real") << "Server" << R"({"id":7.0})" << type << "";
        QTest::newRow("server premium as text") << "Server" << R"({"premium":"true"})" << type << "";
        // The reader raises Format for a server time it can't read, whether it is other text or,
        // as in the next row, a number.
        QTest::newRow("server time not a date") << "Server" << R"({"created_at":"yesterday"})" << format << "";
        QTest::newRow("server time as number") << "Server" << R"({"updated_at":12})" << format << "";
        // 30 February is refused and not carried over into March.
        QTest::newRow("server time out of range") << "Server" << R"({"updated_at":"2024-02-30T10:00:00"})" << format << "";
        // One minute added for the offset gives 00:00:59 on the first day of year 10000, just
        // outside the range.
        QTest::newRow("server time past year 9999") << "Server" << R"({"created_at":"9999-12-31T23:59:59-00:01"})" << format << "";
        // One minute taken off for the offset lands in year -10000, just below the range.
        QTest::newRow("server time before year -9999") << "Server" << R"({"created_at":"-9999-01-01T00:00:00+00:01"})" << format << "";
        // The token must be text, even though the id beside it may be a number.
        QTest::newRow("auth token as number") << "AuthResponse" << R"({"token":5})" << type << "";
        QTest::newRow("profile email as number") << "UserProfile" << R"({"email":5})" << type << "";
        // A number as a profile time is a Type fault, but as a server time it is a Format fault,
        // so the two readers can't share one time routine without care.
        QTest::newRow("profile time as number") << "UserProfile" << R"({"created_at":5})" << type << "";
        QTest::newRow("profile time not a date") << "UserProfile" << R"({"updated_at":"soon"})" << format << "";
        // A device of the wrong type fails the profile. Compare a membership's usage, which falls
        // back to defaults.
        QTest::newRow("profile device a list") << "UserProfile" << R"({"device":[]})" << type << "";
        // A fault inside the nested device fails the whole profile; the device is not skipped.
        QTest::newRow("profile device member") << "UserProfile" << R"({"device":{"serial":1}})" << type << "";
        QTest::newRow("legal hash as number") << "LegalDocument" << R"({"hash":1})" << type << "";
        QTest::newRow("legal time not a date") << "LegalDocument" << R"({"created_at":"-"})" << format << "";
        QTest::newRow("product price real") << "Product" << R"({"price":1.5})" << type << "";
        QTest::newRow("product price text") << "Product" << R"({"price":"1"})" << type << "";
        QTest::newRow("product original price text") << "Product" << R"({"original_price":"9"})" << type << "";
        // 1e19 is above the largest signed 64-bit integer, about 9.22e18. A real original price is
        // cut to an integer only while it fits.
        QTest::newRow("product original price too large") << "Product" << R"({"original_price":1e19})" << type << "";
        QTest::newRow("product period text") << "Product" << R"({"period":"30"})" << type << "";
        QTest::newRow("product status number") << "Product" << R"({"status":1})" << type << "";
        // An object under products is a fault, and data is not tried. Only a missing or null
        // products member leads on to data.
        QTest::newRow("products member not a list") << "ProductList" << R"({"products":{}})" << type << "";
        QTest::newRow("products data not a list") << "ProductList" << R"({"data":"x"})" << type << "";
        // The total never reaches the output, but its type is still checked, so bad text fails an
        // otherwise good empty list.
        QTest::newRow("products total text") << "ProductList" << R"({"total":"3","products":[]})" << type << "";
        // One bad entry fails the whole list; the good entry before it is not returned.
        QTest::newRow("products item not an object") << "ProductList" << R"([{},1])" << type << "";
        QTest::newRow("membership not an object") << "Membership" << R"("active")" << type << "";
        QTest::newRow("membership status number") << "Membership" << R"({"status":1})" << type << "";
        QTest::newRow("membership paid text") << "Membership" << R"({"paid":"true"})" << type << "";
        QTest::newRow("membership bytes text") << "Membership" << R"({"usage":{"month_bytes":"7"}})" << type << "";
        QTest::newRow("membership bytes too large") << "Membership" << R"({"usage":{"cap_bytes":-1e300}})" << type << "";
        QTest::newRow("membership flag number") << "Membership" << R"({"usage":{"over_quota":1}})" << type << "";
        QTest::newRow("order amount real") << "Order" << R"({"amount":2.5})" << type << "";
        QTest::newRow("order amount text") << "Order" << R"({"amount":"2"})" << type << "";
        // The lists were readable but held nothing to take. That is reported as Other with a fixed
        // message, so these rows fill the text column too.
        QTest::newRow("rule: empty list") << "Rule" << R"({"rules":[]})" << other << "No rule found";
        QTest::newRow("rule: neither") << "Rule" << R"({"other":{}})" << other << "No rule found";
        // A rule key that is present but null is taken as the answer and fails as not being an
        // object. It does not fall back to the rules list, unlike a null products member.
        QTest::newRow("rule: null under the key") << "Rule" << R"({"rule":null,"rules":[{}]})" << type << "";
        QTest::newRow("rule: list not a list") << "Rule" << R"({"rules":{"a":1}})" << type << "";
        QTest::newRow("rule: first not an object") << "Rule" << R"({"rules":[1]})" << type << "";
        QTest::newRow("rule: data a list") << "Rule" << R"([{"a":1}])" << type << "";
        QTest::newRow("legal: neither") << "Legal" << R"({"legals":[]})" << other << "No legal document found";
        // The key is found, so the fault is the inner document's own, and its Format kind comes
        // through unchanged.
        QTest::newRow("legal: bad document") << "Legal" << R"({"legal":{"created_at":"x"}})" << format << "";
    }
    void faults()
    {
        QFETCH(QString, record);
        QFETCH(QString, input);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Needed here too: a reader may fill a missing time from the clock before it meets the
        // faulty member.
        FakeClock clock;
        try {
            recordNamed(record)(Json::parse(input.toStdString()));
            QFAIL("read without a fault");
        } catch (const ClientError &e) {
            // The message is compared only for rows that give one. An empty text column means that
            // just the kind is checked.
            QCOMPARE(int(e.kind()), kind);
            if (!text.isEmpty())
                QCOMPARE(e.message(), text);
        }
    }

    // Each body is turned into text while its row is built. That is why one request object can be
    // changed and used again for the next row without touching the earlier one.
    void requestBodies_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        const auto dump = [](const Json &j) { return JsonText::toQString(j); };

        // Email and username are optional and left out while unset. Serial and system are plain
        // text, so they are written even when empty.
        LoginRequest login;
        login.email = QStringLiteral("a@b.test");
        login.password = QStringLiteral("SECRET-1");
        login.name = QStringLiteral("Windows 11 Pro");
        QTest::newRow("login by e-mail") << dump(login.toJson())
                                         << R"({"email":"a@b.test","password":"SECRET-1","name":"Windows 11 Pro","serial":"","system":""})";
        // Unsets the e-mail, so that the second row shows the user name alone in the first place
        // of the body.
        login.email.reset();
        login.username = QStringLiteral("ann");
        QTest::newRow("login by user name") << dump(login.toJson())
                                            << R"({"username":"ann","password":"SECRET-1","name":"Windows 11 Pro","serial":"","system":""})";

        // A registration may lack e-mail, user name and password. All of them are left out here,
        // along with code and referrer.
        RegisterRequest guest;
        guest.name = QStringLiteral("n");
        guest.serial = QStringLiteral("s");
        guest.system = QStringLiteral("windows 24H2");
        QTest::newRow("guest registration") << dump(guest.toJson()) << R"({"name":"n","serial":"s","system":"windows 24H2"})";
        // Starts from a copy of the guest request. The user name is set to empty text, which
        // differs from unset: it is written as "". The members are assigned in another order than
        // they are written, so the output shows the writer's order.
        RegisterRequest full = guest;
        full.referrer = QStringLiteral("R");
        full.code = QStringLiteral("123456");
        full.password = QStringLiteral("SECRET-1");
        full.username = QStringLiteral("");
        full.email = QStringLiteral("a@b.test");
        QTest::newRow("full registration")
            << dump(full.toJson())
            << R"({"email":"a@b.test","username":"","password":"SECRET-1","name":"n","serial":"s","system":"windows 24H2","code":"123456","referrer":"R"})";

        ResetPasswordRequest reset;
        reset.email = QStringLiteral("a@b.test");
        reset.password = QStringLiteral("SECRET-2");
        QTest::newRow("reset code request") << dump(reset.toJson())
                                            << R"({"email":"a@b.test","password":"SECRET-2","name":"","serial":"","system":""})";
        // Setting the code on the same request adds one member at the end and changes nothing else
        // in the body.
        reset.code = QStringLiteral("654321");
        QTest::newRow("reset with code")
            << dump(reset.toJson()) << R"({"email":"a@b.test","password":"SECRET-2","name":"","serial":"","system":"","code":"654321"})";

        DeleteAccountRequest del;
        del.username = QStringLiteral("ann");
        del.password = QStringLiteral("SECRET-1");
        QTest::newRow("delete by user name") << dump(del.toJson())
                                             << R"({"username":"ann","password":"SECRET-1","name":"","serial":"","system":""})";
        // Moves from user name to e-mail and adds the code, so the body changes at both ends while
        // the middle stays the same.
        del.username.reset();
        del.email = QStringLiteral("a@b.test");
        del.code = QStringLiteral("1");
        QTest::newRow("delete confirmation") << dump(del.toJson())
                                             << R"({"email":"a@b.test","password":"SECRET-1","name":"","serial":"","system":"","code":"1"})";

        QTest::newRow("claim bonus") << dump(ClaimBonusRequest{QStringLiteral("welcome")}.toJson()) << R"({"name":"welcome"})";
        QTest::newRow("create order") << dump(CreateOrderRequest{QStringLiteral("p1"), 2}.toJson())
                                      << R"({"product_id":"p1","amount":2})";
    }
    void requestBodies()
    {
        QFETCH(QString, written);
        QFETCH(QString, expected);
        QCOMPARE(written, expected);
    }

    // Reals stay reals and integers integers, also for whole values.
    void numbersKeepTheirKind()
    {
        // The same whole value goes into a real and two integers. The type of the member, not the
        // value, has to decide whether 30 or 30.0 is written.
        Product p;
        p.period = 30;
        p.price = 30;
        p.originalPrice = 30;
        const Json j = p.toJson();
        QVERIFY(j["period"].is_number_float());
        QVERIFY(j["price"].is_number_integer());
        QVERIFY(j["original_price"].is_number_integer());
        QCOMPARE(JsonText::toQString(j["period"]), QStringLiteral("30.0"));
        Server s;
        // This is 2^53 + 1. A detour through double at any step would bring it back as
        // 9007199254740992 and fail the comparison.
        s.id = 9007199254740993LL; // beyond a double's exact range
        QCOMPARE(Server::fromJson(s.toJson()).id, 9007199254740993LL);
    }

    // Tests the formatter on its own with microseconds since the epoch, including times before it
    // and years that need a sign.
    void timeTexts_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
        // The last three digits of the microseconds are zero, so three digits of fraction are
        // enough. The next row has one microsecond left over and needs all six.
        QTest::newRow("milliseconds") << qint64(1'714'557'600'123'000) << "2024-05-01T10:00:00.123Z";
        QTest::newRow("microseconds") << qint64(1'714'557'600'000'001) << "2024-05-01T10:00:00.000001Z";
        // The split into seconds and fraction must round down: -1 is second -1 plus 999999
        // microseconds. Cutting towards zero would leave a negative fraction.
        QTest::newRow("before the epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
        QTest::newRow("leap day") << qint64(951'782'400'000'000) << "2000-02-29T00:00:00.000Z";
        // Year 0 exists in this calendar and is written with four digits and no sign. The next row
        // lies exactly 365 days earlier and gets the minus sign.
        QTest::newRow("year 0") << qint64(-62'167'219'200'000'000) << "0000-01-01T00:00:00.000Z";
        QTest::newRow("year -1") << qint64(-62'198'755'200'000'000) << "-0001-01-01T00:00:00.000Z";
        // Past year 9999 the year takes a plus sign and six digits. The formatter still writes
        // such times, although the server reader refuses them and the order reader drops them.
        QTest::newRow("year 10000") << qint64(253'402'300'800'000'000) << "+010000-01-01T00:00:00.000Z";
    }
    void timeTexts()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        QCOMPARE(RecordJson::formatTime(UtcTime::fromMicroseconds(micros)), text);
    }

    // The clock stands at 2026-01-01T12:00:00Z.
    void membershipDerivedValues_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("expiredAt");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("activeTrial");
        // One list holds three totals of the same span, not the parts of one duration.
        QTest::addColumn<QList<qint64>>("left"); // days, hours, minutes
        QTest::addColumn<QString>("endsAt");
        using L = QList<qint64>;
        // A membership without an end counts as expired, has no time left and reports the epoch as
        // its end. Unreadable text, in the next row, behaves the same and raises nothing.
        QTest::newRow("no end") << "trial" << "" << true << false << L{0, 0, 0} << "1970-01-01T00:00:00.000Z";
        QTest::newRow("unreadable end") << "active" << "soon" << true << false << L{0, 0, 0} << "1970-01-01T00:00:00.000Z";
        // One day ahead gives 1 day, 24 hours and 1440 minutes: each number covers the whole span.
        QTest::newRow("trial ending tomorrow") << "trial" << "2026-01-02T12:00:00Z" << false << true << L{1, 24, 1440}
                                               << "2026-01-02T12:00:00.000Z";
        // The trial status is matched with its case, so TRIAL is not an active trial although its
        // time still runs.
        QTest::newRow("trial in capitals") << "TRIAL" << "2026-01-02T12:00:00Z" << false << false << L{1, 24, 1440}
                                           << "2026-01-02T12:00:00.000Z";
        // One microsecond in the past is enough to expire. The time left is then zero and does not
        // go negative.
        QTest::newRow("trial in the past") << "trial" << "2026-01-01T11:59:59.999999Z" << true << false << L{0, 0, 0}
                                           << "2026-01-01T11:59:59.999999Z";
        // At the very moment of the end the membership is not yet expired, though nothing is left.
        // Expiry needs an end strictly before now.
        QTest::newRow("ends exactly now") << "active" << "2026-01-01T12:00:00Z" << false << false << L{0, 0, 0}
                                          << "2026-01-01T12:00:00.000Z";
        // From noon on the 1st to 00:00:30 on the 3rd is 36 hours and 30 seconds: 1 full day, 36
        // full hours, 2160 full minutes. The remainder is dropped in each unit.
        QTest::newRow("totals per unit") << "active" << "2026-01-03T00:00:30" << false << false << L{1, 36, 2160}
                                         << "2026-01-03T00:00:30.000Z";
        // 14:00 at +01:00 is 13:00 UTC, one hour after the clock's time. Without the offset this
        // would give two hours.
        QTest::newRow("offset") << "active" << "2026-01-01T14:00:00+01:00" << false << false << L{0, 1, 60}
                                << "2026-01-01T13:00:00.000Z";
    }
    void membershipDerivedValues()
    {
        QFETCH(QString, status);
        QFETCH(QString, expiredAt);
        QFETCH(bool, expired);
        QFETCH(bool, activeTrial);
        QFETCH(QList<qint64>, left);
        QFETCH(QString, endsAt);
        FakeClock clock;
        Membership m;
        m.status = status;
        m.expiredAt = expiredAt;
        QCOMPARE(m.isExpired(), expired);
        QCOMPARE(m.isActiveTrial(), activeTrial);
        const Membership::TimeLeft t = m.timeLeft();
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of the macro's arguments.
        QCOMPARE((QList<qint64>{t.days, t.hours, t.minutes}), left);
        QCOMPARE(RecordJson::formatTime(m.expiresAt()), endsAt);
    }

    void remainingFraction_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<double>("fraction");
        // The span from 22 December to 31 January is 40 days and 30 of them lie ahead of the
        // clock, so 30 / 40 = 0.75.
        QTest::newRow("ten of forty days gone") << "2025-12-22T12:00:00Z" << "2026-01-31T12:00:00Z" << 0.75;
        QTest::newRow("no start") << "" << "2026-01-31T12:00:00Z" << 0.0;
        QTest::newRow("no end") << "2025-12-22T12:00:00Z" << "" << 0.0;
        QTest::newRow("unreadable start") << "x" << "2026-01-31T12:00:00Z" << 0.0;
        // An end equal to now gives nothing left, though isExpired() does not count that moment as
        // expired.
        QTest::newRow("end has come") << "2025-12-22T12:00:00Z" << "2026-01-01T12:00:00Z" << 0.0;
        // The start is exactly now, so the whole span of 30 days is left: 30 / 30 = 1.
        QTest::newRow("before the start") << "2026-01-01T12:00:00Z" << "2026-01-31T12:00:00Z" << 1.0;
        // With the start after the end the span is negative and no ratio makes sense. The end
        // alone then decides: 1 while it is ahead, 0 once it is past, as in the next row.
        QTest::newRow("updated after its end, end ahead") << "2026-02-01T00:00:00Z" << "2026-01-31T12:00:00Z" << 1.0;
        QTest::newRow("updated after its end, end past") << "2026-02-01T00:00:00Z" << "2025-12-31T12:00:00Z" << 0.0;
        QTest::newRow("zone-less texts are UTC") << "2025-12-22T12:00:00" << "2026-01-31T12:00:00" << 0.75;
    }
    void remainingFraction()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(double, fraction);
        FakeClock clock;
        QCOMPARE(Membership::remainingFraction(start, end), fraction);
    }

    void membershipDates()
    {
        // The day comes first and neither number is padded, so 5 March is 5/3. The late hour
        // checks that the date does not slip to the next day.
        QCOMPARE(formatMembershipDate(UtcTime::fromUtcFields(2025, 3, 5, 23, 59)), QStringLiteral("5/3/2025"));
        QCOMPARE(formatMembershipDate(UtcTime()), QStringLiteral("1/1/1970"));
        QCOMPARE(formatMembershipDate(UtcTime::fromUtcFields(2024, 12, 31)), QStringLiteral("31/12/2024"));
    }

    // Matching ignores case but does not trim, and both "complete" and "completed" mean completed.
    // Any other text in these rows, even "cancelled" or empty, falls back to pending.
    void orderStatus_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::newRow("pending") << "pending" << "OrderStatus.pending";
        QTest::newRow("completed") << "completed" << "OrderStatus.completed";
        QTest::newRow("complete in capitals") << "COMPLETE" << "OrderStatus.completed";
        QTest::newRow("refunded") << "Refunded" << "OrderStatus.refunded";
        QTest::newRow("trailing blank") << "refunded " << "OrderStatus.pending";
        QTest::newRow("cancelled") << "cancelled" << "OrderStatus.pending";
        QTest::newRow("empty") << "" << "OrderStatus.pending";
    }
    void orderStatus()
    {
        QFETCH(QString, text);
        QFETCH(QString, status);
        QCOMPARE(orderStatusName(parseOrderStatus(text)), status);
    }

    void orderIdentityAndTextForm()
    {
        // The orders differ in status, product and amount but share the id, which is enough for
        // them to be equal.
        const Order a = Order::fromJson(Json::parse(R"({"id":"7","status":"pending","product_id":"p","amount":2})"));
        const Order b = Order::fromJson(Json::parse(R"({"id":"7","status":"completed"})"));
        QVERIFY(a == b);
        QVERIFY(!(a == Order::fromJson(Json::parse(R"({"id":"8"})"))));
        QCOMPARE(a.toString(), QStringLiteral("Order(id: 7, productId: p, amount: 2, status: pending)"));
        // The values hold placeholder marks themselves. Filling the text with one arg() call after
        // another could replace the %2 that came from the id, so they must come out untouched.
        QCOMPARE(Order::fromJson(Json::parse(R"({"id":"%2","product_id":"%1"})")).toString(),
                 QStringLiteral("Order(id: %2, productId: %1, amount: 1, status: pending)"));
        // The same input makes fromJson raise a Type fault; this variant answers with an absent
        // value instead.
        QVERIFY(Order::tryFromJson(Json::parse(R"({"amount":"2"})")) == std::nullopt);
        QVERIFY(Order::tryFromJson(Json::parse(R"({"id":"x"})")).has_value());
        // An empty map is no order at all; a number id reads as its text.
        QVERIFY(Order::tryFromJson(Json::object()) == std::nullopt);
        QCOMPARE(Order::tryFromJson(Json::parse(R"({"id":7,"amount":2})"))->id, QStringLiteral("7"));
        QCOMPARE(Order().toString(), QStringLiteral("Order(id: , productId: , amount: 1, status: pending)"));
        // isReadable tells ahead what tryFromJson gives.
        for (const char *text : {R"({})", R"({"id":"x"})", R"({"amount":null})", R"({"amount":3})", R"({"amount":2.5})",
                                 R"({"amount":"2"})", R"({"amount":true})", R"("o-1")", R"([])", R"(null)"}) {
            // The check is on agreement between the two functions, not on a fixed answer per
            // input. The failing input's text is shown as the message.
            const Json json = Json::parse(text);
            QVERIFY2(Order::isReadable(json) == Order::tryFromJson(json).has_value(), text);
        }
        // An order is never compared with its id's text.
        static_assert(!std::equality_comparable_with<Order, QString>);
    }

    // Equality and the hash go by the id alone.
    void orderEqualityByIdAlone_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same id, other status and amount") << R"({"id":"o-1","status":"pending"})"
                                                          << R"({"id":"o-1","status":"cancelled","amount":3})" << true;
        // Missing ids read as empty text, so two orders without an id are equal even for different
        // products.
        QTest::newRow("both ids empty") << R"({"product_id":"a"})" << R"({"product_id":"b"})" << true;
        QTest::newRow("other id") << R"({"id":"o-1"})" << R"({"id":"o-2"})" << false;
        QTest::newRow("id differs in case") << R"({"id":"O-1"})" << R"({"id":"o-1"})" << false;
    }
    void orderEqualityByIdAlone()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, equal);
        const Order a = Order::fromJson(Json::parse(left.toStdString()));
        const Order b = Order::fromJson(Json::parse(right.toStdString()));
        QCOMPARE(a == b, equal);
        // The set uses both the hash and ==, so equal orders must collapse into one entry. A hash
        // that took in status or amount could leave two.
        QCOMPARE(QSet<Order>({a, b}).size(), equal ? 1 : 2);
        // The hashes are compared for equal orders alone, since different ids may share a hash
        // without breaking a set.
        if (equal)
            QCOMPARE(qHash(a), qHash(b));
    }

    // A session token never shows in a record's text form.
    void authTextFormHidesTheToken()
    {
        // The token is given text that can be searched for. It must stay out both of the record's
        // own text form and of the response that wraps the record.
        const AuthResponse r{QStringLiteral("7"), QStringLiteral("SECRET-token-9")};
        QVERIFY(!r.toString().contains(QLatin1String("SECRET")));
        QVERIFY(!ApiResponse<AuthResponse>(0, QString(), r).toString().contains(QLatin1String("SECRET")));
    }

    void userProfileKeepsUnknownMembersInOrder()
    {
        // The input has no times, so reading fills them from this clock. They must survive writing
        // and reading for the last comparison to hold.
        FakeClock clock;
        const UserProfile p = UserProfile::fromJson(Json::parse(R"({"z":1,"id":"u","a":[true],"uuid":"x"})"));
        // The known id is taken out and the rest stays in the order received, z before a. Sorting
        // the names would change the text.
        QCOMPARE(JsonText::toQString(p.extra), QStringLiteral(R"({"z":1,"a":[true],"uuid":"x"})"));
        QCOMPARE(UserProfile::fromJson(p.toJson()), p);
    }
};

} // namespace tst_records_ns

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included below, after the class is complete.
LUMVAREN_TEST_GUILESS_MAIN(tst_records_ns::TestRecords)
#include "tst_records.moc"
