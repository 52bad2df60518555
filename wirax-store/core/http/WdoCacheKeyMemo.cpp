/*
 * Turns a list of fields into one tagged byte string and compares it whole with the few entries
 * this thread holds; on a miss the key is built and takes over a slot. The state is thread-local,
 * so no lock is taken. A caller clears scratch(), fills it through add() in a fixed field order,
 * then passes it to get().
 */
#include "wirax-store/core/http/WdoCacheKeyMemo.h"

#include <openssl/crypto.h>

#include <array>
#include <cstring>

namespace {

struct KeyMemoEntry {
    std::string inputs;
    std::shared_ptr<std::string> key;
};

constexpr size_t kKeyMemoEntries = 4;

// next is the slot the next build overwrites. A hit does not move it, so entries leave in the
// order they were built, however often they are used.
struct KeyMemo {
    std::array<KeyMemoEntry, kKeyMemoEntries> entries;
    size_t next = 0;
    uint64_t built = 0;
    std::string scratch;
    ~KeyMemo() {
        for (auto& entry : entries) OPENSSL_cleanse(entry.inputs.data(), entry.inputs.size());
        OPENSSL_cleanse(scratch.data(), scratch.size());
    }
};

KeyMemo& keyMemo() {
    thread_local KeyMemo memo;
    return memo;
}

// Every request's key check writes some thirty frames: each goes in as one append.
void keyMemoFrame(std::string& inputs, char tag, uint64_t size) {
    // Nine bytes: the tag, then the size in the machine's byte order, which is enough for text
    // compared only within the process. The text "ab" becomes 's', the number 2 in eight bytes,
    // then "ab".
    char frame[1 + sizeof(size)];
    frame[0] = tag;
    std::memcpy(frame + 1, &size, sizeof(size));
    inputs.append(frame, sizeof(frame));
}

}  // namespace

void WdoCacheKeyMemo::add(std::string& inputs, std::string_view text) {
    keyMemoFrame(inputs, 's', text.size());
    inputs.append(text);
}

void WdoCacheKeyMemo::add(std::string& inputs, const std::shared_ptr<std::string>& text) {
    if (!text) {
        keyMemoFrame(inputs, 'n', 0);
        return;
    }
    add(inputs, std::string_view(*text));
}

void WdoCacheKeyMemo::add(std::string& inputs, int64_t value) {
    keyMemoFrame(inputs, 'i', static_cast<uint64_t>(value));
}

void WdoCacheKeyMemo::add(std::string& inputs, std::initializer_list<int64_t> values) {
    constexpr size_t kMost = 16;
    if (values.size() > kMost) {
        // More than the frame holds: the numbers go in as frames of their own.
        for (const int64_t value : values) add(inputs, value);
        return;
    }
    // Room for 1 + 8 * 17 = 137 bytes, of which only the filled part is appended: three values
    // take 33.
    char frame[1 + sizeof(uint64_t) * (1 + kMost)];
    const uint64_t count = values.size();
    frame[0] = 'v';
    std::memcpy(frame + 1, &count, sizeof(count));
    char* at = frame + 1 + sizeof(count);
    for (const int64_t value : values) {
        std::memcpy(at, &value, sizeof(value));
        at += sizeof(value);
    }
    inputs.append(frame, static_cast<size_t>(at - frame));
}

// The map iterates in sorted order, so equal maps give equal text however they were filled.
void WdoCacheKeyMemo::add(std::string& inputs, const std::map<std::string, std::string>& values) {
    keyMemoFrame(inputs, 'm', values.size());
    for (const auto& [name, value] : values) {
        add(inputs, std::string_view(name));
        add(inputs, std::string_view(value));
    }
}

std::string& WdoCacheKeyMemo::scratch() { return keyMemo().scratch; }

std::shared_ptr<std::string> WdoCacheKeyMemo::get(std::string_view inputs, const std::function<std::string()>& build) {
    KeyMemo& memo = keyMemo();
    // The inputs may hold a secret: the scratch they were written into is wiped after use.
    struct WipeScratch {
        std::string& scratch;
        bool used;
        // Runs on each way out, a throwing build() included, and after the inputs were copied into
        // their slot. The bytes are zeroed but the length stays.
        ~WipeScratch() {
            if (used) OPENSSL_cleanse(scratch.data(), scratch.size());
        }
    } wipe{memo.scratch, inputs.data() == memo.scratch.data()};
    for (const auto& entry : memo.entries) {
        // A slot without a key is unused; without that test, empty inputs would match it and
        // return null.
        if (entry.key && entry.inputs == inputs) return entry.key;
    }
    // Built before any slot is touched, so an exception leaves the kept entries as they were.
    auto key = std::make_shared<std::string>(build());
    ++memo.built;
    KeyMemoEntry& slot = memo.entries[memo.next];
    // Slots go 0, 1, 2, 3, 0: the fifth distinct set replaces the first.
    memo.next = (memo.next + 1) % kKeyMemoEntries;
    // Wiped before the assignment, since a shorter text would leave the old tail in place and a
    // longer one may move to new memory.
    OPENSSL_cleanse(slot.inputs.data(), slot.inputs.size());
    slot.inputs.assign(inputs);
    slot.key = key;
    return key;
}

uint64_t WdoCacheKeyMemo::builtOnThisThread() { return keyMemo().built; }
