// The trace sink of the provider library.
#pragma once

#include "framework/CDebugLoggerBase.h"

// Hands every trace line to the provider object's TraceOut. Thread-safe.
class CDebugBasic final : public CDebugLoggerBase {
public:
    // Interface
    void TraceOut(std::u16string_view text) override;
};
