/*
 * Keeps one JSON document as a Boost property tree and reads or edits it by path. Parsing goes
 * through a nesting check and then Boost's reader into a temporary tree, which is swapped in only
 * on success, so failed input leaves the old content as it was. Edits walk the path from the root
 * and create missing levels. Sub-documents are handed out and taken in as copies, so later changes
 * to one do not show in the other.
 */
#include "wirax-base/core/WcomJsonData.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"

namespace pt = boost::property_tree;

class WcomJsonData::Impl {
public:
    explicit Impl(char sep) : separator(sep) {}
    pt::ptree tree;
    // Read by the two get methods alone; the other path methods split on '.'. With '/',
    // get("a/b.c") finds key "b.c" under "a", while getChild("a.b.c") looks for three levels.
    char separator;
};

namespace {

pt::ptree::path_type jsonDotPath(const std::string& path) { return pt::ptree::path_type(path, '.'); }

// The reader recurses once per nesting level; refuse deep nesting before it can exhaust
// the stack. Brackets inside strings do not count.
bool jsonNestingWithinLimit(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Exactly `limit` levels pass: with limit 2, "[[1]]" is accepted and the third '[' of
            // "[[[" is refused.
            if (++depth > limit) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            // Unbalanced closers are not judged here; the parser rejects them.
            --depth;
        }
    }
    return true;
}

// `in` must be a stream over the same characters as `text`: the check scans the string, so the
// stream is still at its start for the parser. Both failures leave as json_parser_error, which
// lets callers handle them in one catch.
void readJsonChecked(std::istream& in, const std::string& text, pt::ptree& out, const std::string& source) {
    if (!jsonNestingWithinLimit(text, WcomJsonData::kMaxDepth)) {
        throw pt::json_parser_error("nesting deeper than " + std::to_string(WcomJsonData::kMaxDepth) + " levels",
                                    source, 0);
    }
    pt::read_json(in, out);
}

// "a.b.c" gives "a.b" and "c"; a path without a dot gives an empty parent, which jsonNodeCreating
// takes as the root.
void splitLastPart(const std::string& path, std::string& parent, std::string& last) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) {
        parent.clear();
        last = path;
    } else {
        parent = path.substr(0, dot);
        last = path.substr(dot + 1);
    }
}

// The node at a '.'-path, created (appended) level by level where missing.
pt::ptree& jsonNodeCreating(pt::ptree& root, const std::string& path) {
    if (path.empty()) {
        return root;
    }
    pt::ptree* node = &root;
    size_t from = 0;
    while (true) {
        const auto dot = path.find('.', from);
        const std::string part = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        auto it = node->find(part);
        node = it == node->not_found() ? &node->push_back(std::make_pair(part, pt::ptree()))->second : &it->second;
        if (dot == std::string::npos) {
            return *node;
        }
        from = dot + 1;
    }
}

}  // namespace

WcomJsonData::WcomJsonData() : impl_(std::make_shared<Impl>('.')) {}

WcomJsonData::WcomJsonData(char separator) : impl_(std::make_shared<Impl>(separator)) {}

WcomJsonData::~WcomJsonData() = default;

// A missing node and an empty value both give an empty string; nullptr means that the path itself
// was null or empty.
std::shared_ptr<std::string> WcomJsonData::get(const std::shared_ptr<std::string>& path) const {
    if (!path || path->empty()) {
        return nullptr;
    }
    auto node = impl_->tree.get_child_optional(pt::ptree::path_type(*path, impl_->separator));
    return std::make_shared<std::string>(node ? node->data() : std::string());
}

int32_t WcomJsonData::get(const std::shared_ptr<std::string>& path, int32_t defaultValue) const {
    if (!path || path->empty()) {
        return defaultValue;
    }
    auto node = impl_->tree.get_child_optional(pt::ptree::path_type(*path, impl_->separator));
    if (!node) {
        return defaultValue;
    }
    // The default also covers text that is not wholly an int32_t, such as "12x" or a number out of
    // range.
    return node->get_value<int32_t>(defaultValue);
}

// An empty path selects the root's own children. Names are dropped, so array elements and object
// members are told apart by order alone.
std::shared_ptr<std::vector<std::shared_ptr<WcomJsonData>>> WcomJsonData::getChildren(
    const std::shared_ptr<std::string>& path) const {
    auto result = std::make_shared<std::vector<std::shared_ptr<WcomJsonData>>>();
    auto node = impl_->tree.get_child_optional(jsonDotPath(*path));
    if (!node) {
        LOG(WARNING) << "Failed to get children for " << *path;
        return result;
    }
    const pt::ptree copy = *node;
    for (const auto& [name, child] : copy) {
        // The new document uses '.' in its get methods, whatever this one's separator is.
        auto document = std::make_shared<WcomJsonData>();
        document->impl_->tree = child;
        result->push_back(std::move(document));
    }
    return result;
}

std::shared_ptr<WcomJsonData> WcomJsonData::getChild(const std::shared_ptr<std::string>& path) const {
    auto node = impl_->tree.get_child_optional(jsonDotPath(*path));
    if (!node) {
        return nullptr;
    }
    auto document = std::make_shared<WcomJsonData>();
    document->impl_->tree = *node;
    return document;
}

// Sets the node's text and leaves its children in place. Boost refuses to write a node that has
// both, or a root that has text.
void WcomJsonData::put(const std::string& path, const std::string& value) {
    jsonNodeCreating(impl_->tree, path).data() = value;
}

void WcomJsonData::putChild(const std::string& path, const WcomJsonData& other) {
    std::string parentPath;
    std::string last;
    splitLastPart(path, parentPath, last);
    // Copied before the parent path is created, so a document put into itself does not contain the
    // levels added for it.
    const pt::ptree copy = other.impl_->tree;  // `other` may be this document
    auto& parent = jsonNodeCreating(impl_->tree, parentPath);
    auto it = parent.find(last);
    if (it != parent.not_found()) {
        it->second = copy;
    } else {
        parent.push_back(std::make_pair(last, copy));
    }
}

// Appends even when the key exists, so keys can repeat; putChild replaces a single match.
void WcomJsonData::addChild(const std::string& path, const WcomJsonData& other) {
    std::string parentPath;
    std::string last;
    splitLastPart(path, parentPath, last);
    const pt::ptree copy = other.impl_->tree;
    jsonNodeCreating(impl_->tree, parentPath).push_back(std::make_pair(last, copy));
}

void WcomJsonData::pushBack(const WcomJsonData& other) {
    const pt::ptree copy = other.impl_->tree;
    // A child with an empty name is how Boost marks an array element. Put the finished list under
    // a key with putChild to have it written as an array.
    impl_->tree.push_back(std::make_pair(std::string(), copy));
}

bool WcomJsonData::fromString(std::string& text) {
    pt::ptree fresh;
    try {
        std::istringstream in(text);
        readJsonChecked(in, text, fresh, "<string>");
    } catch (const pt::json_parser_error& e) {
        LOG(WARNING) << "Failed to parse json due to:" << e.what();
        return false;
    }
    impl_->tree.swap(fresh);
    return true;
}

bool WcomJsonData::fromFile(const std::shared_ptr<std::string>& path) {
    if (!path || path->empty()) {
        return false;
    }
    pt::ptree fresh;
    try {
        std::string text;
        if (!WcomFileUtil::readRegularFile(path->c_str(), text)) {
            // Caught just below, so an unreadable file and bad JSON share one failure path.
            throw pt::json_parser_error("cannot open file", *path, 0);
        }
        std::istringstream textIn(text);
        readJsonChecked(textIn, text, fresh, *path);
    } catch (const pt::json_parser_error& e) {
        LOG(WARNING) << "Failed to parse json due to:" << e.what();
        return false;
    }
    impl_->tree.swap(fresh);
    return true;
}

// Unlike fromString, lets the parse error reach the caller; the old tree is still kept, since the
// swap comes last.
void WcomJsonData::setJson(std::string json) {
    pt::ptree fresh;
    std::istringstream in(json);
    readJsonChecked(in, json, fresh, "<string>");
    impl_->tree.swap(fresh);
}

std::shared_ptr<std::string> WcomJsonData::toString() const {
    std::ostringstream out;
    try {
        // The tree stores text, so a number read as 5 is written back as "5" in quotes.
        pt::write_json(out, impl_->tree, true);
    } catch (const pt::json_parser_error& e) {
        LOG(WARNING) << "Failed to translate into json due to:" << e.what();
        return std::make_shared<std::string>();
    }
    return std::make_shared<std::string>(out.str());
}

// Lets json_parser_error out, both for a tree JSON cannot express and for a failed stream.
void WcomJsonData::toStream(std::ostream& stream) const { pt::write_json(stream, impl_->tree, true); }

bool WcomJsonData::toFile(const std::shared_ptr<std::string>& path) const {
    std::string text;
    try {
        std::ostringstream out;
        // Rendered before the file is opened: O_TRUNC empties it, and a tree that cannot be
        // written must not cost the existing content.
        pt::write_json(out, impl_->tree, true);
        text = out.str();
    } catch (const pt::json_parser_error& e) {
        LOG(WARNING) << "Failed to write json to " << *path << ", due to " << e.what();
        return false;
    }
    const int fd = WcomFileUtil::openRegularFile(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // Saved first, because logging may change errno.
        const int err = errno;
        LOG(WARNING) << "Failed to write json to " << *path << ", due to " << std::strerror(err);
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too; otherwise the loop could spin without progress.
        if (n <= 0) {
            const int err = errno;
            LOG(WARNING) << "Failed to write json to " << *path << ", due to " << std::strerror(err);
            ::close(fd);
            return false;
        }
        // A write may be short: if 4 of 10 bytes go out, the next call starts at byte 4 with 6
        // left.
        written += static_cast<size_t>(n);
    }
    // Some file systems report a delayed write error only at close, so success is not claimed
    // before it.
    if (::close(fd) != 0) {
        const int err = errno;
        LOG(WARNING) << "Failed to write json to " << *path << ", due to " << std::strerror(err);
        return false;
    }
    return true;
}
