/*
 * Runs a background thread that pulls callbacks from the recorder, names new calls and dialog
 * instances in HostNames, prints each callback as one line through Output, and appends it to a
 * followed list with a parallel matched flag. On the command thread, WaitFor scans that list under
 * the mutex and claims the first unclaimed match. Drain waits until the followed list reaches the
 * recorder's newest sequence. The thread checks the stop flag between polls of at most 50 ms, so
 * the destructor's join waits at most about one poll.
 */
#include "tools/tapi-host/EventPump.h"

#include "tapi/Tapi.h"
#include "tapi/host/HostEvent.h"
#include "tapi/host/TapiNames.h"
#include "tools/tapi-host/TapiText.h"

namespace hostcli {
namespace {

// How long one look at the recorder waits before checking for the stop.
constexpr std::chrono::milliseconds kPollInterval{50};

// A detected digit as the provider reported it (its low byte): the character when it is one a
// keypad sends, else its number.
std::string DigitText(DWORD_PTR value) {
    // Only the low byte counts: 0x35 prints "5", while 0x10 is not a keypad character and is
    // printed through Hex.
    const auto digit = static_cast<unsigned char>(value & 0xFF);
    const bool keypad = (digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'D') ||
                        digit == '*' || digit == '#';
    return keypad ? std::string(1, static_cast<char>(digit)) : Hex(digit);
}

// What a call's media event says; empty for any other message.
std::string MediaEventText(const tapi::HostEvent& event) {
    const auto param1 = static_cast<DWORD>(event.param1);
    switch (event.message) {
        case LINE_GATHERDIGITS:
            return "gathered " + GatherTermName(param1);
        case LINE_GENERATE:
            return "generated " + GenerateTermName(param1);
        case LINE_MONITORDIGITS:
            return "digit " + DigitText(event.param1) + " " +
                   DigitModeNames(static_cast<DWORD>(event.param2));
        case LINE_MONITORMEDIA:
            return "media " + MediaModeNames(param1);
        case LINE_MONITORTONE:
            // For a tone the list id comes from param2, not param1.
            return "tone list " + std::to_string(event.param2);
        default:
            return {};
    }
}

std::string Reading(const tapi::HostEvent& event, const HostNames& names) {
    using tapi::CallbackKind;
    // A completion is read only as its request's label, with no line name before it.
    if (event.kind == CallbackKind::AsyncCompletion) {
        return names.RequestLabel(event.request_id);
    }
    // Every other kind gets an empty reading, so EventLine prints no brackets for it.
    if (event.kind != CallbackKind::LineEvent && event.kind != CallbackKind::LineCreate) return {};
    std::string reading = HostNames::LineName(event.line);
    // add skips empty parts and puts one space between parts, so a missing call name leaves no
    // double blank.
    const auto add = [&reading](const std::string& part) {
        if (part.empty()) return;
        if (!reading.empty()) reading += ' ';
        reading += part;
    };
    switch (event.message) {
        case LINE_NEWCALL:
            add(names.CallName(event.new_call));
            add("new");
            return reading;
        case LINE_CALLSTATE:
            add(names.CallName(event.call));
            add(CallStateName(static_cast<DWORD>(event.param1)));
            return reading;
        case LINE_LINEDEVSTATE:
            add(LineDevStateNames(static_cast<DWORD>(event.param1)));
            return reading;
        case LINE_CREATEDIALOGINSTANCE:
            add(names.DialogName(event.new_dialog_instance));
            add("new");
            return reading;
        case LINE_SENDDIALOGINSTANCEDATA:
            // The provider names the dialog by TAPI's handle, in the line's place.
            return names.DialogName(reinterpret_cast<HTAPIDIALOGINSTANCE>(event.line));
        default:
            // For a message MediaEventText does not know, only the line and call names remain.
            add(names.CallName(event.call));
            add(MediaEventText(event));
            return reading;
    }
}

}  // namespace

std::string EventLine(const tapi::HostEvent& event, const HostNames& names) {
    std::string line = "< " + tapi::Describe(event);
    const std::string reading = Reading(event, names);
    if (!reading.empty()) line += " [" + reading + "]";
    return line;
}

EventPump::EventPump(const tapi::EventRecorder& recorder, HostNames& names, Output& output)
    : recorder_(recorder), names_(names), output_(output), thread_([this] { Run(); }) {}

EventPump::~EventPump() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The flag is set under the lock. The join then waits for the current poll, at most
    // kPollInterval, and for any Follow still running.
    thread_.join();
}

void EventPump::Run() {
    // The sequence of the newest callback followed. The recorder is asked only for callbacks after
    // it.
    std::uint64_t last = 0;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        for (const tapi::HostEvent& event : recorder_.WaitForEventsAfter(last, kPollInterval)) {
            Follow(event);
            last = event.sequence;
        }
    }
}

void EventPump::Follow(const tapi::HostEvent& event) {
    // Naming happens before printing and before the callback enters the followed list, so a waiter
    // that receives it can already use the call's name. An unknown line is taken as device 0.
    if (event.kind == tapi::CallbackKind::LineEvent && event.message == LINE_NEWCALL &&
        event.new_call != nullptr) {
        const DWORD device = HostNames::DeviceOfLine(event.line).value_or(0);
        names_.AddCall(event.new_call, device);
        // A new call's param1 is stored as the provider's handle for that call.
        names_.SetProviderCall(event.new_call, reinterpret_cast<HDRVCALL>(event.param1));
    }
    if (event.kind == tapi::CallbackKind::LineCreate &&
        event.message == LINE_CREATEDIALOGINSTANCE && event.new_dialog_instance != nullptr) {
        names_.AddDialog(event.dialog_instance, event.new_dialog_instance);
    }
    output_.Line(EventLine(event, names_));
    // Only the append and the notify are under the lock; naming and printing above stay outside
    // it.
    std::lock_guard lock(mutex_);
    followed_.push_back(event);
    matched_.push_back(false);
    followed_changed_.notify_all();
}

std::optional<tapi::HostEvent> EventPump::WaitFor(const Predicate& matches,
                                                  std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    // next survives wake-ups within one wait, so each callback is tested once per wait. A new wait
    // starts again at 0 and rescans everything not yet claimed.
    std::size_t next = 0;  // callbacks before it have been looked at by this wait
    std::optional<tapi::HostEvent> found;
    followed_changed_.wait_until(lock, deadline, [&] {
        for (; next < followed_.size(); ++next) {
            // Entries claimed by an earlier wait are skipped. The first unclaimed match is marked,
            // which ends the wait.
            if (matched_[next] || !matches(followed_[next])) continue;
            found = followed_[next];
            matched_[next] = true;
            return true;
        }
        return false;
    });
    // nullopt when the deadline passes with no match.
    return found;
}

void EventPump::Drain(std::chrono::milliseconds timeout) {
    // The recorder's snapshot is taken before the lock. Callbacks recorded after this point are
    // not waited for.
    const std::vector<tapi::HostEvent> recorded = recorder_.Events();
    // With nothing recorded there is nothing to wait for, so the call returns at once.
    if (recorded.empty()) return;
    const std::uint64_t last = recorded.back().sequence;
    std::unique_lock lock(mutex_);
    followed_changed_.wait_for(lock, timeout, [&] {
        // Sequences are compared rather than counts. Follow prints before it appends, so once the
        // snapshot's newest callback is in the list, it and all earlier callbacks have been
        // printed.
        return !followed_.empty() && followed_.back().sequence >= last;
    });
}

}  // namespace hostcli
