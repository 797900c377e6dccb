#pragma once

#include <QString>
#include <QStringList>

// A selector or urltest group and its member tags, in configuration order.
struct ProbeGroup
{
    QString tag;
    QString type;
    QStringList members;
};
