#include "probenode.h"

QString ProbeNode::makeProbeKey() const
{
    return server + u'|' + QString::number(port) + u'|' + sni.value_or(QString());
}
