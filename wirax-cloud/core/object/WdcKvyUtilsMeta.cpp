// WdcKvyUtils: the file meta info that travels in the "x-kvy-meta-wirax" header.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <vector>

#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/WdcKvyUtils.h"
#include "wirax-cloud/core/object/WdcObjectConstants.h"
#include "wirax-store/core/WdoFileMetaInfo.h"
#include "wirax-store/core/WdoFilePermission.h"
#include "wirax-store/core/WdoXAttr.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Texts are written up to their first zero character.
void metaWriteString(Writer& writer, const StringPtr& text) {
    // An absent text is written as "", so a required member such as an attribute's value still
    // appears in the JSON.
    const char* chars = text ? text->c_str() : "";
    writer.String(chars, static_cast<rapidjson::SizeType>(std::strlen(chars)));
}

// The key is dereferenced unchecked; callers pass the META_ constants, which exist once static
// initialisation is over.
void metaWriteKey(Writer& writer, const StringPtr& key) {
    writer.Key(key->c_str(), static_cast<rapidjson::SizeType>(key->size()));
}

bool metaSet(const StringPtr& text) { return text && !text->empty(); }

// Callers must check IsString first. The text is copied, so it outlives the parsed document, and
// it ends at the first zero character, just as metaWriteString cuts it.
StringPtr metaString(const rapidjson::Value& value) { return std::make_shared<std::string>(value.GetString()); }

}  // namespace

// Writes only the fields that carry a value, then encodes the JSON as Base64 so that it fits in a
// header. An owner "u" and an mtime of 5 with nothing else set give {"owner":"u","mtime":5}; an
// absent info gives the encoding of {}. fileMetaInfoFromJsonString is the reverse, and a field
// added here needs a branch there.
StringPtr WdcKvyUtils::fileMetaInfoToJsonString(std::shared_ptr<WdcStoreHandleCtx>& /*ctx*/,
                                                const std::shared_ptr<WdoFileMetaInfo>& info) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    if (info) {
        if (metaSet(info->getOwner())) {
            metaWriteKey(writer, META_OWNER_KEY);
            metaWriteString(writer, info->getOwner());
        }
        if (metaSet(info->getGroup())) {
            metaWriteKey(writer, META_GROUP_KEY);
            metaWriteString(writer, info->getGroup());
        }
        // -1 means that no permission is set. A permission of 0 is a real value and is written.
        if (info->getPermission() && info->getPermission()->toShort() != -1) {
            metaWriteKey(writer, META_PERMISSION_KEY);
            writer.Int(info->getPermission()->toShort());
        }
        // The times use -1 for "not set", so time 0, the epoch, is written.
        if (info->getAtime() != -1) {
            metaWriteKey(writer, META_ATIME_KEY);
            writer.Int64(info->getAtime());
        }
        if (info->getMtime() != -1) {
            metaWriteKey(writer, META_MTIME_KEY);
            writer.Int64(info->getMtime());
        }
        // Replication and block size use 0 for "not set", unlike the times above.
        if (info->getReplication() != 0) {
            metaWriteKey(writer, META_REPLICATION_KEY);
            writer.Int(info->getReplication());
        }
        if (info->getBlockSize() != 0) {
            metaWriteKey(writer, META_BLOCKSIZE_KEY);
            writer.Int64(info->getBlockSize());
        }
        if (metaSet(info->getAclSpec())) {
            metaWriteKey(writer, META_ACL_ENTRIES_KEY);
            metaWriteString(writer, info->getAclSpec());
        }
        // Without attributes the key is left out altogether, and the reader then does not call
        // setXAttrs.
        if (info->getXAttrs() && !info->getXAttrs()->empty()) {
            metaWriteKey(writer, META_XATTRS_KEY_KEY);
            writer.StartArray();
            for (const auto& xattr : *info->getXAttrs()) {
                // An attribute without a name is dropped. If that drops all of them, an empty
                // array remains, which reads back as an empty list.
                if (!xattr || !metaSet(xattr->getName())) continue;
                writer.StartObject();
                metaWriteKey(writer, META_XATTR_NAME_KEY);
                metaWriteString(writer, xattr->getName());
                metaWriteKey(writer, META_XATTR_NS_KEY);
                writer.Int(xattr->getNameSpace());
                metaWriteKey(writer, META_XATTR_VALUE_KEY);
                // A null value is written as "" and so comes back as an empty string, not as null.
                metaWriteString(writer, xattr->getValue());
                writer.EndObject();
            }
            writer.EndArray();
        }
    }
    writer.EndObject();
    // A view into the buffer, not a copy: the buffer must stay alive and unchanged until the
    // encoding below is done.
    const std::string_view json(buffer.GetString(), buffer.GetSize());
    // Sized for the longest possible encoding because base64Encode writes straight into the
    // string; the resize below cuts it to the characters really written.
    std::string encoded(static_cast<size_t>(base64EncodeMaxLength(static_cast<int>(json.size()))), '\0');
    const int written = base64Encode(reinterpret_cast<const unsigned char*>(json.data()), static_cast<int>(json.size()),
                                     encoded.data());
    encoded.resize(static_cast<size_t>(written));
    return std::make_shared<std::string>(std::move(encoded));
}

// Hands back an info object in each case, never null; failures are told only through the context,
// when there is one. Members with unknown names or unexpected types are skipped, so one bad field
// does not cost the others. An absent or empty value is not read as "nothing set" in silence: it
// ends in one of the two errors below.
std::shared_ptr<WdoFileMetaInfo> WdcKvyUtils::fileMetaInfoFromJsonString(std::shared_ptr<WdcStoreHandleCtx>& ctx,
                                                                         const StringPtr& value) {
    auto info = std::make_shared<WdoFileMetaInfo>();
    const std::string text = value ? *value : std::string();
    // Decoded bytes are fewer than the text's characters; one more for the terminating zero.
    std::vector<unsigned char> decoded(text.size() + 1, 0);
    const int length =
        base64Decode(decoded.data(), text.c_str(), static_cast<int>(text.size()), static_cast<int>(decoded.size()));
    if (length < 0) {
        if (ctx) ctx->setError(4120, "Failed to decode meta info.");
        return info;
    }
    rapidjson::Document doc;
    // Parse gets no length and relies on the zero byte behind the decoded data, which is why the
    // buffer has one byte more than the text.
    doc.Parse(reinterpret_cast<const char*>(decoded.data()));  // up to the first zero byte
    if (doc.HasParseError()) {
        if (ctx) ctx->setError(4001, "failed to parse the json WdoString");
        return info;
    }
    // Valid JSON of another kind, such as [] or 5, gives an info with nothing set and no error.
    if (!doc.IsObject()) return info;
    // Read through a const view: its iterators compare without the C++20 reversed-operator
    // ambiguity of the library's mutable ones.
    const rapidjson::Value& root = doc;
    for (auto member = root.MemberBegin(); member != root.MemberEnd(); ++member) {
        const std::string_view name(member->name.GetString(), member->name.GetStringLength());
        const rapidjson::Value& v = member->value;
        // The type is tested together with the name: an owner given as a number matches no branch
        // and is ignored, where GetString on it would break the library's precondition.
        if (name == *META_OWNER_KEY && v.IsString()) {
            info->setOwner(metaString(v));
        } else if (name == *META_GROUP_KEY && v.IsString()) {
            info->setGroup(metaString(v));
        } else if (name == *META_ACL_ENTRIES_KEY && v.IsString()) {
            info->setAclSpec(metaString(v));
        } else if (name == *META_PERMISSION_KEY && v.IsInt64()) {
            // Keeps the low 16 bits: 420 stays 420, 65956 (65536 + 420) also becomes 420, and
            // 65535 becomes -1, which the writer treats as not set.
            info->setPermission(std::make_shared<WdoFilePermission>(static_cast<int16_t>(v.GetInt64() & 0xFFFF)));
        } else if (name == *META_ATIME_KEY && v.IsInt64()) {
            info->setAtime(v.GetInt64());
        } else if (name == *META_MTIME_KEY && v.IsInt64()) {
            info->setMtime(v.GetInt64());
        } else if (name == *META_BLOCKSIZE_KEY && v.IsInt64()) {
            info->setBlockSize(v.GetInt64());
        } else if (name == *META_REPLICATION_KEY && v.IsInt64()) {
            // The same cut to 16 bits: 3 stays 3, and 65539 becomes 3 as well.
            info->setReplication(static_cast<int16_t>(v.GetInt64() & 0xFFFF));
        } else if (name == *META_XATTRS_KEY_KEY && v.IsArray()) {
            // Collected in a list of its own and handed over after the loop, so the info gets the
            // complete list in one step.
            auto list = std::make_shared<WdoFileMetaInfo::XAttrList>();
            for (const auto& element : v.GetArray()) {
                if (!element.IsObject()) continue;
                auto xattr = std::make_shared<WdoXAttr>();  // namespace 0 unless given
                for (auto field = element.MemberBegin(); field != element.MemberEnd(); ++field) {
                    const std::string_view fieldName(field->name.GetString(), field->name.GetStringLength());
                    if (fieldName == *META_XATTR_NAME_KEY && field->value.IsString()) {
                        // An attribute is kept even if no name turns up, although the writer would
                        // leave such a one out; users of the list must expect it.
                        xattr->setName(metaString(field->value));
                    } else if (fieldName == *META_XATTR_NS_KEY && field->value.IsInt()) {
                        // IsInt accepts 32-bit values only; a larger number leaves the namespace
                        // as it was.
                        xattr->setNameSpace(field->value.GetInt());
                    } else if (fieldName == *META_XATTR_VALUE_KEY && field->value.IsString()) {
                        xattr->setValue(metaString(field->value));
                    }
                }
                list->push_back(std::move(xattr));
            }
            info->setXAttrs(std::move(list));
        }
    }
    return info;
}
