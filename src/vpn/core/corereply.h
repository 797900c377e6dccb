#pragma once

#include "json.h"

#include <QString>

// What became of one call to the core.
struct CoreReply
{
    enum class Kind {
        Value,   // answered; the value may be null ("answered with nothing")
        Error,   // answered with an error other than a missing implementation
        Missing, // nobody handles it: no core to connect to, or "not_implemented"
        Lost,    // the connection broke, the answer took too long, or the call could not be sent
    };

    Kind kind = Kind::Lost;
    Json value;
    QString code;

    bool reachedCore() const { return kind == Kind::Value || kind == Kind::Error; }
};
