#include "wirax-cloud/core/object/response/WdcGetObjectInnerResponse.h"

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"

void WdcGetObjectInnerResponse::checkLength(std::span<char> view, int failureCode, const char* dialect) {
    const auto received = static_cast<int64_t>(view.size());
    if (size <= 0 || size == received) {
        size = received;
        if (auto status = std::dynamic_pointer_cast<WdcObjectStatus>(WdoHttpResponse::getStatus())) {
            status->length = received;
        }
        return;
    }
    const std::string message = std::string(dialect) + " response length " + std::to_string(received) +
                                " does not equal to request length " + std::to_string(size);
    LOG(WARNING) << message;
    failStatus(failureCode, message);
}
