#include "tests/tapi/ProviderMachine.h"

namespace tapitest {

ProviderMachine::ProviderMachine(const std::string& file_name,
                                 const std::filesystem::path& library) {
    std::filesystem::create_symlink(std::filesystem::absolute(library),
                                    root_.SystemDirectory() / file_name);
}

}  // namespace tapitest
