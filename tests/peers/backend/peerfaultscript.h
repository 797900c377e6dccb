#pragma once

#include "peerfault.h"

#include <QList>

#include <optional>

// What the faults do to the requests under one key: a single fault that
// serves up to its `times`, or a sequence, one step per request, the last
// one repeating.
class PeerFaultScript
{
public:
    static PeerFaultScript single(const PeerFault &fault);
    // `steps` must not be empty.
    static PeerFaultScript sequence(const QList<PeerFault> &steps);

    // The fault for the next request under the key; none once a single
    // fault has served its times.
    std::optional<PeerFault> next();

private:
    QList<PeerFault> m_steps;
    bool m_sequence = false;
    qsizetype m_next = 0;
};
