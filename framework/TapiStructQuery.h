// Asking TAPI for a self-sized structure, growing the buffer to what the answer needs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Types.h"

// Fills the structure at the buffer given (dwTotalSize set, the rest zeroed); 0 or a TAPI error.
using TapiStructQuery = std::function<LONG(void* buffer)>;

inline constexpr std::size_t kTapiQueryInitialSize = 1024;
// The loop asks at most this often and never with more than this many bytes: an answer that
// keeps growing, or claims an absurd size, counts as a failure.
inline constexpr int kTapiQueryMaxAttempts = 4;
inline constexpr std::size_t kTapiQueryMaxSize = std::size_t{1} << 20;

// Asks with kTapiQueryInitialSize bytes, then again with dwNeededSize bytes while the answer
// needs more. The whole answer buffer (its dwTotalSize as asked; the structure may still claim
// otherwise, which its reader checks); empty when the query fails or the size cannot be settled.
std::optional<std::vector<BYTE>> QueryTapiStructure(const TapiStructQuery& query);
