// Proxies named in the environment: never for a loopback call, which would
// otherwise carry its credential in clear text to the proxy's machine; still
// for HTTPS to other hosts, which games behind a proxy rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "core/call_frame.h"
#include "raw_server.h"
#include "test_server.h"
#include "transport/http_exchange.h"

namespace {

// Sets (or, with NULL, removes) one environment variable for a scope.
class scoped_env {
public:
    scoped_env(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        put(value);
    }
    ~scoped_env() { put(had_ ? old_.c_str() : nullptr); }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    void put(const char* value) {
#ifdef _WIN32
        _putenv_s(name_.c_str(), value != nullptr ? value : "");
#else
        if (value != nullptr) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
#endif
    }
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// A proxy that writes down the request line of everything sent to it and refuses it.
class recording_proxy {
public:
    recording_proxy()
        : server_([this](qg_test::raw_connection& connection) {
              qg_test::raw_request request;
              if (!connection.read_request(request)) return;
              {
                  std::lock_guard<std::mutex> lock(mutex_);
                  lines_.push_back(request.method + " " + request.target);
              }
              connection.send(qg_test::http_reply(403, ""));
          }) {}
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    size_t connections() const { return server_.connections(); }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    qg_test::raw_server server_;
};

qg_result* exchange(const std::string& url) {
    return qg::run_service_call([&](qg_result& result) {
        const qg::exchange_request request{url, "X-Api-Key: ", "secret-key", nullptr, nullptr, true, false};
        qg::http_exchange(result, request, qg::make_call_limits(nullptr));
    });
}

TEST(Proxy, LoopbackCallsNeverGoThroughAProxyFromTheEnvironment) {
    recording_proxy proxy;
    qg_test::test_server server;
    server.set_reply(200, qg_test::envelope("{}"));
    const scoped_env no_proxy("no_proxy", nullptr), no_proxy_upper("NO_PROXY", nullptr);
    for (const char* variable : {"http_proxy", "ALL_PROXY", "all_proxy"}) {
        const scoped_env proxied(variable, proxy.url().c_str());
        server.clear_requests();
        for (const std::string host : {"127.0.0.1", "localhost"}) {
            const std::string url = "http://" + host + ":" + std::to_string(server.port()) + "/api/x";
            qg_result* r = exchange(url);
            EXPECT_EQ(qg_result_error(r), QG_OK) << variable << " " << host;
            qg_result_free(r);
        }
        ASSERT_EQ(server.request_count(), 2u) << variable;
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.target, "/api/x") << variable;  // origin form: no proxy in between
            EXPECT_EQ(request.header("X-Api-Key"), "secret-key") << variable;
        }
    }
    EXPECT_EQ(proxy.connections(), 0u);
}

TEST(Proxy, HttpsToOtherHostsStillUsesTheProxy) {
    recording_proxy proxy;
    const scoped_env no_proxy("no_proxy", nullptr), no_proxy_upper("NO_PROXY", nullptr);
    const scoped_env proxied("https_proxy", proxy.url().c_str());
    qg_result* r = exchange("https://store.example:8443/api/x");
    EXPECT_EQ(qg_result_error(r), QG_TRANSPORT);  // the proxy refused the tunnel
    qg_result_free(r);
    EXPECT_EQ(proxy.lines(), std::vector<std::string>{"CONNECT store.example:8443"});
}

}  // namespace
