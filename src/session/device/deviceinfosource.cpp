/*
 * Hands out the device source in use: the installed one, or the platform's own while none is
 * installed.
 */
#include "deviceinfosource.h"

namespace {

const DeviceInfoSource *g_installedSource = nullptr;

} // namespace

const DeviceInfoSource &DeviceInfoSource::instance()
{
    if (g_installedSource)
        return *g_installedSource;
    return platformDeviceInfoSource();
}

void DeviceInfoSource::setInstance(const DeviceInfoSource *source)
{
    g_installedSource = source;
}
