// TLS verification: a loopback HTTPS server whose certificate the system does
// not trust, or that names another host, must end every call in transport
// before a single HTTP request reaches it. Where the process may open a
// private mount namespace (root, as in CI), a second test makes a certificate
// authority of its own trusted there, by mounting a bundle holding only it
// over the system's CA bundle, and shows the same call succeeding with a
// good certificate and failing with one for another host or one that expired.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "output_capture.h"
#include "quorvel_game.h"
#include "test_certificates.h"
#include "transport/trust_store.h"

namespace {

using tls_test::cert_ptr;
using tls_test::cert_request;
using tls_test::key_ptr;

constexpr int kGame = 61;
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* kRedirect = "com.example.game:/cb";

constexpr const char* kPlayerReply =
    R"({"succeeded":true,"data":{"gameId":61,"subject":"p-1","entitled":true,"contentGameIds":[],)"
    R"("expansionGameIds":[],"totalSeconds":0,"membership":{"offerId":null,"active":false,)"
    R"("asOf":"2026-01-01T00:00:00Z","validUntil":null},"betaAccess":{"gameId":61,"programId":null,)"
    R"("state":"none","expiresAtUtc":null}}})";

// An HTTPS server on 127.0.0.1 that counts every request that gets through.
class tls_server {
public:
    tls_server(X509* cert, EVP_PKEY* key) : server_(cert, key) {
        auto handler = [this](const httplib::Request&, httplib::Response& response) {
            requests_.fetch_add(1);
            response.set_content(kPlayerReply, "application/json");
        };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~tls_server() {
        server_.stop();
        thread_.join();
    }
    bool valid() const { return server_.is_valid() && port_ > 0; }
    // https://localhost is an accepted base URL; the certificate is checked against "localhost".
    std::string base_url() const { return "https://localhost:" + std::to_string(port_); }
    int requests() const { return requests_.load(); }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

struct call_case {
    const char* name;
    qg_result* (*call)(const std::string& base_url);
};

qg_result* player_read(const std::string& base_url) {
    qg_player* player = nullptr;
    if (qg_player_open(base_url.c_str(), kGame, "token", &player) != QG_OK) return nullptr;
    qg_result* r = qg_player_read(player, nullptr);
    qg_player_close(player);
    return r;
}

qg_result* redeem(const std::string& base_url) {
    qg_publisher* publisher = nullptr;
    if (qg_publisher_open(base_url.c_str(), kGame, "key", &publisher) != QG_OK) return nullptr;
    qg_result* r = qg_publisher_redeem(publisher, "ticket", nullptr);
    qg_publisher_close(publisher);
    return r;
}

qg_result* report(const std::string& base_url) {
    qg_reporter* reporter = nullptr;
    if (qg_reporter_open(base_url.c_str(), kGame, 2, "key", &reporter) != QG_OK) return nullptr;
    qg_result* r = qg_reporter_report(reporter, 1, 0, 1, 3, 8, nullptr);
    qg_reporter_close(reporter);
    return r;
}

qg_result* login_finish(const std::string& base_url) {
    qg_login* login = nullptr;
    if (qg_login_begin(base_url.c_str(), "client", kRedirect, 0, &login) != QG_OK) return nullptr;
    const std::string url = qg_login_url(login);
    const size_t at = url.find("&state=") + 7;
    const std::string callback = std::string(kRedirect) + "?code=c&state=" + url.substr(at, url.find('&', at) - at);
    qg_result* r = qg_login_finish(login, callback.c_str(), nullptr);
    qg_login_close(login);
    return r;
}

qg_result* refresh(const std::string& base_url) { return qg_refresh(base_url.c_str(), "client", "rt", nullptr); }

qg_result* revoke(const std::string& base_url) { return qg_revoke(base_url.c_str(), "client", "at", 0, nullptr); }

const call_case kCalls[] = {
    {"player read", player_read}, {"redemption", redeem}, {"reporter report", report},
    {"sign-in finish", login_finish}, {"refresh", refresh}, {"revocation", revoke},
};

constexpr const char* kRefusedCertificate = "the server's TLS certificate was not accepted (libcurl 60)";

// Every call ends in transport with no status, nothing reaches the server and
// nothing is printed; the detail names the certificate check and nothing the
// server sent. Returns a description of each deviation.
std::string refused_everywhere(const tls_server& server) {
    std::string faults;
    for (const auto& c : kCalls) {
        qg_test::output_capture capture;
        qg_result* r = c.call(server.base_url());
        const std::string printed = capture.finish();
        if (r == nullptr) {
            faults += std::string(c.name) + ": no result\n";
            continue;
        }
        if (qg_result_error(r) != QG_TRANSPORT || qg_http_status(r) != 0) {
            faults += std::string(c.name) + ": " + qg_error_name(qg_result_error(r)) + " status " +
                      std::to_string(qg_http_status(r)) + "\n";
        }
        if (!printed.empty()) faults += std::string(c.name) + " printed: " + printed + "\n";
        const std::string detail = qg_result_detail(r) ? qg_result_detail(r) : "";
        if (detail != kRefusedCertificate) faults += std::string(c.name) + " detail: " + detail + "\n";
        qg_result_free(r);
    }
    if (server.requests() != 0) faults += std::to_string(server.requests()) + " requests got through\n";
    return faults;
}

const char* const kLocalhostNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

TEST(TlsVerification, SelfSignedCertificateIsRefused) {
    const key_ptr key = tls_test::make_key();
    const cert_ptr cert = tls_test::make_cert({"localhost", kLocalhostNames}, key.get());
    tls_server server(cert.get(), key.get());
    ASSERT_TRUE(server.valid());
    EXPECT_EQ(refused_everywhere(server), "");
}

TEST(TlsVerification, CertificateFromUnknownAuthorityIsRefused) {
    const key_ptr ca_key = tls_test::make_key();
    const cert_ptr ca = tls_test::make_cert({"Test Authority", "", true}, ca_key.get());
    const key_ptr key = tls_test::make_key();
    const cert_ptr cert = tls_test::make_cert({"localhost", kLocalhostNames}, key.get(), ca.get(), ca_key.get());
    tls_server server(cert.get(), key.get());
    ASSERT_TRUE(server.valid());
    EXPECT_EQ(refused_everywhere(server), "");
}

TEST(TlsVerification, CertificateForAnotherHostIsRefused) {
    const key_ptr key = tls_test::make_key();
    const cert_ptr cert = tls_test::make_cert({"other.example", "DNS:other.example"}, key.get());
    tls_server server(cert.get(), key.get());
    ASSERT_TRUE(server.valid());
    EXPECT_EQ(refused_everywhere(server), "");
}

// A host-name mismatch without alternative names makes libcurl quote the
// certificate's subject name, which the server chose: printable markup, an
// escape sequence or a control byte. The detail names the step and never
// quotes it.
TEST(TlsVerification, DetailNeverQuotesTheCertificatesName) {
    const key_ptr ca_key = tls_test::make_key();
    const cert_ptr ca = tls_test::make_cert({"Test Authority", "", true}, ca_key.get());
    char bundle[] = "/tmp/qg-ca-XXXXXX";
    const int fd = ::mkstemp(bundle);
    ASSERT_GE(fd, 0);
    const std::string ca_pem = tls_test::pem(ca.get());
    ASSERT_EQ(::write(fd, ca_pem.data(), ca_pem.size()), static_cast<ssize_t>(ca_pem.size()));
    ::close(fd);
    qg::set_trust_locations_for_tests(bundle, "");

    const struct {
        const char* common_name;
        const char* detail;
    } cases[] = {
        {"other.example", kRefusedCertificate},
        {"<img src=x onerror=alert(1)>", kRefusedCertificate},
        {"evil\x1B[31mRED<script>", kRefusedCertificate},
        {"tab\there", kRefusedCertificate},
        {"caf\xC3\xA9.example", kRefusedCertificate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.common_name);
        const key_ptr key = tls_test::make_key();
        const cert_ptr cert = tls_test::make_cert({c.common_name, ""}, key.get(), ca.get(), ca_key.get());
        tls_server server(cert.get(), key.get());
        ASSERT_TRUE(server.valid());
        qg_result* r = player_read(server.base_url());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r), QG_TRANSPORT);
        EXPECT_STREQ(qg_result_detail(r), c.detail);
        qg_result_free(r);
        EXPECT_EQ(server.requests(), 0);
    }
    qg::set_trust_locations_for_tests(nullptr, nullptr);
    std::remove(bundle);
}

// In a child process with a private mount namespace, replaces the system CA
// bundle by `bundle_pem` for that process only. Returns false when the
// process may not do so (not root, or namespaces not allowed).
bool trust_only(const std::string& bundle_pem) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    char path[] = "/tmp/qg-ca-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return false;
    const bool written = ::write(fd, bundle_pem.data(), bundle_pem.size()) == static_cast<ssize_t>(bundle_pem.size());
    ::close(fd);
    const bool mounted = written && ::mount(path, kSystemBundle, nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);  // the mount keeps the file alive
    return mounted;
}

constexpr int kNoNamespace = 3;

// With an authority of the test's own trusted: a good certificate works (so
// the refusals are the verification's doing), one for another host and an
// expired one are refused like an untrusted one.
TEST(TlsVerification, TrustedAuthorityStillNeedsRightHostAndValidity) {
    if (::access(kSystemBundle, F_OK) != 0) GTEST_SKIP() << "no system CA bundle at " << kSystemBundle;
    const key_ptr ca_key = tls_test::make_key();
    const cert_ptr ca = tls_test::make_cert({"Test Authority", "", true}, ca_key.get());
    const key_ptr key = tls_test::make_key();
    const cert_ptr good = tls_test::make_cert({"localhost", kLocalhostNames}, key.get(), ca.get(), ca_key.get());
    const cert_ptr other_host =
        tls_test::make_cert({"other.example", "DNS:other.example"}, key.get(), ca.get(), ca_key.get());
    const cert_ptr expired = tls_test::make_cert({"localhost", kLocalhostNames, false, -7200, -3600}, key.get(),
                                                 ca.get(), ca_key.get());

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // No thread runs here (earlier tests joined theirs), so forking is safe.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        if (!trust_only(tls_test::pem(ca.get()))) ::_exit(kNoNamespace);
        std::string faults;
        {
            tls_server server(good.get(), key.get());
            qg_test::output_capture capture;
            qg_result* r = player_read(server.base_url());
            const std::string printed = capture.finish();
            if (qg_result_error(r) != QG_OK || qg_result_player(r) == nullptr || server.requests() != 1) {
                faults += std::string("trusted certificate: ") + qg_error_name(qg_result_error(r)) + "\n";
            }
            if (!printed.empty()) faults += "trusted certificate printed: " + printed + "\n";
            qg_result_free(r);
        }
        {
            tls_server server(other_host.get(), key.get());
            const std::string refused = refused_everywhere(server);
            if (!refused.empty()) faults += "another host:\n" + refused;
        }
        {
            tls_server server(expired.get(), key.get());
            const std::string refused = refused_everywhere(server);
            if (!refused.empty()) faults += "expired:\n" + refused;
        }
        const ssize_t written = ::write(report[1], faults.data(), faults.size());
        ::_exit(written == static_cast<ssize_t>(faults.size()) && faults.empty() ? 0 : 1);
    }
    ::close(report[1]);
    std::string faults;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) faults.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died";
    if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(faults, "");
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
