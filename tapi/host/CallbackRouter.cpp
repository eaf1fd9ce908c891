#include "tapi/host/CallbackRouter.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "tapi/host/EventRecorder.h"

namespace tapi {
namespace {

// The one slot (see the header for why it is process-wide).
std::mutex& SlotMutex() {
    static std::mutex mutex;
    return mutex;
}
EventRecorder* attached_recorder = nullptr;  // guarded by SlotMutex()

void Deliver(HostEvent event) {
    std::lock_guard lock(SlotMutex());
    if (attached_recorder != nullptr) attached_recorder->Record(std::move(event));
}

extern "C" void OnLineCreate(HTAPILINE line, HTAPICALL call, DWORD message, DWORD_PTR param1,
                             DWORD_PTR param2, DWORD_PTR param3) {
    Deliver({.kind = CallbackKind::LineCreate, .line = line, .call = call, .message = message,
             .param1 = param1, .param2 = param2, .param3 = param3});
}

std::atomic<bool> answer_new_calls{true};
// Counts up from a value well away from small integers and the host's line handles.
std::atomic<std::uintptr_t> next_call_handle{0x70000001u};

extern "C" void OnLineEvent(HTAPILINE line, HTAPICALL call, DWORD message, DWORD_PTR param1,
                            DWORD_PTR param2, DWORD_PTR param3) {
    HTAPICALL new_call = nullptr;
    // TAPI answers LINE_NEWCALL by writing its handle for the call where param2 points.
    if (message == LINE_NEWCALL && param2 != 0) {
        if (answer_new_calls.load()) new_call = CallbackRouter::NewTapiCallHandle();
        *reinterpret_cast<HTAPICALL*>(param2) = new_call;
    }
    Deliver({.kind = CallbackKind::LineEvent, .line = line, .call = call, .message = message,
             .param1 = param1, .param2 = param2, .param3 = param3, .new_call = new_call});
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
    other.recorder_ = nullptr;
}

CallbackRouter::Attachment& CallbackRouter::Attachment::operator=(Attachment&& other) noexcept {
    if (this != &other) {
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
    if (attached_recorder == recorder_) attached_recorder = nullptr;
    recorder_ = nullptr;
}

std::optional<CallbackRouter::Attachment> CallbackRouter::Attach(EventRecorder& recorder) {
    std::lock_guard lock(SlotMutex());
    if (attached_recorder != nullptr) return std::nullopt;
    attached_recorder = &recorder;
    return Attachment(&recorder);
}

void CallbackRouter::SetAnswerNewCalls(bool answer) { answer_new_calls.store(answer); }

HTAPICALL CallbackRouter::NewTapiCallHandle() {
    return reinterpret_cast<HTAPICALL>(next_call_handle.fetch_add(1));
}

LINEEVENT CallbackRouter::LineCreateCallback() { return &OnLineCreate; }
PHONEEVENT CallbackRouter::PhoneCreateCallback() { return &OnPhoneCreate; }
LINEEVENT CallbackRouter::LineEventCallback() { return &OnLineEvent; }
PHONEEVENT CallbackRouter::PhoneEventCallback() { return &OnPhoneEvent; }
ASYNC_COMPLETION CallbackRouter::CompletionCallback() { return &OnCompletion; }

}  // namespace tapi
