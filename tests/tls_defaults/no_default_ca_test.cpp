// A libcurl that reports no default CA file (CURLINFO_CAINFO NULL, as a
// build without a bundle gives): the process-wide trust store stands aside
// and libcurl verifies alone, so the first HTTPS call to a server whose
// certificate nobody trusts ends in transport, nothing sent, rather than
// reading a NULL path. This program interposes curl_easy_getinfo, and is a
// program of its own because the trust store asks libcurl once per process.
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "quorvel_game.h"
#include "raw_server.h"
#include "test_certificates.h"
#include "tls_front.h"

namespace {

std::atomic<int> ca_file_asked{0};

}  // namespace

// Every other query goes to libcurl's own.
extern "C" CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    va_list arguments;
    va_start(arguments, info);
    void* out = va_arg(arguments, void*);
    va_end(arguments);
    if (info == CURLINFO_CAINFO) {
        ++ca_file_asked;
        *static_cast<char**>(out) = nullptr;
        return CURLE_OK;
    }
    using getinfo_fn = CURLcode (*)(CURL*, CURLINFO, ...);
    static const auto real = reinterpret_cast<getinfo_fn>(dlsym(RTLD_NEXT, "curl_easy_getinfo"));
    return real != nullptr ? real(curl, info, out) : CURLE_UNKNOWN_OPTION;
}

namespace {

TEST(NoDefaultCaFile, HttpsCallsEndInTransportWithNothingSent) {
    qg_test::raw_server backend([](qg_test::raw_connection& c) {
        qg_test::raw_request request;
        if (c.read_request(request)) c.send(qg_test::http_reply(503, ""));
    });
    const tls_test::key_ptr key = tls_test::make_key();
    const tls_test::cert_ptr cert =
        tls_test::make_cert({"localhost", "DNS:localhost,IP:127.0.0.1,IP:::1"}, key.get());
    qg_test::tls_front front(cert.get(), key.get(), backend.port());

    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        qg_player* player = nullptr;
        ASSERT_EQ(qg_player_open(front.base_url().c_str(), 61, "token", &player), QG_OK);
        qg_result* r = qg_player_read(player, nullptr);
        qg_player_close(player);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(qg_result_error(r), QG_TRANSPORT) << qg_result_detail(r);
        EXPECT_STREQ(qg_result_detail(r), "the server's TLS certificate was not accepted (libcurl 60)");
        qg_result_free(r);
    }
    EXPECT_EQ(ca_file_asked.load(), 1) << "the trust store asks libcurl once";
    EXPECT_EQ(backend.connections(), 0u);
}

}  // namespace
