/*
 * Calls the query with a zeroed, DWORD-aligned buffer whose first word is its size, then again
 * with the size the second word asks for, until that size fits, passes the cap or the attempts run
 * out.
 */
#include "framework/TapiStructQuery.h"

std::optional<std::vector<BYTE>> QueryTapiStructure(const TapiStructQuery& query) {
    std::size_t size = kTapiQueryInitialSize;
    for (int attempt = 0; attempt < kTapiQueryMaxAttempts; ++attempt) {
        // DWORD storage keeps the structure aligned for the callee.
        std::vector<DWORD> words((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
        words[0] = static_cast<DWORD>(size);
        if (query(words.data()) != 0) return std::nullopt;
        const DWORD needed = words[1];
        // A callee that leaves dwNeededSize at 0 counts as satisfied.
        if (needed <= size) {
            const auto* bytes = reinterpret_cast<const BYTE*>(words.data());
            return std::vector<BYTE>(bytes, bytes + size);
        }
        if (needed > kTapiQueryMaxSize) return std::nullopt;
        size = needed;
    }
    return std::nullopt;
}
