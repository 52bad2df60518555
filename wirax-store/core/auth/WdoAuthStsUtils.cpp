#include "wirax-store/core/auth/WdoAuthStsUtils.h"

#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-base/core/WcomXmlField.h"
#include "wirax-base/text/WcomPercentCoding.h"

std::shared_ptr<std::string> WdoAuthStsUtils::urlEncode(const std::shared_ptr<std::string>& text, const char* keep) {
    return std::make_shared<std::string>(text ? WcomPercentCoding::encode(*text, keep != nullptr ? keep : "")
                                              : std::string());
}

int WdoAuthStsUtils::base64_encode_max_length(int n) { return (n + 2) / 3 * 4 + 1; }

int WdoAuthStsUtils::base64_encode(const unsigned char* in, int n, char* out) {
    return n <= 0 ? 0 : WcomBase64Util::base64Encode(in, n, out);
}

int WdoAuthStsUtils::base64_decode(unsigned char* out, const char* in, int n, int capacity) {
    return WcomBase64Util::base64Decode(out, in, n, capacity);
}

int WdoAuthStsUtils::getNodeString(rapidxml::xml_node<char>* node, const char* name, std::shared_ptr<std::string>& out,
                                   const std::shared_ptr<std::string>& defaultValue, bool required) {
    std::string_view text;
    switch (WcomXmlField::text(node, name, required, text)) {
        case WcomXmlField::Found::kText:
            out = std::make_shared<std::string>(text);
            return 1;
        case WcomXmlField::Found::kAbsent:
            out = defaultValue;
            return 1;
        default:
            return -1;
    }
}
