/*
 * Builds the fixed table of payout currencies and turns the symbolic keys in its rows into display
 * texts. A row stores table keys such as "bsb"; the label and hint maps translate them to
 * catalogue keys, and AppLocalizations supplies the text when a label or hint is asked for, so the
 * table itself holds no translated text. Postal and postcode keys skip the maps and are resolved
 * in their own methods, while instructions are looked up by currency code. A new currency
 * therefore needs a row in buildTable(), an entry in instructionKeys(), and map entries for any
 * field or hint key not used before.
 */
#include "withdrawalcurrency.h"

#include "applocalizations.h"

#include <QHash>

namespace withdrawalcurrency_detail {

using Opt = std::optional<QString>;

// Fills one row from Latin-1 literals. Account fields must be given without gaps, because
// bankFieldCount() looks at the highest key present: a third key alone would already count as
// three fields. Each key is passed with its hint key, since labels and hints are read separately.
WithdrawalCurrency row(const char *code, const char *name, const char *f1, const char *h1, Opt f2 = {}, Opt h2 = {},
                       Opt f3 = {}, Opt h3 = {})
{
    WithdrawalCurrency c;
    c.code = QString::fromLatin1(code);
    c.name = QString::fromLatin1(name);
    c.bankField1Key = QString::fromLatin1(f1);
    c.bankField1HintKey = QString::fromLatin1(h1);
    c.bankField2Key = std::move(f2);
    c.bankField2HintKey = std::move(h2);
    c.bankField3Key = std::move(f3);
    c.bankField3HintKey = std::move(h3);
    // Every row starts with a single postal field and, from the struct's defaults, with address
    // and city required. Rows that differ are changed afterwards in buildTable().
    c.postalKey = QStringLiteral("postalCode");
    c.postalHintKey = QStringLiteral("enterPostalCode");
    return c;
}

// The order of the rows here is the order all() returns; the form sorts its own copy. The strings
// shared by many rows are made once, and the two rows that deviate from the defaults are prepared
// before the list.
QList<WithdrawalCurrency> buildTable()
{
    const QString account = QStringLiteral("accountNumber"), accountHint = QStringLiteral("accountNumberHint");
    const QString branch = QStringLiteral("branchCode"), branchHint = QStringLiteral("branchCodeHint");

    // AUD splits the postal part in two: the postal field asks for the state, and the optional
    // postcode keys add a second field. It also has its own hint key for the account number, which
    // leads to a different example than the one other currencies show.
    WithdrawalCurrency aud = row("AUD", "Australian Dollar", "bsb", "bsbHint", account, QStringLiteral("accountNumberHintAud"));
    aud.postalKey = QStringLiteral("stateProvince");
    aud.postalHintKey = QStringLiteral("stateHint");
    aud.postcodeKey = QStringLiteral("postcode");
    aud.postcodeHintKey = QStringLiteral("postcodeHint");

    // CNY asks for one account and no address at all. Flags and postal keys have to change
    // together: the form's completeness check tests whether postalKey is empty, while its
    // validation tests needsCityAndPostal. With a key left behind, the form would wait for a field
    // that validate() does not check.
    WithdrawalCurrency cny = row("CNY", "Chinese Yuan", "alipayAccount", "alipayAccountHint");
    cny.needsAddress = false;
    cny.needsCityAndPostal = false;
    cny.postalKey.clear();
    cny.postalHintKey.clear();

    return {
        row("HKD", "Hong Kong Dollar", "bankCode", "bankCodeHint", account, accountHint),
        aud,
        cny,
        row("EUR", "Euro (SEPA)", "iban", "ibanHint"),
        row("GBP", "British Pound", "sortCode", "sortCodeHint", account, accountHint),
        row("USD", "US Dollar", "abaRouting", "abaRoutingHint", account, accountHint),
        row("JPY", "Japanese Yen", "bankCode", "bankCodeHint", branch, branchHint, account, accountHint),
        row("INR", "Indian Rupee", "ifsc", "ifscHint", account, accountHint),
        row("IDR", "Indonesian Rupiah", "bankCode", "bankCodeHint", account, accountHint),
        row("MYR", "Malaysian Ringgit", "swiftCode", "swiftCodeHint", account, accountHint),
        row("THB", "Thai Baht", "bankCode", "bankCodeHint", account, accountHint),
        row("VND", "Vietnamese Dong", "bankCode", "bankCodeHint", branch, branchHint, account, accountHint),
        row("PHP", "Philippine Peso", "bankCode", "bankCodeHint", account, accountHint),
        row("TRY", "Turkish Lira", "iban", "ibanHint"),
        row("PKR", "Pakistani Rupee", "iban", "ibanHint"),
        row("SGD", "Singapore Dollar", "bankCode", "bankCodeHint", account, accountHint),
        row("AED", "UAE Dirham", "iban", "ibanHint"),
        row("MXN", "Mexican Peso", "clabe", "clabeHint"),
        row("CAD", "Canadian Dollar", "institutionNumber", "institutionNumberHint", QStringLiteral("transitNumber"),
            QStringLiteral("transitNumberHint"), account, accountHint),
        row("NZD", "New Zealand Dollar", "accountNumber", "accountNumberHint"),
        row("BDT", "Bangladeshi Taka", "bankCode", "bankCodeHint", branch, branchHint, account, accountHint),
    };
}

// Table key -> catalogue key.
const QHash<QString, QString> &labelKeys()
{
    // Holds the label of every account field key used in buildTable(). Some keys change their name
    // on the way, for example "bsb" becomes "bsbNumber" and "ifsc" becomes "ifscCode". A field key
    // without an entry would be shown raw.
    static const QHash<QString, QString> keys{
        {QStringLiteral("bankCode"), QStringLiteral("bankCode")},
        {QStringLiteral("bsb"), QStringLiteral("bsbNumber")},
        {QStringLiteral("alipayAccount"), QStringLiteral("alipayAccount")},
        {QStringLiteral("iban"), QStringLiteral("iban")},
        {QStringLiteral("sortCode"), QStringLiteral("sortCode")},
        {QStringLiteral("abaRouting"), QStringLiteral("abaRouting")},
        {QStringLiteral("ifsc"), QStringLiteral("ifscCode")},
        {QStringLiteral("swiftCode"), QStringLiteral("swiftBic")},
        {QStringLiteral("clabe"), QStringLiteral("clabe")},
        {QStringLiteral("institutionNumber"), QStringLiteral("institutionNumber")},
        {QStringLiteral("transitNumber"), QStringLiteral("transitNumber")},
        {QStringLiteral("branchCode"), QStringLiteral("branchCode")},
        {QStringLiteral("accountNumber"), QStringLiteral("accountNumber")},
    };
    return keys;
}

// Table hint key to catalogue key, kept apart from the labels because both sides use similar
// names. "alipayAccountHint" is a table key here and leads to "phoneOrEmail", whereas in
// instructionKeys() the same word is a catalogue key.
const QHash<QString, QString> &hintKeys()
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("bankCodeHint"), QStringLiteral("bankCodeExample")},
        {QStringLiteral("bsbHint"), QStringLiteral("bsbExample")},
        {QStringLiteral("alipayAccountHint"), QStringLiteral("phoneOrEmail")},
        {QStringLiteral("ibanHint"), QStringLiteral("ibanExample")},
        {QStringLiteral("sortCodeHint"), QStringLiteral("sortCodeExample")},
        {QStringLiteral("abaRoutingHint"), QStringLiteral("routingNumberHint")},
        {QStringLiteral("ifscHint"), QStringLiteral("ifscExample")},
        {QStringLiteral("swiftCodeHint"), QStringLiteral("swiftExample")},
        {QStringLiteral("clabeHint"), QStringLiteral("clabeHint")},
        {QStringLiteral("institutionNumberHint"), QStringLiteral("threeDigitCode")},
        {QStringLiteral("transitNumberHint"), QStringLiteral("fiveDigitCode")},
        {QStringLiteral("branchCodeHint"), QStringLiteral("branchCodeHint")},
        {QStringLiteral("accountNumberHint"), QStringLiteral("accountNumberExampleLong")},
        {QStringLiteral("accountNumberHintAud"), QStringLiteral("accountNumberExample")},
    };
    return keys;
}

// Currency code to the catalogue key of its instruction. The codes must match those in
// buildTable() exactly, as the lookup is case-sensitive.
const QHash<QString, QString> &instructionKeys()
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("HKD"), QStringLiteral("hongKongBankHint")},
        {QStringLiteral("AUD"), QStringLiteral("australiaBankHint")},
        {QStringLiteral("CNY"), QStringLiteral("alipayAccountHint")},
        {QStringLiteral("EUR"), QStringLiteral("sepaIbanHint")},
        {QStringLiteral("GBP"), QStringLiteral("ukSortCodeHint")},
        {QStringLiteral("USD"), QStringLiteral("usAbaHint")},
        {QStringLiteral("JPY"), QStringLiteral("japanBankHint")},
        {QStringLiteral("INR"), QStringLiteral("indiaIfscHint")},
        {QStringLiteral("IDR"), QStringLiteral("indonesiaBankHint")},
        {QStringLiteral("MYR"), QStringLiteral("swiftBicHint")},
        {QStringLiteral("THB"), QStringLiteral("thailandBankHint")},
        {QStringLiteral("VND"), QStringLiteral("vietnamBankHint")},
        {QStringLiteral("PHP"), QStringLiteral("philippinesBankHint")},
        {QStringLiteral("TRY"), QStringLiteral("turkishIbanHint")},
        {QStringLiteral("PKR"), QStringLiteral("pakistanIbanHint")},
        {QStringLiteral("SGD"), QStringLiteral("singaporeBankHint")},
        {QStringLiteral("AED"), QStringLiteral("uaeIbanHint")},
        {QStringLiteral("MXN"), QStringLiteral("mexicoClabeHint")},
        {QStringLiteral("CAD"), QStringLiteral("canadaBankHint")},
        {QStringLiteral("NZD"), QStringLiteral("newZealandBankHint")},
        {QStringLiteral("BDT"), QStringLiteral("bangladeshBankHint")},
    };
    return keys;
}

// Looks the key up and fetches its text at the time of the call. An unknown key comes back
// unchanged, so a forgotten map entry shows up as a visible key and not as an empty label.
QString catalogueText(const QHash<QString, QString> &keys, const QString &key)
{
    const auto it = keys.constFind(key);
    return it == keys.cend() ? key : AppLocalizations::instance()->textOf(*it);
}

} // namespace withdrawalcurrency_detail

using namespace withdrawalcurrency_detail;

// The table is built on the first call and lives until the program ends, so references and
// pointers to its rows stay valid. Initialising a local static is thread-safe in C++.
const QList<WithdrawalCurrency> &WithdrawalCurrency::all()
{
    static const QList<WithdrawalCurrency> table = buildTable();
    return table;
}

// Scans the table in order. The result points into the shared table and must not be deleted; "aud"
// finds nothing because the stored codes are upper case.
const WithdrawalCurrency *WithdrawalCurrency::find(const QString &code)
{
    for (const WithdrawalCurrency &c : all()) {
        if (c.code == code)
            return &c;
    }
    return nullptr;
}

QString WithdrawalCurrency::bankFieldLabel(const QString &fieldKey)
{
    return catalogueText(labelKeys(), fieldKey);
}

QString WithdrawalCurrency::bankFieldHint(const QString &hintKey)
{
    return catalogueText(hintKeys(), hintKey);
}

// Picks the key by field number, then translates it. For AUD, field 1 gives the text for "bsb",
// field 2 the one for "accountNumber", and field 3 none because the row has no third key. Numbers
// outside 1 to 3 give none too.
std::optional<QString> WithdrawalCurrency::bankFieldLabelAt(int field) const
{
    const std::optional<QString> key = field == 1 ? std::optional<QString>(bankField1Key)
                                       : field == 2 ? bankField2Key
                                       : field == 3 ? bankField3Key
                                                    : std::nullopt;
    return key ? std::optional<QString>(bankFieldLabel(*key)) : std::nullopt;
}

// Mirrors bankFieldLabelAt() with the hint keys; both must use the same numbering, or a field
// would show another field's example.
std::optional<QString> WithdrawalCurrency::bankFieldHintAt(int field) const
{
    const std::optional<QString> key = field == 1 ? std::optional<QString>(bankField1HintKey)
                                       : field == 2 ? bankField2HintKey
                                       : field == 3 ? bankField3HintKey
                                                    : std::nullopt;
    return key ? std::optional<QString>(bankFieldHint(*key)) : std::nullopt;
}

// Knows just the two postal keys that buildTable() assigns. Without a postal field, as for CNY,
// the label is empty; any other key is returned as it is.
QString WithdrawalCurrency::postalLabel() const
{
    if (postalKey.isEmpty())
        return QString();
    if (postalKey == u"postalCode")
        return AppLocalizations::instance()->textOf(QStringLiteral("postalCode"));
    // The table key and the catalogue key differ here: "stateProvince" shows the text stored under
    // "state".
    if (postalKey == u"stateProvince")
        return AppLocalizations::instance()->textOf(QStringLiteral("state"));
    return postalKey;
}

// Follows the same steps as postalLabel(), so a new postal key needs a branch in both methods.
QString WithdrawalCurrency::postalHint() const
{
    if (postalHintKey.isEmpty())
        return QString();
    if (postalHintKey == u"enterPostalCode")
        return AppLocalizations::instance()->textOf(QStringLiteral("enterPostalCode"));
    if (postalHintKey == u"stateHint")
        return AppLocalizations::instance()->textOf(QStringLiteral("stateExample"));
    return postalHintKey;
}

// None means that the currency has no second postal field, which is the case for every row but
// AUD. The form turns none into an empty string for QML.
std::optional<QString> WithdrawalCurrency::postcodeLabel() const
{
    if (!postcodeKey)
        return std::nullopt;
    return *postcodeKey == u"postcode" ? AppLocalizations::instance()->textOf(QStringLiteral("postcode")) : *postcodeKey;
}

std::optional<QString> WithdrawalCurrency::postcodeHint() const
{
    if (!postcodeHintKey)
        return std::nullopt;
    return *postcodeHintKey == u"postcodeHint" ? AppLocalizations::instance()->textOf(QStringLiteral("amountExample"))
                                              : *postcodeHintKey;
}

QString WithdrawalCurrency::instructions() const
{
    return instructionsFor(code);
}

// Unlike field labels, an unknown code yields an empty text and not the code itself. Both calls of
// instructionKeys() return the same static map, which makes comparing the two iterators valid.
QString WithdrawalCurrency::instructionsFor(const QString &code)
{
    const auto it = instructionKeys().constFind(code);
    return it == instructionKeys().cend() ? QString() : AppLocalizations::instance()->textOf(*it);
}
