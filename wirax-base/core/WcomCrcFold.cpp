#include "wirax-base/core/WcomCrcFold.h"

#include <cpu_features/cpuinfo_x86.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

WcomCrcFold::Level detectCrcFoldLevel() {
    const cpu_features::X86Features f = cpu_features::GetX86Info().features;
    if (!f.pclmulqdq || !f.sse2 || !f.sse4_1) {
        return WcomCrcFold::Level::kNone;
    }
    if (f.vpclmulqdq && f.avx512f && f.avx512vl && f.avx512bw) {
        return WcomCrcFold::Level::kAvx512;
    }
    if (f.vpclmulqdq && f.avx2) {
        return WcomCrcFold::Level::kAvx2;
    }
    return WcomCrcFold::Level::kSse;
}

#define WCOM_FOLD_SSE_TARGET __attribute__((target("sse2,sse4.1,pclmul")))
// The same kernels in the three-operand encoding.
#define WCOM_FOLD_SSE_VEX_TARGET __attribute__((target("sse2,sse4.1,pclmul,avx")))
// The CRC-32C finish also uses the SSE4.2 CRC-32C instruction.
#define WCOM_FOLD_CRC32C_TARGET __attribute__((target("sse2,sse4.1,sse4.2,pclmul")))
#define WCOM_FOLD_AVX2_TARGET __attribute__((target("sse2,sse4.1,sse4.2,pclmul,avx,avx2,vpclmulqdq")))
#define WCOM_FOLD_AVX512_TARGET \
    __attribute__((target("sse2,sse4.1,sse4.2,pclmul,avx2,avx512f,avx512vl,avx512bw,vpclmulqdq")))

// A pair of keys is one 16-byte load: the low-half key in the low 64 bits.
WCOM_FOLD_SSE_TARGET inline __m128i crcFoldKeyPair(const uint64_t pair[2]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
}

// The lane moved forward by the distance of `k`, still to be XORed into the lane there.
WCOM_FOLD_SSE_TARGET inline __m128i crcFoldLane(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

WCOM_FOLD_SSE_TARGET inline __m128i crcFoldLoad(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds 16-byte blocks one at a time into acc; returns the bytes consumed.
WCOM_FOLD_SSE_TARGET inline size_t crcFoldSingle(const WcomCrcFold::Keys& keys, __m128i& acc, const uint8_t* p,
                                                 size_t length) {
    const __m128i k128 = crcFoldKeyPair(keys.d128);
    size_t done = 0;
    while (length - done >= 16) {
        acc = _mm_xor_si128(crcFoldLane(acc, k128), crcFoldLoad(p + done));
        done += 16;
    }
    return done;
}

// Eight 16-byte lanes over 128-byte blocks, as the 128-bit kernels fold them.
struct CrcLanes8 {
    __m128i x0, x1, x2, x3, x4, x5, x6, x7;
};

WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) inline CrcLanes8 crcLoad8(const uint8_t* p, __m128i regLane) {
    return {_mm_xor_si128(crcFoldLoad(p), regLane),
            crcFoldLoad(p + 16),
            crcFoldLoad(p + 32),
            crcFoldLoad(p + 48),
            crcFoldLoad(p + 64),
            crcFoldLoad(p + 80),
            crcFoldLoad(p + 96),
            crcFoldLoad(p + 112)};
}

// Each lane moved forward by 128 bytes onto the block at b.
WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) inline void crcFold8(CrcLanes8& l, __m128i k1024,
                                                                         const uint8_t* b) {
    l.x0 = _mm_xor_si128(crcFoldLane(l.x0, k1024), crcFoldLoad(b));
    l.x1 = _mm_xor_si128(crcFoldLane(l.x1, k1024), crcFoldLoad(b + 16));
    l.x2 = _mm_xor_si128(crcFoldLane(l.x2, k1024), crcFoldLoad(b + 32));
    l.x3 = _mm_xor_si128(crcFoldLane(l.x3, k1024), crcFoldLoad(b + 48));
    l.x4 = _mm_xor_si128(crcFoldLane(l.x4, k1024), crcFoldLoad(b + 64));
    l.x5 = _mm_xor_si128(crcFoldLane(l.x5, k1024), crcFoldLoad(b + 80));
    l.x6 = _mm_xor_si128(crcFoldLane(l.x6, k1024), crcFoldLoad(b + 96));
    l.x7 = _mm_xor_si128(crcFoldLane(l.x7, k1024), crcFoldLoad(b + 112));
}

// Lanes 0 to 6 moved forward onto lane 7, independently of each other: the one lane left.
WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) inline __m128i crcJoin8(const WcomCrcFold::Keys& keys,
                                                                            const CrcLanes8& l) {
    const __m128i a = _mm_xor_si128(l.x7, crcFoldLane(l.x6, crcFoldKeyPair(keys.d128)));
    const __m128i b =
        _mm_xor_si128(crcFoldLane(l.x5, crcFoldKeyPair(keys.d256)), crcFoldLane(l.x4, crcFoldKeyPair(keys.d384)));
    const __m128i c =
        _mm_xor_si128(crcFoldLane(l.x3, crcFoldKeyPair(keys.d512)), crcFoldLane(l.x2, crcFoldKeyPair(keys.d640)));
    const __m128i d =
        _mm_xor_si128(crcFoldLane(l.x1, crcFoldKeyPair(keys.d768)), crcFoldLane(l.x0, crcFoldKeyPair(keys.d896)));
    return _mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
}

// Eight 16-byte lanes over 128-byte blocks, then one lane at a time. Needs length >= 16.
WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) inline __m128i crcFoldSse(const WcomCrcFold::Keys& keys,
                                                                              uint64_t reg, const uint8_t* p,
                                                                              size_t length, size_t& doneOut) {
    size_t done = 0;  // a local, so the loops keep it in a register
    const __m128i regLane = _mm_cvtsi64_si128(static_cast<long long>(reg));
    __m128i acc;
    if (length >= 128) {
        CrcLanes8 lanes = crcLoad8(p, regLane);
        done = 128;
        const __m128i k1024 = crcFoldKeyPair(keys.d1024);
        while (length - done >= 128) {
            crcFold8(lanes, k1024, p + done);
            done += 128;
        }
        acc = crcJoin8(keys, lanes);
    } else {
        acc = _mm_xor_si128(crcFoldLoad(p), regLane);
        done = 16;
    }
    done += crcFoldSingle(keys, acc, p + done, length - done);
    doneOut = done;
    return acc;
}

// x moved forward by the distance of k, XORed with y; two lanes per instruction.
WCOM_FOLD_AVX2_TARGET inline __m256i crcFold256(__m256i x, __m256i k, __m256i y) {
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), y);
}

// The same pair in both 128-bit lanes.
WCOM_FOLD_AVX2_TARGET inline __m256i crcFoldKeys256(const uint64_t pair[2]) {
    return _mm256_broadcastsi128_si256(crcFoldKeyPair(pair));
}

WCOM_FOLD_AVX2_TARGET inline __m256i crcFoldLoad256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight 16-byte lanes in four 256-bit registers over 128-byte blocks, joined onto one
// register by three independent folds, then 32-byte blocks, then one lane at a time: half
// the multiply instructions of the 128-bit kernel. Needs length >= 16.
WCOM_FOLD_AVX2_TARGET __attribute__((always_inline)) inline __m128i crcFoldAvx2(const WcomCrcFold::Keys& keys,
                                                                                uint64_t reg, const uint8_t* p,
                                                                                size_t length, size_t& doneOut) {
    if (length < 128) {
        return crcFoldSse(keys, reg, p, length, doneOut);
    }
    size_t done = 128;  // a local, so the loops keep it in a register
    const __m256i regLane =
        _mm256_inserti128_si256(_mm256_setzero_si256(), _mm_cvtsi64_si128(static_cast<long long>(reg)), 0);
    __m256i y0 = _mm256_xor_si256(crcFoldLoad256(p), regLane);
    __m256i y1 = crcFoldLoad256(p + 32);
    __m256i y2 = crcFoldLoad256(p + 64);
    __m256i y3 = crcFoldLoad256(p + 96);
    const __m256i k1024 = crcFoldKeys256(keys.d1024);
    while (length - done >= 128) {
        const uint8_t* b = p + done;
        y0 = crcFold256(y0, k1024, crcFoldLoad256(b));
        y1 = crcFold256(y1, k1024, crcFoldLoad256(b + 32));
        y2 = crcFold256(y2, k1024, crcFoldLoad256(b + 64));
        y3 = crcFold256(y3, k1024, crcFoldLoad256(b + 96));
        done += 128;
    }
    const __m256i k256 = crcFoldKeys256(keys.d256);
    __m256i y =
        _mm256_xor_si256(crcFold256(y0, crcFoldKeys256(keys.d768), y3),
                         crcFold256(y1, crcFoldKeys256(keys.d512), crcFold256(y2, k256, _mm256_setzero_si256())));
    while (length - done >= 32) {
        y = crcFold256(y, k256, crcFoldLoad256(p + done));
        done += 32;
    }
    // The low lane moves forward by 16 bytes onto the high one.
    __m128i acc = _mm_xor_si128(_mm256_extracti128_si256(y, 1),
                                crcFoldLane(_mm256_castsi256_si128(y), crcFoldKeyPair(keys.d128)));
    done += crcFoldSingle(keys, acc, p + done, length - done);
    doneOut = done;
    return acc;
}

// x moved forward by the distance of k, XORed with y (0x96: three-way XOR).
WCOM_FOLD_AVX512_TARGET inline __m512i crcFold512(__m512i x, __m512i k, __m512i y) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), y,
                                     0x96);
}

// GCC 12 takes the undefined operand inside the broadcast and lane-extract intrinsics for
// an uninitialised read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// The same pair in each of the four 128-bit lanes.
WCOM_FOLD_AVX512_TARGET inline __m512i crcFoldKeys512(const uint64_t pair[2]) {
    return _mm512_broadcast_i32x4(crcFoldKeyPair(pair));
}

// The XOR of the four 128-bit lanes of z.
WCOM_FOLD_AVX512_TARGET inline __m128i crcXorLanes512(__m512i z) {
    const __m256i half = _mm256_xor_si256(_mm512_castsi512_si256(z), _mm512_extracti64x4_epi64(z, 1));
    return _mm_xor_si128(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
}

// Lanes 0 to 2 of z moved forward onto lane 3 (by 48, 32 and 16 bytes, keys ontoLastLane)
// and XORed there: the one lane left.
WCOM_FOLD_AVX512_TARGET inline __m128i crcOntoLastLane512(__m512i z, __m512i ontoLast) {
    const __m512i moved =
        _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(z, ontoLast, 0x00),
                                  _mm512_clmulepi64_epi128(z, ontoLast, 0x11), _mm512_maskz_mov_epi64(0xC0, z), 0x96);
    return crcXorLanes512(moved);
}

// Sixteen 16-byte lanes (four 512-bit registers) over 256-byte blocks, joined onto one
// register, then 64-byte blocks: that register, with length & 63 bytes left. Needs
// length >= 128.
WCOM_FOLD_AVX512_TARGET __attribute__((always_inline)) inline __m512i crcFoldRegister512(const WcomCrcFold::Keys& keys,
                                                                                         uint64_t reg, const uint8_t* p,
                                                                                         size_t length,
                                                                                         size_t& doneOut) {
    size_t done = 0;  // a local, so the loops keep it in a register
    const __m512i regLane = _mm512_zextsi128_si512(_mm_cvtsi64_si128(static_cast<long long>(reg)));
    __m512i z;
    if (length >= 256) {
        __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p), regLane);
        __m512i z1 = _mm512_loadu_si512(p + 64);
        __m512i z2 = _mm512_loadu_si512(p + 128);
        __m512i z3 = _mm512_loadu_si512(p + 192);
        done = 256;
        const __m512i k2048 = crcFoldKeys512(keys.d2048);
        while (length - done >= 256) {
            const uint8_t* b = p + done;
            z0 = crcFold512(z0, k2048, _mm512_loadu_si512(b));
            z1 = crcFold512(z1, k2048, _mm512_loadu_si512(b + 64));
            z2 = crcFold512(z2, k2048, _mm512_loadu_si512(b + 128));
            z3 = crcFold512(z3, k2048, _mm512_loadu_si512(b + 192));
            done += 256;
        }
        // Three independent folds onto z3, so their latencies overlap.
        const __m512i k1536 = crcFoldKeys512(keys.d1536);
        const __m512i k1024 = crcFoldKeys512(keys.d1024);
        const __m512i k512 = crcFoldKeys512(keys.d512);
        const __m512i a = crcFold512(z0, k1536, z3);
        const __m512i b = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(z1, k1024, 0x00),
                                                    _mm512_clmulepi64_epi128(z1, k1024, 0x11),
                                                    _mm512_clmulepi64_epi128(z2, k512, 0x00), 0x96);
        z = _mm512_ternarylogic_epi64(a, b, _mm512_clmulepi64_epi128(z2, k512, 0x11), 0x96);
    } else {
        z = _mm512_xor_si512(_mm512_loadu_si512(p), regLane);
        done = 64;
    }
    const __m512i k512 = crcFoldKeys512(keys.d512);
    while (length - done >= 64) {
        z = crcFold512(z, k512, _mm512_loadu_si512(p + done));
        done += 64;
    }
    doneOut = done;
    return z;
}

// The 512-bit register onto one lane, then one lane at a time. Needs length >= 16.
// Inlined into each finishing form, so a short run costs one call.
WCOM_FOLD_AVX512_TARGET __attribute__((always_inline)) inline __m128i crcFoldAvx512(const WcomCrcFold::Keys& keys,
                                                                                    uint64_t reg, const uint8_t* p,
                                                                                    size_t length, size_t& doneOut) {
    if (length < 128) {
        return crcFoldSse(keys, reg, p, length, doneOut);
    }
    size_t done = 0;
    const __m512i z = crcFoldRegister512(keys, reg, p, length, done);
    __m128i acc = crcOntoLastLane512(z, _mm512_loadu_si512(keys.ontoLastLane));
    done += crcFoldSingle(keys, acc, p + done, length - done);
    doneOut = done;
    return acc;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The 64-bit register by Barrett reduction modulo G of f, a lane moved forward by 64 bits
// (its low half the lane's high half, as the CRC of a run is the run times x^64). With
// gHasX0 clear (G a 32-bit polynomial times x^32) the product by G has no g * x^0 part,
// and the low 32 bits of the result are that polynomial's register.
// muPoly: mu in the low half, polyPrime in the high half.
template <bool gHasX0>
WCOM_FOLD_SSE_TARGET inline uint64_t crcBarrett(__m128i f, __m128i muPoly) {
    const __m128i g = _mm_clmulepi64_si128(f, muPoly, 0x00);
    const __m128i h = _mm_clmulepi64_si128(g, muPoly, 0x10);
    const __m128i gh = gHasX0 ? _mm_xor_si128(_mm_slli_si128(g, 8), h) : h;
    return static_cast<uint64_t>(_mm_extract_epi64(_mm_xor_si128(gh, f), 1));
}

// The 64-bit register of a folded lane.
template <bool gHasX0>
WCOM_FOLD_SSE_TARGET inline uint64_t crcFoldReduce(const WcomCrcFold::Keys& keys, __m128i v, __m128i muPoly) {
    // The low half moves onto the high half.
    const __m128i k127 = _mm_set_epi64x(0, static_cast<long long>(keys.d128[1]));
    return crcBarrett<gHasX0>(_mm_xor_si128(_mm_srli_si128(v, 8), _mm_clmulepi64_si128(v, k127, 0x00)), muPoly);
}

template <bool gHasX0>
WCOM_FOLD_SSE_TARGET inline uint64_t crcFoldReduce(const WcomCrcFold::Keys& keys, __m128i v, uint64_t mu,
                                                   uint64_t polyPrime) {
    return crcFoldReduce<gHasX0>(keys, v,
                                 _mm_set_epi64x(static_cast<long long>(polyPrime), static_cast<long long>(mu)));
}

WCOM_FOLD_SSE_TARGET inline uint64_t crcFoldReduce64(const WcomCrcFold::Keys& keys, __m128i v, uint64_t mu,
                                                     uint64_t polyPrime) {
    return crcFoldReduce<true>(keys, v, mu, polyPrime);
}

WCOM_FOLD_SSE_TARGET inline uint32_t crcFoldReduceWide32(const WcomCrcFold::Keys& keys, __m128i v, uint64_t mu,
                                                         uint64_t polyPrime) {
    return static_cast<uint32_t>(crcFoldReduce<false>(keys, v, mu, polyPrime));
}

// The CRC-32C register of a folded lane: the lane's 16 bytes from a zero register.
WCOM_FOLD_CRC32C_TARGET inline uint32_t crcFoldReduce32c(__m128i v) {
    const uint64_t r = _mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(v)));
    return static_cast<uint32_t>(_mm_crc32_u64(r, static_cast<uint64_t>(_mm_extract_epi64(v, 1))));
}

WCOM_FOLD_SSE_TARGET size_t crcFoldStoreSse(const WcomCrcFold::Keys& keys, uint64_t reg, const uint8_t* p,
                                            size_t length, uint8_t lane[16]) {
    size_t done = 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), crcFoldSse(keys, reg, p, length, done));
    return done;
}

WCOM_FOLD_AVX512_TARGET size_t crcFoldStoreAvx512(const WcomCrcFold::Keys& keys, uint64_t reg, const uint8_t* p,
                                                  size_t length, uint8_t lane[16]) {
    size_t done = 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), crcFoldAvx512(keys, reg, p, length, done));
    return done;
}

WCOM_FOLD_AVX2_TARGET size_t crcFoldStoreAvx2(const WcomCrcFold::Keys& keys, uint64_t reg, const uint8_t* p,
                                              size_t length, uint8_t lane[16]) {
    size_t done = 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), crcFoldAvx2(keys, reg, p, length, done));
    return done;
}

WCOM_FOLD_AVX2_TARGET uint64_t crcFold64Avx2(const WcomCrcFold::Keys& keys, uint64_t reg, const uint8_t* p,
                                             size_t length, uint64_t mu, uint64_t polyPrime, size_t& done) {
    return crcFoldReduce64(keys, crcFoldAvx2(keys, reg, p, length, done), mu, polyPrime);
}

WCOM_FOLD_AVX2_TARGET uint32_t crcFoldWide32Avx2(const WcomCrcFold::Keys& keys, uint32_t reg, const uint8_t* p,
                                                 size_t length, uint64_t mu, uint64_t polyPrime, size_t& done) {
    return crcFoldReduceWide32(keys, crcFoldAvx2(keys, reg, p, length, done), mu, polyPrime);
}

WCOM_FOLD_AVX2_TARGET uint32_t crcFold32cAvx2(const WcomCrcFold::Keys& keys, uint32_t reg, const uint8_t* p,
                                              size_t length, size_t& done) {
    return crcFoldReduce32c(crcFoldAvx2(keys, reg, p, length, done));
}

WCOM_FOLD_SSE_TARGET uint64_t crcFold64Sse(const WcomCrcFold::Keys& keys, uint64_t reg, const uint8_t* p, size_t length,
                                           uint64_t mu, uint64_t polyPrime, size_t& done) {
    return crcFoldReduce64(keys, crcFoldSse(keys, reg, p, length, done), mu, polyPrime);
}

WCOM_FOLD_SSE_TARGET uint32_t crcFoldWide32Sse(const WcomCrcFold::Keys& keys, uint32_t reg, const uint8_t* p,
                                               size_t length, uint64_t mu, uint64_t polyPrime, size_t& done) {
    return crcFoldReduceWide32(keys, crcFoldSse(keys, reg, p, length, done), mu, polyPrime);
}

WCOM_FOLD_CRC32C_TARGET uint32_t crcFold32cSse(const WcomCrcFold::Keys& keys, uint32_t reg, const uint8_t* p,
                                               size_t length, size_t& done) {
    return crcFoldReduce32c(crcFoldSse(keys, reg, p, length, done));
}

WCOM_FOLD_AVX512_TARGET uint32_t crcFold32cAvx512(const WcomCrcFold::Keys& keys, uint32_t reg, const uint8_t* p,
                                                  size_t length, size_t& done) {
    return crcFoldReduce32c(crcFoldAvx512(keys, reg, p, length, done));
}

// One chunk in two 256-bit registers 32 bytes apart, each folded forward over 64-byte steps,
// then joined and reduced. chunkSize a multiple of 64.
WCOM_FOLD_AVX2_TARGET void crcChunkValues32cAvx2(const WcomCrcFold::Keys& keys, const uint8_t* p, size_t chunkSize,
                                                 size_t count, uint32_t* values) {
    const __m256i k512 = crcFoldKeys256(keys.d512);
    const __m256i k256 = crcFoldKeys256(keys.d256);
    const __m128i k128 = crcFoldKeyPair(keys.d128);
    const __m256i start = _mm256_zextsi128_si256(_mm_cvtsi32_si128(-1));
    for (size_t i = 0; i < count; ++i, p += chunkSize) {
        __m256i y0 = _mm256_xor_si256(crcFoldLoad256(p), start);
        __m256i y1 = crcFoldLoad256(p + 32);
        for (size_t w = 64; w < chunkSize; w += 64) {
            y0 = crcFold256(y0, k512, crcFoldLoad256(p + w));
            y1 = crcFold256(y1, k512, crcFoldLoad256(p + w + 32));
        }
        const __m256i y = crcFold256(y0, k256, y1);
        const __m128i acc = _mm_xor_si128(_mm256_extracti128_si256(y, 1), crcFoldLane(_mm256_castsi256_si128(y), k128));
        values[i] = ~crcFoldReduce32c(acc);
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// A chunk's four lanes joined and reduced: its finished CRC-32C.
WCOM_FOLD_AVX512_TARGET inline uint32_t crcChunkFinish32cAvx512(__m512i z, __m512i ontoLast) {
    return ~crcFoldReduce32c(crcOntoLastLane512(z, ontoLast));
}

// One chunk in one 512-bit register folded over 64-byte steps, or in two registers 64 bytes
// apart over 128-byte steps when the chunk is a multiple of 128 (half the dependent chain).
WCOM_FOLD_AVX512_TARGET void crcChunkValues32cAvx512(const WcomCrcFold::Keys& keys, const uint8_t* p, size_t chunkSize,
                                                     size_t count, uint32_t* values) {
    const __m512i k512 = crcFoldKeys512(keys.d512);
    const __m512i k1024 = crcFoldKeys512(keys.d1024);
    const __m512i ontoLast = _mm512_loadu_si512(keys.ontoLastLane);
    const __m512i start = _mm512_zextsi128_si512(_mm_cvtsi32_si128(-1));
    if (chunkSize % 128 == 0) {
        for (size_t i = 0; i < count; ++i, p += chunkSize) {
            __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p), start);
            __m512i z1 = _mm512_loadu_si512(p + 64);
            for (size_t w = 128; w < chunkSize; w += 128) {
                z0 = crcFold512(z0, k1024, _mm512_loadu_si512(p + w));
                z1 = crcFold512(z1, k1024, _mm512_loadu_si512(p + w + 64));
            }
            values[i] = crcChunkFinish32cAvx512(crcFold512(z0, k512, z1), ontoLast);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i, p += chunkSize) {
        __m512i z = _mm512_xor_si512(_mm512_loadu_si512(p), start);
        for (size_t w = 64; w < chunkSize; w += 64) {
            z = crcFold512(z, k512, _mm512_loadu_si512(p + w));
        }
        values[i] = crcChunkFinish32cAvx512(z, ontoLast);
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

void WcomCrcFold::chunkValues32c(Level level, const Keys& keys, const uint8_t* data, size_t chunkSize, size_t count,
                                 uint32_t* values) {
    if (level == Level::kAvx512) {
        crcChunkValues32cAvx512(keys, data, chunkSize, count, values);
    } else {
        crcChunkValues32cAvx2(keys, data, chunkSize, count, values);
    }
}

namespace {

// The register of a Barrett-reduced CRC after the longest run the fold takes. Where the
// 512-bit fold leaves fewer than 16 bytes, each lane of its register moves straight onto
// the value the reduction takes (keys ontoReduced), one multiply shorter than onto the lane
// and then by 64 bits; otherwise the leftover blocks are folded onto the lane first.
template <bool gHasX0>
WCOM_FOLD_AVX512_TARGET __attribute__((always_inline)) inline uint64_t crcFoldBarrettAvx512(
    const WcomCrcFold::Keys& keys, uint64_t reg, const uint8_t* data, size_t length, __m128i muPoly, size_t& done) {
    if (length >= 128 && (length & 63) < 16) {
        const __m512i z = crcFoldRegister512(keys, reg, data, length, done);
        const __m512i k = _mm512_loadu_si512(keys.ontoReduced);
        const __m512i moved =
            _mm512_xor_si512(_mm512_clmulepi64_epi128(z, k, 0x00), _mm512_clmulepi64_epi128(z, k, 0x11));
        return crcBarrett<gHasX0>(crcXorLanes512(moved), muPoly);
    }
    return crcFoldReduce<gHasX0>(keys, crcFoldAvx512(keys, reg, data, length, done), muPoly);
}

WCOM_FOLD_SSE_TARGET inline __m128i crcMuPoly(const uint64_t muPoly[2]) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(muPoly));
}

// The fewer than 16 bytes a fold leaves, through the byte-step table.
template <class Reg>
inline Reg crcByteSteps(Reg r, const uint8_t* p, size_t n, const Reg byteTable[256]) {
    for (size_t i = 0; i < n; ++i) {
        r = static_cast<Reg>((r >> 8) ^ byteTable[(r ^ p[i]) & 0xFF]);
    }
    return r;
}

WCOM_FOLD_AVX512_TARGET uint64_t crcFold64Avx512(const WcomCrcFold::Keys& keys, uint64_t reg, const uint8_t* p,
                                                 size_t length, uint64_t mu, uint64_t polyPrime, size_t& done) {
    return crcFoldBarrettAvx512<true>(
        keys, reg, p, length, _mm_set_epi64x(static_cast<long long>(polyPrime), static_cast<long long>(mu)), done);
}

WCOM_FOLD_AVX512_TARGET uint32_t crcFoldWide32Avx512(const WcomCrcFold::Keys& keys, uint32_t reg, const uint8_t* p,
                                                     size_t length, uint64_t mu, uint64_t polyPrime, size_t& done) {
    return static_cast<uint32_t>(crcFoldBarrettAvx512<false>(
        keys, reg, p, length, _mm_set_epi64x(static_cast<long long>(polyPrime), static_cast<long long>(mu)), done));
}

}  // namespace

// The whole updates at each level: the fold, its reduction and the bytes it leaves.

namespace {

// One 8-byte step of a register through the CRC's eight word tables (byteTable and the
// seven after it in memory: table k holds the register after a byte and k zero bytes).
template <class Reg>
inline uint64_t crcTableStep(uint64_t r, const uint8_t* p, const Reg* t) {
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    const uint64_t a = w ^ r;
    return uint64_t{t[7 * 256 + (a & 0xFF)]} ^ t[6 * 256 + ((a >> 8) & 0xFF)] ^ t[5 * 256 + ((a >> 16) & 0xFF)] ^
           t[4 * 256 + ((a >> 24) & 0xFF)] ^ t[3 * 256 + ((a >> 32) & 0xFF)] ^ t[2 * 256 + ((a >> 40) & 0xFF)] ^
           t[1 * 256 + ((a >> 48) & 0xFF)] ^ t[a >> 56];
}

// The lane after a round: a table stream over the first 8 * words bytes (continuing reg)
// and the next 128 * blocks bytes folded in eight lanes from zero (1 <= words <= blocks <=
// kMaxTableRoundBlocks). Each of the first `words` blocks is folded beside one 8-byte step
// of the stream, so that the integer units run beside the carry-less multiplier instead of
// idling; the stream's register is then moved onto the folded lane by one multiply (keys
// tableRound). One stream: with two, the round measured slower than the plain fold, the
// integer work no longer hiding behind the multiplies.
template <class Reg>
WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) inline __m128i crcTableRoundSse(const WcomCrcFold::Keys& keys,
                                                                                    uint64_t reg, const uint8_t* p,
                                                                                    size_t words, size_t blocks,
                                                                                    const Reg* t) {
    const uint8_t* f = p + 8 * words;
    uint64_t r = crcTableStep(reg, p, t);
    CrcLanes8 lanes = crcLoad8(f, _mm_setzero_si128());
    const __m128i k1024 = crcFoldKeyPair(keys.d1024);
    size_t i = 1;
    for (; i < words; ++i) {
        crcFold8(lanes, k1024, f + 128 * i);
        r = crcTableStep(r, p + 8 * i, t);
    }
    for (; i < blocks; ++i) {
        crcFold8(lanes, k1024, f + 128 * i);
    }
    const __m128i stream =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(r)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&keys.tableRound[blocks])), 0x00);
    return _mm_xor_si128(crcJoin8(keys, lanes), stream);
}

// Below kMinTableRoundLength the plain fold measured faster: the stream's start and the
// joins cost more than the stream gains. From there on every last round can also be laid out
// to end within 8 bytes of the run (it needs at least 17 * 16 words).
static_assert(WcomCrcFold::kMinTableRoundLength >= 8 * 17 * 16);

// The 128-bit level's update of kMinTableRoundLength bytes or more, in table rounds; inlined
// into a function of each encoding's own.
template <bool gHasX0, class Reg>
WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) inline Reg crcRoundsSse(const WcomCrcFold::Keys& keys, Reg reg,
                                                                            const uint8_t* data, size_t length,
                                                                            const uint64_t muPoly[2],
                                                                            const Reg byteTable[256]) {
    const __m128i mp = crcMuPoly(muPoly);
    constexpr size_t kStep = WcomCrcFold::kTableRoundBytes;
    constexpr size_t kMaxSteps = WcomCrcFold::kMaxTableRoundSteps;
    uint64_t r = reg;
    // Whole rounds while more than one is left, then half of what is left, so that the
    // last round is never much shorter than the one before it.
    while (length >= kStep * kMaxSteps) {
        const size_t steps = length >= 2 * kStep * kMaxSteps ? kMaxSteps : length / kStep / 2;
        r = crcFoldReduce<gHasX0>(keys, crcTableRoundSse(keys, r, data, steps, steps, byteTable), mp);
        data += kStep * steps;
        length -= kStep * steps;
    }
    // The last round in one of two layouts, whichever leaves less to the serial steps
    // after it (about 4 cycles a 16-byte block folded on, 5 a byte step, 2 a block
    // folded beside no stream step):
    // - whole steps, then the 16-byte blocks and the bytes after them, one at a time;
    // - all but the fewer than 8 bytes after the last whole word of the run: 8 w + 128
    //   (w + e) = 8 m for m words, with w = m mod 16 (as 17 = 1 mod 16) raised by 16 as
    //   far as 17 w <= m allows, which leaves e = (m - 17 w) / 16 <= 16 blocks folded
    //   beside no stream step.
    // Shorter than a whole round, the last one folds at most 63 + 16 < kMaxTableRoundBlocks.
    size_t words = length / kStep;
    size_t blocks = words;
    const size_t rest = length - kStep * words;
    const size_t m = length / 8;
    size_t fitWords = m % 16;
    fitWords += 16 * ((m - 17 * fitWords) / (17 * 16));
    const size_t extraBlocks = (m - 17 * fitWords) / 16;
    if (2 * extraBlocks + 5 * (length % 8) < 4 * (rest / 16) + 5 * (rest % 16)) {
        words = fitWords;
        blocks = fitWords + extraBlocks;
    }
    __m128i acc = crcTableRoundSse(keys, r, data, words, blocks, byteTable);
    size_t done = 8 * words + 128 * blocks;
    done += crcFoldSingle(keys, acc, data + done, length - done);
    const auto last = static_cast<Reg>(crcFoldReduce<gHasX0>(keys, acc, mp));
    return crcByteSteps(last, data + done, length - done, byteTable);
}

template <class Reg>
using CrcRoundsSse = Reg (*)(const WcomCrcFold::Keys&, Reg, const uint8_t*, size_t, const uint64_t*, const Reg*);

// The rounds in functions of their own, so that shorter runs do not pay for the registers
// the rounds save and restore.
WCOM_FOLD_SSE_TARGET __attribute__((noinline)) uint64_t crcRounds64Sse(const WcomCrcFold::Keys& keys, uint64_t reg,
                                                                       const uint8_t* data, size_t length,
                                                                       const uint64_t* muPoly,
                                                                       const uint64_t* byteTable) {
    return crcRoundsSse<true>(keys, reg, data, length, muPoly, byteTable);
}

WCOM_FOLD_SSE_VEX_TARGET __attribute__((noinline)) uint64_t crcRounds64SseVex(const WcomCrcFold::Keys& keys,
                                                                              uint64_t reg, const uint8_t* data,
                                                                              size_t length, const uint64_t* muPoly,
                                                                              const uint64_t* byteTable) {
    return crcRoundsSse<true>(keys, reg, data, length, muPoly, byteTable);
}

WCOM_FOLD_SSE_TARGET __attribute__((noinline)) uint32_t crcRounds32Sse(const WcomCrcFold::Keys& keys, uint32_t reg,
                                                                       const uint8_t* data, size_t length,
                                                                       const uint64_t* muPoly,
                                                                       const uint32_t* byteTable) {
    return crcRoundsSse<false>(keys, reg, data, length, muPoly, byteTable);
}

WCOM_FOLD_SSE_VEX_TARGET __attribute__((noinline)) uint32_t crcRounds32SseVex(const WcomCrcFold::Keys& keys,
                                                                              uint32_t reg, const uint8_t* data,
                                                                              size_t length, const uint64_t* muPoly,
                                                                              const uint32_t* byteTable) {
    return crcRoundsSse<false>(keys, reg, data, length, muPoly, byteTable);
}

// The 128-bit level's update, inlined into each encoding's function: the plain fold, or
// kRounds (that encoding's) from kMinTableRoundLength bytes on.
template <bool gHasX0, class Reg, CrcRoundsSse<Reg> kRounds>
WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) inline Reg crcUpdateSse(const WcomCrcFold::Keys& keys, Reg reg,
                                                                            const uint8_t* data, size_t length,
                                                                            const uint64_t muPoly[2],
                                                                            const Reg byteTable[256]) {
    if (length >= WcomCrcFold::kMinTableRoundLength) {
        return kRounds(keys, reg, data, length, muPoly, byteTable);
    }
    size_t done = 0;
    const auto r =
        static_cast<Reg>(crcFoldReduce<gHasX0>(keys, crcFoldSse(keys, reg, data, length, done), crcMuPoly(muPoly)));
    return crcByteSteps(r, data + done, length - done, byteTable);
}

}  // namespace

WCOM_FOLD_SSE_TARGET uint64_t WcomCrcFold::updateComplemented64Sse(const Keys& keys, uint64_t value,
                                                                   const uint8_t* data, size_t length,
                                                                   const uint64_t muPoly[2],
                                                                   const uint64_t byteTable[256]) {
    return ~crcUpdateSse<true, uint64_t, crcRounds64Sse>(keys, ~value, data, length, muPoly, byteTable);
}

WCOM_FOLD_SSE_VEX_TARGET uint64_t WcomCrcFold::updateComplemented64SseVex(const Keys& keys, uint64_t value,
                                                                          const uint8_t* data, size_t length,
                                                                          const uint64_t muPoly[2],
                                                                          const uint64_t byteTable[256]) {
    return ~crcUpdateSse<true, uint64_t, crcRounds64SseVex>(keys, ~value, data, length, muPoly, byteTable);
}

WCOM_FOLD_AVX2_TARGET uint64_t WcomCrcFold::updateComplemented64Avx2(const Keys& keys, uint64_t value,
                                                                     const uint8_t* data, size_t length,
                                                                     const uint64_t muPoly[2],
                                                                     const uint64_t byteTable[256]) {
    size_t done = 0;
    const uint64_t r = crcFoldReduce<true>(keys, crcFoldAvx2(keys, ~value, data, length, done), crcMuPoly(muPoly));
    return ~crcByteSteps(r, data + done, length - done, byteTable);
}

WCOM_FOLD_AVX512_TARGET uint64_t WcomCrcFold::updateComplemented64Avx512(const Keys& keys, uint64_t value,
                                                                         const uint8_t* data, size_t length,
                                                                         const uint64_t muPoly[2],
                                                                         const uint64_t byteTable[256]) {
    size_t done = 0;
    const uint64_t r = crcFoldBarrettAvx512<true>(keys, ~value, data, length, crcMuPoly(muPoly), done);
    return ~crcByteSteps(r, data + done, length - done, byteTable);
}

WCOM_FOLD_SSE_TARGET uint32_t WcomCrcFold::updateWide32Sse(const Keys& keys, uint32_t reg, const uint8_t* data,
                                                           size_t length, const uint64_t muPoly[2],
                                                           const uint32_t byteTable[256]) {
    return crcUpdateSse<false, uint32_t, crcRounds32Sse>(keys, reg, data, length, muPoly, byteTable);
}

WCOM_FOLD_SSE_VEX_TARGET uint32_t WcomCrcFold::updateWide32SseVex(const Keys& keys, uint32_t reg, const uint8_t* data,
                                                                  size_t length, const uint64_t muPoly[2],
                                                                  const uint32_t byteTable[256]) {
    return crcUpdateSse<false, uint32_t, crcRounds32SseVex>(keys, reg, data, length, muPoly, byteTable);
}

WCOM_FOLD_AVX2_TARGET uint32_t WcomCrcFold::updateWide32Avx2(const Keys& keys, uint32_t reg, const uint8_t* data,
                                                             size_t length, const uint64_t muPoly[2],
                                                             const uint32_t byteTable[256]) {
    size_t done = 0;
    const auto r = static_cast<uint32_t>(
        crcFoldReduce<false>(keys, crcFoldAvx2(keys, reg, data, length, done), crcMuPoly(muPoly)));
    return crcByteSteps(r, data + done, length - done, byteTable);
}

WCOM_FOLD_AVX512_TARGET uint32_t WcomCrcFold::updateWide32Avx512(const Keys& keys, uint32_t reg, const uint8_t* data,
                                                                 size_t length, const uint64_t muPoly[2],
                                                                 const uint32_t byteTable[256]) {
    size_t done = 0;
    const auto r = static_cast<uint32_t>(crcFoldBarrettAvx512<false>(keys, reg, data, length, crcMuPoly(muPoly), done));
    return crcByteSteps(r, data + done, length - done, byteTable);
}

namespace {

constexpr uint32_t kCrc32cReflectedPoly = 0x82F63B78u;

// Reflected register times x: bit 31 holds x^0, bit 0 x^31.
constexpr uint32_t crc32cTimesX(uint32_t r) { return (r >> 1) ^ ((r & 1u) ? kCrc32cReflectedPoly : 0u); }

// Longer runs are taken in rounds of at most this many 8-byte words, so that the distances
// the streams are moved over stay within the key table. Each round starts its streams afresh
// at new places, which the processor's prefetchers have to find again before they run ahead
// of them: on runs beyond the second-level cache, 8 KiB rounds lost a tenth of the rate to
// that wait, 32 KiB ones a few hundredths, 64 KiB ones next to nothing (measured at the 128-
// and 256-bit levels and for the streams alone).
constexpr size_t kCrc32cRoundWords = 8192;
// The 512-bit level's rounds keep their 8 KiB: longer ones were not measured on a processor
// that has it.
constexpr size_t kCrc32cRoundWords512 = 1024;

// k[w] = x^(64w - 33) mod P, reflected: the carry-less product of a register with it,
// reduced by the CRC-32C instruction (which multiplies by x^32, and the reflected product
// carries one more x), is the register moved forward over w words.
struct Crc32cShiftKeys {
    uint32_t k[kCrc32cRoundWords + 1];
};

constexpr Crc32cShiftKeys makeCrc32cShiftKeys() {
    Crc32cShiftKeys keys{};
    uint32_t r = 1u;  // x^31
    for (size_t w = 1; w <= kCrc32cRoundWords; ++w) {
        keys.k[w] = r;
        for (int b = 0; b < 64; ++b) {
            r = crc32cTimesX(r);
        }
    }
    return keys;
}

constexpr Crc32cShiftKeys kCrc32cShiftKeys = makeCrc32cShiftKeys();

inline uint64_t crc32cWord(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

// The last fewer than 8 bytes.
WCOM_FOLD_CRC32C_TARGET inline uint32_t crc32cTail(uint32_t r, const uint8_t* p, size_t n) {
    if (n & 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        r = _mm_crc32_u32(r, w);
        p += 4;
    }
    if (n & 2) {
        uint16_t w;
        std::memcpy(&w, p, 2);
        r = _mm_crc32_u16(r, w);
        p += 2;
    }
    if (n & 1) {
        r = _mm_crc32_u8(r, *p);
    }
    return r;
}

// The carry-less product of a register with the key of `words` words; its reduction by the
// CRC-32C instruction is the register moved forward over them. The reduction is linear, so
// several products are XORed first and reduced once.
WCOM_FOLD_CRC32C_TARGET inline __m128i crc32cShiftProduct(uint32_t reg, size_t words) {
    return _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(reg)),
                                _mm_cvtsi32_si128(static_cast<int>(kCrc32cShiftKeys.k[words])), 0x00);
}

WCOM_FOLD_CRC32C_TARGET inline uint32_t crc32cReduceProduct(__m128i product) {
    return static_cast<uint32_t>(_mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(product))));
}

// The registers of S streams, each over its own stretch of words, the last `last` words
// long and the others `each`, moved forward over what follows them and joined, with
// `before` the product of what comes before them, moved over all of them already.
template <int S>
WCOM_FOLD_CRC32C_TARGET __attribute__((always_inline)) inline uint32_t crc32cJoinStreams(__m128i before,
                                                                                         const uint64_t (&r)[S],
                                                                                         size_t each, size_t last) {
    __m128i product = before;
#pragma GCC unroll 8
    for (int s = 0; s < S - 1; ++s) {
        product = _mm_xor_si128(product, crc32cShiftProduct(static_cast<uint32_t>(r[s]), (S - 2 - s) * each + last));
    }
    return crc32cReduceProduct(product) ^ static_cast<uint32_t>(r[S - 1]);
}

// The register after `words` words (at least S, at most kCrc32cRoundWords): S streams side
// by side, the first continuing reg and the others from zero, over words / S words each
// but the last, which takes the rest. Independent streams keep the instruction's pipeline
// full; kUnroll words of each per loop pass.
template <int S, int kUnroll>
WCOM_FOLD_CRC32C_TARGET __attribute__((always_inline)) inline uint32_t crc32cStreams(uint32_t reg, const uint8_t* p,
                                                                                     size_t words) {
    const size_t each = words / S;
    const size_t last = words - (S - 1) * each;
    uint64_t r[S] = {};
    r[0] = reg;
    size_t w = 0;
    for (; w + kUnroll <= each; w += kUnroll) {
#pragma GCC unroll 8
        for (int u = 0; u < kUnroll; ++u) {
#pragma GCC unroll 8
            for (int s = 0; s < S; ++s) {
                r[s] = _mm_crc32_u64(r[s], crc32cWord(p + 8 * (s * each + w + u)));
            }
        }
    }
    for (; w < each; ++w) {
#pragma GCC unroll 8
        for (int s = 0; s < S; ++s) {
            r[s] = _mm_crc32_u64(r[s], crc32cWord(p + 8 * (s * each + w)));
        }
    }
    const uint8_t* lastRun = p + 8 * (S - 1) * each;
    for (; w < last; ++w) {
        r[S - 1] = _mm_crc32_u64(r[S - 1], crc32cWord(lastRun + 8 * w));
    }
    return crc32cJoinStreams<S>(_mm_setzero_si128(), r, each, last);
}

// From this many words on, eight streams: processors that issue more than one CRC-32C
// instruction per cycle fill their pipelines, and on the others the four more joins are
// lost in the length.
constexpr size_t kCrc32cEightStreamsWords = 128;

// The words of the next round of a run of `words` words, rounds of at most kMax words: whole
// rounds while more than two are left, then two halves, so that no round is much shorter
// than the others.
template <size_t kMax = kCrc32cRoundWords>
inline size_t crc32cRoundLength(size_t words) {
    static_assert(kMax <= kCrc32cRoundWords, "the key table holds the distances of a round");
    return words > 2 * kMax ? kMax : words > kMax ? words / 2 : words;
}

// Runs of kCrc32cEightStreamsWords words or more: rounds of eight streams. Apart, so that
// short runs, where the calls cost most, take a small function.
WCOM_FOLD_CRC32C_TARGET __attribute__((noinline)) uint32_t crc32cLongStreams(uint32_t reg, const uint8_t* data,
                                                                             size_t words) {
    while (words > 0) {
        const size_t n = crc32cRoundLength(words);
        reg = crc32cStreams<8, 1>(reg, data, n);
        data += 8 * n;
        words -= n;
    }
    return reg;
}

// Runs too short for the joins to pay (below kMin32cLength): one stream, then the odd bytes.
WCOM_FOLD_CRC32C_TARGET __attribute__((always_inline)) inline uint32_t crc32cOneStream(uint32_t reg,
                                                                                       const uint8_t* data,
                                                                                       size_t length) {
    const size_t words = length / 8;
    uint64_t r = reg;
    for (size_t w = 0; w < words; ++w) {
        r = _mm_crc32_u64(r, crc32cWord(data + 8 * w));
    }
    return crc32cTail(static_cast<uint32_t>(r), data + 8 * words, length & 7);
}

}  // namespace

WCOM_FOLD_CRC32C_TARGET uint32_t WcomCrcFold::update32cStreams(uint32_t reg, const uint8_t* data, size_t length) {
    if (length < kMin32cLength) {
        return crc32cOneStream(reg, data, length);
    }
    const size_t words = length / 8;
    reg =
        words >= kCrc32cEightStreamsWords ? crc32cLongStreams(reg, data, words) : crc32cStreams<4, 2>(reg, data, words);
    return crc32cTail(reg, data + 8 * words, length & 7);
}

namespace {

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// The register after `words` words (at least 20, at most kCrc32cRoundWords512): the front
// folded in two 512-bit registers, 128 bytes a step, while four instruction streams take a
// word each a step from the rest, and then what the last step leaves. The folded front is
// reduced by the instruction and moved forward like a stream. Both units work side by side,
// so the run costs about the longer of the two. A step gives the streams a fifth of its
// bytes: a share the instruction keeps up with beside a fast multiply, and still work taken
// off a slow one.
WCOM_FOLD_AVX512_TARGET __attribute__((always_inline)) inline uint32_t crc32cFoldAndStreamsAvx512(
    const WcomCrcFold::Keys& keys, uint32_t reg, const uint8_t* p, size_t words) {
    constexpr int kStreams = 4;
    constexpr size_t kFoldWords = 16;
    constexpr size_t kStepWords = kFoldWords + kStreams;
    const size_t steps = (words - kFoldWords) / kStepWords;
    const size_t rest = words - kFoldWords - steps * kStepWords;
    const size_t each = steps + rest / kStreams;
    const size_t last = each + rest % kStreams;
    const uint8_t* streams = p + 8 * kFoldWords * (steps + 1);
    __m512i z0 =
        _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i z1 = _mm512_loadu_si512(p + 64);
    const __m512i k = crcFoldKeys512(keys.d1024);
    uint64_t r[kStreams] = {};
    const uint8_t* f = p + 128;
    for (size_t i = 0; i < steps; ++i, f += 128) {
        z0 = crcFold512(z0, k, _mm512_loadu_si512(f));
        z1 = crcFold512(z1, k, _mm512_loadu_si512(f + 64));
#pragma GCC unroll 4
        for (int s = 0; s < kStreams; ++s) {
            r[s] = _mm_crc32_u64(r[s], crc32cWord(streams + 8 * (s * each + i)));
        }
    }
    for (size_t w = steps; w < each; ++w) {
#pragma GCC unroll 4
        for (int s = 0; s < kStreams; ++s) {
            r[s] = _mm_crc32_u64(r[s], crc32cWord(streams + 8 * (s * each + w)));
        }
    }
    const uint8_t* lastRun = streams + 8 * (kStreams - 1) * each;
    for (size_t w = each; w < last; ++w) {
        r[kStreams - 1] = _mm_crc32_u64(r[kStreams - 1], crc32cWord(lastRun + 8 * w));
    }
    const __m512i joined = crcFold512(z0, crcFoldKeys512(keys.d512), z1);
    const uint32_t front = crcFoldReduce32c(crcOntoLastLane512(joined, _mm512_loadu_si512(keys.ontoLastLane)));
    return crc32cJoinStreams<kStreams>(crc32cShiftProduct(front, (kStreams - 1) * each + last), r, each, last);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Below this many bytes the 512-bit fold alone is faster: the streams would be short and
// their joins would cost more than the bytes they take off the fold.
constexpr size_t kCrc32cFoldAloneMax = 1536;

}  // namespace

WCOM_FOLD_AVX512_TARGET uint32_t WcomCrcFold::update32cAvx512(const Keys& keys, uint32_t reg, const uint8_t* data,
                                                              size_t length) {
    if (length < kCrc32cFoldAloneMax) {
        size_t done = 0;
        uint64_t r = crcFoldReduce32c(crcFoldAvx512(keys, reg, data, length, done));
        if (length - done >= 8) {
            r = _mm_crc32_u64(r, crc32cWord(data + done));
            done += 8;
        }
        return crc32cTail(static_cast<uint32_t>(r), data + done, length - done);
    }
    for (size_t words = length / 8; words > 0;) {
        const size_t n = crc32cRoundLength<kCrc32cRoundWords512>(words);
        reg = crc32cFoldAndStreamsAvx512(keys, reg, data, n);
        data += 8 * n;
        words -= n;
    }
    return crc32cTail(reg, data, length & 7);
}

namespace {

// Below the 512-bit level, long CRC-32C runs go in rounds of two parts side by side: CRC-32C
// instruction streams over the front of the round and carry-less-multiply folding of the
// back. The two use different execution units, so a round costs about the longer of the
// two. The instruction takes 8 bytes a cycle; folding takes 16 bytes per two multiplies (32
// in 256-bit registers) where a multiply issues every other cycle, 4 (8) bytes a cycle, so
// the back is about a third of the round at the 128-bit level and half of it at the 256-bit
// one (the shares measured fastest).
constexpr int kCrc32cRoundStreams = 4;
// The rounds' own keys, so that the updates take the entries' signature and the entries call
// them directly.
constexpr WcomCrcFold::Keys kCrc32cKeys = WcomCrcFold::makeKeys(0x1EDC6F41, 32);
// Words of each stream beside each folded block.
constexpr size_t kCrc32cWordsPerBlock = 2;

// The back folded in two 128-bit lanes, 32 bytes a block.
struct Crc32cBackSse {
    static constexpr size_t kBlockWords = 4;
    // The back's share of a round: kShareNum / 2^kShareShift.
    static constexpr unsigned kShareNum = 21;
    static constexpr unsigned kShareShift = 6;
    __m128i x0, x1;
    __m128i k;

    // The first block at p.
    WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) static inline Crc32cBackSse start(const WcomCrcFold::Keys& keys,
                                                                                          const uint8_t* p) {
        return {crcFoldLoad(p), crcFoldLoad(p + 16), crcFoldKeyPair(keys.d256)};
    }

    WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) inline void fold(const uint8_t* p) {
        x0 = _mm_xor_si128(crcFoldLane(x0, k), crcFoldLoad(p));
        x1 = _mm_xor_si128(crcFoldLane(x1, k), crcFoldLoad(p + 16));
    }

    WCOM_FOLD_SSE_TARGET __attribute__((always_inline)) inline __m128i lane(const WcomCrcFold::Keys& keys) const {
        return _mm_xor_si128(x1, crcFoldLane(x0, crcFoldKeyPair(keys.d128)));
    }
};

// The back folded in two 256-bit registers (four lanes), 64 bytes a block.
struct Crc32cBackAvx2 {
    static constexpr size_t kBlockWords = 8;
    static constexpr unsigned kShareNum = 1;
    static constexpr unsigned kShareShift = 1;
    __m256i y0, y1;
    __m256i k;

    WCOM_FOLD_AVX2_TARGET __attribute__((always_inline)) static inline Crc32cBackAvx2 start(
        const WcomCrcFold::Keys& keys, const uint8_t* p) {
        return {crcFoldLoad256(p), crcFoldLoad256(p + 32), crcFoldKeys256(keys.d512)};
    }

    WCOM_FOLD_AVX2_TARGET __attribute__((always_inline)) inline void fold(const uint8_t* p) {
        y0 = crcFold256(y0, k, crcFoldLoad256(p));
        y1 = crcFold256(y1, k, crcFoldLoad256(p + 32));
    }

    WCOM_FOLD_AVX2_TARGET __attribute__((always_inline)) inline __m128i lane(const WcomCrcFold::Keys& keys) const {
        const __m256i y = crcFold256(y0, crcFoldKeys256(keys.d256), y1);
        // The low lane moves forward by 16 bytes onto the high one.
        return _mm_xor_si128(_mm256_extracti128_si256(y, 1),
                             crcFoldLane(_mm256_castsi256_si128(y), crcFoldKeyPair(keys.d128)));
    }
};

// The layout of a round of `words` words: the streams side by side over the front, each
// `each` words long but the last, which also takes `extra`, then the back: Back's share of
// the round in whole blocks. Shifts and masks only, so that the streams' first loads do not
// wait for a division.
template <class Back>
struct Crc32cRoundSplit {
    static_assert((kCrc32cRoundStreams & (kCrc32cRoundStreams - 1)) == 0, "the front is split by a shift");
    // The shortest round whose back has a block.
    static constexpr size_t kMinWords =
        ((Back::kBlockWords << Back::kShareShift) + Back::kShareNum - 1) / Back::kShareNum;
    size_t backWords;
    size_t each;
    size_t extra;
    const uint8_t* back;

    Crc32cRoundSplit(const uint8_t* p, size_t words)
        : backWords(((words * Back::kShareNum) >> Back::kShareShift) & ~(Back::kBlockWords - 1)),
          each((words - backWords) / kCrc32cRoundStreams),
          extra((words - backWords) % kCrc32cRoundStreams),
          back(p + 8 * (words - backWords)) {}
};

using Crc32cStreamRegs = uint64_t[kCrc32cRoundStreams];

// Word i of each stream's step beside folded block i.
WCOM_FOLD_CRC32C_TARGET __attribute__((always_inline)) inline void crc32cStreamsStep(Crc32cStreamRegs& r,
                                                                                     const uint8_t* p, size_t each,
                                                                                     size_t i) {
#pragma GCC unroll 8
    for (size_t u = 0; u < kCrc32cWordsPerBlock; ++u) {
#pragma GCC unroll 8
        for (int s = 0; s < kCrc32cRoundStreams; ++s) {
            r[s] = _mm_crc32_u64(r[s], crc32cWord(p + 8 * (s * each + i * kCrc32cWordsPerBlock + u)));
        }
    }
}

// The streams' words from `from` on, once the back is folded.
template <class Split>
WCOM_FOLD_CRC32C_TARGET __attribute__((always_inline)) inline void crc32cStreamsRest(Crc32cStreamRegs& r,
                                                                                     const uint8_t* p,
                                                                                     const Split& split, size_t from) {
    for (size_t w = from; w < split.each; ++w) {
#pragma GCC unroll 8
        for (int s = 0; s < kCrc32cRoundStreams; ++s) {
            r[s] = _mm_crc32_u64(r[s], crc32cWord(p + 8 * (s * split.each + w)));
        }
    }
    const uint8_t* lastRun = p + 8 * (kCrc32cRoundStreams - 1) * split.each;
    for (size_t w = split.each; w < split.each + split.extra; ++w) {
        r[kCrc32cRoundStreams - 1] = _mm_crc32_u64(r[kCrc32cRoundStreams - 1], crc32cWord(lastRun + 8 * w));
    }
}

// The folded lane reduced by the instruction with `product` (the other parts of a round,
// moved over what follows them) in its second word: the instruction is linear in register
// and data together, so a register can go into the data.
WCOM_FOLD_CRC32C_TARGET __attribute__((always_inline)) inline uint32_t crc32cFinishRound(__m128i lane,
                                                                                         __m128i product) {
    const uint64_t low = _mm_crc32_u64(0, static_cast<uint64_t>(_mm_cvtsi128_si64(lane)));
    const auto high = static_cast<uint64_t>(_mm_extract_epi64(_mm_xor_si128(lane, _mm_slli_si128(product, 8)), 1));
    return static_cast<uint32_t>(_mm_crc32_u64(0, high ^ low));
}

// The round's register. Every part started from zero: reg and the streams' registers are
// moved over what follows them by one multiply each, XORed into one product, and the folded
// lane is reduced by the instruction with that product in its second word (the instruction
// is linear in register and data together, so a register can go into the data). A caller
// chaining rounds or calls waits for a multiply and two instructions, not for the round.
template <class Split>
WCOM_FOLD_CRC32C_TARGET __attribute__((always_inline)) inline uint32_t crc32cJoinRound(const Split& split, uint32_t reg,
                                                                                       size_t words,
                                                                                       const Crc32cStreamRegs& r,
                                                                                       __m128i lane) {
    constexpr int kLast = kCrc32cRoundStreams - 1;
    __m128i product = _mm_xor_si128(crc32cShiftProduct(reg, words),
                                    crc32cShiftProduct(static_cast<uint32_t>(r[kLast]), split.backWords));
#pragma GCC unroll 8
    for (int s = 0; s < kLast; ++s) {
        const size_t after = (kLast - s) * split.each + split.extra + split.backWords;
        product = _mm_xor_si128(product, crc32cShiftProduct(static_cast<uint32_t>(r[s]), after));
    }
    return crc32cFinishRound(lane, product);
}

// The register after a round of `words` words (from Crc32cRoundSplit<Back>::kMinWords to
// kCrc32cRoundWords): the streams' steps beside the back's blocks, then what either has
// left. The loop is written out for each width, as the 256-bit back needs its target in the
// function that inlines it.
#define WCOM_CRC32C_ROUND_BODY                                                   \
    const Crc32cRoundSplit<Back> split(p, words);                                \
    Back back = Back::start(keys, split.back);                                   \
    Crc32cStreamRegs r = {};                                                     \
    const size_t blocks = split.backWords / Back::kBlockWords;                   \
    const size_t both = std::min(blocks - 1, split.each / kCrc32cWordsPerBlock); \
    const uint8_t* f = split.back + 8 * Back::kBlockWords;                       \
    for (size_t i = 0; i < both; ++i, f += 8 * Back::kBlockWords) {              \
        back.fold(f);                                                            \
        crc32cStreamsStep(r, p, split.each, i);                                  \
    }                                                                            \
    for (size_t i = both + 1; i < blocks; ++i, f += 8 * Back::kBlockWords) {     \
        back.fold(f);                                                            \
    }                                                                            \
    crc32cStreamsRest(r, p, split, kCrc32cWordsPerBlock* both);                  \
    return crc32cJoinRound(split, reg, words, r, back.lane(keys))

template <class Back>
WCOM_FOLD_CRC32C_TARGET __attribute__((always_inline)) inline uint32_t crc32cRoundSse(const WcomCrcFold::Keys& keys,
                                                                                      uint32_t reg, const uint8_t* p,
                                                                                      size_t words) {
    WCOM_CRC32C_ROUND_BODY;
}

template <class Back>
WCOM_FOLD_AVX2_TARGET __attribute__((always_inline)) inline uint32_t crc32cRoundAvx2(const WcomCrcFold::Keys& keys,
                                                                                     uint32_t reg, const uint8_t* p,
                                                                                     size_t words) {
    WCOM_CRC32C_ROUND_BODY;
}

#undef WCOM_CRC32C_ROUND_BODY

// The back of a short round at the 256-bit level: one 256-bit register (two lanes), 32
// bytes a block, so that the short back still has blocks enough to keep the multiplier
// busy beside the streams.
struct Crc32cShortBackAvx2 {
    static constexpr size_t kBlockWords = 4;
    __m256i y;
    __m256i k;

    WCOM_FOLD_AVX2_TARGET __attribute__((always_inline)) static inline Crc32cShortBackAvx2 start(
        const WcomCrcFold::Keys& keys, const uint8_t* p) {
        return {crcFoldLoad256(p), crcFoldKeys256(keys.d256)};
    }

    WCOM_FOLD_AVX2_TARGET __attribute__((always_inline)) inline void fold(const uint8_t* p) {
        y = crcFold256(y, k, crcFoldLoad256(p));
    }

    WCOM_FOLD_AVX2_TARGET __attribute__((always_inline)) inline __m128i lane(const WcomCrcFold::Keys& keys) const {
        return _mm_xor_si128(_mm256_extracti128_si256(y, 1),
                             crcFoldLane(_mm256_castsi256_si128(y), crcFoldKeyPair(keys.d128)));
    }
};

// Short runs take one round of a fixed shape: its layout, loop counts and join keys known
// when compiled. A round laid out at run time spends about as long on its set-up, its loop
// bookkeeping and its spilled registers as on the half of the data it folds, which at a few
// hundred bytes is most of what the fold saves. Three streams (enough to keep the
// instruction issuing every cycle, one join fewer than four) of kEach words each over the
// front, kBlocks blocks of Back folded over the back, the folds spread evenly between the
// streams' words from the first on: the back's chain of folds is the round's longest, and
// the earlier its multiplies come in the instruction order, the sooner they issue.
constexpr int kCrc32cShortStreams = 3;

template <class BackT, size_t kEachT, size_t kBlocksT>
struct Crc32cShortRound {
    using Back = BackT;
    static constexpr size_t kEach = kEachT;
    static constexpr size_t kBlocks = kBlocksT;
    static constexpr size_t kFrontWords = kCrc32cShortStreams * kEach;
    static constexpr size_t kBackWords = kBlocks * Back::kBlockWords;
    static constexpr size_t kBytes = 8 * (kFrontWords + kBackWords);
};

// The shapes measured fastest: the 128-bit back takes a quarter of the round, the 256-bit
// one (twice the bytes per multiply) seven sixteenths.
using Crc32cShortRoundSse = Crc32cShortRound<Crc32cBackSse, 16, 4>;
using Crc32cShortRoundAvx2 = Crc32cShortRound<Crc32cShortBackAvx2, 12, 7>;
static_assert(Crc32cShortRoundSse::kBytes == 512 && Crc32cShortRoundAvx2::kBytes == 512);

// The register after the round's kBytes at p. Where reg is at hand when the round starts
// (kRegFirst), it starts the first stream: at this length a multiply moving it over the round
// costs more than the wait for the stream, which runs beside the back's longer chain of folds
// anyway. Where it comes from streams over a head, it comes late, and is moved over the round
// by one multiply, so that the round does not wait for the head.
#define WCOM_CRC32C_SHORT_ROUND_BODY                                                                               \
    using Back = typename Round::Back;                                                                             \
    constexpr size_t kEach = Round::kEach;                                                                         \
    constexpr size_t kBlocks = Round::kBlocks;                                                                     \
    const uint8_t* back = p + 8 * Round::kFrontWords;                                                              \
    Back b = Back::start(kCrc32cKeys, back);                                                                       \
    uint64_t r[kCrc32cShortStreams] = {kRegFirst ? reg : 0};                                                       \
    size_t folded = 1;                                                                                             \
    _Pragma("GCC unroll 64") for (size_t w = 0; w < kEach; ++w) {                                                  \
        _Pragma("GCC unroll 8") for (int s = 0; s < kCrc32cShortStreams; ++s) {                                    \
            r[s] = _mm_crc32_u64(r[s], crc32cWord(p + 8 * (s * kEach + w)));                                       \
        }                                                                                                          \
        for (; folded < 2 + w * (kBlocks - 1) / kEach; ++folded) {                                                 \
            b.fold(back + 8 * Back::kBlockWords * folded);                                                         \
        }                                                                                                          \
    }                                                                                                              \
    __m128i product =                                                                                              \
        kRegFirst ? _mm_setzero_si128() : crc32cShiftProduct(reg, Round::kFrontWords + Round::kBackWords);         \
    _Pragma("GCC unroll 8") for (int s = 0; s < kCrc32cShortStreams; ++s) {                                        \
        product =                                                                                                  \
            _mm_xor_si128(product, crc32cShiftProduct(static_cast<uint32_t>(r[s]),                                 \
                                                      (kCrc32cShortStreams - 1 - s) * kEach + Round::kBackWords)); \
    }                                                                                                              \
    return crc32cFinishRound(b.lane(kCrc32cKeys), product)

// Apart, as leaves with no frame that the entries jump to.
template <class Round, bool kRegFirst>
WCOM_FOLD_SSE_VEX_TARGET __attribute__((noinline)) uint32_t crc32cShortRoundSse(uint32_t reg, const uint8_t* p) {
    WCOM_CRC32C_SHORT_ROUND_BODY;
}

template <class Round, bool kRegFirst>
WCOM_FOLD_AVX2_TARGET __attribute__((noinline)) uint32_t crc32cShortRoundAvx2(uint32_t reg, const uint8_t* p) {
    WCOM_CRC32C_SHORT_ROUND_BODY;
}

#undef WCOM_CRC32C_SHORT_ROUND_BODY

// From kBytes of the short rounds on, a short round beats the streams alone; from these
// lengths on the rounds laid out at run time beat a short round after streams over the head
// (measured). The 128-bit level takes a short round only after a head of one stream: with
// its slower fold, the streams and join of a longer head cost more than the round saves, and
// those runs go through the streams alone up to its rounds laid out at run time.
constexpr size_t kCrc32cRoundsFromSse = 640;
constexpr size_t kCrc32cRoundsFromAvx2 = 768;
static_assert(kCrc32cRoundsFromSse >= Crc32cShortRoundSse::kBytes + WcomCrcFold::kMin32cLength);
static_assert(kCrc32cRoundsFromAvx2 <= 2 * Crc32cShortRoundAvx2::kBytes);
static_assert(kCrc32cRoundsFromSse / 8 >= Crc32cRoundSplit<Crc32cBackSse>::kMinWords);
static_assert(kCrc32cRoundsFromAvx2 / 8 >= Crc32cRoundSplit<Crc32cBackAvx2>::kMinWords);

// The runs the rounds laid out at run time take, apart so that the entries, which short
// runs go through, keep a small frame: these need most registers saved and the stack
// aligned for the 256-bit registers. The 128-bit one starts on a 64-byte line, so that changes
// to the code before it do not move its loops: moved by 48 bytes it ran up to 8 % slower
// at 4 KiB in some runs of the benchmark.
WCOM_FOLD_SSE_VEX_TARGET __attribute__((noinline, aligned(64))) uint32_t crc32cLongRoundsSse(uint32_t reg,
                                                                                             const uint8_t* data,
                                                                                             size_t length) {
    for (size_t words = length / 8; words > 0;) {
        const size_t n = crc32cRoundLength(words);
        reg = crc32cRoundSse<Crc32cBackSse>(kCrc32cKeys, reg, data, n);
        data += 8 * n;
        words -= n;
    }
    return crc32cTail(reg, data, length & 7);
}

WCOM_FOLD_AVX2_TARGET __attribute__((noinline)) uint32_t crc32cLongRoundsAvx2(uint32_t reg, const uint8_t* data,
                                                                              size_t length) {
    for (size_t words = length / 8; words > 0;) {
        const size_t n = crc32cRoundLength(words);
        reg = crc32cRoundAvx2<Crc32cBackAvx2>(kCrc32cKeys, reg, data, n);
        data += 8 * n;
        words -= n;
    }
    return crc32cTail(reg, data, length & 7);
}

}  // namespace

WCOM_FOLD_SSE_VEX_TARGET uint32_t WcomCrcFold::update32cSse(uint32_t reg, const uint8_t* data, size_t length) {
    using Round = Crc32cShortRoundSse;
    if (length >= Round::kBytes && length < Round::kBytes + kMin32cLength) {
        // The round after a head short enough for one stream, whose register the round's
        // first stream takes up.
        const size_t head = length - Round::kBytes;
        return crc32cShortRoundSse<Round, true>(crc32cOneStream(reg, data, head), data + head);
    }
    if (length < kCrc32cRoundsFromSse) {
        return update32cStreams(reg, data, length);
    }
    return crc32cLongRoundsSse(reg, data, length);
}

WCOM_FOLD_AVX2_TARGET uint32_t WcomCrcFold::update32cAvx2(uint32_t reg, const uint8_t* data, size_t length) {
    using Round = Crc32cShortRoundAvx2;
    if (length < Round::kBytes) {
        return update32cStreams(reg, data, length);
    }
    if (length >= kCrc32cRoundsFromAvx2) {
        return crc32cLongRoundsAvx2(reg, data, length);
    }
    // What comes before the round's bytes at the end: a short head in one stream, whose
    // register the round's first stream takes up; a longer one in streams whose register the
    // round waits for only in its join, so that the two overlap.
    const size_t head = length - Round::kBytes;
    if (head < kMin32cLength) {
        return crc32cShortRoundAvx2<Round, true>(crc32cOneStream(reg, data, head), data + head);
    }
    return crc32cShortRoundAvx2<Round, false>(update32cStreams(reg, data, head), data + head);
}

WcomCrcFold::Level WcomCrcFold::level() {
    static const Level detected = detectCrcFoldLevel();
    return detected;
}

bool WcomCrcFold::hasAvx() {
    static const bool avx = cpu_features::GetX86Info().features.avx;
    return avx;
}

bool WcomCrcFold::hasAvx2() {
    static const bool avx2 = cpu_features::GetX86Info().features.avx2;
    return avx2;
}

size_t WcomCrcFold::fold(Level level, const Keys& keys, uint64_t reg, const uint8_t* data, size_t length,
                         uint8_t lane[16]) {
    if (level == Level::kAvx512) {
        return crcFoldStoreAvx512(keys, reg, data, length, lane);
    }
    if (level == Level::kAvx2) {
        return crcFoldStoreAvx2(keys, reg, data, length, lane);
    }
    return crcFoldStoreSse(keys, reg, data, length, lane);
}

uint64_t WcomCrcFold::fold64(Level level, const Keys& keys, uint64_t reg, const uint8_t* data, size_t length,
                             uint64_t mu, uint64_t polyPrime, size_t* folded) {
    size_t done = 0;
    const uint64_t r = level == Level::kAvx512 ? crcFold64Avx512(keys, reg, data, length, mu, polyPrime, done)
                       : level == Level::kAvx2 ? crcFold64Avx2(keys, reg, data, length, mu, polyPrime, done)
                                               : crcFold64Sse(keys, reg, data, length, mu, polyPrime, done);
    *folded = done;
    return r;
}

uint32_t WcomCrcFold::fold32c(Level level, const Keys& keys, uint32_t reg, const uint8_t* data, size_t length,
                              size_t* folded) {
    size_t done = 0;
    const uint32_t r = level == Level::kAvx512 ? crcFold32cAvx512(keys, reg, data, length, done)
                       : level == Level::kAvx2 ? crcFold32cAvx2(keys, reg, data, length, done)
                                               : crcFold32cSse(keys, reg, data, length, done);
    *folded = done;
    return r;
}

uint32_t WcomCrcFold::foldWide32(Level level, const Keys& keys, uint32_t reg, const uint8_t* data, size_t length,
                                 uint64_t mu, uint64_t polyPrime, size_t* folded) {
    size_t done = 0;
    const uint32_t r = level == Level::kAvx512 ? crcFoldWide32Avx512(keys, reg, data, length, mu, polyPrime, done)
                       : level == Level::kAvx2 ? crcFoldWide32Avx2(keys, reg, data, length, mu, polyPrime, done)
                                               : crcFoldWide32Sse(keys, reg, data, length, mu, polyPrime, done);
    *folded = done;
    return r;
}
