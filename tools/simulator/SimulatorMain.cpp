// telephone-server-simulator: runs the simulator until quit, an interrupt or a termination.
//
//   telephone-server-simulator --user alice:secret [--user bob:pw] [--server-name NAME]
//                              [--address 127.0.0.1] [--port 0] [--ca-file PATH]
//
// Prints the port it listens on, the file holding the test authority's certificate and the
// users with their extensions (from 100 on, in the order given); point SSL_CERT_FILE at the
// file and map the server name's port 443 to the printed port in the hosting process
// (platform::net::ConnectionMap). Then reads commands from standard input (help lists them):
// ring a user from a number, answer, hold and hang up a channel, drop the session (once or
// every few seconds). Every client request and every channel event sent is printed as one line.
// At the end of standard input it keeps running until interrupted.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tools/simsession/CallControl.h"
#include "tools/simsession/ChannelModel.h"
#include "tools/simulator/SimulatorConsole.h"
#include "tools/simulator/TelephoneServerSimulator.h"
#include "tools/simulator/TestAuthority.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

extern "C" void RequestStop(int) { stop_requested = 1; }

int Usage() {
    std::cerr << "usage: telephone-server-simulator --user NAME:PASSWORD [--user ...]\n"
                 "       [--server-name NAME] [--address ADDRESS] [--port PORT] [--ca-file PATH]\n";
    return 2;
}

// Whole lines to standard output from the console and the sessions' I/O thread.
void PrintLine(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << line << std::endl;
}

// Reads standard input line by line, waking up often enough to see a stop request; false at
// the end of the input or on a stop.
bool ReadLine(std::string& pending, std::string& line) {
    for (;;) {
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        if (stop_requested) return false;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, /*timeout_ms=*/200) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            if (pending.empty()) return false;
            line.swap(pending);
            pending.clear();
            return true;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

void WaitForStop() {
    while (!stop_requested) usleep(/*usec=*/200000);
}

}  // namespace

int main(int argc, char** argv) {
    vxsim::TelephoneServerSimulator::Options options;
    std::string serverName = "pbx.korvex.test";
    std::filesystem::path caFile = std::filesystem::temp_directory_path() /
                                   ("vxtapi-simulator-ca-" + std::to_string(getpid()) + ".pem");
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (option == "--user") {
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos || colon == 0) return Usage();
            options.users.push_back({value.substr(0, colon), value.substr(colon + 1)});
        } else if (option == "--server-name") {
            serverName = value;
        } else if (option == "--address") {
            options.listenAddress = value;
        } else if (option == "--port") {
            options.port = static_cast<std::uint16_t>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (option == "--ca-file") {
            caFile = value;
        } else {
            return Usage();
        }
    }
    if (options.users.empty()) return Usage();

    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    try {
        const vxsim::TestAuthority authority;
        if (!authority.WriteCertificateFile(caFile)) {
            std::cerr << "cannot write " << caFile << "\n";
            return 1;
        }
        options.credentials =
            authority.Issue(vxsim::CertificateRequest({serverName}, {options.listenAddress}));
        options.wsUrl = "wss://" + serverName + "/ws";
        // The users of the WebSocket side: every user, with extensions from 100 on.
        std::vector<vxsim::DirectoryUser> directory;
        std::vector<vxsim::ModelUser> modelUsers;
        for (const auto& user : options.users) {
            const std::string extension = std::to_string(100 + directory.size());
            directory.push_back({user.name, user.name, extension});
            modelUsers.push_back({user.name, user.name, extension});
        }
        auto model = std::make_shared<vxsim::ChannelModel>(modelUsers);
        vxsim::TelephoneServerSimulator simulator(std::move(options));
        vxsim::WebSocketSessions& sessions = simulator.Sessions();
        sessions.SetUsers(directory);
        sessions.SetChannelModel(model);
        sessions.SetRequestObserver([](const vxsim::RecordedClientMessage& record) {
            PrintLine("request " + record.message.ShortDebugString());
        });
        PrintLine("server-name " + serverName);
        PrintLine("address " + simulator.LocalEndpoint().address);
        PrintLine("port " + std::to_string(simulator.Port()));
        PrintLine("ca-file " + caFile.string());
        for (const auto& user : modelUsers) PrintLine("user " + user.userName + " " + user.extension);
        PrintLine("ready");

        vxsim::SimulatorConsole console(*model, sessions, PrintLine);
        std::string pending;
        std::string line;
        bool quit = false;
        while (!quit && ReadLine(pending, line)) quit = !console.Execute(line);
        if (!quit) WaitForStop();
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    std::filesystem::remove(caFile);
    return 0;
}
