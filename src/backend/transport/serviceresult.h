#pragma once

#include <QString>

#include <optional>
#include <variant>

// Success with data, or failure with a message a user can read. Guarded
// screen actions and provider operations return it.
template<typename T = std::monostate>
class ServiceResult
{
public:
    static ServiceResult success(T data = T()) { return ServiceResult(true, std::move(data), std::nullopt); }
    static ServiceResult failure(const QString &message) { return ServiceResult(false, std::nullopt, message); }

    bool isSuccess() const { return m_success; }
    const std::optional<T> &data() const { return m_data; }
    const std::optional<QString> &error() const { return m_error; }

private:
    ServiceResult(bool ok, std::optional<T> data, std::optional<QString> error)
        : m_data(std::move(data)), m_error(std::move(error)), m_success(ok)
    {
    }
    std::optional<T> m_data;
    std::optional<QString> m_error;
    bool m_success;
};
