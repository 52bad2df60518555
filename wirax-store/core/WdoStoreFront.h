#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStore.h"

class WdoHandleCtx;
class WdoStoreConfig;
class WdoStoreOperation;

// What the store fronts have in common: the operation tables by kind (1 meta, 2 IO, 3
// object), init, capability questions, perform and lazyPerform, the identity of a
// configuration and the create function the store repository calls. A front supplies the
// hooks: the table kinds it accepts and the tables it makes, its own handle class, the
// context a handle carries, its asynchronous setting and whether it runs calls as
// coroutines.
//
// The tables are made by the first init and never replaced, and the context answers a
// second init with its "already connected" failure, so whatever a caller took from an
// initialised store stays valid while other threads use it.
class WdoStoreFront : public WdoStore {
public:
    static constexpr int kInvalidArgumentCode = WdoCode::InvalidArgument;

    ~WdoStoreFront() override;

    void init(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoLoginUser> user) override;
    // The kind in the upper 16 bits must be one of this front's and its table present;
    // then the context of the handle (capabilityContextOf) decides.
    bool hasCapOf(std::shared_ptr<WdoStoreHandleCtx> ctx, int32_t capability,
                  std::shared_ptr<std::string> name) override;
    // Runs the call to its end for the caller: on the caller's thread, or, with a
    // completion callback or the front's asynchronous setting, in the background and then
    // waited for. Only a call with a completion callback is left to finish on its own.
    void perform(std::shared_ptr<WdoStoreHandleCtx> ctx, std::shared_ptr<WdoOperationCall> call) override;
    // The call's coroutine path for a front that runs coroutines; otherwise the store's
    // refusal (4001).
    fluxcoro::coro::Lazy<void> lazyPerform(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                           std::shared_ptr<WdoOperationCall> call) override;
    // Empty before a successful init and for a kind the front has no table of.
    std::shared_ptr<WdoMetaOperation> getMetaOperation() override;
    std::shared_ptr<WdoIOOperation> getIOOperation() override;
    std::shared_ptr<WdoObjectOperation> getObjectOperation() override;
    std::shared_ptr<WdoStoreContext> getStoreContext() override { return context_; }

    // Puts a table into the slot of its kind: false when the front does not accept the
    // kind, the table is not of the class of its kind, or the slot is taken (the first
    // table stays).
    bool registerStoreOperation(std::shared_ptr<WdoStoreOperation> operation);
    bool isInitialized() const { return initialized_.load(std::memory_order_acquire); }

protected:
    explicit WdoStoreFront(std::shared_ptr<WdoStoreContext> context);

    // "TYPE:" storeType, then "." and the configuration's cache key when it has one, then
    // ";OPTIONS:" and every key and value, each as its length, ":" and its text. The cache
    // key carries only a 64-bit hash of the options, which two different option sets can
    // share; with the options themselves two configurations share a store only when every
    // key and value is equal. The identity holds option values and is never logged. No
    // configuration: 4120 "config is null" and the bare "TYPE:" storeType.
    static std::string identify(const std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoStoreConfig>& config,
                                const char* storeType);
    // A new Front made from the configuration and its URI and initialised with a handle of
    // its own for the configuration's login user; empty with that handle's code and
    // message on ctx when the initialisation fails. No configuration: empty, ctx untouched.
    template <class Front>
    static std::shared_ptr<WdoStore> create(const std::shared_ptr<WdoHandleCtx>& ctx,
                                            const std::shared_ptr<WdoStoreConfig>& config) {
        if (!config) {
            return nullptr;
        }
        auto store = std::make_shared<Front>(config, storeUriOf(*config));
        return initialised(ctx, store, config) ? store : nullptr;
    }

    // The table kinds of this front.
    virtual bool acceptsTableKind(int kind) const = 0;
    // Makes the front's tables and enters each with registerStoreOperation; runs once.
    virtual void makeTables() = 0;
    // Whether ctx is a handle of this front's class; init refuses any other with 4120
    // "<frontName> needs its own handle context".
    virtual bool ownsHandle(const std::shared_ptr<WdoStoreHandleCtx>& ctx) const = 0;
    virtual const char* frontName() const = 0;
    // The context init runs with a handle of this front: the store's own by default.
    virtual std::shared_ptr<WdoStoreContext> initContextOf(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    // The context that answers capability questions for ctx, or empty (then no capability
    // is offered): the store's own by default.
    virtual std::shared_ptr<WdoStoreContext> capabilityContextOf(const std::shared_ptr<WdoStoreHandleCtx>& ctx);
    // Whether calls without a completion callback run in the background.
    virtual bool isAsync() const = 0;
    virtual bool runsCoroutines() const { return false; }

    const std::shared_ptr<WdoStoreContext>& context() const { return context_; }

private:
    static std::shared_ptr<std::string> storeUriOf(const WdoStoreConfig& config);
    static bool initialised(const std::shared_ptr<WdoHandleCtx>& ctx, const std::shared_ptr<WdoStore>& store,
                            const std::shared_ptr<WdoStoreConfig>& config);
    static fluxcoro::coro::Lazy<void> runLazily(std::shared_ptr<WdoStoreHandleCtx> ctx,
                                                std::shared_ptr<WdoOperationCall> call);
    bool hasTable(int kind) const;

    std::shared_ptr<WdoStoreContext> context_;
    std::shared_ptr<WdoMetaOperation> meta_;
    std::shared_ptr<WdoIOOperation> io_;
    std::shared_ptr<WdoObjectOperation> object_;
    bool tablesMade_ = false;
    std::atomic<bool> initialized_{false};
};
