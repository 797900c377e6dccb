/*
 * Turns JSON values and query texts into copies fit for a record file, and opens such files for
 * their owner alone. One name test decides what counts as secret for both forms. In JSON a secret
 * becomes a summary that can still be compared, while in a query its value is replaced by a fixed
 * word.
 */
#include "redaction.h"

#include <QCryptographicHash>
#include <QStringList>

#include <utility>
#include <vector>

namespace Redaction {

// Folds ASCII capitals and drops "_" and "-" before searching, so "Private-Key" becomes
// "privatekey" and matches. A mark may stand anywhere in the name: "tokenCount" counts as secret
// too.
bool isSecretName(std::string_view name)
{
    static constexpr std::string_view kMarks[] = {"config", "token", "secret", "password", "passwd", "authoriz",
                                                  "cookie", "credential", "privatekey", "cvc", "cardnumber"};
    std::string folded;
    folded.reserve(name.size());
    for (const char c : name) {
        if (c == '_' || c == '-')
            continue;
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    for (const std::string_view mark : kMarks) {
        if (folded.find(mark) != std::string::npos)
            return true;
    }
    return false;
}

bool isSecretName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    return isSecretName(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

Json summary(const Json &secret)
{
    Json out = Json::object();
    if (secret.is_string()) {
        const std::string &text = secret.get_ref<const std::string &>();
        // Counts UTF-8 bytes, not characters: "é" has length 2.
        out["length"] = text.size();
        out["sha256"] = QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                                 QCryptographicHash::Sha256)
                            .toHex()
                            .toStdString();
    } else {
        out["type"] = secret.type_name();
    }
    return out;
}

Json summary(const QString &secret)
{
    return summary(Json(secret.toStdString()));
}

// The outermost container is level 1. With `maxDepth` 1 its plain values are copied and each
// container inside it becomes the "too deep" marker, unless its name is secret.
Json redact(const Json &value, int maxDepth)
{
    struct Work
    {
        const Json *from;
        Json *to;
        int depth;
    };
    const auto tooDeep = [] { return Json{{"redacted", "too deep"}}; };
    // A container is filled completely before its children are queued, so
    // the pointers to those children stay valid while they are filled.
    const auto shell = [](const Json &v) { return v.is_object() ? Json::object() : Json::array(); };

    if (!value.is_structured())
        return value;
    if (maxDepth < 1)
        return tooDeep();
    Json root = shell(value);
    std::vector<Work> stack{{&value, &root, 1}};
    while (!stack.empty()) {
        // Copied out, because the pop ends the element's life and later pushes may move the stack.
        const Work work = stack.back();
        stack.pop_back();
        const bool childrenFit = work.depth < maxDepth;
        std::vector<std::pair<const Json *, Json *>> children;
        if (work.from->is_object()) {
            // Appended directly: the member names of a parsed object are
            // already unique, and a keyed insert would search the object.
            auto &members = work.to->get_ref<Json::object_t &>();
            // Members lie in one block of memory, which is why the pointers into it are taken only
            // after the last append.
            members.reserve(work.from->size());
            for (auto it = work.from->begin(); it != work.from->end(); ++it) {
                // Tested before the kind of value, so a secret object or array is reduced to its
                // type and never walked.
                if (isSecretName(std::string_view(it.key())))
                    members.emplace_back(it.key(), summary(it.value()));
                else if (!it.value().is_structured())
                    members.emplace_back(it.key(), it.value());
                else
                    members.emplace_back(it.key(), childrenFit ? shell(it.value()) : tooDeep());
            }
            // Source and copy have the same members in the same order, so the two iterators move
            // in step and need no lookup by name.
            auto out = members.begin();
            for (auto it = work.from->begin(); it != work.from->end(); ++it, ++out) {
                if (childrenFit && it.value().is_structured() && !isSecretName(std::string_view(it.key())))
                    children.emplace_back(&it.value(), &out->second);
            }
        } else {
            auto &items = work.to->get_ref<Json::array_t &>();
            items.reserve(work.from->size());
            for (const Json &item : *work.from)
                items.push_back(!item.is_structured() ? item : (childrenFit ? shell(item) : tooDeep()));
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (childrenFit && (*work.from)[i].is_structured())
                    children.emplace_back(&(*work.from)[i], &items[i]);
            }
        }
        // Pushed in reverse, so that the first child is popped first and the walk follows document
        // order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->first, it->second, work.depth + 1});
    }
    return root;
}

QString redactQuery(const QString &query)
{
    if (query.isEmpty())
        return query;
    QStringList parts = query.split(QLatin1Char('&'));
    for (QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? part : part.left(eq);
        // A part without "=" has no value to hide and stays as it is; order and separators are
        // kept as well.
        if (eq >= 0 && isSecretName(name))
            part = name + QStringLiteral("=redacted");
    }
    return parts.join(QLatin1Char('&'));
}

bool openPrivately(QFile &file, QIODevice::OpenMode mode)
{
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    if (!file.open(mode, owner))
        return false;
    // The permissions given to open() apply only when the file is created, so one that already
    // existed is narrowed here. If that fails, the file is closed and the caller gets false.
    if (file.permissions() != owner && !file.setPermissions(owner)) {
        file.close();
        return false;
    }
    return true;
}

} // namespace Redaction
