#include "probenode.h"

QString ProbeNode::makeProbeKey() const
{
    // One allocation: a graph of thousands of nodes makes one key each.
    const QString number = QString::number(port);
    QString key;
    key.reserve(server.size() + number.size() + 2 + (sni ? sni->size() : 0));
    key.append(server).append(u'|').append(number).append(u'|');
    if (sni)
        key.append(*sni);
    return key;
}
