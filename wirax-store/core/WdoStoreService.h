#pragma once

#include <memory>

class WdoStoreRepository;

// Owns the process-wide store repository. Created once, on the first getInstance call
// (at the latest when the program registers its store kinds, WdoBuiltinKinds), and kept
// in the store core until exit.
class WdoStoreService {
public:
    explicit WdoStoreService(std::shared_ptr<WdoStoreRepository> repository) : repository_(std::move(repository)) {}
    virtual ~WdoStoreService() = default;

    static std::shared_ptr<WdoStoreService>& getInstance();

    std::shared_ptr<WdoStoreRepository> getRepository() const { return repository_; }

private:
    std::shared_ptr<WdoStoreRepository> repository_;
};
