// platform::LatestEventLogRecord and EventLogFirstStringsAfter over the system's application log
// (advapi32's OpenEventLogW / ReadEventLogW).
#include <cstddef>
#include <cstring>

#include "platform/EventLogTexts.h"
#include "platform/win32/Win32Api.h"

namespace platform {
namespace {

// The application log, open for reading; closed when it goes.
class ApplicationLog {
public:
    ApplicationLog() : handle_(::OpenEventLogW(nullptr, L"Application")) {}
    ~ApplicationLog() {
        if (handle_ != nullptr) ::CloseEventLog(handle_);
    }
    ApplicationLog(const ApplicationLog&) = delete;
    ApplicationLog& operator=(const ApplicationLog&) = delete;

    HANDLE Handle() const { return handle_; }

private:
    HANDLE handle_;
};

// The first insertion string of the record at `offset` of `buffer` (`length` bytes), when the
// record holds one within its bounds.
bool FirstString(const std::vector<BYTE>& buffer, std::size_t offset, const EVENTLOGRECORD& record,
                 std::u16string& text) {
    if (record.NumStrings == 0 || record.StringOffset >= record.Length) return false;
    const std::size_t units = (record.Length - record.StringOffset) / sizeof(char16_t);
    const BYTE* first = buffer.data() + offset + record.StringOffset;
    text.clear();
    for (std::size_t i = 0; i < units; ++i) {
        char16_t unit = 0;
        std::memcpy(&unit, first + i * sizeof(char16_t), sizeof(unit));
        if (unit == 0) return true;
        text.push_back(unit);
    }
    return true;
}

}  // namespace

std::int64_t LatestEventLogRecord() {
    const ApplicationLog log;
    if (log.Handle() == nullptr) return 0;
    Win32Dword oldest = 0;
    Win32Dword count = 0;
    if (!::GetOldestEventLogRecord(log.Handle(), &oldest) ||
        !::GetNumberOfEventLogRecords(log.Handle(), &count) || count == 0) {
        return 0;
    }
    return static_cast<std::int64_t>(oldest) + count - 1;
}

std::vector<std::u16string> EventLogFirstStringsAfter(std::int64_t afterRecord) {
    std::vector<std::u16string> texts;
    const ApplicationLog log;
    if (log.Handle() == nullptr) return texts;
    std::vector<BYTE> buffer(64 * 1024);
    for (;;) {
        Win32Dword read = 0;
        Win32Dword needed = 0;
        if (!::ReadEventLogW(log.Handle(), EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0,
                             buffer.data(), static_cast<Win32Dword>(buffer.size()), &read, &needed)) {
            if (win32::LastError() == ERROR_INSUFFICIENT_BUFFER && needed > buffer.size()) {
                buffer.resize(needed);
                continue;
            }
            return texts;  // the end of the log, or a log that cannot be read
        }
        for (std::size_t offset = 0; offset + sizeof(EVENTLOGRECORD) <= read;) {
            EVENTLOGRECORD record;
            std::memcpy(&record, buffer.data() + offset, sizeof(record));
            if (record.Length < sizeof(EVENTLOGRECORD) || offset + record.Length > read) {
                return texts;  // a damaged answer: nothing after it can be trusted
            }
            std::u16string text;
            if (static_cast<std::int64_t>(record.RecordNumber) > afterRecord &&
                FirstString(buffer, offset, record, text)) {
                texts.push_back(std::move(text));
            }
            offset += record.Length;
        }
    }
}

}  // namespace platform
