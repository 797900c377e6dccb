#pragma once

#include <QLoggingCategory>

#include "logcategories.h"
