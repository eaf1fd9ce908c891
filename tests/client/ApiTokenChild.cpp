// Test helper: writes or reads the api token from a process of its own.
//   client_token_child write <id> <count>  writes <count> tokens whose lengths vary (20 to 2000)
//   client_token_child read <count>        reads <count> times; exits 1 at the first empty token
// The machine root comes from the environment.

#include <cstdlib>
#include <string>

#include "client/ApiTokenStore.h"
#include "client/RegistryPaths.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "write" && argc == 4) {
        const int id = std::atoi(argv[2]);
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            const std::size_t length = 20 + static_cast<std::size_t>((i * 7 + id * 13) % 100) * 20;
            if (!korvex::WriteApiToken(std::string(length, static_cast<char>('a' + id)))) return 3;
        }
        return 0;
    }
    if (mode == "read" && argc == 3) {
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count; ++i) {
            if (korvex::ReadApiToken(korvex::kTelephonyTokenKeyPath).empty()) return 1;
        }
        return 0;
    }
    return 2;
}
