// The parts of platform::Module that are the same on every system: its lifetime and the names
// it exports.
#include "platform/Module.h"

#include <utility>

namespace platform {

Module::Module(void* handle, std::filesystem::path path)
    : handle_(handle), path_(std::move(path)) {}

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) Release(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

Module::~Module() {
    if (handle_ != nullptr) Release(handle_);
}

std::vector<std::string> Module::ExportedNames(std::span<const std::string_view> names) const {
    std::vector<std::string> exported;
    for (std::string_view name : names) {
        std::string text(name);
        if (Exports(text.c_str())) exported.push_back(std::move(text));
    }
    return exported;
}

}  // namespace platform
