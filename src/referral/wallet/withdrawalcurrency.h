#pragma once

#include <QList>
#include <QString>

#include <optional>

// One payout currency of the withdrawal form: which account fields it asks
// for and under which keys their labels, hints and instructions are found.
// The table is built in; the backend only says which codes it accepts.
struct WithdrawalCurrency
{
    QString code; // ISO 4217, sent as the withdrawal's target currency
    QString name; // English name, shown after the code and " - "
    bool needsAddress = true;
    bool needsCityAndPostal = true;
    QString bankField1Key;
    QString bankField1HintKey;
    std::optional<QString> bankField2Key;
    std::optional<QString> bankField2HintKey;
    std::optional<QString> bankField3Key;
    std::optional<QString> bankField3HintKey;
    QString postalKey;     // empty only without a postal field
    QString postalHintKey; // empty only without a postal field
    std::optional<QString> postcodeKey;
    std::optional<QString> postcodeHintKey;

    // The 21 rows in table order.
    static const QList<WithdrawalCurrency> &all();
    // The row of `code` (compared exactly), or none.
    static const WithdrawalCurrency *find(const QString &code);

    // 1, 2 or 3.
    int bankFieldCount() const { return bankField3Key ? 3 : bankField2Key ? 2 : 1; }
    // "HKD - Hong Kong Dollar".
    QString displayText() const { return code + QStringLiteral(" - ") + name; }

    // Catalogue texts of the current language. A key the tables do not know
    // is returned as it is.
    static QString bankFieldLabel(const QString &fieldKey);
    static QString bankFieldHint(const QString &hintKey);
    // Labels and hints of account field 1 to 3 (none for a field the row lacks).
    std::optional<QString> bankFieldLabelAt(int field) const;
    std::optional<QString> bankFieldHintAt(int field) const;
    QString postalLabel() const;
    QString postalHint() const;
    std::optional<QString> postcodeLabel() const;
    std::optional<QString> postcodeHint() const;
    // The instruction above the fields; empty for a code without one.
    QString instructions() const;
    static QString instructionsFor(const QString &code);
};
