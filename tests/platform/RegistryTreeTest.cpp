// Deleting a key with everything below it, one key at a time; a key that cannot be deleted ends
// the walk instead of being found again and again.
#include "platform/RegistryTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ScopedMachineRoot.h"

namespace vxtest {
namespace {

// A key tree in memory with RegistryKey's DeleteKey, OpenKey and EnumKey, where a key marked
// locked refuses its deletion (as a key without the right to delete it does).
struct Node {
    bool locked = false;
    std::map<std::u16string, std::shared_ptr<Node>> children;
};

class FakeKey {
public:
    FakeKey() = default;
    explicit FakeKey(std::shared_ptr<Node> node) : node_(std::move(node)) {}

    LONG DeleteKey(std::u16string_view name) const {
        // A walk that finds the same key again and again fails here instead of running on.
        if (++deletes > 1000) throw std::runtime_error("the walk does not end");
        const auto found = node_->children.find(std::u16string(name));
        if (found == node_->children.end()) return ERROR_FILE_NOT_FOUND;
        if (found->second->locked || !found->second->children.empty()) return ERROR_ACCESS_DENIED;
        node_->children.erase(found);
        return ERROR_SUCCESS;
    }
    LONG OpenKey(std::u16string_view name, FakeKey& out) const {
        const auto found = node_->children.find(std::u16string(name));
        if (found == node_->children.end()) return ERROR_FILE_NOT_FOUND;
        out = FakeKey(found->second);
        return ERROR_SUCCESS;
    }
    LONG EnumKey(DWORD index, std::u16string& name) const {
        if (index >= node_->children.size()) return ERROR_NO_MORE_ITEMS;
        name = std::next(node_->children.begin(), index)->first;
        return ERROR_SUCCESS;
    }

    static inline int deletes = 0;

private:
    std::shared_ptr<Node> node_;
};

std::shared_ptr<Node> Tree(const std::vector<std::u16string>& children) {
    auto node = std::make_shared<Node>();
    for (const std::u16string& child : children) node->children[child] = std::make_shared<Node>();
    return node;
}

TEST(RegistryTreeTest, AKeyThatCannotBeDeletedEndsTheWalkAndTheRestIsDeleted) {
    auto root = std::make_shared<Node>();
    auto settings = Tree({u"A", u"B", u"C"});
    settings->children[u"B"] = Tree({u"inner"});
    settings->children[u"B"]->children[u"inner"]->locked = true;
    root->children[u"Settings"] = settings;
    FakeKey::deletes = 0;

    EXPECT_FALSE(platform::DeleteKeyTreeOf(FakeKey(root), u"Settings"));
    EXPECT_LT(FakeKey::deletes, 20) << "each key is tried a bounded number of times";
    ASSERT_EQ(root->children.count(u"Settings"), 1u);
    // A and C are gone; B stays only because of its locked subkey.
    ASSERT_EQ(settings->children.size(), 1u);
    EXPECT_EQ(settings->children.count(u"B"), 1u);
}

TEST(RegistryTreeTest, AWholeTreeGoesAndAMissingKeyIsAlreadyGone) {
    ScopedMachineRoot machine;
    platform::RegistryKey root;
    ASSERT_EQ(platform::RegistryKey::OpenLocalMachine(root), ERROR_SUCCESS);
    for (const char16_t* path :
         {u"Software\\korvexTapi\\korvexTessivarTAPI\\User0", u"Software\\korvexTapi\\korvexTessivarTAPI\\User1",
          u"Software\\korvexTapi\\Other", u"Software\\Keep"}) {
        platform::RegistryKey key;
        ASSERT_EQ(root.CreateKey(path, key), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword(u"Value", 1), ERROR_SUCCESS);
    }
    EXPECT_TRUE(platform::DeleteKeyTree(root, u"Software\\korvexTapi"));
    platform::RegistryKey key;
    EXPECT_EQ(root.OpenKey(u"Software\\korvexTapi", key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(root.OpenKey(u"Software\\Keep", key), ERROR_SUCCESS);

    DWORD subkeys = 0;
    DWORD values = 0;
    ASSERT_EQ(root.OpenKey(u"Software", key), ERROR_SUCCESS);
    ASSERT_EQ(key.QueryInfo(&subkeys, &values), ERROR_SUCCESS);
    EXPECT_TRUE(platform::DeleteKeyTree(root, u"Software\\Missing"));
    DWORD after = 0;
    ASSERT_EQ(key.QueryInfo(&after, &values), ERROR_SUCCESS);
    EXPECT_EQ(after, subkeys) << "nothing changed";
}

}  // namespace
}  // namespace vxtest
