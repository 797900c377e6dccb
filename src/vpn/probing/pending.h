#pragma once

#include <functional>
#include <optional>
#include <vector>

// A value that arrives once, or a failure. Callbacks registered after it
// settled run at once.
template<typename T>
class Pending
{
public:
    bool isSettled() const { return m_settled; }
    void resolve(T value) { settle(std::optional<T>(std::move(value))); }
    void fail() { settle(std::nullopt); }
    // `callback` gets the value, or nothing for a failure.
    void onSettled(std::function<void(const std::optional<T> &)> callback)
    {
        if (m_settled)
            callback(m_value);
        else
            m_callbacks.push_back(std::move(callback));
    }

private:
    void settle(std::optional<T> value)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_value = std::move(value);
        const auto callbacks = std::move(m_callbacks);
        m_callbacks.clear();
        for (const auto &cb : callbacks)
            cb(m_value);
    }

    bool m_settled = false;
    std::optional<T> m_value;
    std::vector<std::function<void(const std::optional<T> &)>> m_callbacks;
};
