/*
 * Maps icon names to glyphs of three icon fonts and registers those fonts with the application.
 * The kIcons table is the single source: the named accessors search it through find, while
 * allIcons and allVariant export it whole. An IconGlyph then supplies the character, family and
 * weight that a view needs to draw it, which works only once registerFonts or loadFonts has run.
 * The shared AppIcons object also holds the currency prefixes, which change through
 * setCurrencyCodes and are announced by one signal.
 */
#include "appicons.h"
#include "logcategories.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QResource>

#include <utility>

#include "textfonts.h"

namespace {

using Style = IconGlyph::Style;

constexpr IconGlyph glyph(char32_t codePoint, Style style)
{
    return IconGlyph{codePoint, style};
}

// Property name, glyph. Several roles share a glyph.
struct Entry
{
    // Must be spelled exactly as the accessor passes it to find; the comparison is case-sensitive.
    const char *name;
    IconGlyph glyph;
};

// The row order is the order of allIcons. Names should stay unique: for a repeated one, find would
// return the first row while the map of allVariant would keep the last. The style has to name the
// font that holds the code point, since font() does not fall back to another one. A few rows use
// ordinary characters, such as 0x0024 for the dollar sign.
constexpr Entry kIcons[] = {
    {"success", glyph(0xF058, Style::regular)},
    {"error", glyph(0xF06A, Style::solid)},
    {"warning", glyph(0xF071, Style::solid)},
    {"info", glyph(0xF05A, Style::solid)},
    {"check", glyph(0xF00C, Style::solid)},
    {"close", glyph(0xF00D, Style::solid)},
    {"membershipActive", glyph(0xF058, Style::regular)},
    {"membershipTrial", glyph(0xF1DA, Style::solid)},
    {"membershipExpired", glyph(0xF057, Style::regular)},
    {"membershipState", glyph(0xF2C2, Style::regular)},
    {"membershipCard", glyph(0xF0AA, Style::solid)},
    {"bonusCard", glyph(0xF0A9, Style::solid)},
    {"zoneSelected", glyph(0xF058, Style::regular)},
    {"chevronDown", glyph(0xF078, Style::solid)},
    {"chevronRight", glyph(0xF054, Style::solid)},
    {"arrowLeft", glyph(0xF060, Style::solid)},
    {"signIn", glyph(0xF2F6, Style::solid)},
    {"refresh", glyph(0xF021, Style::solid)},
    {"copy", glyph(0xF0C5, Style::regular)},
    {"link", glyph(0xF0C1, Style::solid)},
    {"withdraw", glyph(0xF062, Style::solid)},
    {"send", glyph(0xF1D8, Style::regular)},
    {"trash", glyph(0xF1F8, Style::solid)},
    {"document", glyph(0xF15C, Style::regular)},
    {"privacy", glyph(0xF3ED, Style::solid)},
    {"language", glyph(0xF1AB, Style::solid)},
    {"lightTheme", glyph(0xF185, Style::regular)},
    {"darkTheme", glyph(0xF186, Style::regular)},
    {"lock", glyph(0xF023, Style::solid)},
    {"user", glyph(0xF007, Style::regular)},
    {"email", glyph(0xF0E0, Style::regular)},
    {"password", glyph(0xF023, Style::solid)},
    {"showPassword", glyph(0xF06E, Style::regular)},
    {"hidePassword", glyph(0xF070, Style::regular)},
    {"key", glyph(0xF084, Style::solid)},
    {"calendar", glyph(0xF073, Style::regular)},
    {"userGroup", glyph(0xF500, Style::solid)},
    {"address", glyph(0xF3C5, Style::solid)},
    {"windows", glyph(0xF17A, Style::brands)},
    {"android", glyph(0xF17B, Style::brands)},
    {"laptop", glyph(0xF109, Style::solid)},
    {"desktop", glyph(0xF390, Style::solid)},
    {"mobile", glyph(0xF3CF, Style::solid)},
    {"mobileButton", glyph(0xF3CD, Style::solid)},
    {"tablet", glyph(0xF3FB, Style::solid)},
    {"computer", glyph(0xE4E5, Style::solid)},
    {"smartZone", glyph(0xE2CA, Style::solid)},
    {"unselectedZone", glyph(0xF111, Style::regular)},
    {"tag", glyph(0xF02B, Style::solid)},
    {"orderSummary", glyph(0xF290, Style::solid)},
    {"gift", glyph(0xF06B, Style::solid)},
    {"credit", glyph(0xF055, Style::solid)},
    {"debit", glyph(0xF056, Style::solid)},
    {"cart", glyph(0xF07A, Style::solid)},
    {"receipt", glyph(0xF543, Style::solid)},
    {"plus", glyph(0x002B, Style::solid)},
    {"minus", glyph(0xF068, Style::solid)},
    {"wallet", glyph(0xF555, Style::solid)},
    {"creditCard", glyph(0xF09D, Style::regular)},
    {"bank", glyph(0xF19C, Style::solid)},
    {"medal", glyph(0xF5A2, Style::solid)},
    {"users", glyph(0xF0C0, Style::solid)},
    {"userPlus", glyph(0xF234, Style::solid)},
    {"dollar", glyph(0x0024, Style::solid)},
    {"earth", glyph(0xF57D, Style::solid)},
    {"handshake", glyph(0xF2B5, Style::regular)},
    {"peopleGroup", glyph(0xE533, Style::solid)},
    {"headset", glyph(0xF590, Style::solid)},
    {"question", glyph(0xF059, Style::regular)},
    {"hourglass", glyph(0xF252, Style::regular)},
    {"circleDot", glyph(0xF192, Style::regular)},
    {"clock", glyph(0xF017, Style::regular)},
    {"visa", glyph(0xF1F0, Style::brands)},
    {"ccVisa", glyph(0xF1F0, Style::brands)},
    {"mastercard", glyph(0xF1F1, Style::brands)},
    {"amex", glyph(0xF1F3, Style::brands)},
    {"discover", glyph(0xF1F2, Style::brands)},
    {"dinersClub", glyph(0xF24C, Style::brands)},
    {"applePay", glyph(0xF416, Style::brands)},
    {"wechatPay", glyph(0xF1D7, Style::brands)},
    {"alipay", glyph(0xF642, Style::brands)},
    {"afterpayClearpay", glyph(0x0041, Style::solid)},
    {"klarna", glyph(0x004B, Style::solid)},
    {"zip", glyph(0x005A, Style::solid)},
    {"whatsapp", glyph(0xF232, Style::brands)},
    {"telegram", glyph(0xF2C6, Style::brands)},
};

// Set once the three icon fonts are registered with the application.
bool g_fontsRegistered = false;

// Walks the table on each call and compares the text of the names, not their pointers. An unknown
// name gives a default-constructed glyph without a log line, so a misspelled name in an accessor
// shows up only where the icon is drawn.
IconGlyph find(const char *name)
{
    for (const Entry &e : kIcons) {
        if (qstrcmp(e.name, name) == 0)
            return e.glyph;
    }
    return {};
}

} // namespace

QString IconGlyph::text() const
{
    // Code point 0 means no glyph and gives an empty string. fromUcs4 would also turn a code point
    // above 0xFFFF into the surrogate pair that QString needs.
    return codePoint ? QString::fromUcs4(&codePoint, 1) : QString();
}

QString IconGlyph::family() const
{
    // Text laid out in an icon family that is not registered yet makes
    // fontconfig search every system font for the glyphs, for tens of
    // milliseconds; the program registers the fonts before its first view.
    static bool warned = false;
    // The exchange runs only while the fonts are unregistered, and it sets the flag as it reads
    // it, so the warning appears at most once for all glyphs together. The family name is returned
    // either way.
    if (!g_fontsRegistered && !std::exchange(warned, true))
        qCWarning(lcUi).noquote() << "[AppIcons] an icon was drawn before the icon fonts were registered";
    // Solid and regular share one family name, so the weight alone tells them apart; a caller that
    // uses family() must apply weight() too.
    return style == Style::brands ? QStringLiteral("Font Awesome 6 Brands")
                                  : QStringLiteral("Font Awesome 6 Free");
}

int IconGlyph::weight() const
{
    // Black selects the solid face; regular and brands both use the normal weight.
    return style == Style::solid ? QFont::Black : QFont::Normal;
}

QFont IconGlyph::font(double pixelSize) const
{
    QFont f(family());
    f.setWeight(static_cast<QFont::Weight>(weight()));
    // Qt accepts only pixel sizes above zero, so a size of 0.3, which rounds to 0, is raised to 1;
    // 13.6 becomes 14.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // Keeps Qt from taking a missing glyph out of some other font, where the same code point may
    // show a different picture.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

// Builds the one shared object on the first call. It has no parent, and nothing here deletes it.
AppIcons *AppIcons::instance()
{
    static AppIcons *icons = [] {
        auto *i = new AppIcons(nullptr);
        // Without this the QML engine could take ownership of the object and collect it while C++
        // code still holds the pointer.
        QQmlEngine::setObjectOwnership(i, QQmlEngine::CppOwnership);
        return i;
    }();
    return icons;
}

// The factory form that QML uses for a singleton. Both engine arguments are ignored, so each
// engine gets the same object as C++ callers of instance(), including its currency prefixes.
AppIcons *AppIcons::create(QQmlEngine *, QJSEngine *)
{
    return instance();
}

namespace {

// A font's bytes straight from the program's resources (no copy when stored
// uncompressed). Registered from memory, the font is not read again for each
// face the text engine opens, as a font registered by its resource path is.
QByteArray resourceFontData(const QString &path)
{
    const QResource resource(path);
    // A missing resource gives an empty array, so the failure is reported by registerIconFonts,
    // which knows what was being loaded.
    if (!resource.isValid())
        return {};
    // The array made here only points at the resource's memory, so that resource has to stay
    // registered for as long as the font may be read. A compressed resource is unpacked into an
    // array that owns its bytes.
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
    return resource.uncompressedData();
}

// Tries all three files even after one fails, so a single bad font does not take the icons of the
// others with it. The result is true only when every file was accepted.
bool registerIconFonts()
{
    bool ok = true;
    for (const char *file : {"fa-solid-900.ttf", "fa-regular-400.ttf", "fa-brands-400.ttf"}) {
        const QString path = QStringLiteral(":/Lumvaren/Ui/fonts/") + QLatin1String(file);
        // A negative id is Qt's sign of failure. Valid ids are not kept, so the fonts cannot be
        // removed one by one later.
        if (QFontDatabase::addApplicationFontFromData(resourceFontData(path)) < 0) {
            qCWarning(lcUi).noquote() << "[AppIcons] icon font not loaded:" << path;
            ok = false;
        }
    }
    return ok;
}

} // namespace

// Does its work on the first call only; later calls return the stored result, so a failed load is
// not tried again. The font database needs the QGuiApplication, which must therefore exist before
// the first call.
bool AppIcons::registerFonts()
{
    static const bool registered = [] {
        const bool ok = registerIconFonts();
        // Set even when a font failed, because the warning in family() is about drawing too early;
        // a failed file has already been logged by its path.
        g_fontsRegistered = true;
        return ok;
    }();
    return registered;
}

// Also runs once, and adds the text fonts to the icon fonts. A program may call registerFonts
// earlier, as its stored result keeps the icon fonts from being added twice. The returned value
// speaks for the icon fonts alone; the outcome of followLanguage does not enter it.
bool AppIcons::loadFonts()
{
    static const bool loaded = [] {
        const bool ok = registerFonts();
        TextFonts::followLanguage();
        return ok;
    }();
    return loaded;
}

// This and the accessors that follow tie a property to its table row by name alone, and nothing
// checks the pair at compile time. Renaming a row means changing the string here as well, and a
// new icon needs both a row and an accessor. Each read searches the table again, so a result is
// never stale but costs a short scan.
IconGlyph AppIcons::success() const { return find("success"); }
IconGlyph AppIcons::error() const { return find("error"); }
IconGlyph AppIcons::warning() const { return find("warning"); }
IconGlyph AppIcons::info() const { return find("info"); }
IconGlyph AppIcons::check() const { return find("check"); }
IconGlyph AppIcons::close() const { return find("close"); }
// Draws the same glyph as success and zoneSelected, but from its own row, so one role can get a
// new picture without touching the others.
IconGlyph AppIcons::membershipActive() const { return find("membershipActive"); }
IconGlyph AppIcons::membershipTrial() const { return find("membershipTrial"); }
IconGlyph AppIcons::membershipExpired() const { return find("membershipExpired"); }
IconGlyph AppIcons::membershipState() const { return find("membershipState"); }
IconGlyph AppIcons::membershipCard() const { return find("membershipCard"); }
IconGlyph AppIcons::bonusCard() const { return find("bonusCard"); }
IconGlyph AppIcons::zoneSelected() const { return find("zoneSelected"); }
IconGlyph AppIcons::chevronDown() const { return find("chevronDown"); }
IconGlyph AppIcons::chevronRight() const { return find("chevronRight"); }
IconGlyph AppIcons::arrowLeft() const { return find("arrowLeft"); }
IconGlyph AppIcons::signIn() const { return find("signIn"); }
IconGlyph AppIcons::refresh() const { return find("refresh"); }
IconGlyph AppIcons::copy() const { return find("copy"); }
IconGlyph AppIcons::link() const { return find("link"); }
IconGlyph AppIcons::withdraw() const { return find("withdraw"); }
IconGlyph AppIcons::send() const { return find("send"); }
IconGlyph AppIcons::trash() const { return find("trash"); }
IconGlyph AppIcons::document() const { return find("document"); }
IconGlyph AppIcons::privacy() const { return find("privacy"); }
IconGlyph AppIcons::language() const { return find("language"); }
IconGlyph AppIcons::lightTheme() const { return find("lightTheme"); }
IconGlyph AppIcons::darkTheme() const { return find("darkTheme"); }
IconGlyph AppIcons::lock() const { return find("lock"); }
IconGlyph AppIcons::user() const { return find("user"); }
IconGlyph AppIcons::email() const { return find("email"); }
// Has the same glyph as lock, again through a separate row.
IconGlyph AppIcons::password() const { return find("password"); }
IconGlyph AppIcons::showPassword() const { return find("showPassword"); }
IconGlyph AppIcons::hidePassword() const { return find("hidePassword"); }
IconGlyph AppIcons::key() const { return find("key"); }
IconGlyph AppIcons::calendar() const { return find("calendar"); }
IconGlyph AppIcons::userGroup() const { return find("userGroup"); }
IconGlyph AppIcons::address() const { return find("address"); }
IconGlyph AppIcons::windows() const { return find("windows"); }
IconGlyph AppIcons::android() const { return find("android"); }
IconGlyph AppIcons::laptop() const { return find("laptop"); }
IconGlyph AppIcons::desktop() const { return find("desktop"); }
IconGlyph AppIcons::mobile() const { return find("mobile"); }
IconGlyph AppIcons::mobileButton() const { return find("mobileButton"); }
IconGlyph AppIcons::tablet() const { return find("tablet"); }
IconGlyph AppIcons::computer() const { return find("computer"); }
IconGlyph AppIcons::smartZone() const { return find("smartZone"); }
IconGlyph AppIcons::unselectedZone() const { return find("unselectedZone"); }
IconGlyph AppIcons::tag() const { return find("tag"); }
IconGlyph AppIcons::orderSummary() const { return find("orderSummary"); }
IconGlyph AppIcons::gift() const { return find("gift"); }
IconGlyph AppIcons::credit() const { return find("credit"); }
IconGlyph AppIcons::debit() const { return find("debit"); }
IconGlyph AppIcons::cart() const { return find("cart"); }
IconGlyph AppIcons::receipt() const { return find("receipt"); }
IconGlyph AppIcons::plus() const { return find("plus"); }
IconGlyph AppIcons::minus() const { return find("minus"); }
IconGlyph AppIcons::wallet() const { return find("wallet"); }
IconGlyph AppIcons::creditCard() const { return find("creditCard"); }
IconGlyph AppIcons::bank() const { return find("bank"); }
IconGlyph AppIcons::medal() const { return find("medal"); }
IconGlyph AppIcons::users() const { return find("users"); }
IconGlyph AppIcons::userPlus() const { return find("userPlus"); }
IconGlyph AppIcons::dollar() const { return find("dollar"); }
IconGlyph AppIcons::earth() const { return find("earth"); }
IconGlyph AppIcons::handshake() const { return find("handshake"); }
IconGlyph AppIcons::peopleGroup() const { return find("peopleGroup"); }
IconGlyph AppIcons::headset() const { return find("headset"); }
IconGlyph AppIcons::question() const { return find("question"); }
IconGlyph AppIcons::hourglass() const { return find("hourglass"); }
IconGlyph AppIcons::circleDot() const { return find("circleDot"); }
IconGlyph AppIcons::clock() const { return find("clock"); }
IconGlyph AppIcons::visa() const { return find("visa"); }
IconGlyph AppIcons::ccVisa() const { return find("ccVisa"); }
IconGlyph AppIcons::mastercard() const { return find("mastercard"); }
IconGlyph AppIcons::amex() const { return find("amex"); }
IconGlyph AppIcons::discover() const { return find("discover"); }
IconGlyph AppIcons::dinersClub() const { return find("dinersClub"); }
IconGlyph AppIcons::applePay() const { return find("applePay"); }
IconGlyph AppIcons::wechatPay() const { return find("wechatPay"); }
IconGlyph AppIcons::alipay() const { return find("alipay"); }
// This one and the next two draw the plain capital letters A, K and Z from the solid font instead
// of a logo from the brands font.
IconGlyph AppIcons::afterpayClearpay() const { return find("afterpayClearpay"); }
IconGlyph AppIcons::klarna() const { return find("klarna"); }
IconGlyph AppIcons::zip() const { return find("zip"); }
IconGlyph AppIcons::whatsapp() const { return find("whatsapp"); }
IconGlyph AppIcons::telegram() const { return find("telegram"); }

// Copies the table in its own order, so a list built from it keeps related icons together.
QList<std::pair<QString, IconGlyph>> AppIcons::allIcons()
{
    QList<std::pair<QString, IconGlyph>> list;
    for (const Entry &e : kIcons)
        list.append({QString::fromLatin1(e.name), e.glyph});
    return list;
}

// Gives QML the whole table as one object keyed by icon name. A QVariantMap sorts its keys, so
// walking it yields alphabetical order, unlike allIcons.
QVariantMap AppIcons::allVariant() const
{
    QVariantMap map;
    for (const Entry &e : kIcons)
        map.insert(QString::fromLatin1(e.name), QVariant::fromValue(e.glyph));
    return map;
}

// Chooses what stands before an amount. With fallback "A$" and plain "AUD", both an empty code and
// " AUD " give "A$", while "EUR" gives "EUR " with a space to part it from the number. The
// comparison is case-sensitive, so "aud" gives "aud ".
QString AppIcons::prefixFor(const QString &code, const QString &fallback, const QString &plain)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || trimmed == plain)
        return fallback;
    return trimmed + QLatin1Char(' ');
}

void AppIcons::setCurrencyCodes(const QString &mainCode, const QString &secondaryCode)
{
    const QString prefix = prefixFor(mainCode, QStringLiteral("A$"), QStringLiteral("AUD"));
    // Each code is measured against its own plain form: "USD" becomes "US$" here, but as the main
    // code it would become "USD " with a space.
    const QString secondaryPrefix = prefixFor(secondaryCode, QStringLiteral("US$"), QStringLiteral("USD"));
    // Returns without a signal when nothing differs, which spares the bindings a pointless update.
    // The codes are compared as given, before trimming, so going from "AUD" to " AUD " still
    // stores and signals although the prefix stays "A$".
    if (mainCode == m_currencyCode && secondaryCode == m_secondaryCurrencyCode
        && prefix == m_currencyPrefix && secondaryPrefix == m_secondaryCurrencyPrefix)
        return;
    // All four members are stored before the signal, so a handler that reads any of them sees
    // codes and prefixes that belong together.
    m_currencyCode = mainCode;
    m_secondaryCurrencyCode = secondaryCode;
    m_currencyPrefix = prefix;
    m_secondaryCurrencyPrefix = secondaryPrefix;
    emit currencyChanged();
}

#include "moc_appicons.cpp"
