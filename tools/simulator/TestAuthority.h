// A certificate authority made at run time for tests and the simulator: an EC P-256 key and a
// self-signed CA certificate, and server certificates issued by it for chosen names and dates.
// Made with OpenSSL's C API, so no shell step or stored key is needed; nothing here is secret
// beyond the life of the process.
//
// Immutable after construction: Issue may be called from several threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using EVP_PKEY = struct evp_pkey_st;
using X509 = struct x509_st;

namespace vxsim {

// A server's certificate chain and private key, both PEM.
struct TlsCredentials {
    std::string certificateChainPem;
    std::string privateKeyPem;
};

struct CertificateRequest {
    CertificateRequest() = default;
    explicit CertificateRequest(std::vector<std::string> dns, std::vector<std::string> ips = {},
                                std::chrono::seconds from = std::chrono::hours(-1),
                                std::chrono::seconds until = std::chrono::hours(24))
        : dnsNames(std::move(dns)), ipAddresses(std::move(ips)), notBefore(from), notAfter(until) {}

    std::vector<std::string> dnsNames;     // subjectAltName DNS entries (the first is the CN)
    std::vector<std::string> ipAddresses;  // subjectAltName IP entries
    // Validity relative to now: from `notBefore` to `notAfter` (negative: in the past).
    std::chrono::seconds notBefore = std::chrono::hours(-1);
    std::chrono::seconds notAfter = std::chrono::hours(24);
};

class TestAuthority {
public:
    // Generates the key and the CA certificate (valid from an hour ago for ten days). Throws
    // std::runtime_error when OpenSSL fails.
    explicit TestAuthority(const std::string& commonName = "vxtapi test authority");
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    const std::string& CertificatePem() const { return certificatePem_; }

    // Writes the CA certificate (PEM) to `file`, for SSL_CERT_FILE. False on failure.
    bool WriteCertificateFile(const std::filesystem::path& file) const;

    // A server certificate for `request`, signed by this authority, with its new key. Throws
    // std::runtime_error when OpenSSL fails.
    TlsCredentials Issue(const CertificateRequest& request) const;

private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const;
    };
    struct CertificateDeleter {
        void operator()(X509* certificate) const;
    };

    std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
    std::unique_ptr<X509, CertificateDeleter> certificate_;
    std::string certificatePem_;
};

// The byte widths of r and s in the ECDSA signature of `certificate`; {0, 0} when it has none.
// Every signature the authority makes has both at the full width of its curve (32 bytes).
std::pair<int, int> EcdsaSignatureWidths(const X509* certificate);

}  // namespace vxsim
