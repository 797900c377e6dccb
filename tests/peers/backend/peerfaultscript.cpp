/*
 * Hands out the faults of one key request by request. The position and the remaining count live in
 * the script, so next() must be called on the stored script, not on a copy.
 */
#include "peerfaultscript.h"

#include <algorithm>

PeerFaultScript PeerFaultScript::single(const PeerFault &fault)
{
    PeerFaultScript script;
    script.m_steps = {fault};
    return script;
}

PeerFaultScript PeerFaultScript::sequence(const QList<PeerFault> &steps)
{
    PeerFaultScript script;
    script.m_steps = steps;
    script.m_sequence = true;
    return script;
}

std::optional<PeerFault> PeerFaultScript::next()
{
    if (m_sequence) {
        // Two steps are served as 0, 1, 1 and so on.
        const PeerFault step = m_steps.at(std::min(m_next, m_steps.size() - 1));
        ++m_next;
        return step;
    }
    PeerFault &fault = m_steps.first();
    if (fault.times == 0)
        return std::nullopt;
    // With `times` 2, two requests get the fault and the third none; a negative value is not
    // counted down.
    if (fault.times > 0)
        --fault.times;
    return fault;
}
