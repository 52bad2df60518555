#include "wirax-cloud/core/qbx/coreimpl/qbx_range_iterator.h"

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

namespace tavlon::lorvane {

RowRangeIterator::RowRangeIterator(IQbxClient& client, const GetRangeRequest& request)
    : mClient(client), mRequest(std::make_shared<GetRangeRequest>(request)) {
    MoveNextRange();
}

void RowRangeIterator::MoveNextRange() {
    while (mRows.empty() && !mEnd) {
        auto page = mClient.GetRange(mRequest);
        // The start key moves only once the page is in hand, so a failed page is asked again.
        mRows.insert(mRows.end(), page->GetRows().begin(), page->GetRows().end());
        if (page->HasNextStartPrimaryKey()) {
            mRequest->SetInclusiveStartPrimaryKey(page->GetNextStartPrimaryKey());
        } else {
            mEnd = true;
        }
    }
}

bool RowRangeIterator::HasNext() {
    MoveNextRange();
    return !mRows.empty();
}

std::shared_ptr<Row> RowRangeIterator::Next() {
    MoveNextRange();
    if (mRows.empty()) throw QBXClientException("No more row.");
    auto row = std::move(mRows.front());
    mRows.pop_front();
    return row;
}

}  // namespace tavlon::lorvane
