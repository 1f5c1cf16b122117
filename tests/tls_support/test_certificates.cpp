/*
 * Builds throwaway X.509 material in memory with OpenSSL for TLS tests. A key goes into a
 * certificate that is either self-signed or signed by an earlier one, and the PEM writers turn
 * certificates and revocation lists into text for a CA file. Failed OpenSSL steps throw, so
 * callers get a finished object or an exception.
 */
#include "test_certificates.h"

#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace tls_test {
namespace {

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    // The context lets values refer to the certificates involved: "hash" is computed from the
    // public key of cert, so that key must be set before this is called.
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    require(extension != nullptr, "extension");
    const int added = X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so this one is freed here, before the check that may throw.
    X509_EXTENSION_free(extension);
    require(added == 1, "add extension");
}

}  // namespace

key_ptr make_key() {
    key_ptr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    return key;
}

cert_ptr make_cert(const cert_request& request, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key) {
    cert_ptr cert(X509_new());
    require(cert != nullptr, "new");
    // Versions are encoded from zero: 2 means X.509 v3, which the extensions below need.
    require(X509_set_version(cert.get(), 2) == 1, "version");
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the DER integer within 16 bytes: a first byte of 0xFF becomes
    // 0x7F and needs no leading zero byte.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    require(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())) != nullptr, "serial");
    BN_free(number);
    require(X509_gmtime_adj(X509_getm_notBefore(cert.get()), request.valid_from_s) != nullptr, "not before");
    require(X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.valid_until_s) != nullptr, "not after");
    require(X509_set_pubkey(cert.get(), key) == 1, "public key");

    X509_NAME* name = X509_get_subject_name(cert.get());
    require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(request.common_name.c_str()), -1, -1,
                                       0) == 1,
            "name");
    // Without an issuer the certificate is its own signer; its subject name must already be filled
    // in, since it is copied as the issuer name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    require(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");

    add_extension(cert.get(), signer, NID_basic_constraints, request.authority ? "critical,CA:TRUE" : "CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage,
                  request.authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (!request.authority) add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    if (!request.alt_names.empty()) {
        add_extension(cert.get(), signer, NID_subject_alt_name, request.alt_names);
    }
    // Signing comes last because the signature covers every field set above. X509_sign returns the
    // signature's size, hence the test for more than 0.
    require(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "sign");
    return cert;
}

std::string pem(X509* cert) {
    BIO* memory = BIO_new(BIO_s_mem());
    require(memory != nullptr && PEM_write_bio_X509(memory, cert) == 1, "pem");
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory, &data);
    // The data belongs to the BIO and has no terminating NUL, so it is copied by length before the
    // BIO is freed.
    std::string text(data, static_cast<size_t>(size));
    BIO_free(memory);
    return text;
}

std::string crl_pem(X509* issuer, EVP_PKEY* issuer_key) {
    std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> crl(X509_CRL_new(), X509_CRL_free);
    require(crl != nullptr && X509_CRL_set_version(crl.get(), 1) == 1 &&
                X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer)) == 1,
            "crl");
    // Given NULL, X509_gmtime_adj allocates a new time; the set1 calls copy it, so both pointers
    // keep ownership.
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> last(X509_gmtime_adj(nullptr, -3600), ASN1_TIME_free);
    std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> next(X509_gmtime_adj(nullptr, 86400), ASN1_TIME_free);
    require(last && next && X509_CRL_set1_lastUpdate(crl.get(), last.get()) == 1 &&
                X509_CRL_set1_nextUpdate(crl.get(), next.get()) == 1,
            "crl times");
    require(X509_CRL_sign(crl.get(), issuer_key, EVP_sha256()) > 0, "crl sign");
    BIO* memory = BIO_new(BIO_s_mem());
    require(memory != nullptr && PEM_write_bio_X509_CRL(memory, crl.get()) == 1, "crl pem");
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory, &data);
    std::string text(data, static_cast<size_t>(size));
    BIO_free(memory);
    return text;
}

}  // namespace tls_test
