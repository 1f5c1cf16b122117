// The callback check of qg_login_finish. The input is the callback URL, in
// which "{R}" stands for the login's redirect URI and "{S}" for its state, so
// that the fuzzer reaches accepted callbacks too. The login's base URL is
// http://127.0.0.1:1, where nothing listens: an accepted callback ends in a
// refused loopback connection, and nothing goes anywhere else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "quorvel_game.h"
#include "signin/login.h"

namespace {

const char* const kRedirects[] = {"http://127.0.0.1:8123/cb", "https://game.example/signed-in", "com.example.game:"};

std::string expand(const std::string& text, const qg_login& login) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "{R}") == 0) {
            out += login.redirect_uri;
            i += 2;
        } else if (text.compare(i, 3, "{S}") == 0) {
            out += login.state;
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    qg_login* login = nullptr;
    const char* redirect = kRedirects[data[0] % 3];
    FUZZ_CHECK(qg_login_begin("http://127.0.0.1:1", "client", redirect, 1, &login) == QG_OK);
    // A login is not copyable (it wipes its secrets when it goes): keep what must not change.
    const std::string state = login->state, verifier = login->code_verifier;
    const std::string redirect_uri = login->redirect_uri, url = login->authorization_url;
    const std::string callback = expand(std::string(reinterpret_cast<const char*>(data + 1), size - 1), *login);

    qg_call_options options{};
    options.timeout_ms = 2000;
    qg_result* r = qg_login_finish(login, callback.c_str(), &options);
    FUZZ_CHECK(r != nullptr);
    const qg_error error = qg_result_error(r);
    FUZZ_CHECK(error == QG_INVALID_REQUEST || error == QG_UNAUTHENTICATED || error == QG_TRANSPORT);
    FUZZ_CHECK(qg_http_status(r) == 0);
    FUZZ_CHECK(qg_result_tokens(r) == nullptr);
    // Only an accepted state finishes the login, and only then may a request go out.
    if (error != QG_INVALID_REQUEST) FUZZ_CHECK(login->finished);
    if (login->finished) FUZZ_CHECK(callback.find(login->state) != std::string::npos);
    FUZZ_CHECK(login->state == state && login->code_verifier == verifier &&
               login->redirect_uri == redirect_uri && login->authorization_url == url);
    qg_result_free(r);

    // A login that is finished refuses every further callback.
    if (login->finished) {
        qg_result* again = qg_login_finish(login, callback.c_str(), &options);
        FUZZ_CHECK(qg_result_error(again) == QG_INVALID_REQUEST);
        qg_result_free(again);
    }
    qg_login_close(login);
    return 0;
}
