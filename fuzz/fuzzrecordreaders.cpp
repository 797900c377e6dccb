/*
 * Turns one input into JSON and puts it through two passes: the whole document through the answer
 * converters, then its "data" member, or the document itself, through the single record readers.
 * ClientError is the accepted way to refuse input; any other std::exception, a changed written
 * form or a value out of range ends the process through fault(). Each reader runs in its own
 * guarded() call, so a refusal by one does not keep the later ones from seeing the same input.
 */
#include "fuzzrecordreaders.h"

#include "affiliate.h"
#include "apiresponse.h"
#include "authapi.h"
#include "bonus.h"
#include "catalogue.h"
#include "commission.h"
#include "devicelist.h"
#include "memberapi.h"
#include "membership.h"
#include "notice.h"
#include "order.h"
#include "publicapi.h"
#include "review.h"
#include "supportticket.h"
#include "userprofile.h"
#include "wallet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fault(const char *what, const std::string &detail)
{
    // Aborts instead of throwing: an exception raised here would land in the handlers of
    // readBack() or guarded(), which surround the calls.
    std::fprintf(stderr, "record reader fault: %s: %s\n", what, detail.c_str());
    std::abort();
}

// Runs one reading; only ClientError may come out of it.
template<typename Fn>
void guarded(const char *what, Fn &&fn)
{
    // ClientError is caught first so that it is swallowed even where it is a std::exception too;
    // the other order would report a plain refusal as a fault.
    try {
        fn();
    } catch (const ClientError &) {
    } catch (const std::exception &e) {
        fault(what, e.what());
    }
}

// A record that was read writes a form that reads back and writes the same.
template<typename T>
void readBack(const char *what, const T &record)
{
    // This first toJson() stands outside the try, so what it throws goes to the caller's
    // guarded(). Inside the try a std::exception is a fault, because a reader has to accept what
    // its own record wrote.
    const Json written = record.toJson();
    try {
        // Two written forms are compared, not the input with the output: the first reading may
        // drop or normalise things, but a second round must change nothing more.
        const Json again = T::fromJson(written).toJson();
        if (again != written)
            fault(what, "written form changed: " + written.dump() + " -> " + again.dump());
    } catch (const std::exception &e) {
        fault(what, std::string("written form does not read back: ") + e.what() + " in " + written.dump());
    }
}

template<typename T>
void record(const char *what, const Json &value)
{
    // A value that fromJson() refuses ends here quietly; only a record that was read goes on to
    // readBack().
    guarded(what, [&] { readBack(what, T::fromJson(value)); });
}

template<typename T>
void envelope(const char *what, const Json &body, std::function<T(const Json &)> convert)
{
    // The converted value is dropped, only the way the reading ends counts. Callers name T
    // themselves, since it cannot be deduced from a function pointer passed for a std::function.
    guarded(what, [&] { ApiResponse<T>::fromJson(body, convert); });
}

} // namespace

int fuzzRecordReaders(const uint8_t *data, size_t size)
{
    const auto body = JsonText::parse(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    // Input that gives no document ends here, so the readers below get parsed JSON only.
    if (!body)
        return 0;

    // The answer as a whole, through each resource's converter.
    envelope<Membership>("membership answer", *body, objectConverter<Membership>(&Membership::fromJson));
    envelope<AuthResponse>("sign-in answer", *body, objectConverter<AuthResponse>(&AuthResponse::fromJson));
    envelope<UserProfile>("profile answer", *body, objectConverter<UserProfile>(&UserProfile::fromJson));
    envelope<QString>("configuration answer", *body, &MemberApi::configConverter);
    envelope<QList<Bonus>>("bonus list answer", *body, parseListResponse<Bonus>(QString(), &Bonus::fromJson));
    envelope<Bonus>("bonus answer", *body, objectConverter<Bonus>(&Bonus::fromJson));
    envelope<Json>("rule answer", *body, &PublicApi::ruleConverter);
    envelope<LegalDocument>("legal answer", *body, &PublicApi::legalConverter);
    envelope<ProductList>("product answer", *body, &ProductList::fromJson);
    envelope<QList<Server>>("server answer", *body,
                            parseListResponse<Server>(QStringLiteral("servers"), &Server::fromJson));
    envelope<QList<Order>>("order list answer", *body, parseListResponse<Order>(QStringLiteral("orders"), &Order::fromJson));
    envelope<Json>("object answer", *body, &AuthApi::objectData);
    envelope<QList<SupportTicket>>("ticket list answer", *body,
                                   parseListResponse<SupportTicket>(QStringLiteral("tickets"), &SupportTicket::fromJson));
    envelope<DeviceList>("device list answer", *body, &DeviceList::fromJson);
    envelope<AffiliateCode>("affiliate answer", *body, objectConverter<AffiliateCode>(&AffiliateCode::fromJson));
    envelope<WalletBalance>("wallet answer", *body, objectConverter<WalletBalance>(&WalletBalance::fromJson));

    // The data (or the document itself) through each record reader, and what
    // each writes read back.
    const Json *value = &*body;
    // {"data":[1]} gives [1] as the payload, while [1] or {"id":1} stays whole. The pointer refers
    // into *body, which has to outlive every use of payload below.
    if (body->is_object()) {
        const auto it = body->find("data");
        if (it != body->end())
            value = &*it;
    }
    const Json &payload = *value;
    // The payload is not matched to a record type: each reader gets it, and one that cannot use it
    // has to say so with ClientError.
    record<Membership>("Membership", payload);
    record<Order>("Order", payload);
    record<AuthResponse>("AuthResponse", payload);
    record<UserProfile>("UserProfile", payload);
    record<UserDevice>("UserDevice", payload);
    record<LegalDocument>("LegalDocument", payload);
    record<Product>("Product", payload);
    record<Server>("Server", payload);
    record<Bonus>("Bonus", payload);
    record<SupportTicket>("SupportTicket", payload);
    record<TicketResponse>("TicketResponse", payload);
    record<DeviceRecord>("DeviceRecord", payload);
    record<Review>("Review", payload);
    record<CommissionStats>("CommissionStats", payload);
    record<CommissionHistory>("CommissionHistory", payload);
    record<Commission>("Commission", payload);
    record<AffiliateCode>("AffiliateCode", payload);
    record<Downline>("Downline", payload);
    record<ReferralRecord>("ReferralRecord", payload);
    guarded("Notice", [&] {
        // A notice is not written back; the check is that its copy as read really carries the
        // flag.
        const Notice n = Notice::fromJson(payload);
        if (!n.copyAsRead().isRead)
            fault("Notice", "a copy as read is unread");
    });
    guarded("notice list", [&] {
        if (const Json *list = JsonRead::member(payload, "notices"); list && list->is_array()) {
            // The inner guarded() lets the loop go on after a refused notice; with the outer one
            // alone, the first refusal would hide the rest.
            for (const Json &n : *list)
                guarded("Notice in a list", [&] { Notice::fromJson(n); });
        }
    });
    guarded("DeviceList", [&] {
        const DeviceList l = DeviceList::fromJson(payload);
        // No limit at all is allowed, but one that is present must be 1 or more, so 0 is a fault.
        if (l.deviceLimit && *l.deviceLimit < 1)
            fault("DeviceList", "a limit below 1");
        for (const DeviceRecord &d : l.devices)
            readBack("DeviceRecord in a list", d);
    });
    guarded("WalletBalance", [&] {
        const WalletBalance w = WalletBalance::fromJson(payload);
        // Without "available_balance" the amount does not come from that member, so it must lie
        // between 0 and the balance, a negative balance counting as 0: a balance of 500 allows 0
        // to 500, one of -20 only 0. With the member present no range is checked.
        if (!JsonRead::member(payload, "available_balance") && (w.availableBalance < 0 || w.availableBalance > std::max<qint64>(w.balance, 0)))
            fault("WalletBalance", "available outside 0..balance: " + std::to_string(w.availableBalance));
    });
    guarded("WalletTransactions", [&] { WalletTransactions::fromJson(payload); });
    guarded("ticket time", [&] {
        // Only a string can be a time; the parsed result is dropped, as just the exceptions
        // matter.
        if (payload.is_string())
            parseTicketTime(QString::fromStdString(payload.get<std::string>()));
    });
    guarded("ProductList", [&] {
        for (const Product &p : ProductList::fromJson(payload).products)
            readBack("Product in a list", p);
    });
    guarded("legal pick", [&] { readBack("LegalDocument picked", PublicApi::legalConverter(payload)); });
    // The list converter gets the payload directly, without ApiResponse around it, so that the
    // records it returns are at hand and can be written back one by one.
    guarded("order list", [&] {
        for (const Order &o : parseListResponse<Order>(QStringLiteral("orders"), &Order::fromJson)(payload))
            readBack("Order in a list", o);
    });
    guarded("server list", [&] {
        for (const Server &s : parseListResponse<Server>(QStringLiteral("servers"), &Server::fromJson)(payload))
            readBack("Server in a list", s);
    });
    guarded("membership derived values", [&] {
        // The results of the next calls are dropped: they run to show that no membership that
        // could be read makes them throw.
        const Membership m = Membership::fromJson(payload);
        m.isExpired();
        m.isActiveTrial();
        m.timeLeft();
        const double f = Membership::remainingFraction(m.updatedAt, m.expiredAt);
        // The range is tested in the positive and then negated so that NaN fails as well; f < 0 ||
        // f > 1 would let it pass.
        if (!(f >= 0.0 && f <= 1.0))
            fault("remainingFraction", std::to_string(f));
        formatMembershipDate(m.expiresAt());
    });
    guarded("order status", [&] {
        const Order o = Order::fromJson(payload);
        // Whatever text the status holds must get through parsing and naming without another
        // exception.
        orderStatusName(parseOrderStatus(o.status));
        o.toString();
    });
    return 0;
}
