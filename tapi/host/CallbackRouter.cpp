/*
 * Turns each TAPI callback from a provider into a HostEvent and hands it to the one recorder named
 * by a process-wide slot, under a mutex that Attach and Detach also take. Before recording, the
 * line callbacks answer what TAPI must answer in place: LINE_NEWCALL gets a call handle written
 * through param2, LINE_CREATEDIALOGINSTANCE a dialog handle written into its parameter block, and
 * LINE_SENDDIALOGINSTANCEDATA has its bytes copied while they still exist. Handles come from
 * atomic counters, so concurrent callbacks never get the same one. An Attachment holds the slot
 * for its lifetime and clears it when destroyed.
 */
#include "tapi/host/CallbackRouter.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "tapi/TapiStructs.h"

#include "tapi/host/EventRecorder.h"

namespace tapi {
namespace {

// The one slot (see the header for why it is process-wide).
std::mutex& SlotMutex() {
    // Built on first use, so every caller gets a constructed mutex whatever order statics are
    // initialized in.
    static std::mutex mutex;
    return mutex;
}
EventRecorder* attached_recorder = nullptr;  // guarded by SlotMutex()

void Deliver(HostEvent event) {
    // The lock is held through Record, so Detach cannot return while a callback is still writing
    // into the recorder being detached; with the slot empty the event is dropped.
    std::lock_guard lock(SlotMutex());
    if (attached_recorder != nullptr) attached_recorder->Record(std::move(event));
}

// Read on each LINE_NEWCALL, so a change applies to the next call the provider reports.
std::atomic<bool> answer_new_calls{true};
// Count up from values well away from small integers and the host's line handles.
std::atomic<std::uintptr_t> next_call_handle{0x70000001u};
std::atomic<std::uintptr_t> next_dialog_handle{0x7D000001u};

extern "C" void OnLineCreate(HTAPILINE line, HTAPICALL call, DWORD message, DWORD_PTR param1,
                             DWORD_PTR param2, DWORD_PTR param3) {
    HostEvent event{.kind = CallbackKind::LineCreate, .line = line, .call = call,
                    .message = message, .param1 = param1, .param2 = param2, .param3 = param3};
    // TAPI answers LINE_CREATEDIALOGINSTANCE by writing its handle for the instance into the
    // parameters the provider passed.
    if (message == LINE_CREATEDIALOGINSTANCE && param1 != 0) {
        auto* request = reinterpret_cast<TUISPICREATEDIALOGINSTANCEPARAMS*>(param1);
        // fetch_add returns the value before the increment, so the first instance gets 0x7D000001
        // and the next 0x7D000002, even when two threads ask at once.
        request->htDlgInst = reinterpret_cast<HTAPIDIALOGINSTANCE>(next_dialog_handle.fetch_add(1));
        event.dialog_instance = request->hdDlgInst;
        event.new_dialog_instance = request->htDlgInst;
    }
    Deliver(std::move(event));
}

extern "C" void OnLineEvent(HTAPILINE line, HTAPICALL call, DWORD message, DWORD_PTR param1,
                            DWORD_PTR param2, DWORD_PTR param3) {
    HTAPICALL new_call = nullptr;
    // TAPI answers LINE_NEWCALL by writing its handle for the call where param2 points.
    if (message == LINE_NEWCALL && param2 != 0) {
        // With answering switched off, null is written back and recorded as new_call, the same
        // answer a TAPI that refuses the call gives.
        if (answer_new_calls.load()) new_call = CallbackRouter::NewTapiCallHandle();
        *reinterpret_cast<HTAPICALL*>(param2) = new_call;
    }
    HostEvent event{.kind = CallbackKind::LineEvent, .line = line, .call = call,
                    .message = message, .param1 = param1, .param2 = param2, .param3 = param3,
                    .new_call = new_call};
    // The data of a dialog instance lives only while the callback runs: the host keeps a copy.
    if (message == LINE_SENDDIALOGINSTANCEDATA && param1 != 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(param1);
        // param2 is the byte count; copying stops at kMaxDialogData, so a claim of 100000 bytes
        // keeps only the first 65536.
        event.data.assign(bytes, bytes + std::min<DWORD_PTR>(param2, HostEvent::kMaxDialogData));
    }
    Deliver(std::move(event));
}

extern "C" void OnPhoneCreate(HTAPIPHONE phone, DWORD message, DWORD_PTR param1, DWORD_PTR param2,
                              DWORD_PTR param3) {
    Deliver({.kind = CallbackKind::PhoneCreate, .phone = phone, .message = message,
             .param1 = param1, .param2 = param2, .param3 = param3});
}

extern "C" void OnPhoneEvent(HTAPIPHONE phone, DWORD message, DWORD_PTR param1, DWORD_PTR param2,
                             DWORD_PTR param3) {
    Deliver({.kind = CallbackKind::PhoneEvent, .phone = phone, .message = message,
             .param1 = param1, .param2 = param2, .param3 = param3});
}

extern "C" void OnCompletion(DRV_REQUESTID request_id, LONG result) {
    Deliver({.kind = CallbackKind::AsyncCompletion, .request_id = request_id, .result = result});
}

}  // namespace

CallbackRouter::Attachment::Attachment(Attachment&& other) noexcept
    : recorder_(other.recorder_) {
    // Clearing the source leaves its destructor nothing to detach, so the slot is released once,
    // by the new owner.
    other.recorder_ = nullptr;
}

CallbackRouter::Attachment& CallbackRouter::Attachment::operator=(Attachment&& other) noexcept {
    if (this != &other) {
        // The target first gives up any slot it holds before taking over the other's recorder.
        Detach();
        recorder_ = other.recorder_;
        other.recorder_ = nullptr;
    }
    return *this;
}

CallbackRouter::Attachment::~Attachment() { Detach(); }

void CallbackRouter::Attachment::Detach() {
    if (recorder_ == nullptr) return;
    std::lock_guard lock(SlotMutex());
    // The slot is cleared only while it still names this recorder; recorder_ is dropped either
    // way, so a second Detach does nothing.
    if (attached_recorder == recorder_) attached_recorder = nullptr;
    recorder_ = nullptr;
}

std::optional<CallbackRouter::Attachment> CallbackRouter::Attach(EventRecorder& recorder) {
    std::lock_guard lock(SlotMutex());
    // A second Attach while one is live gets nothing instead of taking over the slot.
    if (attached_recorder != nullptr) return std::nullopt;
    attached_recorder = &recorder;
    return Attachment(&recorder);
}

void CallbackRouter::SetAnswerNewCalls(bool answer) { answer_new_calls.store(answer); }

HTAPICALL CallbackRouter::NewTapiCallHandle() {
    return reinterpret_cast<HTAPICALL>(next_call_handle.fetch_add(1));
}

// Handing out these addresses is the only way a provider reaches the functions in the anonymous
// namespace.
LINEEVENT CallbackRouter::LineCreateCallback() { return &OnLineCreate; }
PHONEEVENT CallbackRouter::PhoneCreateCallback() { return &OnPhoneCreate; }
LINEEVENT CallbackRouter::LineEventCallback() { return &OnLineEvent; }
PHONEEVENT CallbackRouter::PhoneEventCallback() { return &OnPhoneEvent; }
ASYNC_COMPLETION CallbackRouter::CompletionCallback() { return &OnCompletion; }

}  // namespace tapi
