#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One extended attribute of a file or object: namespace number, name and value.
class WdoXAttr {
public:
    WdoXAttr() = default;
    WdoXAttr(int32_t nameSpace, std::shared_ptr<std::string> name, std::shared_ptr<std::string> value)
        : nameSpace_(nameSpace), name_(std::move(name)), value_(std::move(value)) {}

    int32_t getNameSpace() const { return nameSpace_; }
    void setNameSpace(int32_t nameSpace) { nameSpace_ = nameSpace; }
    std::shared_ptr<std::string> getName() const { return name_; }
    void setName(std::shared_ptr<std::string> name) { name_ = std::move(name); }
    std::shared_ptr<std::string> getValue() const { return value_; }
    void setValue(std::shared_ptr<std::string> value) { value_ = std::move(value); }

    // namespace ":" name ":" value, "<null>" for an absent name or value.
    std::string toString() const;

private:
    int32_t nameSpace_ = 0;
    std::shared_ptr<std::string> name_;
    std::shared_ptr<std::string> value_;
};
