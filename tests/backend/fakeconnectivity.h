#pragma once

#include "connectivitywatcher.h"
#include "json.h"

// A connectivity monitor that reports what a test says, or fails.
class FakeConnectivity final : public ConnectivityMonitor
{
public:
    QList<ConnectivityKind> kinds{ConnectivityKind::wifi};
    bool fails = false;

    QCoro::Task<QList<ConnectivityKind>> checkConnectivity() override
    {
        if (fails)
            throw ClientError(ClientError::Kind::Socket, QStringLiteral("the connectivity monitor is unavailable"));
        QList<ConnectivityKind> answer = kinds; // co_return would move from the member
        co_return answer;
    }
};
