#include "transport/trust_store.h"

#ifdef _WIN32
// Windows: libcurl verifies with Schannel against the system's store, so
// there is no CA file to parse and every call is left to libcurl.
namespace qg {
anchors_in_use use_trust_store(CURL*, const std::string&) { return nullptr; }
void set_trust_locations_for_tests(const char*, const char*) {}
void set_trust_rebuild_hook_for_tests(void (*)()) {}
void set_trust_clock_for_tests(std::int64_t (*)()) {}
void set_trust_preload_for_tests(const char*) {}
std::size_t trust_store_builds_for_tests() { return 0; }
}  // namespace qg
#else
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "core/failure.h"
#include "transport/file_identity.h"

namespace qg {

// The objects (certificates and revocation lists) of one parse of the CA
// file; never changed once built, shared by every call that uses them.
class trust_anchors {
public:
    trust_anchors(std::string path, file_identity identity) : path_(std::move(path)), identity_(identity) {}
    ~trust_anchors() {
        for (X509* cert : certs_) X509_free(cert);
        for (X509_CRL* crl : crls_) X509_CRL_free(crl);
    }
    trust_anchors(const trust_anchors&) = delete;
    trust_anchors& operator=(const trust_anchors&) = delete;

    bool is(const std::string& path, const file_identity& identity) const {
        return identity_ == identity && path_ == path;
    }

    // Takes a reference to every object of `parsed`. Throws bad_alloc.
    void keep(X509_STORE* parsed) {
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(parsed);
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
            X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
            if (X509* cert = X509_OBJECT_get0_X509(object)) {
                certs_.reserve(certs_.size() + 1);
                X509_up_ref(cert);
                certs_.push_back(cert);
            } else if (X509_CRL* crl = X509_OBJECT_get0_X509_CRL(object)) {
                crls_.reserve(crls_.size() + 1);
                X509_CRL_up_ref(crl);
                crls_.push_back(crl);
            }
        }
    }

    // Adds every object to one connection's store. X509_STORE_add_cert would
    // sort the store's whole index again for each certificate it adds (3.3
    // million instructions for 144 anchors); an empty store takes them in one
    // go (80 thousand), and the index is sorted once, at its first lookup.
    bool add_to(X509_STORE* store) const {
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
        if (objects == nullptr) return false;
        if (sk_X509_OBJECT_num(objects) != 0) {
            // Not empty: add one by one, which skips what it already holds.
            for (X509* cert : certs_) {
                if (X509_STORE_add_cert(store, cert) != 1) return false;
            }
            for (X509_CRL* crl : crls_) {
                if (X509_STORE_add_crl(store, crl) != 1) return false;
            }
            return true;
        }
        if (X509_STORE_lock(store) != 1) return false;
        bool added = true;
        for (size_t i = 0; added && i < certs_.size() + crls_.size(); ++i) {
            X509_OBJECT* object = X509_OBJECT_new();
            added = object != nullptr &&
                    (i < certs_.size() ? X509_OBJECT_set1_X509(object, certs_[i])
                                       : X509_OBJECT_set1_X509_CRL(object, crls_[i - certs_.size()])) == 1 &&
                    sk_X509_OBJECT_push(objects, object) > 0;
            if (!added) X509_OBJECT_free(object);
        }
        X509_STORE_unlock(store);
        return added;
    }

private:
    std::string path_;
    file_identity identity_;
    std::vector<X509*> certs_;
    std::vector<X509_CRL*> crls_;
};

namespace {

struct trust_locations {
    std::string file;
    std::string dir;        // empty: none
    bool set_on_each_call;  // a test's locations rather than libcurl's defaults
};

struct store_deleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

// Process-wide; created on first need and never destroyed, like libcurl's
// global initialisation.
struct trust_state {
    std::once_flag once;
    bool usable_backend = false;
    std::shared_ptr<const trust_locations> libcurl_defaults;

    std::mutex lock;  // guards everything below
    std::shared_ptr<const trust_locations> test_locations;
    anchors_in_use current;
    bool parsing = false;
    std::size_t builds = 0;
    void (*rebuild_hook)() = nullptr;
    std::int64_t (*clock)() = nullptr;  // NULL: file_clock_now_ns
    std::shared_ptr<const std::string> preload;  // a test's file loaded into each store first
};

trust_state& state() {
    static trust_state* const instance = new trust_state;
    return *instance;
}

// libcurl's backend must be the OpenSSL this library links, so that the
// SSL_CTX libcurl hands over is one whose store these objects can join.
bool backend_is_our_openssl() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->ssl_version == nullptr) return false;
    return std::string("OpenSSL/") + OpenSSL_version(OPENSSL_VERSION_STRING) == info->ssl_version;
}

// The CA file and directory libcurl uses when none is set (7.84.0 and later
// report them); NULL when there is no default file.
std::shared_ptr<const trust_locations> ask_libcurl(CURL* easy) {
#if LIBCURL_VERSION_NUM >= 0x075400
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->version_num < 0x075400) return nullptr;
    char* file = nullptr;
    char* dir = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &file) != CURLE_OK || file == nullptr || *file == '\0') {
        return nullptr;
    }
    if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &dir) != CURLE_OK) return nullptr;
    return std::make_shared<trust_locations>(trust_locations{file, dir != nullptr ? dir : "", false});
#else
    (void)easy;
    return nullptr;
#endif
}

// The parse libcurl itself makes of a CA file, once. NULL when it fails.
anchors_in_use parse(const std::string& path, const file_identity& identity) noexcept {
    ERR_set_mark();  // leave no error of ours on the thread's queue
    anchors_in_use parsed;
    try {
        std::unique_ptr<X509_STORE, store_deleter> store(X509_STORE_new());
        if (store && X509_STORE_load_file(store.get(), path.c_str()) == 1) {
            auto anchors = std::make_shared<trust_anchors>(path, identity);
            anchors->keep(store.get());
            parsed = std::move(anchors);
        }
    } catch (const std::bad_alloc&) {
        parsed.reset();
    }
    ERR_pop_to_mark();
    return parsed;
}

// The anchors for the file as it is now, parsing it when it has changed.
// NULL when the call must load it itself: the file cannot be read or parsed,
// or another call is parsing it.
anchors_in_use current_anchors(trust_state& s, const std::string& path) {
    file_identity identity;
    if (!read_file_identity(path, identity)) return nullptr;
    void (*hook)() = nullptr;
    std::int64_t (*clock)() = nullptr;
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        if (s.current && s.current->is(path, identity)) return s.current;
        if (s.parsing) return nullptr;
        s.parsing = true;
        hook = s.rebuild_hook;
        clock = s.clock;
    }
    const std::int64_t parse_start = clock != nullptr ? clock() : file_clock_now_ns();
    if (hook != nullptr) hook();
    anchors_in_use fresh = parse(path, identity);
    // Kept for others only if the file did not change while it was read, and
    // if its timestamps are old enough that a later rewrite must change them;
    // otherwise the parse serves this call alone.
    file_identity after;
    const bool steady = fresh && read_file_identity(path, after) && after == identity &&
                        settled_before(identity, parse_start);
    const std::lock_guard<std::mutex> guard(s.lock);
    s.parsing = false;
    if (fresh) ++s.builds;
    s.current = steady ? fresh : nullptr;
    return fresh;
}

template <typename Value>
bool set(CURL* easy, CURLoption option, Value value) {
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

const char* or_null(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// A test's stand-in for a libcurl that fills the store before this callback
// (a CA file of its own, the default paths); nothing otherwise.
bool preload_for_tests(X509_STORE* store) noexcept {
    trust_state& s = state();
    std::shared_ptr<const std::string> file;
    try {
        const std::lock_guard<std::mutex> guard(s.lock);
        file = s.preload;
    } catch (...) {
        return false;
    }
    if (!file) return true;
    ERR_set_mark();
    const bool loaded = X509_STORE_load_file(store, file->c_str()) == 1;
    ERR_pop_to_mark();
    return loaded;
}

CURLcode add_anchors(CURL*, void* ssl_ctx, void* user) {
    const auto* anchors = static_cast<const trust_anchors*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    return store != nullptr && preload_for_tests(store) && anchors->add_to(store) ? CURLE_OK : CURLE_OUT_OF_MEMORY;
}

}  // namespace

anchors_in_use use_trust_store(CURL* easy, const std::string& url) {
    if (url.compare(0, 8, "https://") != 0) return nullptr;
    trust_state& s = state();
    std::call_once(s.once, [&] {
        s.usable_backend = backend_is_our_openssl();
        if (s.usable_backend) s.libcurl_defaults = ask_libcurl(easy);
    });
    if (!s.usable_backend) return nullptr;
    std::shared_ptr<const trust_locations> where;
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        where = s.test_locations ? s.test_locations : s.libcurl_defaults;
    }
    if (!where) return nullptr;

    anchors_in_use anchors = current_anchors(s, where->file);
    if (anchors && !(set(easy, CURLOPT_SSL_CTX_FUNCTION, &add_anchors) &&
                     set(easy, CURLOPT_SSL_CTX_DATA, const_cast<trust_anchors*>(anchors.get())))) {
        set(easy, CURLOPT_SSL_CTX_FUNCTION, static_cast<curl_ssl_ctx_callback>(nullptr));
        anchors.reset();
    }
    // Cleared, libcurl leaves the file to the callback; a test's locations
    // are set on every call, so that per-call loading reads them too.
    bool located = true;
    if (anchors) {
        located = set(easy, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    } else if (where->set_on_each_call) {
        located = set(easy, CURLOPT_CAINFO, where->file.c_str());
    }
    if (located && where->set_on_each_call) located = set(easy, CURLOPT_CAPATH, or_null(where->dir));
    if (!located) fail(QG_TRANSPORT);
    return anchors;
}

void set_trust_locations_for_tests(const char* file, const char* dir) {
    trust_state& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (file == nullptr) {
        s.test_locations.reset();
    } else {
        s.test_locations = std::make_shared<trust_locations>(trust_locations{file, dir != nullptr ? dir : "", true});
    }
}

void set_trust_rebuild_hook_for_tests(void (*hook)()) {
    trust_state& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.rebuild_hook = hook;
}

void set_trust_clock_for_tests(std::int64_t (*now_ns)()) {
    trust_state& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.clock = now_ns;
}

void set_trust_preload_for_tests(const char* file) {
    trust_state& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.preload = file != nullptr ? std::make_shared<const std::string>(file) : nullptr;
}

std::size_t trust_store_builds_for_tests() {
    trust_state& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    return s.builds;
}

}  // namespace qg

#endif  // _WIN32
