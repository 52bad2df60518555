#pragma once

#include <string>

// A file-system URI of one of the known schemes, taken apart into scheme, namespace (the
// authority) and path. The path loses its trailing slashes ("/" for none). A text that
// does not match is invalid: it logs one warning (user info hidden) and its getters give
// empty strings. A plain value without locks.
class WcomUri {
public:
    explicit WcomUri(const std::string& text);
    virtual ~WcomUri() = default;

    const std::string& getUri() const { return uri; }
    std::string getScheme() const { return scheme; }
    std::string getNs() const;
    std::string getPath() const;
    bool isValid() const { return valid; }
    // scheme://namespace/
    std::string getRoot() const;
    // scheme://namespace followed by the parent of the path.
    std::string getParent() const;

private:
    std::string uri;
    bool valid = true;
    std::string scheme;
    std::string ns;
    std::string path;
};
