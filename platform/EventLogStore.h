// The event log: RegisterEventSource / ReportEvent / DeregisterEventSource semantics over one
// SQLite store, <machine root>/eventlog.sqlite, and a reader for its entries. On Windows
// EventSource is the system's event log (advapi32) behind the same contract, and the store's
// own pieces (its file, its maximum size, the reader) do not exist: the system's tools read the
// log there.
//
// Several processes (provider, configuration library, installer, the `eventlog` tool) use the
// store at once. Every entry is inserted in its own BEGIN IMMEDIATE transaction in WAL mode with a
// busy time-out, so concurrent writers wait for each other and no entry is lost; readers never
// block writers.
//
// Bounds, as Windows keeps them: an insertion string holds at most kMaxEventStringChars
// characters, and the log has a maximum size (kDefaultEventLogMaxBytes, 20 MiB, Windows' default
// for the application log; kept in the store): a new entry overwrites the oldest ones as needed.
// Entries are read in pages. Each entry keeps its time, source, type, category, event id, insertion
// strings and raw data, plus the computer, process and thread that wrote it. Every function returns
// a Win32 error code; nothing throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

// Entry types (ReportEvent's wType).
inline constexpr WORD EVENTLOG_SUCCESS = 0x0000;
inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
inline constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
inline constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

// Event-log errors.
inline constexpr LONG ERROR_EVENTLOG_FILE_CORRUPT = 1500;  // the store is not a database
inline constexpr LONG ERROR_EVENTLOG_CANT_START = 1501;    // the store cannot be opened
inline constexpr LONG ERROR_WRITE_FAULT = 29;              // an entry could not be written
inline constexpr LONG ERROR_READ_FAULT = 30;               // entries could not be read

namespace platform {

#ifndef _WIN32
// The store's file under the current machine root; empty when there is no root.
std::optional<std::filesystem::path> EventLogDatabasePath();
#endif

// One entry as stored.
struct EventLogEntry {
    std::int64_t recordNumber = 0;  // increases with every entry, never reused
    std::chrono::system_clock::time_point timeGenerated;  // from the current Clock, to the ms
    std::u16string source;
    std::u16string computer;
    WORD type = EVENTLOG_SUCCESS;
    WORD category = 0;
    DWORD eventId = 0;
    DWORD processId = 0;
    DWORD threadId = 0;
    std::vector<std::u16string> strings;  // the insertion strings, each cut at its first NUL
    std::vector<BYTE> data;               // the raw data
};

// The most insertion strings one entry may carry, and the most characters (UTF-16 units, up to
// the first NUL) one string may hold (as ReportEvent).
inline constexpr std::size_t kMaxEventStrings = 256;
inline constexpr std::size_t kMaxEventStringChars = 31839;

// The log's maximum size in bytes: each entry counts for its strings and data (as stored), its
// source and computer names (UTF-8) and 64 bytes for the rest.
inline constexpr std::size_t kDefaultEventLogMaxBytes = 20 * 1024 * 1024;
inline constexpr std::size_t kMinEventLogMaxBytes = 64 * 1024;

// The most entries one EventLogReader::Read returns.
inline constexpr std::size_t kEventLogPageEntries = 256;

#ifndef _WIN32
// Sets the maximum size of the log in `database` (at least kMinEventLogMaxBytes, else
// ERROR_INVALID_PARAMETER), deleting the oldest entries at once when the log is larger. The size
// stays with the store for every writer.
[[nodiscard]] LONG SetEventLogMaximumSize(const std::filesystem::path& database,
                                          std::size_t maxBytes);
#endif

// A registered event source: the stand-in for the handle RegisterEventSourceW returns.
// Destroying it (or Deregister) is DeregisterEventSource.
//
// Thread-safe for Report: several threads may report through one source at once (an internal
// mutex serialises them on the source's own connection). Register, Deregister, moves and
// destruction must not run while another thread reports.
class EventSource {
public:
    EventSource();  // not registered
    EventSource(EventSource&&) noexcept;
    EventSource& operator=(EventSource&&) noexcept;
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;
    ~EventSource();

    // Registers `sourceName` on the local computer, opening (and creating when needed) the
    // store of the current machine root. As on Windows, the source needs no registration key
    // to be written to. ERROR_INVALID_PARAMETER for an empty name, ERROR_PATH_NOT_FOUND when
    // there is no machine root, ERROR_EVENTLOG_FILE_CORRUPT / ERROR_EVENTLOG_CANT_START when the
    // store cannot be used.
    [[nodiscard]] static LONG Register(std::u16string_view sourceName, EventSource& out);
    // The same on the store in `database`. On Windows, which has no store file, the answer is
    // always ERROR_NOT_SUPPORTED.
    [[nodiscard]] static LONG Register(const std::filesystem::path& database,
                                       std::u16string_view sourceName, EventSource& out);

    bool IsRegistered() const { return state_ != nullptr; }
    void Deregister();

    // Writes one entry (ReportEventW without a user SID), first deleting the oldest entries when
    // the log would grow beyond its maximum size. ERROR_INVALID_PARAMETER for more than
    // kMaxEventStrings strings, a string longer than kMaxEventStringChars, or an entry bigger
    // than the whole log; ERROR_INVALID_HANDLE when not registered; ERROR_WRITE_FAULT when the
    // store refuses the entry (after the busy time-out); ERROR_EVENTLOG_FILE_CORRUPT for a
    // damaged store.
    [[nodiscard]] LONG Report(WORD type, WORD category, DWORD eventId,
                              std::span<const std::u16string_view> strings,
                              std::span<const BYTE> data = {}) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

#ifndef _WIN32
// Reads entries of the store. Thread-compatible: one reader per thread.
class EventLogReader {
public:
    EventLogReader();
    EventLogReader(EventLogReader&&) noexcept;
    EventLogReader& operator=(EventLogReader&&) noexcept;
    ~EventLogReader();

    // Opens the store of the current machine root (creating an empty one when absent).
    [[nodiscard]] static LONG Open(EventLogReader& out);
    [[nodiscard]] static LONG Open(const std::filesystem::path& database, EventLogReader& out);

    bool IsOpen() const { return state_ != nullptr; }

    // One page: the oldest `maxEntries` entries with a record number above `afterRecord`, oldest
    // first; read on after the last one's record number until a page comes back empty.
    // ERROR_INVALID_HANDLE when not open; ERROR_EVENTLOG_FILE_CORRUPT when a page of the store
    // or a record in it is damaged (never skipped as if absent); ERROR_READ_FAULT when the store
    // cannot be read otherwise. `entries` is empty after an error.
    [[nodiscard]] LONG Read(std::vector<EventLogEntry>& entries, std::int64_t afterRecord = 0,
                            std::size_t maxEntries = kEventLogPageEntries) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
#endif

}  // namespace platform
