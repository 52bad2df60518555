#include "wirax-cloud/core/qbx/coreimpl/qbx_schema.h"

namespace tavlon::lorvane::impl {

void ToStringImpl<PrimaryKeySchema>::operator()(std::string& out, const PrimaryKeySchema& schema) const {
    // The name is copied as it is: this form is for logs, not for parsing back.
    out.append("{\"name\":\"");
    out.append(schema.GetName());
    out.append("\",\"type\":\"");
    switch (schema.GetType()) {
        case PKT_INTEGER:
            out.append("PKT_INTEGER");
            break;
        case PKT_STRING:
            out.append("PKT_STRING");
            break;
        case PKT_BINARY:
            out.append("PKT_BINARY");
            break;
    }
    out.push_back('"');
    if (schema.HasOption()) {
        out.append(",\"option\":\"");
        if (schema.GetOption() == AUTO_INCREMENT) {
            out.append("auto-incr");
        }
        out.push_back('"');
    }
    out.push_back('}');
}

}  // namespace tavlon::lorvane::impl
