#include "wirax-store/core/auth/WdoAuthStsUtils.h"

#include <cstring>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomBase64Util.h"

std::shared_ptr<std::string> WdoAuthStsUtils::urlEncode(const std::shared_ptr<std::string>& text, const char* keep) {
    static const char* const kHex = "0123456789ABCDEF";
    auto out = std::make_shared<std::string>();
    if (!text) {
        return out;
    }
    out->reserve(text->size() * 3);
    for (unsigned char c : *text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || (keep && c != 0 && std::strchr(keep, c) != nullptr);
        if (plain) {
            out->push_back(static_cast<char>(c));
        } else {
            out->push_back('%');
            out->push_back(kHex[c >> 4]);
            out->push_back(kHex[c & 0x0F]);
        }
    }
    return out;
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
