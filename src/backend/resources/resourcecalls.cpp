/*
 * Waits for a call and strips the data from its answer, leaving the rest.
 */
#include "resourcecalls.h"

namespace ResourceCalls {

// The task is taken by value so that it lives in the coroutine's own frame while it is awaited; a
// reference to a caller's temporary could dangle.
QCoro::Task<ApiResponse<Json>> withoutData(QCoro::Task<ApiResponse<Json>> call)
{
    ApiResponse<Json> answer = co_await std::move(call);
    answer.data.reset();
    co_return answer;
}

} // namespace ResourceCalls
