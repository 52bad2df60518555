/*
 * Takes a named lock on construction and gives it back on destruction. The constructor draws a
 * holder value, asks the service and records the outcome in status and locked; the destructor goes
 * by locked alone, so a failed attempt is not followed by an unlock.
 */
#include "wirax-cloud/core/meta/AtomicRenameGuardLock.h"

#include <openssl/rand.h>

#include <array>
#include <utility>

#include "wirax-cloud/core/meta/AtomicRenameGuardLockImpl.h"

namespace {
// 128 random bits as hex, or empty when the random source fails.
std::shared_ptr<std::string> newHolder() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return nullptr;
    static constexpr char kHex[] = "0123456789abcdef";
    auto holder = std::make_shared<std::string>();
    for (unsigned char byte : bytes) {
        // High half first: byte 0xa7 becomes "a7", so 16 bytes give 32 characters.
        holder->push_back(kHex[byte >> 4]);
        holder->push_back(kHex[byte & 0xf]);
    }
    return holder;
}
}  // namespace

AtomicRenameGuardLock::AtomicRenameGuardLock(std::shared_ptr<AtomicRenameGuardLockImpl> impl,
                                             std::shared_ptr<std::string> name, std::shared_ptr<std::string> key)
    : name(std::move(name)), key(std::move(key)), holder(newHolder()), status(WfsStatus::OK()), impl(std::move(impl)) {
    // The parameter of the same name was moved from above, so this-> is needed to reach the
    // member.
    if (!this->impl) {
        status = WfsStatus::InvalidArgument("no lock service");
        return;
    }
    // Without a value of its own a holder could release somebody else's lock.
    if (!holder) {
        status = WfsStatus::IOError("no random holder value for the lock");
        return;
    }
    auto taken = this->impl->lock(this->name, this->key, holder);
    status = taken ? taken : WfsStatus::IOError("the lock service gave no answer");
    locked = status->ok();
}

AtomicRenameGuardLock::~AtomicRenameGuardLock() {
    if (locked) {
        auto given = impl->unlock(name, key, holder);
        if (given) status = given;
    }
}
