#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// A JSON document: a tree of named nodes, each with a text value and ordered children
// (several may share a name; an array's elements have the empty name). Parsed from and
// written to JSON text; queried and changed through paths. `get` splits paths at the
// document's separator ('.' unless given), every other path operation at '.'.
// Parse and write failures are logged as warnings and reported through the result,
// except setJson and toStream, which let the library's exception through. Text nested
// deeper than kMaxDepth levels is refused as a parse error. One thread at a time.
class WcomJsonData {
public:
    static constexpr int kMaxDepth = 512;

    WcomJsonData();
    explicit WcomJsonData(char separator);
    virtual ~WcomJsonData();

    // Null for a null or empty path, "" when no node is there, else the node's text.
    std::shared_ptr<std::string> get(const std::shared_ptr<std::string>& path) const;
    // The node's text as a whole decimal integer (blanks around allowed), else the default.
    int32_t get(const std::shared_ptr<std::string>& path, int32_t defaultValue) const;

    // Copies of the children of the node at the path (empty, with a warning, when absent).
    std::shared_ptr<std::vector<std::shared_ptr<WcomJsonData>>> getChildren(
        const std::shared_ptr<std::string>& path) const;
    // A copy of the subtree at the path; null when absent.
    std::shared_ptr<WcomJsonData> getChild(const std::shared_ptr<std::string>& path) const;

    void put(const std::string& path, const std::string& value);
    // Replaces the first child of that name with a copy of `other`, or appends one.
    void putChild(const std::string& path, const WcomJsonData& other);
    // Always appends a new child holding a copy of `other`.
    void addChild(const std::string& path, const WcomJsonData& other);
    // Appends a copy of `other` to the root as an array element.
    void pushBack(const WcomJsonData& other);

    bool fromString(std::string& text);
    bool fromFile(const std::shared_ptr<std::string>& path);
    // Throws boost::property_tree::json_parser_error on malformed text.
    void setJson(std::string json);

    std::shared_ptr<std::string> toString() const;
    void toStream(std::ostream& stream) const;
    // Creates or truncates the file (mode 0644 before the umask, links not followed).
    bool toFile(const std::shared_ptr<std::string>& path) const;

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};
