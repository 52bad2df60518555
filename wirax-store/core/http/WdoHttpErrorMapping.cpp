/*
 * Works in two directions. On the way out, map sorts an exchange into network failure, protocol
 * error, HTTP error, size mismatch or success, and gives a numeric code with a message. On the way
 * back, httpStatusOf and failureOf recover from that pair alone what happened, and the retry
 * predicates and describeFailure build on them. The message wording is therefore part of the
 * contract: a changed prefix, " ERROR_CODE : " suffix or failure phrase must change on the reading
 * side too.
 */
#include "wirax-store/core/http/WdoHttpErrorMapping.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "coroutine/coro_http/answer_head.h"
#include "coroutine/coro_http/http_define.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

struct WdoHttpStatusRow {
    int status;
    std::string_view prefix;
};

// Rows must stay in ascending status order, because statusCode finds them by binary search. The
// array size has to follow the number of rows: a size too large leaves zero rows at the end, which
// breaks that order. Each prefix ends in a space so that the answer's text can follow directly.
constexpr std::array<WdoHttpStatusRow, 13> kWdoHttpStatusRows = {{
    {203, "203 Non-Authoritative Informational "},
    {400, "400 Bad Request "},
    {403, "403 Forbidden "},
    {404, "404 Not Found "},
    {405, "405 Method Not Allowed "},
    {409, "409 Conflict "},
    {411, "411 Length Required "},
    {412, "412 Precondition Failed "},
    {416, "416 Requested Range Not Satisfiable "},
    {424, "424 "},
    {500, "500 Internal Server Error "},
    {502, "502 Bad Gateway "},
    {503, "503 Service Unavailable "},
}};

}  // namespace

bool WdoHttpErrorMapping::isHttpError(int httpStatus) {
    // 203 is the store's one 2xx refusal; otherwise what the transports' shared reading of a
    // status calls an error.
    return httpStatus == 203 || marlode::status_kind_of(httpStatus) == marlode::status_kind::error;
}

bool WdoHttpErrorMapping::isProtocolError(int httpStatus) {
    // An interim status is skipped before the final answer: as a final answer it is none.
    const auto kind = marlode::status_kind_of(httpStatus);
    return kind == marlode::status_kind::protocol_error || kind == marlode::status_kind::interim;
}

// How a protocol error's message starts, on every transport.
constexpr std::string_view kProtocolErrorStart = "answer with HTTP status ";
// What the message of a request whose host name did not resolve says, on the transports that
// resolve names themselves.
constexpr std::string_view kUnresolvedMark = "; the host name did not resolve";

WdoHttpErrorMapping::Result WdoHttpErrorMapping::protocolError(int httpStatus) {
    // The suffix carries 2000, not the HTTP status. As 2000 is no HTTP error status, httpStatusOf
    // gives 0 for this message, and failureOf goes on to recognise it by kProtocolErrorStart.
    return {WdoCode::HttpFailure,
            std::string(kProtocolErrorStart) + std::to_string(httpStatus) +
                ", which is no final answer to the request ERROR_CODE : " + std::to_string(WdoCode::HttpFailure)};
}

int WdoHttpErrorMapping::statusCode(int httpStatus, std::string_view& prefix, bool& inTable) {
    // Finds the first row not below the status, so the equality test has to follow: 404 lands on
    // its own row and gives 6404, while 401 lands on the row of 403 and falls through to 50401.
    auto it = std::lower_bound(kWdoHttpStatusRows.begin(), kWdoHttpStatusRows.end(), httpStatus,
                               [](const WdoHttpStatusRow& row, int s) { return row.status < s; });
    if (it != kWdoHttpStatusRows.end() && it->status == httpStatus) {
        prefix = it->prefix;
        inTable = true;
        return WdoCode::HttpStatusBase + httpStatus;
    }
    prefix = {};
    inTable = false;
    return WdoCode::HttpOtherStatusBase + httpStatus;
}

// The order of the checks decides the result: the status is read only when there was no network
// error or time-out, and the body's size is compared only when the status is no error. An error
// answer is thus reported by its status, even if its body also has an unexpected length.
WdoHttpErrorMapping::Result WdoHttpErrorMapping::map(int netError, bool timedOut, std::string_view netErrorMessage,
                                                     int httpStatus, std::string_view body, uint64_t expectedSize,
                                                     bool& closeConnection) {
    closeConnection = false;
    if (netError != 0 || timedOut) {
        VLOG(99) << "Net Error Code: " << netError << ", Net Error Msg: " << netErrorMessage;
        int code = WdoCode::HttpConnectFailure;
        std::string message(netErrorMessage);
        // The caller's flag and both error values end in one code and one fixed text, so the
        // original error message survives only in the log line above.
        if (timedOut || netError == ETIMEDOUT || netError == ECANCELED) {
            code = WdoCode::HttpTimeout;
            message = "Request timeout";
        } else if (netError == ENOBUFS) {
            // Keeps the network message but takes a code that failureOf files under kOther, so
            // isUnanswered is false for it.
            code = WdoCode::MemoryNotEnough;
        }
        return {code, std::move(message)};
    }
    if (isProtocolError(httpStatus)) {
        VLOG(99) << "HTTP protocol error, status: " << httpStatus;
        closeConnection = true;
        return protocolError(httpStatus);
    }
    if (isHttpError(httpStatus)) {
        VLOG(99) << "HTTP Error Code: " << httpStatus;
        std::string_view prefix;
        bool inTable = false;
        // Called only for inTable; answerError works out the code and prefix again for the result.
        statusCode(httpStatus, prefix, inTable);
        // A 404 has a row and leaves the connection reusable; a 401 has none and closes it; a 502
        // closes it in spite of its row.
        closeConnection = !inTable || httpStatus == 502;
        return answerError(httpStatus, body);
    }
    // An expected size of 0 means that no length is checked. With 10 expected and an empty body
    // the message ends "expected size:10, got size:0"; since text follows the number 3009,
    // wdoHttpTrailingCode reads no code from it.
    if (expectedSize != 0 && expectedSize != body.size()) {
        return {WdoCode::HttpBodySizeMismatch,
                " ERROR_CODE : 3009. client expected size:" + std::to_string(expectedSize) +
                    ", got size:" + std::to_string(body.size())};
    }
    return {0, std::string()};
}

WdoHttpErrorMapping::Result WdoHttpErrorMapping::answerError(int httpStatus, std::string_view body) {
    std::string_view prefix;
    bool inTable = false;
    const int code = statusCode(httpStatus, prefix, inTable);
    // A 404 whose body is quoted as "gone" becomes "404 Not Found gone ERROR_CODE : 6404"; a 401
    // has no prefix and becomes "gone ERROR_CODE : 50401".
    std::string message(prefix);
    // A store's error document may echo the signed request with its token and signature.
    message.append(answerText(body)).append(" ERROR_CODE : ").append(std::to_string(code));
    return {code, std::move(message)};
}

std::string WdoHttpErrorMapping::answerText(std::string_view body) { return WcomShownText::serviceAnswer(body); }

namespace {

// The number after a trailing " ERROR_CODE : ", or -1.
int wdoHttpTrailingCode(std::string_view message) {
    static constexpr std::string_view kMark = " ERROR_CODE : ";
    // Searches from the end, because the quoted answer before the suffix may contain the same
    // mark.
    const auto at = message.rfind(kMark);
    if (at == std::string_view::npos) {
        return -1;
    }
    const std::string_view digits = message.substr(at + kMark.size());
    // Requires digits alone up to the end of the message. The limit of six keeps std::stoi within
    // int, and the empty check keeps it from throwing.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    return std::stoi(std::string(digits));
}

}  // namespace

int WdoHttpErrorMapping::httpStatusOf(int code, std::string_view message) {
    // Each base is tried in turn, and isHttpError rejects the wrong one: 50404 less 6000 is 44404,
    // no HTTP status, so the second base yields 404.
    for (const int base : {static_cast<int>(WdoCode::HttpStatusBase), static_cast<int>(WdoCode::HttpOtherStatusBase)}) {
        if (code > base && isHttpError(code - base)) {
            return code - base;
        }
    }
    if (code == WdoCode::HttpFailure) {
        const int status = wdoHttpTrailingCode(message);
        if (status > 0 && isHttpError(status)) {
            return status;
        }
    }
    return 0;
}

bool WdoHttpErrorMapping::isFinalAnswer(int code, std::string_view message) {
    const int status = httpStatusOf(code, message);
    // An exchange without an HTTP error answer has status 0 and falls outside both ranges, as do
    // 203 and the 5xx statuses, so none of these counts as final.
    return (status >= 300 && status <= 399) || (status >= 400 && status <= 499 && status != 408 && status != 429);
}

// Narrower than isFinalAnswer: 404, 409 and 412 are final answers but no refusals here. Status 0,
// which httpStatusOf gives for an unanswered exchange, takes the default.
bool WdoHttpErrorMapping::isFinalRefusalStatus(int httpStatus) {
    switch (httpStatus) {
        case 400:
        case 403:
        case 405:
        case 411:
        case 413:
        case 414:
        case 431:
            return true;
        default:
            return false;
    }
}

bool WdoHttpErrorMapping::isFinalRefusal(int code, std::string_view message) {
    return isFinalRefusalStatus(httpStatusOf(code, message));
}

std::string WdoHttpErrorMapping::unresolvedText(std::string_view reason) {
    // Starts with the same constant that failureOf searches for, so writer and reader cannot drift
    // apart.
    return std::string(kUnresolvedMark).append(": ").append(reason);
}

WdoHttpErrorMapping::Failure WdoHttpErrorMapping::failureOf(int code, std::string_view message) {
    // Must come before the text searches: an error answer quotes the service's body, which might
    // itself contain words such as "Connection refused".
    if (httpStatusOf(code, message) != 0) {
        return Failure::kAnswered;
    }
    if (code != WdoCode::HttpFailure && code != WdoCode::HttpConnectFailure && code != WdoCode::HttpTimeout) {
        return Failure::kOther;
    }
    const auto says = [&](std::string_view text) { return message.find(text) != std::string_view::npos; };
    // A status that answers nothing, or a head the shared reading refused: on every transport
    // the answer is named for what it was, never as no answer.
    if (message.starts_with(kProtocolErrorStart) || message.starts_with(marlode::kUnreadableAnswerStart)) {
        return Failure::kProtocolError;
    }
    // The time-out's code of the event-loop and channel transports, and curl's words for it.
    if (code == WdoCode::HttpTimeout || says("Request timeout") || message.starts_with("Timeout was reached")) {
        return Failure::kTimedOut;
    }
    // The trust wording counts only together with the TLS mark; on its own it does not make a
    // failure kUntrusted.
    if (says("; TLS failed: ")) {
        return says(" is not trusted by ") ? Failure::kUntrusted : Failure::kTlsFailed;
    }
    if (says(kUnresolvedMark) || message.starts_with("Couldn't resolve host")) {
        return Failure::kUnresolved;
    }
    // Tested before the general connection phrases, since a message that starts with "Failed to
    // connect Http service" and also names a refusal would otherwise become kUnreachable.
    if (says("Connection refused")) {
        return Failure::kRefused;
    }
    // The event-loop transport's words for any connection it could not make, and curl's.
    if (message.starts_with("Failed to connect Http service") || message.starts_with("Couldn't connect to server") ||
        says("No route to host") || says("Network is unreachable")) {
        return Failure::kUnreachable;
    }
    return Failure::kNoAnswer;
}

bool WdoHttpErrorMapping::isUnanswered(int code, std::string_view message) {
    const auto failure = failureOf(code, message);
    return failure != Failure::kAnswered && failure != Failure::kOther;
}

std::string_view WdoHttpErrorMapping::failurePhrase(Failure failure) {
    switch (failure) {
        case Failure::kRefused:
            return "refused the connection";
        case Failure::kUnreachable:
            return "could not be reached";
        case Failure::kUnresolved:
            return "has a host name that does not resolve";
        case Failure::kUntrusted:
            return "could not be trusted";
        case Failure::kTlsFailed:
            return "failed TLS";
        case Failure::kTimedOut:
            return "did not answer in time";
        case Failure::kProtocolError:
            return "answered with a protocol error";
        case Failure::kNoAnswer:
            return "did not answer";
        case Failure::kAnswered:
        case Failure::kOther:
            break;
    }
    return {};
}

std::string WdoHttpErrorMapping::describeFailure(int code, std::string_view message) {
    const int status = httpStatusOf(code, message);
    if (status == 0) {
        const std::string_view phrase = failurePhrase(failureOf(code, message));
        // Quotes the whole message, suffix included: a time-out from map reads "did not answer in
        // time (Request timeout)".
        return std::string(phrase.empty() ? std::string_view("failed") : phrase)
            .append(" (")
            .append(message)
            .append(")");
    }
    std::string_view text = message;
    const auto trailing = text.rfind(" ERROR_CODE : ");
    // Cuts the suffix only when a number really ends the message, so an answer that merely
    // mentions the mark keeps its text.
    if (trailing != std::string_view::npos && wdoHttpTrailingCode(text) >= 0) {
        text = text.substr(0, trailing);
    }
    std::string_view prefix;
    bool inTable = false;
    statusCode(status, prefix, inTable);
    // Undoes what answerError put in front: "404 Not Found gone ERROR_CODE : 6404" comes out as
    // "answered HTTP 404: gone".
    if (!prefix.empty() && text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
    }
    // Trims spaces at both ends. Text that is empty or all spaces becomes empty, and the result is
    // then just "answered HTTP 404", without a colon.
    const auto first = text.find_first_not_of(' ');
    text = first == std::string_view::npos ? std::string_view()
                                           : text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string out = "answered HTTP " + std::to_string(status);
    if (!text.empty()) {
        out.append(": ").append(text);
    }
    return out;
}
