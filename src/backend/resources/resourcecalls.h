#pragma once

#include "apiresponse.h"

#include <QCoro/QCoroTask>

// What the resources share beyond the client: the answer to an id that
// cannot be a path segment, and calls whose answer carries nothing to read.
namespace ResourceCalls {

// Given without sending anything when an id is empty, "." or "..".
inline constexpr qint64 kRefusedSegmentCode = 400;
inline constexpr const char *kRefusedSegmentMessage = "Invalid path segment";

template<typename T>
QCoro::Task<ApiResponse<T>> refusedSegment()
{
    co_return ApiResponse<T>(kRefusedSegmentCode, QString::fromLatin1(kRefusedSegmentMessage));
}

// The answer of `call` without its data: success is told by the code alone.
QCoro::Task<ApiResponse<Json>> withoutData(QCoro::Task<ApiResponse<Json>> call);

} // namespace ResourceCalls
