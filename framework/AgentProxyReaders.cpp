/*
 * Keeps the held reader bits as one 32-bit word at the start of the region, copied with memcpy so
 * the region's alignment does not matter.
 */
#include "framework/AgentProxyReaders.h"

#include <bit>
#include <cstring>

DWORD AgentProxyReaders::Attached() const {
    DWORD bits = 0;
    std::memcpy(&bits, region_.data(), sizeof bits);
    return bits;
}

std::optional<DWORD> AgentProxyReaders::Join() {
    const DWORD held = Attached();
    if (held == 0xFFFFFFFFu) return std::nullopt;
    // The lowest clear bit is picked: held 0b0111 has three trailing ones and answers 8.
    const DWORD reader = DWORD{1} << std::countr_one(held);
    Store(held | reader);
    return reader;
}

void AgentProxyReaders::Leave(DWORD reader) { Store(Attached() & ~reader); }

void AgentProxyReaders::Store(DWORD bits) { std::memcpy(region_.data(), &bits, sizeof bits); }
