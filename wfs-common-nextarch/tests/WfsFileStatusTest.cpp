#include <gtest/gtest.h>

#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/util/WfsUrl.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-store/core/WdoFileStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

StringPtr fsStr(const std::string& text) { return std::make_shared<std::string>(text); }

std::shared_ptr<WfsFileStatus> fsRecord(bool isdir, int16_t mode) {
    return std::make_shared<WfsFileStatus>(100, isdir, 3, 134217728, 2000, 1000, mode, fsStr("alice"), fsStr("staff"),
                                           fsStr("f"), 16385u, 0, 4, nullptr);
}

std::shared_ptr<WdoPath> fsParent(const char* text) {
    auto path = std::make_shared<WfsUrl>(fsStr(text));
    path->init(std::make_shared<WdoHandleCtx>());
    return path;
}

TEST(WfsFileStatus, ModeConstructorDefaults) {
    EXPECT_EQ(fsRecord(true, -1)->getPermission()->toShort(), 0777);
    EXPECT_EQ(fsRecord(false, -1)->getPermission()->toShort(), 0666);
    EXPECT_EQ(fsRecord(true, 0640)->getPermission()->toShort(), 0640);
    EXPECT_EQ(fsRecord(false, 0640)->getPermission()->toShort(), 0640);
}

TEST(WfsFileStatus, FieldsAndPredicates) {
    auto status = fsRecord(false, 0644);
    EXPECT_EQ(*status->getBackendLocation(), ".tqrdata");
    EXPECT_EQ(status->getStoragePolicy(), 0);
    status->setBackendLocation(fsStr(""));
    EXPECT_EQ(*status->getBackendLocation(), "");
    auto absentOwner = std::make_shared<WfsFileStatus>(0, false, 70000, 0, 0, 0, int16_t{-1}, nullptr, nullptr, nullptr,
                                                       1u, 0, 0, fsStr("dir"));
    EXPECT_EQ(*absentOwner->getOwner(), "");
    EXPECT_EQ(*absentOwner->getBackendLocation(), "dir");
    EXPECT_TRUE(absentOwner->isEmptyLocalName());

    EXPECT_FALSE(status->isSymlink());
    EXPECT_TRUE(status->hasBlockSize());
    status->setSymlink(fsStr("/target"));
    status->setSymlink(fsStr(""));
    status->setSymlink(nullptr);
    EXPECT_EQ(*status->getSymlinklink(), "/target");
    EXPECT_FALSE(status->hasBlockSize());
    EXPECT_FALSE(fsRecord(true, -1)->hasBlockSize());
}

TEST(WfsFileStatus, FullName) {
    auto status = fsRecord(false, -1);
    status->setPath(fsStr("b"));
    EXPECT_EQ(*status->getFullName(fsStr("/a")), "/a/b");
    EXPECT_EQ(*status->getFullName(fsStr("/a/")), "/a/b");
    EXPECT_EQ(*status->getFullName(nullptr), "<null>/b");
    status->setPath(fsStr(""));
    auto parent = fsStr("/p");
    EXPECT_EQ(status->getFullName(parent), parent);
    status->setFullName(fsStr("/stored"));
    EXPECT_EQ(*status->getFullName(parent), "/stored");
}

TEST(WfsFileStatus, TextForm) {
    WfsFileStatus fresh;
    EXPECT_EQ(fresh.toString(),
              "[ InodeInfo <null> id 0 size 0 children 0 type File at/mt 0/0 o/g <null>/<null> delta 0 loc .tqrdata "
              "storagePolicy 0 fsState 0 storageState 0 ]");
    auto dir = fsRecord(true, -1);
    dir->setStoragePolicy(12);
    EXPECT_EQ(dir->toString(),
              "[ InodeInfo f id 16385 size 100 children 0 type Directory at/mt 1000/2000 o/g alice/staff delta 4 loc "
              ".tqrdata storagePolicy 12 fsState 0 storageState 0 ]");
    // A name or location given as a URL never shows its user info or a token parameter.
    dir->setPath(fsStr("kvyhdfs://ak:secret-key:sec-token@bucket.ns/f"));
    dir->setBackendLocation(fsStr("kvy://id:loc-secret@bucket/data?security-token=qtoken"));
    const std::string text = dir->toString();
    EXPECT_EQ(text.rfind("[ InodeInfo kvyhdfs://******@bucket.ns/f id 16385 ", 0), 0u) << text;
    EXPECT_NE(text.find(" loc kvy://******@bucket/data?security-token=****** storagePolicy "), std::string::npos)
        << text;
    for (const char* secret : {"ak:", "secret-key", "sec-token", "loc-secret", "qtoken"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST(WfsFileStatusConversion, ToStoreLayer) {
    auto status = fsRecord(false, 0640);
    status->setStoragePolicy(7);
    status->setFsState(2);
    status->setStorageState(3);
    auto converted = WfsUtil::convertWfsFileStatus(fsParent("kvyhdfs://bucket.ns/dir"), status);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(*converted->fileId, "16385");
    EXPECT_EQ(converted->type, 2);
    EXPECT_EQ(converted->size, 100);
    EXPECT_EQ(converted->replication, 3);
    EXPECT_EQ(converted->owner, status->getOwner());
    EXPECT_EQ(converted->permission, status->getPermission());
    EXPECT_EQ(converted->storagePolicy, 7);
    EXPECT_EQ(converted->fsState, 2);
    EXPECT_EQ(converted->storageState, 3);
    EXPECT_EQ(*converted->path->toString(), "kvyhdfs://bucket.ns/f");
    EXPECT_EQ(converted->symlink, nullptr);
    EXPECT_EQ(WfsUtil::convertWfsFileStatus(fsParent("kvyhdfs://bucket.ns/dir"), nullptr), nullptr);

    status->setSymlink(fsStr("/target"));
    auto link = WfsUtil::convertWfsFileStatus(fsParent("kvyhdfs://bucket.ns/dir"), status);
    EXPECT_EQ(link->type, 3);
    ASSERT_NE(link->symlink, nullptr);
    EXPECT_EQ(*link->symlink->getPath(), "/target");
    EXPECT_EQ(*WfsUtil::convertWdoFileStatus(link)->getSymlinklink(), "kvyhdfs://bucket.ns/target");
}

TEST(WfsFileStatusConversion, RoundTripKeepsTheRecord) {
    auto status = fsRecord(false, 0600);
    status->setStoragePolicy(9);
    status->setStorageState(1);
    auto back = WfsUtil::convertWdoFileStatus(WfsUtil::convertWfsFileStatus(fsParent("kvyhdfs://b.ns/"), status));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getLen(), 100);
    EXPECT_EQ(back->getModificationTime(), 2000);
    EXPECT_EQ(back->getAccessTime(), 1000);
    EXPECT_EQ(back->getReplication(), 3);
    EXPECT_EQ(back->getBlockSize(), 134217728);
    EXPECT_EQ(back->getPermission()->toShort(), 0600);
    EXPECT_EQ(*back->getOwner(), "alice");
    EXPECT_EQ(*back->getGroup(), "staff");
    EXPECT_EQ(back->getFileId(), 16385u);
    EXPECT_EQ(back->getDeltaGeneration(), 4);
    EXPECT_EQ(*back->getBackendLocation(), ".tqrdata");
    EXPECT_EQ(back->getStoragePolicy(), 9);
    EXPECT_EQ(back->getStorageState(), 1);
    EXPECT_FALSE(back->isDir());
}

TEST(WfsFileStatusConversion, InodeIdMustBeAWholeNumber) {
    for (const char* id : {"", "abc", "12abc", " 12", "99999999999999999999"}) {
        SCOPED_TRACE(id);
        auto record = std::make_shared<WdoFileStatus>();
        record->fileId = fsStr(id);
        EXPECT_EQ(WfsUtil::convertWdoFileStatus(record), nullptr);
    }
    auto record = std::make_shared<WdoFileStatus>();
    EXPECT_EQ(WfsUtil::convertWdoFileStatus(record), nullptr);
    record->fileId = fsStr("42");
    record->type = 1;
    auto converted = WfsUtil::convertWdoFileStatus(record);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->getFileId(), 42u);
    EXPECT_TRUE(converted->isDir());
    EXPECT_EQ(converted->getPath(), nullptr);
    EXPECT_EQ(*converted->getOwner(), "");
}

}  // namespace
