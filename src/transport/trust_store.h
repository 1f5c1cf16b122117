// The certificate authorities of libcurl's default CA file, parsed once per
// process instead of once per call. Parsing that file (about 144 anchors on
// Debian) is nearly all the CPU an HTTPS call costs; every call still has its
// own easy handle, connection and fully verified handshake.
//
// Only with libcurl's OpenSSL backend built on the OpenSSL this library
// links; with any other backend nothing changes. The parsed copy is kept
// while one stat of the file says it is the same file (device, inode, size,
// modification and change time); the next call after any change parses it
// again. A parse of a file whose timestamps are too recent to tell a later
// rewrite apart (settled_before) serves its own call only. libcurl's CA
// directory is left to libcurl: it reads a hashed directory lazily during
// each handshake (only the files named after the issuer looked for), so it
// costs nothing up front and every change in it, a file rewritten in place
// included, is seen as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace qg {

class trust_anchors;

// Keeps the anchors a transfer was given alive until it has ended.
using anchors_in_use = std::shared_ptr<const trust_anchors>;

// For an https URL, lets the transfer on `easy` verify against the parsed
// anchors: installs CURLOPT_SSL_CTX_FUNCTION (which adds them to the
// connection's own, fresh certificate store) and clears CURLOPT_CAINFO so
// that libcurl does not parse the file again. Leaves libcurl's own per-call
// loading in place when the anchors cannot be used: another TLS backend, no
// default CA file, a file that cannot be read or parsed, or while another
// call is parsing a changed file (no call waits for another's parse). The
// result must outlive curl_easy_perform.
anchors_in_use use_trust_store(CURL* easy, const std::string& url);

// Test seams, not exported. Replace libcurl's default CA file and directory
// (an empty dir: none) until called again with a NULL file; both are then
// set on every call, per-call loading included.
void set_trust_locations_for_tests(const char* file, const char* dir);
// Runs `hook` inside every parse, off the lock (NULL: none).
void set_trust_rebuild_hook_for_tests(void (*hook)());
// The wall clock a parse compares the file's timestamps with, in ns since
// 1970 (NULL: the real one).
void set_trust_clock_for_tests(std::int64_t (*now_ns)());
// Loads `file` into each connection's store before the anchors join it, as a
// libcurl that fills the store itself would (NULL: none).
void set_trust_preload_for_tests(const char* file);
// How many times the CA file has been parsed successfully so far.
std::size_t trust_store_builds_for_tests();

}  // namespace qg
