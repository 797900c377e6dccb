#pragma once

#include "referralenvironment.h"
#include "wallet.h"
#include "wallettransactionmodel.h"
#include "withdrawalform.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

// The wallet page: the balance with its clearing breakdown, the filtered
// transaction list with a details sheet, and the withdrawal. It keeps no
// wallet data of its own: everything is read from ApiProvider again on each
// change. The withdrawal request goes out from here (PUT "/wallet"); the
// form only collects the details.
class WalletScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The page item the messages belong to.
    Q_PROPERTY(QObject *view MEMBER m_view NOTIFY viewChanged)
    Q_PROPERTY(bool hasApi READ hasApi CONSTANT)
    /// "A$12.34": the total, the part clearing, the part available.
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(QString clearingText READ clearingText NOTIFY changed)
    Q_PROPERTY(QString availableText READ availableText NOTIFY changed)
    /// Part of the balance is clearing: the breakdown shows.
    Q_PROPERTY(bool showBreakdown READ showBreakdown NOTIFY changed)
    Q_PROPERTY(QString walletId READ walletId NOTIFY changed)
    /// The app's currency code ("AUD").
    Q_PROPERTY(QString currencyCode READ currencyCode NOTIFY changed)
    /// "all", "credit" or "debit".
    Q_PROPERTY(QString filter READ filter NOTIFY changed)
    /// The session is loading: the list shows a spinner.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    /// A reload of the wallet and the payout rules is under way.
    Q_PROPERTY(bool reloading READ isReloading NOTIFY changed)
    Q_PROPERTY(WalletTransactionModel *transactions READ transactions CONSTANT)
    /// The open withdrawal sheet's form; null while closed.
    Q_PROPERTY(WithdrawalForm *withdrawalForm READ withdrawalForm NOTIFY withdrawalFormChanged)
    /// The transaction of the open details sheet (transactionId, type, status,
    /// created, amount, reason, positive); empty while closed.
    Q_PROPERTY(QVariantMap details READ details NOTIFY detailsChanged)
public:
    explicit WalletScreen(QObject *parent = nullptr);
    ~WalletScreen() override;

    void setEnvironment(ReferralEnvironment environment);

    bool hasApi() const { return bool(m_env.api); }
    qint64 balance() const;
    qint64 clearing() const;
    qint64 available() const;
    QString balanceText() const;
    QString clearingText() const;
    QString availableText() const;
    bool showBreakdown() const { return clearing() > 0; }
    QString walletId() const;
    QString currencyCode() const;
    QString filter() const { return m_model->filter(); }
    bool isLoading() const;
    bool isReloading() const { return m_reloads > 0; }
    WalletTransactionModel *transactions() const { return m_model; }
    WithdrawalForm *withdrawalForm() const { return m_form; }
    QVariantMap details() const { return m_details; }

    // The wallet and the payout rules, both at once; ends when both did.
    QCoro::Task<> reload();
    // Checks the sign-in, the payout rules and the minimum, then opens the form.
    QCoro::Task<> openWithdrawal();
    // Sends the withdrawal for the form (which may close meanwhile).
    QCoro::Task<> submitWithdrawal(QPointer<WithdrawalForm> form, WithdrawalAccount account);

    Q_INVOKABLE void pressReload() { reload(); }
    Q_INVOKABLE void pressWithdraw();
    Q_INVOKABLE void closeWithdrawal();
    Q_INVOKABLE void selectFilter(const QString &filter);
    Q_INVOKABLE void showDetails(int row);
    Q_INVOKABLE void closeDetails();
    Q_INVOKABLE void goBack();

signals:
    void viewChanged();
    void changed();
    void withdrawalFormChanged();
    void detailsChanged();

private:
    void connectProviders();
    void rebuild();
    void showError(const QString &message) const;

    QPointer<QObject> m_view;
    ReferralEnvironment m_env;
    QList<QMetaObject::Connection> m_connections;
    WalletTransactionModel *m_model = nullptr;
    QPointer<WithdrawalForm> m_form;
    QVariantMap m_details;
    int m_reloads = 0; // reloads under way (two may overlap)
};
