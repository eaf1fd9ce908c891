// The system's named objects as the agent-proxy link uses them: the cases every system shares
// (tests/support/NamedObjectCases.h) under names of the test's own, as the session's namespace
// is shared; the security a new object gets and the owners an existing one may have. And the
// system's new identifiers (platform/Guid.h).
//
// Wine keeps each object's owner and access list and checks owners when opening, but runs every
// program as one user: that another user gets no more than the rights listed is not shown here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Guid.h"
#include "tests/support/NamedObjectCases.h"
// Last: the system's headers (platform/win32/Win32Api.h).
#include "platform/win32/Win32Api.h"

namespace vxtest {
namespace {

using platform::EventReset;
using platform::NamedEvent;
using platform::NamedSemaphore;
using platform::NamedSharedMemory;

// Every object name in this file starts with this prefix; the security cases then add their own
// suffix, so no case reuses an object another case made.
const std::u16string kPrefix = u"vxtest.";

// The shared cases take the prefix and build every name they use from it.
TEST(WindowsNamedObjectsTest, OneMemoryPerName) { named_objects::ExpectOneMemoryPerName(kPrefix); }

TEST(WindowsNamedObjectsTest, SemaphoreWaitsAreBoundedAndReleasesStopAtTheMaximum) {
    named_objects::ExpectSemaphoreWaitsBoundedAndReleasesCapped(kPrefix);
}

TEST(WindowsNamedObjectsTest, EventsReachEveryOpenerAndAStopEndsTheWait) {
    named_objects::ExpectEventsReachEveryOpenerAndAStopEndsTheWait(kPrefix);
}

TEST(WindowsNamedObjectsTest, ForeignNamesAreRefused) {
    named_objects::ExpectForeignNamesRefused(kPrefix);
}

// ---- Security

using Sid = std::vector<BYTE>;

// CreateWellKnownSid writes the SID's real length back into size, and the vector is cut to that
// length so EqualSid and copies see only the SID's bytes; a failure is only recorded, and the
// buffer is returned anyway.
Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
    Win32Dword size = SECURITY_MAX_SID_SIZE;
    Sid sid(size);
    EXPECT_TRUE(::CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    return sid;
}

// The user's SID lives inside the TOKEN_USER buffer, so its bytes are copied out before that
// buffer goes at return.
Sid ProcessAccount() {
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    Win32Dword size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    ::CloseHandle(token);
    const PSID user = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const BYTE*>(user);
    return Sid(bytes, bytes + ::GetLengthSid(user));
}

// A descriptor without an owner gives a null SID, which counts as different rather than going to
// EqualSid; the const_cast is there only because EqualSid takes a non-const pointer.
bool Same(PSID sid, const Sid& other) {
    return sid != nullptr && ::EqualSid(sid, const_cast<BYTE*>(other.data()));
}

// One kind of object: how the link makes it, how the system opens one by name, the rights the
// link gives the proxy's users, and how a test plants one with a descriptor of its own.
struct Kind {
    const char* name;
    // Through platform/NamedObjects.h: the object, held, or null when refused.
    std::function<std::shared_ptr<void>(const std::u16string&)> open;
    std::function<HANDLE(const std::u16string&, Win32Dword access)> openByName;
    std::function<HANDLE(const std::u16string&, SECURITY_ATTRIBUTES*)> plant;
    // The mask a new object of the link must grant the authenticated users; allRights is the mask
    // the owning account must get.
    Win32Dword usersRights;
    Win32Dword allRights;
};

// Each plant call makes the same shape as the link's own call (a 4096-byte mapping, a semaphore of
// count 1 and maximum 1, a manual-reset event that starts unsignalled), so a planted object stands
// where the link's own would.
std::vector<Kind> Kinds() {
    return {
        {"mapping",
         [](const std::u16string& name) {
             return std::shared_ptr<void>(NamedSharedMemory::CreateOrOpen(name, 4096, nullptr));
         },
         [](const std::u16string& name, Win32Dword access) {
             return ::OpenFileMappingW(access, FALSE, platform::win32::AsWin32(name));
         },
         [](const std::u16string& name, SECURITY_ATTRIBUTES* security) {
             return ::CreateFileMappingW(INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0, 4096,
                                         platform::win32::AsWin32(name));
         },
         SECTION_QUERY | SECTION_MAP_READ | SECTION_MAP_WRITE, SECTION_ALL_ACCESS},
        {"semaphore",
         [](const std::u16string& name) {
             return std::shared_ptr<void>(NamedSemaphore::CreateOrOpen(name, 1, 1));
         },
         [](const std::u16string& name, Win32Dword access) {
             return ::OpenSemaphoreW(access, FALSE, platform::win32::AsWin32(name));
         },
         [](const std::u16string& name, SECURITY_ATTRIBUTES* security) {
             return ::CreateSemaphoreW(security, 1, 1, platform::win32::AsWin32(name));
         },
         SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, SEMAPHORE_ALL_ACCESS},
        {"event",
         [](const std::u16string& name) {
             return std::shared_ptr<void>(
                 NamedEvent::CreateOrOpen(name, EventReset::kManual, false));
         },
         [](const std::u16string& name, Win32Dword access) {
             return ::OpenEventW(access, FALSE, platform::win32::AsWin32(name));
         },
         [](const std::u16string& name, SECURITY_ATTRIBUTES* security) {
             return ::CreateEventW(security, TRUE, FALSE, platform::win32::AsWin32(name));
         },
         SYNCHRONIZE | EVENT_MODIFY_STATE, EVENT_ALL_ACCESS},
    };
}

// The owner and access list of the object behind `handle`, as the system keeps them.
struct Security {
    std::vector<BYTE> descriptor;
    PSID owner = nullptr;
    ACL* dacl = nullptr;
};

// The owner and DACL pointers point into the descriptor vector; returning by value moves that
// buffer along, so they stay valid for as long as the returned Security lives.
Security SecurityOf(HANDLE handle) {
    Security security;
    const Win32Dword wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    Win32Dword size = 0;
    ::GetKernelObjectSecurity(handle, wanted, nullptr, 0, &size);
    security.descriptor.resize(size);
    EXPECT_TRUE(::GetKernelObjectSecurity(handle, wanted, security.descriptor.data(), size, &size));
    BOOL defaulted = FALSE;
    // The DACL can be present but null, which leaves the object open to everyone; the test below
    // rejects that case.
    BOOL present = FALSE;
    EXPECT_TRUE(
        ::GetSecurityDescriptorOwner(security.descriptor.data(), &security.owner, &defaulted));
    EXPECT_TRUE(::GetSecurityDescriptorDacl(security.descriptor.data(), &present, &security.dacl,
                                            &defaulted));
    return security;
}

TEST(WindowsNamedObjectsTest, ANewObjectGivesTheProxysUsersTheLinksRightsAndNothingMore) {
    const Sid account = ProcessAccount();
    const Sid users = WellKnown(WinAuthenticatedUserSid);
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        // The first three letters of the kind keep the names apart, for example
        // "vxtest.Secured.map", "vxtest.Secured.sem" and "vxtest.Secured.eve".
        const std::u16string name =
            kPrefix + u"Secured." + std::u16string(kind.name, kind.name + 3);
        const std::shared_ptr<void> object = kind.open(name);
        ASSERT_TRUE(object);
        // READ_CONTROL is the only right needed to read the owner and the access list.
        const HANDLE handle = kind.openByName(name, READ_CONTROL);
        ASSERT_NE(handle, nullptr);
        const Security security = SecurityOf(handle);
        ::CloseHandle(handle);

        EXPECT_TRUE(Same(security.owner, account)) << "owned by the process's account";
        ASSERT_NE(security.dacl, nullptr) << "an access list, not open to everyone";
        // Exactly two entries: one for the process's account and one for the authenticated users.
        ASSERT_EQ(security.dacl->AceCount, 2);
        for (Win32Dword index = 0; index < security.dacl->AceCount; ++index) {
            void* entry = nullptr;
            ASSERT_TRUE(::GetAce(security.dacl, index, &entry));
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
            ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            // The SID is stored inline in the ACE, starting at SidStart, so that field's address
            // is the SID itself.
            const PSID who = const_cast<Win32Dword*>(&allowed->SidStart);
            if (Same(who, account)) {
                EXPECT_EQ(allowed->Mask, kind.allRights) << "the owner may do everything";
            } else {
                EXPECT_TRUE(Same(who, users)) << "no one but the owner and the proxy's users";
                EXPECT_EQ(allowed->Mask, kind.usersRights);
                // Even with the expected mask, the users must not be able to rewrite the access
                // list, take ownership or delete the object.
                EXPECT_EQ(allowed->Mask & (WRITE_DAC | WRITE_OWNER | DELETE), 0u);
            }
        }
    }
}

// A descriptor whose owner is `owner`, open to everyone (as a planted object would be).
class PlantedSecurity {
public:
    // The descriptor holds a pointer to owner_'s bytes, and attributes_ points at descriptor_;
    // copying would leave those pointers aimed at the source, which is why copies are deleted.
    explicit PlantedSecurity(Sid owner) : owner_(std::move(owner)) {
        EXPECT_TRUE(::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION));
        EXPECT_TRUE(::SetSecurityDescriptorOwner(&descriptor_, owner_.data(), FALSE));
        // A present but null DACL gives every account full access to the planted object.
        EXPECT_TRUE(::SetSecurityDescriptorDacl(&descriptor_, TRUE, nullptr, FALSE));
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
    }
    PlantedSecurity(const PlantedSecurity&) = delete;
    PlantedSecurity& operator=(const PlantedSecurity&) = delete;
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    Sid owner_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

TEST(WindowsNamedObjectsTest, AnExistingObjectIsUsedOnlyWhenTheAccountOrTheAdministratorsOwnIt) {
    struct Owner {
        const char* who;
        Sid sid;
        bool used;
    };
    const Owner owners[] = {
        {"another user", WellKnown(WinLocalServiceSid), false},
        {"everyone", WellKnown(WinWorldSid), false},
        {"the administrators", WellKnown(WinBuiltinAdministratorsSid), true},
        {"the process's account", ProcessAccount(), true},
    };
    // Three kinds times four owners gives twelve cases, named "vxtest.PlantedA" through
    // "vxtest.PlantedL", so each case gets a fresh object.
    int planted = 0;
    for (const Kind& kind : Kinds()) {
        for (const Owner& owner : owners) {
            SCOPED_TRACE(std::string(kind.name) + " owned by " + owner.who);
            const std::u16string name = kPrefix + u"Planted" + char16_t(u'A' + planted++);
            PlantedSecurity security(owner.sid);
            const HANDLE object = kind.plant(name, security.Attributes());
            // Windows lets only a privileged process name another owner (Wine does not check).
            if (object == nullptr && ::GetLastError() == ERROR_INVALID_OWNER) continue;
            ASSERT_NE(object, nullptr) << ::GetLastError();
            // Before judging the link, this checks that the system really kept the requested
            // owner; otherwise the case would test nothing.
            const HANDLE check = kind.openByName(name, READ_CONTROL);
            ASSERT_NE(check, nullptr);
            ASSERT_TRUE(Same(SecurityOf(check).owner, owner.sid)) << "planted as asked";
            ::CloseHandle(check);
            // The planted handle stays open until after this call, so the link meets an existing
            // object and must accept or refuse it by its owner; a handle the link returns is
            // released as soon as the comparison ends.
            EXPECT_EQ(kind.open(name) != nullptr, owner.used);
            ::CloseHandle(object);
        }
    }
}

TEST(WindowsGuidTest, NewIdentifiersAreRandomAndWrittenAsTheSystemWritesThem) {
    const auto first = platform::CreateGuid();
    const auto second = platform::CreateGuid();
    ASSERT_TRUE(first && second);
    const std::u16string text = platform::GuidToString(*first);
    // Two braces, 32 hex digits and four hyphens make 38 characters.
    EXPECT_EQ(text.size(), 38u);
    // In "{xxxxxxxx-xxxx-4xxx-...}" the version digit comes right after the second hyphen, at
    // index 15.
    EXPECT_EQ(text[15], u'4') << "version 4";
    EXPECT_NE(text, platform::GuidToString(*second));
}

}  // namespace
}  // namespace vxtest
