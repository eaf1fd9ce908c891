// The user-interface library as the event log's message file: the event viewer formats an
// entry of the provider's source from the library's MESSAGETABLE resource (id 1, English (US),
// UTF-16), message 1 as the name of category 1 and message 1000 with the entry's text and the
// version as its two insertions. Loaded here as the viewer loads it: as data, beside this test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Win32Api.h"

namespace {

constexpr Win32Dword kEnglishUs = 1033;

// The path of a file in this program's directory.
std::wstring BesideThisProgram(const wchar_t* name) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

class MessageTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = ::LoadLibraryExW(BesideThisProgram(L"vxtapiui.dll").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(library_, nullptr) << "vxtapiui.dll not loaded: " << ::GetLastError();
    }
    void TearDown() override {
        if (library_ != nullptr) ::FreeLibrary(library_);
    }

    // The message's text with the insertions, as the event viewer formats it; empty when the
    // library has no such message.
    std::wstring Format(Win32Dword id, const std::vector<const wchar_t*>& insertions) const {
        // An argument array: one pointer-sized slot per insertion.
        std::vector<DWORD_PTR> arguments;
        for (const wchar_t* insertion : insertions) {
            arguments.push_back(reinterpret_cast<DWORD_PTR>(insertion));
        }
        wchar_t* text = nullptr;
        const Win32Dword length = ::FormatMessageW(
            FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                FORMAT_MESSAGE_ARGUMENT_ARRAY,
            library_, id, kEnglishUs, reinterpret_cast<wchar_t*>(&text), 0,
            arguments.empty() ? nullptr : reinterpret_cast<va_list*>(arguments.data()));
        std::wstring formatted(text != nullptr ? text : L"", length);
        if (text != nullptr) ::LocalFree(text);
        return formatted;
    }

    HMODULE library_ = nullptr;
};

TEST_F(MessageTableTest, TheLibraryCarriesTheTableAsResourceOneInEnglish) {
    // RT_MESSAGETABLE is resource type 11; both ids as the system takes integer ids.
    const auto integer = [](std::uintptr_t id) { return reinterpret_cast<const wchar_t*>(id); };
    EXPECT_NE(::FindResourceExW(library_, integer(11), integer(1), kEnglishUs), nullptr);
}

TEST_F(MessageTableTest, TheEventViewerFormatsBothMessagesWithTheirInsertions) {
    const struct {
        Win32Dword id;
        std::vector<const wchar_t*> insertions;
        const wchar_t* expected;
    } rows[] = {
        {1, {}, L"None\r\n"},
        {1000, {L"Init device. installationid=ab12 usercnt=2", L"7.R211_fb2cecc"},
         L"Init device. installationid=ab12 usercnt=2 version=7.R211_fb2cecc\r\n"},
        // Non-ASCII insertions stay as they are: the table is UTF-16.
        {1000,
         {L"Configuration of J\u00fcrgen", L"7"},
         L"Configuration of J\u00fcrgen version=7\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Format(row.id, row.insertions), row.expected);
    }
    // An id the table does not hold is not formatted.
    EXPECT_EQ(Format(2, {}), L"");
    EXPECT_EQ(::GetLastError(), static_cast<Win32Dword>(ERROR_MR_MID_NOT_FOUND));
}

}  // namespace
