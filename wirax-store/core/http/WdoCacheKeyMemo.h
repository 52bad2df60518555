#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// The cache keys of HTTP client options, built once per distinct set of inputs on each
// thread. Every request asks the client repository for its client, and the options of a
// request are a fresh record per operation, so a key kept in the record would be built again
// for every operation. Instead each thread keeps the last few keys it built, each with the
// inputs it was built from, and hands out the kept key when the inputs are the same again.
//
// The inputs are read from the record on every call: its fields, the texts its shared strings
// point to (which their other holders may change in place), its whole property map (which
// may be written through getAll() without raising its revision) and the inputs of its
// credential options. A change anywhere therefore gives another key; nothing can go stale.
// The inputs of credential options hold their secret: an entry is wiped when it is replaced
// and when its thread ends, as the signers' key cache is.
namespace WdoCacheKeyMemo {

// Fields appended to an inputs text, each framed (a tag, a length) so that no two different
// field lists give one text; an absent string differs from an empty one.
void add(std::string& inputs, std::string_view text);
void add(std::string& inputs, const std::shared_ptr<std::string>& text);
void add(std::string& inputs, int64_t value);
// Several numbers as one frame (their count, then each in eight bytes): one append for all.
void add(std::string& inputs, std::initializer_list<int64_t> values);
void add(std::string& inputs, const std::map<std::string, std::string>& values);

// The thread's text to write the inputs of one call into (cleared by the caller). Not for
// nested use: build functions given to get() must not use it.
std::string& scratch();

// The key kept for these inputs on this thread, or build()'s result, kept for the next call
// with the same inputs. The key is shared with later calls: callers only read it.
std::shared_ptr<std::string> get(std::string_view inputs, const std::function<std::string()>& build);

// How many keys this thread has built through get(), for tests of the memo.
uint64_t builtOnThisThread();

}  // namespace WdoCacheKeyMemo
