/*
 * Checks the text, the getters and the catch behaviour of two exception types. A service error is
 * built from five parts and prints them all, while a client error prints its message and adds a
 * trace id if it has one. The last test throws both through nested handlers and then through a
 * std::exception handler, so a change to the class hierarchy shows up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

using tavlon::lorvane::QBXClientException;
using tavlon::lorvane::QBXException;

TEST(QbxExceptionsTest, ServiceErrorTextNamesEveryPartInOrder) {
    struct Case {
        std::string code, message, requestId, traceId;
        int status;
        std::string what;
    };
    // Empty parts keep their labels, and the status is printed as given, so 0 and -1 appear as
    // plain numbers.
    for (const Case& c : std::vector<Case>{
             {"E1", "m", "r", "t", 503, "ErrorCode: E1, Message: m, RequestId: r, TraceId: t, HttpStatus: 503"},
             {"", "", "", "", 0, "ErrorCode: , Message: , RequestId: , TraceId: , HttpStatus: 0"},
             {"", "", "", "", -1, "ErrorCode: , Message: , RequestId: , TraceId: , HttpStatus: -1"},
         }) {
        const QBXException e(c.code, c.message, c.requestId, c.traceId, c.status);
        EXPECT_EQ(std::string(e.what()), c.what);
        EXPECT_EQ(e.GetErrorCode(), c.code);
        EXPECT_EQ(e.GetMessage(), c.message);
        EXPECT_EQ(e.GetRequestId(), c.requestId);
        EXPECT_EQ(e.GetTraceId(), c.traceId);
        EXPECT_EQ(e.GetHttpStatus(), c.status);
    }
}

TEST(QbxExceptionsTest, ClientErrorTextNamesTheTraceIdOnlyWhenThereIsOne) {
    EXPECT_EQ(std::string(QBXClientException("x").what()), "Message: x");
    EXPECT_EQ(QBXClientException("x").GetTraceId(), "");
    // An empty trace id counts as none: the text gets no bare "TraceId: " label.
    EXPECT_EQ(std::string(QBXClientException("x", "").what()), "Message: x");
    const QBXClientException traced("x", "t");
    EXPECT_EQ(std::string(traced.what()), "Message: x, TraceId: t");
    EXPECT_EQ(traced.GetMessage(), "x");
    EXPECT_EQ(traced.GetTraceId(), "t");
}

TEST(QbxExceptionsTest, EachHandlerCatchesOnlyItsOwnKindButStdExceptionCatchesBoth) {
    const auto caughtAs = [](auto thrower) {
        try {
            try {
                // A client error must pass this inner handler to reach the outer one; were it
                // derived from QBXException, the result would be "service".
                thrower();
            } catch (const QBXException&) {
                return std::string("service");
            }
        } catch (const QBXClientException&) {
            return std::string("client");
        }
        return std::string("none");
    };
    EXPECT_EQ(caughtAs([] { throw QBXClientException("x"); }), "client");
    EXPECT_EQ(caughtAs([] { throw QBXException("c", "m", "r", "t", 500); }), "service");

    for (const auto& thrower : std::vector<void (*)()>{[] { throw QBXClientException("x"); },
                                                       [] { throw QBXException("c", "m", "r", "t", 500); }}) {
        bool caught = false;
        try {
            thrower();
        } catch (const std::exception&) {
            caught = true;
        }
        EXPECT_TRUE(caught);
    }
}
