#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "wirax-cloud/core/qbx/coreimpl/qbx_exception.h"
#include "wirax-cloud/core/qbx/coreimpl/qbx_range_iterator.h"
#include "wirax-cloud/core/qbx/tests/QbxTestSupport.h"

using namespace tavlon::lorvane;
using qbxtest::ClientErrorOf;

namespace {

PrimaryKey KeyOf(int64_t id) {
    PrimaryKey key;
    key.AddPrimaryKeyColumn("id", PrimaryKeyValue(id));
    return key;
}

int64_t IdOf(const PrimaryKey& key) { return key.GetColumn(0).GetValue().AsInteger(); }

struct Page {
    std::vector<int64_t> rows;
    std::optional<int64_t> next;
};

// Serves pages by their start key and records every request; the calls numbered in
// failingCalls (from 0) throw a service error instead.
class PagedClient : public IQbxClient {
public:
    static constexpr size_t kMostCalls = 50;

    explicit PagedClient(std::map<int64_t, Page> pages, std::set<size_t> failingCalls = {})
        : pages(std::move(pages)), failingCalls(std::move(failingCalls)) {}

    std::shared_ptr<GetRangeResult> GetRange(const std::shared_ptr<GetRangeRequest>& request) override {
        const auto& criteria = request->GetRowQueryCriteria();
        starts.push_back(IdOf(criteria.GetInclusiveStartPrimaryKey()));
        limits.push_back(criteria.GetLimit());
        // No case asks for this many pages: an iterator that keeps asking fails its test
        // instead of running for ever.
        if (starts.size() > kMostCalls) throw std::runtime_error("GetRange asked more than the pages there are");
        if (failingCalls.contains(starts.size() - 1)) throw QBXException("QBXServerBusy", "busy", "r", "t", 503);
        const Page& page = pages.at(starts.back());
        auto result = std::make_shared<GetRangeResult>();
        std::vector<std::shared_ptr<Row>> rows;
        for (int64_t id : page.rows) rows.push_back(std::make_shared<Row>(KeyOf(id), std::vector<Column>{}));
        result->SetRows(rows);
        if (page.next) result->SetNextStartPrimaryKey(KeyOf(*page.next));
        return result;
    }

    std::shared_ptr<CreateTableResult> CreateTable(const std::shared_ptr<CreateTableRequest>&) override { return No(); }
    std::shared_ptr<ListTableResult> ListTable() override { return No(); }
    std::shared_ptr<DeleteTableResult> DeleteTable(const std::shared_ptr<DeleteTableRequest>&) override { return No(); }
    std::shared_ptr<DescribeTableResult> DescribeTable(const std::shared_ptr<DescribeTableRequest>&) override {
        return No();
    }
    std::shared_ptr<UpdateTableResult> UpdateTable(const std::shared_ptr<UpdateTableRequest>&) override { return No(); }
    std::shared_ptr<ComputeSplitsBySizeResult> ComputeSplitsBySize(
        const std::shared_ptr<ComputeSplitsBySizeRequest>&) override {
        return No();
    }
    std::shared_ptr<GetRowResult> GetRow(const std::shared_ptr<GetRowRequest>&) override { return No(); }
    std::shared_ptr<PutRowResult> PutRow(const std::shared_ptr<PutRowRequest>&) override { return No(); }
    std::shared_ptr<UpdateRowResult> UpdateRow(const std::shared_ptr<UpdateRowRequest>&) override { return No(); }
    std::shared_ptr<DeleteRowResult> DeleteRow(const std::shared_ptr<DeleteRowRequest>&) override { return No(); }
    std::shared_ptr<BatchGetRowResult> BatchGetRow(const std::shared_ptr<BatchGetRowRequest>&) override { return No(); }
    std::shared_ptr<BatchWriteRowResult> BatchWriteRow(const std::shared_ptr<BatchWriteRowRequest>&) override {
        return No();
    }
    std::shared_ptr<StartLocalTransactionResult> StartLocalTransaction(
        const std::shared_ptr<StartLocalTransactionRequest>&) override {
        return No();
    }
    std::shared_ptr<CommitTransactionResult> CommitTransaction(
        const std::shared_ptr<CommitTransactionRequest>&) override {
        return No();
    }
    std::shared_ptr<AbortTransactionResult> AbortTransaction(const std::shared_ptr<AbortTransactionRequest>&) override {
        return No();
    }

    std::map<int64_t, Page> pages;
    std::set<size_t> failingCalls;
    std::vector<int64_t> starts;
    std::vector<int32_t> limits;

private:
    static std::nullptr_t No() { throw std::logic_error("only GetRange is served"); }
};

GetRangeRequest RangeFrom(int64_t start, int32_t limit) {
    RangeRowQueryCriteria criteria("t");
    criteria.SetInclusiveStartPrimaryKey(KeyOf(start));
    criteria.SetExclusiveEndPrimaryKey(KeyOf(1000));
    criteria.SetLimit(limit);
    return GetRangeRequest(criteria);
}

}  // namespace

TEST(QbxRangeIteratorTest, WalksEveryPageAndStopsAtTheLastOne) {
    struct Case {
        const char* name;
        std::map<int64_t, Page> pages;
        std::vector<int64_t> rows;
        std::vector<int64_t> starts;
    };
    for (const Case& c : std::vector<Case>{
             {"empty range", {{0, {{}, std::nullopt}}}, {}, {0}},
             {"pages of 2, 0 and 1",
              {{0, {{1, 2}, 10}}, {10, {{}, 20}}, {20, {{3}, std::nullopt}}},
              {1, 2, 3},
              {0, 10, 20}},
             {"last page with rows", {{0, {{1}, 5}}, {5, {{6, 7}, std::nullopt}}}, {1, 6, 7}, {0, 5}},
         }) {
        SCOPED_TRACE(c.name);
        PagedClient client(c.pages);
        RowRangeIterator it(client, RangeFrom(0, 2));
        EXPECT_EQ(client.starts.size(), 1u) << "the constructor fetches the first page only";
        std::vector<int64_t> rows;
        while (it.HasNext()) rows.push_back(IdOf(it.Next()->GetPrimaryKey()));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(ClientErrorOf([&] { it.Next(); }), "No more row.");
        EXPECT_FALSE(it.HasNext());
        EXPECT_EQ(client.starts, c.starts) << "no page asked twice, none after the last";
        for (int32_t limit : client.limits) EXPECT_EQ(limit, 2) << "the limit is per page";
    }
}

TEST(QbxRangeIteratorTest, AFailedRefillLosesNoRowAndAsksTheSamePageAgain) {
    // Calls 1 and 2 (the second page, twice) fail.
    PagedClient client({{0, {{1}, 10}}, {10, {{2, 3}, std::nullopt}}}, {1, 2});
    RowRangeIterator it(client, RangeFrom(0, 5));
    std::vector<int64_t> rows;
    int failures = 0;
    for (int step = 0; step < 20; ++step) {
        try {
            if (!it.HasNext()) break;
            rows.push_back(IdOf(it.Next()->GetPrimaryKey()));
        } catch (const QBXException&) {
            ++failures;
        }
    }
    EXPECT_EQ(rows, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(client.starts, (std::vector<int64_t>{0, 10, 10, 10}));
}

TEST(QbxRangeIteratorTest, WorksOnItsOwnCopyOfTheRequest) {
    PagedClient client({{0, {{1}, 10}}, {10, {{2}, std::nullopt}}});
    auto request = std::make_shared<GetRangeRequest>(RangeFrom(0, 7));
    RowRangeIterator it(client, *request);
    request->SetInclusiveStartPrimaryKey(KeyOf(500));
    auto criteria = request->GetRowQueryCriteria();
    criteria.SetLimit(1);
    request->SetRowQueryCriteria(criteria);
    std::vector<int64_t> rows;
    while (it.HasNext()) rows.push_back(IdOf(it.Next()->GetPrimaryKey()));
    EXPECT_EQ(rows, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(client.starts, (std::vector<int64_t>{0, 10}));
    EXPECT_EQ(client.limits, (std::vector<int32_t>{7, 7}));
    EXPECT_EQ(IdOf(request->GetRowQueryCriteria().GetInclusiveStartPrimaryKey()), 500) << "the caller's key is its own";
}

// A service that answers a next start key that does not move on would be asked for the same
// pages for ever; the walk fails instead, and so does every later call, with nothing sent.
TEST(QbxRangeIteratorTest, ANextStartKeyThatDoesNotMoveOnFailsTheWalk) {
    struct Case {
        const char* name;
        std::map<int64_t, Page> pages;
        bool backward;
        int64_t start;
        std::vector<int64_t> rows;    // delivered before the failure
        std::vector<int64_t> starts;  // pages asked for
    };
    for (const Case& c : std::vector<Case>{
             {"empty page pointing at itself", {{0, {{}, 0}}}, false, 0, {}, {0}},
             {"page with rows pointing at its own start", {{0, {{1, 2}, 0}}}, false, 0, {}, {0}},
             {"second page pointing back", {{0, {{1}, 5}}, {5, {{}, 3}}}, false, 0, {1}, {0, 5}},
             {"backward read moving up", {{100, {{99}, 50}}, {50, {{}, 60}}}, true, 100, {99}, {100, 50}},
         }) {
        SCOPED_TRACE(c.name);
        PagedClient client(c.pages);
        GetRangeRequest request = RangeFrom(c.start, 2);
        if (c.backward) {
            auto criteria = request.GetRowQueryCriteria();
            criteria.SetDirection(RangeRowQueryCriteria::BACKWARD);
            criteria.SetExclusiveEndPrimaryKey(KeyOf(-1));
            request.SetRowQueryCriteria(criteria);
        }
        std::vector<int64_t> rows;
        std::string error = ClientErrorOf([&] {
            RowRangeIterator it(client, request);
            while (it.HasNext()) rows.push_back(IdOf(it.Next()->GetPrimaryKey()));
        });
        EXPECT_EQ(error, "The next start key does not move past the last one.");
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(client.starts, c.starts);
    }
    // Once refused, every later call fails the same way without asking again.
    PagedClient client({{0, {{1}, 5}}, {5, {{}, 5}}});
    RowRangeIterator it(client, RangeFrom(0, 2));
    EXPECT_TRUE(it.HasNext());
    it.Next();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ClientErrorOf([&] { it.HasNext(); }), "The next start key does not move past the last one.");
    }
    EXPECT_EQ(client.starts, (std::vector<int64_t>{0, 5}));
}

TEST(QbxRangeIteratorTest, ABackwardReadWalksDownThroughItsPages) {
    PagedClient client({{100, {{99, 98}, 50}}, {50, {{49}, std::nullopt}}});
    GetRangeRequest request = RangeFrom(100, 2);
    auto criteria = request.GetRowQueryCriteria();
    criteria.SetDirection(RangeRowQueryCriteria::BACKWARD);
    request.SetRowQueryCriteria(criteria);
    RowRangeIterator it(client, request);
    std::vector<int64_t> rows;
    while (it.HasNext()) rows.push_back(IdOf(it.Next()->GetPrimaryKey()));
    EXPECT_EQ(rows, (std::vector<int64_t>{99, 98, 49}));
    EXPECT_EQ(client.starts, (std::vector<int64_t>{100, 50}));
}
