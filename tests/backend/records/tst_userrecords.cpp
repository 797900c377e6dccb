// The records of the notices, tickets, devices, rating, commission, affiliate
// and wallet answers: what each member reads as when it is missing, null or
// odd, the faults that fail a whole reply (the affiliate code's own texts in
// their order), the lenient ticket messages, times without a zone read as
// UTC, the defaults of "now" from the process clock, and the writers' output
// byte for byte.
#include "affiliate.h"
#include "commission.h"
#include "devicelist.h"
#include "fakeclock.h"
#include "notice.h"
#include "recordjson.h"
#include "review.h"
#include "supportticket.h"
#include "testmain.h"
#include "wallet.h"

#include <QTest>

#include <functional>

namespace tst_userrecords_ns {

namespace {

// The fake clock's start, as the writers put it.
constexpr const char *kNow = "2026-01-01T12:00:00.000Z";

using ReadWrite = std::function<Json(const Json &)>;

// Wraps T::fromJson() and then toJson() in one function, so T needs both. A row then shows the
// defaults filled in on reading as well as the order in which the writer puts the members.
template<typename T>
ReadWrite through()
{
    return [](const Json &in) { return T::fromJson(in).toJson(); };
}

// An absent time becomes an explicit null rather than a dropped member, so a row can tell "no
// time" from a time filled in from the clock.
Json optionalTime(const std::optional<UtcTime> &t)
{
    return t ? RecordJson::timeValue(*t) : Json(nullptr);
}

// The records without a writer are shown member by member.
Json noticeForm(const Notice &n)
{
    // The rows compare text, so the order of the members here is part of what they expect. A
    // member added or moved here changes the expected output of each Notice row.
    return Json{{"id", n.id.toStdString()},           {"title", n.title.toStdString()},
                {"content", n.content.toStdString()}, {"status", n.status.toStdString()},
                {"created_at", optionalTime(n.createdAt)},
                {"updated_at", optionalTime(n.updatedAt)}, {"is_read", n.isRead}};
}

// Shows the devices through their own writer and an absent limit as null. The reply's "total" is
// not shown, though a "total" of the wrong type still fails the reading (see faults_data()).
Json deviceListForm(const DeviceList &l)
{
    // Starts as an array because a default Json is null: with no devices the loop adds nothing,
    // and the row would show null instead of [].
    Json devices = Json::array();
    for (const DeviceRecord &d : l.devices)
        devices.push_back(d.toJson());
    // Both branches are wrapped in Json because an int and nullptr have no common type for the
    // conditional.
    return Json{{"devices", devices}, {"limit", l.deviceLimit ? Json(*l.deviceLimit) : Json(nullptr)}};
}

// The keys are shorter than those of the reply: "held" is heldBalance, which the reader may take
// from "clearing_balance" or "held_balance", and "next" is nextAvailableAt.
Json walletForm(const WalletBalance &w)
{
    return Json{{"id", w.id.toStdString()},
                {"balance", w.balance},
                {"held", w.heldBalance},
                {"available", w.availableBalance},
                {"next", optionalTime(w.nextAvailableAt)},
                {"currency", w.currency.toStdString()},
                {"status", w.status.toStdString()}};
}

// The transactions are held as plain Json, so they are put out as they were stored, with no reader
// or writer of their own in between.
Json transactionsForm(const WalletTransactions &w)
{
    // An array from the start, so that a wallet without transactions shows [] and not null.
    Json list = Json::array();
    for (const Json &t : w.transactions)
        list.push_back(t);
    return Json{{"wallet_id", w.walletId.toStdString()},
                {"balance", w.balance},
                {"currency", w.currency.toStdString()},
                {"transactions", list}};
}

// Finds the read-and-write function for the name in a row's "record" column. A record needs an
// entry here before rows can use it; a name that is not in the table gives an empty function.
ReadWrite recordNamed(const QString &name)
{
    // Built once, on the first call, and shared by the rows after that. The functions capture
    // nothing, so one row cannot affect the next.
    static const QHash<QString, ReadWrite> records = {
        {QStringLiteral("Notice"), [](const Json &in) { return noticeForm(Notice::fromJson(in)); }},
        {QStringLiteral("SupportTicket"), through<SupportTicket>()},
        {QStringLiteral("TicketResponse"), through<TicketResponse>()},
        {QStringLiteral("DeviceList"), [](const Json &in) { return deviceListForm(DeviceList::fromJson(in)); }},
        {QStringLiteral("Review"), through<Review>()},
        {QStringLiteral("CommissionStats"), through<CommissionStats>()},
        {QStringLiteral("CommissionHistory"), through<CommissionHistory>()},
        {QStringLiteral("AffiliateCode"), through<AffiliateCode>()},
        {QStringLiteral("Downline"), through<Downline>()},
        {QStringLiteral("WalletBalance"), [](const Json &in) { return walletForm(WalletBalance::fromJson(in)); }},
        {QStringLiteral("WalletTransactions"),
         [](const Json &in) { return transactionsForm(WalletTransactions::fromJson(in)); }},
    };
    // value() returns a default-constructed ReadWrite for an unknown name, which tests as false;
    // readAndWrite() checks for that before calling it.
    return records.value(name);
}

// A ticket whose "responses" is `text`, as a JSON string.
QString withResponsesText(const char *text, std::optional<int> id = std::nullopt)
{
    // The ticket is built as Json and then dumped, so the quotes inside the text are escaped.
    // Pasting the text into a literal by hand would need that escaping done in each row.
    Json ticket = Json::object();
    // Without an id the key is left out altogether, and the ticket then reads as id 0.
    if (id)
        ticket["id"] = *id;
    // Assigning a std::string makes the member a JSON string that happens to contain JSON. It is
    // not parsed here, so broken text can be passed as well.
    ticket["responses"] = std::string(text);
    return JsonText::toQString(ticket);
}

// Takes a copy because replace() changes the string in place. It replaces each "NOW" it finds,
// such as the two in emptyTicket, so an expected text must not contain those capitals for another
// purpose.
QString withNow(QString text)
{
    return text.replace(QLatin1String("NOW"), QLatin1String(kNow));
}

} // namespace

// Each test with a matching _data() slot runs once per row of that table: readAndWrite() for input
// that reads, faults() for input that must throw. The remaining slots run once and build their
// values directly.
class TestUserRecords : public QObject
{
    Q_OBJECT

private slots:
    // Input and what is read (a writer's output, or the members of a record
    // without one). "NOW" stands for the clock's time.
    void readAndWrite_data()
    {
        // The column names and types must match the QFETCH lines in readAndWrite(), and the
        // columns must be added before the first row.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");

        // What a ticket without any members reads as. The rows with unreadable messages expect
        // this same text, so a bad "responses" must leave no trace beyond an empty list.
        const QString emptyTicket = R"({"id":0,"user_id":"","subject":"","content":"","status":"open","responses":[],)"
                                    R"("created_at":"NOW","updated_at":"NOW"})";
        // The messages as written back. The second one comes in as "2024-05-01T11:00:00" without a
        // zone, and goes out at the same hour with ".000Z".
        const QString twoMessages = R"([{"from":"user","time":"2024-05-01T10:00:00.000Z","txt":"Hi"},)"
                                    R"({"from":"support","time":"2024-05-01T11:00:00.000Z","txt":"Hello"}])";
        QTest::newRow("ticket: empty") << "SupportTicket" << "{}" << emptyTicket;
        // The list arrives as a string holding JSON, a second form beside the plain list of the
        // next row. Both must give the same two messages.
        QTest::newRow("ticket: messages as JSON text")
            << "SupportTicket"
            << withResponsesText(R"([{"from":"user","time":"2024-05-01T10:00:00Z","txt":"Hi"},)"
                                 R"({"from":"support","time":"2024-05-01T11:00:00","txt":"Hello"}])", 7)
            << QString(R"({"id":7,"user_id":"","subject":"","content":"","status":"open","responses":)") + twoMessages
                   + R"(,"created_at":"NOW","updated_at":"NOW"})";
        // The numeric user_id 12 is written as the text "12", and the missing id as 0. The
        // ticket's own times are given here, so the clock is not used.
        QTest::newRow("ticket: messages as a list")
            << "SupportTicket"
            << R"({"user_id":12,"subject":"VPN","content":"Slow","status":"answered","responses":)"
               R"([{"from":"user","time":"2024-05-01T10:00:00Z","txt":"Hi"},{"from":"support","time":"2024-05-01T11:00:00","txt":"Hello"}],)"
               R"("created_at":"2024-05-01T09:00:00","updated_at":"2024-05-01T11:00:00"})"
            << QString(R"({"id":0,"user_id":"12","subject":"VPN","content":"Slow","status":"answered","responses":)") + twoMessages
                   + R"(,"created_at":"2024-05-01T09:00:00.000Z","updated_at":"2024-05-01T11:00:00.000Z"})";
        // A reply with messages that do not read still delivers the ticket.
        QTest::newRow("ticket: undecodable text") << "SupportTicket" << withResponsesText(R"([{"from":)") << emptyTicket;
        // This text is valid JSON but not a list, so it counts as no messages, just like text that
        // does not parse.
        QTest::newRow("ticket: text of an object") << "SupportTicket" << withResponsesText(R"({"from":"user"})") << emptyTicket;
        QTest::newRow("ticket: empty text") << "SupportTicket" << R"({"responses":""})" << emptyTicket;
        QTest::newRow("ticket: a number") << "SupportTicket" << R"({"responses":5})" << emptyTicket;
        QTest::newRow("ticket: an object") << "SupportTicket" << R"({"responses":{"from":"user"}})" << emptyTicket;
        // One bad element drops the whole list: the first message, {"txt":"a"}, would read on its
        // own but is not kept.
        QTest::newRow("ticket: an element not an object") << "SupportTicket" << R"({"responses":[{"txt":"a"},"b"]})" << emptyTicket;
        // The same all-or-nothing rule one level down: the number in the second message's "from"
        // also discards the first message.
        QTest::newRow("ticket: a message member of the wrong type")
            << "SupportTicket" << R"({"responses":[{"txt":"a"},{"from":1}]})" << emptyTicket;
        // 300 opening brackets with none closed must end as an empty list, not as a fault of the
        // reply. The temporary QByteArray lives until the end of the full expression, long enough
        // for withResponsesText() to copy it.
        QTest::newRow("ticket: text nested too deep") << "SupportTicket"
                                                      << withResponsesText(QByteArray(300, '[').constData())
                                                      << emptyTicket;

        QTest::newRow("message: empty") << "TicketResponse" << "{}" << R"({"from":"user","time":"NOW","txt":""})";
        // The digits are cut and not rounded: .123456789 becomes .123456, where rounding would
        // give .123457.
        QTest::newRow("message: nine fraction digits cut to six")
            << "TicketResponse" << R"({"time":"2024-05-01T10:00:00.123456789","txt":"x"})"
            << R"({"from":"user","time":"2024-05-01T10:00:00.123456Z","txt":"x"})";
        // Seven digits are cut to six, and the offset behind them must survive the cut: 10:00 at
        // +01:00 is 09:00 UTC.
        QTest::newRow("message: only the first long fraction is cut")
            << "TicketResponse" << R"({"time":"2024-05-01T10:00:00.1234567+01:00"})"
            << R"({"from":"user","time":"2024-05-01T09:00:00.123456Z","txt":""})";
        // A message time that does not parse falls back to the clock. The ticket's own created_at
        // is stricter: there the same kind of text is a Format fault.
        QTest::newRow("message: time not a date") << "TicketResponse" << R"({"time":"yesterday"})"
                                                  << R"({"from":"user","time":"NOW","txt":""})";
        QTest::newRow("message: time a number") << "TicketResponse" << R"({"time":12})"
                                                << R"({"from":"user","time":"NOW","txt":""})";
        // RFC 3339 allows a lower-case "t" and "z", so these must be read as a normal UTC time and
        // not fall back to the clock.
        QTest::newRow("message: lower-case zone") << "TicketResponse" << R"({"time":"2024-05-01t10:00:00z"})"
                                                  << R"({"from":"user","time":"2024-05-01T10:00:00.000Z","txt":""})";

        // Unlike tickets and devices, a notice without times gets none; they are not filled in
        // from the clock.
        QTest::newRow("notice: empty")
            << "Notice" << "{}"
            << R"({"id":"","title":"","content":"","status":"published","created_at":null,"updated_at":null,"is_read":false})";
        // The number 5 and the boolean true are turned into text for id and content. The offset is
        // applied: 10:00 at +02:00 becomes 08:00 UTC.
        QTest::newRow("notice: zone-less times are UTC, texts of any type")
            << "Notice"
            << R"({"id":5,"title":"T","content":true,"status":"draft","created_at":"2024-05-01T10:00:00","updated_at":"2024-05-02T10:00:00+02:00","is_read":true,"read_at":"x"})"
            << R"({"id":"5","title":"T","content":"true","status":"draft","created_at":"2024-05-01T10:00:00.000Z","updated_at":"2024-05-02T08:00:00.000Z","is_read":true})";
        // The number 1 does not count as read, and unreadable or empty times become null instead
        // of failing the notice.
        QTest::newRow("notice: is_read 1 is unread, bad times are none")
            << "Notice" << R"({"is_read":1,"created_at":"soon","updated_at":""})"
            << R"({"id":"","title":"","content":"","status":"published","created_at":null,"updated_at":null,"is_read":false})";
        // The text "true" is not the boolean true, so the notice stays unread. A null status gets
        // the same default as a missing one.
        QTest::newRow("notice: is_read as text")
            << "Notice" << R"({"is_read":"true","status":null})"
            << R"({"id":"","title":"","content":"","status":"published","created_at":null,"updated_at":null,"is_read":false})";

        // The expected form of one device. The input gives user_id as the number 7 and no times,
        // so the id is written as text and both times come from the clock.
        const QString device = R"({"id":"d1","user_id":"7","name":"PC","serial":"S1","system":"windows","created_at":"NOW","updated_at":"NOW"})";
        // The reply may be the list itself instead of an object around it. Both entries have the
        // id "d1" and both are kept, so the reader does not merge duplicates.
        QTest::newRow("devices: bare list, no limit")
            << "DeviceList" << R"([{"id":"d1","user_id":7,"name":"PC","serial":"S1","system":"windows"},{"id":"d1","user_id":7,"name":"PC","serial":"S1","system":"windows"}])"
            << QString(R"({"devices":[)") + device + "," + device + R"(],"limit":null})";
        QTest::newRow("devices: limit as text") << "DeviceList" << R"({"devices":[],"device_limit":"3","total":0})"
                                                << R"({"devices":[],"limit":3})";
        // Zero means no limit rather than a limit of no devices; the negative values below, as
        // number or text, are read the same way.
        QTest::newRow("devices: limit 0") << "DeviceList" << R"({"device_limit":0})" << R"({"devices":[],"limit":null})";
        QTest::newRow("devices: limit -2") << "DeviceList" << R"({"device_limit":-2})" << R"({"devices":[],"limit":null})";
        QTest::newRow("devices: limit text -2") << "DeviceList" << R"({"device_limit":"-2"})" << R"({"devices":[],"limit":null})";
        // The fraction is dropped, not rounded: 4.9 gives 4.
        QTest::newRow("devices: limit real") << "DeviceList" << R"({"device_limit":4.9})" << R"({"devices":[],"limit":4})";
        // 1e30 does not fit an int, so it has to be recognised before any conversion; the result
        // is no limit instead of an overflowed value.
        QTest::newRow("devices: limit past the range") << "DeviceList" << R"({"device_limit":1e30})" << R"({"devices":[],"limit":null})";
        QTest::newRow("devices: limit not a number") << "DeviceList" << R"({"device_limit":"ten"})" << R"({"devices":[],"limit":null})";
        // A boolean is not taken as the number 1, which would otherwise limit the account to a
        // single device.
        QTest::newRow("devices: limit true") << "DeviceList" << R"({"device_limit":true})" << R"({"devices":[],"limit":null})";
        // A null list is read as empty, and the limit beside it still counts.
        QTest::newRow("devices: null list") << "DeviceList" << R"({"devices":null,"device_limit":2})" << R"({"devices":[],"limit":2})";
        // A reply that is neither a list nor an object gives an empty record without a fault,
        // while an object under "devices" does fail (see faults_data()).
        QTest::newRow("devices: a text") << "DeviceList" << R"("none")" << R"({"devices":[],"limit":null})";

        // A review has no defaults to show: absent members are left out of the output instead of
        // being written as null or 0.
        QTest::newRow("review: empty") << "Review" << "{}" << "{}";
        // 4.7 stars are cut to 4. The unreadable updated_at vanishes from the output without
        // affecting created_at.
        QTest::newRow("review: stars a real, a bad time left out")
            << "Review" << R"({"stars":4.7,"created_at":"2024-05-01T10:00:00","updated_at":"later"})"
            << R"({"stars":4,"created_at":"2024-05-01T10:00:00.000Z"})";

        QTest::newRow("commission stats: empty")
            << "CommissionStats" << "{}"
            << R"({"total_earned":0,"this_month":0,"total_count":0,"total_commission":0,"by_distance":{}})";
        // A null amount counts as 0 and keeps its level. The levels come out in ascending order,
        // "1" before "2", although the input has them the other way round.
        QTest::newRow("commission stats: by distance with null")
            << "CommissionStats"
            << R"({"by_distance":{"2":null,"1":120},"total_commission":120,"total_count":1,"this_month":0,"total_earned":120})"
            << R"({"total_earned":120,"this_month":0,"total_count":1,"total_commission":120,"by_distance":{"1":120,"2":0}})";
        QTest::newRow("commission stats: by distance null") << "CommissionStats" << R"({"by_distance":null})"
            << R"({"total_earned":0,"this_month":0,"total_count":0,"total_commission":0,"by_distance":{}})";
        // The writer puts "total" before the list whatever the order of the input, and the
        // comparison is on the text, so that order matters.
        QTest::newRow("commission history: total first")
            << "CommissionHistory"
            << R"({"commissions":[{"id":3,"aff_id":1,"src_id":2,"amount":200,"distance":1,"created_at":"2024-05-01T10:00:00"}],"total":1})"
            << R"({"total":1,"commissions":[{"id":3,"aff_id":1,"src_id":2,"amount":200,"distance":1,"created_at":"2024-05-01T10:00:00.000Z"}]})";
        QTest::newRow("commission history: empty") << "CommissionHistory" << R"({"commissions":null})"
                                                   << R"({"total":0,"commissions":[]})";

        QTest::newRow("affiliate code: full")
            << "AffiliateCode"
            << R"({"created_at":"2024-05-01T10:00:00","status":"active","total_commission":900,"total_count":3,"tier":2,"code":"REF1","id":1})"
            << R"({"id":1,"code":"REF1","tier":2,"total_count":3,"total_commission":900,"status":"active","created_at":"2024-05-01T10:00:00.000Z"})";
        // The null level keeps its place as an empty list, so the number of levels is unchanged.
        // Numeric ids of users become text, and the missing count, commission, status and times
        // get defaults.
        QTest::newRow("downline: a null level is empty")
            << "Downline"
            << R"({"levels":2,"downline":[[{"id":2,"code":"REF2","user_id":2,"referrer_id":1}],null]})"
            << R"({"levels":2,"downline":[[{"id":2,"code":"REF2","user_id":"2","referrer_id":"1","count":0,"commission":0,)"
               R"("status":"active","created_at":"NOW","updated_at":"NOW"}],[]]})";
        // A missing referrer_id is left out of the output, while a missing user_id is written as
        // an empty text.
        QTest::newRow("downline: no referrer") << "Downline" << R"({"downline":[[{}]]})"
            << R"({"levels":0,"downline":[[{"id":0,"code":"","user_id":"","count":0,"commission":0,"status":"active","created_at":"NOW","updated_at":"NOW"}]]})";

        // When both are given, clearing_balance wins over held_balance: held is 8000, not 1. The
        // available amount is taken as sent.
        QTest::newRow("wallet: every member")
            << "WalletBalance"
            << R"({"id":"w1","balance":70000,"clearing_balance":8000,"held_balance":1,"available_balance":62000,"next_available_at":"2026-01-08T12:00:00","currency":"AUD","status":"active"})"
            << R"({"id":"w1","balance":70000,"held":8000,"available":62000,"next":"2026-01-08T12:00:00.000Z","currency":"AUD","status":"active"})";
        // Without clearing_balance the held amount comes from held_balance. That amount is not
        // subtracted: available is the full 2000, not 1500.
        QTest::newRow("wallet: held balance when nothing clears")
            << "WalletBalance" << R"({"id":"w1","balance":2000,"held_balance":500,"currency":"AUD","status":"active"})"
            << R"({"id":"w1","balance":2000,"held":500,"available":2000,"next":null,"currency":"AUD","status":"active"})";
        QTest::newRow("wallet: nothing held, all available")
            << "WalletBalance" << R"({"id":"w1","balance":2000,"currency":"AUD","status":"active","next_available_at":"soon"})"
            << R"({"id":"w1","balance":2000,"held":0,"available":2000,"next":null,"currency":"AUD","status":"active"})";
        // Subtracting would give 300 - 500 = -200. The available amount must not go negative here,
        // so the whole balance of 300 is shown.
        QTest::newRow("wallet: more held than the balance, the balance offered")
            << "WalletBalance" << R"({"id":"w1","balance":300,"clearing_balance":500,"currency":"AUD","status":"active"})"
            << R"({"id":"w1","balance":300,"held":500,"available":300,"next":null,"currency":"AUD","status":"active"})";
        // The unknown member "x" and the real number 1.0 survive unchanged, which shows that
        // entries are not rebuilt from known members.
        QTest::newRow("transactions: copied as they came")
            << "WalletTransactions"
            << R"({"currency":"AUD","balance":5,"wallet_id":"w1","transactions":[{"type":"withdrawal","amount":-5,"x":[1.0]}]})"
            << R"({"wallet_id":"w1","balance":5,"currency":"AUD","transactions":[{"type":"withdrawal","amount":-5,"x":[1.0]}]})";
        QTest::newRow("transactions: none") << "WalletTransactions" << R"({"currency":"AUD","balance":5,"wallet_id":"w1"})"
                                            << R"({"wallet_id":"w1","balance":5,"currency":"AUD","transactions":[]})";
    }
    void readAndWrite()
    {
        QFETCH(QString, record);
        QFETCH(QString, input);
        QFETCH(QString, output);
        // Must exist before the record is read, because the defaults for missing times are taken
        // from the process clock. Its start is the time kNow spells out.
        FakeClock clock;
        const ReadWrite readWrite = recordNamed(record);
        // An empty function means that the row names a record missing from recordNamed(); calling
        // it would throw std::bad_function_call.
        QVERIFY(readWrite);
        const Json written = readWrite(Json::parse(input.toStdString()));
        // Compares the dumped text and not the Json values, so the order of the members and the
        // form of numbers, 1.0 against 1, count too.
        QCOMPARE(JsonText::toQString(written), withNow(output));
    }

    // Faults that fail a whole reply, by kind: Type becomes "Unexpected
    // error: ...", Format "Invalid response format from server", Other
    // "Unexpected error: Exception: <text>".
    void faults_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("kind");
        // Left empty in the Type and Format rows, where faults() then checks the kind alone.
        QTest::addColumn<QString>("text"); // the error's message, when it is fixed
        // The kinds are converted to int to fit the column; faults() converts the caught kind in
        // the same way before comparing.
        const int type = int(ClientError::Kind::Type);
        const int format = int(ClientError::Kind::Format);
        const int other = int(ClientError::Kind::Other);
        // The members an affiliate code needs, except created_at, and without the braces, so that
        // a row can add a created_at of its own or leave it out.
        const QString full = R"("id":1,"code":"R","tier":1,"total_count":0,"total_commission":0,"status":"active")";

        // The first missing key names the fault, whatever follows.
        QTest::newRow("affiliate: nothing") << "AffiliateCode" << "{}" << other << "API missing required field: id";
        // A null required member is reported as missing, with the same text as an absent one.
        QTest::newRow("affiliate: code null") << "AffiliateCode" << R"({"id":1,"code":null})" << other
                                              << "API missing required field: code";
        QTest::newRow("affiliate: tier null, later ones missing")
            << "AffiliateCode" << R"({"id":1,"code":"R","tier":null})" << other << "API missing required field: tier";
        QTest::newRow("affiliate: total count") << "AffiliateCode" << R"({"id":1,"code":"R","tier":1})" << other
                                                << "API missing required field: total_count";
        // The created_at given here does not help: total_commission is checked earlier and is the
        // first one missing.
        QTest::newRow("affiliate: total commission")
            << "AffiliateCode" << R"({"id":1,"code":"R","tier":1,"total_count":0,"created_at":"2024-05-01"})" << other
            << "API missing required field: total_commission";
        QTest::newRow("affiliate: status") << "AffiliateCode"
                                           << R"({"id":1,"code":"R","tier":1,"total_count":0,"total_commission":0})" << other
                                           << "API missing required field: status";
        QTest::newRow("affiliate: created_at") << "AffiliateCode" << "{" + full + "}" << other
                                               << "API missing required field: created_at";
        // mid(7) drops the leading "id":1, which is seven characters long, so that the id can be
        // given as text instead. Since no key is missing, the wrong type is what fails.
        QTest::newRow("affiliate: id as text") << "AffiliateCode" << R"({"id":"1",)" + full.mid(7) + R"(,"created_at":"2024-05-01"})"
                                               << type << "";
        // A time of the wrong JSON type is a Type fault; the next row has the right type with text
        // that is no date, which is a Format fault.
        QTest::newRow("affiliate: created_at a number") << "AffiliateCode" << "{" + full + R"(,"created_at":20240501})" << type << "";
        QTest::newRow("affiliate: created_at not a date") << "AffiliateCode" << "{" + full + R"(,"created_at":"x"})" << format << "";

        // The keys of by_distance are levels and must be numbers. A bad key is a Format fault,
        // while a bad amount under a good key is a Type fault.
        QTest::newRow("commission: level not a number") << "CommissionStats" << R"({"by_distance":{"one":1}})" << format << "";
        QTest::newRow("commission: amount as text") << "CommissionStats" << R"({"by_distance":{"1":"5"}})" << type << "";
        QTest::newRow("commission: amount real") << "CommissionStats" << R"({"by_distance":{"1":1.5}})" << type << "";
        QTest::newRow("commission: by distance a list") << "CommissionStats" << R"({"by_distance":[1]})" << type << "";
        // Even a real with no fraction is refused for a total. This is stricter than review stars
        // or the device limit, where a real is cut to a whole number.
        QTest::newRow("commission: total real") << "CommissionStats" << R"({"total_earned":1.0})" << type << "";
        QTest::newRow("commission: history not a list") << "CommissionHistory" << R"({"commissions":{}})" << type << "";
        QTest::newRow("commission: entry time") << "CommissionHistory" << R"({"commissions":[{"created_at":"-"}]})" << format << "";

        // A required wallet member that is missing gives a Type fault, not a message naming the
        // field as for the affiliate code.
        QTest::newRow("wallet: id missing") << "WalletBalance" << R"({"balance":1,"currency":"AUD","status":"a"})" << type << "";
        QTest::newRow("wallet: balance missing") << "WalletBalance" << R"({"id":"w","currency":"AUD","status":"a"})" << type << "";
        QTest::newRow("wallet: currency null") << "WalletBalance" << R"({"id":"w","balance":1,"currency":null,"status":"a"})"
                                               << type << "";
        QTest::newRow("wallet: status missing") << "WalletBalance" << R"({"id":"w","balance":1,"currency":"AUD"})" << type << "";
        QTest::newRow("wallet: balance as text") << "WalletBalance" << R"({"id":"w","balance":"1","currency":"AUD","status":"a"})"
                                                 << type << "";
        QTest::newRow("wallet: empty") << "WalletBalance" << "{}" << type << "";
        QTest::newRow("transactions: wallet id missing") << "WalletTransactions" << R"({"balance":1,"currency":"AUD"})" << type << "";
        QTest::newRow("transactions: element not an object")
            << "WalletTransactions" << R"({"wallet_id":"w","balance":1,"currency":"AUD","transactions":[1]})" << type << "";

        // The leniency of a ticket covers its messages only; a wrong type in the ticket's own id
        // fails the reply.
        QTest::newRow("ticket: id as text") << "SupportTicket" << R"({"id":"7"})" << type << "";
        QTest::newRow("ticket: time not a date") << "SupportTicket" << R"({"created_at":"x"})" << format << "";
        QTest::newRow("devices: list an object") << "DeviceList" << R"({"devices":{}})" << type << "";
        // The total does not appear in deviceListForm(), but its type is still checked on reading.
        QTest::newRow("devices: total as text") << "DeviceList" << R"({"total":"2"})" << type << "";
        QTest::newRow("devices: element not an object") << "DeviceList" << "[1]" << type << "";
        QTest::newRow("devices: time not a date") << "DeviceList" << R"([{"created_at":"x"}])" << format << "";
        QTest::newRow("review: time a number") << "Review" << R"({"created_at":1})" << type << "";
        QTest::newRow("review: stars as text") << "Review" << R"({"stars":"5"})" << type << "";
        QTest::newRow("downline: level a number") << "Downline" << R"({"downline":[1]})" << type << "";
        QTest::newRow("downline: not a list") << "Downline" << R"({"downline":{}})" << type << "";
        QTest::newRow("notice: not an object") << "Notice" << "[]" << type << "";
    }
    void faults()
    {
        QFETCH(QString, record);
        QFETCH(QString, input);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Keeps the defaults for missing times on the fake clock here too, although the rows look
        // only at the fault.
        FakeClock clock;
        try {
            // The result is thrown away, since only the exception matters. Json::parse() is inside
            // the try as well, so the inputs must be valid JSON for the row to test the record's
            // own checks.
            recordNamed(record)(Json::parse(input.toStdString()));
            // Reached only when the reading succeeds; without it such a row would pass unnoticed.
            QFAIL("read without a fault");
        } catch (const ClientError &e) {
            QCOMPARE(int(e.kind()), kind);
            if (!text.isEmpty())
                QCOMPARE(e.message(), text);
        }
    }

    void requestBodies()
    {
        const auto dump = [](const Json &j) { return JsonText::toQString(j); };
        // Every member of a withdrawal goes out, empty texts included.
        WithdrawalAccount account;
        account.name = QStringLiteral("Ann Lee");
        account.account = QStringLiteral("SECRET-iban");
        account.targetCurrency = QStringLiteral("AUD");
        QCOMPARE(dump(account.toJson()),
                 QStringLiteral(R"({"name":"Ann Lee","account":"SECRET-iban","address":"","city":"","post":"","target_currency":"AUD"})"));
        // A request without a depth writes an empty object rather than a null or a default depth.
        QCOMPARE(dump(DownlineRequest{}.toJson()), QStringLiteral("{}"));
        QCOMPARE(dump(DownlineRequest{2}.toJson()), QStringLiteral(R"({"depth":2})"));
        QCOMPARE(dump(CreateTicketRequest{QStringLiteral("S"), QStringLiteral("C")}.toJson()),
                 QStringLiteral(R"({"subject":"S","content":"C"})"));
        QCOMPARE(dump(TicketReplyRequest{QStringLiteral("ok")}.toJson()), QStringLiteral(R"({"response":"ok"})"));
        QCOMPARE(dump(ReviewRequest{5}.toJson()), QStringLiteral(R"({"stars":5})"));
    }

    // "Now" is the process clock's, wherever a record has no time of its own.
    void nowFollowsTheClock()
    {
        // A start other than kNow, so that a time fixed in a record or in the clock's default
        // could not pass.
        FakeClock clock(UtcTime::fromUtcFields(2030, 6, 1, 8, 30));
        QCOMPARE(RecordJson::formatTime(parseTicketTime(std::nullopt)), QStringLiteral("2030-06-01T08:30:00.000Z"));
        // The records read after this must show 08:31, so "now" is asked for at each reading and
        // not remembered from the first use.
        clock.advance(std::chrono::minutes(1));
        QCOMPARE(RecordJson::formatTime(SupportTicket::fromJson(Json::object()).createdAt),
                 QStringLiteral("2030-06-01T08:31:00.000Z"));
        QCOMPARE(RecordJson::formatTime(Commission::fromJson(Json::object()).createdAt),
                 QStringLiteral("2030-06-01T08:31:00.000Z"));
    }

    void noticeCopyAsRead()
    {
        // The input has no is_read, so the notice starts out unread and the copy has something to
        // change.
        const Notice n = Notice::fromJson(Json::parse(R"({"id":"n1","title":"T","created_at":"2024-05-01T10:00:00"})"));
        const Notice read = n.copyAsRead();
        QVERIFY(read.isRead);
        QVERIFY(!n.isRead);
        // Undoing the flag must give a notice equal to the original, which shows that copyAsRead()
        // left the other compared members alone.
        Notice back = read;
        back.isRead = false;
        QCOMPARE(back, n);
    }
};

} // namespace tst_userrecords_ns

// The class is declared in a .cpp file, so the moc output is included after it to supply the
// definitions that Q_OBJECT needs. The name is qualified because this line stands outside the
// namespace.
LUMVAREN_TEST_GUILESS_MAIN(tst_userrecords_ns::TestUserRecords)
#include "tst_userrecords.moc"
