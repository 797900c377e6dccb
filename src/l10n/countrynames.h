#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;
class QQmlEngine;
class QJSEngine;

// Flags and names of countries for the zones the client lists. A zone names
// its country by an ISO 3166-1 alpha-2 code in any case, by "UK", or by an
// English country name or alias ("United States", "Great Britain",
// "Türkiye", "Turkey"); the other operations first reduce it to a code.
//
// C++ calls the static operations with a locale tag; CountryNames::instance()
// holds the tag of the interface's language. QML reads the singleton
// CountryNames of Lumvaren.L10n, the same object; a binding that should
// follow a language switch passes the tag:
//   text: CountryNames.flag(zone) + " " + CountryNames.name(zone, CountryNames.localeTag)
class CountryNames : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// The interface's language as a locale tag ("en", "zh-SG"): the one names are given in.
    Q_PROPERTY(QString localeTag READ localeTag NOTIFY localeTagChanged)

public:
    // The process-wide instance, following AppLocalizations::instance().
    static CountryNames *instance();
    // The QML singleton: the process-wide instance.
    static CountryNames *create(QQmlEngine *, QJSEngine *);

    // The ISO code the text names ("us", " US ", "UK", "United States",
    // "Great Britain", "Türkiye" and "Turkey" give US, GB or TR), or the text
    // trimmed and upper-cased when it names none ("XK", "AUTO", "USA").
    static QString normalizeCode(QStringView text);
    // The flag of the code the text names: its two regional indicator
    // symbols when the code is two letters A-Z (also codes outside ISO, such
    // as XK), otherwise the white flag.
    static QString flagEmoji(QStringView text);
    // The name of the country in the tag's language ("de-DE", "zh-SG",
    // "zh_Hant_TW"; English for a language without names), or the text
    // unchanged when it names no ISO country. Hong Kong and Macao go by their
    // short names.
    static QString localizedName(const QString &text, QStringView localeTag);
    // The language of a locale tag, in lower case ("zh" for "zh_Hant_TW").
    static QString languageOf(QStringView localeTag);
    // Whether the code is one of the 249 officially assigned ISO 3166-1 codes.
    static bool isKnownCode(QStringView code);

    QString localeTag() const { return m_localeTag; }

    // For QML: flagEmoji, localizedName (in the interface's language when the
    // tag is empty) and normalizeCode.
    Q_INVOKABLE QString flag(const QString &text) const;
    Q_INVOKABLE QString name(const QString &text, const QString &localeTag = QString()) const;
    Q_INVOKABLE QString code(const QString &text) const;

signals:
    void localeTagChanged();

private:
    explicit CountryNames(AppLocalizations *localizations);
    void followLanguage();

    AppLocalizations *m_localizations;
    QString m_localeTag;
};
