#pragma once

#include <string>
#include <utility>

// The base of an option descriptor: the option's key. Descriptors bind a configuration's
// member to a key, a default and a checker (WdoOptionConfigTemplate).
class WdoOptionConfig {
public:
    explicit WdoOptionConfig(std::string optionKey) : key(std::move(optionKey)) {}
    virtual ~WdoOptionConfig() = default;

    std::string key;
};
