// One device class that lineGetID answers for a line, phone, address or call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Types.h"

struct DEVICECLASSENTRY {
    static constexpr std::intptr_t kNoHandle = -1;

    DEVICECLASSENTRY(std::u16string name, std::span<const BYTE> data);

    std::u16string name;      // lower case, such as u"tapi/line"
    DWORD stringFormat;       // STRINGFORMAT_BINARY for every entry made here
    DWORD size;               // bytes of data
    std::intptr_t handle = kNoHandle;  // a handle to duplicate into the caller, or kNoHandle
    std::vector<BYTE> data;   // owned copy

    bool HasHandle() const { return handle != kNoHandle; }
};

// Each line, phone, address and call keeps one; the provider object makes every change and
// lookup under its critical section.
using DeviceClassMap = std::map<std::u16string, std::unique_ptr<DEVICECLASSENTRY>>;
