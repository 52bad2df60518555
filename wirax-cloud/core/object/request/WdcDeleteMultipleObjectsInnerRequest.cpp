#include "wirax-cloud/core/object/request/WdcDeleteMultipleObjectsInnerRequest.h"

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcS3Utils.h"
#include "wirax-store/core/WdoHandleCtx.h"

WdcDeleteMultipleObjectsInnerRequest::WdcDeleteMultipleObjectsInnerRequest(std::string label)
    : contentMd5Key(std::make_shared<std::string>("Content-MD5")),
      contentTypeKey(std::make_shared<std::string>("Content-Type")),
      deleteSubResource(std::make_shared<std::string>("delete")),
      formContentType(std::make_shared<std::string>("application/x-www-form-urlencoded")),
      name(std::move(label)) {
    setMethod(POST);
    addQueryParam(deleteSubResource, std::make_shared<std::string>());
}

void WdcDeleteMultipleObjectsInnerRequest::setEncodingType(StringPtr) {}

void WdcDeleteMultipleObjectsInnerRequest::prepareRequest(const std::shared_ptr<WdoHandleCtx>&) {}

void WdcDeleteMultipleObjectsInnerRequest::buildBody(const std::shared_ptr<WdoHandleCtx>& ctx, bool s3) {
    auto list = objects ? objects : std::make_shared<SummaryList>();
    auto body = WdcUtils::buildDeleteMultipleObjectsXml(ctx, list, deleteVersions, quiet ? "true" : "false");
    if (!ctx->isOk() || !body) return;
    setHeader(contentMd5Key, s3 ? WdcS3Utils::contentMd5(body) : WdcKvyUtils::contentMd5(body));
    setBody(body);
}
