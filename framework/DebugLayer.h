// The optional outside trace library that the provider library offers itself to at load.
#pragma once

#include "platform/Module.h"

// At construction, loads kLibraryName from the system directory and, when it exports
// kEntryName, calls that entry once with the provider library's module base (its result is
// ignored). A missing library or entry changes nothing: the provider works the same. The
// library stays loaded for the life of this object, which the provider library keeps until it
// is itself unloaded (the base it handed out means nothing after that).
//
// Made once by static construction; not touched by any thread afterwards.
class DebugLayer {
public:
    static constexpr const char* kLibraryName = "TSPTRACE.DLL";
    static constexpr const char* kEntryName = "InitializeDebugLayer";
    // What the outside library exports under kEntryName.
    using InitializeProc = int (*)(const void* moduleBase);

    explicit DebugLayer(const void* moduleBase) noexcept;
    DebugLayer(const DebugLayer&) = delete;
    DebugLayer& operator=(const DebugLayer&) = delete;

    // Whether the outside library was found and its entry called.
    bool IsInitialized() const { return initialized_; }

private:
    platform::Module library_;
    bool initialized_ = false;
};
