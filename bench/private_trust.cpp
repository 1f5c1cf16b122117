/*
 * Makes a self-signed authority and a server certificate signed by it, then bind-mounts a copy of
 * libcurl's CA bundle plus that authority over the bundle's own path. The authority reaches
 * clients through that file, while the server certificate and its key go into the SSL_CTX handed
 * back. The bundle is read before the mount covers it, and the namespace is split off before
 * mounting, so other processes keep the original view. A failing require() throws and ends the
 * set-up.
 */
#include "private_trust.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace qg_bench {
namespace {

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("private trust: ") + what);
}

// The value uses OpenSSL's configuration syntax, with "critical," as an optional prefix.
// X509_add_ext stores a copy, so the extension built here is still freed.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
}

// An RSA certificate, as most public servers present; self-signed without issuer.
X509* make_cert(const char* name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key) {
    X509* cert = X509_new();
    // Version numbers are stored from zero, so 2 means X.509 v3, the version that allows
    // extensions.
    require(cert != nullptr && X509_set_version(cert, 2) == 1, "certificate");
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the serial positive in its signed DER form: a first byte of 0xFF
    // becomes 0x7F.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    require(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr, "serial");
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 86400);
    require(X509_set_pubkey(cert, key) == 1, "key");
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    // A self-signed certificate takes its own subject as issuer, so the subject must already be
    // set.
    X509* signer = issuer != nullptr ? issuer : cert;
    require(X509_set_issuer_name(cert, X509_get_subject_name(signer)) == 1, "issuer");
    if (issuer == nullptr) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "CA:FALSE");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // The hash is taken from the public key, which must be set by now.
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers every field and extension above.
    require(X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "sign");
    return cert;
}

std::string pem_of(X509* cert) {
    BIO* memory = BIO_new(BIO_s_mem());
    require(memory != nullptr && PEM_write_bio_X509(memory, cert) == 1, "pem");
    char* data = nullptr;
    // The data belongs to the BIO and has no terminating NUL, so it is copied by length before the
    // BIO is freed.
    const long size = BIO_get_mem_data(memory, &data);
    std::string text(data, static_cast<size_t>(size));
    BIO_free(memory);
    return text;
}

std::string default_ca_file() {
    CURL* easy = curl_easy_init();
    require(easy != nullptr, "curl");
    char* file = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CAINFO, &file);
    std::string path = file != nullptr ? file : "";
    curl_easy_cleanup(easy);
    require(!path.empty(), "libcurl has no default CA file");
    return path;
}

bool write_text(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// A mount namespace of this process's own: as root, or inside a user
// namespace of its own where the kernel allows that.
bool private_mounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Both ids are read before unshare, since an unmapped user namespace reports the overflow
        // ids instead.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        // Without privileges, the kernel refuses a gid_map until setgroups is denied.
        write_text("/proc/self/setgroups", "deny");
        // For uid 1000 this writes "0 1000 1": one id, root inside and 1000 outside.
        if (!write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    // Where mounts are shared, the later bind mount would otherwise propagate out of this
    // namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

private_trust trust_private_authority() {
    private_trust trust;
    trust.ca_file = default_ca_file();
    EVP_PKEY* ca_key = EVP_RSA_gen(2048);
    EVP_PKEY* server_key = EVP_RSA_gen(2048);
    require(ca_key != nullptr && server_key != nullptr, "keys");
    X509* ca = make_cert("qg_bench throw-away authority", ca_key, nullptr, nullptr);
    X509* server = make_cert("127.0.0.1", server_key, ca, ca_key);

    std::ifstream system_file(trust.ca_file, std::ios::binary);
    std::stringstream bundle;
    bundle << system_file.rdbuf();
    // Keeps the appended BEGIN line from joining an unterminated last line.
    if (!bundle.str().empty() && bundle.str().back() != '\n') bundle << '\n';
    bundle << pem_of(ca);
    const std::string text = bundle.str();
    for (size_t at = 0; (at = text.find("-----BEGIN CERTIFICATE-----", at)) != std::string::npos; ++at) {
        ++trust.anchors;
    }

    char path[] = "/tmp/qg-bench-ca-XXXXXX";
    const int fd = ::mkstemp(path);
    require(fd >= 0, "temporary file");
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    const bool mounted = written && private_mounts() && ::mount(path, trust.ca_file.c_str(), nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);  // the mount keeps it alive
    require(mounted, "no private mount namespace here (needs root or user namespaces)");

    trust.server_context = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to certificate and key, so the frees below release only
    // the local ones.
    require(trust.server_context != nullptr && SSL_CTX_use_certificate(trust.server_context, server) == 1 &&
                SSL_CTX_use_PrivateKey(trust.server_context, server_key) == 1,
            "server context");
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);
    return trust;
}

}  // namespace qg_bench
