#pragma once

#include <cstdint>

// Fast, lock-free random numbers: each thread draws from its own Mersenne Twister seeded
// once from the random device. Not for nonces, keys or tokens: those come from OpenSSL.
uint32_t thread_safe_rand_uint32();
uint64_t thread_safe_rand_uint64();
