#pragma once

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-common-nextarch/ccapi/WfsStatus.h"

// Shared steps of the "...Proto" wrappers over the stored flatbuffers tables: verifying a
// stored buffer before anything reads it, copying strings out of a table and finishing a
// builder into a new shared buffer. Stateless; any thread.
class WfsFlatBufferUtil {
public:
    // OK when the buffer is a finished flatbuffers buffer (no identifier, no size prefix)
    // whose root is a valid T; otherwise a Corruption status naming the table. Every buffer
    // is verified whatever its size: an unverified buffer could make a getter read outside it.
    template <typename T>
    static std::shared_ptr<WfsStatus> verifyRoot(const std::shared_ptr<std::string>& buffer, const char* tableName) {
        if (!buffer) {
            return WfsStatus::Corruption(std::string("no ") + tableName + " buffer");
        }
        if (buffer->empty()) {
            return WfsStatus::Corruption(std::string("empty ") + tableName + " buffer");
        }
        if (buffer->size() >= FLATBUFFERS_MAX_BUFFER_SIZE) {
            return WfsStatus::Corruption(std::string(tableName) + " buffer of " + std::to_string(buffer->size()) +
                                         " bytes is larger than a flatbuffers buffer can be");
        }
        flatbuffers::Verifier::Options options;
        options.max_depth = kMaxDepth;
        options.max_tables = kMaxTables;
        options.check_alignment = true;
        flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(buffer->data()), buffer->size(), options);
        if (!verifier.VerifyBuffer<T>(nullptr)) {
            return WfsStatus::Corruption(std::string(tableName) + " buffer of " + std::to_string(buffer->size()) +
                                         " bytes fails verification");
        }
        return WfsStatus::OK();
    }

    // The root table of a buffer that verifyRoot accepted.
    template <typename T>
    static const T* root(const std::shared_ptr<std::string>& buffer) {
        return flatbuffers::GetRoot<T>(buffer->data());
    }

    // A new string with the field's bytes (by its length prefix, so zero bytes survive), or
    // null for an absent field.
    static std::shared_ptr<std::string> copyString(const flatbuffers::String* text) {
        if (text == nullptr) {
            return nullptr;
        }
        return std::make_shared<std::string>(text->data(), text->size());
    }

    // A string offset for a present value; a null offset (which AddOffset skips) otherwise.
    static flatbuffers::Offset<flatbuffers::String> createString(flatbuffers::FlatBufferBuilder& fbb,
                                                                 const std::shared_ptr<std::string>& text) {
        if (!text) {
            return 0;
        }
        return fbb.CreateString(text->data(), text->size());
    }

    // Finishes the builder with the table as root (no identifier, no size prefix) and copies
    // the finished bytes into a new string.
    template <typename T>
    static std::shared_ptr<std::string> finish(flatbuffers::FlatBufferBuilder& fbb, flatbuffers::Offset<T> rootTable) {
        fbb.Finish(rootTable);
        return std::make_shared<std::string>(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
    }

    static constexpr uint32_t kMaxDepth = 64;
    static constexpr uint32_t kMaxTables = 1000000;
    static constexpr size_t kInitialBuilderSize = 1024;
};
