/*
 * Answers a client's HTTP requests from memory, in the role of the service's backend. The
 * constructor builds the fixed documents, adds two accounts, registers the routes and then creates
 * the shop, processor, store, support and referral objects on the same peer. For a signed-in
 * request the bearer token leads through m_sessions to an account, whose data goes back in an
 * envelope of code, message and data. Registering, resetting a password and deleting by e-mail
 * take two requests: the first leaves a code in a pending table and in m_outbox, the second spends
 * it.
 */
#include "backenddata.h"

#include "datehelpers.h"
#include "peeranswers.h"
#include "recordjson.h"
#include "referraldata.h"
#include "processordata.h"
#include "shopdata.h"
#include "storedata.h"
#include "supportdata.h"

#include <QRandomGenerator>
#include <algorithm>
#include <QSet>

using namespace std::chrono_literals;

namespace {

QString peerNow()
{
    return RecordJson::formatTime(DateHelpers::nowUtc());
}

// Counts days of 24 hours from the present UTC time; a negative count gives a past time.
QString peerInDays(int days)
{
    return RecordJson::formatTime(DateHelpers::nowUtc() + std::chrono::hours(24 * days));
}

// Code 0 marks success. Without data the answer still carries an empty object, whereas a refusal
// carries null.
PeerResponse answerOk(const Json &data = Json::object(), const QString &message = QStringLiteral("ok"))
{
    return PeerResponse::envelope(0, message, data);
}

// A refusal: the envelope's code doubles as the HTTP status where it is one.
PeerResponse answerRefusal(qint64 code, const QString &message)
{
    // 404 is sent with HTTP status 404, while a code outside 400 to 599, such as 1001, travels
    // with status 200.
    return PeerResponse::envelope(code, message, nullptr, code >= 400 && code < 600 ? static_cast<int>(code) : 200);
}

// A member of another type counts as absent, so a numeric password reads as none. An empty string
// is returned as it is; callers that take it for absent use givenText instead.
std::optional<QString> memberText(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A present, non-empty text member.
std::optional<QString> givenText(const Json &body, const char *key)
{
    const auto v = memberText(body, key);
    // With this, {"email": "", "username": "x"} is handled as a request by user name.
    return v && !v->isEmpty() ? v : std::nullopt;
}

Json jsonBodyOf(const PeerRequest &request)
{
    // A body that doesn't parse, or parses to something other than an object, becomes an empty
    // object. Handlers then answer with their own message about missing fields, and the member
    // lookups have an object to work on.
    const auto body = JsonText::parse(request.body);
    return body && body->is_object() ? *body : Json::object();
}

Json peerProducts()
{
    // Six fraction digits and no zone. The server list ends its times in Z and the legal document
    // has neither fraction nor zone, so a client has to read all three forms.
    const QString t = QStringLiteral("2025-06-01T00:00:00.000000");
    const auto product = [&](const char *id, const char *name, qint64 price, std::optional<qint64> original, double days,
                             std::optional<const char *> sku) {
        Json p = Json::object();
        p["id"] = id;
        p["name"] = name;
        p["price"] = price;
        // A product without an earlier price still has this member, as null, but one without a SKU
        // lacks the apple_sku member altogether.
        p["original_price"] = original ? Json(*original) : Json(nullptr);
        if (sku)
            p["apple_sku"] = *sku;
        p["period"] = days;
        p["status"] = "active";
        p["created_at"] = t.toStdString();
        p["updated_at"] = t.toStdString();
        return p;
    };
    Json list = Json::array();
    // Prices are whole hundredths: 999 here is the "9.99" that peerRule displays for Monthly, and
    // 7999 is the "79.99" for Yearly.
    list.push_back(product("prod-month", "Monthly", 999, 1299, 30.0, std::nullopt));
    list.push_back(product("prod-quarter", "Quarterly", 2499, 3897, 90.0, std::nullopt));
    list.push_back(product("prod-year", "Yearly", 7999, 15588, 365.0, "com.tessary.lumvaren.year"));
    list.push_back(product("prod-two-years", "Two years", 12999, std::nullopt, 730.0, std::nullopt));
    Json data = Json::object();
    data["products"] = list;
    data["total"] = list.size();
    return data;
}

Json peerServers()
{
    const QString t = QStringLiteral("2025-06-01T00:00:00Z");
    struct Row
    {
        int id;
        const char *zone, *city, *country;
        bool premium;
    };
    const Row rows[] = {
        {1, "jp-tokyo", "Tokyo", "JP", false},
        {2, "sg-singapore", "Singapore", "SG", false},
        {3, "us-los-angeles", "Los Angeles", "US", true},
        {4, "de-frankfurt", "Frankfurt", "DE", true},
    };
    Json list = Json::array();
    for (const Row &r : rows) {
        Json s = Json::object();
        s["id"] = r.id;
        s["zone"] = r.zone;
        // The host name follows from the id, and peerVpnConfig builds its node addresses by the
        // same pattern. Change both together, or the nodes no longer point at listed servers.
        s["addr"] = QStringLiteral("node%1.nodes.lumvaren.test").arg(r.id).toStdString();
        s["city"] = r.city;
        s["country"] = r.country;
        s["status"] = "active";
        s["premium"] = r.premium;
        s["created_at"] = t.toStdString();
        s["updated_at"] = t.toStdString();
        list.push_back(s);
    }
    Json data = Json::object();
    data["servers"] = list;
    return data;
}

Json peerRule()
{
    Json rule = Json::object();
    rule["display_prices"] = Json{{"Monthly", "9.99"}, {"Yearly", "79.99"}};
    rule["subscription_price_ids"] = Json{{"Monthly", "price_monthly"}};
    rule["default_commission_rates"] = Json::array({0.2, 0.1, 0.05});
    rule["referral_requirements"] = Json::array({0, 5, 20});
    rule["revenue_requirements"] = Json::array({0.0, 10000.0, 50000.0});
    rule["min_withdraw_config"] = 50000;
    rule["withdrawal_fee_config"] = 200;
    rule["supported_currencies"] = Json::array({"HKD", "AUD", "CNY"});
    rule["server_count_per_region_offset"] = 50;
    rule["referral_short_domains"] = Json::array({"go.lumvaren.test"});
    Json data = Json::object();
    data["rule"] = rule;
    return data;
}

Json peerLegalDocuments()
{
    Json doc = Json::object();
    doc["id"] = 1;
    doc["hash"] = "legal-2025-06";
    doc["user_agreement"] = "By using Lumvaren you agree to these terms.";
    doc["privacy_policy"] = "Lumvaren keeps no logs of your traffic.";
    doc["created_at"] = "2025-06-01T00:00:00";
    doc["updated_at"] = "2025-06-01T00:00:00";
    Json data = Json::object();
    data["legals"] = Json::array({doc});
    return data;
}

// A configuration document shaped like the backend's: a TUN inbound, DNS, the
// user's selector "Proxy" over the automatic group and one group per country,
// the route-mode selector "DomesticSplit", nodes of several protocols (their
// credentials are "SECRET-n" so tests can look for them in logs and files),
// remote rule sets and the core's cache file.
Json peerVpnConfig()
{
    struct NodeRow
    {
        const char *tag, *type, *country;
        // The id of a row in peerServers, not a position in this table. Two nodes may share a
        // server, as both Tokyo nodes do with server 1.
        int server;
        int port;
        // The member that holds the credential: "uuid" for vless and vmess, "password" for the
        // other three.
        const char *secretKey;
        int secret;
    };
    const NodeRow nodes[] = {
        {"jp-tokyo-1", "shadowsocks", "JP", 1, 8388, "password", 1},
        {"jp-tokyo-2", "trojan", "JP", 1, 443, "password", 2},
        {"sg-singapore-1", "vless", "SG", 2, 443, "uuid", 3},
        {"us-los-angeles-1", "vmess", "US", 3, 443, "uuid", 4},
        {"de-frankfurt-1", "anytls", "DE", 4, 443, "password", 5},
    };
    Json outbounds = Json::array();
    Json all = Json::array();
    // Has to cover the countries of the nodes above. A node from a country left out here would be
    // in the automatic group but in no country group, and a country without nodes would get an
    // empty group. The order is also the order of the choices in "Proxy".
    const char *countries[] = {"JP", "SG", "US", "DE"};

    // A brace list made up of pairs that start with a string becomes a JSON object, not an array
    // of arrays.
    Json proxy = {{"type", "selector"}, {"tag", "Proxy"}};
    Json proxyMembers = Json::array({"auto"});
    for (const char *c : countries)
        proxyMembers.push_back(c);
    proxy["outbounds"] = proxyMembers;
    // A selector's default has to be one of its own members; "auto" was put first in the list
    // above.
    proxy["default"] = "auto";
    outbounds.push_back(proxy);
    // The last route rule sends traffic that matches the two cn rule sets here. It goes out
    // directly by default, and through the user's choice in "Proxy" once the selector is switched.
    outbounds.push_back(Json{{"type", "selector"},
                             {"tag", "DomesticSplit"},
                             {"outbounds", Json::array({"Proxy", "direct-out"})},
                             {"default", "direct-out"}});
    for (const NodeRow &n : nodes)
        all.push_back(n.tag);
    outbounds.push_back(Json{{"type", "urltest"},
                             {"tag", "auto"},
                             {"outbounds", all},
                             {"url", "https://www.gstatic.com/generate_204"},
                             {"interval", "3m"},
                             {"tolerance", 50}});
    // One group per country, tagged with the bare country code that "Proxy" lists. JP gets
    // jp-tokyo-1 and jp-tokyo-2, the others one node each. Unlike "auto", these groups state no
    // probe address, interval or tolerance.
    for (const char *c : countries) {
        Json members = Json::array();
        for (const NodeRow &n : nodes) {
            if (qstrcmp(n.country, c) == 0)
                members.push_back(n.tag);
        }
        outbounds.push_back(Json{{"type", "urltest"}, {"tag", c}, {"outbounds", members}});
    }
    for (const NodeRow &n : nodes) {
        Json node = {{"type", n.type}, {"tag", n.tag}};
        node["server"] = QStringLiteral("node%1.nodes.lumvaren.test").arg(n.server).toStdString();
        node["server_port"] = n.port;
        // The numbers differ from node to node, and the reality key below takes 6, so a credential
        // found in a log shows which entry it came from.
        node[n.secretKey] = QStringLiteral("SECRET-%1").arg(n.secret).toStdString();
        if (qstrcmp(n.type, "shadowsocks") == 0)
            node["method"] = "2022-blake3-aes-128-gcm";
        if (qstrcmp(n.type, "vmess") == 0)
            node["security"] = "auto";
        // The port decides about TLS: the shadowsocks node on 8388 goes without, the four on 443
        // get the block. A new TLS node on another port would need this condition changed.
        if (n.port == 443) {
            // Reads back the host name stored above, so the server member has to be set before
            // this line.
            Json tls = {{"enabled", true}, {"server_name", node["server"]}, {"alpn", Json::array({"h2", "http/1.1"})}};
            if (qstrcmp(n.type, "vless") == 0) {
                // The vless node alone gets reality settings and a flow; the other TLS nodes keep
                // the plain block.
                tls["reality"] = Json{{"enabled", true}, {"public_key", "SECRET-6"}, {"short_id", "0123abcd"}};
                node["flow"] = "xtls-rprx-vision";
            }
            node["tls"] = tls;
        }
        outbounds.push_back(node);
    }
    // Other parts refer to this tag: "DomesticSplit", the direct DNS server, the rule for private
    // addresses and the rule set downloads. Renaming it means changing them all.
    outbounds.push_back(Json{{"type", "direct"}, {"tag", "direct-out"}});

    // Rule sets are fetched outside the proxy, so loading them doesn't depend on a working node.
    auto ruleSet = [](const char *tag) {
        return Json{{"type", "remote"},
                    {"tag", tag},
                    {"format", "binary"},
                    {"url", QStringLiteral("https://rules.lumvaren.test/%1.srs").arg(QLatin1String(tag)).toStdString()},
                    {"download_detour", "direct-out"},
                    {"update_interval", "1d"}};
    };
    Json config = Json::object();
    config["log"] = Json{{"level", "info"}, {"timestamp", true}};
    // Names in geosite-cn are resolved by the direct server; the rest fall to "final" and are
    // asked through "Proxy".
    config["dns"] = Json{
        {"servers", Json::array({Json{{"tag", "dns-remote"}, {"address", "https://1.1.1.1/dns-query"}, {"detour", "Proxy"}},
                                 Json{{"tag", "dns-direct"}, {"address", "223.5.5.5"}, {"detour", "direct-out"}}})},
        {"rules", Json::array({Json{{"rule_set", Json::array({"geosite-cn"})}, {"server", "dns-direct"}}})},
        {"final", "dns-remote"}};
    config["inbounds"] = Json::array({Json{{"type", "tun"},
                                           {"tag", "tun-in"},
                                           {"address", Json::array({"172.19.0.1/30"})},
                                           {"auto_route", true},
                                           {"strict_route", true},
                                           {"stack", "mixed"}}});
    config["outbounds"] = outbounds;
    // The order of the rules matters. Sniffing comes first because the DNS rule matches on the
    // protocol it detects, and DNS is caught before the rules that pick an outbound. What no rule
    // claims goes to "Proxy".
    config["route"] = Json{
        {"rules", Json::array({Json{{"action", "sniff"}},
                               Json{{"protocol", "dns"}, {"action", "hijack-dns"}},
                               Json{{"ip_is_private", true}, {"outbound", "direct-out"}},
                               Json{{"rule_set", Json::array({"geoip-cn", "geosite-cn"})}, {"outbound", "DomesticSplit"}}})},
        {"rule_set", Json::array({ruleSet("geoip-cn"), ruleSet("geosite-cn")})},
        {"final", "Proxy"},
        {"auto_detect_interface", true}};
    config["experimental"] = Json{{"cache_file", Json{{"enabled", true}, {"path", "cache.db"}}}};
    return config;
}

} // namespace

// The peer becomes the QObject parent and so deletes this object.
BackendData::BackendData(BackendPeer *peer)
    : QObject(peer)
    , m_ruleData(peerRule())
    , m_legalData(peerLegalDocuments())
    , m_productData(peerProducts())
    , m_serverData(peerServers())
    , m_publicBonuses(defaultBonuses())
    , m_config(peerVpnConfig())
{
    QByteArray key(32, '\0');
    // fillRange counts 32-bit words, not bytes: 32 / 4 = 8 words fill the whole key. The key
    // differs for each instance, so tests have to fetch it rather than expect a fixed one.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    m_serverKey = QString::fromLatin1(key.toBase64());
    // One account is known by e-mail address and the other by user name, with the same password,
    // so both ways of signing in work from the start. The e-mail account gets the lower id.
    addAccount(QString::fromLatin1(kEmail), std::nullopt, QString::fromLatin1(kPassword));
    addAccount(std::nullopt, QString::fromLatin1(kUsername), QString::fromLatin1(kPassword));
    installRoutes(peer);
    m_shop = new ShopData(*this, peer);
    m_processor = new ProcessorData(*this, peer);
    m_store = new StoreData(*this, peer);
    m_support = new SupportData(*this, peer);
    m_referral = new ReferralData(*this, peer);
}

// The state of a new account: a trial with three days left. addAccount adds the membership's id
// afterwards.
Json BackendData::defaultMembership()
{
    Json usage = Json::object();
    // 1 GiB used of a cap of 100 GiB, so 1 percent, and both flags below are false to agree with
    // it. The flags are stated, not computed; a test that sets other byte counts has to set them
    // too.
    usage["month_bytes"] = 1073741824;
    usage["cap_bytes"] = 107374182400LL;
    usage["show_warning"] = false;
    usage["over_quota"] = false;
    // The countries of the two servers that peerServers doesn't mark as premium.
    usage["allowed_countries"] = Json::array({"JP", "SG"});
    usage["resets_at"] = peerInDays(20).toStdString();
    Json m = Json::object();
    m["status"] = "trial";
    m["expired_at"] = peerInDays(3).toStdString();
    m["updated_at"] = peerNow().toStdString();
    m["created_at"] = peerNow().toStdString();
    m["paid"] = false;
    m["usage"] = usage;
    return m;
}

// One bonus that can be claimed and one that can't. Each account gets its own copy, so a claim
// changes neither other accounts nor the public list.
Json BackendData::defaultBonuses()
{
    Json welcome = Json::object();
    welcome["name"] = "welcome";
    welcome["days"] = 3;
    welcome["available"] = true;
    welcome["claimed"] = false;
    Json daily = Json::object();
    daily["name"] = "daily";
    // Half a day, which is why claimBonus reads days as a double; as an integer it would be 0.
    daily["days"] = 0.5;
    daily["available"] = false;
    daily["claimed"] = false;
    daily["reason"] = "Come back tomorrow";
    return Json::array({welcome, daily});
}

// Doesn't look for duplicates: registerAccount checks the address or user name before calling.
// Leaving out both makes a guest. Ids come from a counter that isn't wound back, so a deleted
// account's id is not given out again.
QString BackendData::addAccount(const std::optional<QString> &email, const std::optional<QString> &username,
                                const QString &password)
{
    Account a;
    a.id = QString::number(m_nextAccount++);
    a.email = email;
    a.username = username;
    a.password = password;
    a.guest = !email && !username;
    a.referralCode = QStringLiteral("REF%1").arg(a.id);
    a.createdAt = peerNow();
    a.membership = defaultMembership();
    a.membership["id"] = ("m-" + a.id).toStdString();
    a.bonuses = defaultBonuses();
    a.balance = m_openingBalance;
    m_accounts.append(a);
    return a.id;
}

// Later accounts start with this amount, and existing ones have it added to what they hold: a
// balance of 20 becomes 120 for an amount of 100. A second call adds again.
void BackendData::setOpeningBalance(qint64 amount)
{
    m_openingBalance = amount;
    for (Account &a : m_accounts)
        a.balance += amount;
}

// The session starts with an empty device, which keeps it out of the device list and the profile;
// newSession fills the device in. Tokens contain SECRET, as the node credentials do, so they can
// be searched for in the same way.
QString BackendData::issueToken(const QString &accountId)
{
    const QString token = QStringLiteral("SECRET-token-%1").arg(m_nextToken++);
    m_sessions.insert(token, Session{accountId, Json::object()});
    return token;
}

const BackendData::Account *BackendData::account(const QString &id) const
{
    for (const Account &a : m_accounts) {
        if (a.id == id)
            return &a;
    }
    return nullptr;
}

// Upper and lower case don't matter for addresses, whereas user names have to match exactly.
// Accounts without an address are passed over.
const BackendData::Account *BackendData::accountByEmail(const QString &email) const
{
    for (const Account &a : m_accounts) {
        if (a.email && a.email->compare(email, Qt::CaseInsensitive) == 0)
            return &a;
    }
    return nullptr;
}

// The const lookup serves here too; the cast is sound because this method runs on a non-const
// object. The pointer leads into m_accounts, so finish with it before an account is added or
// removed.
BackendData::Account *BackendData::findAccount(const QString &id)
{
    return const_cast<Account *>(account(id));
}

void BackendData::setRole(const QString &accountId, const QString &role)
{
    if (Account *a = findAccount(accountId))
        a->role = role;
}

// Sessions with the same serial are one device, shown as the earliest of them. With dev-1 and
// dev-3 on serial A and dev-2 on serial B, the list holds dev-1 and dev-2.
Json BackendData::devicesOf(const QString &accountId) const
{
    // In the order the sessions began ("dev-<n>").
    QList<Json> sessions;
    for (const Session &s : m_sessions) {
        if (s.accountId == accountId && !s.device.empty())
            sessions.append(s.device);
    }
    // Skips the four characters of "dev-" and compares numbers; compared as text, dev-10 would
    // come before dev-9.
    const auto number = [](const Json &d) { return QString::fromStdString(d.value("id", std::string())).mid(4).toInt(); };
    std::sort(sessions.begin(), sessions.end(), [&](const Json &a, const Json &b) { return number(a) < number(b); });
    Json list = Json::array();
    QSet<QString> seen;
    for (const Json &device : std::as_const(sessions)) {
        const QString serial = QString::fromStdString(device.value("serial", std::string()));
        // A device without a serial is told apart by its id, so several of them aren't merged into
        // one.
        const QString key = serial.isEmpty() ? QString::fromStdString(device.value("id", std::string())) : serial;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        Json d = Json::object();
        // Status and address, which newSession also stores, stay out of the list, though the
        // profile shows them. A member the device lacks is sent as an empty string.
        for (const char *k : {"id", "user_id", "name", "serial", "system", "created_at", "updated_at"})
            d[k] = device.value(k, Json(""));
        list.push_back(d);
    }
    return list;
}

// Takes a serial or a device id. A serial ends each of the account's sessions that carries it, an
// id just the one. The session making the request may be among them, and its token is then refused
// from the next request on.
PeerResponse BackendData::removeDevice(const PeerRequest &request)
{
    const Account *a = signedIn(request);
    if (!a)
        return answerRefusal(401, QStringLiteral("Unauthorized"));
    const std::string wanted = PeerAnswers::segment(request, 1).toStdString();
    qsizetype removed = 0;
    // erase() returns the next entry, so the iterator is advanced by hand only when nothing was
    // removed.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const bool match = it->accountId == a->id && !it->device.empty()
                           && (it->device.value("serial", std::string()) == wanted
                               || it->device.value("id", std::string()) == wanted);
        if (match) {
            it = m_sessions.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed == 0)
        return answerRefusal(404, QStringLiteral("Device not found"));
    return answerOk(Json::object(), QStringLiteral("Device removed"));
}

BackendData::Account *BackendData::findByEmail(const QString &email)
{
    return const_cast<Account *>(accountByEmail(email));
}

BackendData::Account *BackendData::findByUsername(const QString &username)
{
    for (Account &a : m_accounts) {
        if (a.username && *a.username == username)
            return &a;
    }
    return nullptr;
}

// The latest code mailed to the address, whichever of the three procedures asked for it. It can
// still be read here after it has been spent.
std::optional<QString> BackendData::codeSentTo(const QString &email) const
{
    const auto it = m_outbox.constFind(email.toLower());
    if (it == m_outbox.cend())
        return std::nullopt;
    return *it;
}

// Replaces the whole object, including the id that addAccount gave it. An unknown account is
// ignored.
void BackendData::setMembership(const QString &accountId, const Json &membership)
{
    if (Account *a = findAccount(accountId))
        a->membership = membership;
}

// Null means no bearer header or an unknown token, and callers answer that with 401. The session
// pointer is written only once the token is found, and it leads into m_sessions, so use it before
// sessions are added or removed.
BackendData::Account *BackendData::signedIn(const PeerRequest &request, Session **session)
{
    const QString auth = request.header(QStringLiteral("Authorization"));
    if (!auth.startsWith(QLatin1String("Bearer ")))
        return nullptr;
    // Seven is the length of "Bearer " with its space.
    const auto it = m_sessions.find(auth.mid(7));
    if (it == m_sessions.end())
        return nullptr;
    if (session)
        *session = &*it;
    return findAccount(it->accountId);
}

QString BackendData::newSession(const Account &account, const Json &body, const PeerRequest &request)
{
    // Comes first because the device number is derived from it: after SECRET-token-5 is issued,
    // m_nextToken is 6 and the device becomes dev-5.
    const QString token = issueToken(account.id);
    Json device = Json::object();
    device["id"] = QStringLiteral("dev-%1").arg(m_nextToken - 1).toStdString();
    // Details the client left out are stored as empty strings.
    for (const char *key : {"name", "serial", "system"})
        device[key] = memberText(body, key).value_or(QString()).toStdString();
    device["status"] = "active";
    device["address"] = "127.0.0.1";
    device["user_id"] = account.id.toStdString();
    device["created_at"] = peerNow().toStdString();
    device["updated_at"] = peerNow().toStdString();
    Q_UNUSED(request)
    m_sessions[token].device = device;
    return token;
}

// The step is coprime to 900000, so a code returns only after 900000 calls. For a counter value of
// 3: 3 * 271829 + 314159 = 1129646, modulo 900000 is 229646, and the code is 329646. Each
// procedure passes its own table, so a reset code can't confirm a registration.
QString BackendData::sendCode(QHash<QString, Verification> &pending, const QString &email, const QString &password)
{
    // Six digits, as the e-mailed codes are; a different one every time.
    const QString code = QString::number(100000 + (++m_nextCode * 271829 + 314159) % 900000);
    // One code per address and table: asking again replaces the earlier code, which then no longer
    // works.
    pending.insert(email.toLower(), Verification{code, password});
    m_outbox.insert(email.toLower(), code);
    return code;
}

// A right code is removed and so works once. A wrong one leaves the entry in place, and the client
// can try again.
bool BackendData::takeCode(QHash<QString, Verification> &pending, const QString &email, const QString &code)
{
    const auto it = pending.constFind(email.toLower());
    if (it == pending.cend() || it->code != code)
        return false;
    pending.remove(email.toLower());
    return true;
}

PeerResponse BackendData::signedInAnswer(const Account &account, const Json &body, const PeerRequest &request,
                                         const QString &message)
{
    Json data = Json::object();
    // A number here, whereas profileOf sends the same id as text.
    data["id"] = account.id.toInt();
    data["token"] = newSession(account, body, request).toStdString();
    return answerOk(data, message);
}

// The sessions go with the account, so its tokens are refused and no session is left pointing at
// an account that is gone.
void BackendData::removeAccount(const QString &id)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->accountId == id)
            it = m_sessions.erase(it);
        else
            ++it;
    }
    m_accounts.removeIf([&](const Account &a) { return a.id == id; });
}

Json BackendData::profileOf(const Account &account, const Session &session) const
{
    Json p = Json::object();
    p["id"] = account.id.toStdString();
    // The address is sent even when there is none, as an empty string; the user name is left out
    // instead.
    p["email"] = account.email.value_or(QString()).toStdString();
    if (account.username)
        p["username"] = account.username->toStdString();
    p["code"] = account.referralCode.toStdString();
    // A guest account has neither an e-mail address nor a user name.
    p["status"] = !account.email && !account.username ? "guest" : "active";
    // Missing for a session that came from issueToken alone.
    if (!session.device.empty())
        p["device"] = session.device;
    p["created_at"] = account.createdAt.toStdString();
    p["updated_at"] = account.createdAt.toStdString();
    p["role"] = account.role.toStdString();
    p["balance"] = account.balance;
    // The user name comes first, then the address, then "Guest".
    p["name"] = account.username.value_or(account.email.value_or(QStringLiteral("Guest"))).toStdString();
    // The id padded to twelve digits: account 7 ends in 000000000007, so the value is stable and
    // differs between accounts.
    p["uuid"] = QStringLiteral("00000000-0000-4000-8000-%1").arg(account.id.toInt(), 12, 10, QLatin1Char('0')).toStdString();
    p["registration_date"] = account.createdAt.toStdString();
    p["referral_code"] = account.referralCode.toStdString();
    return p;
}

// ---- routes -----------------------------------------------------------------

void BackendData::installRoutes(BackendPeer *peer)
{
    const QString get = QStringLiteral("GET");
    const QString post = QStringLiteral("POST");

    // Handlers read the members when a request arrives, so a change to an account or document
    // shows in the next answer without registering anything again.
    peer->route(post, QStringLiteral("/auth/login"), [this](const PeerRequest &r) { return login(r); });
    peer->route(post, QStringLiteral("/auth/register"), [this](const PeerRequest &r) { return registerAccount(r); });
    peer->route(post, QStringLiteral("/auth/reset"), [this](const PeerRequest &r) { return resetPassword(r); });
    peer->route(post, QStringLiteral("/auth/delete"), [this](const PeerRequest &r) { return deleteAccount(r); });

    peer->route(post, QStringLiteral("/user"), [this](const PeerRequest &r) {
        Session *session = nullptr;
        const Account *a = signedIn(r, &session);
        if (!a)
            return answerRefusal(401, QStringLiteral("Unauthorized"));
        return answerOk(profileOf(*a, *session));
    });
    peer->route(get, QStringLiteral("/member"), [this](const PeerRequest &r) {
        const Account *a = signedIn(r);
        if (!a)
            return answerRefusal(401, QStringLiteral("Unauthorized"));
        return answerOk(a->membership);
    });
    // Same path as above, but POST fetches the VPN configuration instead of the membership.
    peer->route(post, QStringLiteral("/member"), [this](const PeerRequest &r) {
        if (!signedIn(r))
            return answerRefusal(401, QStringLiteral("Unauthorized"));
        Json data = Json::object();
        // The configuration travels as base64 of its JSON text, not as a nested object.
        data["config"] = JsonText::toBytes(m_config).toBase64().toStdString();
        return answerOk(data);
    });
    peer->route(get, QStringLiteral("/bonus"), [this](const PeerRequest &r) {
        const Account *a = signedIn(r);
        if (!a)
            return answerRefusal(401, QStringLiteral("Unauthorized"));
        return answerOk(a->bonuses);
    });
    peer->route(post, QStringLiteral("/bonus"), [this](const PeerRequest &r) { return claimBonus(r); });
    peer->route(post, QStringLiteral("/device"), [this](const PeerRequest &r) {
        const Account *a = signedIn(r);
        if (!a)
            return answerRefusal(401, QStringLiteral("Unauthorized"));
        const Json devices = devicesOf(a->id);
        Json data = Json::object();
        data["devices"] = devices;
        data["device_limit"] = kDeviceLimit;
        // Counted after sessions with the same serial are merged, so it can be lower than the
        // number of sessions.
        data["total"] = devices.size();
        return answerOk(data);
    });
    peer->route(QStringLiteral("DELETE"), QStringLiteral("/device/{id}"), [this](const PeerRequest &r) { return removeDevice(r); });

    // The public routes answer without looking at the Authorization header.
    peer->route(post, QStringLiteral("/public/bonus"), [this](const PeerRequest &) { return answerOk(m_publicBonuses); });
    peer->route(get, QStringLiteral("/public/rule"), [this](const PeerRequest &) { return answerOk(m_ruleData); });
    peer->route(get, QStringLiteral("/public/legal"), [this](const PeerRequest &) { return answerOk(m_legalData); });
    peer->route(post, QStringLiteral("/public/product"), [this](const PeerRequest &) { return answerOk(m_productData); });
    peer->route(get, QStringLiteral("/public/server"), [this](const PeerRequest &) { return answerOk(m_serverData); });

    peer->route(get, QStringLiteral("/ed25519.pub"), [this](const PeerRequest &) {
        Json data = Json::object();
        data["id"] = "key-1";
        data["key"] = m_serverKey.toStdString();
        return answerOk(data);
    });
}

PeerResponse BackendData::login(const PeerRequest &request)
{
    const Json body = jsonBodyOf(request);
    const auto email = givenText(body, "email");
    const auto username = givenText(body, "username");
    const QString password = memberText(body, "password").value_or(QString());
    if (!email && !username)
        return answerRefusal(400, QStringLiteral("Email or username is required"));
    // The address wins when both are given.
    const Account *a = email ? findByEmail(*email) : findByUsername(*username);
    // An unknown account and a wrong password get the same answer. The test for an empty stored
    // password is needed because a request without a password would otherwise match it.
    if (!a || a->password.isEmpty() || a->password != password)
        return answerRefusal(401, QStringLiteral("Invalid credentials"));
    return signedInAnswer(*a, body, request, QStringLiteral("Login successful"));
}

// Three ways in: a guest without any details, a user name with a password at once, or an address
// that first has to be confirmed by code. Each ends in a new session for the new account.
PeerResponse BackendData::registerAccount(const PeerRequest &request)
{
    const Json body = jsonBodyOf(request);
    const auto email = givenText(body, "email");
    const auto username = givenText(body, "username");
    const auto password = givenText(body, "password");
    const auto code = givenText(body, "code");
    const auto referrer = givenText(body, "referrer");

    QString id;
    // A code or referrer alone doesn't change this; the request still makes a guest.
    if (!email && !username && !password) {
        id = addAccount(std::nullopt, std::nullopt, QString()); // a guest
    } else if (!password) {
        return answerRefusal(400, QStringLiteral("Password is required"));
    } else if (username) {
        // A user name takes precedence: an address sent along with it is not stored, and no code
        // is asked for.
        if (findByUsername(*username))
            return answerRefusal(409, QStringLiteral("Username already taken"));
        id = addAccount(std::nullopt, username, *password);
    } else if (email) {
        // Checked in both requests, so an address registered between them is refused even with the
        // right code.
        if (findByEmail(*email))
            return answerRefusal(409, QStringLiteral("Email already registered"));
        // Here 401 tells the client to repeat the request with the mailed code, not that the
        // credentials are wrong.
        if (!code) {
            sendCode(m_registrations, *email, *password);
            return answerRefusal(401, QStringLiteral("Email verification required. A code has been sent to your email."));
        }
        if (!takeCode(m_registrations, *email, *code))
            return answerRefusal(400, QStringLiteral("Invalid verification code"));
        id = addAccount(email, std::nullopt, *password);
    } else {
        return answerRefusal(400, QStringLiteral("Email or username is required"));
    }
    // Looked up only now, as addAccount hands back the id and not the entry.
    Account *a = findAccount(id);
    a->referrer = referrer;
    return signedInAnswer(*a, body, request, QStringLiteral("Registration successful"));
}

// The first request changes nothing but the pending code; the password is set once the code
// matches. The client is then signed in with a new session.
PeerResponse BackendData::resetPassword(const PeerRequest &request)
{
    const Json body = jsonBodyOf(request);
    const auto email = givenText(body, "email");
    const auto password = givenText(body, "password");
    const auto code = givenText(body, "code");
    if (!email || !password)
        return answerRefusal(400, QStringLiteral("Email and password are required"));
    Account *a = findByEmail(*email);
    if (!a)
        return answerRefusal(404, QStringLiteral("User not found"));
    if (!code) {
        sendCode(m_resets, *email, *password);
        return answerRefusal(401, QStringLiteral("Verification required. A reset code has been sent to your email."));
    }
    if (!takeCode(m_resets, *email, *code))
        return answerRefusal(400, QStringLiteral("Invalid verification code"));
    a->password = *password;
    return signedInAnswer(*a, body, request, QStringLiteral("Password reset successful"));
}

// The account is identified by its credentials in the body, not by a token.
PeerResponse BackendData::deleteAccount(const PeerRequest &request)
{
    const Json body = jsonBodyOf(request);
    const auto email = givenText(body, "email");
    const auto username = givenText(body, "username");
    const QString password = memberText(body, "password").value_or(QString());
    const auto code = givenText(body, "code");
    Account *a = email ? findByEmail(*email) : username ? findByUsername(*username) : nullptr;
    if (!a)
        return answerRefusal(404, QStringLiteral("User not found"));
    // Comes before the code is sent, so a wrong password causes no mail. It applies to the second
    // request as well.
    if (a->password.isEmpty() || a->password != password)
        return answerRefusal(401, QStringLiteral("Invalid credentials"));
    // An account named by user name has no mailbox to confirm with and is deleted at once.
    if (email && !code) {
        sendCode(m_deletions, *email, password);
        return answerRefusal(401, QStringLiteral("Verification required. A code has been sent to your email."));
    }
    if (email && !takeCode(m_deletions, *email, *code))
        return answerRefusal(400, QStringLiteral("Invalid verification code"));
    // The pointer is no longer valid after this call.
    removeAccount(a->id);
    return answerOk(Json::object(), QStringLiteral("Account deleted"));
}

PeerResponse BackendData::claimBonus(const PeerRequest &request)
{
    Account *a = signedIn(request);
    if (!a)
        return answerRefusal(401, QStringLiteral("Unauthorized"));
    const auto name = givenText(jsonBodyOf(request), "name");
    // By reference, since the claim is recorded in the account's own list.
    for (Json &bonus : a->bonuses) {
        // Without a name no entry matches, and the request ends in the 404 below.
        if (!name || bonus.value("name", std::string()) != name->toStdString())
            continue;
        if (!bonus.value("available", false) || bonus.value("claimed", false))
            return answerRefusal(400, QStringLiteral("Bonus not available"));
        bonus["available"] = false;
        bonus["claimed"] = true;
        const double days = bonus.value("days", 0.0);
        // An expiry that is absent or can't be parsed gives no value, and the bonus then counts
        // from now.
        const auto end = DateHelpers::tryParseServerTime(
            QString::fromStdString(a->membership.value("expired_at", std::string())));
        // Adds to time still left, but doesn't spend the bonus on time already past. With three
        // days left, the three welcome days make six; for a membership that ended two days ago
        // they run three days from now.
        const UtcTime from = end && *end > DateHelpers::nowUtc() ? *end : DateHelpers::nowUtc();
        // Counting in microseconds keeps part days: 0.5 gives 43,200,000,000, which is twelve
        // hours.
        a->membership["expired_at"] = RecordJson::formatTime(
            from + std::chrono::microseconds(static_cast<qint64>(days * 86'400'000'000.0))).toStdString();
        return answerOk(bonus, QStringLiteral("Bonus claimed"));
    }
    return answerRefusal(404, QStringLiteral("Bonus not found"));
}

#include "moc_backenddata.cpp"
