#pragma once

#include <QVariantMap>

// The device a sign-in is tied to: the entries "name", "serial" and "system"
// (others are ignored). A missing or null entry is sent as an empty text.
using DeviceMap = QVariantMap;
