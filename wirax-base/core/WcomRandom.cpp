#include "wirax-base/core/WcomRandom.h"

#include <mutex>
#include <random>

namespace {

// One device per function, opened on first use; touched once per thread to seed.
uint32_t seedFrom(std::random_device& device, std::mutex& lock) {
    std::lock_guard<std::mutex> guard(lock);
    return device();
}

template <typename Result>
Result drawFromThreadEngine() {
    static std::random_device device("default");
    static std::mutex deviceLock;
    thread_local std::mt19937 engine(seedFrom(device, deviceLock));
    thread_local std::uniform_int_distribution<Result> distribution;
    return distribution(engine);
}

}  // namespace

uint32_t thread_safe_rand_uint32() { return drawFromThreadEngine<uint32_t>(); }

uint64_t thread_safe_rand_uint64() { return drawFromThreadEngine<uint64_t>(); }
