// telephone-server-simulator: runs the simulator until interrupted.
//
//   telephone-server-simulator --user alice:secret [--user bob:pw] [--server-name NAME]
//                              [--address 127.0.0.1] [--port 0] [--ca-file PATH]
//
// Prints the port it listens on and the file holding the test authority's certificate; point
// SSL_CERT_FILE at that file and map the server name's port 443 to the printed port in the
// hosting process (platform::net::ConnectionMap).

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/simulator/TelephoneServerSimulator.h"
#include "tools/simulator/TestAuthority.h"

namespace {

int Usage() {
    std::cerr << "usage: telephone-server-simulator --user NAME:PASSWORD [--user ...]\n"
                 "       [--server-name NAME] [--address ADDRESS] [--port PORT] [--ca-file PATH]\n";
    return 2;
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
            if (colon == std::string::npos) return Usage();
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

    // SIGINT and SIGTERM are waited for, not handled, so the simulator shuts down in order.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        const vxsim::TestAuthority authority;
        if (!authority.WriteCertificateFile(caFile)) {
            std::cerr << "cannot write " << caFile << "\n";
            return 1;
        }
        options.credentials =
            authority.Issue(vxsim::CertificateRequest({serverName}, {options.listenAddress}));
        options.wsUrl = "wss://" + serverName + "/ws";
        // The user list of the WebSocket side: every user, with extensions from 100 on.
        std::vector<vxsim::DirectoryUser> directory;
        for (const auto& user : options.users) {
            directory.push_back(
                {user.name, user.name, std::to_string(100 + directory.size())});
        }
        vxsim::TelephoneServerSimulator simulator(std::move(options));
        simulator.Sessions().SetUsers(std::move(directory));
        std::cout << "server-name " << serverName << "\n"
                  << "address " << simulator.LocalEndpoint().address << "\n"
                  << "port " << simulator.Port() << "\n"
                  << "ca-file " << caFile.string() << "\n"
                  << std::flush;
        int received = 0;
        sigwait(&signals, &received);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    std::filesystem::remove(caFile);
    return 0;
}
