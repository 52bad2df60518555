// The listing reader against other ways of reading the same 1,000-entry listing bodies into
// the same summaries: a one-pass rapidxml walk building the same records (each element's
// children visited once, in the order they come, and matched to their fields there), a
// rapidxml parse plus the object layer's own name-lookup walk, pugixml plus a walk, and
// expat SAX callbacks; memchr over the body is the ceiling. Also the timestamp parser against
// strptime + timegm, and the UTF-8 decoder against a plain branchy decoder. Bodies are made
// here, in member order and with every entry's members reversed.
//
// Every side runs with the same allocator settings (fixed thresholds: freed memory stays
// mapped, so no side pays page faults and zeroing for what another side gave back) and the
// rapidxml sides keep one document across iterations, so its node pool stays warm like the
// reader's heap does.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>
#include <time.h>
#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/response/WdcListObjectsInnerResponse.h"
#include "wirax-store/core/WdoObjectSummary.h"
#include "wirax-store/core/WdoObjectSummaryDeleteMarker.h"
#include "wirax-store/core/WdoObjectSummaryVersion.h"
#include "zdqlibs/include/vorbek/utf8.h"
#include "zdqlibs/include/zdq/time_util.h"

namespace {

// Every listing benchmark checks its result against this count, and the item rate is computed from
// it. The MaxKeys text in benchBody is a separate literal.
constexpr int kEntries = 1000;

// A namespace-scope initialiser, so the settings are in place before main runs any benchmark.
// Blocks below 32 MiB then come from the heap, and the heap's top is given back only once more
// than 1 GiB of it is free.
const bool kFixedAllocatorThresholds = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest it takes
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

// Builds one entry whose values all derive from `i`, so bodies are the same on every run. For i =
// 100 the key starts with warehouse/tenant-003/part-00100 (100 % 97 = 3), the size is 100000300
// and the time is 2024-05-17T04:40:40.000Z. Days stop at 28, so each date is valid in any month.
std::string benchEntry(const char* tag, int i, bool reversed) {
    char key[96], modified[32];
    snprintf(key, sizeof key, "warehouse/tenant-%03d/part-%05d-7d4c2a9e-1f3b-4c2d-9e8f-%012d.parquet", i % 97, i, i);
    snprintf(modified, sizeof modified, "2024-%02d-%02dT%02d:%02d:%02d.000Z", 1 + i % 12, 1 + i % 28, i % 24, i % 60,
             (i * 7) % 60);
    // The ETag carries &quot; entities, which makes every reader decode text, and Owner nests two
    // elements, which makes it go one level deeper.
    std::vector<std::string> members = {
        std::string("<Key>") + key + "</Key>",
        std::string("<LastModified>") + modified + "</LastModified>",
        "<ETag>&quot;9b2cf535f27731c974343645a3985328&quot;</ETag>",
        "<Size>" + std::to_string(1000003LL * i) + "</Size>",
        "<StorageClass>Standard</StorageClass>",
        "<Owner><ID>75aa57f09aa0c8caeab4f8c24e99d10f8e7faeebf76c078efc7c6caea54ba06a</ID>"
        "<DisplayName>warehouse-writer</DisplayName></Owner>",
        "<Type>Normal</Type>",
    };
    // Any tag but Contents gets VersionId and IsLatest right after Key. Delete markers therefore
    // also keep the size, ETag and other members of a normal version here.
    if (std::string_view(tag) != "Contents") {
        members.insert(members.begin() + 1, "<VersionId>CAEQNhiBgMDxr" + std::to_string(i) + "</VersionId>");
        members.insert(members.begin() + 2,
                       std::string("<IsLatest>") + (i % 3 == 0 ? "true" : "false") + "</IsLatest>");
    }
    // Only the entry's direct members change places. Owner is a single string in this list, so its
    // ID still comes before its DisplayName.
    if (reversed) std::reverse(members.begin(), members.end());
    std::string out = std::string("<") + tag + ">";
    for (const auto& m : members) out += m;
    return out + "</" + tag + ">";
}

// Writes the page's own fields first and then kEntries entries. In a versions body every fourth
// entry (i % 4 == 3) is a DeleteMarker, giving 750 versions and 250 markers.
std::string benchBody(bool versions, bool reversed) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    body += versions ? "<ListVersionsResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                     : "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">";
    body +=
        "<Name>bench</Name><Prefix>warehouse/</Prefix><Marker></Marker><MaxKeys>1000</MaxKeys>"
        "<IsTruncated>true</IsTruncated>";
    for (int i = 0; i < kEntries; ++i) {
        body += benchEntry(versions ? (i % 4 == 3 ? "DeleteMarker" : "Version") : "Contents", i, reversed);
    }
    body += versions ? "</ListVersionsResult>" : "</ListBucketResult>";
    return body;
}

// `kind` is a benchmark argument from 0 to 3: 2 and 3 are versions bodies, odd values are
// reversed. kKindNames and benchVersions depend on this same order. All four bodies are built on
// the first call.
const std::string& benchBodyOf(int kind) {
    static const std::string bodies[4] = {benchBody(false, false), benchBody(false, true), benchBody(true, false),
                                          benchBody(true, true)};
    return bodies[kind];
}

const char* kKindNames[4] = {"list", "list_reversed", "versions", "versions_reversed"};

// Call this after the timed loop, when the iteration count is final. It reads range(0) for the
// label, so it suits only benchmarks registered with a body kind.
void benchFinish(benchmark::State& state, const std::string& body) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
    state.SetLabel(kKindNames[state.range(0)]);
}

bool benchVersions(benchmark::State& state) { return state.range(0) >= 2; }

// The summary of one entry from its texts, with the listing's post-processing.
struct EntryTexts {
    // An empty string stands for a missing element; benchSummary relies on that for versionId.
    std::string key, etag, size, modified, storageClass, ownerId, ownerName, type, versionId, latest;
    // Empties every field, so a member missing from the next entry cannot keep the previous
    // entry's text.
    void clear() { *this = EntryTexts(); }
};

// Shared by the pugixml and expat sides. It strips the ETag's quotes in `t` itself, so the texts
// are not left as read. Delete markers are told apart by the flag alone, whereas rxEntry also
// picks a subclass.
std::shared_ptr<WdoObjectSummary> benchSummary(EntryTexts& t, bool deleteMarker) {
    auto s = std::make_shared<WdoObjectSummary>();
    s->setKey(std::make_shared<std::string>(t.key));
    // Strips one pair of quotes, and only when something stands between them: a bare pair, of
    // length 2, stays as it is.
    if (t.etag.size() > 2 && t.etag.front() == '"' && t.etag.back() == '"')
        t.etag = t.etag.substr(1, t.etag.size() - 2);
    s->setEtag(std::make_shared<std::string>(t.etag));
    s->setSize(std::strtoll(t.size.c_str(), nullptr, 10));
    const auto [ok, seconds] = zdq::time_util::get_timestamp<zdq::time_format::iso8601>(std::string_view(t.modified));
    // The parser gives seconds and the summary takes milliseconds. A text that does not parse
    // becomes UNKNOWN_TIME instead of a misleading zero.
    s->setLastModified(ok ? seconds * 1000 : WdoObjectSummary::UNKNOWN_TIME);
    s->setStorageClass(std::make_shared<std::string>(t.storageClass));
    s->setOwnerId(std::make_shared<std::string>(t.ownerId));
    s->setOwnerDisplayName(std::make_shared<std::string>(t.ownerName));
    s->setType(std::make_shared<std::string>(t.type));
    if (!t.versionId.empty()) {
        s->setVersionId(std::make_shared<std::string>(t.versionId));
        s->setIsLatest(t.latest == "true");
    }
    s->setIsDeleteMarker(deleteMarker);
    return s;
}

void BM_ListingReader(benchmark::State& state) {
    const std::string& body = benchBodyOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new response per iteration, so building and destroying all the summaries is part of
        // the measured time, as it is for the other readers.
        WdcListObjectsInnerResponse listing;
        const bool ok = benchVersions(state) ? listing.parseVersionsXml(body) : listing.parseXml(body);
        if (!ok || listing.getObjectList()->size() != kEntries) state.SkipWithError("listing not read");
        benchmark::DoNotOptimize(listing.getObjectList()->data());
    }
    benchFinish(state, body);
}

// A fresh in-situ parse of the body into a document kept across iterations; its root.
rapidxml::xml_node<char>* rxParse(rapidxml::xml_document<char>& doc, std::vector<char>& buffer,
                                  const std::string& body) {
    // The extra byte copies the terminating NUL, which rapidxml needs to find the end, so callers
    // must size `buffer` as body.size() + 1. Names and values in the tree point into this buffer,
    // and the copy is part of the timed cost.
    std::memcpy(buffer.data(), body.c_str(), body.size() + 1);  // in situ: the parse writes into it
    // parse() unlinks the old nodes but does not hand back their pool, so without this the memory
    // would grow with each iteration. Nodes from the previous parse are invalid from here on.
    doc.clear();
    // With flags 0 entities are decoded in place, values are NUL-terminated, and the XML
    // declaration gets no node, so first_node() is the listing's root element.
    doc.parse<0>(buffer.data());
    return doc.first_node();
}

// The object layer's own walk over a rapidxml tree: each field looked up by name.
void BM_RapidxmlInSituAndWalk(benchmark::State& state) {
    const std::string& body = benchBodyOf(static_cast<int>(state.range(0)));
    std::vector<char> buffer(body.size() + 1);
    // Kept on the heap because the document object contains its first node pool and is large.
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    for (auto _ : state) {
        auto* root = rxParse(*doc, buffer, body);
        auto list = std::make_shared<WdcUtils::SummaryList>();
        if (benchVersions(state)) {
            // Two walks over the same children, one per tag, so the list holds all versions before
            // all delete markers instead of the document's order. Both must add to the same list
            // for the count to reach 1,000.
            WdcUtils::getObjectListWithKey(root, list, "Version");
            WdcUtils::getObjectListWithKey(root, list, "DeleteMarker");
        } else {
            WdcUtils::getObjectList(root, list);
        }
        if (list->size() != kEntries) state.SkipWithError("listing not read");
        benchmark::DoNotOptimize(list->data());
    }
    benchFinish(state, body);
}

using RxNode = rapidxml::xml_node<char>*;

std::string_view rxName(RxNode node) { return {node->name(), node->name_size()}; }
std::string_view rxValue(RxNode node) { return {node->value(), node->value_size()}; }
// Copies the text, since the buffer behind the node is overwritten by the next parse.
std::shared_ptr<std::string> rxText(RxNode node) { return std::make_shared<std::string>(rxValue(node)); }

// One entry into the summary the reader makes of it, its children visited once each.
std::shared_ptr<WdoObjectSummary> rxEntry(RxNode entry, WdcListObjectsInnerResponse::EntryKind kind) {
    // Stays null until the switch picks a type. The switch has no default, so a new EntryKind
    // needs its own case before the loop below may use `s`.
    std::shared_ptr<WdoObjectSummary> s;
    switch (kind) {
        case WdcListObjectsInnerResponse::CONTENTS:
            s = std::make_shared<WdoObjectSummary>();
            break;
        case WdcListObjectsInnerResponse::VERSION:
            s = std::make_shared<WdoObjectSummaryVersion>();
            break;
        case WdcListObjectsInnerResponse::DELETE_MARKER:
            s = std::make_shared<WdoObjectSummaryDeleteMarker>();
            s->setIsDeleteMarker(true);
            break;
    }
    // Dispatching on each child's name makes the result independent of member order. Unknown
    // elements are skipped, and if a member came twice the later one would win.
    for (RxNode c = entry->first_node(); c != nullptr; c = c->next_sibling()) {
        const std::string_view name = rxName(c);
        if (name == "Key") {
            s->setKey(rxText(c));
        } else if (name == "ETag") {
            std::string_view etag = rxValue(c);
            // Trims the view before the string is made, so the quotes cost no extra copy. The
            // length test leaves a bare pair of quotes alone, as benchSummary does.
            if (etag.size() > 2 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, etag.size() - 2);
            s->setEtag(std::make_shared<std::string>(etag));
        } else if (name == "Size") {
            // strtoll needs a terminated string; the parse has written a NUL after the value.
            s->setSize(std::strtoll(c->value(), nullptr, 10));
        } else if (name == "LastModified") {
            const auto [ok, seconds] = zdq::time_util::get_timestamp<zdq::time_format::iso8601>(rxValue(c));
            s->setLastModified(ok ? seconds * 1000 : WdoObjectSummary::UNKNOWN_TIME);
        } else if (name == "StorageClass") {
            s->setStorageClass(rxText(c));
        } else if (name == "Type") {
            s->setType(rxText(c));
        } else if (name == "VersionId") {
            s->setVersionId(rxText(c));
        } else if (name == "IsLatest") {
            s->setIsLatest(rxValue(c) == "true");
        } else if (name == "Owner") {
            // ID and DisplayName are one level further down, so they are looked for only inside
            // Owner.
            for (RxNode o = c->first_node(); o != nullptr; o = o->next_sibling()) {
                const std::string_view ownerName = rxName(o);
                if (ownerName == "ID") {
                    s->setOwnerId(rxText(o));
                } else if (ownerName == "DisplayName") {
                    s->setOwnerDisplayName(rxText(o));
                }
            }
        }
    }
    return s;
}

// The reference the reader is held to: one pass over a rapidxml tree building the records the
// reader builds (the page's own fields too), the entries in document order.
void BM_RapidxmlOnePassRecords(benchmark::State& state) {
    const std::string& body = benchBodyOf(static_cast<int>(state.range(0)));
    std::vector<char> buffer(body.size() + 1);
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    for (auto _ : state) {
        RxNode root = rxParse(*doc, buffer, body);
        WdcUtils::SummaryList list;
        std::shared_ptr<std::string> bucket, prefix, marker;
        long maxKeys = 0;
        bool truncated = false;
        // Entries and page fields are siblings under the root, so one loop handles both and
        // entries keep their document order, with versions and delete markers interleaved.
        for (RxNode c = root->first_node(); c != nullptr; c = c->next_sibling()) {
            const std::string_view name = rxName(c);
            if (name == "Contents") {
                list.push_back(rxEntry(c, WdcListObjectsInnerResponse::CONTENTS));
            } else if (name == "Version") {
                list.push_back(rxEntry(c, WdcListObjectsInnerResponse::VERSION));
            } else if (name == "DeleteMarker") {
                list.push_back(rxEntry(c, WdcListObjectsInnerResponse::DELETE_MARKER));
            } else if (name == "Name") {
                bucket = rxText(c);
            } else if (name == "Prefix") {
                prefix = rxText(c);
            } else if (name == "Marker") {
                marker = rxText(c);
            } else if (name == "MaxKeys") {
                maxKeys = std::strtol(c->value(), nullptr, 10);
            } else if (name == "IsTruncated") {
                truncated = rxValue(c) == "true";
            }
        }
        // Checking the bucket and the truncated flag as well as the count shows that the page's
        // own fields were reached, not just the entries.
        if (list.size() != kEntries || !bucket || !truncated) state.SkipWithError("listing not read");
        benchmark::DoNotOptimize(list.data());
        benchmark::DoNotOptimize(maxKeys);
    }
    benchFinish(state, body);
}

// Does the same copy and parse as the two benchmarks above without reading the tree, so the
// difference between them is the cost of the walk and of building the summaries.
void BM_RapidxmlInSituParseOnly(benchmark::State& state) {
    const std::string& body = benchBodyOf(static_cast<int>(state.range(0)));
    std::vector<char> buffer(body.size() + 1);
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rxParse(*doc, buffer, body));
    }
    benchFinish(state, body);
}

void BM_PugixmlAndWalk(benchmark::State& state) {
    const std::string& body = benchBodyOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer works on its own copy, so the shared body stays unchanged. The default flags
        // drop the XML declaration, which makes first_child() the listing's root.
        doc.load_buffer(body.data(), body.size());
        std::vector<std::shared_ptr<WdoObjectSummary>> list;
        EntryTexts t;
        for (pugi::xml_node entry : doc.first_child().children()) {
            const std::string_view name = entry.name();
            // Skips the page's own fields, such as Name and Prefix, which are children of the same
            // root.
            if (name != "Contents" && name != "Version" && name != "DeleteMarker") continue;
            t.clear();
            // child_value() searches the entry's children by name each time and gives an empty
            // string when there is none. A missing Owner yields a null node, on which the lookups
            // below also give empty strings.
            t.key = entry.child_value("Key");
            t.etag = entry.child_value("ETag");
            t.size = entry.child_value("Size");
            t.modified = entry.child_value("LastModified");
            t.storageClass = entry.child_value("StorageClass");
            t.type = entry.child_value("Type");
            t.versionId = entry.child_value("VersionId");
            t.latest = entry.child_value("IsLatest");
            pugi::xml_node owner = entry.child("Owner");
            t.ownerId = owner.child_value("ID");
            t.ownerName = owner.child_value("DisplayName");
            list.push_back(benchSummary(t, name == "DeleteMarker"));
        }
        if (list.size() != kEntries) state.SkipWithError("listing not read");
        benchmark::DoNotOptimize(list.data());
    }
    benchFinish(state, body);
}

// Expat SAX: the texts of one entry are gathered by element name and turned into a summary
// at the entry's end tag.
struct SaxState {
    std::vector<std::shared_ptr<WdoObjectSummary>> list;
    EntryTexts t;
    // Where character data goes at the moment: a field of `t`, or null while the parser is outside
    // any wanted element.
    std::string* target = nullptr;
    // Number of open elements: 1 in the root, 2 in an entry or page field, 3 in an entry's member,
    // 4 in Owner's ID and DisplayName.
    int depth = 0;
};

void XMLCALL benchSaxStart(void* data, const XML_Char* name, const XML_Char**) {
    auto* s = static_cast<SaxState*>(data);
    ++s->depth;
    const std::string_view n(name);
    if (s->depth == 2) {
        // Each new child of the root starts with empty texts, so nothing carries over from the
        // entry before.
        s->t.clear();
    } else if (s->depth >= 3) {
        // Picks the destination by name for every element at depth 3 or deeper. Owner itself
        // matches nothing and gives null; its ID at depth 4 then selects ownerId.
        s->target = n == "Key"            ? &s->t.key
                    : n == "ETag"         ? &s->t.etag
                    : n == "Size"         ? &s->t.size
                    : n == "LastModified" ? &s->t.modified
                    : n == "StorageClass" ? &s->t.storageClass
                    : n == "Type"         ? &s->t.type
                    : n == "VersionId"    ? &s->t.versionId
                    : n == "IsLatest"     ? &s->t.latest
                    : n == "ID"           ? &s->t.ownerId
                    : n == "DisplayName"  ? &s->t.ownerName
                                          : nullptr;
    }
}

void XMLCALL benchSaxEnd(void* data, const XML_Char* name) {
    auto* s = static_cast<SaxState*>(data);
    const std::string_view n(name);
    // Tested before the depth is lowered, so 2 still means the closing element is a child of the
    // root. By now all of the entry's members have been gathered.
    if (s->depth == 2 && (n == "Contents" || n == "Version" || n == "DeleteMarker")) {
        s->list.push_back(benchSummary(s->t, n == "DeleteMarker"));
    }
    // Text that follows a closed element, such as whitespace between members, must not be added to
    // its field.
    s->target = nullptr;
    --s->depth;
}

void XMLCALL benchSaxText(void* data, const XML_Char* text, int length) {
    auto* s = static_cast<SaxState*>(data);
    // Expat may deliver one text in several calls, for example around an entity, so the pieces are
    // appended. The quoted ETag is put together this way.
    if (s->target != nullptr) s->target->append(text, static_cast<size_t>(length));
}

void BM_ExpatSax(benchmark::State& state) {
    const std::string& body = benchBodyOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SaxState s;
        // Created and freed in every iteration, so the parser's setup counts as part of reading
        // one body.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &s);
        XML_SetElementHandler(parser, benchSaxStart, benchSaxEnd);
        XML_SetCharacterDataHandler(parser, benchSaxText);
        // The final 1 marks this as the last piece of input: the whole body goes in at once and
        // every callback has run when the call returns.
        XML_Parse(parser, body.data(), static_cast<int>(body.size()), 1);
        XML_ParserFree(parser);
        if (s.list.size() != kEntries) state.SkipWithError("listing not read");
        benchmark::DoNotOptimize(s.list.data());
    }
    benchFinish(state, body);
}

// The ceiling: one pass over the body finding every '<'.
void BM_MemchrCeiling(benchmark::State& state) {
    const std::string& body = benchBodyOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        size_t tags = 0;
        const char* p = body.data();
        const char* end = p + body.size();
        // After a hit `p` moves one past it, otherwise the same '<' would be found forever. At the
        // end of the body the length is 0, memchr returns null and the loop stops.
        while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)))) != nullptr) {
            ++tags;
            ++p;
        }
        benchmark::DoNotOptimize(tags);
    }
    benchFinish(state, body);
}

// The fixed seed gives both timestamp benchmarks the same inputs. Years run from 1970 to 2069 and
// days stop at 28, so each date exists. The count of 1024 is a power of two because the callers
// wrap their index with & 1023.
std::vector<std::string> benchTimes() {
    std::vector<std::string> out;
    std::mt19937 random(7);
    for (int i = 0; i < 1024; ++i) {
        char text[40];
        snprintf(text, sizeof text, "%04lu-%02lu-%02luT%02lu:%02lu:%02lu.%03luZ", 1970 + random() % 100,
                 1 + random() % 12, 1 + random() % 28, random() % 24, random() % 60, random() % 60, random() % 1000);
        out.push_back(text);
    }
    return out;
}

void BM_TimestampParser(benchmark::State& state) {
    const auto times = benchTimes();
    size_t i = 0;
    for (auto _ : state) {
        auto r = zdq::time_util::get_timestamp<zdq::time_format::iso8601>(std::string_view(times[i++ & 1023]));
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_StrptimeTimegm(benchmark::State& state) {
    const auto times = benchTimes();
    size_t i = 0;
    for (auto _ : state) {
        // Zeroed each time because strptime sets only the fields its format names, and timegm
        // reads others too.
        struct tm t = {};
        // The format ends at the seconds, so the fraction and the Z are left unread. timegm then
        // takes the fields as UTC.
        strptime(times[i++ & 1023].c_str(), "%Y-%m-%dT%H:%M:%S", &t);
        benchmark::DoNotOptimize(timegm(&t));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// 1 MiB of mixed text: ASCII with two-, three- and four-byte sequences.
const std::string& benchMixedText() {
    static const std::string text = [] {
        std::string t;
        std::mt19937 random(11);
        // Stops at the first whole character that reaches 1 MiB, so the text may run up to 3 bytes
        // over but never ends inside a sequence.
        while (t.size() < (1u << 20)) {
            const unsigned pick = random() % 10;
            // Of ten picks, six give printable ASCII, two a two-byte character, one a three-byte
            // and one a four-byte character. The ranges avoid invalid code points: the three-byte
            // case ends at 0x800 + 0xCFFF = 0xD7FF, just below the surrogates, and the four-byte
            // case ends at 0x10FFFE.
            const uint32_t c = pick < 6   ? 0x20 + random() % 0x5F
                               : pick < 8 ? 0x80 + random() % 0x700
                               : pick < 9 ? 0x800 + random() % 0xD000
                                          : 0x10000 + random() % 0xFFFFF;
            vorbek::encode_utf8(t, c);
        }
        return t;
    }();
    return text;
}

// A plain decoder: tests of the lead byte's high bits and of each continuation byte.
bool benchBranchyDecode(const char*& p, const char* end, uint32_t& c) {
    // The caller must ensure p < end, as this byte is read unchecked. It is consumed even when the
    // sequence proves invalid, so a decoding loop still moves forward.
    const auto b0 = static_cast<unsigned char>(*p++);
    int n;
    if (b0 < 0x80) {
        c = b0;
        return true;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        // Lead bytes 0xC0 and 0xC1 are left out of this range because they could only start
        // overlong forms of ASCII.
        n = 1, c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 2, c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 3, c = b0 & 0x07;
    } else {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        // A truncated or broken sequence fails with `p` at the byte that did not fit, so the next
        // call starts there.
        if (p == end || (static_cast<unsigned char>(*p) & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits. For E2 82 AC, c starts as 2, becomes 2 * 64 + 2 =
        // 130 and then 130 * 64 + 44 = 8364, which is U+20AC.
        c = (c << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
    }
    // Rejects values that a shorter form could hold, surrogates, and anything above 0x10FFFF. E0
    // 80 80, for instance, passes the byte tests but gives 0, which is below 0x800.
    if ((n == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 3 && (c < 0x10000 || c > 0x10FFFF))) {
        return false;
    }
    return true;
}

// The decoder is chosen at compile time, so the test of Branchy adds nothing to the loop being
// timed.
template <bool Branchy>
void BM_Utf8Decode(benchmark::State& state) {
    const std::string& text = benchMixedText();
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        uint32_t sum = 0, c = 0;
        while (p < end) {
            const bool ok = Branchy ? benchBranchyDecode(p, end, c) : vorbek::decode_utf8(p, end, c);
            // Feeding every result into the sum keeps the decoding from being optimised away. The
            // sum is unsigned, so wrapping around is well defined.
            sum += ok ? c : 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

// DenseRange includes both ends, so each reader runs over all four bodies, in the order of
// kKindNames.
BENCHMARK(BM_ListingReader)->DenseRange(0, 3);
BENCHMARK(BM_RapidxmlOnePassRecords)->DenseRange(0, 3);
BENCHMARK(BM_RapidxmlInSituAndWalk)->DenseRange(0, 3);
BENCHMARK(BM_RapidxmlInSituParseOnly)->DenseRange(0, 3);
BENCHMARK(BM_PugixmlAndWalk)->DenseRange(0, 3);
BENCHMARK(BM_ExpatSax)->DenseRange(0, 3);
BENCHMARK(BM_MemchrCeiling)->DenseRange(0, 3);
BENCHMARK(BM_TimestampParser);
BENCHMARK(BM_StrptimeTimegm);
// Named explicitly so that reports show which decoder ran instead of the template argument.
BENCHMARK(BM_Utf8Decode<false>)->Name("BM_Utf8Decode_table");
BENCHMARK(BM_Utf8Decode<true>)->Name("BM_Utf8Decode_branchy");
