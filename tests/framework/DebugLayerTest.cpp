// The optional outside trace library: offered the provider library's module base at load when
// it is present in the system directory, and nothing at all when it is not.
#include "framework/DebugLayer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "platform/Module.h"
#include "tests/support/ScopedMachineRoot.h"

namespace {

class DebugLayerTest : public ::testing::Test {
protected:
    // Puts the fake trace library into the system directory under the name the provider asks.
    void InstallFakeDebugLayer() {
        std::filesystem::create_symlink(FAKE_DEBUG_LAYER_PATH,
                                        root_.SystemDirectory() / DebugLayer::kLibraryName);
    }
    // The fake's own record, read through a handle of our own on the same loaded library.
    static platform::Module FakeDebugLayer() {
        std::string error;
        platform::Module fake =
            platform::Module::LoadFromSystemDirectory(std::string(DebugLayer::kLibraryName), &error);
        EXPECT_TRUE(fake.IsLoaded()) << error;
        return fake;
    }
    static int Calls(const platform::Module& fake) {
        return reinterpret_cast<int (*)()>(fake.Symbol("FakeDebugLayerCalls"))();
    }
    static const void* LastModuleBase(const platform::Module& fake) {
        return reinterpret_cast<const void* (*)()>(fake.Symbol("FakeDebugLayerLastModuleBase"))();
    }

    vxtest::ScopedMachineRoot root_;
};

TEST_F(DebugLayerTest, WithoutTheLibraryNothingHappens) {
    const int anchor = 0;
    const DebugLayer layer(&anchor);
    EXPECT_FALSE(layer.IsInitialized());
}

TEST_F(DebugLayerTest, OnlyTheSystemDirectoryIsLookedIn) {
    // Beside the system directory, in the machine root and in the working directory: not used.
    std::filesystem::create_symlink(FAKE_DEBUG_LAYER_PATH, root_.Path() / DebugLayer::kLibraryName);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root_.Path());
    const int anchor = 0;
    const DebugLayer layer(&anchor);
    std::filesystem::current_path(previous);
    EXPECT_FALSE(layer.IsInitialized());
}

TEST_F(DebugLayerTest, ProviderLibraryOffersItsModuleBaseAtLoad) {
    InstallFakeDebugLayer();
    std::string error;
    const platform::Module provider = platform::Module::Load(VXTAPI_LIBRARY_PATH, &error);
    ASSERT_TRUE(provider.IsLoaded()) << error;

    Dl_info info{};
    ASSERT_NE(dladdr(provider.Symbol("TSPI_providerInit"), &info), 0);
    const platform::Module fake = FakeDebugLayer();
    ASSERT_TRUE(fake.IsLoaded());
    EXPECT_EQ(Calls(fake), 1);
    EXPECT_EQ(LastModuleBase(fake), info.dli_fbase);
}

}  // namespace
