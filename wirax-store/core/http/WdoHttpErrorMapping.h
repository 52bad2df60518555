#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Turns the outcome of one HTTP exchange into the store status a transport writes into
// the response: a code (0 = success) and a message.
//   HTTP statuses of the table: 6000 + status with a fixed prefix ("404 Not Found ");
//   other statuses 300..599: 50000 + status, no prefix; 203 is the one 2xx error. The
//   message holds the body after the prefix as answerText quotes it.
//   A final 1xx or a status outside 100..599 (isProtocolError): 2000, the connection closed.
//   Network errors: time-outs 2002, no buffer space 1009, anything else 2001; the message
//   says what happened and carries no inner number (the code is the status's own).
//   A body whose length differs from a non-zero expected size: 3009.
// Stateless; any thread.
class WdoHttpErrorMapping {
public:
    using Result = std::pair<int, std::string>;

    // The status of an HTTP error answer, alike on every transport: the code (statusCode),
    // and the table's prefix, the answer's text (answerText) and " ERROR_CODE : <code>".
    static Result answerError(int httpStatus, std::string_view body);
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
    // Whether an HTTP status is a refusal that no resend changes: a refusal of the request's
    // own form (400, 405, 411, 413 content too large, 414 URI too long, 431 header fields too
    // large) or 403. The same request meets the same refusal however often it goes.
    static bool isFinalRefusalStatus(int httpStatus);
    // Whether a failed exchange got such a refusal, read alike from every transport's code
    // and message (httpStatusOf). Every retry layer ends the request at one, on every
    // transport, the namespace calls included.
    static bool isFinalRefusal(int code, std::string_view message);
    // What happened to a failed exchange, read from its code and message alike for every
    // transport (each words and numbers these its own way).
    enum class Failure {
        kAnswered,       // an HTTP error answer
        kRefused,        // the connection was refused
        kUnreachable,    // no connection could be made (no route)
        kUnresolved,     // the service's host name did not resolve
        kUntrusted,      // TLS failed on the service's certificate
        kTlsFailed,      // TLS failed otherwise (https to a port in clear, no common protocol)
        kTimedOut,       // no answer in time
        kProtocolError,  // an answer that is none to the request
        kNoAnswer,       // the connection closed or broke without an answer
        kOther,          // anything else (a body of the wrong size, no buffer space)
    };
    static Failure failureOf(int code, std::string_view message);
    // Whether the exchange got no HTTP answer the service meant for the request: any failure
    // but kAnswered and kOther.
    static bool isUnanswered(int code, std::string_view message);
    // What happened, as a line says it of the service: "refused the connection", "could not
    // be reached", "has a host name that does not resolve", "could not be trusted", "failed
    // TLS", "did not answer in time", "answered with a protocol error", "did not answer";
    // empty for kAnswered and kOther.
    static std::string_view failurePhrase(Failure failure);
    // What a transport adds to the message of a request whose host name did not resolve:
    // "; the host name did not resolve: <reason>". The transports that resolve names
    // themselves say it in these words (curl says it in its own: "Couldn't resolve host").
    static std::string unresolvedText(std::string_view reason);
    // A failed exchange in words: "answered HTTP <status>", followed by ": " and the answer's
    // text when it has any (the table's prefix and the " ERROR_CODE : <n>" suffix left out);
    // failurePhrase and " (<message>)" for an exchange without such an answer; "failed
    // (<message>)" otherwise. The text is as the transport left it: hidden credentials stay
    // hidden, and the service's text bounded (answerText).
    static std::string describeFailure(int code, std::string_view message);

    // A service's answer as a failure's message quotes it: its credentials hidden
    // (WcomSecretMask::maskAnswer), then escaped and bounded (WcomShownText::serviceText).
    static std::string answerText(std::string_view body);

    // The whole classification. netError is the system error value of a failed exchange
    // (0 when the exchange completed); timedOut marks a transport's own request time-out,
    // which counts as a time-out whatever its value. closeConnection is set when the
    // connection must not be reused (a 502, a status outside the table, a protocol error).
    static Result map(int netError, bool timedOut, std::string_view netErrorMessage, int httpStatus,
                      std::string_view body, uint64_t expectedSize, bool& closeConnection);
};
