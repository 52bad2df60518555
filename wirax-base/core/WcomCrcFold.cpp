#include "wirax-base/core/WcomCrcFold.h"

#include <cpu_features/cpuinfo_x86.h>
#include <immintrin.h>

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
    return WcomCrcFold::Level::kSse;
}

#define WCOM_FOLD_SSE_TARGET __attribute__((target("sse2,sse4.1,pclmul")))
#define WCOM_FOLD_AVX512_TARGET __attribute__((target("sse2,sse4.1,pclmul,avx2,avx512f,avx512vl,avx512bw,vpclmulqdq")))

WCOM_FOLD_SSE_TARGET inline __m128i crcFoldKeyPair(const uint64_t pair[2]) {
    return _mm_set_epi64x(static_cast<long long>(pair[1]), static_cast<long long>(pair[0]));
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

// Eight 16-byte lanes over 128-byte blocks, then one lane at a time.
WCOM_FOLD_SSE_TARGET size_t crcFoldSse(const WcomCrcFold::Keys& keys, uint64_t reg, const uint8_t* p, size_t length,
                                       uint8_t lane[16]) {
    const __m128i regLane = _mm_cvtsi64_si128(static_cast<long long>(reg));
    __m128i acc;
    size_t done;
    if (length >= 128) {
        __m128i x0 = _mm_xor_si128(crcFoldLoad(p), regLane);
        __m128i x1 = crcFoldLoad(p + 16);
        __m128i x2 = crcFoldLoad(p + 32);
        __m128i x3 = crcFoldLoad(p + 48);
        __m128i x4 = crcFoldLoad(p + 64);
        __m128i x5 = crcFoldLoad(p + 80);
        __m128i x6 = crcFoldLoad(p + 96);
        __m128i x7 = crcFoldLoad(p + 112);
        done = 128;
        const __m128i k1024 = crcFoldKeyPair(keys.d1024);
        while (length - done >= 128) {
            const uint8_t* b = p + done;
            x0 = _mm_xor_si128(crcFoldLane(x0, k1024), crcFoldLoad(b));
            x1 = _mm_xor_si128(crcFoldLane(x1, k1024), crcFoldLoad(b + 16));
            x2 = _mm_xor_si128(crcFoldLane(x2, k1024), crcFoldLoad(b + 32));
            x3 = _mm_xor_si128(crcFoldLane(x3, k1024), crcFoldLoad(b + 48));
            x4 = _mm_xor_si128(crcFoldLane(x4, k1024), crcFoldLoad(b + 64));
            x5 = _mm_xor_si128(crcFoldLane(x5, k1024), crcFoldLoad(b + 80));
            x6 = _mm_xor_si128(crcFoldLane(x6, k1024), crcFoldLoad(b + 96));
            x7 = _mm_xor_si128(crcFoldLane(x7, k1024), crcFoldLoad(b + 112));
            done += 128;
        }
        acc = _mm_xor_si128(x7, crcFoldLane(x6, crcFoldKeyPair(keys.d128)));
        acc = _mm_xor_si128(acc, crcFoldLane(x5, crcFoldKeyPair(keys.d256)));
        acc = _mm_xor_si128(acc, crcFoldLane(x4, crcFoldKeyPair(keys.d384)));
        acc = _mm_xor_si128(acc, crcFoldLane(x3, crcFoldKeyPair(keys.d512)));
        acc = _mm_xor_si128(acc, crcFoldLane(x2, crcFoldKeyPair(keys.d640)));
        acc = _mm_xor_si128(acc, crcFoldLane(x1, crcFoldKeyPair(keys.d768)));
        acc = _mm_xor_si128(acc, crcFoldLane(x0, crcFoldKeyPair(keys.d896)));
    } else {
        acc = _mm_xor_si128(crcFoldLoad(p), regLane);
        done = 16;
    }
    done += crcFoldSingle(keys, acc, p + done, length - done);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), acc);
    return done;
}

WCOM_FOLD_AVX512_TARGET inline __m512i crcFoldKeys512(const uint64_t pair[2]) {
    const auto lo = static_cast<long long>(pair[0]);
    const auto hi = static_cast<long long>(pair[1]);
    return _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
}

// x moved forward by the distance of k, XORed with y (0x96: three-way XOR).
WCOM_FOLD_AVX512_TARGET inline __m512i crcFold512(__m512i x, __m512i k, __m512i y) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), y,
                                     0x96);
}

// Sixteen 16-byte lanes (four 512-bit registers) over 256-byte blocks, then 64-byte blocks,
// then one lane at a time.
WCOM_FOLD_AVX512_TARGET size_t crcFoldAvx512(const WcomCrcFold::Keys& keys, uint64_t reg, const uint8_t* p,
                                             size_t length, uint8_t lane[16]) {
    if (length < 128) {
        return crcFoldSse(keys, reg, p, length, lane);
    }
    const __m512i regLane = _mm512_zextsi128_si512(_mm_cvtsi64_si128(static_cast<long long>(reg)));
    __m512i z;
    size_t done;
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
        z = crcFold512(z0, crcFoldKeys512(keys.d1536), z3);
        z = crcFold512(z1, crcFoldKeys512(keys.d1024), z);
        z = crcFold512(z2, crcFoldKeys512(keys.d512), z);
    } else {
        z = _mm512_xor_si512(_mm512_loadu_si512(p), regLane);
        done = 64;
    }
    const __m512i k512 = crcFoldKeys512(keys.d512);
    while (length - done >= 64) {
        z = crcFold512(z, k512, _mm512_loadu_si512(p + done));
        done += 64;
    }
    // Lanes 0 to 2 of z move forward onto lane 3 (by 48, 32 and 16 bytes).
    const __m512i perLane = _mm512_set_epi64(0, 0, static_cast<long long>(keys.d128[1]),
                                             static_cast<long long>(keys.d128[0]), static_cast<long long>(keys.d256[1]),
                                             static_cast<long long>(keys.d256[0]), static_cast<long long>(keys.d384[1]),
                                             static_cast<long long>(keys.d384[0]));
    const __m512i moved = _mm512_xor_si512(_mm512_clmulepi64_epi128(z, perLane, 0x00),
                                           _mm512_clmulepi64_epi128(z, perLane, 0x11));
    // Through memory: GCC 12 warns about the lane-extract intrinsics' undefined operand.
    alignas(64) __m128i movedLanes[4];
    alignas(64) __m128i zLanes[4];
    _mm512_store_si512(movedLanes, moved);
    _mm512_store_si512(zLanes, z);
    __m128i acc = _mm_xor_si128(_mm_xor_si128(movedLanes[0], movedLanes[1]), _mm_xor_si128(movedLanes[2], zLanes[3]));
    done += crcFoldSingle(keys, acc, p + done, length - done);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), acc);
    return done;
}

}  // namespace

WcomCrcFold::Level WcomCrcFold::level() {
    static const Level detected = detectCrcFoldLevel();
    return detected;
}

size_t WcomCrcFold::fold(Level level, const Keys& keys, uint64_t reg, const uint8_t* data, size_t length,
                         uint8_t lane[16]) {
    if (level == Level::kAvx512) {
        return crcFoldAvx512(keys, reg, data, length, lane);
    }
    return crcFoldSse(keys, reg, data, length, lane);
}
