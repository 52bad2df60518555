#include "wirax-cloud/core/qbx/coreimpl/qbx_types.h"

#include <cstdio>

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

namespace tavlon::lorvane {

namespace {

void AppendInteger(std::string& out, int64_t value) {
    if (value < 0) {
        out.push_back('-');
        // The magnitude of the most negative value does not fit a signed 64-bit integer.
        impl::PositiveToStr(out, 0 - static_cast<uint64_t>(value));
    } else {
        impl::PositiveToStr(out, static_cast<uint64_t>(value));
    }
}

void AppendBinary(std::string& out, const Blob& value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.append("b\"");
    for (unsigned char byte : value.GetValue()) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    out.push_back('"');
}

}  // namespace

void PrimaryKeyValue::SetValue(int64_t value) {
    mType = PKT_INTEGER;
    mIntegerValue = value;
    SetMarkers(false, false, false);
}

void PrimaryKeyValue::SetValue(const std::string& value) {
    mType = PKT_STRING;
    mStringValue = value;
    SetMarkers(false, false, false);
}

void PrimaryKeyValue::SetValue(const Blob& value) {
    mType = PKT_BINARY;
    mBinaryValue = value;
    SetMarkers(false, false, false);
}

void PrimaryKeyValue::CheckNoMarker() const {
    if (mInfMin || mInfMax || mAutoIncrement) {
        throw QBXClientException("Primary key type is InfMin or InfMax or AutoIncrement.");
    }
}

PrimaryKeyType PrimaryKeyValue::GetType() const {
    CheckNoMarker();
    return mType;
}

int64_t PrimaryKeyValue::AsInteger() const {
    CheckNoMarker();
    if (mType != PKT_INTEGER) {
        throw QBXClientException("PrimaryKeyValue is not INTEGER type.");
    }
    return mIntegerValue;
}

const std::string& PrimaryKeyValue::AsString() const {
    CheckNoMarker();
    if (mType != PKT_STRING) {
        throw QBXClientException("PrimaryKeyValue is not STRING type.");
    }
    return mStringValue;
}

const Blob& PrimaryKeyValue::AsBinary() const {
    CheckNoMarker();
    if (mType != PKT_BINARY) {
        throw QBXClientException("PrimaryKeyValue is not BINARY type.");
    }
    return mBinaryValue;
}

const PrimaryKeyColumn& PrimaryKey::GetColumn(uint64_t index) const {
    if (index >= mColumns.size()) {
        throw QBXClientException("out of range of PrimaryKey");
    }
    return mColumns[index];
}

PrimaryKeyColumn& PrimaryKey::GetColumn(uint64_t index) {
    if (index >= mColumns.size()) {
        throw QBXClientException("out of range of PrimaryKey");
    }
    return mColumns[index];
}

void ColumnValue::SetValue(int64_t value) {
    mIsSet = true;
    mType = CT_INTEGER;
    mIntegerValue = value;
}

void ColumnValue::SetValue(const std::string& value) {
    mIsSet = true;
    mType = CT_STRING;
    mStringValue = value;
}

void ColumnValue::SetValue(bool value) {
    mIsSet = true;
    mType = CT_BOOLEAN;
    mBooleanValue = value;
}

void ColumnValue::SetValue(double value) {
    mIsSet = true;
    mType = CT_DOUBLE;
    mDoubleValue = value;
}

void ColumnValue::SetValue(const Blob& value) {
    mIsSet = true;
    mType = CT_BINARY;
    mBinaryValue = value;
}

ColumnType ColumnValue::GetType() const {
    if (!mIsSet) {
        throw QBXClientException("Column value is not set.");
    }
    return mType;
}

void ColumnValue::CheckType(ColumnType type, const char* message) const {
    if (GetType() != type) {
        throw QBXClientException(message);
    }
}

const std::string& ColumnValue::AsString() const {
    CheckType(CT_STRING, "Column type is not CT_STRING.");
    return mStringValue;
}

int64_t ColumnValue::AsInteger() const {
    CheckType(CT_INTEGER, "Column type is not CT_INTEGER.");
    return mIntegerValue;
}

const Blob& ColumnValue::AsBinary() const {
    CheckType(CT_BINARY, "Column type is not CT_BINARY.");
    return mBinaryValue;
}

bool ColumnValue::AsBoolean() const {
    CheckType(CT_BOOLEAN, "Column type is not CT_BOOLEAN.");
    return mBooleanValue;
}

double ColumnValue::AsDouble() const {
    CheckType(CT_DOUBLE, "Column type is not CT_DOUBLE.");
    return mDoubleValue;
}

const ColumnValue& Column::GetValue() const {
    if (!mHasValue) {
        throw QBXClientException("ColumnValue is not set.");
    }
    return mValue;
}

int64_t Column::GetTimestamp() const {
    if (!mHasTimestamp) {
        throw QBXClientException("Timestamp is not set.");
    }
    return mTimestamp;
}

namespace impl {

void EscapedString(std::string& out, const std::string& text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void PositiveToStr(std::string& out, uint64_t n) {
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

void ToStringImpl<double>::operator()(std::string& out, double value) const {
    // The default formatting of an output stream: %g with precision 6.
    char text[32];
    const int length = std::snprintf(text, sizeof(text), "%g", value);
    const std::string formatted(text, length > 0 ? static_cast<size_t>(length) : 0);
    out.append(formatted);
    if (formatted.find('.') == std::string::npos) {
        out.append(".0");
    }
}

void ToStringImpl<PrimaryKeyValue>::operator()(std::string& out, const PrimaryKeyValue& value) const {
    if (value.IsInfMin()) {
        out.append("-inf");
        return;
    }
    if (value.IsInfMax()) {
        out.append("+inf");
        return;
    }
    switch (value.GetType()) {
        case PKT_STRING:
            EscapedString(out, value.AsString());
            break;
        case PKT_INTEGER:
            AppendInteger(out, value.AsInteger());
            break;
        case PKT_BINARY:
            AppendBinary(out, value.AsBinary());
            break;
    }
}

void ToStringImpl<PrimaryKey>::operator()(std::string& out, const PrimaryKey& value) const {
    // Rendered into a scratch text first so a key that cannot be rendered appends nothing.
    std::string text = "{";
    bool first = true;
    for (const PrimaryKeyColumn& column : value.GetPrimaryKeyColumns()) {
        if (!first) {
            text.push_back(',');
        }
        first = false;
        EscapedString(text, column.GetName());
        text.push_back(':');
        ToStringImpl<PrimaryKeyValue>()(text, column.GetValue());
    }
    text.push_back('}');
    out.append(text);
}

void ToStringImpl<ColumnValue>::operator()(std::string& out, const ColumnValue& value) const {
    switch (value.GetType()) {
        case CT_STRING:
            EscapedString(out, value.AsString());
            break;
        case CT_INTEGER:
            AppendInteger(out, value.AsInteger());
            break;
        case CT_BINARY:
            AppendBinary(out, value.AsBinary());
            break;
        case CT_BOOLEAN:
            out.append(value.AsBoolean() ? "true" : "false");
            break;
        case CT_DOUBLE:
            ToStringImpl<double>()(out, value.AsDouble());
            break;
        case CT_NULL:
            break;
    }
}

}  // namespace impl

}  // namespace tavlon::lorvane
