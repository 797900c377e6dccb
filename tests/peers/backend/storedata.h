#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class BackendData;
class BackendPeer;
struct PeerRequest;
struct PeerResponse;

// The in-app purchase store's stand-in on the local backend, under its own
// host name: POST "/v1/purchases" with {"product_id": ...} buys a product the
// store sells (the catalogue's store ids) and answers its verification text;
// a cancelled purchase answers 402. The shop's "apple" payment accepts only
// texts issued here.
class StoreData : public QObject
{
    Q_OBJECT
public:

    StoreData(BackendData &data, BackendPeer *peer);

    // The next purchases are cancelled by the user (or go through again).
    void setCancelling(bool on) { m_cancelling = on; }
    bool issued(const QString &verification) const { return m_issued.contains(verification); }
    int purchases() const { return m_next - 1; }

private:
    PeerResponse purchase(const PeerRequest &request);

    BackendData &m_data;
    QSet<QString> m_issued;
    int m_next = 1;
    bool m_cancelling = false;
};
