#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Turns the outcome of one HTTP exchange into the store status a transport writes into
// the response: a code (0 = success) and a message.
//   HTTP statuses of the table: 6000 + status with a fixed prefix ("404 Not Found ");
//   other statuses 300..599: 50000 + status, no prefix; 203 is the one 2xx error. The
//   message holds the body after the prefix, its credentials hidden (WcomSecretMask::maskAnswer).
//   A final 1xx or a status outside 100..599 (isProtocolError): 2000, the connection closed.
//   Network errors: time-outs 2002, no buffer space 1009, anything else 2001.
//   A body whose length differs from a non-zero expected size: 3009.
// Stateless; any thread.
class WdoHttpErrorMapping {
public:
    using Result = std::pair<int, std::string>;

    // The store code of a mapped HTTP status and its message prefix; inTable tells whether
    // the status has a row of its own (otherwise 50000 + status and an empty prefix).
    static int statusCode(int httpStatus, std::string_view& prefix, bool& inTable);
    // Whether a status is an HTTP error at all: 203 or 300..599.
    static bool isHttpError(int httpStatus);
    // Whether a final answer's status is no answer the request can be given: any 1xx (no
    // store request asks for an upgrade), or a status outside 100..599. The request failed, a
    // write's outcome is unclear, and the connection must be closed.
    static bool isProtocolError(int httpStatus);
    // The status of an exchange whose final answer had such a status: HttpFailure (2000), a
    // message naming the status.
    static Result protocolError(int httpStatus);
    // The HTTP error status of a failed exchange, from its store code and message: the status
    // that a mapped code carries (6000 + status, 50000 + status), or, for a 2000 whose message
    // ends with an HTTP error status (" ERROR_CODE : <status>"), that one; 0 when the exchange
    // got no HTTP error answer.
    static int httpStatusOf(int code, std::string_view message);
    // Whether asking again cannot change such an answer: a redirect (no transport follows one)
    // or a client error other than 408 (time-out) and 429 (too many requests). Answers of the
    // service's own trouble (5xx), and exchanges that got no answer, may go another way next
    // time.
    static bool isFinalAnswer(int code, std::string_view message);
    // A failed exchange in words: "answered HTTP <status>", followed by ": " and the answer's
    // text when it has any (the table's prefix and the " ERROR_CODE : <n>" suffix left out);
    // "did not answer (<message>)" when no connection was made or the time ran out; "failed
    // (<message>)" otherwise. The text is as the transport left it: hidden credentials stay
    // hidden, and what the service wrote is not escaped.
    static std::string describeFailure(int code, std::string_view message);

    // The whole classification. netError is the system error value of a failed exchange
    // (0 when the exchange completed); timedOut marks a transport's own request time-out,
    // which counts as a time-out whatever its value. closeConnection is set when the
    // connection must not be reused (a 502, a status outside the table, a protocol error).
    static Result map(int netError, bool timedOut, std::string_view netErrorMessage, int httpStatus,
                      std::string_view body, uint64_t expectedSize, bool& closeConnection);
};
