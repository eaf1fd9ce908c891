// The command-line host driving a provider by script: call names for calls the host makes and
// calls the provider announces, callbacks printed as they arrive, waits that consume callbacks
// in order, and failures counted, both in process and through the tapi-host program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tapi/host/TapiHost.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedMachineRoot.h"
#include "tools/tapi-host/CommandRunner.h"
#include "tools/tapi-host/HostSession.h"
#include "tools/tapi-host/Output.h"

namespace {

constexpr const char* kProviderFile = "scripted.tsp";
constexpr const char* kLineSideProviderFile = "lineside.tsp";

// Everything the host printed, read back from a temporary file.
class CapturedOutput {
public:
    CapturedOutput() : file_(std::tmpfile()), output_(file_) {}
    ~CapturedOutput() { std::fclose(file_); }
    hostcli::Output& Sink() { return output_; }
    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
            text.append(buffer, got);
        }
        return text;
    }

private:
    std::FILE* file_;
    hostcli::Output output_;
};

class HostScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_symlink(SCRIPTED_PROVIDER_PATH,
                                        machine_.SystemDirectory() / kProviderFile);
        std::filesystem::create_symlink(LINE_SIDE_PROVIDER_PATH,
                                        machine_.SystemDirectory() / kLineSideProviderFile);
    }

    struct Run {
        hostcli::RunSummary summary;
        std::string text;
    };

    Run RunScript(const std::string& script, const char* provider = kProviderFile) {
        CapturedOutput captured;
        std::string error;
        auto host = tapi::TapiHost::Load(provider, &error);
        EXPECT_NE(host, nullptr) << error;
        if (!host) return {};
        Run run;
        {
            hostcli::HostSession session(*host, captured.Sink(), {});
            EXPECT_TRUE(session.Start());
            std::istringstream input(script);
            run.summary = hostcli::RunCommands(input, session, captured.Sink(),
                                               hostcli::InputMode::kScript);
        }
        run.text = captured.Text();
        return run;
    }

    vxtest::ScopedMachineRoot machine_;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every line of `expected` is in `text`, in that order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& expected) {
    std::size_t from = 0;
    for (const std::string& line : expected) {
        SCOPED_TRACE(line);
        const std::size_t at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << text;
        from = at;
    }
}

// Every line of `expected` is in `text`, in any order (the provider's callbacks print on the
// host's own thread, so they may come before or after the line of the command that caused them).
void ExpectAll(const std::string& text, const std::vector<std::string>& expected) {
    for (const std::string& line : expected) {
        EXPECT_TRUE(Contains(text, line)) << line << "\n" << text;
    }
}

TEST_F(HostScriptTest, NamesCallsAndFollowsTheirStatesThroughAScript) {
    const Run run = RunScript(R"(# an incoming call, answered; an outgoing one, held and dropped
open line0
wait LINE_NEWCALL 5000
wait LINE_CALLSTATE OFFERING call1 5000
answer call1
wait COMPLETION 1 5000
wait LINE_CALLSTATE CONNECTED call1 5000
makecall 0 201
wait LINE_CALLSTATE CONNECTED call2 5000
hold call2
wait LINE_CALLSTATE ONHOLD call2 5000
callstatus call2
drop call2
wait LINE_CALLSTATE IDLE call2 5000
quit
echo not reached
)");
    EXPECT_EQ(run.summary.failed, 0u) << run.text;
    EXPECT_TRUE(run.summary.quit);
    EXPECT_EQ(run.summary.commands, 14u);
    const std::vector<std::string> expected = {
        "> open line0",
        "open line0: ok",
        "[line0 call1 new]",
        "[line0 call1 OFFERING]",
        "answer call1: request 1",
        "wait: matched completion request=1 result=0 [answer call1]",
        "> makecall 0 201",
        "[line0 call2 DIALING]",
        "[line0 call2 CONNECTED]",
        "callstatus call2: state ONHOLD",
        "[line0 call2 IDLE]",
        "close line0: ok",
        "shutdown provider 1: result 0",
    };
    ExpectInOrder(run.text, expected);
    // The callbacks print as they come, so the request line may follow the first states.
    EXPECT_TRUE(Contains(run.text, "makecall line0 201 (call2): request 2")) << run.text;
    EXPECT_FALSE(Contains(run.text, "not reached"));
}

// A closed call is gone from the host: its name, its requests and its callbacks, so waits no
// longer match what it left unconsumed and a long run does not grow per call; `forget` drops
// every callback so far, a line's own too.
TEST_F(HostScriptTest, AClosedCallIsForgottenWithItsCallbacks) {
    const Run run = RunScript(R"(open line0
wait LINE_CALLSTATE OFFERING call1 5000
makecall 0 201
wait LINE_CALLSTATE CONNECTED call2 5000
drop call2
wait LINE_CALLSTATE IDLE call2 5000
wait COMPLETION 2 5000
closecall call2
calls
callstatus call2
closecall call2
wait LINE_CALLSTATE DIALING 200
wait COMPLETION 200
callstatus call1
makecall 0 202
wait LINE_CALLSTATE CONNECTED call3 5000
forget
wait LINE_NEWCALL 200
quit
)");
    // The five failures: the closed call's name, twice, its unconsumed DIALING and makecall
    // completion, which a host that kept them would still match, and call1's LINE_NEWCALL after
    // every callback was forgotten.
    EXPECT_EQ(run.summary.failed, 5u) << run.text;
    const std::vector<std::string> expected = {
        "closecall call2: ok",
        "calls: call1 on line0",
        "error: no call named call2",
        "error: no call named call2",
        "error: wait: nothing matched within 200 ms",
        "error: wait: nothing matched within 200 ms",
        "callstatus call1: state OFFERING",
        "[line0 call3 CONNECTED]",
        "forget: ok",
        "error: wait: nothing matched within 200 ms",
    };
    ExpectInOrder(run.text, expected);
    EXPECT_FALSE(Contains(run.text, "calls: call2")) << run.text;
}

TEST_F(HostScriptTest, MediaMonitoringIsAskedForAndTheMediaEventsPrintByName) {
    // The call the provider offers at open is call1 (waited for, since it comes from the
    // provider's own thread and could otherwise be named after a call the script makes).
    const Run run = RunScript(R"(open line0
wait LINE_CALLSTATE OFFERING call1 5000
monitormedia call1 DATAMODEM G3FAX
wait LINE_GENERATE call1 5000
monitormedia call1 FAX
quit
)");
    EXPECT_EQ(run.summary.failed, 1u) << run.text;
    // The pump's thread prints the events the request causes, so they may come before or after
    // the command's own line; the wait for the last one orders them before the second command.
    EXPECT_TRUE(Contains(run.text, "monitormedia call1: DATAMODEM|G3FAX")) << run.text;
    const std::vector<std::string> expected = {
        "LINE_MONITORMEDIA",
        "[line0 call1 media DATAMODEM|G3FAX]",
        "[line0 call1 digit 5 DTMF]",
        "[line0 call1 tone list 7 app 0x000000A1]",
        "[line0 call1 gathered TERMDIGIT id 3]",
        "[line0 call1 generated DONE id 4]",
        "error: not a media mode: FAX",
    };
    ExpectInOrder(run.text, expected);
}

TEST_F(HostScriptTest, FailedCommandsAreReportedAndCountedAndTheRunGoesOn) {
    struct Case {
        const char* script;
        std::size_t failed;
        const char* printed;
    };
    const Case cases[] = {
        {"open 0\nmakecall 0 fail\n", 1, "LINEERR_INVALADDRESS"},
        {"open 0\nwait LINE_CALLSTATE BUSY 50\n", 1, "error: wait: nothing matched within 50 ms"},
        // Each callback satisfies one wait: there is one OFFERING only.
        {"open 0\nwait LINE_CALLSTATE OFFERING 5000\nwait LINE_CALLSTATE OFFERING 100\n", 1,
         "wait: matched LINE_CALLSTATE"},
        {"answer call9\n", 1, "error: no call named call9"},
        {"closecall call9\n", 1, "error: no call named call9"},
        {"makecall 0 201\n", 1, "error: line0 is not open (open 0)"},
        {"open 7\n", 1, "error: line7 is not a negotiated line of the provider"},
        {"wait LINE_NOSUCH 10\n", 1, "error: not an event: LINE_NOSUCH"},
        {"wait LINE_CALLSTATE SOMEWHERE 10\n", 1, "error: not a filter of LINE_CALLSTATE"},
        {"sleep soon\n", 1, "error: not a duration in ms: soon"},
        {"frobnicate\nopen 0\n", 1, "error: unknown command frobnicate"},
        {"echo \"two words\n", 1, "error: unterminated quote"},
        {"open\n", 1, "error: usage: open LINE"},
        // A call whose makecall failed later says so rather than showing its stale handle.
        {"open 0\nwait LINE_NEWCALL 5000\nmakecall 0 late-fail\nwait COMPLETION 1 5000\n"
         "callstatus call2\n",
         1, "error: call2 was never placed: makecall call2 failed with LINEERR_OPERATIONFAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const Run run = RunScript(c.script);
        EXPECT_EQ(run.summary.failed, c.failed) << run.text;
        EXPECT_TRUE(Contains(run.text, c.printed)) << run.text;
        EXPECT_TRUE(Contains(run.text, "shutdown provider 1: result 0")) << run.text;
    }
}

// The framework's line side through its own provider library: every further framework
// function the host drives, and the events it prints for them.
TEST_F(HostScriptTest, DrivesTheLineSideAndPrintsItsEvents) {
    const Run run = RunScript(R"(open line0
setterminal line0 0 0x2 on
wait COMPLETION 1 5000
status line0
forward line0 all UNCOND 201
wait COMPLETION 2 5000
addressstatus line0 address0
makecall line0 555
wait LINE_CALLSTATE BUSY call1 5000
completecall call1 CAMPON
wait COMPLETION 4 5000
status line0
uncompletecall line0 99
makecall line0 300
wait LINE_CALLSTATE CONNECTED call2 5000
setupconference call2 3
wait COMPLETION 7 5000
setuptransfer call2
wait COMPLETION 8 5000
mediacontrol line0 digit:5:2:0x10 callstate:0x400:0x20
mediacontrol line0 digit:*:1:0x10
dialogdata dialog1 0102
dialogdata line0 030311AB00000000
devspecific line0 00
quit
)",
                              kLineSideProviderFile);
    const std::vector<std::string> expected = {
        "< LINE_CREATEDIALOGINSTANCE",
        "[dialog1 new]",
        "setterminal line0 terminal 0 0x00000002 on: request 1",
        "[line0 TERMINALS]",
        "status line0: completions 0, available media modes 0x00000006, terminal modes "
        "0x00000003",
        "forward line0 all 201: request 2",
        "< LINE_ADDRESSSTATE",
        "addressstatus line0 address0: forward entries 1",
        "addressstatus line0 address0: forward mode 0x00000001 to \"201\"",
        "[line0 call1 BUSY]",
        "completecall call1: request 4, completion id ",
        "[line0 NUMCOMPLETIONS]",
        "status line0: completions 1",
        "error: uncompletecall line0 99: LINEERR_INVALCOMPLETIONID",
        "[line0 call2 CONNECTED]",
        "setupconference call2 (call3, call4): request 7",
        "setuptransfer call2 (call5): request 8",
        "mediacontrol line0: ok",
        "error: mediacontrol line0: LINEERR_INVALDIGITLIST",
        "data=0102 [dialog1]",
        "dialogdata line0: ok, block 040311AB01000100",
        "error: devspecific line0: LINEERR_OPERATIONFAILED",
        "shutdown provider 1: result 0",
    };
    ExpectAll(run.text, expected);
    EXPECT_EQ(run.summary.failed, 3u) << run.text;
}

// Digits, tones, park and unpark on a call of the framework's own provider, whose line hears
// what it generates: the gatherings end on a termination digit and on a full buffer, the
// monitored digits and the one matching tone are reported, and a parked call comes back.
TEST_F(HostScriptTest, DigitsTonesAndParkOfTheFrameworkPrintTheirEvents) {
    const Run run = RunScript(R"(help
open line0
makecall line0 300
wait LINE_CALLSTATE CONNECTED call1 5000
monitordigits call1 DTMF
gatherdigits call1 DTMF 5 *#
generatedigits call1 DTMF 12#
wait LINE_GATHERDIGITS call1 5000
gathered call1
wait LINE_GENERATE call1 5000
monitortones call1 7 0xA1:0:440:480 0xA2:0:350
generatetone call1 CUSTOM 100 440 480:100:100
wait LINE_MONITORTONE call1 5000
wait LINE_GENERATE call1 5000
gatherdigits call1 DTMF 2 - 20000 20000
generatedigits call1 DTMF 987
wait LINE_GATHERDIGITS call1 5000
gathered call1
wait LINE_GENERATE call1 5000
monitortones call1 7
monitordigits call1 none
park call1 nondirected
wait LINE_CALLSTATE IDLE call1 5000
parked call1
unpark line0 7001
wait LINE_CALLSTATE CONNECTED call2 5000
park call2 nondirected 24
wait LINE_CALLSTATE IDLE call2 5000
parked call2
unpark line0 address0 7001
wait LINE_CALLSTATE CONNECTED call3 5000
park call3 8002
wait LINE_CALLSTATE IDLE call3 5000
quit
)",
                              kLineSideProviderFile);
    EXPECT_EQ(run.summary.failed, 0u) << run.text;
    const std::vector<std::string> expected = {
        "  gatherdigits CALL cancel | CALL MODES COUNT [TERMDIGITS|- [FIRST_MS INTER_MS]]",
        "  monitortones CALL LIST_ID [APP:MS:F1[:F2[:F3]]...]",
        "  unpark LINE [addressN] NUMBER",
        "monitordigits call1: DTMF",
        "gatherdigits call1: id 1",
        "generatedigits call1 12#: id 2",
        "[line0 call1 digit 1 DTMF]",
        "[line0 call1 digit 2 DTMF]",
        "[line0 call1 digit # DTMF]",
        "[line0 call1 gathered TERMDIGIT id 1]",
        "gathered call1: \"12#\"",
        "[line0 call1 generated DONE id 2]",
        "monitortones call1 list 7: 2 tone(s)",
        "generatetone call1: id 3",
        "[line0 call1 tone list 7 app 0x000000A1]",
        "[line0 call1 generated DONE id 3]",
        "gatherdigits call1: id 4",
        "[line0 call1 gathered BUFFERFULL id 4]",
        "gathered call1: \"98\"",
        // Monitored digits are reported past the end of the gathering.
        "[line0 call1 generated DONE id 5]",
        "monitortones call1 list 7: 0 tone(s)",
        "monitordigits call1: none",
        "[line0 call1 IDLE]",
        "parked call1: \"7001\", used 34 of 256 bytes",
        "[line0 call2 CONNECTED]",
        // A VARSTRING of its fixed part only: the address is not written, its size is told.
        "parked call2: no address, needs 34 bytes of 24",
        "[line0 call3 CONNECTED]",
        "park call3 at 8002: request",
        "[line0 call3 IDLE]",
        "shutdown provider 1: result 0",
    };
    ExpectAll(run.text, expected);
    EXPECT_TRUE(Contains(run.text, "[line0 call1 digit 7 DTMF]")) << run.text;
    // Only the tone whose frequencies were all generated is heard.
    EXPECT_FALSE(Contains(run.text, "app 0x000000A2")) << run.text;
    ExpectInOrder(run.text, {"[line0 call1 digit # DTMF]", "[line0 call1 gathered TERMDIGIT id 1]",
                             "[line0 call1 generated DONE id 2]"});
}

// What the call's operations refuse, each on a fresh connected call, with TAPI's error.
TEST_F(HostScriptTest, DigitToneAndParkCommandsPrintWhatTheFrameworkRefuses) {
    struct Case {
        const char* command;
        const char* printed;
    };
    const Case cases[] = {
        {"gatherdigits call1 PULSE 3 *", "gatherdigits call1: LINEERR_INVALDIGITS"},
        {"gatherdigits call1 DTMF 3 - 100 0", "gatherdigits call1: LINEERR_INVALTIMEOUT"},
        {"gatherdigits call1 DTMFEND 3", "gatherdigits call1: LINEERR_INVALDIGITMODE"},
        {"generatedigits call1 DTMFEND 12", "generatedigits call1 12: LINEERR_INVALDIGITMODE"},
        {"generatetone call1 BILLING 100", "generatetone call1: LINEERR_INVALTONEMODE"},
        {"generatetone call1 CUSTOM 100 1 2 3 4", "generatetone call1: LINEERR_INVALTONE"},
        {"monitordigits call1 DTMFEND", "monitordigits call1: LINEERR_INVALDIGITMODE"},
        {"monitortones call1 9", "monitortones call1 list 9: LINEERR_INVALTONELIST"},
        {"monitortones call1 7 1:0:1:2:3", "monitortones call1 list 7: LINEERR_INVALTONE"},
        {"monitortones call1 7 1:0:1 2:0:1 3:0:1", "monitortones call1 list 7: LINEERR_INVALTONE"},
        {"park call1 nondirected 20", "park call1 nondirected: LINEERR_STRUCTURETOOSMALL"},
        {"unpark line0 address3 7001", "unpark line0 7001 (call2): LINEERR_INVALADDRESSID"},
        {"unpark line0 \"\"", "unpark line0  (call2): LINEERR_INVALADDRESS"},
        // An IDLE call offers none of them.
        {"park call1 8002\nwait LINE_CALLSTATE IDLE call1 5000\ngeneratedigits call1 DTMF 1",
         "generatedigits call1 1: LINEERR_OPERATIONUNAVAIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Run run = RunScript(std::string("open line0\nmakecall line0 300\n"
                                              "wait LINE_CALLSTATE CONNECTED call1 5000\n") +
                                      c.command + "\n",
                                  kLineSideProviderFile);
        EXPECT_EQ(run.summary.failed, 1u) << run.text;
        EXPECT_TRUE(Contains(run.text, std::string("error: ") + c.printed)) << run.text;
    }
}

TEST_F(HostScriptTest, LineSideCommandsSayWhatTheProviderDoesNotExport) {
    const Run run = RunScript(
        "open 0\nforward line0 all UNCOND 201\nsetterminal 0 0 1 on\nunpark 0 7001\n");
    EXPECT_TRUE(Contains(run.text, "error: the provider does not export TSPI_lineForward"))
        << run.text;
    EXPECT_TRUE(Contains(run.text, "error: the provider does not export TSPI_lineSetTerminal"))
        << run.text;
    EXPECT_TRUE(Contains(run.text, "error: the provider does not export TSPI_lineUnpark"))
        << run.text;
    EXPECT_EQ(run.summary.failed, 3u);
}

// The program itself: the script option, the exit status and the argument checks.
TEST_F(HostScriptTest, TheProgramRunsAScriptFileAndReportsFailuresInItsExitStatus) {
    struct Case {
        const char* script;       // written to a file and given with --script; null: none
        const char* arguments;    // further arguments
        int status;
        const char* printed;
    };
    const Case cases[] = {
        {"open 0\nwait LINE_CALLSTATE OFFERING 5000\nquit\n", "", 0, "[line0 call1 OFFERING]"},
        {"open 0\nmakecall 0 fail\n", "", 3, "LINEERR_INVALADDRESS"},
        {nullptr, "--connect pbx.example.com:443=127.0.0.1", 1, "--connect takes"},
        {nullptr, "--script /nonexistent/script", 1, "cannot read"},
        {"quit\n", "--connect pbx.example.com:443=127.0.0.1:4000", 0, "shutdown provider 1"},
        // Help is the usage alone, not an option missing its value.
        {nullptr, "--help", 0, "usage: tapi-host"},
        {nullptr, "help", 0, "usage: tapi-host"},
    };
    const std::filesystem::path script = machine_.Path() / "script.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string command = std::string(VX_TAPI_HOST_TOOL) + " --provider " + kProviderFile +
                              " " + c.arguments;
        if (c.script != nullptr) {
            std::ofstream(script) << c.script;
            command += " --script " + script.string();
        }
        command += " 2>&1 </dev/null";
        const vxtest::ProgramRun run = vxtest::RunProgram(command);
        const std::string& text = run.text;
        EXPECT_EQ(run.status, c.status) << text;
        EXPECT_TRUE(Contains(text, c.printed)) << text;
        EXPECT_FALSE(Contains(text, "needs a value")) << text;
    }
}

}  // namespace
