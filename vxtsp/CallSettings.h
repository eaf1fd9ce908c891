// What a new call asks of its provider: the settings that shape it.
#pragma once

// The provider object implements it; a call finds it through the current provider.
// Thread-safe: read by every thread that makes or offers a call.
class CallSettings {
public:
    virtual ~CallSettings() = default;

    // Whether numbers are written in E.123 form (the `doE123` setting).
    virtual bool IsE123Enabled() const = 0;
};
