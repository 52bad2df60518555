/*
 * Turns the JSON request journal of an emulator into typed entries and answers questions about
 * them. Text passes from of() to parse(), which checks each element with readEntry() and derives
 * from the first and last numbers how many requests were dropped and how many were ever received.
 * The filters go through where() or copy entries themselves, and hand both counts on unchanged, so
 * filters can be chained and mark() gives the same number on a filtered journal. Failures in of(),
 * since() and after() are non-fatal gtest failures: the test runs on with the journal that is
 * returned.
 */
#include "testing/cpp/RequestJournal.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>

#include "testing/cpp/EmulatorProcess.h"

namespace wirax::testing {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters because tolower() is undefined for negative values, which
    // bytes above 127 can be as plain char.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One journal entry from its JSON object; "" if it is one, else what is wrong with it.
std::string readEntry(const rapidjson::Value& value, JournalEntry& entry) {
    if (!value.IsObject()) return "an entry is not an object";
    const auto method = value.FindMember("method");
    const auto path = value.FindMember("path");
    if (method == value.MemberEnd() || !method->value.IsString()) return "an entry has no method";
    if (path == value.MemberEnd() || !path->value.IsString()) return "an entry has no path";
    // Copied by length, so a NUL inside the JSON string does not cut the value short.
    entry.method.assign(method->value.GetString(), method->value.GetStringLength());
    entry.path.assign(path->value.GetString(), path->value.GetStringLength());
    if (const auto headers = value.FindMember("headers"); headers != value.MemberEnd()) {
        if (!headers->value.IsObject()) return "the headers of an entry are not an object";
        for (const auto& header : headers->value.GetObject()) {
            if (!header.value.IsString()) return "a header value is not a string";
            // Names that differ only in case share one key, and the last value wins.
            entry.headers[lower(std::string_view(header.name.GetString(), header.name.GetStringLength()))] =
                std::string(header.value.GetString(), header.value.GetStringLength());
        }
    }
    if (const auto size = value.FindMember("body_size"); size != value.MemberEnd()) {
        if (!size->value.IsInt64() || size->value.GetInt64() < 0) return "a body size is not a count";
        entry.bodySize = size->value.GetInt64();
    }
    // Without "seq" the entry keeps the number parse() gave it before the call.
    if (const auto seq = value.FindMember("seq"); seq != value.MemberEnd()) {
        if (!seq->value.IsUint64()) return "a request number is not a count";
        entry.seq = seq->value.GetUint64();
    }
    if (const auto port = value.FindMember("port"); port != value.MemberEnd()) {
        if (!port->value.IsInt() || port->value.GetInt() < 0 || port->value.GetInt() > 65535)
            return "a port is not a port number";
        entry.port = port->value.GetInt();
    }
    return "";
}

}  // namespace

std::string percentDecoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied as it is. "%2F" gives
        // 2 * 16 + 15 = 47, which is '/'.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Skips the two digits; the result is not decoded again, so "%252F" becomes "%2F".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> JournalEntry::header(std::string_view name) const {
    const auto found = headers.find(lower(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

// Without a '?', find() gives npos and substr() returns the whole path.
std::string JournalEntry::target() const { return path.substr(0, path.find('?')); }

// The query is decoded too, so an escaped '?' or '&' can no longer be told from a separator; use
// target() or query() to split the path first.
std::string JournalEntry::decodedPath() const { return percentDecoded(path); }

std::string JournalEntry::query() const {
    const auto at = path.find('?');
    return at == std::string::npos ? "" : path.substr(at + 1);
}

std::optional<std::string> JournalEntry::queryValue(std::string_view name) const {
    const std::string text = query();
    // For "a=1&b" the items start at 0 and 4, and the next start, 6, is past the size of 5 and
    // ends the loop. An empty query still gets one pass, with an empty item.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('&', start), text.size());
        const std::string_view item(text.data() + start, end - start);
        const size_t equals = item.find('=');
        // For a bare key, equals is npos and the whole item is compared. Names are compared still
        // encoded, and the first match wins.
        if (item.substr(0, equals) == name) {
            return equals == std::string_view::npos ? "" : std::string(item.substr(equals + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

// A header sent with an empty value gives the same "" as a missing one.
std::string JournalEntry::operation() const { return header("x-kvy-hdfs-extend-field").value_or(""); }

std::optional<RequestJournal> RequestJournal::parse(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<RequestJournal> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) return fail("not JSON");
    if (!doc.IsArray()) return fail("not a list of requests");
    std::vector<JournalEntry> entries;
    for (const auto& value : doc.GetArray()) {
        JournalEntry entry;
        entry.seq = entries.size();  // a journal without numbers has dropped nothing
        if (auto why = readEntry(value, entry); !why.empty()) return fail(why);
        // The first number may be anything, but each later one must be exactly one higher; after()
        // and the two counts below rely on there being no gaps.
        if (!entries.empty() && entry.seq != entries.back().seq + 1)
            return fail("the requests are not numbered in turn");
        entries.push_back(std::move(entry));
    }
    // Entries numbered 5, 6 and 7 mean 5 dropped and 8 recorded.
    const uint64_t dropped = entries.empty() ? 0 : entries.front().seq;
    const uint64_t recorded = entries.empty() ? 0 : entries.back().seq + 1;
    return RequestJournal(std::move(entries), dropped, recorded);
}

RequestJournal RequestJournal::of(const EmulatorProcess& emulator) {
    const auto reply = emulator.request("GET", "/__control/requests");
    // The message starts as the HTTP status; if the status is 200 but the text is no journal,
    // parse() replaces it with its own reason.
    std::string error = "status " + std::to_string(reply.status);
    if (reply.status == 200) {
        if (auto journal = parse(reply.body, &error)) return std::move(*journal);
    }
    ADD_FAILURE() << "the emulator's request journal could not be read: " << error;
    return {};
}

RequestJournal RequestJournal::since(size_t mark) const {
    if (dropped_ > 0) {
        ADD_FAILURE() << "the emulator dropped its " << dropped_
                      << " oldest requests, so positions in its journal have shifted: count with mark() and after()";
    }
    // Stops a mark past the end from forming an invalid iterator. Positions count within this
    // journal, so a mark for a filtered one must come from the same filter.
    if (mark >= entries_.size()) return RequestJournal({}, dropped_, recorded_);
    return RequestJournal({entries_.begin() + static_cast<std::ptrdiff_t>(mark), entries_.end()}, dropped_, recorded_);
}

RequestJournal RequestJournal::after(uint64_t mark) const {
    // With 5 dropped, a mark of 3 has lost requests 3 and 4, while a mark of 5 has lost none. The
    // subtraction cannot wrap, as dropped_ is above mark here.
    if (mark < dropped_) {
        ADD_FAILURE() << "the emulator no longer keeps requests " << mark << " to " << dropped_ - 1
                      << ": the count since the mark would be short";
    }
    std::vector<JournalEntry> kept;
    for (const auto& entry : entries_) {
        // Compares numbers, not positions, so it also works on a filtered journal.
        if (entry.seq >= mark) kept.push_back(entry);
    }
    return RequestJournal(std::move(kept), dropped_, recorded_);
}

// The result holds copies and does not depend on this journal staying alive.
RequestJournal RequestJournal::where(const std::function<bool(const JournalEntry&)>& keep) const {
    std::vector<JournalEntry> kept;
    for (const auto& entry : entries_) {
        if (keep(entry)) kept.push_back(entry);
    }
    return RequestJournal(std::move(kept), dropped_, recorded_);
}

RequestJournal RequestJournal::withMethod(std::string_view method) const {
    return where([&](const JournalEntry& e) { return e.method == method; });
}

RequestJournal RequestJournal::withOperation(std::string_view operation) const {
    return where([&](const JournalEntry& e) { return e.operation() == operation; });
}

RequestJournal RequestJournal::withPathContaining(std::string_view text) const {
    return where([&](const JournalEntry& e) { return e.path.find(text) != std::string::npos; });
}

RequestJournal RequestJournal::withHeader(std::string_view name, std::optional<std::string_view> value) const {
    return where([&](const JournalEntry& e) {
        const auto found = e.header(name);
        return found && (!value || *found == *value);
    });
}

RequestJournal RequestJournal::withPath(std::string_view path) const {
    return where([&](const JournalEntry& e) { return e.path == path; });
}

// Entries recorded without a port are counted under 0, and a port that got no requests has no key.
std::map<int, size_t> RequestJournal::countByPort() const {
    std::map<int, size_t> counts;
    for (const auto& entry : entries_) ++counts[entry.port];
    return counts;
}

std::string RequestJournal::describe() const {
    std::string out;
    for (const auto& entry : entries_) {
        out += entry.method + " " + entry.path;
        if (const auto op = entry.operation(); !op.empty()) out += " (" + op + ")";
        out += "\n";
    }
    return out.empty() ? "no requests\n" : out;
}

}  // namespace wirax::testing
