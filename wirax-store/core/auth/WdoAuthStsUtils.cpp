#include "wirax-store/core/auth/WdoAuthStsUtils.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomBase64Util.h"
#include "wirax-base/text/WcomPercentCoding.h"

std::shared_ptr<std::string> WdoAuthStsUtils::urlEncode(const std::shared_ptr<std::string>& text, const char* keep) {
    return std::make_shared<std::string>(
        text ? WcomPercentCoding::encode(*text, keep != nullptr ? keep : "") : std::string());
}

int WdoAuthStsUtils::base64_encode_max_length(int n) {
    return (n + 2) / 3 * 4 + 1;
}

int WdoAuthStsUtils::base64_encode(const unsigned char* in, int n, char* out) {
    return n <= 0 ? 0 : WcomBase64Util::base64Encode(in, n, out);
}

int WdoAuthStsUtils::base64_decode(unsigned char* out, const char* in, int n, int capacity) {
    return WcomBase64Util::base64Decode(out, in, n, capacity);
}

int WdoAuthStsUtils::getNodeString(rapidxml::xml_node<char>* node, const char* name, std::shared_ptr<std::string>& out,
                                   const std::shared_ptr<std::string>& defaultValue, bool required) {
    if (node == nullptr) {
        LOG(INFO) << "getNodeString" << " Bad Rest Response";
        return -1;
    }
    rapidxml::xml_node<char>* child = node->first_node(name, 0, true);
    if (child != nullptr) {
        out = std::make_shared<std::string>(child->value(), child->value_size());
        return 1;
    }
    if (!required) {
        out = defaultValue;
        return 1;
    }
    LOG(WARNING) << "getNodeString" << " Not Found required value : " << (name ? name : "");
    return -1;
}
