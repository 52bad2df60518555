#include "wirax-store/core/WdoOperationCap.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct WdoOperationCapRow {
    int id;
    const char* name;
};

constexpr WdoOperationCapRow kWdoOperationCapRows[] = {
#define WDO_OPERATION_CAP_ROW(name, id) {id, #name},
    WDO_OPERATION_CAP_LIST(WDO_OPERATION_CAP_ROW)
#undef WDO_OPERATION_CAP_ROW
};

static_assert(std::is_sorted(std::begin(kWdoOperationCapRows), std::end(kWdoOperationCapRows),
                             [](const auto& a, const auto& b) { return a.id < b.id; }),
              "capability rows must stay in id order for the binary search");

}  // namespace

const char* wdoOperationCapName(int id) {
    const auto* it = std::lower_bound(std::begin(kWdoOperationCapRows), std::end(kWdoOperationCapRows), id,
                                      [](const WdoOperationCapRow& row, int key) { return row.id < key; });
    return (it != std::end(kWdoOperationCapRows) && it->id == id) ? it->name : nullptr;
}
