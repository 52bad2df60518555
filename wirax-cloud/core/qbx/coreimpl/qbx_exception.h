// The wide-table client's two failure channels. QBXException carries an error the service
// answered; QBXClientException a failure the client found itself. Neither derives from the
// other, both derive from std::exception. Immutable once made, so any thread may read one.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tavlon::lorvane {

class QBXException : public std::exception {
public:
    QBXException(const std::string& errorCode, const std::string& message, const std::string& requestId,
                 const std::string& traceId, int32_t status);
    ~QBXException() override = default;

    const char* what() const noexcept override { return mWhat.c_str(); }

    std::string GetErrorCode() const { return mErrorCode; }
    std::string GetMessage() const { return mMessage; }
    std::string GetRequestId() const { return mRequestId; }
    std::string GetTraceId() const { return mTraceId; }
    int32_t GetHttpStatus() const { return mHttpStatus; }

private:
    std::string mErrorCode;
    std::string mMessage;
    std::string mRequestId;
    std::string mTraceId;
    std::string mWhat;
    int32_t mHttpStatus;
};

class QBXClientException : public std::exception {
public:
    explicit QBXClientException(const std::string& message);
    QBXClientException(const std::string& message, const std::string& traceId);
    ~QBXClientException() override = default;

    const char* what() const noexcept override { return mWhat.c_str(); }

    std::string GetMessage() const { return mMessage; }
    std::string GetTraceId() const { return mTraceId; }

private:
    std::string mMessage;
    std::string mTraceId;
    std::string mWhat;
};

}  // namespace tavlon::lorvane
