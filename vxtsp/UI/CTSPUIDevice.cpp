/*
 * Keeps a device's lines and phones and the two-way association between a line and a phone. Each
 * side holds the other's permanent id rather than a pointer, resolved through the owning device on
 * each lookup. Each setter releases the old partners on both sides before linking the new pair,
 * and each destructor clears its partner's id, so no side keeps naming an object that has gone. It
 * also stores an address's creation values.
 */
#include "vxtsp/UI/CTSPUIDevice.h"

void CTSPUIAddressInfo::SetAddressInfo(std::u16string dialable, std::u16string addressName,
                                       bool incoming, bool outgoing, DWORD mediaModes,
                                       DWORD bearerModes, DWORD minRate, DWORD maxRate,
                                       const Block* dialParameters, DWORD maxActiveCalls,
                                       DWORD maxOnHold, DWORD maxOnHoldPending, DWORD maxConference,
                                       DWORD maxTransferConference, DWORD types) {
    dialableAddress = std::move(dialable);
    name = std::move(addressName);
    allowIncoming = incoming;
    allowOutgoing = outgoing;
    // The order follows the parameters field's layout (media, bearer, minimum and maximum rate,
    // then the five call limits), although the arguments arrive with the dial block between the
    // rates and the limits.
    parameters = {mediaModes,       bearerModes,    minRate,
                  maxRate,          maxActiveCalls, maxOnHold,
                  maxOnHoldPending, maxConference,  maxTransferConference};
    if (dialParameters != nullptr) dialParams = *dialParameters;
    addressTypes = types;
}

CTSPUILineConnection::~CTSPUILineConnection() {
    // Only the phone's side needs clearing, since the line itself is going. A phone the device no
    // longer lists is not found and is left alone.
    if (CTSPUIPhoneConnection* phone = GetAssociatedPhone()) phone->associatedLineId_ = -1;
}

CTSPUIPhoneConnection* CTSPUILineConnection::GetAssociatedPhone() const {
    // The id is resolved on each call, so a line not yet added to a device, or one whose phone is
    // not listed, yields null even with an id set.
    if (device_ == nullptr || associatedPhoneId_ == -1) return nullptr;
    return device_->FindPhoneByPermanentId(associatedPhoneId_);
}

void CTSPUILineConnection::SetAssociatedPhone(std::int32_t phoneId) {
    if (phoneId == associatedPhoneId_) return;
    // The old partner is released and the id cleared before the lookup, so an id naming no phone
    // leaves this line with none, e.g. id 5 when the device has only phone 3.
    if (CTSPUIPhoneConnection* previous = GetAssociatedPhone()) previous->associatedLineId_ = -1;
    associatedPhoneId_ = -1;
    CTSPUIPhoneConnection* phone =
        device_ == nullptr ? nullptr : device_->FindPhoneByPermanentId(phoneId);
    if (phone == nullptr) return;
    // The phone lets go of the line it named before.
    if (CTSPUILineConnection* line = phone->GetAssociatedLine(); line != nullptr && line != this) {
        line->associatedPhoneId_ = -1;
    }
    associatedPhoneId_ = phoneId;
    phone->associatedLineId_ = permanentLineId;
}

CTSPUIPhoneConnection::~CTSPUIPhoneConnection() {
    if (CTSPUILineConnection* line = GetAssociatedLine()) line->associatedPhoneId_ = -1;
}

CTSPUILineConnection* CTSPUIPhoneConnection::GetAssociatedLine() const {
    if (device_ == nullptr || associatedLineId_ == -1) return nullptr;
    return device_->FindLineByPermanentId(associatedLineId_);
}

void CTSPUIPhoneConnection::SetAssociatedLine(std::int32_t lineId) {
    // This mirrors SetAssociatedPhone with the roles of line and phone swapped.
    if (lineId == associatedLineId_) return;
    if (CTSPUILineConnection* previous = GetAssociatedLine()) previous->associatedPhoneId_ = -1;
    associatedLineId_ = -1;
    CTSPUILineConnection* line =
        device_ == nullptr ? nullptr : device_->FindLineByPermanentId(lineId);
    if (line == nullptr) return;
    if (CTSPUIPhoneConnection* phone = line->GetAssociatedPhone();
        phone != nullptr && phone != this) {
        phone->associatedLineId_ = -1;
    }
    associatedLineId_ = lineId;
    line->associatedPhoneId_ = permanentPhoneId;
}

CTSPUIDevice::~CTSPUIDevice() {
    // Lines first: each releases its phone while the phones are still listed.
    lines_.clear();
    phones_.clear();
}

CTSPUILineConnection* CTSPUIDevice::GetLineByIndex(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= lines_.size()) return nullptr;
    return lines_[static_cast<std::size_t>(index)].get();
}

CTSPUIPhoneConnection* CTSPUIDevice::GetPhoneByIndex(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= phones_.size()) return nullptr;
    return phones_[static_cast<std::size_t>(index)].get();
}

CTSPUILineConnection* CTSPUIDevice::FindLineByPermanentId(std::int32_t permanentLineId) const {
    for (const auto& line : lines_) {
        if (line->permanentLineId == permanentLineId) return line.get();
    }
    return nullptr;
}

CTSPUIPhoneConnection* CTSPUIDevice::FindPhoneByPermanentId(std::int32_t permanentPhoneId) const {
    for (const auto& phone : phones_) {
        if (phone->permanentPhoneId == permanentPhoneId) return phone.get();
    }
    return nullptr;
}

CTSPUILineConnection& CTSPUIDevice::AddLine(std::unique_ptr<CTSPUILineConnection> line) {
    // The object is rebound to this device, replacing whatever device it was made with, so its
    // partner lookups search this device's lists. The pointer must not be null: it is dereferenced
    // at once.
    line->SetDevice(this);
    lines_.push_back(std::move(line));
    return *lines_.back();
}

CTSPUIPhoneConnection& CTSPUIDevice::AddPhone(std::unique_ptr<CTSPUIPhoneConnection> phone) {
    phone->SetDevice(this);
    phones_.push_back(std::move(phone));
    return *phones_.back();
}
