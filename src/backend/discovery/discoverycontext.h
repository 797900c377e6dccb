#pragma once

#include "discoverytypes.h"

#include <QString>

// What the parts of discovery report through: the log of the manager they
// belong to and the progress of the step at hand. The manager implements it.
class DiscoveryContext
{
public:
    virtual void log(const QString &message) = 0;
    virtual void publishProgress(const DiscoveryProgress &progress) = 0;

protected:
    ~DiscoveryContext() = default;
};
