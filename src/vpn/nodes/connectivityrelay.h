#pragma once

#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// Delivers the process connectivity monitor's lists of connection kinds
// ("wifi", "ethernet", "mobile", "vpn", "other", ...) as they change, for
// node selection; a list equal to the one delivered before is held back.
// The first list is read at once.
class ConnectivityRelay : public QObject
{
public:
    explicit ConnectivityRelay(std::function<void(const QStringList &)> deliver);

    // The connection kinds of the process's connectivity monitor, or absent
    // when the system cannot tell.
    static QCoro::Task<std::optional<QStringList>> currentKinds();

private:
    QCoro::Task<> check();

    std::function<void(const QStringList &)> m_deliver;
    std::optional<QStringList> m_last;
};
