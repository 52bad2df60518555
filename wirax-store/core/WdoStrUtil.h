#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// String operations shared by every layer, with one fixed treatment of null, empty and
// blank texts. Stateless; re-entrant.
class WdoStrUtil {
public:
    // Both null, or both present with equal texts.
    static bool equals(const std::shared_ptr<std::string>& a, const std::shared_ptr<std::string>& b);
    // False when either pointer is null; true for an empty suffix.
    static bool endsWith(const char* text, const char* suffix);
    // The text ends with the suffix and is strictly longer than it.
    static bool isEndWith(const std::string& text, const std::string& suffix);

    // Base 10, leading white space and one sign accepted, trailing characters ignored; false
    // (out-parameter unchanged) for a null or empty text, no digits or a value out of range.
    static bool stoll(const std::shared_ptr<std::string>& text, int64_t& out);

    // The text of a (null or empty counts as empty) followed by b.
    static std::shared_ptr<std::string> concat(const std::shared_ptr<std::string>& a, const char* b);
    static std::shared_ptr<std::string> concat(const std::shared_ptr<std::string>& a,
                                               const std::shared_ptr<std::string>& b);

    // Removes leading white space (the C white-space class) in place; the text is non-null.
    static void ltrim(const std::shared_ptr<std::string>& text);
    // Without leading and trailing ' '; a text made only of blanks comes back unchanged.
    static std::shared_ptr<std::string> toTrim(const std::string& text);

    // Appends the pieces between separators, each trimmed with toTrim, leaving out empty ones.
    static void splitString(const std::string& text, const char* separator,
                            std::vector<std::shared_ptr<std::string>>& out);
    static std::shared_ptr<std::vector<std::shared_ptr<std::string>>> splitString(const std::string& text,
                                                                                  const char* separator);
};
