#pragma once

#include "json.h"
#include "peerfault.h"
#include "peerfaultscript.h"
#include "peerhostrule.h"

#include <QList>
#include <QPair>
#include <QString>

// A scenario of the local backend, read whole before anything of it is
// applied, so that a mistake leaves the peer as it was: fixed routes, fault
// scripts by key and host rules. The file format is in tests/peers/README.md.
struct PeerScenario
{
    struct Route
    {
        QString host; // empty: every host
        QString method;
        QString path;
        PeerFault answer;
    };

    QList<Route> routes;
    QList<QPair<QString, PeerFaultScript>> faults; // by normalised key
    QList<QPair<QString, PeerHostRule>> hosts;

    // {"routes": [...], "faults": {...}, "hosts": {...}}. Throws ClientError
    // (or a JSON exception) for what it cannot use; unknown members are
    // refused.
    static PeerScenario fromJson(const Json &scenario);
};
