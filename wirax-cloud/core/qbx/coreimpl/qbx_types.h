// The value layer of the wide-table client: primary-key values with their three markers,
// attribute values, blobs, keys, columns, rows, the service's error record, version ranges,
// and the canonical text forms of values and keys. Plain value classes: copyable, no
// sharing, no locking. Every check throws QBXClientException with the quoted message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavlon::lorvane {

enum PrimaryKeyType : int32_t {
    PKT_INTEGER = 1,
    PKT_STRING = 2,
    PKT_BINARY = 3,
};

enum ColumnType : int32_t {
    CT_STRING = 0,
    CT_INTEGER = 1,
    CT_BINARY = 2,
    CT_BOOLEAN = 3,
    CT_DOUBLE = 4,
    CT_NULL = 5,
};

// Tags that select the marker constructors and setters of PrimaryKeyValue.
class InfMin {};
class InfMax {};
class AutoIncrement {};

namespace column_value_details {
class Null {};
}  // namespace column_value_details

class Blob {
public:
    Blob() = default;
    explicit Blob(const std::string& bytes) : mValue(bytes) {}
    Blob(const char* data, size_t length) : mValue(data, length) {}

    const std::string& GetValue() const { return mValue; }
    const char* Data() const { return mValue.data(); }
    size_t Size() const { return mValue.size(); }

private:
    std::string mValue;
};

class PrimaryKeyValue {
public:
    PrimaryKeyValue(int32_t value) { SetValue(value); }
    PrimaryKeyValue(int64_t value) { SetValue(value); }
    PrimaryKeyValue(const std::string& value) { SetValue(value); }
    PrimaryKeyValue(const char* value) { SetValue(value); }
    PrimaryKeyValue(const Blob& value) { SetValue(value); }
    PrimaryKeyValue(const InfMin&) : mInfMin(true) {}
    PrimaryKeyValue(const InfMax&) : mInfMax(true) {}
    PrimaryKeyValue(const AutoIncrement&) : mAutoIncrement(true) {}

    void SetValue(int32_t value) { SetValue(static_cast<int64_t>(value)); }
    void SetValue(int64_t value);
    void SetValue(const std::string& value);
    void SetValue(const char* value) { SetValue(std::string(value)); }
    void SetValue(const Blob& value);
    void SetValue(const InfMin&) { SetMarkers(true, false, false); }
    void SetValue(const InfMax&) { SetMarkers(false, true, false); }
    void SetValue(const AutoIncrement&) { SetMarkers(false, false, true); }

    bool IsInfMin() const { return mInfMin; }
    bool IsInfMax() const { return mInfMax; }
    bool IsPlaceholderForAutoIncrement() const { return mAutoIncrement; }

    PrimaryKeyType GetType() const;
    int64_t AsInteger() const;
    const std::string& AsString() const;
    const Blob& AsBinary() const;

private:
    void SetMarkers(bool infMin, bool infMax, bool autoIncrement) {
        mInfMin = infMin;
        mInfMax = infMax;
        mAutoIncrement = autoIncrement;
    }
    void CheckNoMarker() const;

    // Only meaningful while no marker is set; zero is the natural start of a marker value.
    PrimaryKeyType mType = PKT_INTEGER;
    std::string mStringValue;
    int64_t mIntegerValue = 0;
    Blob mBinaryValue;
    bool mInfMin = false;
    bool mInfMax = false;
    bool mAutoIncrement = false;
};

class PrimaryKeyColumn {
public:
    PrimaryKeyColumn(const std::string& name, const PrimaryKeyValue& value) : mName(name), mValue(value) {}

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    const PrimaryKeyValue& GetValue() const { return mValue; }
    void SetValue(const PrimaryKeyValue& value) { mValue = value; }

private:
    std::string mName;
    PrimaryKeyValue mValue;
};

class PrimaryKey {
public:
    void AddPrimaryKeyColumn(const PrimaryKeyColumn& column) { mColumns.push_back(column); }
    void AddPrimaryKeyColumn(const std::string& name, const PrimaryKeyValue& value) {
        mColumns.emplace_back(name, value);
    }

    const std::vector<PrimaryKeyColumn>& GetPrimaryKeyColumns() const { return mColumns; }
    size_t GetPrimaryKeyColumnsSize() const { return mColumns.size(); }
    const PrimaryKeyColumn& GetColumn(uint64_t index) const;
    PrimaryKeyColumn& GetColumn(uint64_t index);

private:
    std::vector<PrimaryKeyColumn> mColumns;
};

class ColumnValue {
public:
    ColumnValue() = default;
    ColumnValue(int32_t value) { SetValue(value); }
    ColumnValue(int64_t value) { SetValue(value); }
    ColumnValue(const std::string& value) { SetValue(value); }
    ColumnValue(const char* value) { SetValue(value); }
    ColumnValue(bool value) { SetValue(value); }
    ColumnValue(double value) { SetValue(value); }
    ColumnValue(const Blob& value) { SetValue(value); }
    ColumnValue(const column_value_details::Null&) : mIsSet(true), mType(CT_NULL) {}

    void SetValue(int32_t value) { SetValue(static_cast<int64_t>(value)); }
    void SetValue(int64_t value);
    void SetValue(const std::string& value);
    void SetValue(const char* value) { SetValue(std::string(value)); }
    void SetValue(bool value);
    void SetValue(double value);
    void SetValue(const Blob& value);

    ColumnType GetType() const;
    const std::string& AsString() const;
    int64_t AsInteger() const;
    const Blob& AsBinary() const;
    bool AsBoolean() const;
    double AsDouble() const;

private:
    void CheckType(ColumnType type, const char* message) const;

    bool mIsSet = false;
    ColumnType mType = CT_STRING;
    std::string mStringValue;
    int64_t mIntegerValue = 0;
    bool mBooleanValue = false;
    double mDoubleValue = 0;
    Blob mBinaryValue;
};

class Column {
public:
    explicit Column(const std::string& name) : mName(name) {}
    Column(const std::string& name, const ColumnValue& value) : mName(name), mValue(value), mHasValue(true) {}
    Column(const std::string& name, const ColumnValue& value, int64_t timestamp)
        : mName(name), mValue(value), mHasValue(true), mTimestamp(timestamp), mHasTimestamp(true) {}

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }

    bool HasValue() const { return mHasValue; }
    const ColumnValue& GetValue() const;
    void SetValue(const ColumnValue& value) {
        mValue = value;
        mHasValue = true;
    }

    bool HasTimestamp() const { return mHasTimestamp; }
    int64_t GetTimestamp() const;
    void SetTimestamp(int64_t timestamp) {
        mTimestamp = timestamp;
        mHasTimestamp = true;
    }

private:
    std::string mName;
    ColumnValue mValue;
    bool mHasValue = false;
    int64_t mTimestamp = 0;
    bool mHasTimestamp = false;
};

class Row {
public:
    Row() = default;
    Row(const PrimaryKey& primaryKey, const std::vector<Column>& columns)
        : mPrimaryKey(primaryKey), mColumns(columns) {}

    const PrimaryKey& GetPrimaryKey() const { return mPrimaryKey; }
    void SetPrimaryKey(const PrimaryKey& primaryKey) { mPrimaryKey = primaryKey; }
    void AddPrimaryKeyColumn(const PrimaryKeyColumn& column) { mPrimaryKey.AddPrimaryKeyColumn(column); }
    void AddPrimaryKeyColumn(const std::string& name, const PrimaryKeyValue& value) {
        mPrimaryKey.AddPrimaryKeyColumn(name, value);
    }

    const std::vector<Column>& GetColumns() const { return mColumns; }
    void SetColumns(const std::vector<Column>& columns) { mColumns = columns; }
    void AddColumn(const Column& column) { mColumns.push_back(column); }
    void AddColumn(const std::string& name, const ColumnValue& value) { mColumns.emplace_back(name, value); }

private:
    PrimaryKey mPrimaryKey;
    std::vector<Column> mColumns;
};

class Error {
public:
    Error() = default;
    Error(const std::string& code, const std::string& message) : mCode(code), mMessage(message) {}

    const std::string& GetCode() const { return mCode; }
    void SetCode(const std::string& code) { mCode = code; }
    const std::string& GetMessage() const { return mMessage; }
    void SetMessage(const std::string& message) { mMessage = message; }

private:
    std::string mCode;
    std::string mMessage;
};

// Versions t with minimum <= t < maximum.
class TimeRange {
public:
    TimeRange() = default;
    TimeRange(int64_t minStamp, int64_t maxStamp) : mMinStamp(minStamp), mMaxStamp(maxStamp) {}

    int64_t GetMinStamp() const { return mMinStamp; }
    void SetMinStamp(int64_t stamp) { mMinStamp = stamp; }
    int64_t GetMaxStamp() const { return mMaxStamp; }
    void SetMaxStamp(int64_t stamp) { mMaxStamp = stamp; }
    bool WithinTimeRange(int64_t t) const { return mMinStamp <= t && t < mMaxStamp; }

private:
    int64_t mMinStamp = 0;
    int64_t mMaxStamp = 0;
};

namespace impl {

// Appends the text form of a value to the output; never clears it.
template <typename T>
struct ToStringImpl;

template <>
struct ToStringImpl<double> {
    void operator()(std::string& out, double value) const;
};

template <>
struct ToStringImpl<PrimaryKeyValue> {
    void operator()(std::string& out, const PrimaryKeyValue& value) const;
};

template <>
struct ToStringImpl<PrimaryKey> {
    void operator()(std::string& out, const PrimaryKey& value) const;
};

template <>
struct ToStringImpl<ColumnValue> {
    void operator()(std::string& out, const ColumnValue& value) const;
};

// A double-quoted text in which only the double quote is escaped.
void EscapedString(std::string& out, const std::string& text);
void PositiveToStr(std::string& out, uint64_t n);

}  // namespace impl

// The text form as a new string, for callers that do not append.
template <typename T>
std::string ToString(const T& value) {
    std::string out;
    impl::ToStringImpl<T>()(out, value);
    return out;
}

}  // namespace tavlon::lorvane
