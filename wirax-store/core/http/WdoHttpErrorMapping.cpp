#include "wirax-store/core/http/WdoHttpErrorMapping.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

struct WdoHttpStatusRow {
    int status;
    std::string_view prefix;
};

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

int WdoHttpErrorMapping::statusCode(int httpStatus, std::string_view& prefix, bool& inTable) {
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

WdoHttpErrorMapping::Result WdoHttpErrorMapping::map(int netError, bool timedOut, std::string_view netErrorMessage,
                                                     int httpStatus, std::string_view body, uint64_t expectedSize,
                                                     bool& closeConnection) {
    closeConnection = false;
    if (netError != 0 || timedOut) {
        VLOG(99) << "Net Error Code: " << netError << ", Net Error Msg: " << netErrorMessage;
        int code = WdoCode::HttpConnectFailure;
        std::string message(netErrorMessage);
        if (timedOut || netError == ETIMEDOUT || netError == ECANCELED) {
            code = WdoCode::HttpTimeout;
            message = "Request timeout";
        } else if (netError == ENOBUFS) {
            code = WdoCode::MemoryNotEnough;
        }
        message.append(" ERROR_CODE : ").append(std::to_string(code));
        return {code, std::move(message)};
    }
    if (isHttpError(httpStatus)) {
        VLOG(99) << "HTTP Error Code: " << httpStatus;
        std::string_view prefix;
        bool inTable = false;
        const int code = statusCode(httpStatus, prefix, inTable);
        closeConnection = !inTable || httpStatus == 502;
        std::string message(prefix);
        // A store's error document may echo the signed request with its token and signature.
        message.append(WcomSecretMask::maskAnswer(body)).append(" ERROR_CODE : ").append(std::to_string(code));
        return {code, std::move(message)};
    }
    if (expectedSize != 0 && expectedSize != body.size()) {
        return {WdoCode::HttpBodySizeMismatch,
                " ERROR_CODE : 3009. client expected size:" + std::to_string(expectedSize) +
                    ", got size:" + std::to_string(body.size())};
    }
    return {0, std::string()};
}
