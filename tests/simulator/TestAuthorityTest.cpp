// The simulator's test authority: the certificates it makes are accepted by every system the
// suite runs the provider on, Wine's certificate checks included.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/simulator/TestAuthority.h"

namespace {

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

std::vector<Certificate> ReadChain(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())),
                                                  BIO_free);
    std::vector<Certificate> chain;
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        chain.emplace_back(certificate, X509_free);
    }
    return chain;
}

// The byte widths of the signature's r and s.
std::pair<int, int> SignatureWidths(const X509* certificate) {
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, certificate);
    const unsigned char* der = ASN1_STRING_get0_data(signature);
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> parsed(
        d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature)), ECDSA_SIG_free);
    if (!parsed) return {0, 0};
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(parsed.get(), &r, &s);
    return {BN_num_bytes(r), BN_num_bytes(s)};
}

// Wine's crypt32 refuses P-256 signatures whose r or s is shorter than 32 bytes, about one in
// 128 of those OpenSSL makes; over some 800 signatures one would almost surely appear.
TEST(TestAuthorityTest, EverySignatureHasFullWidthIntegersAndVerifies) {
    for (int authorities = 0; authorities < 40; ++authorities) {
        const vxsim::TestAuthority authority;
        for (int issued = 0; issued < 20; ++issued) {
            const auto credentials =
                authority.Issue(vxsim::CertificateRequest({"localhost"}, {"127.0.0.1"}));
            const auto chain = ReadChain(credentials.certificateChainPem);
            ASSERT_EQ(chain.size(), 2u);
            EVP_PKEY* authorityKey = X509_get0_pubkey(chain[1].get());
            EXPECT_EQ(X509_verify(chain[0].get(), authorityKey), 1);
            EXPECT_EQ(SignatureWidths(chain[0].get()), std::make_pair(32, 32));
            if (issued == 0) {
                EXPECT_EQ(X509_verify(chain[1].get(), authorityKey), 1);
                EXPECT_EQ(SignatureWidths(chain[1].get()), std::make_pair(32, 32));
                }
        }
    }
}

}  // namespace
