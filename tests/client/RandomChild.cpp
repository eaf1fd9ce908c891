// Test helper: prints the first eight raw draws of the main thread's random engine, in decimal,
// separated by blanks.
#include <cstdio>

#include "client/Random.h"

int main() {
    std::mt19937& engine = korvex::ThreadRandomEngine();
    for (int i = 0; i < 8; ++i) std::printf("%u ", static_cast<unsigned>(engine()));
    std::printf("\n");
    return 0;
}
