// Raw byte streams of the plain-buffer format. The input stream owns a copy of its buffer
// and checks every read against the bytes left, so a short or hostile buffer fails with a
// QBXClientException and is never read past its end. The output stream's capacity is fixed
// when it is made and never grows; a write past it fails.
#pragma once

#include <cstdint>
#include <string>

namespace tavlon::lorvane {

class PlainBufferInputStream {
public:
    explicit PlainBufferInputStream(const std::string& buffer) : mBuffer(buffer) {}

    bool IsAtEnd() const { return mPosition >= mBuffer.size(); }
    uint64_t Position() const { return mPosition; }
    uint64_t Remaining() const { return mBuffer.size() - mPosition; }
    int32_t GetLastTag() const { return mLastTag; }
    void SetLastTag(int32_t tag) { mLastTag = tag; }

    uint8_t ReadRawByte();
    int32_t ReadRawLittleEndian32();
    int64_t ReadRawLittleEndian64();
    // length bytes, failing with eofMessage when the length is negative or more than is left.
    std::string ReadBytes(int32_t length, const char* eofMessage);

private:
    std::string mBuffer;
    uint64_t mPosition = 0;
    int32_t mLastTag = 0;
};

class PlainBufferOutputStream {
public:
    static constexpr int64_t kMaxCapacity = 64 * 1024 * 1024;

    // The capacity must be within 1 and kMaxCapacity.
    explicit PlainBufferOutputStream(int64_t capacity);

    void WriteRawByte(uint8_t byte);
    void WriteRawLittleEndian32(int32_t value);
    void WriteRawLittleEndian64(int64_t value);
    void WriteBytes(const std::string& bytes);

    const std::string& GetBuffer() const { return mBuffer; }
    int64_t GetCapacity() const { return mCapacity; }

private:
    void Reserve(size_t count) const;

    std::string mBuffer;
    int64_t mCapacity;
};

}  // namespace tavlon::lorvane
