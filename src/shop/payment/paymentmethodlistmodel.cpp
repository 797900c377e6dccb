/*
 * Turns the method ids of an order into rows with label, icon, colour and usability. A call of
 * update builds a complete new tile list and compares its ids with the current one: the same ids
 * in the same order only refresh the rows, anything else resets the model. The selected id is kept
 * beside the tiles and compared when a row is read, so a new selection also has to go through
 * update to reach the views.
 */
#include "paymentmethodlistmodel.h"

#include "applocalizations.h"

#include <algorithm>

PaymentMethodListModel::PaymentMethodListModel(QObject *parent) : QAbstractListModel(parent) {}

int PaymentMethodListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant PaymentMethodListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Tile &t = m_tiles.at(index.row());
    switch (role) {
    case MethodIdRole:
        return t.id;
    case LabelRole:
        return t.label;
    case SubtitleRole:
        return t.subtitle;
    case IconNameRole:
        return t.iconName;
    case TileColorRole:
        return t.color;
    case EnabledRole:
        return t.enabled;
    case SelectedRole:
        // Derived on each read rather than stored in the tile, so the tile and the selection
        // cannot disagree.
        return t.id == m_selected;
    case ShowsBrandsRole:
        return t.showsBrands;
    default:
        return {};
    }
}

QHash<int, QByteArray> PaymentMethodListModel::roleNames() const
{
    return {
        {MethodIdRole, "methodId"},   {LabelRole, "label"},       {SubtitleRole, "subtitle"},
        {IconNameRole, "iconName"},   {TileColorRole, "tileColor"}, {EnabledRole, "usable"},
        {SelectedRole, "selected"},   {ShowsBrandsRole, "showsBrands"},
    };
}

bool PaymentMethodListModel::balanceUsable(std::optional<qint64> walletBalanceCents, qint64 amountCents,
                                           std::optional<int> promoDiscount)
{
    // No promo counts as 0 percent, and values outside 0 to 100 are pulled into the range. With
    // 800 cents in the wallet, an amount of 1000 and 20 percent off, 800 × 100 >= 1000 × 80 holds
    // exactly and the tile is usable; at 100 percent an empty wallet is enough.
    const qint64 discount = std::clamp<qint64>(promoDiscount.value_or(0), 0, 100);
    // balance >= amount × (100 − discount) / 100, kept in integers.
    return walletBalanceCents.value_or(0) * 100 >= amountCents * (100 - discount);
}

QString PaymentMethodListModel::formatPrice(qint64 cents)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    // The sign is taken off first because the remainder of a negative number is negative too: -250
    // becomes "-A$2.50". The cents are padded to two digits, so 1005 gives "A$10.05".
    const qint64 a = cents < 0 ? -cents : cents;
    return QStringLiteral("%1A$%2.%3").arg(sign).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

void PaymentMethodListModel::update(const QStringList &methodIds, qint64 amountCents,
                                    std::optional<qint64> walletBalanceCents, std::optional<int> promoDiscount,
                                    const QString &selectedMethod)
{
    const AppLocalizations &l = *AppLocalizations::instance();
    QList<Tile> tiles;
    for (const QString &id : methodIds) {
        Tile t;
        t.id = id;
        if (id == QLatin1String("balance")) {
            // An unknown wallet balance counts as 0 here, so the tile is shown but disabled unless
            // nothing is left to pay.
            t.enabled = balanceUsable(walletBalanceCents, amountCents, promoDiscount);
            t.label = l.balance();
            t.subtitle = t.enabled ? l.available() + QStringLiteral(": ") + formatPrice(walletBalanceCents.value_or(0))
                                   : l.insufficientBalance();
            t.iconName = QStringLiteral("wallet");
            // QColor ignores the alpha byte of such a number and makes the colour opaque, so the
            // six digits are enough here and below.
            t.color = QColor(0x4CAF50);
        } else if (id == QLatin1String("card")) {
            t.label = l.creditCard();
            t.iconName = QStringLiteral("creditCard");
            t.color = QColor(0x2196F3);
            t.showsBrands = true;
        } else if (id == QLatin1String("alipay")) {
            t.label = l.alipay();
            t.iconName = QStringLiteral("letter:支");
            t.color = QColor(0x1677FF);
        } else if (id == QLatin1String("wechat_pay")) {
            t.label = l.wechatPay();
            t.iconName = QStringLiteral("letter:微");
            t.color = QColor(0x07C160);
        } else if (id == QLatin1String("klarna")) {
            t.label = QStringLiteral("Klarna");
            t.subtitle = l.payLaterInFour();
            t.iconName = QStringLiteral("letter:K");
            t.color = QColor(0xFFB3C7);
        } else if (id == QLatin1String("afterpay_clearpay")) {
            t.label = QStringLiteral("Afterpay");
            t.subtitle = l.payInFour();
            t.iconName = QStringLiteral("letter:A");
            t.color = QColor(0xB2FCE4);
        } else if (id == QLatin1String("au_becs_debit")) {
            t.label = QStringLiteral("AU Bank Debit");
            t.subtitle = l.auBecsDebitDescription();
            t.iconName = QStringLiteral("bank");
            t.color = QColor(0x002B5C);
        } else if (id == QLatin1String("link")) {
            t.label = QStringLiteral("Link");
            t.subtitle = l.stripeLinkDescription();
            t.iconName = QStringLiteral("link");
            t.color = QColor(0x00D66F);
        } else if (id == QLatin1String("zip")) {
            t.label = QStringLiteral("Zip");
            t.subtitle = l.buyNowPayLater();
            t.iconName = QStringLiteral("letter:Z");
            t.color = QColor(0x5A31F4);
        } else {
            continue; // "apple" and ids the client does not know
        }
        tiles.append(t);
    }
    // The same tiles: changed in place, so the views keep their delegates
    // (and keyboard focus).
    const bool sameTiles = std::equal(tiles.cbegin(), tiles.cend(), m_tiles.cbegin(), m_tiles.cend(),
                                      [](const Tile &a, const Tile &b) { return a.id == b.id; });
    if (sameTiles) {
        // The ids agree, but the other fields may not: labels change with the language, and the
        // balance tile with the wallet, amount or discount. The new tiles are therefore taken over
        // and all rows announced.
        m_tiles = std::move(tiles);
        m_selected = selectedMethod;
        // An empty list has no first or last row to name in the signal.
        if (!m_tiles.isEmpty())
            emit dataChanged(index(0), index(count() - 1));
        return;
    }
    // Taken before the swap, because count() reads m_tiles. A reset to other tiles of the same
    // number then sends no countChanged.
    const int before = count();
    beginResetModel();
    m_tiles = std::move(tiles);
    m_selected = selectedMethod;
    endResetModel();
    if (before != count())
        emit countChanged();
}

#include "moc_paymentmethodlistmodel.cpp"
