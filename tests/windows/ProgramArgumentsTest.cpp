// The program's arguments on Windows come from the system's wide command line: a child of this
// program is started with a command line of non-ASCII arguments (letters inside and outside
// the ANSI code page) and writes back, as UTF-8, what platform::ProgramArguments gave it.
// Reading `main`'s narrow arguments instead corrupts them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ProgramArguments.h"
#include "platform/WideText.h"
#include "platform/win32/Win32Api.h"

namespace {

constexpr char kEchoArguments[] = "--echo-arguments";

// Starts this program with `commandLine` (after its own quoted path) and returns what it wrote
// to standard output; the exit code goes to `exitCode`.
std::string RunThisProgram(const std::wstring& commandLine, Win32Dword& exitCode) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    std::wstring line = L"\"" + self + L"\" " + commandLine;

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {};
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started = ::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::CloseHandle(writeEnd);
    std::string out;
    if (started) {
        char buffer[4096];
        Win32Dword got = 0;
        while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            out.append(buffer, got);
        }
        ::WaitForSingleObject(process.hProcess, 60000);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(readEnd);
    return out;
}

TEST(ProgramArgumentsTest, NonAsciiArgumentsArriveWhole) {
    // "é" is in the ANSI code page, "Ł" and "Ж" are not; quoting and an empty argument follow
    // the system's rules.
    const std::wstring commandLine =
        L"--echo-arguments /install /options=J\u00fcrgen:p\u00e4ss\u00e9:pbx.example.test "
        L"\u0141ukasz \"\u0416 two words\" \"\"";
    Win32Dword exitCode = 1;
    const std::string echoed = RunThisProgram(commandLine, exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(echoed,
              "/install\n"
              "/options=J\xC3\xBCrgen:p\xC3\xA4ss\xC3\xA9:pbx.example.test\n"
              "\xC5\x81ukasz\n"
              "\xD0\x96 two words\n"
              "\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::u16string> args = platform::ProgramArguments(argc, argv);
    if (!args.empty() && args[0] == platform::Utf8ToUtf16(kEchoArguments)) {
        _setmode(_fileno(stdout), _O_BINARY);  // "\n" as written
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string line = platform::Utf16ToUtf8(args[i]) + "\n";
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
