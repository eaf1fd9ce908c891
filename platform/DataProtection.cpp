/*
 * Encrypts and decrypts small secrets with AES-256-GCM under one key file in the machine root.
 * ProtectForMachine reads the key or creates it on first use. UnprotectForMachine only reads it,
 * so nothing unprotects before a key exists. The header is fed to GCM as additional data, so a
 * changed header fails the tag check. Key bytes live in self-wiping MachineKey objects, and
 * descriptors and cipher contexts are freed by their owners on every return path.
 */
#include "platform/DataProtection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/MachineRoot.h"

namespace platform {
namespace {

constexpr std::array<BYTE, 5> kHeader = {'V', 'X', 'D', 'P', 1};
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

// The machine key, wiped when it goes.
struct MachineKey {
    std::array<BYTE, kKeyBytes> bytes{};
    MachineKey() = default;
    MachineKey(const MachineKey&) = delete;
    MachineKey& operator=(const MachineKey&) = delete;
    ~MachineKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// A descriptor closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

std::optional<std::filesystem::path> KeyPath() {
    const std::optional<std::filesystem::path> root = MachineRoot();
    if (!root) return std::nullopt;
    return *root / kMachineKeyFileName;
}

// Loops because read may return fewer bytes than asked. An interrupted call is retried, while end
// of file (0) or any other error gives false; WriteExactly mirrors this.
bool ReadExactly(int fd, BYTE* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteExactly(int fd, const BYTE* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// False when the file is missing or not a usable key: a regular file of this user, closed to
// everybody else, of exactly the key's size.
bool ReadKey(const std::filesystem::path& path, MachineKey& key) {
    // O_NOFOLLOW refuses a symbolic link as the last component, and fstat on the open descriptor
    // checks the very file that is then read.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.Get() < 0) return false;
    struct stat status {};
    // (mode & 077) must be zero, so any group or other permission bit makes the key unusable.
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid() || (status.st_mode & 077) != 0 ||
        status.st_size != static_cast<off_t>(kKeyBytes)) {
        return false;
    }
    return ReadExactly(file.Get(), key.bytes.data(), key.bytes.size());
}

// Makes the key file unless another process made it first; either way reads the one in place.
bool CreateKey(const std::filesystem::path& path, MachineKey& key) {
    MachineKey fresh;
    if (RAND_priv_bytes(fresh.bytes.data(), static_cast<int>(fresh.bytes.size())) != 1) {
        return false;
    }
    std::array<BYTE, 8> suffix{};
    if (RAND_bytes(suffix.data(), static_cast<int>(suffix.size())) != 1) return false;
    std::string temporary = path.string() + ".new.";
    // Each random byte adds its low four bits as one hex digit, giving path + ".new." + eight hex
    // digits.
    for (const BYTE byte : suffix) temporary += "0123456789abcdef"[byte & 0xF];
    {
        const FileDescriptor file(
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.Get() < 0) return false;
        const bool written = WriteExactly(file.Get(), fresh.bytes.data(), fresh.bytes.size()) &&
                             fsync(file.Get()) == 0;
        if (!written) {
            unlink(temporary.c_str());
            return false;
        }
    }
    // link() never replaces: the first key linked into place is the machine's.
    const bool linked = link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
    // The temporary goes either way, because a linked key stays reachable under path. On EEXIST,
    // the key read below is the other process's. If that file fails ReadKey's checks, protection
    // fails.
    unlink(temporary.c_str());
    return linked && ReadKey(path, key);
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext() { return {EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free}; }

}  // namespace

std::optional<std::vector<BYTE>> ProtectForMachine(std::span<const BYTE> plain) {
    const std::optional<std::filesystem::path> path = KeyPath();
    MachineKey key;
    if (!path || (!ReadKey(*path, key) && !CreateKey(*path, key))) return std::nullopt;
    // The EVP calls take int lengths, and this bound keeps the int casts of the size from
    // overflowing.
    if (plain.size() > static_cast<std::size_t>(INT32_MAX) - kKeyBytes) return std::nullopt;

    // For example, 10 plain bytes give 5 + 12 + 10 + 16 = 43 bytes: the nonce at offset 5, the
    // ciphertext at 17 and the tag at 27.
    std::vector<BYTE> out(kHeader.size() + kNonceBytes + plain.size() + kTagBytes);
    std::memcpy(out.data(), kHeader.data(), kHeader.size());
    BYTE* nonce = out.data() + kHeader.size();
    BYTE* cipher = nonce + kNonceBytes;
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return std::nullopt;

    const CipherContext context = NewContext();
    int length = 0;
    int finalLength = 0;
    // A null output buffer makes the header additional authenticated data. GCM yields as many
    // ciphertext bytes as plain bytes, so the tag lands at cipher + plain.size().
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) !=
            1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, kHeader.data(),
                          static_cast<int>(kHeader.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher, &length, plain.data(),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            cipher + plain.size()) != 1) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<BYTE>> UnprotectForMachine(std::span<const BYTE> protectedData) {
    constexpr std::size_t kOverhead = kHeader.size() + kNonceBytes + kTagBytes;
    // Size and header are checked before the key file is touched. Anything under the 33 bytes of
    // header, nonce and tag cannot be a block.
    if (protectedData.size() < kOverhead ||
        std::memcmp(protectedData.data(), kHeader.data(), kHeader.size()) != 0 ||
        protectedData.size() - kOverhead > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> path = KeyPath();
    MachineKey key;
    if (!path || !ReadKey(*path, key)) return std::nullopt;

    const BYTE* nonce = protectedData.data() + kHeader.size();
    const BYTE* cipher = nonce + kNonceBytes;
    const std::size_t cipherSize = protectedData.size() - kOverhead;
    std::array<BYTE, kTagBytes> tag{};
    std::memcpy(tag.data(), cipher + cipherSize, tag.size());

    std::vector<BYTE> plain(cipherSize);
    const CipherContext context = NewContext();
    int length = 0;
    int finalLength = 0;
    // The tag must be set before EVP_DecryptFinal_ex, which is where GCM verifies it; the earlier
    // steps succeed even on a forged block.
    const bool opened =
        context &&
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) ==
            1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, kHeader.data(),
                          static_cast<int>(kHeader.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), plain.data(), &length, cipher,
                          static_cast<int>(cipherSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                            tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plain.data() + length, &finalLength) == 1;
    if (!opened) {
        // A failed check still leaves decrypted bytes in plain, so they are wiped first.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace platform
