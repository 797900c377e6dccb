#pragma once

#include "json.h"

#include <QString>

#include <optional>

// What the core stand-in checks in a configuration before it starts, as a
// strict core would: absent when it would run, else the reason. A reason
// names tags and members, never their values.
//
//  - the document is an object; `outbounds` and `endpoints`, when present,
//    are arrays of objects with a text `tag` and `type`; tags are unique
//    over both;
//  - a "selector" or "urltest" group lists at least one member, each a
//    known tag; a selector's `default`, when present, is one of them;
//  - every `detour` and `download_detour` (outbounds, endpoints, inbounds,
//    services, DNS servers, rule sets), `ntp.detour`, `route.final` and
//    every rule's `outbound` (in `route.rules` and `dns.rules`, nested
//    rules included) names a known tag;
//  - rule sets have unique tags; a "remote" one an https `url`, a "local"
//    one a `path` to a file of at least four bytes that starts with "SRS"
//    (a relative path is read from `base`); every rule's `rule_set` names
//    rule sets that exist;
//  - `experimental.cache_file.enabled`, when present, is true or false.
// Members it does not know are passed over, as the core does.
namespace CoreConfigCheck {

std::optional<QString> check(const Json &config, const QString &base);

} // namespace CoreConfigCheck
