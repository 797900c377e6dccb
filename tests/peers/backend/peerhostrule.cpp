/*
 * Maps the host rule names of scenario files to their enum values through one table. Matching is
 * exact, case included, and an unknown name gives no value, so the caller can refuse it. A new
 * rule needs its row here.
 */
#include "peerhostrule.h"

#include <QHash>

std::optional<PeerHostRule> peerHostRuleNamed(const QString &name)
{
    static const QHash<QString, PeerHostRule> rules{
        {QStringLiteral("serve"), PeerHostRule::Serve},
        {QStringLiteral("wrong_name"), PeerHostRule::WrongName},
        {QStringLiteral("refuse"), PeerHostRule::Refuse},
        {QStringLiteral("unknown_host"), PeerHostRule::UnknownHost},
        {QStringLiteral("reset"), PeerHostRule::Reset},
        {QStringLiteral("blackhole"), PeerHostRule::BlackHole},
        {QStringLiteral("stall_handshake"), PeerHostRule::StallHandshake},
    };
    const auto it = rules.constFind(name);
    return it == rules.cend() ? std::nullopt : std::optional<PeerHostRule>(*it);
}
