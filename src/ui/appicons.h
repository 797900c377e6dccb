#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QFont;

// One glyph of the icon font: a code point in one of its three styles.
struct IconGlyph
{
    Q_GADGET
    QML_VALUE_TYPE(iconGlyph)
    /// The glyph's code point in the icon font.
    Q_PROPERTY(uint codePoint MEMBER codePoint)
    /// The font style: 0 solid, 1 regular, 2 brands.
    Q_PROPERTY(int style READ styleIndex)
    /// The glyph as text, to draw with `family` and `weight`.
    Q_PROPERTY(QString text READ text)
    /// The font family of the glyph's style.
    Q_PROPERTY(QString family READ family)
    /// The font weight of the glyph's style (a QFont::Weight).
    Q_PROPERTY(int weight READ weight)
    /// False for the empty glyph (code point 0).
    Q_PROPERTY(bool valid READ isValid)
public:
    enum class Style { solid, regular, brands };

    char32_t codePoint = 0;
    Style style = Style::solid;

    int styleIndex() const { return static_cast<int>(style); }
    bool isValid() const { return codePoint != 0; }
    QString text() const;
    QString family() const;
    int weight() const; // QFont::Weight
    // A font that draws this glyph at `pixelSize`.
    QFont font(double pixelSize) const;

    bool operator==(const IconGlyph &) const = default;
};

// The icons the screens draw, by role, and the app-wide currency codes and
// prefixes that price texts use. Glyphs come from the bundled icon font
// (solid, regular and brands styles); loadFonts() registers it once.
class AppIcons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

/// Each icon below is a constant glyph property of that name.
#define LUMVAREN_ICON(name) Q_PROPERTY(IconGlyph name READ name CONSTANT)
    // Messages and states
    LUMVAREN_ICON(success)
    LUMVAREN_ICON(error)
    LUMVAREN_ICON(warning)
    LUMVAREN_ICON(info)
    LUMVAREN_ICON(check)
    LUMVAREN_ICON(close)
    LUMVAREN_ICON(membershipActive)
    LUMVAREN_ICON(membershipTrial)
    LUMVAREN_ICON(membershipExpired)
    LUMVAREN_ICON(membershipState)
    LUMVAREN_ICON(membershipCard)
    LUMVAREN_ICON(bonusCard)
    LUMVAREN_ICON(zoneSelected)
    // Navigation and actions
    LUMVAREN_ICON(chevronDown)
    LUMVAREN_ICON(chevronRight)
    LUMVAREN_ICON(arrowLeft)
    LUMVAREN_ICON(signIn)
    LUMVAREN_ICON(refresh)
    LUMVAREN_ICON(copy)
    LUMVAREN_ICON(link)
    LUMVAREN_ICON(withdraw)
    LUMVAREN_ICON(send)
    LUMVAREN_ICON(trash)
    LUMVAREN_ICON(document)
    LUMVAREN_ICON(privacy)
    LUMVAREN_ICON(language)
    LUMVAREN_ICON(lightTheme)
    LUMVAREN_ICON(darkTheme)
    LUMVAREN_ICON(lock)
    // Account and forms
    LUMVAREN_ICON(user)
    LUMVAREN_ICON(email)
    LUMVAREN_ICON(password)
    LUMVAREN_ICON(showPassword)
    LUMVAREN_ICON(hidePassword)
    LUMVAREN_ICON(key)
    LUMVAREN_ICON(calendar)
    LUMVAREN_ICON(userGroup)
    LUMVAREN_ICON(address)
    // Devices and zones
    LUMVAREN_ICON(windows)
    LUMVAREN_ICON(android)
    LUMVAREN_ICON(laptop)
    LUMVAREN_ICON(desktop)
    LUMVAREN_ICON(mobile)
    LUMVAREN_ICON(mobileButton)
    LUMVAREN_ICON(tablet)
    LUMVAREN_ICON(computer)
    LUMVAREN_ICON(smartZone)
    LUMVAREN_ICON(unselectedZone)
    // Shop, orders, wallet and referral
    LUMVAREN_ICON(tag)
    LUMVAREN_ICON(orderSummary)
    LUMVAREN_ICON(gift)
    LUMVAREN_ICON(credit)
    LUMVAREN_ICON(debit)
    LUMVAREN_ICON(cart)
    LUMVAREN_ICON(receipt)
    LUMVAREN_ICON(plus)
    LUMVAREN_ICON(minus)
    LUMVAREN_ICON(wallet)
    LUMVAREN_ICON(creditCard)
    LUMVAREN_ICON(bank)
    LUMVAREN_ICON(medal)
    LUMVAREN_ICON(users)
    LUMVAREN_ICON(userPlus)
    LUMVAREN_ICON(dollar)
    LUMVAREN_ICON(earth)
    LUMVAREN_ICON(handshake)
    LUMVAREN_ICON(peopleGroup)
    LUMVAREN_ICON(headset)
    LUMVAREN_ICON(question)
    LUMVAREN_ICON(hourglass)
    LUMVAREN_ICON(circleDot)
    LUMVAREN_ICON(clock)
    // Payment methods and share targets
    LUMVAREN_ICON(visa)
    LUMVAREN_ICON(ccVisa)
    LUMVAREN_ICON(mastercard)
    LUMVAREN_ICON(amex)
    LUMVAREN_ICON(discover)
    LUMVAREN_ICON(dinersClub)
    LUMVAREN_ICON(applePay)
    LUMVAREN_ICON(wechatPay)
    LUMVAREN_ICON(alipay)
    LUMVAREN_ICON(afterpayClearpay)
    LUMVAREN_ICON(klarna)
    LUMVAREN_ICON(zip)
    LUMVAREN_ICON(whatsapp)
    LUMVAREN_ICON(telegram)
#undef LUMVAREN_ICON

    /// Code of the main currency ("AUD").
    Q_PROPERTY(QString currencyCode READ currencyCode NOTIFY currencyChanged)
    /// Code of the second currency ("USD").
    Q_PROPERTY(QString secondaryCurrencyCode READ secondaryCurrencyCode NOTIFY currencyChanged)
    /// Written before amounts in the main currency ("A$").
    Q_PROPERTY(QString currencyPrefix READ currencyPrefix NOTIFY currencyChanged)
    /// Written before amounts in the second currency ("US$").
    Q_PROPERTY(QString secondaryCurrencyPrefix READ secondaryCurrencyPrefix NOTIFY currencyChanged)
    /// Every icon constant by name, for the gallery and the font check.
    Q_PROPERTY(QVariantMap all READ allVariant CONSTANT)

public:
    // No default constructor: QML then takes the process-wide instance from
    // create() instead of making one of its own.
    explicit AppIcons(QObject *parent) : QObject(parent) {}

    static AppIcons *instance();
    static AppIcons *create(QQmlEngine *, QJSEngine *);
    // Registers the three icon fonts with the application; safe to call again.
    // The text families follow the language from then on (TextFonts).
    // False when a font could not be loaded. Call it before the first QML
    // view loads: an icon drawn earlier logs a warning.
    static bool loadFonts();
    // Registers the three icon fonts only (once; the first answer is kept).
    static bool registerFonts();

#define LUMVAREN_ICON_GETTER(name) IconGlyph name() const;
    LUMVAREN_ICON_GETTER(success) LUMVAREN_ICON_GETTER(error) LUMVAREN_ICON_GETTER(warning)
    LUMVAREN_ICON_GETTER(info) LUMVAREN_ICON_GETTER(check) LUMVAREN_ICON_GETTER(close)
    LUMVAREN_ICON_GETTER(membershipActive) LUMVAREN_ICON_GETTER(membershipTrial)
    LUMVAREN_ICON_GETTER(membershipExpired) LUMVAREN_ICON_GETTER(membershipState)
    LUMVAREN_ICON_GETTER(membershipCard) LUMVAREN_ICON_GETTER(bonusCard) LUMVAREN_ICON_GETTER(zoneSelected)
    LUMVAREN_ICON_GETTER(chevronDown) LUMVAREN_ICON_GETTER(chevronRight) LUMVAREN_ICON_GETTER(arrowLeft)
    LUMVAREN_ICON_GETTER(signIn) LUMVAREN_ICON_GETTER(refresh) LUMVAREN_ICON_GETTER(copy)
    LUMVAREN_ICON_GETTER(link) LUMVAREN_ICON_GETTER(withdraw) LUMVAREN_ICON_GETTER(send)
    LUMVAREN_ICON_GETTER(trash) LUMVAREN_ICON_GETTER(document) LUMVAREN_ICON_GETTER(privacy)
    LUMVAREN_ICON_GETTER(language) LUMVAREN_ICON_GETTER(lightTheme) LUMVAREN_ICON_GETTER(darkTheme)
    LUMVAREN_ICON_GETTER(lock) LUMVAREN_ICON_GETTER(user) LUMVAREN_ICON_GETTER(email)
    LUMVAREN_ICON_GETTER(password) LUMVAREN_ICON_GETTER(showPassword) LUMVAREN_ICON_GETTER(hidePassword)
    LUMVAREN_ICON_GETTER(key) LUMVAREN_ICON_GETTER(calendar) LUMVAREN_ICON_GETTER(userGroup)
    LUMVAREN_ICON_GETTER(address) LUMVAREN_ICON_GETTER(windows) LUMVAREN_ICON_GETTER(android)
    LUMVAREN_ICON_GETTER(laptop) LUMVAREN_ICON_GETTER(desktop) LUMVAREN_ICON_GETTER(mobile)
    LUMVAREN_ICON_GETTER(mobileButton) LUMVAREN_ICON_GETTER(tablet) LUMVAREN_ICON_GETTER(computer)
    LUMVAREN_ICON_GETTER(smartZone) LUMVAREN_ICON_GETTER(unselectedZone) LUMVAREN_ICON_GETTER(tag)
    LUMVAREN_ICON_GETTER(orderSummary) LUMVAREN_ICON_GETTER(gift) LUMVAREN_ICON_GETTER(credit)
    LUMVAREN_ICON_GETTER(debit) LUMVAREN_ICON_GETTER(cart) LUMVAREN_ICON_GETTER(receipt)
    LUMVAREN_ICON_GETTER(plus) LUMVAREN_ICON_GETTER(minus) LUMVAREN_ICON_GETTER(wallet)
    LUMVAREN_ICON_GETTER(creditCard) LUMVAREN_ICON_GETTER(bank) LUMVAREN_ICON_GETTER(medal)
    LUMVAREN_ICON_GETTER(users) LUMVAREN_ICON_GETTER(userPlus) LUMVAREN_ICON_GETTER(dollar)
    LUMVAREN_ICON_GETTER(earth) LUMVAREN_ICON_GETTER(handshake) LUMVAREN_ICON_GETTER(peopleGroup)
    LUMVAREN_ICON_GETTER(headset) LUMVAREN_ICON_GETTER(question) LUMVAREN_ICON_GETTER(hourglass)
    LUMVAREN_ICON_GETTER(circleDot) LUMVAREN_ICON_GETTER(clock) LUMVAREN_ICON_GETTER(visa)
    LUMVAREN_ICON_GETTER(ccVisa) LUMVAREN_ICON_GETTER(mastercard) LUMVAREN_ICON_GETTER(amex)
    LUMVAREN_ICON_GETTER(discover) LUMVAREN_ICON_GETTER(dinersClub) LUMVAREN_ICON_GETTER(applePay)
    LUMVAREN_ICON_GETTER(wechatPay) LUMVAREN_ICON_GETTER(alipay) LUMVAREN_ICON_GETTER(afterpayClearpay)
    LUMVAREN_ICON_GETTER(klarna) LUMVAREN_ICON_GETTER(zip) LUMVAREN_ICON_GETTER(whatsapp)
    LUMVAREN_ICON_GETTER(telegram)
#undef LUMVAREN_ICON_GETTER

    // Every icon constant by its property name.
    static QList<std::pair<QString, IconGlyph>> allIcons();
    QVariantMap allVariant() const;

    QString currencyCode() const { return m_currencyCode; }
    QString secondaryCurrencyCode() const { return m_secondaryCurrencyCode; }
    QString currencyPrefix() const { return m_currencyPrefix; }
    QString secondaryCurrencyPrefix() const { return m_secondaryCurrencyPrefix; }

    // The prefix for amounts in a currency whose catalogue code is `code`:
    // the trimmed code and a blank when it is non-empty and not `plain`,
    // else `fallback`.
    static QString prefixFor(const QString &code, const QString &fallback, const QString &plain);
    // Takes the two codes from the current catalogue (empty: the defaults
    // "AUD" and "USD") and recomputes both prefixes.
    Q_INVOKABLE void setCurrencyCodes(const QString &mainCode, const QString &secondaryCode);

signals:
    void currencyChanged();

private:
    QString m_currencyCode = QStringLiteral("AUD");
    QString m_secondaryCurrencyCode = QStringLiteral("USD");
    QString m_currencyPrefix = QStringLiteral("A$");
    QString m_secondaryCurrencyPrefix = QStringLiteral("US$");
};
