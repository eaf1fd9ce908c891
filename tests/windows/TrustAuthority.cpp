// vxtrust: adds a test authority's certificate to the local machine's "Root" store of the
// Windows system it runs on (a Wine prefix in the tests), or removes it again, so that WinHTTP
// trusts the telephone-server simulator's certificate. Test infrastructure: never shipped.
//
//   vxtrust add FILE.pem | vxtrust remove FILE.pem
//
// Exit status 0 on success, 1 with a message on standard error otherwise.
#include <windows.h>
// After windows.h, which declares the types it uses.
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "vxtrust: %s (error %lu)\n", what, ::GetLastError());
    return 1;
}

// The DER bytes of the first certificate of a PEM file.
bool ReadCertificate(const char* file, std::vector<BYTE>& der) {
    std::ifstream in(file, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return false;
    DWORD size = 0;
    if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return false;
    }
    der.resize(size);
    return ::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                  CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                                  nullptr) != FALSE;
}

HCERTSTORE OpenRoot(LPCSTR provider) {
    return ::CertOpenStore(
        provider, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG, L"Root");
}

int Add(const std::vector<BYTE>& der) {
    HCERTSTORE store = OpenRoot(CERT_STORE_PROV_SYSTEM_W);
    if (store == nullptr) return Fail("cannot open the local machine's Root store");
    const BOOL added = ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                          static_cast<DWORD>(der.size()),
                                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
    return added ? 0 : Fail("cannot add the certificate");
}

int Remove(const std::vector<BYTE>& der) {
    // The registry provider: removing from the system provider's collection is refused.
    HCERTSTORE store = OpenRoot(CERT_STORE_PROV_SYSTEM_REGISTRY_W);
    if (store == nullptr) return Fail("cannot open the local machine's Root store");
    PCCERT_CONTEXT wanted = ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                           static_cast<DWORD>(der.size()));
    int status = 0;
    if (wanted == nullptr) {
        status = Fail("not a certificate");
    } else if (PCCERT_CONTEXT found = ::CertFindCertificateInStore(
                   store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr)) {
        if (!::CertDeleteCertificateFromStore(found)) status = Fail("cannot remove it");
    }
    if (wanted != nullptr) ::CertFreeCertificateContext(wanted);
    ::CertCloseStore(store, 0);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc == 3 ? argv[1] : "";
    if (command != "add" && command != "remove") {
        std::fprintf(stderr, "usage: vxtrust add|remove FILE.pem\n");
        return 1;
    }
    std::vector<BYTE> der;
    if (!ReadCertificate(argv[2], der)) return Fail("cannot read a PEM certificate");
    return command == "add" ? Add(der) : Remove(der);
}
