/*
 * Combines CRCs of neighbouring byte runs into one CRC without seeing the bytes. Each update
 * shifts the running value by the length of the new run and XORs in the new CRC; when a stripe is
 * full, its value moves to digestBytes and the running value starts again. digest() closes an
 * unfinished stripe and returns what has been collected.
 */
#include "wfs-common-nextarch/core/checksum/WfsCrcComposer.h"

#include <limits>

#include "wfs-common-nextarch/core/checksum/WfsCrcUtil.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomHwCrc32c.h"

// A negative hint throws std::invalid_argument from getMonomial. The stripe length is the largest
// 64-bit value, so in practice a stripe ends at digest().
std::shared_ptr<WfsCrcComposer> WfsCrcComposer::newCrcComposer(uint32_t polynomial, int64_t bytesPerCrcHint) {
    return std::make_shared<WfsCrcComposer>(polynomial, WfsCrcUtil::getMonomial(bytesPerCrcHint, polynomial),
                                            bytesPerCrcHint, std::numeric_limits<int64_t>::max());
}

std::shared_ptr<WfsCrcComposer> WfsCrcComposer::newCrcComposer(int64_t bytesPerCrcHint) {
    return newCrcComposer(WfsCrcUtil::kCrc32cPolynomial, bytesPerCrcHint);
}

WfsCrcComposer::WfsCrcComposer(uint32_t polynomial, uint32_t hintMonomial, int64_t bytesPerCrcHint,
                               int64_t stripeLength)
    : polynomial(polynomial), hintMonomial(hintMonomial), bytesPerCrcHint(bytesPerCrcHint), stripeLength(stripeLength) {
    // The prepared multiply works for the CRC-32C polynomial alone; other polynomials, or a
    // machine without the instruction, take the bitwise path in update.
    if (polynomial == WfsCrcUtil::kCrc32cPolynomial && WcomHwCrc32c::multiplyAvailable()) {
        hintKey_ = WcomHwCrc32c::prepareFactor(hintMonomial);
        fastHint_ = true;
    }
}

int WfsCrcComposer::update(uint32_t crc, int64_t length) {
    if (length < 0) {
        LOG(WARNING) << "lengthBytes must be positive, got " << length;
        return -1;
    }
    // Zero times any monomial is zero, so taking crc directly gives the exact result, in
    // mid-stripe as well as at the start.
    if (compositeCrc == 0) {
        compositeCrc = crc;
    } else if (length == bytesPerCrcHint) {
        compositeCrc = fastHint_ ? WcomHwCrc32c::multiplyPrepared(compositeCrc, hintKey_) ^ crc
                                 : WfsCrcUtil::composeWithMonomial(compositeCrc, crc, hintMonomial, polynomial);
    } else {
        compositeCrc = WfsCrcUtil::compose(compositeCrc, crc, length, polynomial);
    }
    // Compared by subtraction because positionInStripe + length could overflow. compositeCrc has
    // already taken in crc at this point, so the composer must not be used further after this
    // failure.
    if (length > stripeLength - positionInStripe) {
        LOG(WARNING) << "Current position in stripe " << positionInStripe << " after advancing by bytesPerCrc "
                     << length << " exceeds stripeLength " << stripeLength << " without stripe alignment";
        return -1;
    }
    positionInStripe += length;
    if (positionInStripe == stripeLength) {
        digestBytes << *WfsCrcUtil::intToBytes(compositeCrc);
        compositeCrc = 0;
        positionInStripe = 0;
    }
    return 0;
}

int WfsCrcComposer::update(const char* bytes, int32_t offset, int32_t length, int64_t bytesPerCrc) {
    if (length % 4 != 0 || length < 0) {
        LOG(WARNING) << "Trying to update CRC from byte array with length " << length << " at offset " << offset
                     << " which is not a multiple of " << 4;
        return -1;
    }
    // The 64-bit index keeps offset + length from overflowing. A failure part-way leaves the
    // earlier CRCs composed.
    for (int64_t i = offset; i < static_cast<int64_t>(offset) + length; i += 4) {
        if (update(WfsCrcUtil::readInt(bytes, i), bytesPerCrc) != 0) {
            return -1;
        }
    }
    return 0;
}

std::shared_ptr<std::string> WfsCrcComposer::digest() {
    // The finished bytes are kept, so a second call without updates returns the same string, and
    // updates made after a digest add another 4 bytes to the next one.
    if (positionInStripe > 0) {
        digestBytes << *WfsCrcUtil::intToBytes(compositeCrc);
        compositeCrc = 0;
        positionInStripe = 0;
    }
    return std::make_shared<std::string>(digestBytes.str());
}
