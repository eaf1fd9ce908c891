/*
 * Builds a binary device class entry owning a copy of the given bytes, without a handle.
 */
#include "framework/DeviceClassEntry.h"

#include "tapi/Tapi.h"

DEVICECLASSENTRY::DEVICECLASSENTRY(std::u16string entryName, std::span<const BYTE> bytes)
    : name(std::move(entryName)),
      stringFormat(STRINGFORMAT_BINARY),
      size(static_cast<DWORD>(bytes.size())),
      data(bytes.begin(), bytes.end()) {}
