// The simulator's test authority: the certificates it makes are accepted by every system the
// suite runs the provider on, Wine's certificate checks included.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <utility>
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
            EXPECT_EQ(vxsim::EcdsaSignatureWidths(chain[0].get()), std::make_pair(32, 32));
            if (issued == 0) {
                EXPECT_EQ(X509_verify(chain[1].get(), authorityKey), 1);
                EXPECT_EQ(vxsim::EcdsaSignatureWidths(chain[1].get()), std::make_pair(32, 32));
            }
        }
    }
}

}  // namespace
