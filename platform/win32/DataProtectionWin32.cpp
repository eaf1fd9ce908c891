// platform/DataProtection.h on Windows: the system's data protection with the machine scope
// (CryptProtectData, CRYPTPROTECT_LOCAL_MACHINE), so any program of this machine unprotects what
// another protected, and no dialog is ever shown (CRYPTPROTECT_UI_FORBIDDEN).
#include "platform/DataProtection.h"

#include <climits>

#include "platform/win32/Win32Api.h"

namespace platform {
namespace {

constexpr Win32Dword kFlags = CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN;

// The system's output blob, freed (and for plain data wiped first) when it goes.
class OutputBlob {
public:
    explicit OutputBlob(bool wipe) : wipe_(wipe) {}
    ~OutputBlob() {
        if (blob.pbData == nullptr) return;
        if (wipe_) ::SecureZeroMemory(blob.pbData, blob.cbData);
        ::LocalFree(blob.pbData);
    }
    OutputBlob(const OutputBlob&) = delete;
    OutputBlob& operator=(const OutputBlob&) = delete;

    std::vector<BYTE> Bytes() const { return {blob.pbData, blob.pbData + blob.cbData}; }

    DATA_BLOB blob{};

private:
    const bool wipe_;
};

DATA_BLOB InputBlob(std::span<const BYTE> data) {
    DATA_BLOB blob{};
    blob.cbData = static_cast<Win32Dword>(data.size());
    blob.pbData = const_cast<BYTE*>(data.data());
    return blob;
}

}  // namespace

std::optional<std::vector<BYTE>> ProtectForMachine(std::span<const BYTE> plain) {
    if (plain.size() > INT_MAX) return std::nullopt;
    DATA_BLOB in = InputBlob(plain);
    OutputBlob out(false);
    if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, kFlags, &out.blob)) {
        return std::nullopt;
    }
    return out.Bytes();
}

std::optional<std::vector<BYTE>> UnprotectForMachine(std::span<const BYTE> protectedData) {
    if (protectedData.empty() || protectedData.size() > INT_MAX) return std::nullopt;
    DATA_BLOB in = InputBlob(protectedData);
    OutputBlob out(true);
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out.blob)) {
        return std::nullopt;
    }
    return out.Bytes();
}

}  // namespace platform
