#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The method tiles of the payment sheet: one row per method id of the order
// that the client knows, in the backend's order; "apple" and unknown ids
// give no tile. The balance tile is usable when the wallet covers the amount
// after the promo discount, compared in whole cents.
class PaymentMethodListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The method list belongs to the payment screen")
    /// Number of tiles.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MethodIdRole = Qt::UserRole + 1,
        LabelRole,
        SubtitleRole,
        IconNameRole,
        TileColorRole,
        EnabledRole,
        SelectedRole,
        ShowsBrandsRole,
    };
    Q_ENUM(Role)

    struct Tile
    {
        QString id;
        QString label;
        QString subtitle;
        QString iconName; // a name of AppIcons, or a letter drawn as text
        QColor color;
        bool enabled = true;
        bool showsBrands = false;
    };

    explicit PaymentMethodListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(m_tiles.size()); }

    // Everything a rebuild reads. Money in cents.
    void update(const QStringList &methodIds, qint64 amountCents, std::optional<qint64> walletBalanceCents,
                std::optional<int> promoDiscount, const QString &selectedMethod);
    const QList<Tile> &tiles() const { return m_tiles; }

    // The wallet covers `amountCents` less `promoDiscount` percent.
    static bool balanceUsable(std::optional<qint64> walletBalanceCents, qint64 amountCents,
                              std::optional<int> promoDiscount);
    // "A$10.00"
    static QString formatPrice(qint64 cents);

signals:
    void countChanged();

private:
    QList<Tile> m_tiles;
    QString m_selected;
};
