#include "wfs-client-nextarch/core/user/WfsKerberosName.h"

#include <regex.h>

#include <exception>
#include <functional>

namespace {

const char* const kKerberosParseFailed = "WfsKerberosName: Failed to parse Kerberos principal.";

}  // namespace

std::shared_ptr<WfsStatus> WfsKerberosName::parse(const std::string& name) {
    if (name.empty()) return WfsStatus::OK();
    try {
        regex_t expression;
        if (regcomp(&expression, "([^/@]*)(/([^/@]*))?@([^/@]*)", REG_EXTENDED) != 0) {
            return WfsStatus::IOError(kKerberosParseFailed);
        }
        regmatch_t groups[5];
        int rc = regexec(&expression, name.c_str(), 5, groups, 0);
        regfree(&expression);
        if (rc == 0) {
            auto group = [&name, &groups](int i, std::string& field) {
                if (groups[i].rm_so >= 0) field = name.substr(groups[i].rm_so, groups[i].rm_eo - groups[i].rm_so);
            };
            group(1, serviceName);
            group(3, hostName);
            group(4, realm);
            return WfsStatus::OK();
        }
        if (rc != REG_NOMATCH) return WfsStatus::IOError(kKerberosParseFailed);
        if (name.find('@') != std::string::npos) {
            return WfsStatus::IOError("WfsKerberosName: Malformed Kerberos name: " + name);
        }
        serviceName = name;
        return WfsStatus::OK();
    } catch (const std::exception&) {
        return WfsStatus::IOError("WfsKerberosName: Unknown error to parse Kerberos principal.");
    }
}

uint64_t WfsKerberosName::hash_value() const {
    std::hash<std::string> hash;
    return (static_cast<uint64_t>(hash(serviceName)) ^ hash(hostName) ^ hash(realm)) * 2u;
}
