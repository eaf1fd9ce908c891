// Shuts a provider library's provider object down while it is still whole.
#pragma once

#include "framework/CServiceProvider.h"

// Declared after the provider object in the same unit, so destroyed before it: the library
// timer and the device shut-downs never call into a provider being destroyed.
class ShutdownAtUnload {
public:
    explicit ShutdownAtUnload(CServiceProvider& provider) : provider_(provider) {}
    ~ShutdownAtUnload() { provider_.Shutdown(); }
    ShutdownAtUnload(const ShutdownAtUnload&) = delete;
    ShutdownAtUnload& operator=(const ShutdownAtUnload&) = delete;

private:
    CServiceProvider& provider_;
};
