#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wirax::testing {

class EmulatorProcess;

// `text` with its %XX escapes decoded; anything else (a bad escape too) stays as it is.
std::string percentDecoded(std::string_view text);

// One request an emulator received, as its journal (GET /__control/requests) records it.
struct JournalEntry {
    std::string method;
    std::string path;                            // the request target as sent, query included
    std::map<std::string, std::string> headers;  // names lower-cased
    int64_t bodySize = 0;
    int port = 0;  // the emulator port the request arrived on
    // The request's number since the emulator's last reset. The journal keeps only the newest
    // requests, so a position in it is not a count once the oldest are dropped; this is.
    uint64_t seq = 0;

    // The value of a header (name in any case), or nullopt if the request had none.
    std::optional<std::string> header(std::string_view name) const;
    // The path without its query.
    std::string target() const;
    // The path with its percent escapes decoded (a key's '/' may travel as %2F).
    std::string decodedPath() const;
    // The query after '?', still encoded; "" without one.
    std::string query() const;
    // The value of a query parameter, still encoded ("" for a bare key); nullopt if the query
    // has no such parameter.
    std::optional<std::string> queryValue(std::string_view name) const;
    // The namespace service's RPC type (the x-kvy-hdfs-extend-field header); "" without one.
    std::string operation() const;
};

// The request journal of an emulator, parsed: typed queries in place of searching its text,
// so a count never depends on how the emulator spaces its JSON.
class RequestJournal {
public:
    RequestJournal() = default;
    explicit RequestJournal(std::vector<JournalEntry> entries)
        : entries_(std::move(entries)), recorded_(entries_.empty() ? 0 : entries_.back().seq + 1) {}

    // Reads the journal of a running emulator; a journal that cannot be read or parsed
    // fails the current test and gives an empty one.
    static RequestJournal of(const EmulatorProcess& emulator);
    // Parses the journal text; nullopt with the reason in `error` if it is not a journal.
    static std::optional<RequestJournal> parse(std::string_view text, std::string* error = nullptr);

    const std::vector<JournalEntry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const JournalEntry& operator[](size_t i) const { return entries_[i]; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // The entries from position `mark` on (a mark is the size() of an earlier read). Fails the
    // current test once the emulator has dropped its oldest requests, since positions then shift.
    RequestJournal since(size_t mark) const;
    // The count of requests the emulator had received when this journal was read, whatever it
    // still keeps: pass it to after() to see the requests that came later.
    uint64_t mark() const { return recorded_; }
    // The requests numbered from `mark` on. Fails the current test if the emulator has already
    // dropped some of them, rather than giving a count that is silently short.
    RequestJournal after(uint64_t mark) const;
    // The entries a predicate holds for.
    RequestJournal where(const std::function<bool(const JournalEntry&)>& keep) const;
    RequestJournal withMethod(std::string_view method) const;
    RequestJournal withOperation(std::string_view operation) const;
    // Entries with exactly this path (query included).
    RequestJournal withPath(std::string_view path) const;
    // Entries whose path (query included) contains `text`.
    RequestJournal withPathContaining(std::string_view text) const;
    // Entries that carry the header (name in any case), with that exact value if one is given.
    RequestJournal withHeader(std::string_view name, std::optional<std::string_view> value = std::nullopt) const;

    size_t countMethod(std::string_view method) const { return withMethod(method).size(); }
    size_t countOperation(std::string_view operation) const { return withOperation(operation).size(); }
    size_t countPath(std::string_view path) const { return withPath(path).size(); }
    size_t countPathContaining(std::string_view text) const { return withPathContaining(text).size(); }
    size_t countHeader(std::string_view name, std::optional<std::string_view> value = std::nullopt) const {
        return withHeader(name, value).size();
    }
    // How many requests arrived on each emulator port.
    std::map<int, size_t> countByPort() const;

    // A one-line-per-request text of the journal, for failure messages.
    std::string describe() const;

private:
    RequestJournal(std::vector<JournalEntry> entries, uint64_t dropped, uint64_t recorded)
        : entries_(std::move(entries)), dropped_(dropped), recorded_(recorded) {}

    std::vector<JournalEntry> entries_;
    // How many of the oldest requests the emulator had dropped when the journal was read.
    uint64_t dropped_ = 0;
    // How many requests the emulator had received then (filters keep it).
    uint64_t recorded_ = 0;
};

}  // namespace wirax::testing
