/*
 * Builds a throwaway certificate authority with OpenSSL. The constructor makes a P-256 key and a
 * self-signed CA certificate, valid from an hour ago to ten days ahead. Issue makes a fresh key
 * and a server certificate signed by that CA, carrying the request's DNS and IP names. Every
 * OpenSSL failure passes through Check and becomes std::runtime_error.
 */
#include "tools/simulator/TestAuthority.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace vxsim {
namespace {

// Owns a BIO so that the memory buffer is freed on every path, including when Check throws.
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test authority: ") + what);
}

std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> NewKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    Check(key != nullptr, "key generation");
    return {key, EVP_PKEY_free};
}

std::string ToPem(X509* certificate) {
    Bio bio(BIO_new(BIO_s_mem()));
    Check(bio && PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM of a certificate");
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied into the string
    // before bio frees it.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string ToPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    Check(
        bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM of a key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void SetName(X509_NAME* name, const std::string& commonName) {
    Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                     -1, 0) == 1,
          "name");
}

void AddExtension(X509* certificate, X509V3_CTX& context, int nid, const std::string& value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Check(extension != nullptr, "extension");
    const int added = X509_add_ext(certificate, extension, -1);
    // The certificate keeps its own copy of the extension, so the local one is freed before the
    // result is checked and is not leaked if Check throws.
    X509_EXTENSION_free(extension);
    Check(added == 1, "adding an extension");
}

// A certificate with a random serial, `subject` as CN and the validity relative to now.
std::unique_ptr<X509, void (*)(X509*)> NewCertificate(const std::string& subject, EVP_PKEY* key,
                                                      std::chrono::seconds notBefore,
                                                      std::chrono::seconds notAfter) {
    std::unique_ptr<X509, void (*)(X509*)> certificate(X509_new(), X509_free);
    Check(certificate != nullptr, "certificate");
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    Check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the 128-bit serial positive, because a DER integer with its high
    // bit set reads as negative.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    Check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get())),
          "serial");
    BN_free(number);
    // The offsets are seconds from now and may be negative: the CA's -1 hour puts notBefore 3600
    // seconds in the past.
    Check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), notBefore.count()) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(certificate.get()), notAfter.count()) != nullptr,
          "validity");
    SetName(X509_get_subject_name(certificate.get()), subject);
    Check(X509_set_pubkey(certificate.get(), key) == 1, "public key");
    return certificate;
}

// True when the ECDSA signature of `certificate` has both integers at the full width of the
// signing key's curve.
bool HasFullWidthSignature(const X509* certificate, EVP_PKEY* key) {
    // Bits are rounded up to bytes: P-256 gives (256 + 7) / 8 = 32, so r and s must both be 32
    // bytes.
    const int width = (EVP_PKEY_get_bits(key) + 7) / 8;
    return EcdsaSignatureWidths(certificate) == std::make_pair(width, width);
}

// Signs `certificate` with `key`. Wine's crypt32 takes an ECDSA signature whose r or s has a
// leading zero byte (about one signature in 128) for invalid, so the Windows programs under
// Wine would refuse the simulator by chance; each signature is new, so signing again until
// both integers have full width gives a certificate every system accepts.
void Sign(X509* certificate, EVP_PKEY* key) {
    // The throw is reached only after 64 short signatures in a row, with a chance near (1/128)^64.
    for (int attempt = 0; attempt < 64; ++attempt) {
        Check(X509_sign(certificate, key, EVP_sha256()) > 0, "signing");
        if (HasFullWidthSignature(certificate, key)) return;
    }
    Check(false, "no full-width signature in 64 attempts");
}

}  // namespace

// Parses the DER signature into r and s and returns their minimal byte lengths, or {0, 0} when it
// does not parse as ECDSA. A leading zero byte shortens the length, for example 31 instead of 32
// on P-256.
std::pair<int, int> EcdsaSignatureWidths(const X509* certificate) {
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, certificate);
    const unsigned char* der = ASN1_STRING_get0_data(signature);
    std::unique_ptr<ECDSA_SIG, void (*)(ECDSA_SIG*)> parsed(
        d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature)), ECDSA_SIG_free);
    if (!parsed) return {0, 0};
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(parsed.get(), &r, &s);
    return {BN_num_bytes(r), BN_num_bytes(s)};
}

void TestAuthority::KeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void TestAuthority::CertificateDeleter::operator()(X509* certificate) const {
    X509_free(certificate);
}

TestAuthority::TestAuthority(const std::string& commonName) {
    auto key = NewKey();
    auto certificate =
        NewCertificate(commonName, key.get(), std::chrono::hours(-1), std::chrono::hours(24 * 10));
    // Setting the issuer to its own subject makes the certificate self-signed, and the context
    // names it as its own issuer for the key identifier.
    Check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get())) == 1,
          "issuer");
    X509V3_CTX context;
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    AddExtension(certificate.get(), context, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate.get(), context, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(certificate.get(), context, NID_subject_key_identifier, "hash");
    Sign(certificate.get(), key.get());
    certificatePem_ = ToPem(certificate.get());
    // Ownership moves into the members only after every step has succeeded, so a throw leaves no
    // half-built authority.
    key_.reset(key.release());
    certificate_.reset(certificate.release());
}

TestAuthority::~TestAuthority() = default;

bool TestAuthority::WriteCertificateFile(const std::filesystem::path& file) const {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << certificatePem_;
    return static_cast<bool>(out);
}

TlsCredentials TestAuthority::Issue(const CertificateRequest& request) const {
    auto key = NewKey();
    const std::string commonName =
        !request.dnsNames.empty()
            ? request.dnsNames.front()
            : (!request.ipAddresses.empty() ? request.ipAddresses.front() : std::string("server"));
    auto certificate = NewCertificate(commonName, key.get(), request.notBefore, request.notAfter);
    // The issuer name is the CA's subject, and the context names the CA as issuer, so
    // "keyid:always" copies the CA's subject key identifier.
    Check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate_.get())) == 1,
          "issuer");
    X509V3_CTX context;
    X509V3_set_ctx(&context, certificate_.get(), certificate.get(), nullptr, nullptr, 0);
    AddExtension(certificate.get(), context, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(certificate.get(), context, NID_key_usage, "critical,digitalSignature");
    AddExtension(certificate.get(), context, NID_ext_key_usage, "serverAuth");
    AddExtension(certificate.get(), context, NID_authority_key_identifier, "keyid:always");
    std::string names;
    for (const std::string& dns : request.dnsNames)
        names += (names.empty() ? "" : ",") + ("DNS:" + dns);
    for (const std::string& ip : request.ipAddresses)
        names += (names.empty() ? "" : ",") + ("IP:" + ip);
    if (!names.empty()) AddExtension(certificate.get(), context, NID_subject_alt_name, names);
    Sign(certificate.get(), key_.get());
    // The chain is the server certificate followed by the CA certificate, and the key returned is
    // the new server key, not the CA's.
    return TlsCredentials{ToPem(certificate.get()) + certificatePem_, ToPem(key.get())};
}

}  // namespace vxsim
