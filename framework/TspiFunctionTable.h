// The TSPI functions whose presence in the provider module decides which capabilities the
// framework's lines, addresses and calls report.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr std::size_t kTspiFunctionCount = 73;

// By index; the exported-function mask has bit i set when the module exports entry i.
extern const std::array<std::string_view, kTspiFunctionCount> TspiFunctionTable;

// Indexes the framework's objects ask about.
namespace tspi_function {
inline constexpr std::size_t kLineAnswer = 2;
inline constexpr std::size_t kLineConditionalMediaDetection = 6;
inline constexpr std::size_t kLineDevSpecific = 7;
inline constexpr std::size_t kLineDevSpecificFeature = 8;
inline constexpr std::size_t kLineForward = 10;
inline constexpr std::size_t kLineGatherDigits = 11;
inline constexpr std::size_t kLineGetID = 17;
inline constexpr std::size_t kLineGetLineDevStatus = 18;
inline constexpr std::size_t kLineHold = 19;
inline constexpr std::size_t kLineMakeCall = 20;
inline constexpr std::size_t kLineMonitorMedia = 22;
inline constexpr std::size_t kLinePickup = 26;
inline constexpr std::size_t kLineSetCallData = 34;
inline constexpr std::size_t kLineSetCallParams = 35;
inline constexpr std::size_t kLineSetLineDevStatus = 39;
inline constexpr std::size_t kLineSetMediaControl = 40;
inline constexpr std::size_t kLineSetTerminal = 41;
inline constexpr std::size_t kLineUnhold = 46;
inline constexpr std::size_t kLineGetCallHubTracking = 72;
}  // namespace tspi_function
