#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "wirax-store/core/WdoStatus.h"

class WdoStoreHandleCtx;

// The common base of the three operation tables. A table holds no state beyond its type:
// it is immutable once a store registers it and may be used from any thread.
class WdoStoreOperation {
public:
    static constexpr int16_t kMetaType = 1;
    static constexpr int16_t kIOType = 2;
    static constexpr int16_t kObjectType = 3;

    explicit WdoStoreOperation(int16_t type) : type(type) {}
    virtual ~WdoStoreOperation() = default;

    const int16_t type;

protected:
    // The body of every call slot that a store does not offer: code 4001 and
    // "current store not support <words> yet." on the context; the caller gets no call.
    static void refuse(const std::shared_ptr<WdoStoreHandleCtx>& ctx, std::string_view words);
};

// Declarations shared by the three tables' headers and sources.
#define WDO_DECLARE_CALL_CLASS(op, Op, ...) class Wdo##Op##Call;
#define WDO_DECLARE_OPERATION_SLOTS(op, Op, tail)                                                  \
    virtual std::shared_ptr<Wdo##Op##Options> op##Options(std::shared_ptr<WdoStoreHandleCtx> ctx); \
    virtual std::shared_ptr<Wdo##Op##Call> op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx,        \
                                                    std::shared_ptr<Wdo##Op##Options> options) tail;
#define WDO_DECLARE_PURE_SLOTS(op, Op) WDO_DECLARE_OPERATION_SLOTS(op, Op, = 0)
#define WDO_DECLARE_REFUSED_SLOTS(op, Op, words) WDO_DECLARE_OPERATION_SLOTS(op, Op, )
// Definitions of the options factories (every record starts at its defaults; the context
// is not used) and of the refusing call bodies, in a table's source.
#define WDO_DEFINE_OPTIONS_FACTORY(Table, op, Op)                                              \
    std::shared_ptr<Wdo##Op##Options> Table::op##Options(std::shared_ptr<WdoStoreHandleCtx>) { \
        return std::make_shared<Wdo##Op##Options>();                                           \
    }
#define WDO_DEFINE_REFUSED_CALL(Table, op, Op, words)                                      \
    std::shared_ptr<Wdo##Op##Call> Table::op##Call(std::shared_ptr<WdoStoreHandleCtx> ctx, \
                                                   std::shared_ptr<Wdo##Op##Options>) {    \
        refuse(ctx, words);                                                                \
        return nullptr;                                                                    \
    }
