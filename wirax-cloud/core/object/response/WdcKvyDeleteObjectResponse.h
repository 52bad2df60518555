/*
 * Fills the inherited delete-marker flag and version id from the headers of a delete answer;
 * without a version header the id is a new empty string.
 */
#pragma once

#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"
#include "wirax-cloud/core/object/response/WdcDeleteObjectInnerResponse.h"

// DeleteObject in the Kvy dialect: "x-kvy-delete-marker" and "x-kvy-version-id".
class WdcKvyDeleteObjectResponse : public WdcDeleteObjectInnerResponse {
public:
    void parseXml(HeaderMap& headers) override {
        deleteMarker = WdcKvyUtils::getHeaderBool(headers, "x-kvy-delete-marker");
        versionId = WdcKvyUtils::getHeaderStr(headers, "x-kvy-version-id", std::make_shared<std::string>());
    }
};
