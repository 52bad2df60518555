/*
 * Reads and writes single bytes, little-endian integers and byte runs over an in-memory string. A
 * read moves the position forward and a write appends, so a reader must ask for fields in the
 * order they were written.
 */
#include "wirax-cloud/core/qbx/coreimpl/plain_buffer_stream.h"

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

namespace tavlon::lorvane {

namespace {
constexpr const char* kRawEof = "Read raw byte encountered EOF.";
}  // namespace

uint8_t PlainBufferInputStream::ReadRawByte() {
    if (Remaining() < 1) {
        throw QBXClientException(kRawEof);
    }
    return static_cast<uint8_t>(mBuffer[mPosition++]);
}

int32_t PlainBufferInputStream::ReadRawLittleEndian32() {
    // The whole width is checked before the first byte is taken, so a failed read leaves the
    // position where it was.
    if (Remaining() < 4) {
        throw QBXClientException(kRawEof);
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The inner cast drops the sign: a char of 0xFF must give 255, not set every higher bit.
        value |= static_cast<uint32_t>(static_cast<uint8_t>(mBuffer[mPosition++])) << (8 * i);
    }
    return static_cast<int32_t>(value);
}

int64_t PlainBufferInputStream::ReadRawLittleEndian64() {
    if (Remaining() < 8) {
        throw QBXClientException(kRawEof);
    }
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value |= static_cast<uint64_t>(static_cast<uint8_t>(mBuffer[mPosition++])) << (8 * i);
    }
    return static_cast<int64_t>(value);
}

std::string PlainBufferInputStream::ReadBytes(int32_t length, const char* eofMessage) {
    // Comparing with what is left, rather than adding to the position, cannot overflow.
    if (length < 0 || static_cast<uint64_t>(length) > Remaining()) {
        throw QBXClientException(eofMessage);
    }
    std::string bytes = mBuffer.substr(mPosition, static_cast<size_t>(length));
    mPosition += static_cast<uint64_t>(length);
    return bytes;
}

PlainBufferOutputStream::PlainBufferOutputStream(int64_t capacity) : mCapacity(capacity) {
    if (capacity < 1 || capacity > kMaxCapacity) {
        throw QBXClientException("The capacity of output stream is out of range.");
    }
    mBuffer.reserve(static_cast<size_t>(capacity));
}

void PlainBufferOutputStream::Reserve(size_t count) const {
    // Only checks, before anything is appended, so a refused write leaves no partial bytes. With
    // capacity 10 and 7 bytes held, 4 more fail as 4 > 3. The size never passes the capacity, so
    // the subtraction cannot wrap.
    if (count > static_cast<uint64_t>(mCapacity) - mBuffer.size()) {
        throw QBXClientException("The buffer is full.");
    }
}

void PlainBufferOutputStream::WriteRawByte(uint8_t byte) {
    Reserve(1);
    mBuffer.push_back(static_cast<char>(byte));
}

void PlainBufferOutputStream::WriteRawLittleEndian32(int32_t value) {
    Reserve(4);
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        mBuffer.push_back(static_cast<char>(static_cast<uint8_t>(bits >> (8 * i))));
    }
}

void PlainBufferOutputStream::WriteRawLittleEndian64(int64_t value) {
    Reserve(8);
    const auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        mBuffer.push_back(static_cast<char>(static_cast<uint8_t>(bits >> (8 * i))));
    }
}

void PlainBufferOutputStream::WriteBytes(const std::string& bytes) {
    Reserve(bytes.size());
    mBuffer.append(bytes);
}

}  // namespace tavlon::lorvane
