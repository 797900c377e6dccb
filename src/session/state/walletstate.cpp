/*
 * Loads the balances and the transactions in two requests and mirrors the transactions into a list
 * model. The total is stored in the account, whose change signal the constructor relays, so
 * notifying the account also reaches this object's listeners. loadWallet runs loadBody under the
 * guard and turns a failure of that run into the account's last error.
 */
#include "walletstate.h"

#include "accountstate.h"
#include "apiservice.h"
#include "guardedcall.h"
#include "jsonlistmodel.h"
#include "statecontext.h"

#include <QPointer>

WalletState::WalletState(StateContext &context, AccountState &account, QObject *parent)
    : QObject(parent), m_context(context), m_account(account), m_transactionModel(new JsonListModel(this))
{
    // The total is the account's: a new user map moves it too.
    connect(&m_account, &AccountState::changed, this, &WalletState::changed);
}

WalletState::~WalletState() = default;

qint64 WalletState::balance() const
{
    return m_account.balance();
}

void WalletState::setTransactions(Json list)
{
    // Anything but an array becomes an empty one, so m_transactions is an array at all times.
    m_transactions = list.is_array() ? std::move(list) : Json::array();
    m_transactionModel->setList(m_transactions);
}

void WalletState::reset()
{
    m_account.setBalance(0);
    m_clearingBalance = 0;
    m_availableBalance = 0;
    m_walletId.clear();
    setTransactions(Json::array());
}

QCoro::Task<bool> WalletState::loadBody()
{
    QPointer<WalletState> self(this);
    ApiService &service = m_context.service;
    const ResultMap info = co_await service.getWalletInfo();
    if (!self)
        co_return false;
    if (info.code == 0 && info.data && info.data->is_object()) {
        const Json &d = *info.data;
        m_account.setBalance(JsonRead::wholeOrZero(d, "balance"));
        m_clearingBalance = JsonRead::wholeOrZero(d, "clearing_balance");
        m_availableBalance = JsonRead::wholeOrZero(d, "available_balance");
        m_walletId = JsonRead::text(d, "id");
        m_account.notify(); // and so this slice's listeners

    }
    // Sent even if the balance request was refused; the two answers are applied independently.
    const ResultMap list = co_await service.getWalletTransactions();
    if (!self)
        co_return false;
    if (list.code == 0 && list.data && list.data->is_object()) {
        const Json *transactions = JsonRead::find(*list.data, "transactions");
        // An accepted answer without a transactions array empties the list, while a refused one
        // leaves the old list standing.
        setTransactions(transactions && transactions->is_array() ? *transactions : Json::array());
        notify();
    }
    // Means that both requests ran to their end, not that the backend accepted them.
    co_return true;
}

QCoro::Task<> WalletState::loadWallet()
{
    QPointer<WalletState> self(this);
    // Holds the account weakly, so a late call to switch the flag does nothing once the account is
    // gone.
    const std::function<void(bool)> loading = [account = QPointer<AccountState>(&m_account)](bool on) {
        if (account)
            account->setLoadingKeepingError(on);
    };
    auto guarded = runGuardedWithLoading<bool>([this] { return loadBody(); }, nullptr, loading, false);
    const ServiceResult<bool> outcome = co_await std::move(guarded);
    if (!self || outcome.isSuccess())
        co_return;
    m_account.setLastError(QString::fromLatin1(kLoadFailed));
    m_account.notify();
    notify();
}

#include "moc_walletstate.cpp"
