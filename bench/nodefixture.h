/*
 * Builds one proxy configuration as JSON, and a set of probe results to go with it, both the same
 * on every run. largeConfig writes the groups first and the nodes after them; both take their tags
 * from countryTag and nodeTag, so a group's member list matches the nodes without any lookup.
 * verdicts walks the nodes of a ProbeGraph that the caller has built and draws a result for each.
 * Each function seeds its own generator, so the calls share no state and can be made in any order.
 */
#pragma once

// A large configuration document for node planning benchmarks: 60 country
// urltest groups of 80 nodes each (4,800 nodes of mixed types and TLS
// forms), "auto" over the countries plus 200 nodes of its own, the Proxy and
// DomesticSplit selectors, 40 rule sets, 300 route rules nested up to four
// deep, DNS servers and rules, endpoints and inbounds. Deterministic.

#include "json.h"
#include "probegraph.h"

#include <QRandomGenerator>
#include <QStringList>

#include <string>

namespace NodeFixture {

// Two letters counted in base 26: 0 is "AA", 27 is "BB", 59 is "CH". Tags stay distinct capital
// letters for i from 0 to 675.
inline std::string countryTag(int i)
{
    return std::string{char('A' + i / 26), char('A' + i % 26)};
}

// The hyphen keeps node tags such as "AA-0" apart from the country tags, which share the same tag
// space in the outbounds.
inline std::string nodeTag(int country, int i)
{
    return countryTag(country) + "-" + std::to_string(i);
}

// `autoNodes` of the nodes are also direct members of "auto".
inline Json largeConfig(int countries = 60, int perCountry = 80, int autoNodes = 200)
{
    // The seed fixes the document only together with the order of draws: form, type, then ALPN for
    // each node. An added or moved draw changes every node after it.
    QRandomGenerator rng(4800);
    Json outbounds = Json::array();
    Json proxy = Json::array({"auto"});
    Json autoMembers = Json::array();
    for (int c = 0; c < countries; ++c) {
        proxy.push_back(countryTag(c));
        autoMembers.push_back(countryTag(c));
    }
    // Goes round the countries and steps through their nodes: k = 61 gives "AB-27". With the
    // default sizes, picks in one country lie 20 nodes apart (k = 0, 60, 120, 180 give 0, 20, 40,
    // 60), so no member repeats. Both sizes must be above zero here, as they are divisors.
    for (int k = 0; k < autoNodes; ++k)
        autoMembers.push_back(nodeTag(k % countries, (k * 7) % perCountry));
    outbounds.push_back({{"type", "selector"}, {"tag", "Proxy"}, {"outbounds", proxy}, {"default", "auto"}});
    outbounds.push_back({{"type", "selector"}, {"tag", "DomesticSplit"}, {"outbounds", {"Proxy", "direct-out"}}, {"default", "direct-out"}});
    outbounds.push_back({{"type", "urltest"}, {"tag", "auto"}, {"outbounds", autoMembers},
                         {"url", "https://probe.example/generate_204"}, {"interval", "3m"}, {"tolerance", 50}});
    const char *types[] = {"trojan", "vless", "vmess", "shadowsocks", "anytls", "shadowtls", "http", "socks"};
    // Groups name nodes that are appended only later, so tags point forward in the array and can
    // be resolved only once all outbounds are read.
    for (int c = 0; c < countries; ++c) {
        Json members = Json::array();
        for (int i = 0; i < perCountry; ++i)
            members.push_back(nodeTag(c, i));
        outbounds.push_back({{"type", "urltest"}, {"tag", countryTag(c)}, {"outbounds", members}, {"interval", "3m"}});
    }
    for (int c = 0; c < countries; ++c) {
        for (int i = 0; i < perCountry; ++i) {
            // One draw decides both the kind of server address and the TLS settings; the outbound
            // type is drawn separately, so any type can meet any form.
            const int form = rng.bounded(8);
            // Some nodes share a server, port and name with a neighbour.
            const int host = i - (i % 3 == 2 ? 1 : 0);
            // Form 3 gives an IPv4 address and form 4 an IPv6 one: country 12, host 5 becomes
            // 2001:db8::1205. The factor 100 keeps countries apart while perCountry is at most
            // 100.
            const std::string server = form == 3 ? "10." + std::to_string(c) + ".0." + std::to_string(host)
                                       : form == 4 ? "2001:db8::" + std::to_string(c * 100 + host)
                                                   : nodeTag(c, host) + ".nodes.example";
            Json node = {{"type", types[rng.bounded(8)]}, {"tag", nodeTag(c, i)}, {"server", server},
                         {"server_port", 443 + (i % 4)}, {"password", "SECRET-1"}, {"uuid", "SECRET-2"}};
            Json tls = {{"enabled", form != 7}};
            // Forms 3, 4 and 7 add nothing here: the first two leave TLS on with an IP address as
            // server, the last has it switched off.
            switch (form) {
            case 0: tls["server_name"] = "sni-" + nodeTag(c, host) + ".example"; break;
            case 1: tls["insecure"] = true; break;
            case 2: tls["reality"] = {{"enabled", true}, {"public_key", "SECRET-3"}}; break;
            case 5: tls["ech"] = {{"enabled", true}}; break;
            case 6: tls["certificate"] = "-----BEGIN CERTIFICATE-----"; break;
            default: break;
            }
            // ALPN comes as a list or as a bare string, so a reader of the document meets both
            // shapes.
            if (rng.bounded(2))
                tls["alpn"] = Json::array({"h2", "http/1.1"});
            else
                tls["alpn"] = "h2";
            node["tls"] = tls;
            outbounds.push_back(node);
        }
    }
    outbounds.push_back({{"type", "direct"}, {"tag", "direct-out"}});
    outbounds.push_back({{"type", "block"}, {"tag", "block-out"}});

    Json ruleSets = Json::array();
    for (int i = 0; i < 40; ++i) {
        // Sets 0 to 29 are remote and 30 to 34 local. The last five, "bad-35" to "bad-39", have a
        // URL that ends in a slash with no file name, and no rule refers to them.
        if (i < 35)
            ruleSets.push_back({{"tag", "rs-" + std::to_string(i)}, {"type", i < 30 ? "remote" : "local"},
                                {"url", "https://rules.example/v1/rs-" + std::to_string(i) + ".srs"},
                                {"download_detour", "Proxy"}, {"update_interval", "1d"}});
        else
            ruleSets.push_back({{"tag", "bad-" + std::to_string(i)}, {"type", "remote"}, {"url", "https://rules.example/x/"}});
    }
    Json rules = Json::array();
    for (int i = 0; i < 300; ++i) {
        Json rule = {{"rule_set", Json::array({"rs-" + std::to_string(i % 35)})},
                     {"outbound", i % 2 ? "DomesticSplit" : "Proxy"}};
        // Each pass wraps the rule so far in a logical one, so i = 3 ends as three wrappers around
        // its plain rule. The inner rule keeps its own outbound, here "DomesticSplit", while the
        // wrappers say "Proxy".
        for (int depth = 0; depth < i % 4; ++depth)
            rule = Json{{"type", "logical"}, {"mode", "and"}, {"rules", Json::array({rule})}, {"outbound", "Proxy"}};
        rules.push_back(rule);
    }
    Json dnsServers = Json::array();
    for (int i = 0; i < 6; ++i)
        dnsServers.push_back({{"tag", "dns-" + std::to_string(i)}, {"address", "tls://1.1.1." + std::to_string(i)},
                              {"detour", i % 2 ? "Proxy" : "direct-out"}});
    Json dnsRules = Json::array();
    for (int i = 0; i < 50; ++i)
        dnsRules.push_back({{"rule_set", Json::array({"rs-" + std::to_string(i % 35)})}, {"server", "dns-1"}});
    Json endpoints = Json::array();
    for (int i = 0; i < 4; ++i)
        endpoints.push_back({{"type", "wireguard"}, {"tag", "ep-" + std::to_string(i)}, {"detour", "direct-out"},
                             {"private_key", "SECRET-4"}});
    return Json{{"log", {{"level", "warn"}}},
                {"dns", {{"servers", dnsServers}, {"rules", dnsRules}, {"final", "dns-0"}}},
                {"inbounds", Json::array({{{"type", "tun"}, {"tag", "tun-in"}, {"mtu", 9000}},
                                          {{"type", "mixed"}, {"tag", "mixed-in"}, {"listen_port", 7890}}})},
                {"endpoints", endpoints},
                {"outbounds", outbounds},
                {"route", {{"rules", rules}, {"rule_set", ruleSets}, {"final", "Proxy"}, {"auto_detect_interface", true}}},
                {"ntp", {{"enabled", true}, {"server", "time.example"}, {"detour", "direct-out"}}},
                {"experimental", {{"cache_file", {{"enabled", true}, {"path", "cache.db"}}}}}};
}

// Verdicts for the document's probe keys: 40 % ok (10 to 400 ms), 20 %
// failed, the rest unprobed.
inline ProbeVerdicts verdicts(const ProbeGraph &graph)
{
    // Results are drawn in the order of graph.nodes(), and an ok node takes a second draw for its
    // delay, so a change in that order changes the verdicts.
    QRandomGenerator rng(900);
    ProbeVerdicts out;
    for (const ProbeNode &n : graph.nodes()) {
        // 0 to 3 means ok, 4 and 5 failed; 6 to 9 inserts nothing, so an unprobed node is one
        // without an entry.
        const int r = rng.bounded(10);
        if (r < 4)
            out.insert(n.probeKey(), ProbeVerdict{true, 10 + int(rng.bounded(390))});
        else if (r < 6)
            out.insert(n.probeKey(), ProbeVerdict::failed());
    }
    return out;
}

} // namespace NodeFixture
