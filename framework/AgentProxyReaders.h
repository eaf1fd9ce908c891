// Which readers are attached to "AgentProx_Out", one bit each.
#pragma once

#include <optional>
#include <span>

#include "platform/Types.h"

// The bits of the links attached to "AgentProx_Out" as readers, on the bytes of their region
// ("AgentProx_Outr"): bit n set while one link holds it. AgentProxyQueue marks a record for every
// provider with the bits of the readers that took it. The region may be written by another
// process: any value is taken as it is (a bit that nobody holds only keeps records for every
// provider waiting, as a reader that never leaves would).
//
// Not thread-safe: the caller holds "AgentProx_Out"'s semaphore for every call.
class AgentProxyReaders {
public:
    // `region` must hold at least 4 bytes.
    explicit AgentProxyReaders(std::span<BYTE> region) : region_(region) {}

    // The bits held now.
    DWORD Attached() const;
    // Holds the lowest bit nobody holds and answers it; empty when all 32 are held.
    std::optional<DWORD> Join();
    // Gives `reader` (a bit Join answered) back.
    void Leave(DWORD reader);

private:
    void Store(DWORD bits);

    std::span<BYTE> region_;
};
