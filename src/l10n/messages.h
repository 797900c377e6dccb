#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <span>

// What the catalogue declares about each message. The table itself is
// generated from catalogue/messages.json (messagetable.cpp in the build).
namespace l10n {

enum class MessageKind : unsigned char {
    Text,   // a constant text
    Format, // a text with named parameters
    Plural, // a text chosen by a count
};

enum class ParamType : unsigned char {
    Int,     // inserted as plain ASCII digits, whatever the language
    Text,    // inserted unchanged
    Setting, // filled from the installation settings, not by the caller
};

struct ParamDecl
{
    const char *name;
    ParamType type;
    const char *setting; // the settings key of a Setting parameter
};

struct MessageDecl
{
    const char *key;
    const char *group;
    MessageKind kind;
    std::span<const ParamDecl> params;
};

// Every message, in the order of messages.json; a message's index is its id.
std::span<const MessageDecl> messageDecls();
// The index of a key, or -1.
int messageIndex(QStringView key);

enum class PluralForm : unsigned char { Zero, One, Two, Few, Many, Other };
inline constexpr int kPluralFormCount = 6;
// "zero" ... "other".
QStringView pluralFormName(PluralForm form);
std::optional<PluralForm> pluralFormFromName(QStringView name);

// One message of one variant.
struct Message
{
    QString text; // text and format messages
    std::array<std::optional<QString>, kPluralFormCount> forms; // plural messages

    bool hasForm(PluralForm f) const { return forms[static_cast<int>(f)].has_value(); }
};

} // namespace l10n
