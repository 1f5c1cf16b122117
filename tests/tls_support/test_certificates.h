// Keys and certificates made at test time with OpenSSL: nothing secret is
// kept in the repository, and every run has its own.
#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace tls_test {

struct key_deleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct cert_deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, key_deleter>;
using cert_ptr = std::unique_ptr<X509, cert_deleter>;

// A fresh P-256 key.
key_ptr make_key();

struct cert_request {
    std::string common_name;
    std::string alt_names;       // "DNS:localhost,IP:127.0.0.1"; empty for none
    bool authority = false;      // a CA that may sign others
    long valid_from_s = -3600;   // seconds from now
    long valid_until_s = 86400;  // seconds from now
};

// A certificate for `key`, signed by `issuer`/`issuer_key`, or self-signed
// when they are NULL.
cert_ptr make_cert(const cert_request& request, EVP_PKEY* key, X509* issuer = nullptr,
                   EVP_PKEY* issuer_key = nullptr);

// The certificate in PEM form.
std::string pem(X509* cert);

// An empty revocation list of `issuer`, current for a day, in PEM form.
std::string crl_pem(X509* issuer, EVP_PKEY* issuer_key);

}  // namespace tls_test
