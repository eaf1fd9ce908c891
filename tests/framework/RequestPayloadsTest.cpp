// The request types' payloads: each class carries its own type, and every payload is a copy that
// outlives TAPI's buffers (AddressSanitizer reports any read of a freed caller buffer).
#include "framework/RequestPayloads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "framework/DialableAddress.h"
#include "tapi/TapiLineConstants.h"
#include "tapi/TapiPhoneConstants.h"
#include "tapi/TapiResults.h"

namespace {

// The pointer takes over the reference the new request starts with, so the returned RefPtr holds
// the only one unless a test shares it further.
template <typename Request, typename... Args>
RefPtr<Request> Make(Args&&... args) {
    return RefPtr<Request>::Adopt(new Request(std::forward<Args>(args)...));
}

// A caller's LINECALLPARAMS with the called party's name at the end, on the heap.
std::unique_ptr<BYTE[]> CallerCallParams(std::u16string_view calledParty, DWORD* size) {
    // The size counts the terminator: "Reception" is 9 units, so (9 + 1) * 2 = 20 bytes of text,
    // and the block is sizeof(LINECALLPARAMS) + 20.
    const DWORD textBytes = static_cast<DWORD>((calledParty.size() + 1) * sizeof(char16_t));
    *size = sizeof(LINECALLPARAMS) + textBytes;
    auto block = std::make_unique<BYTE[]>(*size);
    // Only size() units of text are copied below, so this zeroing is what supplies the text's
    // terminator.
    std::memset(block.get(), 0, *size);
    // The fixed part is filled in a local struct and copied to the start of the block, so the
    // called party text sits directly at dwCalledPartyOffset.
    LINECALLPARAMS params{};
    params.dwTotalSize = *size;
    params.dwBearerMode = LINEBEARERMODE_VOICE;
    params.dwCalledPartySize = textBytes;
    params.dwCalledPartyOffset = sizeof(LINECALLPARAMS);
    std::memcpy(block.get(), &params, sizeof params);
    std::memcpy(block.get() + sizeof(LINECALLPARAMS), calledParty.data(),
                calledParty.size() * sizeof(char16_t));
    return block;
}

// Each of the 47 request classes is built with type number 1 to 47; the arguments are nulls and
// empties because only the type, the name and the id are read.
TEST(RequestPayloadsTest, EachClassCarriesItsTypeAndName) {
    const DWORD values2[2] = {1, 2};
    std::vector<std::pair<RefPtr<CTSPIRequest>, int>> made;
    // The lambda adopts the raw new, so each request is freed when `made` goes.
    auto add = [&made](CTSPIRequest* request, int type) {
        made.emplace_back(RefPtr<CTSPIRequest>::Adopt(request), type);
    };
    const LINEDIALPARAMS dial{};
    add(new RTAccept(nullptr, nullptr, 1, nullptr, 0), 1);
    add(new RTAddToConference(nullptr, nullptr, nullptr, 1), 2);
    add(new RTAnswer(nullptr, nullptr, 1, nullptr, 0), 3);
    add(new RTBlindTransfer(nullptr, nullptr, 1, {}, 0), 4);
    add(new RTCompleteCall(nullptr, nullptr, 1, 0, 0), 5);
    add(new RTCompleteTransfer(nullptr, nullptr, 1, nullptr, nullptr, 0), 6);
    add(new RTDial(nullptr, nullptr, 1, {}, 0), 7);
    add(new RTDropCall(nullptr, nullptr), 8);
    add(new RTForward(nullptr, nullptr, 1, std::nullopt, 0, nullptr, {}), 9);
    add(new RTHold(nullptr, nullptr, 1), 10);
    add(new RTMakeCall(nullptr, nullptr, 1, {}, 0, {}), 11);
    add(new RTPark(nullptr, nullptr, 1, 0, nullptr, nullptr), 12);
    add(new RTPickup(nullptr, nullptr, 1, {}, nullptr), 13);
    add(new RTRedirect(nullptr, nullptr, 1, {}, 0), 14);
    add(new RTRemoveFromConference(nullptr, nullptr, 1, nullptr), 15);
    add(new RTSecureCall(nullptr, nullptr, 1), 16);
    add(new RTSendUserInfo(nullptr, nullptr, 1, nullptr, 0), 17);
    add(new RTSetCallParams(nullptr, nullptr, 1, 0, 0, 0, nullptr, dial), 18);
    add(new RTSetTerminal(nullptr, nullptr, nullptr, 1, 0, 0, false), 19);
    add(new RTSetupConference(nullptr, nullptr, 1, nullptr, nullptr, 3, {}), 20);
    add(new RTSetupTransfer(nullptr, nullptr, 1, nullptr, {}), 21);
    add(new RTSwapHold(nullptr, nullptr, 1, nullptr), 22);
    add(new RTUncompleteCall(nullptr, 1, {}), 23);
    add(new RTUnhold(nullptr, nullptr, 1), 24);
    add(new RTUnpark(nullptr, nullptr, 1, {}), 25);
    add(new RTSetMediaControl(nullptr, nullptr, nullptr, MediaControlInfo::Make({}, {}, {}, {})),
        26);
    add(new RTPrepareAddToConference(nullptr, nullptr, nullptr, 1, {}), 27);
    add(new RTGenerateDigits(nullptr, nullptr, 0, 0, nullptr, 0), 28);
    add(new RTGenerateTone(nullptr, nullptr, 0, 0, 0, nullptr, 0), 29);
    add(new RTReleaseUserInfo(nullptr, nullptr, 1), 30);
    add(new RTSetCallData(nullptr, nullptr, 1, {}, {}), 31);
    add(new RTSetQualityOfService(nullptr, nullptr, 1, {}, {}), 32);
    add(new RTSetCallTreatment(nullptr, nullptr, 1, {1}), 33);
    add(new RTSetLineDevStatus(nullptr, nullptr, 1, {1, 1}), 34);
    add(new RTSetButtonInfo(nullptr, 1, 0, {}), 35);
    add(new RTSetDisplay(nullptr, nullptr, 1, {0, 0}), 36);
    add(new RTSetGain(nullptr, nullptr, 1, {values2[0], values2[1]}), 37);
    add(new RTSetHookswitch(nullptr, nullptr, 1, {1, 2}), 38);
    add(new RTSetLampInfo(nullptr, nullptr, 1, {1, 2}), 39);
    add(new RTSetRing(nullptr, nullptr, 1, {1, 2}), 40);
    add(new RTSetVolume(nullptr, nullptr, 1, {1, 2}), 41);
    add(new RTSetPhoneData(nullptr, nullptr, 1, {1}), 42);
    add(new RTGetPhoneData(nullptr, 0, 0), 43);
    add(new RTSetAgentGroup(nullptr, nullptr, 1, std::nullopt), 44);
    add(new RTSetAgentState(nullptr, nullptr, 1, {1, 2}), 45);
    add(new RTSetAgentActivity(nullptr, nullptr, 1, {1}), 46);
    add(new RTAgentSpecific(nullptr, nullptr, 1, {1}), 47);
    // The count catches a class dropped from the list, which the loop alone would not notice.
    ASSERT_EQ(made.size(), 47u);
    for (const auto& [request, type] : made) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        EXPECT_EQ(static_cast<int>(request->GetRequestType()), type);
        EXPECT_EQ(request->GetName(), RequestTypeName(static_cast<RequestType>(type)));
        // Types TAPI answers at once never carry an id.
        if (!RequestTypeIsAsynchronous(request->GetRequestType())) {
            EXPECT_EQ(request->GetAsynchRequestId(), 0u);
        }
    }
}

TEST(RequestPayloadsTest, MakeCallKeepsItsDestinationAfterTheCallersBuffersAreFreed) {
    // make_unique<char16_t[]> value-initialises the array, so the zeros after the copied text end
    // the string_view taken from text.get() below.
    auto text = std::make_unique<char16_t[]>(64);
    // The trace of the parse is checked at the end: "555-1234" gives number "5551234" with the
    // dash dropped, '|' opens the subaddress " 22 ", '^' opens the name " Smith", and the CRLF
    // starts a second address, "4711".
    const std::u16string_view destination = u"555-1234 | 22 ^ Smith\r\n4711";
    std::memcpy(text.get(), destination.data(), destination.size() * sizeof(char16_t));
    DWORD paramsSize = 0;
    std::unique_ptr<BYTE[]> params = CallerCallParams(u"Reception", &paramsSize);

    DialAddressList addresses;
    // The multiple-address capability is passed, and the test expects both CRLF-separated entries
    // back.
    ASSERT_EQ(ParseDialableAddresses(std::u16string_view(text.get()),
                                     DialCapabilities{.lineDevCapFlags = LINEDEVCAPFLAGS_MULTIPLEADDR,
                                                      .addressCapFlags = std::nullopt},
                                     kDefaultDialableChars, addresses),
              0);
    CallParamsCopy copy;
    // Make returns 0 on success and fills `copy` from the caller's block, which is freed a few
    // lines later.
    ASSERT_EQ(CallParamsCopy::Make(reinterpret_cast<const LINECALLPARAMS*>(params.get()), copy), 0);
    const RefPtr<RTMakeCall> request =
        Make<RTMakeCall>(nullptr, nullptr, 77, std::move(addresses), 49, std::move(copy));
    // Both caller buffers are freed before any getter runs, so a getter that still read them would
    // be a use after free that AddressSanitizer reports.
    text.reset();
    params.reset();

    ASSERT_EQ(request->GetCount(), 2u);
    const DIALADDRESS* first = request->GetDialableNumber();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->number, u"5551234");
    EXPECT_EQ(first->subAddress, u" 22 ");
    EXPECT_EQ(first->name, u" Smith");
    EXPECT_EQ(request->GetAddresses()[1].number, u"4711");
    EXPECT_EQ(request->GetCountryCode(), 49);
    const LINECALLPARAMS* kept = request->GetCallParameters();
    ASSERT_NE(kept, nullptr);
    // The kept block has the caller's full total size, so the called party text appended after the
    // fixed part came along.
    EXPECT_EQ(kept->dwTotalSize, paramsSize);
    // The name is read through the offset inside the kept copy, not the freed caller block.
    const auto* called = reinterpret_cast<const char16_t*>(
        reinterpret_cast<const BYTE*>(kept) + kept->dwCalledPartyOffset);
    EXPECT_EQ(std::u16string_view(called), u"Reception");
    EXPECT_EQ(request->GetAsynchRequestId(), 77u);
}

TEST(RequestPayloadsTest, TextsAndBlocksAreCopiesAndNullGivesEmpty) {
    auto group = std::make_unique<char16_t[]>(8);
    // Six bytes are 'G', '7' and the terminator, three UTF-16 units.
    std::memcpy(group.get(), u"G7", 6);
    auto uui = std::make_unique<BYTE[]>(3);
    // No terminator is written: the size argument 3 bounds what RTAnswer copies.
    std::memcpy(uui.get(), "abc", 3);
    auto tones = std::make_unique<LINEGENERATETONE[]>(2);
    // The fields are frequency, cadence on, cadence off and volume, so the checks below read 880
    // and 60 from the second tone.
    tones[0] = {440, 100, 200, 50};
    tones[1] = {880, 300, 400, 60};

    const auto pickup = Make<RTPickup>(nullptr, nullptr, 1, DialAddressList{}, group.get());
    const auto answer = Make<RTAnswer>(nullptr, nullptr, 2, uui.get(), 3);
    const auto tone = Make<RTGenerateTone>(nullptr, nullptr, 9, 0, 0, tones.get(), 2);
    group.reset();
    uui.reset();
    tones.reset();

    EXPECT_EQ(pickup->GetGroupID(), u"G7");
    // With an empty address list there is no first dialable number and the country code stays 0.
    EXPECT_EQ(pickup->GetCountryCode(), 0);
    EXPECT_EQ(pickup->GetDialableNumber(), nullptr);
    ASSERT_TRUE(answer->GetUserUserInfo().IsValid());
    EXPECT_EQ(std::memcmp(answer->GetUserUserInfo().GetPtr(), "abc", 3), 0);
    ASSERT_EQ(tone->GetTones().size(), 2u);
    EXPECT_EQ(tone->GetTones()[1].dwFrequency, 880u);
    EXPECT_EQ(tone->GetTones()[1].dwVolume, 60u);

    // Each line pairs a null or zero input with an empty result; for RTAccept a non-null pointer
    // with size 0 still gives no block, and for RTGenerateTone a null array with count 5 gives no
    // tones.
    EXPECT_TRUE(Make<RTPickup>(nullptr, nullptr, 1, DialAddressList{}, nullptr)->GetGroupID().empty());
    EXPECT_TRUE(Make<RTPark>(nullptr, nullptr, 1, 0, nullptr, nullptr)->GetDirectedAddress().empty());
    EXPECT_TRUE(Make<RTGenerateDigits>(nullptr, nullptr, 0, 0, nullptr, 0)->GetDigits().empty());
    // RTUnpark takes no country code argument, so even with an address its code reads 0.
    EXPECT_EQ(Make<RTUnpark>(nullptr, nullptr, 1, DialAddressList{DIALADDRESS{u"12", u"", u"", false}})->GetCountryCode(), 0);
    EXPECT_FALSE(Make<RTDropCall>(nullptr, nullptr)->GetUserUserInfo().IsValid());
    EXPECT_EQ(Make<RTDropCall>(nullptr, nullptr)->GetAsynchRequestId(), 0u);
    EXPECT_FALSE(Make<RTAccept>(nullptr, nullptr, 1, "x", 0)->GetUserUserInfo().IsValid());
    EXPECT_TRUE(Make<RTGenerateTone>(nullptr, nullptr, 0, 0, 0, nullptr, 5)->GetTones().empty());
}

// A non-null dial params pointer wins; with null the request takes the call's current params.
// LINEDIALPARAMS is pause, speed, digit duration, wait for dial tone, so speed is 20 from `given`
// and 2 from `current`.
TEST(RequestPayloadsTest, SetCallParamsTakesTheCallersDialParamsOrTheCallsCurrentOnes) {
    const LINEDIALPARAMS current{1, 2, 3, 4};
    const LINEDIALPARAMS given{10, 20, 30, 40};
    const auto withGiven = Make<RTSetCallParams>(nullptr, nullptr, 1, LINEBEARERMODE_VOICE, 5, 6,
                                                 &given, current);
    const auto without = Make<RTSetCallParams>(nullptr, nullptr, 1, LINEBEARERMODE_VOICE, 5, 6,
                                               nullptr, current);
    EXPECT_EQ(withGiven->GetDialParams().dwDialSpeed, 20u);
    EXPECT_EQ(without->GetDialParams().dwDialSpeed, 2u);
    EXPECT_EQ(without->GetDialParams().dwWaitForDialtone, 4u);
    // The arguments 5 and 6 are the minimum and maximum rate, so the maximum reads 6.
    EXPECT_EQ(without->GetMaxRate(), 6u);
}

TEST(RequestPayloadsTest, ValueRequestsReadTheirFieldsByName) {
    // The array order is hookswitch device then gain, and the enum names pick them out by
    // position.
    const auto gain = Make<RTSetGain>(nullptr, nullptr, 1,
                                      std::array<DWORD, 2>{PHONEHOOKSWITCHDEV_HANDSET, 0x8000});
    EXPECT_EQ(gain->Get(GainField::kHookswitchDevice), PHONEHOOKSWITCHDEV_HANDSET);
    EXPECT_EQ(gain->Get(GainField::kGain), 0x8000u);
    const BYTE flow[] = {1, 2, 3};
    // No DWORD values; the first block is the sending flowspec and the second, default-built
    // SIZEDDATA reads as invalid.
    const auto qos = Make<RTSetQualityOfService>(
        nullptr, nullptr, 1, std::array<DWORD, 0>{},
        std::array<SIZEDDATA, 2>{SIZEDDATA(flow, 3), SIZEDDATA()});
    EXPECT_EQ(qos->GetBlock(QualityOfServiceBlock::kSendingFlowspec).GetSize(), 3u);
    EXPECT_FALSE(qos->GetBlock(QualityOfServiceBlock::kReceivingFlowspec).IsValid());
}

// The record starts with one reference held by `heldByCall`; sharing it with the request adds one,
// and the request's end gives it back.
TEST(RequestPayloadsTest, MediaControlRecordOutlivesTheRequestWhileHeldElsewhere) {
    const LINEMEDIACONTROLDIGIT digits[] = {{'5', 1, 2}};
    RefPtr<MediaControlInfo> heldByCall = MediaControlInfo::Make(digits, {}, {}, {});
    MediaControlInfo* record = heldByCall.Get();
    {
        const auto request = Make<RTSetMediaControl>(nullptr, nullptr, nullptr,
                                                     RefPtr<MediaControlInfo>::Share(record));
        EXPECT_EQ(record->RefCount(), 2);
        // RTSetMediaControl is built with no request id, so it reports 0.
        EXPECT_EQ(request->GetAsynchRequestId(), 0u);
    }
    EXPECT_EQ(record->RefCount(), 1);
    ASSERT_EQ(record->digits.size(), 1u);
    EXPECT_EQ(record->digits[0].dwDigit, DWORD{'5'});
}

TEST(RequestPayloadsTest, ForwardReportsItsEntriesAndNoneWithoutAList) {
    // With no list and no call params, every index, even one far past the end, yields null rather
    // than an error.
    const auto none = Make<RTForward>(nullptr, nullptr, 1, std::nullopt, 2, nullptr,
                                      CallParamsCopy());
    EXPECT_EQ(none->GetForwardingAddressCount(), 0u);
    for (std::size_t index : {0u, 1u, 100u}) EXPECT_EQ(none->GetForwardingInfo(index), nullptr);
    EXPECT_EQ(none->GetCallParameters(), nullptr);

    ForwardEntryList entries;
    // FORWARDENTRY::Make gives an entry filled in place through the pointer before the list is
    // moved into the request.
    entries.push_back(FORWARDENTRY::Make());
    entries.back()->dwForwardMode = LINEFORWARDMODE_UNCOND;
    entries.back()->destAddresses.push_back(DIALADDRESS{u"200", u"", u"", false});
    const auto forward =
        Make<RTForward>(nullptr, nullptr, 1, std::move(entries), 3, nullptr, CallParamsCopy());
    ASSERT_EQ(forward->GetForwardingAddressCount(), 1u);
    ASSERT_NE(forward->GetForwardingInfo(0), nullptr);
    EXPECT_EQ(forward->GetForwardingInfo(0)->destAddresses[0].number, u"200");
    // Index 1 is one past the single entry and yields null.
    EXPECT_EQ(forward->GetForwardingInfo(1), nullptr);
    EXPECT_EQ(forward->GetNoAnswerRingCount(), 3u);
}

// Each construction draws a fresh non-zero completion id, while the copy constructor keeps the id
// of the request it copies rather than drawing another.
TEST(RequestPayloadsTest, KeptCompleteCallCopyAnswersToTheIdTapiWasGiven) {
    const auto first = Make<RTCompleteCall>(nullptr, nullptr, 5, LINECALLCOMPLMODE_CALLBACK, 7);
    const auto second = Make<RTCompleteCall>(nullptr, nullptr, 6, LINECALLCOMPLMODE_CALLBACK, 7);
    EXPECT_NE(first->GetCompletionID(), 0u);
    EXPECT_NE(first->GetCompletionID(), second->GetCompletionID());
    const auto kept = RefPtr<RTCompleteCall>::Adopt(new RTCompleteCall(*first));
    EXPECT_EQ(kept->GetCompletionID(), first->GetCompletionID());
    EXPECT_EQ(kept->GetCompletionMode(), LINECALLCOMPLMODE_CALLBACK);
    EXPECT_EQ(kept->GetMessageID(), 7u);
    EXPECT_EQ(kept->GetAsynchRequestId(), 5u);
}

TEST(RequestPayloadsTest, ButtonInfoIsCopiedOnlyWhenItsPartsLieInsideIt) {
    struct Case {
        const char* what;
        DWORD totalSize;
        DWORD textSize;
        DWORD textOffset;
        LONG result;
    };
    // The cases measure against the fixed part: text of 16 bytes at kFixed needs kFixed + 16 but
    // only kFixed + 8 is given; an offset of 0xFFFFFFFC plus size 8 sums to 4 in 32 bits and must
    // still be rejected; a total of 20 is below the fixed part.
    constexpr DWORD kFixed = sizeof(PHONEBUTTONINFO);
    const Case cases[] = {
        {"text inside", kFixed + 8, 8, kFixed, 0},
        {"no text", kFixed, 0, 0, 0},
        {"text past the end", kFixed + 8, 16, kFixed, PHONEERR_INVALPARAM},
        {"offset wraps", kFixed + 8, 8, 0xFFFFFFFC, PHONEERR_INVALPARAM},
        {"below the fixed part", 20, 0, 0, PHONEERR_STRUCTURETOOSMALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // DWORD storage keeps the buffer aligned for the cast to PHONEBUTTONINFO, with room for
        // the fixed part and 8 bytes of text.
        std::vector<DWORD> words((kFixed + 8) / 4, 0);
        PHONEBUTTONINFO info{};
        info.dwTotalSize = c.totalSize;
        info.dwButtonMode = 2;
        info.dwButtonTextSize = c.textSize;
        info.dwButtonTextOffset = c.textOffset;
        std::memcpy(words.data(), &info, sizeof info);
        // Six bytes copy 'O', 'k' and the explicit terminator into the text area at kFixed.
        std::memcpy(reinterpret_cast<BYTE*>(words.data()) + kFixed, u"Ok\0", 6);
        PhoneButtonInfoCopy copy;
        EXPECT_EQ(PhoneButtonInfoCopy::Make(reinterpret_cast<PHONEBUTTONINFO*>(words.data()), copy),
                  c.result);
        // A failed Make leaves the copy empty, so nothing partial can reach a request.
        EXPECT_EQ(copy.IsEmpty(), c.result != 0);
        if (c.result != 0) continue;
        // The values read back below are the originals, which shows the request holds its own
        // copy.
        words.assign(words.size(), 0xDEADBEEF);  // the caller's buffer changes after the call
        const auto request = Make<RTSetButtonInfo>(nullptr, 1, 4, std::move(copy));
        ASSERT_NE(request->GetButtonInfo(), nullptr);
        EXPECT_EQ(request->GetButtonInfo()->dwButtonMode, 2u);
        EXPECT_EQ(request->GetButtonInfo()->dwTotalSize, c.totalSize);
    }
    PhoneButtonInfoCopy copy;
    // A null caller pointer is reported as an invalid pointer rather than as a size error.
    EXPECT_EQ(PhoneButtonInfoCopy::Make(nullptr, copy), PHONEERR_INVALPOINTER);
}

// No list from TAPI gives a null pointer, which is distinct from a present but empty list.
TEST(RequestPayloadsTest, AgentGroupListIsAbsentWhenTapiGaveNone) {
    EXPECT_EQ(Make<RTSetAgentGroup>(nullptr, nullptr, 1, std::nullopt)->GetAgentGroupList(),
              nullptr);
    const auto groups = Make<RTSetAgentGroup>(
        nullptr, nullptr, 1, AgentGroupList{{.groupId = {1, 2, 3, 4}, .name = u"Sales"}});
    ASSERT_NE(groups->GetAgentGroupList(), nullptr);
    EXPECT_EQ(groups->GetAgentGroupList()->at(0).name, u"Sales");
}

}  // namespace
