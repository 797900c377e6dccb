#pragma once

#include "async.h"
#include "describeerror.h"
#include "json.h"
#include "serviceresult.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Screen actions and provider operations run their backend work through these
// two wrappers, which turn every outcome into a ServiceResult: the value, or a
// sentence for the user. They hold the one limit on a whole user action.
namespace Guarded {

inline constexpr std::chrono::seconds kLimit{30};
inline constexpr const char *kTimedOut = "Request timed out. Please try again.";

// Shows an error message for a page (the app installs the in-app messenger).
using ErrorPresenter = std::function<void(QObject *page, const QString &message)>;
void setErrorPresenter(ErrorPresenter presenter);
// Shows `message` when a page is given, it still exists and `show` is set.
void presentError(const QPointer<QObject> &page, bool show, const QString &message);

// What the call ended with, before the limit is applied.
template<typename T>
struct Outcome
{
    std::optional<T> value;
    QString error; // the sentence for the user when there is no value
};

// Runs the call and catches whatever it throws: no error leaves it.
template<typename T>
QCoro::Task<Outcome<T>> settleCall(std::function<QCoro::Task<T>()> call)
{
    Outcome<T> out;
    bool timedOut = false;
    QString errorText;
    try {
        out.value = co_await call();
    } catch (const ClientError &e) {
        timedOut = e.kind() == ClientError::Kind::Timeout;
        errorText = e.toString();
    } catch (const std::exception &e) {
        errorText = ClientError::describe(e);
    } catch (...) {
        errorText = QStringLiteral("Exception: unknown error");
    }
    if (!out.value)
        out.error = timedOut ? QString::fromLatin1(kTimedOut) : describeError(errorText);
    co_return out;
}

} // namespace Guarded

// Call sites make the task in a statement of its own and then await it: GCC 12
// destroys a lambda temporary inside a co_await expression twice.
//
// Runs `call`, waiting at most 30 s. A value within the limit is success; a
// time-out (the limit, or the call's own) or an error is a failure with the
// user's sentence, shown on `page` when one is given, still exists and
// `showError` is set. The call is not cancelled at the limit: it runs on and
// its late result is dropped.
template<typename T>
QCoro::Task<ServiceResult<T>> runGuarded(std::function<QCoro::Task<T>()> call, QPointer<QObject> page,
                                         bool showError)
{
    std::optional<Guarded::Outcome<T>> outcome =
        co_await Async::withTimeLimit(Guarded::settleCall<T>(std::move(call)), Guarded::kLimit);
    if (!outcome) {
        const QString message = QString::fromLatin1(Guarded::kTimedOut);
        Guarded::presentError(page, showError, message);
        co_return ServiceResult<T>::failure(message);
    }
    if (outcome->value) {
        T value = std::move(*outcome->value);
        co_return ServiceResult<T>::success(std::move(value));
    }
    const QString message = outcome->error;
    Guarded::presentError(page, showError, message);
    co_return ServiceResult<T>::failure(message);
}

// runGuarded between a raise and a lowering of a loading flag: `setLoading`
// is called exactly twice, with true and then false (at the limit at the
// latest). A setter that touches an object which may go away must check it
// still exists.
template<typename T>
QCoro::Task<ServiceResult<T>> runGuardedWithLoading(std::function<QCoro::Task<T>()> call, QPointer<QObject> page,
                                                    std::function<void(bool)> setLoading, bool showError = true)
{
    setLoading(true);
    std::optional<ServiceResult<T>> result;
    std::exception_ptr error;
    try {
        result = co_await runGuarded<T>(std::move(call), page, showError);
    } catch (...) {
        error = std::current_exception();
    }
    setLoading(false);
    if (error)
        std::rethrow_exception(error);
    ServiceResult<T> out = std::move(*result);
    co_return out;
}
