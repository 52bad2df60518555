#include "wirax-cloud/core/object/request/WdcListMultipartUploadsInnerRequest.h"

namespace {
std::shared_ptr<std::string> uploadsListStr(const char* text) { return std::make_shared<std::string>(text); }
}  // namespace

WdcListMultipartUploadsInnerRequest::WdcListMultipartUploadsInnerRequest(std::string label)
    : prefixKey(uploadsListStr("prefix")),
      keyMarkerKey(uploadsListStr("key-marker")),
      maxUploadsKey(uploadsListStr("max-uploads")),
      uploadIdMarkerKey(uploadsListStr("upload-id-marker")),
      uploadsKey(uploadsListStr("uploads")),
      delimiterKey(uploadsListStr("delimiter")),
      name(std::move(label)),
      prefix(uploadsListStr("")),
      keyMarker(uploadsListStr("")),
      uploadIdMarker(uploadsListStr("")),
      delimiter(uploadsListStr("")) {
    setMethod(GET);
    addQueryParam(uploadsKey, uploadsListStr(""));
}

void WdcListMultipartUploadsInnerRequest::storeAndAdd(StringPtr& field, StringPtr value, const StringPtr& key) {
    field = std::move(value);
    if (field && !field->empty()) addQueryParam(key, field);
}

void WdcListMultipartUploadsInnerRequest::setMaxUploads(int32_t n) {
    maxUploads = n;
    addQueryParam(maxUploadsKey, std::make_shared<std::string>(std::to_string(n)));
}
