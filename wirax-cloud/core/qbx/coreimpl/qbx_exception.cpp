#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

#include "wirax-base/core/WcomSecretMask.h"

namespace tavlon::lorvane {

namespace {

// A field of the service's answer as a caller may show it: credentials it names and the
// secrets the process holds are gone.
std::string shownField(const std::string& text) { return WcomSecretMask::maskAnswer(text); }

}  // namespace

QBXException::QBXException(const std::string& errorCode, const std::string& message, const std::string& requestId,
                           const std::string& traceId, int32_t status)
    : mErrorCode(shownField(errorCode)),
      mMessage(shownField(message)),
      mRequestId(shownField(requestId)),
      mTraceId(shownField(traceId)),
      mWhat("ErrorCode: " + mErrorCode + ", Message: " + mMessage + ", RequestId: " + mRequestId +
            ", TraceId: " + mTraceId + ", HttpStatus: " + std::to_string(status)),
      mHttpStatus(status) {}

QBXClientException::QBXClientException(const std::string& message)
    : mMessage(shownField(message)), mWhat("Message: " + mMessage) {}

QBXClientException::QBXClientException(const std::string& message, const std::string& traceId)
    : mMessage(shownField(message)), mTraceId(shownField(traceId)), mWhat("Message: " + mMessage) {
    if (!mTraceId.empty()) {
        mWhat += ", TraceId: " + mTraceId;
    }
}

}  // namespace tavlon::lorvane
