// Stateless helpers of the wide-table client: trace ids, date headers, MD5, HMAC-SHA1,
// Base64, percent coding, trimming, splitting, endpoint parsing and the names of enum
// values. Safe on any thread. The pointer forms do nothing for a null output.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_request.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

namespace tavlon::lorvane {

class QBXHelper {
public:
    QBXHelper() = delete;

    // A random (version 4) UUID in its 36-character lower-case form, from a cryptographic
    // source; throws QBXClientException when that source fails.
    static std::string UUIDString();
    // UTC with microseconds, "2024-05-01T12:34:56.000123Z" (27 characters).
    static std::string ISO8601TimeString();
    static std::string ISO8601TimeString(std::chrono::system_clock::time_point when);
    static int64_t LocalTimeInSecond();
    // Seconds since the epoch of an HTTP date ("Wed, 01 May 2024 12:34:56 GMT"), -1 when the
    // text does not match.
    static int64_t UTCString2LocalTime(const std::string& text);

    // Removes leading and trailing spaces, carriage returns and line feeds.
    static void StringTrim(std::string* text);
    static std::string StringTrim(const std::string& text);
    static char Dec2HexChar(short n);
    static short HexChar2Dec(char c);
    // The whole text must be an optional sign and decimal digits within the signed 64-bit
    // range; anything else throws QBXClientException "Invalid integer.".
    static int64_t StringToInt64(const std::string& text);
    static std::string Int64ToString(int64_t n);
    static std::string BoolToString(bool b);
    static bool StartsWith(const std::string& text, const std::string& prefix);
    static void StringToLower(const std::string& text, std::string* output);
    static std::string StringToLower(const std::string& text);
    // Appends to what the output held.
    static void DecodeURL(const std::string& text, std::string* output);
    static std::string DecodeURL(const std::string& text);
    // Replaces what the output held.
    static void EncodeURL(const std::string& text, std::string* output);
    static std::string EncodeURL(const std::string& text);
    // Pieces between occurrences of the whole separator; one trailing empty piece is dropped.
    static void StringSplit(const std::string& text, const std::string& separator, std::vector<std::string>* output);
    // Scheme, host and port, or nothing for an endpoint of another shape, a host that holds
    // a path or characters no host name has, or a port that is not a number from 1 to 65535.
    static void ParseEndpoint(const std::string& endpoint, std::vector<std::string>* output);

    // Raw 16-byte digest.
    static void MD5String(const std::string& data, std::string* output);
    // Raw 20-byte MAC.
    static void HmacSha1(const std::string& key, const std::string& data, std::string* output);
    static bool Base64Encode(const std::string& data, std::string* output);
    // False, with the output unchanged, for a null output, text that is not padded standard
    // Base64 on one line, or a result longer than kMaxBase64DecodedSize.
    static bool Base64Decode(const std::string& text, std::string* output);
    static constexpr size_t kMaxBase64DecodedSize = 1048576;

    static std::string TagTypeToString(int tag);
    static std::string VariantTypeToString(int type);
    static std::string PrimaryKeyTypeToString(PrimaryKeyType type);
    static std::string ColumnTypeToString(ColumnType type);
    static std::string DirectionToString(RangeRowQueryCriteria::Direction direction);
    static std::string ColumnConditionTypeToString(ColumnConditionType type);
    static std::string LogicOperatorToString(CompositeColumnCondition::LogicOperator logicOperator);
    static std::string CompareOperatorToString(SingleColumnCondition::CompareOperator compareOperator);
};

}  // namespace tavlon::lorvane
