/*
 * Checks loading shared libraries by Windows-style name from the machine root's system directory.
 * The fixture links the test library into a fresh root as VxFixture.TSP; names then match
 * regardless of case, names with a path or with nothing in them are refused, and failures fill the
 * error string. A loaded Module answers symbol lookups and export lists, and Containing finds the
 * module that holds an address.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Module.h"
#include "tests/support/ScopedMachineRoot.h"

namespace platform {
namespace {

// The test library is linked into the system directory under a Windows-style name.
class ModuleTest : public testing::Test {
protected:
    void SetUp() override {
        // A symlink rather than a copy: the tests expect Path to be the link under the system
        // directory, not the target.
        std::filesystem::create_symlink(VX_TEST_MODULE, root_.SystemDirectory() / "VxFixture.TSP");
    }

    vxtest::ScopedMachineRoot root_;
};

TEST_F(ModuleTest, LoadsFromTheSystemDirectoryWhateverTheCaseOfTheName) {
    for (const char16_t* name : {u"VxFixture.TSP", u"vxfixture.tsp", u"VXFIXTURE.tsp"}) {
        std::string error;
        const Module module = Module::LoadFromSystemDirectory(name, &error);
        ASSERT_TRUE(module.IsLoaded()) << error;
        // Path has the file's own spelling whatever case was asked for.
        EXPECT_EQ(module.Path(), root_.SystemDirectory() / "VxFixture.TSP");
        using Function = int (*)();
        const auto beta = reinterpret_cast<Function>(module.Symbol("vx_fixture_beta"));
        ASSERT_NE(beta, nullptr);
        EXPECT_EQ(beta(), 2);
    }
}

TEST_F(ModuleTest, MissingOrNonBareNamesAreNotLoaded) {
    for (const char* name : {"absent.dll", "../VxFixture.TSP", "", "."}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(Module::LoadFromSystemDirectory(std::string_view(name), &error).IsLoaded());
        EXPECT_FALSE(error.empty());
    }
    // A file of the right name that is not a library is still refused at load, with a message.
    std::ofstream(root_.SystemDirectory() / "broken.dll") << "not a library";
    std::string error;
    EXPECT_FALSE(Module::LoadFromSystemDirectory(u"BROKEN.DLL", &error).IsLoaded());
    EXPECT_FALSE(error.empty());
}

TEST_F(ModuleTest, ReportsOnlyWhatTheModuleItselfExports) {
    const Module module = Module::LoadFromSystemDirectory(u"vxfixture.tsp");
    ASSERT_TRUE(module.IsLoaded());
    // ExportedNames keeps the order asked for and drops names the module does not itself export.
    static constexpr std::string_view kAsked[] = {"vx_fixture_beta", "vx_fixture_hidden", "malloc",
                                                  "vx_fixture_alpha", "no_such_name"};
    // Hidden by the version script, or defined only by a library it depends on: not exported.
    EXPECT_EQ(module.ExportedNames(kAsked),
              (std::vector<std::string>{"vx_fixture_beta", "vx_fixture_alpha"}));
    EXPECT_TRUE(module.Exports("vx_fixture_value"));
    // AllExportedNames lists the module's exports, here in alphabetical order.
    EXPECT_EQ(module.AllExportedNames(),
              (std::vector<std::string>{"vx_fixture_alpha", "vx_fixture_beta",
                                        "vx_fixture_count_own_exports", "vx_fixture_value"}));
}

TEST_F(ModuleTest, ALibraryFindsItsOwnExportsThroughItsOwnAddress) {
    const Module module = Module::LoadFromSystemDirectory(u"vxfixture.tsp");
    ASSERT_TRUE(module.IsLoaded());
    using Function = int (*)();
    const auto count = reinterpret_cast<Function>(module.Symbol("vx_fixture_count_own_exports"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 3);  // alpha, beta and itself; not the hidden one, not malloc

    // Mapping the function's address back through Containing must give the module it came from.
    const Module self = Module::Containing(reinterpret_cast<const void*>(count));
    ASSERT_TRUE(self.IsLoaded());
    EXPECT_EQ(self.Path(), module.Path());
}

TEST(ModuleContainingTest, TheProgramItselfIsAModuleToo) {
    static int in_the_program = 0;
    const Module program = Module::Containing(&in_the_program);
    ASSERT_TRUE(program.IsLoaded());
    // The program's own module path is the executable /proc/self/exe points to.
    EXPECT_EQ(program.Path(), std::filesystem::read_symlink("/proc/self/exe"));

    std::string error;
    // Address 16 lies in no loaded module, so nothing loads and an error is given.
    EXPECT_FALSE(
        Module::Containing(reinterpret_cast<const void*>(std::uintptr_t{16}), &error).IsLoaded());
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform
