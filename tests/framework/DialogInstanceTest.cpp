// A line's dialog instances: made through TAPI's LINE_CREATEDIALOGINSTANCE, data both ways
// (LINE_SENDDIALOGINSTANCEDATA to the dialog, TSPI_providerGenericDialogData from it), freed by
// TAPI, and safe when TAPI frees one while data is on its way to it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/framework/LineSideFixture.h"

namespace vxtest {
namespace {

class DialogInstanceTest : public LineSideTest {
protected:
    // Every test begins after StartAndOpen, so TheLine() and the recorder are ready.
    void SetUp() override { StartAndOpen(); }

    // The LINE_CREATEDIALOGINSTANCE TAPI answered for `instance`.
    std::vector<tapi::HostEvent> CreateEvents() const {
        // Collects every LINE_CREATEDIALOGINSTANCE seen so far, in recorded order. Events for all
        // instances are collected, not just one, and callers pick the instance by index.
        std::vector<tapi::HostEvent> found;
        for (const tapi::HostEvent& event : recorder_.Events()) {
            if (event.kind == tapi::CallbackKind::LineCreate &&
                event.message == LINE_CREATEDIALOGINSTANCE) {
                found.push_back(event);
            }
        }
        return found;
    }
    std::vector<tapi::HostEvent> DataEvents() const {
        // Matches the message alone, whatever the callback kind.
        std::vector<tapi::HostEvent> found;
        for (const tapi::HostEvent& event : recorder_.Events()) {
            if (event.message == LINE_SENDDIALOGINSTANCEDATA) found.push_back(event);
        }
        return found;
    }
    // The block is passed as an instance handle typed TUISPIDLL_OBJECT_DIALOGINSTANCE. size picks
    // how many of its eight bytes go, and the tests use 8 and 4.
    static LONG DataFromDialog(HDRVDIALOGINSTANCE instance, DWORD size) {
        BYTE block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        return TSPI_providerGenericDialogData(reinterpret_cast<DWORD_PTR>(instance),
                                              TUISPIDLL_OBJECT_DIALOGINSTANCE, block, size);
    }
};

TEST_F(DialogInstanceTest, CreateSendBothWaysAndFree) {
    const char params[] = "open";
    // sizeof counts the terminating null, so five bytes of parameters go with id 31.
    const HDRVDIALOGINSTANCE instance =
        TheLine()->CreateDialogInstance(31, params, sizeof params);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(TheLine()->GetDialogInstanceCount(), 1u);
    const std::vector<tapi::HostEvent> created = CreateEvents();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].dialog_instance, instance);
    // The create event names the line by the device's provider handle.
    EXPECT_EQ(created[0].line, reinterpret_cast<HTAPILINE>(device_->GetProviderHandle()));
    const HTAPIDIALOGINSTANCE tapiHandle = created[0].new_dialog_instance;
    ASSERT_NE(tapiHandle, HTAPIDIALOGINSTANCE{});

    // To the dialog: the event names TAPI's handle for it and carries the data.
    const BYTE data[] = {0xCA, 0xFE};
    EXPECT_TRUE(TheLine()->SendDialogInstanceData(instance, data, sizeof data));
    std::vector<tapi::HostEvent> sent = DataEvents();
    ASSERT_EQ(sent.size(), 1u);
    // On the way to the dialog, the event's line field holds TAPI's handle for the dialog
    // instance, not the line's.
    EXPECT_EQ(sent[0].line, reinterpret_cast<HTAPILINE>(tapiHandle));
    EXPECT_EQ(sent[0].param3, 0u);
    EXPECT_EQ(sent[0].data, (std::vector<unsigned char>{0xCA, 0xFE}));
    // From the dialog: the instance's line accepts it.
    EXPECT_EQ(DataFromDialog(instance, 8), 0);
    EXPECT_EQ(DataFromDialog(instance, 4), 0);

    // Freed by TAPI: data either way is refused. Freeing answers 0 whatever it is given (an
    // instance already freed, a line's handle) and frees only the instance named.
    EXPECT_EQ(TSPI_providerFreeDialogInstance(instance), 0);
    EXPECT_EQ(TheLine()->GetDialogInstanceCount(), 0u);
    EXPECT_EQ(DataFromDialog(instance, 8), LINEERR_INVALPARAM);
    EXPECT_FALSE(TheLine()->SendDialogInstanceData(instance, data, sizeof data));
    // The refused send raised no event, so the count stays at the one earlier send.
    EXPECT_EQ(DataEvents().size(), 1u);
    // A second live instance shows that freeing unknown handles leaves it alone: the count stays 1
    // after the loop.
    const HDRVDIALOGINSTANCE other = TheLine()->CreateDialogInstance(34, nullptr, 0);
    ASSERT_NE(other, nullptr);
    for (const HDRVDIALOGINSTANCE unknown :
         {instance, reinterpret_cast<HDRVDIALOGINSTANCE>(handle_), HDRVDIALOGINSTANCE{}}) {
        EXPECT_EQ(TSPI_providerFreeDialogInstance(unknown), 0);
    }
    EXPECT_EQ(TheLine()->GetDialogInstanceCount(), 1u);
    EXPECT_EQ(TSPI_providerFreeDialogInstance(other), 0);
    EXPECT_EQ(TheLine()->GetDialogInstanceCount(), 0u);
    // With no instances left, a line's handle is refused as a dialog instance too.
    EXPECT_EQ(DataFromDialog(reinterpret_cast<HDRVDIALOGINSTANCE>(handle_), 8),
              LINEERR_INVALPARAM);
}

TEST_F(DialogInstanceTest, TheLineTellsItsOpenInstancesWhenItGoes) {
    const HDRVDIALOGINSTANCE kept = TheLine()->CreateDialogInstance(32, nullptr, 0);
    const HDRVDIALOGINSTANCE freed = TheLine()->CreateDialogInstance(33, nullptr, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(freed, nullptr);
    const std::vector<tapi::HostEvent> created = CreateEvents();
    ASSERT_EQ(created.size(), 2u);
    ASSERT_EQ(TSPI_providerFreeDialogInstance(freed), 0);
    // Shutting down while kept is still open sends that instance one LINE_SENDDIALOGINSTANCEDATA
    // with no data, then refuses data from it.
    ASSERT_EQ(Shutdown(), 0);
    const std::vector<tapi::HostEvent> sent = DataEvents();
    ASSERT_EQ(sent.size(), 1u) << "only the instance still open hears of it";
    // created[0] is kept, because events are recorded in creation order.
    EXPECT_EQ(sent[0].line, reinterpret_cast<HTAPILINE>(static_cast<DWORD_PTR>(created[0].new_dialog_instance)));
    EXPECT_TRUE(sent[0].data.empty());
    EXPECT_EQ(DataFromDialog(kept, 8), LINEERR_INVALPARAM);
}

TEST_F(DialogInstanceTest, DataRacingTheFreeOfItsInstanceIsRefusedOrTaken) {
    // Fifty rounds vary how the sender's calls interleave with the free.
    for (int round = 0; round < 50; ++round) {
        const HDRVDIALOGINSTANCE instance = TheLine()->CreateDialogInstance(40, nullptr, 0);
        ASSERT_NE(instance, nullptr);
        std::atomic<bool> go{false};
        std::atomic<int> refused{0};
        // The sender spins on go so that it starts as close as possible to the free on the main
        // thread.
        std::thread sender([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 20; ++i) {
                // Before the free a call is taken (0); after it the call is refused with
                // LINEERR_INVALPARAM; no other answer is accepted.
                const LONG result = DataFromDialog(instance, 8);
                if (result != 0) {
                    EXPECT_EQ(result, LINEERR_INVALPARAM);
                    refused.fetch_add(1);
                }
                // The send's result is ignored, since success and refusal are both allowed while
                // the free races it.
                TheLine()->SendDialogInstanceData(instance, "x", 1);
            }
        });
        go.store(true);
        EXPECT_EQ(TSPI_providerFreeDialogInstance(instance), 0);
        sender.join();
        // After join the free has completed, so refusal is certain.
        EXPECT_EQ(DataFromDialog(instance, 8), LINEERR_INVALPARAM);
    }
    EXPECT_EQ(TheLine()->GetDialogInstanceCount(), 0u);
}

}  // namespace
}  // namespace vxtest
