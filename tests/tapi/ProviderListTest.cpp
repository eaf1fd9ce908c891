// TAPI's provider list in the stand-in for TAPI's application library: kept in the registry as
// TAPI keeps it, answered with TAPI's layouts and dwNeededSize protocol, and changed by adding,
// removing and configuring providers through their user-interface library, whose callback
// reaches the running provider instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/WideText.h"
#include "tapi/ProviderListReader.h"
#include "tapi/Tapi32.h"
#include "tapi/host/TapiHost.h"
#include "tapi/tapi32/ProviderList.h"
#include "tests/support/CanaryBuffer.h"
#include "tests/support/TestUiLibrary.h"
#include "tests/tapi/ProviderMachine.h"

namespace {

constexpr const char* kProviderFile = "vxtapi.tsp";

class ProviderListTest : public ::testing::Test {
protected:
    // The libraries are linked into the machine's system directory so LoadFromSystemDirectory
    // finds them there; a failed ASSERT in SetUp skips the test body.
    void SetUp() override {
        std::filesystem::create_symlink(VXTEST_UI_LIBRARY_PATH,
                                        machine_.Root() / "Windows/System32/vxtapiui.dll");
        std::filesystem::create_symlink(TAPI32_LIBRARY_PATH,
                                        machine_.Root() / "Windows/System32/TAPI32.DLL");
        tapi_ = platform::Module::LoadFromSystemDirectory(kTapi32LibraryName);
        ASSERT_TRUE(tapi_.IsLoaded());
        getListW_ = Resolve<PFN_lineGetProviderListW>("lineGetProviderListW");
        getList_ = Resolve<PFN_lineGetProviderList>("lineGetProviderList");
        add_ = Resolve<PFN_lineAddProviderW>("lineAddProviderW");
        remove_ = Resolve<PFN_lineRemoveProvider>("lineRemoveProvider");
        config_ = Resolve<PFN_lineConfigProvider>("lineConfigProvider");
    }

    template <typename Function>
    Function Resolve(const char* name) {
        // A missing symbol fails the test with its name but still returns null; EXPECT is used
        // because gtest's ASSERT cannot be used in a function that returns a value.
        auto function = reinterpret_cast<Function>(tapi_.Symbol(name));
        EXPECT_NE(function, nullptr) << name;
        return function;
    }

    // Gives 0 when the add fails, after an expectation failure that shows the result.
    DWORD Add(std::u16string_view name = u"vxtapi.tsp") {
        DWORD id = 0;
        EXPECT_EQ(add_(std::u16string(name).c_str(), nullptr, &id), 0);
        return id;
    }
    std::vector<tapi32::ProviderEntry> Listed() {
        std::vector<tapi32::ProviderEntry> providers;
        // Read straight from the registry, not through the API, so the stored list is checked on
        // its own.
        EXPECT_EQ(tapi32::ReadProviders(providers), 0);
        return providers;
    }
    platform::RegistryKey UiRecord() {
        platform::RegistryKey key;
        EXPECT_EQ(platform::RegistryKey::Create(vxtest::kTestUiKeyPath, key), ERROR_SUCCESS);
        return key;
    }
    std::vector<std::u16string> UiCalls() {
        std::vector<std::u16string> calls;
        (void)UiRecord().GetMultiString(u"Calls", calls);
        return calls;
    }
    DWORD UiValue(std::u16string_view name) {
        // The odd default keeps an expected 0 from being met just because the value was never
        // written.
        DWORD value = 0xDEADu;
        (void)UiRecord().GetDword(name, value);
        return value;
    }

    // Declared before tapi_, so the machine is built first and torn down after the library is
    // unloaded.
    tapitest::ProviderMachine machine_{kProviderFile, VXTAPI_LIBRARY_PATH};
    platform::Module tapi_;
    PFN_lineGetProviderListW getListW_ = nullptr;
    PFN_lineGetProviderList getList_ = nullptr;
    PFN_lineAddProviderW add_ = nullptr;
    PFN_lineRemoveProvider remove_ = nullptr;
    PFN_lineConfigProvider config_ = nullptr;
};

TEST_F(ProviderListTest, AnAddedProviderIsInstalledByItsInterfaceBeforeItIsListed) {
    const DWORD id = Add();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(Listed(), (std::vector<tapi32::ProviderEntry>{{id, u"vxtapi.tsp"}}));
    EXPECT_EQ(UiCalls(), std::vector<std::u16string>{u"install " + platform::Utf8ToUtf16(std::to_string(id))});
    // Zero means the interface's install ran while the provider was not yet listed.
    EXPECT_EQ(UiValue(u"ListedDuringInstall"), 0u);
    EXPECT_EQ(static_cast<LONG>(UiValue(u"DialogResult")), LINEERR_OPERATIONFAILED)
        << "no running instance takes dialog data";

    // Kept as TAPI keeps it.
    platform::RegistryKey key;
    // Entries are stored as numbered values, counted from 0, beside the count and the next id to
    // give.
    ASSERT_EQ(platform::RegistryKey::Open(tapi32::kProvidersKeyPath, key), ERROR_SUCCESS);
    DWORD count = 0;
    DWORD next = 0;
    DWORD listedId = 0;
    std::u16string file;
    ASSERT_EQ(key.GetDword(u"NumProviders", count), ERROR_SUCCESS);
    ASSERT_EQ(key.GetDword(u"NextProviderID", next), ERROR_SUCCESS);
    ASSERT_EQ(key.GetDword(u"ProviderID0", listedId), ERROR_SUCCESS);
    ASSERT_EQ(key.GetString(u"ProviderFileName0", file), ERROR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(next, id + 1);
    EXPECT_EQ(listedId, id);
    EXPECT_EQ(file, u"vxtapi.tsp");

    // A second instance gets an id of its own.
    EXPECT_EQ(Add(), id + 1);
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(ProviderListTest, AnInstallTheInterfaceRefusesListsNothing) {
    ASSERT_EQ(UiRecord().SetDword(u"InstallResult", static_cast<DWORD>(LINEERR_NOMULTIPLEINSTANCE)),
              ERROR_SUCCESS);
    DWORD id = 77;
    EXPECT_EQ(add_(u"vxtapi.tsp", nullptr, &id), LINEERR_NOMULTIPLEINSTANCE);
    // A refused add leaves the caller's id untouched.
    EXPECT_EQ(id, 77u);
    EXPECT_TRUE(Listed().empty());
    ASSERT_EQ(UiRecord().SetDword(u"InstallResult", 0), ERROR_SUCCESS);
    const DWORD next = Add();
    EXPECT_EQ(UiCalls().size(), 2u);
    EXPECT_EQ(Listed().size(), 1u);
    // The id kept back for the refused install is not given out again, so the next one is above 1.
    EXPECT_GT(next, 1u) << "the refused install's id is not given again";
}

TEST_F(ProviderListTest, OnlyABareFileNameOfTheSystemDirectoryIsAdded) {
    struct Case {
        const char* name;
        std::u16string file;
        LONG result;
    };
    // All but the last are refused as names before the interface is asked; a well-formed name that
    // is not in the system directory fails only later, with OPERATIONFAILED. 300 characters is
    // more than MAX_PATH's 260.
    const Case cases[] = {
        {"empty", u"", LINEERR_INVALPARAM},
        {"parent", u"..", LINEERR_INVALPARAM},
        {"a path", u"..\\..\\vxtapi.tsp", LINEERR_INVALPARAM},
        {"a slash", u"sub/vxtapi.tsp", LINEERR_INVALPARAM},
        {"a drive", u"C:vxtapi.tsp", LINEERR_INVALPARAM},
        {"longer than MAX_PATH", std::u16string(300, u'a'), LINEERR_INVALPARAM},
        {"not in the system directory", u"missing.tsp", LINEERR_OPERATIONFAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD id = 0;
        EXPECT_EQ(add_(c.file.c_str(), nullptr, &id), c.result);
    }
    DWORD id = 0;
    EXPECT_EQ(add_(nullptr, nullptr, &id), LINEERR_INVALPOINTER);
    EXPECT_EQ(add_(u"vxtapi.tsp", nullptr, nullptr), LINEERR_INVALPOINTER);
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(UiCalls().empty());
}

TEST_F(ProviderListTest, BothListsHaveTapisLayoutAndSayWhatTheyNeed) {
    const DWORD first = Add();
    // A name that differs only in case is taken as another entry and listed as it was given.
    const DWORD second = Add(u"VXTAPI.TSP");
    // A 24-byte header, two 12-byte entries and two names of 10 characters plus NUL: 11 bytes
    // narrow, 22 wide, so 92 and 70 bytes.
    const std::size_t wideSize = 24 + 2 * 12 + 2 * 22;
    const std::size_t narrowSize = 24 + 2 * 12 + 2 * 11;
    struct Case {
        const char* name;
        bool wide;
        std::size_t needed;
    };
    for (const Case& c : {Case{"W", true, wideSize}, Case{"narrow", false, narrowSize}}) {
        SCOPED_TRACE(c.name);
        const auto get = [&](vxtest::CanaryBuffer& buffer) {
            auto* list = buffer.As<LINEPROVIDERLIST>();
            return c.wide ? getListW_(TAPI_VERSION2_0, list) : getList_(TAPI_VERSION2_0, list);
        };
        // Room for the header only: the call still succeeds and fills in just the sizes. Offsets
        // 4, 8 and 12 are the needed size, the used size and the provider count.
        vxtest::CanaryBuffer small(sizeof(LINEPROVIDERLIST));
        ASSERT_EQ(get(small), 0);
        EXPECT_EQ(small.DwordAt(4), c.needed);
        EXPECT_EQ(small.DwordAt(8), sizeof(LINEPROVIDERLIST));
        EXPECT_EQ(small.DwordAt(12), 0u) << "nothing but the sizes";
        EXPECT_TRUE(small.UntouchedFrom(sizeof(LINEPROVIDERLIST)));

        // Eight canary bytes past the needed size show that nothing is written beyond the answer.
        vxtest::CanaryBuffer whole(static_cast<DWORD>(c.needed + 8));
        ASSERT_EQ(get(whole), 0);
        EXPECT_EQ(whole.DwordAt(4), c.needed);
        EXPECT_EQ(whole.DwordAt(8), c.needed);
        EXPECT_EQ(whole.DwordAt(12), 2u);
        // The entries take 2 × 12 = 24 bytes and start at offset 24, just after the header.
        EXPECT_EQ(whole.DwordAt(16), 24u);
        EXPECT_EQ(whole.DwordAt(20), 24u);
        EXPECT_TRUE(whole.UntouchedFrom(c.needed)) << "nothing written past the answer";
        const auto listed = tapi::ReadProviderList(
            whole.Bytes(), c.wide ? tapi::ListTextWidth::kWide : tapi::ListTextWidth::kNarrow);
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->size(), 2u);
        EXPECT_EQ((*listed)[0].permanentId, first);
        EXPECT_EQ((*listed)[0].fileName, u"vxtapi.tsp");
        EXPECT_EQ((*listed)[1].permanentId, second);
        EXPECT_EQ((*listed)[1].fileName, u"VXTAPI.TSP");
        // The first entry is at offset 24; its name's size is 4 bytes in and its offset 8 bytes
        // in.
        const DWORD nameSize = whole.DwordAt(24 + 4);
        const DWORD nameOffset = whole.DwordAt(24 + 8);
        EXPECT_EQ(nameSize, c.wide ? 22u : 11u) << "the size counts the NUL";
        EXPECT_EQ(whole.Bytes()[nameOffset + nameSize - 1], 0);
    }
    // One byte short of the header is refused outright instead of being answered with sizes.
    vxtest::CanaryBuffer tooSmall(sizeof(LINEPROVIDERLIST) - 1);
    EXPECT_EQ(getListW_(TAPI_VERSION2_0, tooSmall.As<LINEPROVIDERLIST>()),
              LINEERR_STRUCTURETOOSMALL);
    vxtest::CanaryBuffer enough(256);
    EXPECT_EQ(getListW_(TAPI_VERSION1_4, enough.As<LINEPROVIDERLIST>()),
              LINEERR_INCOMPATIBLEAPIVERSION);
    EXPECT_EQ(getListW_(TAPI_VERSION2_0, nullptr), LINEERR_INVALPOINTER);
}

TEST_F(ProviderListTest, RemovingAsksTheInterfaceAndCompactsTheList) {
    // b is the middle entry, so removing it shows c moving down into its slot.
    const DWORD a = Add();
    const DWORD b = Add();
    const DWORD c = Add();
    ASSERT_EQ(UiRecord().SetDword(u"RemoveResult", static_cast<DWORD>(LINEERR_OPERATIONFAILED)),
              ERROR_SUCCESS);
    EXPECT_EQ(remove_(b, nullptr), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(Listed().size(), 3u) << "kept when the interface refuses";
    ASSERT_EQ(UiRecord().SetDword(u"RemoveResult", 0), ERROR_SUCCESS);
    EXPECT_EQ(remove_(b, nullptr), 0);
    EXPECT_EQ(Listed(), (std::vector<tapi32::ProviderEntry>{{a, u"vxtapi.tsp"}, {c, u"vxtapi.tsp"}}));
    // A removed id is unknown from then on, both to removal and to configuration.
    EXPECT_EQ(remove_(b, nullptr), LINEERR_INVALPARAM);
    EXPECT_EQ(config_(nullptr, b), LINEERR_INVALPARAM);

    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Open(tapi32::kProvidersKeyPath, key), ERROR_SUCCESS);
    DWORD stale = 0;
    // After compaction the old third slot, index 2, is deleted, not left stale.
    EXPECT_EQ(key.GetDword(u"ProviderID2", stale), ERROR_FILE_NOT_FOUND) << "no entry past the end";
}

TEST_F(ProviderListTest, TheInterfacesCallbackReachesTheRunningInstance) {
    constexpr DWORD kLineBase = 20;
    const DWORD id = Add();
    ASSERT_TRUE(tapitest::WriteProviderProfile(/*lineCount=*/1, id));
    // DialogLine names the line id the interface opens a line dialog for; it matches the host's
    // line base, so it is the host's only line.
    ASSERT_EQ(UiRecord().SetDword(u"DialogLine", kLineBase), ERROR_SUCCESS);
    {
        std::string error;
        const std::unique_ptr<tapi::TapiHost> host = tapi::TapiHost::Load(kProviderFile, &error);
        ASSERT_NE(host, nullptr) << error;
        // The host loads the provider as a running instance whose single line starts at id 20.
        ASSERT_EQ(host->Init({.provider_id = id, .line_id_base = kLineBase, .lines = 1}).result,
                  0);
        EXPECT_EQ(config_(nullptr, id), 0);
        EXPECT_EQ(UiValue(u"DialogResult"), 0u) << "taken by the running instance";
        EXPECT_EQ(UiValue(u"LineDialogResult"), 0u);
        // The high word is 1 and the low word is the provider id; id 1 gives 0x10001.
        EXPECT_EQ(UiValue(u"LineDialogReply"), (1u << 16) | id) << "answered by its line";
        ASSERT_EQ(host->Shutdown(TAPI_CURRENT_VERSION, id), 0);
    }
    // Once the host is shut down and released, the call itself still succeeds, but both dialogs
    // fail because no instance takes them.
    EXPECT_EQ(config_(nullptr, id), 0);
    EXPECT_EQ(static_cast<LONG>(UiValue(u"DialogResult")), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(static_cast<LONG>(UiValue(u"LineDialogResult")), LINEERR_OPERATIONFAILED);
}

TEST_F(ProviderListTest, ADamagedListIsReportedNotGuessedAt) {
    Add();
    platform::RegistryKey key;
    ASSERT_EQ(platform::RegistryKey::Open(tapi32::kProvidersKeyPath, key), ERROR_SUCCESS);
    struct Case {
        const char* name;
        std::u16string value;
        DWORD data;
    };
    // The cases run in order on one key, so the second count of 2 replaces the first; only one
    // entry's values exist.
    const Case cases[] = {
        {"a count beyond any list", u"NumProviders", 0xFFFFFFFFu},
        {"an entry without its values", u"NumProviders", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(key.SetDword(c.value, c.data), ERROR_SUCCESS);
        vxtest::CanaryBuffer buffer(256);
        EXPECT_EQ(getListW_(TAPI_VERSION2_0, buffer.As<LINEPROVIDERLIST>()),
                  LINEERR_INIFILECORRUPT);
        DWORD id = 0;
        // Add refuses too, so it does not write onto a list it cannot read.
        EXPECT_EQ(add_(u"vxtapi.tsp", nullptr, &id), LINEERR_INIFILECORRUPT);
    }
}

TEST_F(ProviderListTest, ProvidersAddedAtOnceGetIdsOfTheirOwnAndAreAllListed) {
    // Each thread writes only its own element; the vector keeps its size of six, so the references
    // stay valid.
    std::vector<DWORD> ids(6);
    std::vector<std::thread> threads;
    for (DWORD& id : ids) threads.emplace_back([this, &id] { id = Add(); });
    for (std::thread& thread : threads) thread.join();
    std::sort(ids.begin(), ids.end());
    // After sorting, unique returns end only when no id was given twice.
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // All six are listed, so no add wrote over another's entry.
    EXPECT_EQ(Listed().size(), ids.size());
}

}  // namespace
