#pragma once

#include "json.h"
#include "wallet.h"
#include "withdrawalcurrency.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The withdrawal sheet's state: the payout currency, what the withdrawal
// costs and yields, the account holder and account fields of that currency,
// their checks, and the submission. The whole available balance is paid out;
// the form sends nothing itself: it hands the six trimmed texts to its
// submit callback, which never raises through the event loop.
//
// Field names: "name", "account1", "account2", "account3", "address",
// "city", "postal", "postcode".
class WithdrawalForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The wallet screen makes the withdrawal form")
    /// The available balance in cents.
    Q_PROPERTY(qint64 availableBalance READ availableBalance CONSTANT)
    /// "A$5.12".
    Q_PROPERTY(QString availableText READ availableText CONSTANT)
    /// Every currency in display order: {code, text, supported}.
    Q_PROPERTY(QVariantList currencies READ currencies CONSTANT)
    Q_PROPERTY(QString selectedCode READ selectedCode NOTIFY currencyChanged)
    /// "AUD - Australian Dollar".
    Q_PROPERTY(QString currencyText READ currencyText NOTIFY currencyChanged)
    /// The backend accepts the selected currency: only then fields and submit.
    Q_PROPERTY(bool supported READ isCurrencySupported NOTIFY currencyChanged)
    Q_PROPERTY(int bankFieldCount READ bankFieldCount NOTIFY currencyChanged)
    /// Labels and hints of the account fields, one per field.
    Q_PROPERTY(QStringList bankFieldLabels READ bankFieldLabels NOTIFY currencyChanged)
    Q_PROPERTY(QStringList bankFieldHints READ bankFieldHints NOTIFY currencyChanged)
    Q_PROPERTY(QString nameHint READ nameHint NOTIFY currencyChanged)
    Q_PROPERTY(bool needsAddress READ needsAddress NOTIFY currencyChanged)
    Q_PROPERTY(bool needsCityAndPostal READ needsCityAndPostal NOTIFY currencyChanged)
    /// A second postal field (AUD: state and postcode side by side).
    Q_PROPERTY(bool hasPostcode READ hasPostcode NOTIFY currencyChanged)
    Q_PROPERTY(QString postalLabel READ postalLabel NOTIFY currencyChanged)
    Q_PROPERTY(QString postalHint READ postalHint NOTIFY currencyChanged)
    Q_PROPERTY(QString postcodeLabel READ postcodeLabel NOTIFY currencyChanged)
    Q_PROPERTY(QString postcodeHint READ postcodeHint NOTIFY currencyChanged)
    Q_PROPERTY(QString instructions READ instructions NOTIFY currencyChanged)
    /// HKD shows the common bank codes under its instruction.
    Q_PROPERTY(bool showsCommonBankCodes READ showsCommonBankCodes NOTIFY currencyChanged)
    /// "- A$2.00".
    Q_PROPERTY(QString feeText READ feeText CONSTANT)
    /// "5%".
    Q_PROPERTY(QString conversionText READ conversionText NOTIFY currencyChanged)
    /// "≈ 6.65 AUD".
    Q_PROPERTY(QString netText READ netText NOTIFY currencyChanged)
    /// Field name -> text as typed.
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)
    /// Field name -> message under the field, after a check.
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY errorsChanged)
    /// Every field the currency asks for holds more than blanks.
    Q_PROPERTY(bool formComplete READ isFormComplete NOTIFY valuesChanged)
    Q_PROPERTY(bool submitting READ isSubmitting NOTIFY submittingChanged)
public:
    static constexpr int kNameLimit = 100;
    static constexpr int kAccountLimit = 100;
    static constexpr int kAddressLimit = 200;
    static constexpr int kCityLimit = 100;
    static constexpr int kPostalLimit = 20;

    using Submit = std::function<QCoro::Task<>(WithdrawalAccount)>;

    WithdrawalForm(qint64 availableBalance, const Json &payoutRules, Submit submit, QObject *parent = nullptr);
    ~WithdrawalForm() override;

    qint64 availableBalance() const { return m_available; }
    QString availableText() const;
    QVariantList currencies() const;
    const QList<WithdrawalCurrency> &currencyRows() const { return m_currencies; }
    const QSet<QString> &supportedCodes() const { return m_supported; }
    const WithdrawalCurrency &selected() const { return m_currencies[m_selected]; }
    QString selectedCode() const { return selected().code; }
    QString currencyText() const { return selected().displayText(); }
    bool isCurrencySupported() const { return m_supported.contains(selected().code); }
    int bankFieldCount() const { return selected().bankFieldCount(); }
    QStringList bankFieldLabels() const;
    QStringList bankFieldHints() const;
    QString nameHint() const;
    bool needsAddress() const { return selected().needsAddress; }
    bool needsCityAndPostal() const { return selected().needsCityAndPostal; }
    bool hasPostcode() const { return selected().postcodeKey.has_value(); }
    QString postalLabel() const { return selected().postalLabel(); }
    QString postalHint() const { return selected().postalHint(); }
    QString postcodeLabel() const { return selected().postcodeLabel().value_or(QString()); }
    QString postcodeHint() const { return selected().postcodeHint().value_or(QString()); }
    QString instructions() const { return selected().instructions(); }
    bool showsCommonBankCodes() const { return selected().code == u"HKD"; }

    // The payout preview: fee in cents, conversion rate of a code (1.0
    // without an entry), and the net in cents: (available - fee) x rate,
    // rounded half away from zero to whole cents once.
    qint64 withdrawalFee() const { return m_fee; }
    double rateFor(const QString &code) const { return m_rates.value(code, 1.0); }
    qint64 netCents(const QString &code) const;
    QString feeText() const;
    QString conversionText() const;
    QString netText() const;

    QVariantMap values() const { return m_values; }
    QVariantMap errors() const { return m_errors; }
    QString value(const QString &field) const { return m_values.value(field).toString(); }
    Q_INVOKABLE void setValue(const QString &field, const QString &text);
    bool isFormComplete() const;
    bool isSubmitting() const { return m_submitting; }

    // Makes the row of `code` the selected currency and empties every field
    // but the name (also when it was already selected).
    Q_INVOKABLE void selectCurrency(const QString &code);
    // Checks every shown field; the messages go to `errors`. True when none.
    Q_INVOKABLE bool validate();
    // Checks, then hands the six texts to the callback; `submitting` while it runs.
    QCoro::Task<> submit();
    Q_INVOKABLE void pressSubmit() { submit(); }
    // The six texts the callback gets for the current entries.
    WithdrawalAccount account() const;

    // The field checks (the text is trimmed first); none when acceptable.
    static std::optional<QString> checkName(const QString &text, bool pinyin);
    static std::optional<QString> checkBankField(const QString &text);
    static std::optional<QString> checkRequired(const QString &text);
    static std::optional<QString> checkAddress(const QString &text);
    static std::optional<QString> checkCity(const QString &text);
    static std::optional<QString> checkPostal(const QString &text);

signals:
    void currencyChanged();
    void valuesChanged();
    void errorsChanged();
    void submittingChanged();

private:
    void setSubmitting(bool on);
    QString trimmed(const char *field) const { return value(QLatin1String(field)).trimmed(); }

    qint64 m_available = 0;
    qint64 m_fee = 0;
    QHash<QString, double> m_rates;
    QSet<QString> m_supported;
    QList<WithdrawalCurrency> m_currencies;
    int m_selected = 0;
    QVariantMap m_values;
    QVariantMap m_errors;
    bool m_submitting = false;
    Submit m_submit;
};
