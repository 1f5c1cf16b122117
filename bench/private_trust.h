// A throw-away certificate authority trusted by this process alone, for the
// HTTPS measurements: in a private mount namespace, a copy of libcurl's
// default CA file with the authority appended is laid over that file, so
// that the library and the baseline both find it where libcurl looks and
// parse a full-sized bundle, while the machine's trust store stays as it is.
#pragma once

#include <string>

#include <openssl/ssl.h>

namespace qg_bench {

struct private_trust {
    SSL_CTX* server_context = nullptr;  // a certificate for 127.0.0.1 signed by the authority
    std::string ca_file;                // libcurl's default CA file, as this process now sees it
    int anchors = 0;                    // certificates in it
};

// Must run before any thread starts (unshare). Throws std::runtime_error when
// the process may not have a mount namespace of its own (root, or
// unprivileged user namespaces, are needed).
private_trust trust_private_authority();

}  // namespace qg_bench
