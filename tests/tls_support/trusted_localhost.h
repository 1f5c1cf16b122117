// A certificate for localhost signed by an authority made at test time, and
// the library's process-wide trust store pointed at that authority alone
// while it lives (a bundle file of its own, removed again).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "test_certificates.h"
#include "transport/trust_store.h"

namespace tls_test {

class trusted_localhost {
public:
    explicit trusted_localhost(const std::string& authority_name)
        : ca_key_(make_key()),
          ca_(make_cert({authority_name, "", true}, ca_key_.get())),
          key_(make_key()),
          cert_(make_cert({"localhost", "DNS:localhost,IP:127.0.0.1"}, key_.get(), ca_.get(), ca_key_.get())) {
        char bundle[] = "/tmp/qg-test-ca-XXXXXX";
        const int fd = ::mkstemp(bundle);
        if (fd < 0) throw std::runtime_error("trusted localhost: no bundle file");
        ::close(fd);
        bundle_ = bundle;
        std::ofstream(bundle_) << pem(ca_.get());
        qg::set_trust_locations_for_tests(bundle_.c_str(), nullptr);
    }
    ~trusted_localhost() {
        qg::set_trust_locations_for_tests(nullptr, nullptr);
        std::remove(bundle_.c_str());
    }
    trusted_localhost(const trusted_localhost&) = delete;
    trusted_localhost& operator=(const trusted_localhost&) = delete;

    X509* cert() const { return cert_.get(); }
    EVP_PKEY* key() const { return key_.get(); }

private:
    key_ptr ca_key_;
    cert_ptr ca_;
    key_ptr key_;
    cert_ptr cert_;
    std::string bundle_;
};

}  // namespace tls_test
