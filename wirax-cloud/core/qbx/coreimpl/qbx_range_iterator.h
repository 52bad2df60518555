// Row-by-row iteration over a range read that spans several pages.
#pragma once

#include <deque>
#include <memory>

#include "wirax-cloud/core/qbx/coreimpl/qbx_client.h"

namespace tavlon::lorvane {

template <typename T>
class Iterator {
public:
    virtual ~Iterator() = default;
    virtual bool HasNext() = 0;
    virtual T Next() = 0;
};

// Reads the pages of a range through the client's GetRange, moving its own copy of the
// request to each page's next start key. A page is fetched only when the buffered rows run
// out and a row is asked for (HasNext or Next), so a failed fetch throws out of that call
// before any row is taken: the rows already buffered stay, the request keeps the start key
// of the page that failed, and the next call asks for that page again. A page whose next
// start key does not move past the page's own start (in the read's direction) is refused
// with QBXClientException, and so is every later call. The client must
// outlive the iterator. One thread at a time.
class RowRangeIterator : public Iterator<std::shared_ptr<Row>> {
public:
    // Fetches until a row is buffered or the range is exhausted; its failures leave here.
    RowRangeIterator(IQbxClient& client, const GetRangeRequest& request);

    // May fetch pages, and throws what that fetch throws.
    bool HasNext() override;
    // Throws QBXClientException "No more row." once the range is exhausted.
    std::shared_ptr<Row> Next() override;
    void MoveNextRange();

private:
    IQbxClient& mClient;
    std::shared_ptr<GetRangeRequest> mRequest;
    std::deque<std::shared_ptr<Row>> mRows;
    bool mEnd = false;
    bool mStuck = false;
};

}  // namespace tavlon::lorvane
