#pragma once

#include "json.h"

#include <QHash>
#include <QObject>
#include <QString>

class BackendData;
class BackendPeer;
struct PeerRequest;
struct PeerResponse;

// The card processor's stand-in on the local backend, under its own host
// name: POST "/v1/tokens" takes the four card fields form-encoded with the
// publishable key as bearer, and answers a token for a number that passes
// the Luhn check, 402 with the processor's message for the decline number,
// 401 for another key. Tokens are remembered with the key they were issued
// for, so the shop's payment route can tell a real one.
class ProcessorData : public QObject
{
    Q_OBJECT
public:
    // A number that passes the Luhn check and is always declined.
    static constexpr const char *kDeclineNumber = "4000000000000002";
    static constexpr const char *kDeclineMessage = "Your card was declined.";

    ProcessorData(BackendData &data, BackendPeer *peer);

    // The publishable key orders carry; "SECRET-" so logs can be searched for it.
    QString publishableKey() const { return m_key; }
    // Whether `token` was issued by the stand-in for `key`.
    bool issued(const QString &token, const QString &key) const { return m_tokens.value(token) == key; }
    // A token for the publishable key, as if the client had asked for one
    // (tests of other steps than the token request).
    QString issueToken();
    // Answers 200 without an id from now on (or again with one).
    void setAnswerWithoutId(bool on) { m_withoutId = on; }

private:
    PeerResponse createToken(const PeerRequest &request);

    QString m_key;
    QHash<QString, QString> m_tokens; // token -> key
    int m_next = 1;
    bool m_withoutId = false;
};
