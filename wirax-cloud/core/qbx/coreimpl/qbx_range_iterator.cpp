#include "wirax-cloud/core/qbx/coreimpl/qbx_range_iterator.h"

#include <optional>

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"

namespace tavlon::lorvane {

namespace {

// Sort rank of a key value: the infinite markers bound every value of the column.
int Rank(const PrimaryKeyValue& value) { return value.IsInfMin() ? 0 : value.IsInfMax() ? 2 : 1; }

// <0, 0 or >0 as a sorts before, with or after b; nullopt when the two cannot be ordered
// (values of different types, an auto-increment placeholder, keys of different shapes).
std::optional<int> Compare(const PrimaryKey& a, const PrimaryKey& b) {
    const auto& left = a.GetPrimaryKeyColumns();
    const auto& right = b.GetPrimaryKeyColumns();
    if (left.size() != right.size()) return std::nullopt;
    for (size_t i = 0; i < left.size(); ++i) {
        const PrimaryKeyValue& x = left[i].GetValue();
        const PrimaryKeyValue& y = right[i].GetValue();
        if (x.IsPlaceholderForAutoIncrement() || y.IsPlaceholderForAutoIncrement()) return std::nullopt;
        if (Rank(x) != Rank(y)) return Rank(x) - Rank(y);
        if (Rank(x) != 1) continue;
        if (x.GetType() != y.GetType()) return std::nullopt;
        int order = 0;
        switch (x.GetType()) {
            case PKT_INTEGER:
                order = x.AsInteger() < y.AsInteger() ? -1 : x.AsInteger() > y.AsInteger() ? 1 : 0;
                break;
            case PKT_STRING:
                order = x.AsString().compare(y.AsString());
                break;
            case PKT_BINARY:
                order = x.AsBinary().GetValue().compare(y.AsBinary().GetValue());
                break;
        }
        if (order != 0) return order;
    }
    return 0;
}

constexpr const char* kStuckMessage = "The next start key does not move past the last one.";

}  // namespace

RowRangeIterator::RowRangeIterator(IQbxClient& client, const GetRangeRequest& request)
    : mClient(client), mRequest(std::make_shared<GetRangeRequest>(request)) {
    MoveNextRange();
}

void RowRangeIterator::MoveNextRange() {
    if (mStuck) throw QBXClientException(kStuckMessage);
    while (mRows.empty() && !mEnd) {
        auto page = mClient.GetRange(mRequest);
        // The start key moves only once the page is in hand, so a failed page is asked again.
        if (page->HasNextStartPrimaryKey()) {
            // A next start key that does not move on in the read's direction would ask for the
            // same pages for ever: the page is refused and so is every later call.
            const auto& criteria = mRequest->GetRowQueryCriteria();
            const bool backward = criteria.HasDirection() && criteria.GetDirection() == RangeRowQueryCriteria::BACKWARD;
            const std::optional<int> order =
                Compare(page->GetNextStartPrimaryKey(), criteria.GetInclusiveStartPrimaryKey());
            if (!order || *order == 0 || (*order < 0) != backward) {
                mStuck = true;
                throw QBXClientException(kStuckMessage);
            }
            mRequest->SetInclusiveStartPrimaryKey(page->GetNextStartPrimaryKey());
        } else {
            mEnd = true;
        }
        mRows.insert(mRows.end(), page->GetRows().begin(), page->GetRows().end());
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
