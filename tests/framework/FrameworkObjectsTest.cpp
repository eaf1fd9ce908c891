// Reference counting, scoped guards and creation by class name.
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "framework/CEnterCriticalSection.h"
#include "framework/CTSPIConferenceCall.h"
#include "framework/CTSPIBaseObject.h"
#include "framework/CTSPIDevice.h"
#include "framework/DynamicCreate.h"
#include "framework/ObjectLockGuard.h"
#include "framework/RefPtr.h"
#include "platform/CriticalSection.h"

namespace {

// Counts its final releases and leaves its memory to the test.
class CountingObject : public CTSPIBaseObject {
public:
    // The counting override is what lets these tests build objects on the stack: the final release
    // only records that it happened.
    void FinalRelease() override { ++finalReleases; }
    int finalReleases = 0;
};

// The probe runs on another thread because the question is whether other threads are shut out. The
// join makes the answer settled before it is returned.
bool OtherThreadCanEnter(platform::CriticalSection& section) {
    bool entered = false;
    std::thread other([&] {
        entered = section.TryEnter();
        if (entered) section.Leave();
    });
    other.join();
    return entered;
}

// Lock(0) is used as an immediate try, so a lock held by the test thread makes this return false
// instead of blocking.
bool OtherThreadCanLock(CTSPIBaseObject& object) {
    bool locked = false;
    std::thread other([&] {
        locked = object.Lock(0);
        if (locked) object.Unlock();
    });
    other.join();
    return locked;
}

// The object starts at 1. AddRef makes 2, and Release returns the new count 1. The next Release
// leaves one, runs FinalRelease and parks the count at kDyingCount.
TEST(CTSPIBaseObject, FinalReleaseRunsOnceWhenTheCountLeavesOne) {
    CountingObject object;
    object.AddRef();
    EXPECT_EQ(object.Release(), 1);
    EXPECT_EQ(object.finalReleases, 0);
    object.Release();
    EXPECT_EQ(object.finalReleases, 1);
    EXPECT_EQ(object.RefCount(), CTSPIBaseObject::kDyingCount);
    // A late pair on the dying object runs nothing again, and it can no longer be found.
    object.AddRef();
    object.Release();
    EXPECT_EQ(object.finalReleases, 1);
    EXPECT_FALSE(object.TryAddRef());
}

// The copy takes the user word but starts with its own count of 1 and an unheld lock, even though
// the original is locked and referenced twice.
TEST(CTSPIBaseObject, CopyTakesTheUserWordWithAFreshCountAndLock) {
    CountingObject original;
    original.SetUserWord(42);
    original.AddRef();
    ASSERT_TRUE(original.Lock(0));
    CTSPIBaseObject copy(original);
    EXPECT_EQ(copy.GetUserWord(), 42u);
    EXPECT_EQ(copy.RefCount(), 1);
    EXPECT_TRUE(OtherThreadCanLock(copy));
    original.Unlock();
}

TEST(ObjectLockGuard, HoldsAReferenceAndUndoesItsLocks) {
    CountingObject object;
    {
        // The guard adds a reference and takes one lock. Its Lock adds a second lock, and its
        // destructor undoes both and gives the reference back.
        ObjectLockGuard guard(&object);
        EXPECT_EQ(object.RefCount(), 2);
        EXPECT_EQ(guard.LockedCount(), 1);
        EXPECT_TRUE(guard.Lock(0));
        EXPECT_EQ(guard.LockedCount(), 2);
        EXPECT_FALSE(OtherThreadCanLock(object));
    }
    EXPECT_EQ(object.RefCount(), 1);
    EXPECT_TRUE(OtherThreadCanLock(object));
    {
        // kReferenceOnly takes the reference but no lock, so other threads can still lock the
        // object.
        ObjectLockGuard referenceOnly(&object, ObjectLockGuard::LockMode::kReferenceOnly);
        EXPECT_EQ(object.RefCount(), 2);
        EXPECT_EQ(referenceOnly.LockedCount(), 0);
        EXPECT_TRUE(OtherThreadCanLock(object));
        referenceOnly.Unlock();  // holds no lock: nothing happens
    }
    EXPECT_EQ(object.RefCount(), 1);
    // Neither guard dropped the count to one held reference, so FinalRelease never ran.
    EXPECT_EQ(object.finalReleases, 0);
}

TEST(RefPtr, DynamicRefCastMovesTheReferenceOnlyWhenTheTypeFits) {
    CountingObject object;
    // Share adds a reference, making 2 beside the object's own.
    RefPtr<CTSPIBaseObject> held = RefPtr<CTSPIBaseObject>::Share(&object);
    // Not a device: nothing moves, and the source still holds (and later gives back) its reference.
    EXPECT_FALSE(DynamicRefCast<CTSPIDevice>(std::move(held)));
    EXPECT_EQ(held.Get(), &object);  // NOLINT(bugprone-use-after-move): kept on a mismatch
    EXPECT_EQ(object.RefCount(), 2);
    // A fitting cast moves the reference rather than adding one, so the count stays 2.
    RefPtr<CountingObject> counting = DynamicRefCast<CountingObject>(std::move(held));
    EXPECT_EQ(counting.Get(), &object);
    EXPECT_FALSE(held);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(object.RefCount(), 2);
    // Moved into a handle of its base, the one reference is given back once.
    RefPtr<CTSPIBaseObject> base = std::move(counting);
    // The converting move carried one reference, and Reset gives it back once, leaving 1.
    base.Reset();
    EXPECT_EQ(object.RefCount(), 1);
    EXPECT_EQ(object.finalReleases, 0);
}

TEST(ObjectLockGuard, NullObjectDoesNothing) {
    ObjectLockGuard guard(nullptr);
    EXPECT_FALSE(guard.Lock(0));
    guard.Unlock();
    EXPECT_EQ(guard.LockedCount(), 0);
}

TEST(CEnterCriticalSection, LeavesOnceHoweverOftenAskedAndReenters) {
    platform::CriticalSection section;
    {
        // The constructor enters. The second Leave does nothing, and the second Enter does nothing
        // either: otherwise the single Leave below would not free the section for the final check.
        CEnterCriticalSection enter(section);
        EXPECT_FALSE(OtherThreadCanEnter(section));
        enter.Leave();
        enter.Leave();
        EXPECT_TRUE(OtherThreadCanEnter(section));
        enter.Enter();
        enter.Enter();
        EXPECT_FALSE(OtherThreadCanEnter(section));
        enter.Leave();
    }  // the destructor after Leave leaves nothing (an unbalanced leave would be undefined)
    EXPECT_TRUE(OtherThreadCanEnter(section));
}

class ProviderDevice : public CTSPIDevice {};
// Registers ProviderDevice under its class name when the program starts, so CreateObjectByName can
// find it.
const TDynamicCreate::TFactory<ProviderDevice> providerDeviceFactory("ProviderDevice");

TEST(DynamicCreate, CreatesByWholeClassNameWithoutRegardToCase) {
    struct Case {
        const char* name;
        bool makesFrameworkDevice;
        bool makesProviderDevice;
    };
    // Only a whole name matches, without regard to case. A prefix, a longer name or the empty name
    // gives null.
    const Case cases[] = {
        {"CTSPIDevice", true, false},    {"ctspidevice", true, false},
        {"ProviderDevice", false, true}, {"PROVIDERDEVICE", false, true},
        {"CTSPI", false, false},         {"CTSPIDeviceX", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTSPIBaseObject* made = TDynamicCreate::CreateObjectByName(c.name);
        const bool isProviderDevice = dynamic_cast<ProviderDevice*>(made) != nullptr;
        const bool isDevice = dynamic_cast<CTSPIDevice*>(made) != nullptr;
        EXPECT_EQ(isProviderDevice, c.makesProviderDevice);
        // A ProviderDevice is also a CTSPIDevice, so the framework device is counted only when the
        // more derived cast fails.
        EXPECT_EQ(isDevice && !isProviderDevice, c.makesFrameworkDevice);
        if (made != nullptr) {
            // A created object comes with one reference, which the caller owns and gives back
            // here.
            EXPECT_EQ(made->RefCount(), 1);
            made->Release();
        }
    }
}

}  // namespace

namespace {

TEST(DynamicCreate, CallNamesYieldTheCallAndTheConferenceClasses) {
    struct Case {
        const char* name;
        bool conference;
    };
    // Both names give a call appearance. Only the conference name gives a CTSPIConferenceCall,
    // reporting kConference and starting with no members.
    for (const Case& c : {Case{"CTSPICallAppearance", false}, Case{"ctspiconferencecall", true}}) {
        SCOPED_TRACE(c.name);
        CTSPIBaseObject* made = TDynamicCreate::CreateObjectByName(c.name);
        auto* call = dynamic_cast<CTSPICallAppearance*>(made);
        ASSERT_NE(call, nullptr);
        auto* conference = dynamic_cast<CTSPIConferenceCall*>(made);
        EXPECT_EQ(conference != nullptr, c.conference);
        EXPECT_EQ(call->GetCallType(), c.conference ? CTSPICallAppearance::CallType::kConference
                                                    : CTSPICallAppearance::CallType::kNormal);
        if (conference != nullptr) {
            EXPECT_EQ(conference->GetConferenceCount(), 0u);
        }
        made->Release();
    }
}

}  // namespace
