#pragma once

#include "backendpeer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ProcessorData;
class ReferralData;
class ShopData;
class StoreData;
class SupportData;

// The local backend's in-memory data and the routes that serve it: accounts
// with sign-in, registration (by user name, by e-mail with a code, as a
// guest), password reset and account deletion; the signed-in user's profile,
// membership, VPN configuration, bonuses and devices (one per serial its
// sessions signed in from); the public bonuses, rule, legal documents,
// products and servers; and the server key. Codes that a real backend would
// e-mail are kept in an outbox that tests read. The shop (orders, payments,
// subscriptions, promo codes), the support side (notices, tickets, rating)
// and the referral side (commissions, affiliate code, wallet) are parts of
// their own over the same accounts.
class BackendData : public QObject
{
    Q_OBJECT
public:
    struct Account
    {
        QString id;
        std::optional<QString> email;
        std::optional<QString> username;
        QString password;
        bool guest = false;
        QString role = QStringLiteral("user");
        qint64 balance = 0;
        QString referralCode;
        std::optional<QString> referrer;
        QString createdAt;
        Json membership;
        Json bonuses = Json::array();
    };

    // Installs the routes on `peer`, which owns the data from then on. Two
    // accounts exist from the start: kEmail / kPassword and kUsername /
    // kPassword.
    explicit BackendData(BackendPeer *peer);

    static constexpr const char *kEmail = "ann@mail.lumvaren.test";
    static constexpr const char *kUsername = "bob";
    static constexpr const char *kPassword = "SECRET-password-1";

    // Adds an account and gives its id.
    QString addAccount(const std::optional<QString> &email, const std::optional<QString> &username,
                       const QString &password);
    // A session token for an account, as a sign-in would give.
    QString issueToken(const QString &accountId);
    // Every account to come starts with this wallet balance, and every
    // present one gains it, free to spend.
    void setOpeningBalance(qint64 amount);
    const Account *account(const QString &id) const;
    const Account *accountByEmail(const QString &email) const;
    int accountCount() const { return static_cast<int>(m_accounts.size()); }
    const QList<Account> &accounts() const { return m_accounts; }
    // The account of the request's bearer token, or none.
    Account *accountOf(const PeerRequest &request) { return signedIn(request); }
    Account *findAccount(const QString &id);
    // "user" or "admin"; the backend alone decides what an account may do.
    void setRole(const QString &accountId, const QString &role);

    static constexpr int kDeviceLimit = 5;
    // The devices an account's sessions signed in from, one per serial.
    Json devicesOf(const QString &accountId) const;

    ShopData *shop() const { return m_shop; }
    ProcessorData *processor() const { return m_processor; }
    StoreData *store() const { return m_store; }
    SupportData *support() const { return m_support; }
    ReferralData *referral() const { return m_referral; }

    // The last code "e-mailed" to an address.
    std::optional<QString> codeSentTo(const QString &email) const;

    // The data the public routes answer with, as the envelope's "data".
    void setRuleData(const Json &data) { m_ruleData = data; }
    void setLegalData(const Json &data) { m_legalData = data; }
    void setProductData(const Json &data) { m_productData = data; }
    void setServerData(const Json &data) { m_serverData = data; }
    void setPublicBonuses(const Json &data) { m_publicBonuses = data; }
    void setMembership(const QString &accountId, const Json &membership);
    // The VPN configuration that POST "/member" hands out (base64 of it).
    void setConfig(const Json &config) { m_config = config; }
    const Json &config() const { return m_config; }
    const Json &productData() const { return m_productData; }
    const Json &ruleData() const { return m_ruleData; }
    QString serverKey() const { return m_serverKey; }

private:
    struct Session
    {
        QString accountId;
        Json device; // the device the session signed in from
    };
    struct Verification
    {
        QString code;
        QString password;
    };

    void installRoutes(BackendPeer *peer);
    PeerResponse removeDevice(const PeerRequest &request);
    Account *findByEmail(const QString &email);
    Account *findByUsername(const QString &username);
    // The account of the request's bearer token, or none.
    Account *signedIn(const PeerRequest &request, Session **session = nullptr);
    QString newSession(const Account &account, const Json &body, const PeerRequest &request);
    QString sendCode(QHash<QString, Verification> &pending, const QString &email, const QString &password);
    // True when `code` is the one sent to `email`; it is used up then.
    static bool takeCode(QHash<QString, Verification> &pending, const QString &email, const QString &code);
    // The answer of a sign-in: the account's id and a new session token.
    PeerResponse signedInAnswer(const Account &account, const Json &body, const PeerRequest &request,
                                const QString &message);
    void removeAccount(const QString &id);
    Json profileOf(const Account &account, const Session &session) const;
    static Json defaultMembership();
    static Json defaultBonuses();

    PeerResponse login(const PeerRequest &request);
    PeerResponse registerAccount(const PeerRequest &request);
    PeerResponse resetPassword(const PeerRequest &request);
    PeerResponse deleteAccount(const PeerRequest &request);
    PeerResponse claimBonus(const PeerRequest &request);

    QList<Account> m_accounts;
    QHash<QString, Session> m_sessions; // by token
    QHash<QString, Verification> m_registrations; // by e-mail
    QHash<QString, Verification> m_resets;
    QHash<QString, Verification> m_deletions;
    QHash<QString, QString> m_outbox; // e-mail -> last code
    int m_nextAccount = 1;
    int m_nextToken = 1;
    int m_nextCode = 0;
    Json m_ruleData;
    Json m_legalData;
    Json m_productData;
    Json m_serverData;
    Json m_publicBonuses;
    Json m_config;
    QString m_serverKey;
    ShopData *m_shop = nullptr;
    qint64 m_openingBalance = 0;
    ProcessorData *m_processor = nullptr;
    StoreData *m_store = nullptr;
    SupportData *m_support = nullptr;
    ReferralData *m_referral = nullptr;
};
