// The stream records of the UI-side objects, in the order the provider reads them.
#include <cstdint>

#include "framework/ProviderProfile.h"
#include "framework/TRegstream.h"
#include "vxtsp/UI/CServiceProviderUI.h"
#include "vxtsp/UI/CTSPUIDevice.h"

namespace {

// Writes the 16 bytes raw, with no count in front, so ReadBlock takes back exactly the same fixed
// size.
void WriteBlock(TStream& stream, const std::array<BYTE, 16>& block) {
    stream.WriteBytes(block.data(), block.size());
}

void ReadBlock(TStream& stream, std::array<BYTE, 16>& block) {
    stream.ReadBytes(block.data(), block.size());
}

// Writes a DWORD count and then each value. For example, {7, 9} becomes the three DWORDs 2, 7, 9,
// which is the form ReadValues takes apart.
void WriteValues(TStream& stream, const std::vector<DWORD>& values) {
    stream << static_cast<DWORD>(values.size());
    for (const DWORD value : values) stream << value;
}

// Each value is read before the next is asked for, so a count beyond the data ends with a
// schema_error at the data's end; nothing is set aside for the count.
void ReadValues(TStream& stream, std::vector<DWORD>& values) {
    // Appends to whatever values already holds; the vector is not cleared first.
    const DWORD count = stream.ReadDword();
    for (DWORD i = 0; i < count; ++i) values.push_back(stream.ReadDword());
}

}  // namespace

namespace tsplibui {

// Turns a schema_error from the object's Read into false instead of letting it leave. Any other
// exception passes through. After a failure the object keeps the fields that were read before the
// error.
bool ReadObjectSafe(TStream& stream, _tspuiBaseObject& object) {
    try {
        object.Read(stream);
        return true;
    } catch (const schema_error&) {
        return false;
    }
}

// Same as ReadObjectSafe, for Write. A false result takes back nothing that was written to the
// stream before the error.
bool WriteObjectSafe(TStream& stream, const _tspuiBaseObject& object) {
    try {
        object.Write(stream);
        return true;
    } catch (const schema_error&) {
        return false;
    }
}

// The stream carries no field names, so this order must match Read exactly: the three values, then
// the description.
TStream& CPhoneButtonInfo::Write(TStream& stream) const {
    return stream << buttonMode << buttonFunction << lampMode << std::u16string_view(description);
}

TStream& CPhoneButtonInfo::Read(TStream& stream) {
    return stream >> buttonMode >> buttonFunction >> lampMode >> description;
}

// No count is written for values. Its current size decides how many DWORDs go out, and Read fills
// only as many as the object already holds, so both sides must agree on that size.
TStream& CPhoneHSInfo::Write(TStream& stream) const {
    for (const DWORD value : values) stream << value;
    return stream << firstFlag << secondFlag;
}

TStream& CPhoneHSInfo::Read(TStream& stream) {
    for (DWORD& value : values) stream >> value;
    return stream >> firstFlag >> secondFlag;
}

}  // namespace tsplibui

// The version marker comes first so that Read can tell whether addressTypes follows. parameters
// and dialParams go out without counts, sized by their containers.
TStream& CTSPUIAddressInfo::Write(TStream& stream) const {
    stream.WriteVersionMarker(tsplibui::kRecordVersion);
    stream << std::u16string_view(name) << std::u16string_view(dialableAddress) << allowIncoming
           << allowOutgoing;
    for (const DWORD value : parameters) stream << value;
    for (const DWORD value : dialParams) stream << value;
    return stream << addressTypes;
}

TStream& CTSPUIAddressInfo::Read(TStream& stream) {
    // A record older than kRecordVersion ends after dialParams. addressTypes then keeps the value
    // it had before the read.
    const int version = stream.ReadVersionMarker();
    stream >> name >> dialableAddress >> allowIncoming >> allowOutgoing;
    for (DWORD& value : parameters) stream >> value;
    for (DWORD& value : dialParams) stream >> value;
    if (version >= tsplibui::kRecordVersion) stream >> addressTypes;
    return stream;
}

// The addresses follow as a count and then one full address record each, and each of those records
// starts with its own version marker.
TStream& CTSPUILineConnection::Write(TStream& stream) const {
    stream.WriteVersionMarker(tsplibui::kRecordVersion);
    stream << permanentLineId << lineKind << associatedPhoneId_ << std::u16string_view(name)
           << static_cast<DWORD>(addresses.size());
    for (const auto& address : addresses) address->Write(stream);
    stream << agentProxy;
    WriteBlock(stream, firstBlock);
    WriteBlock(stream, secondBlock);
    return stream;
}

TStream& CTSPUILineConnection::Read(TStream& stream) {
    const int version = stream.ReadVersionMarker();
    // The association is taken as stored: the phone it names may be read later.
    stream >> permanentLineId >> lineKind >> associatedPhoneId_ >> name;
    // Each address is made by the caller's makeAddress factory when one is set, otherwise as a
    // plain CTSPUIAddressInfo. It is read in place and then appended.
    const DWORD count = stream.ReadDword();
    for (DWORD i = 0; i < count; ++i) {
        std::unique_ptr<CTSPUIAddressInfo> address =
            makeAddress ? makeAddress() : std::make_unique<CTSPUIAddressInfo>();
        address->Read(stream);
        addresses.push_back(std::move(address));
    }
    stream >> agentProxy;
    // firstBlock and secondBlock are present only from kRecordVersion on. For an older record they
    // keep their previous contents.
    if (version >= tsplibui::kRecordVersion) {
        ReadBlock(stream, firstBlock);
        ReadBlock(stream, secondBlock);
    }
    return stream;
}

// Phone records carry no version marker, so Read takes every field unconditionally.
// displayCharacter goes out as a 32-bit integer. secondValues is written before firstValues, and
// Read keeps that order.
TStream& CTSPUIPhoneConnection::Write(TStream& stream) const {
    stream << permanentPhoneId << associatedLineId_ << std::u16string_view(name) << displayColumns
           << displayRows << static_cast<std::int32_t>(displayCharacter)
           << static_cast<DWORD>(buttons.size());
    for (const auto& button : buttons) button->Write(stream);
    stream << static_cast<DWORD>(hookswitches.size());
    for (const auto& hookswitch : hookswitches) hookswitch->Write(stream);
    WriteValues(stream, secondValues);
    WriteValues(stream, firstValues);
    return stream;
}

TStream& CTSPUIPhoneConnection::Read(TStream& stream) {
    stream >> permanentPhoneId >> associatedLineId_ >> name >> displayColumns >> displayRows;
    // Undoes the widening in Write. Where char is signed, 0xE9 goes out as 0xFFFFFFE9, and masking
    // to the low byte gives 0xE9 back.
    displayCharacter = static_cast<char>(stream.ReadDword() & 0xFFu);
    const DWORD buttonCount = stream.ReadDword();
    for (DWORD i = 0; i < buttonCount; ++i) {
        auto button = std::make_unique<tsplibui::CPhoneButtonInfo>();
        button->Read(stream);
        buttons.push_back(std::move(button));
    }
    const DWORD hookswitchCount = stream.ReadDword();
    for (DWORD i = 0; i < hookswitchCount; ++i) {
        auto hookswitch = std::make_unique<tsplibui::CPhoneHSInfo>();
        hookswitch->Read(stream);
        hookswitches.push_back(std::move(hookswitch));
    }
    ReadValues(stream, secondValues);
    ReadValues(stream, firstValues);
    return stream;
}

// Only permanentProviderId is written. Read consumes that DWORD and drops it, so the device keeps
// the id it already has.
TStream& CTSPUIDevice::Write(TStream& stream) const { return stream << permanentProviderId; }

TStream& CTSPUIDevice::Read(TStream& stream) {
    (void)stream.ReadDword();
    return stream;
}

// Returns no stream unless the profile value UseTspUI under provider 0 is non-zero. Otherwise the
// stream is a registry stream keyed by this device's permanent id and the provider's name.
std::unique_ptr<TStream> CTSPUIDevice::CreateStream(const CServiceProviderUI& app) const {
    if (app.ReadProfileDWord(0, u"UseTspUI", 0) == 0) return nullptr;
    return std::make_unique<tsplib::TRegstream>(permanentProviderId, app.ProviderName());
}

// The child counts come from the profile, not the stream, so they must be the ones SaveChildren
// wrote. Children are read in SaveChildren's order: lines, phones, activities, groups.
void CTSPUIDevice::LoadChildren(TStream& stream, const CServiceProviderUI& app) {
    const auto count = [&](std::u16string_view name) {
        return app.ReadProfileDWord(permanentProviderId, name, 0);
    };
    const DWORD lineCount = count(u"LineCount");
    for (DWORD i = 0; i < lineCount; ++i) {
        // Each line gets this device and the application's address factory before its Read, so the
        // addresses it reads are made by that factory.
        std::unique_ptr<CTSPUILineConnection> line = app.Classes().line();
        line->SetDevice(this);
        line->makeAddress = app.Classes().address;
        // The result is ignored. A line whose record fails is still added, holding the fields read
        // before the error.
        tsplibui::ReadObjectSafe(stream, *line);
        AddLine(std::move(line));
    }
    const DWORD phoneCount = count(u"PhoneCount");
    for (DWORD i = 0; i < phoneCount; ++i) {
        std::unique_ptr<CTSPUIPhoneConnection> phone = app.Classes().phone();
        phone->SetDevice(this);
        tsplibui::ReadObjectSafe(stream, *phone);
        AddPhone(std::move(phone));
    }
    const DWORD activityCount = count(u"AgentActivityCount");
    for (DWORD i = 0; i < activityCount; ++i) {
        // A failed activity is skipped, and the next one is read from wherever the stream now
        // stands.
        try {
            UiAgentActivity activity;
            stream >> activity.id >> activity.name;
            agentActivities.push_back(std::move(activity));
        } catch (const schema_error&) {
        }
    }
    const DWORD groupCount = count(u"AgentGroupCount");
    for (DWORD i = 0; i < groupCount; ++i) {
        try {
            UiAgentGroup group;
            for (DWORD& word : group.id) stream >> word;
            stream >> group.name;
            agentGroups.push_back(std::move(group));
        } catch (const schema_error&) {
        }
    }
}

void CTSPUIDevice::SaveChildren(TStream& stream, const CServiceProviderUI& app) const {
    // The four counts go to the profile before any record is written. They are taken from the
    // container sizes, so a record whose write fails is still counted.
    const auto size = [](const auto& records) { return static_cast<DWORD>(records.size()); };
    (void)app.WriteProfileDWord(permanentProviderId, u"LineCount", size(lines_));
    (void)app.WriteProfileDWord(permanentProviderId, u"PhoneCount", size(phones_));
    (void)app.WriteProfileDWord(permanentProviderId, u"AgentActivityCount", size(agentActivities));
    (void)app.WriteProfileDWord(permanentProviderId, u"AgentGroupCount", size(agentGroups));
    for (const auto& line : lines_) tsplibui::WriteObjectSafe(stream, *line);
    for (const auto& phone : phones_) tsplibui::WriteObjectSafe(stream, *phone);
    for (const UiAgentActivity& activity : agentActivities) {
        try {
            stream << activity.id << std::u16string_view(activity.name);
        } catch (const schema_error&) {
        }
    }
    for (const UiAgentGroup& group : agentGroups) {
        try {
            for (const DWORD word : group.id) stream << word;
            stream << std::u16string_view(group.name);
        } catch (const schema_error&) {
        }
    }
}
