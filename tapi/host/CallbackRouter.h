// Carries TAPI's callbacks from a provider to the host that is attached.
//
// TAPI's callbacks (ASYNC_COMPLETION, LINEEVENT, PHONEEVENT) are plain C functions without a
// context argument, so the functions handed to the provider cannot name the host they belong
// to. One process-wide slot therefore names the recorder of the single attached host, as a
// process holds one TAPI.
#pragma once

#include <optional>

#include "tapi/Tapi.h"

namespace tapi {

class EventRecorder;

// Thread-safe. A lock around the slot is held while a callback records, so once an Attachment
// is destroyed no callback touches its recorder any more; callbacks that arrive while nothing
// is attached are dropped.
//
// Re-entry: a provider may call these callbacks while it holds a lock of its own (a call's
// state-change lock, see docs/DESIGN.md), so the host never calls back into the provider from
// inside a callback: it records the event, answers LINE_NEWCALL with a handle of its own
// making, and returns. Whatever reacts to an event does so on its own thread, after waiting for
// the recorded event.
class CallbackRouter {
public:
    // Routes the callbacks to `recorder` for the attachment's lifetime.
    class Attachment {
    public:
        Attachment(Attachment&& other) noexcept;
        Attachment& operator=(Attachment&& other) noexcept;
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;
        ~Attachment();

    private:
        friend class CallbackRouter;
        explicit Attachment(EventRecorder* recorder) : recorder_(recorder) {}
        void Detach();
        EventRecorder* recorder_;  // not owned; null once moved from
    };

    // Routes callbacks to `recorder` until the result is destroyed; empty when another
    // recorder is attached.
    [[nodiscard]] static std::optional<Attachment> Attach(EventRecorder& recorder);

    // Whether LINE_NEWCALL is answered with a new TAPI call handle (the default) or with none,
    // as a TAPI that cannot take the call would. Process-wide, like the slot.
    static void SetAnswerNewCalls(bool answer);

    // A TAPI call handle no other call of this process has had: what the host passes to
    // lineMakeCall and linePickup, and what the line event callback writes back for
    // LINE_NEWCALL (TAPI's answer), recorded in the event's `new_call`.
    static HTAPICALL NewTapiCallHandle();

    // The functions to hand to a provider.
    static LINEEVENT LineCreateCallback();
    static PHONEEVENT PhoneCreateCallback();
    static LINEEVENT LineEventCallback();
    static PHONEEVENT PhoneEventCallback();
    static ASYNC_COMPLETION CompletionCallback();
};

}  // namespace tapi
