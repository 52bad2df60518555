#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/object/WdcObjectHttpResponse.h"

class WdoObjectDeleteResult;

// The answer of a multi-object delete, both dialects: the Deleted entries (key, delete
// marker and its version id) and the Error entries (key, the store's code and message),
// each in document order; keys are percent-decoded when the request asked for url
// encoding. parseXml is false (the status failed) when the body does not parse or is no
// DeleteResult document, an empty one included (both lists then stay empty).
class WdcDeleteMultipleObjectsInnerResponse : public WdcObjectHttpResponse {
public:
    using DeleteResultList = std::vector<std::shared_ptr<WdoObjectDeleteResult>>;

    WdcDeleteMultipleObjectsInnerResponse();
    ~WdcDeleteMultipleObjectsInnerResponse() override = default;

    virtual bool parseXml(std::string& body, bool urlEncoded = false);

    const std::shared_ptr<DeleteResultList>& getDeleteResults() const { return deleteResults; }
    const std::shared_ptr<DeleteResultList>& getDeleteErrors() const { return deleteErrors; }

private:
    std::shared_ptr<DeleteResultList> deleteResults;
    std::shared_ptr<DeleteResultList> deleteErrors;
};
