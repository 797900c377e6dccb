/*
 * Holds the withdrawal sheet's state and turns the payout rules and the typed texts into a checked
 * request. The constructor reads fee, rates and accepted codes once and picks a starting currency.
 * The selected row then decides which fields count in the completeness check, the validation and
 * the six texts sent. Typed texts live in one map by field name, and choosing a currency empties
 * it except for the name. Submitting validates first, then awaits the callback while a flag blocks
 * a second submission.
 */
#include "withdrawalform.h"

#include "applocalizations.h"
#include "logcategories.h"
#include "moneytext.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace withdrawalform_detail {

QString catalogueText(const char *key)
{
    return AppLocalizations::instance()->textOf(QLatin1String(key));
}

// Codes are put in upper case because they are compared exactly with the table's codes. The set
// drops duplicates, and a code the table lacks has no effect on the list shown.
QSet<QString> supportedFrom(const Json &rules)
{
    QSet<QString> codes;
    const Json *list = JsonRead::member(rules, "supported_currencies");
    if (list && list->is_array()) {
        for (const Json &c : *list)
            codes.insert(JsonRead::textForm(c).toUpper());
    }
    // Blank entries must go before the emptiness test, or a list of nothing but "" would count as
    // filled and no currency would be accepted. A missing, malformed or empty list falls back to
    // three codes.
    codes.remove(QString());
    if (codes.isEmpty())
        codes = {QStringLiteral("HKD"), QStringLiteral("AUD"), QStringLiteral("CNY")};
    return codes;
}

// A whole number of cents; a fraction is cut off, anything else is 0.
qint64 feeFrom(const Json &rules)
{
    const Json *fee = JsonRead::member(rules, "withdrawal_fee_config");
    if (!fee || !fee->is_number())
        return 0;
    // Integers are read without a detour through double, which cannot hold every value above 2^53.
    // Unsigned values too large for qint64 are capped at its maximum.
    if (fee->is_number_integer())
        return fee->is_number_unsigned() ? static_cast<qint64>(qMin<quint64>(fee->get<quint64>(), quint64(INT64_MAX)))
                                         : fee->get<qint64>();
    // Casting a double outside the qint64 range is undefined, hence the bounds; NaN fails both
    // comparisons and gives 0. A fee of 200.9 becomes 200.
    const double d = fee->get<double>();
    return d > -9.2e18 && d < 9.2e18 ? static_cast<qint64>(d) : 0;
}

QHash<QString, double> ratesFrom(const Json &rules)
{
    QHash<QString, double> rates;
    const Json *map = JsonRead::member(rules, "rate_fee_config");
    if (!map || !map->is_object())
        return rates;
    for (auto it = map->begin(); it != map->end(); ++it) {
        // Entries that are not finite numbers are left out, so rateFor() uses 1.0 for them. A rate
        // sent as the string "0.95" is ignored in this way.
        if (it.value().is_number() && std::isfinite(it.value().get<double>()))
            rates.insert(QString::fromStdString(it.key()), it.value().get<double>());
    }
    return rates;
}

// Sorted by code, with CNY moved directly after USD (to the end without USD).
QList<WithdrawalCurrency> displayOrder()
{
    QList<WithdrawalCurrency> rows = WithdrawalCurrency::all();
    std::sort(rows.begin(), rows.end(), [](const WithdrawalCurrency &a, const WithdrawalCurrency &b) { return a.code < b.code; });
    const auto cny = std::find_if(rows.begin(), rows.end(), [](const WithdrawalCurrency &c) { return c.code == u"CNY"; });
    if (cny != rows.end()) {
        // The row is copied first because erase() destroys it and invalidates the iterators behind
        // it. That is also why USD is searched for only afterwards. The list then ends with USD,
        // CNY, VND.
        const WithdrawalCurrency moved = *cny;
        rows.erase(cny);
        const auto usd = std::find_if(rows.begin(), rows.end(), [](const WithdrawalCurrency &c) { return c.code == u"USD"; });
        rows.insert(usd == rows.end() ? rows.end() : usd + 1, moved);
    }
    return rows;
}

// Shared by the checks with a length limit: returns the message to show, or none. The text is
// trimmed before it is measured, and the limit itself is still allowed, so 100 characters pass a
// limit of 100. The size counts UTF-16 units.
std::optional<QString> limited(const QString &text, const char *emptyKey, const char *longKey, int limit)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return catalogueText(emptyKey);
    if (t.size() > limit)
        return catalogueText(longKey);
    return std::nullopt;
}

void logCallbackFailure(const char *what)
{
    qCWarning(lcWallet) << "[Wallet] withdrawal callback failed:" << what;
}

} // namespace withdrawalform_detail

using namespace withdrawalform_detail;

WithdrawalForm::WithdrawalForm(qint64 availableBalance, const Json &payoutRules, Submit submit, QObject *parent)
    : QObject(parent),
      m_available(availableBalance),
      m_fee(feeFrom(payoutRules)),
      m_rates(ratesFrom(payoutRules)),
      m_supported(supportedFrom(payoutRules)),
      m_currencies(displayOrder()),
      m_submit(std::move(submit))
{
    // AUD wins whenever it is accepted; otherwise the first accepted row in display order is
    // taken. With HKD and CNY accepted this is HKD, as CNY stands behind USD. If no row is
    // accepted, row 0 is selected and submit() refuses to run.
    int first = -1;
    for (int i = 0; i < m_currencies.size(); ++i) {
        if (!m_supported.contains(m_currencies[i].code))
            continue;
        if (m_currencies[i].code == u"AUD") {
            first = i;
            break;
        }
        if (first < 0)
            first = i;
    }
    m_selected = qMax(first, 0);
}

WithdrawalForm::~WithdrawalForm() = default;

QString WithdrawalForm::availableText() const
{
    return MoneyText::aud(m_available);
}

QVariantList WithdrawalForm::currencies() const
{
    QVariantList out;
    for (const WithdrawalCurrency &c : m_currencies)
        out.append(QVariantMap{{QStringLiteral("code"), c.code},
                               {QStringLiteral("text"), c.displayText()},
                               {QStringLiteral("supported"), m_supported.contains(c.code)}});
    return out;
}

// Reads the fields from 1 upwards, so list index 0 belongs to "account1". bankFieldHints() uses
// the same order, which lets both lists be read by one index.
QStringList WithdrawalForm::bankFieldLabels() const
{
    QStringList out;
    for (int f = 1; f <= bankFieldCount(); ++f)
        out.append(selected().bankFieldLabelAt(f).value_or(QString()));
    return out;
}

QStringList WithdrawalForm::bankFieldHints() const
{
    QStringList out;
    for (int f = 1; f <= bankFieldCount(); ++f)
        out.append(selected().bankFieldHintAt(f).value_or(QString()));
    return out;
}

QString WithdrawalForm::nameHint() const
{
    return catalogueText(selected().code == u"CNY" ? "enterNamePinyin" : "enterAccountHolderName");
}

// Fee and balance are subtracted as whole cents before the rate is applied. With 900 available, a
// fee of 200 and a rate of 0.95, 700 x 0.95 gives 665, which netText() shows as 6.65.
qint64 WithdrawalForm::netCents(const QString &code) const
{
    // std::llround rounds halves away from zero.
    return std::llround(static_cast<double>(m_available - m_fee) * rateFor(code));
}

QString WithdrawalForm::feeText() const
{
    return QStringLiteral("- ") + MoneyText::aud(m_fee);
}

// Shows the share lost in the conversion, not the rate: 0.95 becomes 5%. Rounding also removes the
// binary remainder of 1.0 - 0.95, and a currency without a rate shows 0%.
QString WithdrawalForm::conversionText() const
{
    return QString::number(std::llround((1.0 - rateFor(selectedCode())) * 100.0)) + QLatin1Char('%');
}

QString WithdrawalForm::netText() const
{
    return QStringLiteral("≈ ") + MoneyText::decimal(netCents(selectedCode())) + QStringLiteral(" AUD");
}

void WithdrawalForm::setValue(const QString &field, const QString &text)
{
    // An unchanged text emits nothing. A field not yet present reads as empty, so setting it to ""
    // changes nothing either.
    if (m_values.value(field).toString() == text)
        return;
    m_values.insert(field, text);
    emit valuesChanged();
}

// Only asks whether the selected currency's fields are filled; lengths are left to validate(). CNY
// needs the name and "account1", while AUD needs two account fields, address, city, state and
// postcode.
bool WithdrawalForm::isFormComplete() const
{
    const WithdrawalCurrency &c = selected();
    const auto filled = [this](const char *field) { return !trimmed(field).isEmpty(); };
    return filled("name") && filled("account1") && (!c.bankField2Key || filled("account2"))
           && (!c.bankField3Key || filled("account3")) && (!c.needsAddress || filled("address"))
           && (!c.needsCityAndPostal || filled("city")) && (c.postalKey.isEmpty() || filled("postal"))
           && (!c.postcodeKey || filled("postcode"));
}

void WithdrawalForm::selectCurrency(const QString &code)
{
    const auto it = std::find_if(m_currencies.cbegin(), m_currencies.cend(),
                                 [&](const WithdrawalCurrency &c) { return c.code == code; });
    // An unknown code leaves selection, texts and messages untouched.
    if (it == m_currencies.cend())
        return;
    m_selected = static_cast<int>(it - m_currencies.cbegin());
    // The account and address fields mean something else in another currency, so just the name
    // survives the switch.
    const QVariant name = m_values.value(QStringLiteral("name"));
    m_values.clear();
    if (name.isValid())
        m_values.insert(QStringLiteral("name"), name);
    m_errors.clear();
    emit currencyChanged();
    // Needed even if no text was cleared: formComplete depends on the currency too, but is
    // announced through valuesChanged. The signals come last, so listeners see the new state as a
    // whole.
    emit valuesChanged();
    emit errorsChanged();
}

// `pinyin` selects the message for an empty name; the length limit is the same either way.
std::optional<QString> WithdrawalForm::checkName(const QString &text, bool pinyin)
{
    return limited(text, pinyin ? "enterNamePinyin" : "enterAccountHolderName", "nameTooLong", kNameLimit);
}

std::optional<QString> WithdrawalForm::checkBankField(const QString &text)
{
    return limited(text, "enterAccountNumber", "accountNumberTooLong", kAccountLimit);
}

std::optional<QString> WithdrawalForm::checkRequired(const QString &text)
{
    return text.trimmed().isEmpty() ? std::optional<QString>(catalogueText("required")) : std::nullopt;
}

std::optional<QString> WithdrawalForm::checkAddress(const QString &text)
{
    return limited(text, "enterStreetAddress", "addressTooLong", kAddressLimit);
}

std::optional<QString> WithdrawalForm::checkCity(const QString &text)
{
    return limited(text, "enterCity", "cityTooLong", kCityLimit);
}

std::optional<QString> WithdrawalForm::checkPostal(const QString &text)
{
    return limited(text, "enterPostalCode", "postalCodeTooLong", kPostalLimit);
}

bool WithdrawalForm::validate()
{
    const WithdrawalCurrency &c = selected();
    QVariantMap errors;
    const auto check = [&](const char *field, const std::optional<QString> &message) {
        if (message)
            errors.insert(QLatin1String(field), *message);
    };
    check("name", checkName(value(QStringLiteral("name")), c.code == u"CNY"));
    // A single account field has its own message for an empty text and a length limit. With two or
    // three fields, each one is only required to be filled.
    if (c.bankFieldCount() == 1) {
        check("account1", checkBankField(value(QStringLiteral("account1"))));
    } else {
        check("account1", checkRequired(value(QStringLiteral("account1"))));
        check("account2", checkRequired(value(QStringLiteral("account2"))));
        if (c.bankFieldCount() == 3)
            check("account3", checkRequired(value(QStringLiteral("account3"))));
    }
    if (c.needsAddress)
        check("address", checkAddress(value(QStringLiteral("address"))));
    if (c.needsCityAndPostal) {
        check("city", checkCity(value(QStringLiteral("city"))));
        // With a separate postcode, "postal" holds the state, so the messages and limit for postal
        // codes do not apply to it.
        if (c.postcodeKey) {
            check("postal", checkRequired(value(QStringLiteral("postal"))));
            check("postcode", checkRequired(value(QStringLiteral("postcode"))));
        } else {
            check("postal", checkPostal(value(QStringLiteral("postal"))));
        }
    }
    // The whole map is replaced, so messages of fields that are now in order disappear.
    m_errors = errors;
    emit errorsChanged();
    return errors.isEmpty();
}

// Joins the account fields with spaces in field order, so a bank code, branch and account number
// arrive as one text. State and postcode are joined likewise, for example "NSW 2000". Parts the
// currency does not ask for are sent empty.
WithdrawalAccount WithdrawalForm::account() const
{
    const WithdrawalCurrency &c = selected();
    QStringList parts{trimmed("account1")};
    if (c.bankFieldCount() >= 2)
        parts.append(trimmed("account2"));
    if (c.bankFieldCount() == 3)
        parts.append(trimmed("account3"));
    QString post = trimmed("postal");
    if (c.postcodeKey)
        post += QLatin1Char(' ') + trimmed("postcode");
    WithdrawalAccount a;
    a.name = trimmed("name");
    a.account = parts.join(QLatin1Char(' '));
    a.address = c.needsAddress ? trimmed("address") : QString();
    a.city = c.needsCityAndPostal ? trimmed("city") : QString();
    a.post = c.needsCityAndPostal ? post : QString();
    a.targetCurrency = c.code;
    return a;
}

void WithdrawalForm::setSubmitting(bool on)
{
    if (m_submitting == on)
        return;
    m_submitting = on;
    emit submittingChanged();
}

QCoro::Task<> WithdrawalForm::submit()
{
    // The order matters: while a submission runs, or for a currency that is not accepted,
    // validate() is not called and the messages stay as they are.
    if (m_submitting || !isCurrencySupported() || !validate())
        co_return;
    setSubmitting(true);
    // The form may be destroyed while the callback is awaited, and the QPointer then becomes null.
    // The details are copied before the call, so typing in the meantime does not change what is
    // sent.
    QPointer<WithdrawalForm> self(this);
    const WithdrawalAccount details = account();
    if (m_submit) {
        // The callback reports its own failures; one that raises anyway ends
        // here, with no bank detail in the line.
        try {
            // The try block covers both an exception thrown by the call itself and one that the
            // awaited task passes on. After either, the code below still runs and the form can be
            // submitted again.
            auto sent = m_submit(details);
            co_await std::move(sent);
        } catch (const std::exception &e) {
            logCallbackFailure(e.what());
        } catch (...) {
            logCallbackFailure("unknown error");
        }
    }
    if (self)
        self->setSubmitting(false);
}

#include "moc_withdrawalform.cpp"
