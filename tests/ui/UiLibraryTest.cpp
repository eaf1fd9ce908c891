// The built library as TAPI loads it from the system directory: its exports, the owner its
// dialogs get, and its message table, which turns the libraries' event-log entries into text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/EventLog.h"
#include "platform/EventLogStore.h"
#include "platform/EventMessageTable.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/ui/DialogHost.h"
#include "platform/ui/Dialogs.h"
#include "tapi/TapiResults.h"
#include "tapi/Tuispi.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tests/support/ScriptedDialogHost.h"
#include "vxtsp/UI/resource.h"

namespace {

// The fixture links the built library and its .messages file into the system directory that root_
// provides, then loads the library from there.
class UiLibraryTest : public ::testing::Test {
protected:
    UiLibraryTest() {
        const std::filesystem::path library(VXTAPIUI_LIBRARY_PATH);
        std::filesystem::create_symlink(library, root_.SystemDirectory() / "vxtapiui.dll");
        std::filesystem::create_symlink(library.parent_path() / "vxtapiui.dll.messages",
                                        root_.SystemDirectory() / "vxtapiui.dll.messages");
        std::string error;
        module_ = platform::Module::LoadFromSystemDirectory("VXTAPIUI.DLL", &error);
        // A failed load is only an EXPECT, so the test body still runs and reports the error text.
        EXPECT_TRUE(module_.IsLoaded()) << error;
    }

    // Returns null when the name is not exported, which the tests ASSERT against before calling.
    TUISPI_PROVIDERFUNC Export(const char* name) const {
        return reinterpret_cast<TUISPI_PROVIDERFUNC>(module_.Symbol(name));
    }

    // root_ is declared first, so module_ is destroyed before it.
    vxtest::ScopedMachineRoot root_;
    platform::Module module_;
};

TEST_F(UiLibraryTest, ExportsExactlyTheThreeTuispiFunctions) {
    std::vector<std::string> names = module_.AllExportedNames();
    // The names are compared as an exact ordered list, so any extra export fails.
    EXPECT_EQ(names, (std::vector<std::string>{"TUISPI_providerConfig", "TUISPI_providerInstall",
                                               "TUISPI_providerRemove"}));
}

TEST_F(UiLibraryTest, TheDesktopWindowAsOwnerMeansADialogWithoutOwner) {
    auto desktop = std::make_shared<vxtest::ScriptedDialogHost>();
    auto owner = std::make_shared<vxtest::ScriptedDialogHost>();
    platform::ui::HostWindow window(owner);
    platform::ui::SetDesktopHost(desktop);
    const TUISPI_PROVIDERFUNC config = Export("TUISPI_providerConfig");
    ASSERT_NE(config, nullptr);

    // With the desktop window as owner, the dialog goes to the desktop host and the owner host
    // sees nothing.
    EXPECT_EQ(config(nullptr, platform::ui::GetDesktopWindow(), 3), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(desktop->Sequence(), (std::vector<std::string>{"dialog 101"}));
    EXPECT_TRUE(owner->Sequence().empty());

    // With a real window as owner, the same dialog goes to that window's host.
    EXPECT_EQ(config(nullptr, window.Handle(), 3), LINEERR_OPERATIONFAILED);
    EXPECT_EQ(owner->Sequence(), (std::vector<std::string>{"dialog 101"}));
    // Clears the desktop host so later tests do not use this one.
    platform::ui::SetDesktopHost(nullptr);
}

TEST_F(UiLibraryTest, RemoveThroughTheExportDeletesTheInstance) {
    platform::RegistryKey telephony;
    ASSERT_EQ(platform::RegistryKey::Create(
                  u"Software\\Microsoft\\Windows\\CurrentVersion\\Telephony", telephony),
              ERROR_SUCCESS);
    ASSERT_EQ(telephony.SetString(u"Device4", u"korvexTessivarTAPI"), ERROR_SUCCESS);
    const TUISPI_PROVIDERFUNC remove = Export("TUISPI_providerRemove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove(nullptr, nullptr, 4), 0);
    // The first remove deleted Device4, so the second finds no instance entry and fails.
    EXPECT_EQ(remove(nullptr, nullptr, 4), LINEERR_OPERATIONFAILED);
}

TEST_F(UiLibraryTest, TheMessageTableFormatsTheLibrariesEntries) {
    platform::RegistryKey source;
    ASSERT_EQ(platform::RegistryKey::Create(
                  std::u16string(platform::kEventLogApplicationKey) + u"\\korvexTapi", source),
              ERROR_SUCCESS);
    // Registering the library as the message file of the "korvexTapi" source is what lets the
    // lookups below find its table.
    ASSERT_EQ(source.SetString(u"EventMessageFile", u"C:\\Windows\\System32\\vxtapiui.dll"),
              ERROR_SUCCESS);
    EXPECT_EQ(platform::FindEventMessageText(u"korvexTapi", 1), u"None");
    EXPECT_EQ(platform::FindEventMessageText(u"korvexTapi", 1000), u"%1 version=%2");

    // The warning's %s is filled in before storing. When formatted through message 1000, that text
    // becomes %1 and the library's version becomes %2.
    korvex::EventLog log(root_.Path() / "eventlog.sqlite");
    log.Warning(u"Configuration Dialog failed. Reason: %s.", u"unknown");
    platform::EventLogReader reader;
    ASSERT_EQ(platform::EventLogReader::Open(root_.Path() / "eventlog.sqlite", reader),
              ERROR_SUCCESS);
    std::vector<platform::EventLogEntry> entries;
    ASSERT_EQ(reader.Read(entries), ERROR_SUCCESS);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(platform::FormatEventMessage(entries[0]),
              u"Configuration Dialog failed. Reason: unknown. version=7.R211_fb2cecc");
}

}  // namespace
