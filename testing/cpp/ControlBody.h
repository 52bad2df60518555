#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wirax::testing {

// A JSON object for an emulator's control endpoints (a fault rule, a configuration), built
// field by field so that no test concatenates JSON by hand:
//   emulator().addFault(ControlBody().set("path", "/x").set("status", 503).set("body", "busy"));
// Strings are escaped; fields keep the order they were set in.
class ControlBody {
public:
    ControlBody& set(std::string_view key, std::string_view value);
    ControlBody& set(std::string_view key, const char* value) { return set(key, std::string_view(value)); }
    ControlBody& set(std::string_view key, const std::string& value) { return set(key, std::string_view(value)); }
    ControlBody& set(std::string_view key, bool value);
    template <std::integral Int>
    requires(!std::same_as<Int, bool>) ControlBody& set(std::string_view key, Int value) {
        return setJson(key, std::to_string(value));
    }
    ControlBody& set(std::string_view key, double value);
    ControlBody& set(std::string_view key, std::nullptr_t);
    ControlBody& set(std::string_view key, const ControlBody& object) { return setJson(key, object.str()); }
    ControlBody& set(std::string_view key, const std::vector<std::string>& strings);
    ControlBody& set(std::string_view key, const std::vector<ControlBody>& objects);
    // A value that is JSON text already (a table of inodes or objects a test writes out).
    ControlBody& setJson(std::string_view key, std::string json);

    // The JSON text of the object.
    std::string str() const;
    operator std::string() const { return str(); }  // NOLINT: stands wherever a body is taken

    // A JSON string literal of `text`, quotes included.
    static std::string quote(std::string_view text);

private:
    std::string fields_;
};

}  // namespace wirax::testing
