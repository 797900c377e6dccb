#include "jsonguard.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace JsonGuard {

namespace {

using Json = nlohmann::ordered_json;
using Members = Json::object_t::Container;

// Builds the document from the parser's events. The library's own builder
// inserts each member through the ordered map, which searches the members
// one by one for a duplicate: a wide object then costs time in the square of
// its width. Here members are collected in order and duplicates are found
// through a small hash table once an object grows past a few members.
class Builder
{
public:
    explicit Builder(int maxDepth) : m_maxDepth(maxDepth) {}

    bool tooDeep() const { return m_tooDeep; }
    Json take() { return std::move(m_root); }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t &) { return put(Json(v)); }
    bool string(Json::string_t &v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t &) { return false; } // never in JSON text
    bool start_object(std::size_t) { return open(true); }
    bool key(Json::string_t &k)
    {
        m_open.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const Json::exception &) { return false; }

private:
    static constexpr std::size_t kLinearSearchMembers = 16;

    struct Open
    {
        bool isObject = false;
        Json::array_t items;                            // arrays
        std::vector<std::pair<std::string, Json>> members; // objects, in order
        std::vector<std::size_t> hashes;                // of the members' names, once indexed
        std::vector<std::uint32_t> table;               // open addressing: member index + 1, 0 for empty
        std::string key;                                // the member being read
    };

    bool open(bool isObject)
    {
        if (static_cast<int>(m_open.size()) >= m_maxDepth) {
            m_tooDeep = true;
            return false;
        }
        m_open.emplace_back();
        m_open.back().isObject = isObject;
        return true;
    }

    bool close()
    {
        Open &top = m_open.back();
        Json done;
        if (top.isObject) {
            done = Json::object();
            Members &members = done.get_ref<Json::object_t &>();
            members.reserve(top.members.size());
            for (auto &[name, value] : top.members)
                members.emplace_back(std::move(name), std::move(value));
        } else {
            done = Json(std::move(top.items));
        }
        m_open.pop_back();
        return put(std::move(done));
    }

    bool put(Json value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return true;
        }
        Open &top = m_open.back();
        if (!top.isObject) {
            top.items.push_back(std::move(value));
            return true;
        }
        auto &members = top.members;
        if (members.size() < kLinearSearchMembers) {
            for (auto &member : members) {
                if (member.first == top.key) {
                    member.second = std::move(value);
                    return true;
                }
            }
            members.emplace_back(std::move(top.key), std::move(value));
            return true;
        }
        if (members.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
            return false;
        if (top.hashes.size() < members.size()) { // first time past the linear width
            for (const auto &member : members)
                top.hashes.push_back(std::hash<std::string_view>()(member.first));
        }
        const std::size_t hash = std::hash<std::string_view>()(top.key);
        if (top.table.size() < 2 * (members.size() + 1))
            rehash(top, 4 * (members.size() + 1));
        const std::size_t mask = top.table.size() - 1;
        std::size_t at = hash & mask;
        for (; top.table[at] != 0; at = (at + 1) & mask) {
            const std::uint32_t i = top.table[at] - 1;
            if (top.hashes[i] == hash && members[i].first == top.key) {
                members[i].second = std::move(value);
                return true;
            }
        }
        top.table[at] = static_cast<std::uint32_t>(members.size() + 1);
        top.hashes.push_back(hash);
        members.emplace_back(std::move(top.key), std::move(value));
        return true;
    }

    // Grows the table to a power of two of at least `wanted` table and puts
    // every member in it again.
    static void rehash(Open &top, std::size_t wanted)
    {
        std::size_t size = 64;
        while (size < wanted)
            size *= 2;
        top.table.assign(size, 0);
        const std::size_t mask = size - 1;
        for (std::size_t i = 0; i < top.members.size(); ++i) {
            std::size_t at = top.hashes[i] & mask;
            while (top.table[at] != 0)
                at = (at + 1) & mask;
            top.table[at] = static_cast<std::uint32_t>(i + 1);
        }
    }

    int m_maxDepth;
    bool m_tooDeep = false;
    std::vector<Open> m_open;
    Json m_root;
};

} // namespace

std::optional<nlohmann::ordered_json> parse(QByteArrayView text, int maxDepth, bool *tooDeep)
{
    if (tooDeep)
        *tooDeep = false;
    // The parser takes a NUL byte for the end of the text and would accept a
    // document followed by one and anything after it. A NUL belongs nowhere
    // in JSON text (inside strings it must be escaped).
    if (text.contains('\0'))
        return std::nullopt;
    Builder builder(maxDepth);
    const auto *begin = reinterpret_cast<const unsigned char *>(text.data());
    const bool ok = Json::sax_parse(begin, begin + text.size(), &builder, Json::input_format_t::json,
                                    /*strict=*/true);
    if (tooDeep)
        *tooDeep = builder.tooDeep();
    if (!ok)
        return std::nullopt;
    return builder.take();
}

} // namespace JsonGuard
