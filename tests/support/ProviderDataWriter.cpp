/*
 * Turns a StoredDevice into provider data in the layout the reader expects. WriteDeviceRecords
 * puts the records into any TStream in a fixed order: the provider id, each line with its
 * addresses nested inside it, each phone, then the agent activities and groups. WriteProviderData
 * first stores UseTspUI and the four record counts as profile values. It then loads the registry
 * stream for the provider, writes the records into it and flushes it. It turns a load failure, a
 * schema_error or a failed flush into false.
 */
#include "tests/support/ProviderDataWriter.h"

#include "framework/ProviderProfile.h"
#include "framework/TRegstream.h"

namespace vxtest {
namespace {

// The record versions the configuration side writes.
constexpr BYTE kRecordVersion = 3;

// Each field goes out in a fixed order: the version marker, the two strings, the two flags, nine
// DWORDs, four dial values and the address types. A reader has to take them back in this same
// order.
void WriteAddress(TStream& stream, const AddressSettings& address) {
    stream.WriteVersionMarker(kRecordVersion);
    stream << std::u16string_view(address.name) << std::u16string_view(address.dialableNumber)
           << address.allowIncoming << address.allowOutgoing;
    for (const DWORD value :
         {address.mediaModes, address.bearerModes, address.minRate, address.maxRate,
          address.maxActiveCalls, address.maxOnHoldCalls, address.maxOnHoldPendingCalls,
          address.maxConferenceSize, address.maxTransferConferenceSize}) {
        stream << value;
    }
    // A value-initialised LINEDIALPARAMS has all four fields at zero, so an address without dial
    // parameters is written as four zero DWORDs.
    const LINEDIALPARAMS dial = address.dialParams.value_or(LINEDIALPARAMS{});
    stream << dial.dwDialPause << dial.dwDialSpeed << dial.dwDigitDuration
           << dial.dwWaitForDialtone;
    stream << address.addressTypes;
}

void WriteLine(TStream& stream, const StoredLine& line) {
    stream.WriteVersionMarker(kRecordVersion);
    stream << line.permanentId << line.lineType << line.associatedPhone
           << std::u16string_view(line.name) << static_cast<DWORD>(line.addresses.size());
    for (const AddressSettings& address : line.addresses) WriteAddress(stream, address);
    stream << line.agentProxy << line.mspClassId << line.protocol;
}

// Phones carry no version marker, unlike lines and addresses.
void WritePhone(TStream& stream, const StoredPhone& phone) {
    stream << phone.permanentId << phone.associatedLine << std::u16string_view(phone.name);
    stream << DWORD{0} << DWORD{0} << DWORD{0};  // no display
    stream << static_cast<DWORD>(phone.buttons.size());
    for (const StoredButton& button : phone.buttons) {
        stream << button.mode << button.function << button.lampModes
               << std::u16string_view(button.text);
    }
    stream << DWORD{0} << DWORD{0} << DWORD{0};  // no hookswitch devices, upload, download areas
}

}  // namespace

// No counts are written into this stream. WriteProviderData stores them as profile values, and a
// reader needs those values to know how many lines, phones, activities and groups follow.
void WriteDeviceRecords(TStream& stream, const StoredDevice& device) {
    stream << device.providerId;
    for (const StoredLine& line : device.lines) WriteLine(stream, line);
    for (const StoredPhone& phone : device.phones) WritePhone(stream, phone);
    for (const AGENTACTIVITYENTRY& activity : device.activities) {
        stream << activity.activityId << std::u16string_view(activity.name);
    }
    for (const AGENTGROUPENTRY& group : device.groups) {
        // The group id is written one word at a time, in its array order.
        for (const DWORD word : group.groupId) stream << word;
        stream << std::u16string_view(group.name);
    }
}

bool WriteProviderData(std::u16string_view providerName, const StoredDevice& device) {
    const auto count = [](const auto& records) { return static_cast<DWORD>(records.size()); };
    // UseTspUI goes under id 0, while the counts below go under the device's own provider id.
    if (!tsplib::WriteProfileValue(providerName, 0, u"UseTspUI", 1)) return false;
    for (const auto& [name, value] :
         {std::pair{u"LineCount", count(device.lines)},
          std::pair{u"PhoneCount", count(device.phones)},
          std::pair{u"AgentActivityCount", count(device.activities)},
          std::pair{u"AgentGroupCount", count(device.groups)}}) {
        if (!tsplib::WriteProfileValue(providerName, device.providerId, name, value)) {
            return false;
        }
    }
    tsplib::TRegstream stream(device.providerId, std::u16string(providerName));
    // On a failed load nothing is written to the stream, but the profile values written above are
    // kept.
    if (!stream.Load()) return false;
    try {
        WriteDeviceRecords(stream, device);
    } catch (const schema_error&) {
        return false;
    }
    return stream.Flush();
}

}  // namespace vxtest
