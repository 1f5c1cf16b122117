// The process-wide trust store: HTTPS calls verify against the authorities of
// the CA file, parsed once, and see any change to the file or the CA
// directory on the very next call, exactly as if each call read them itself.
// The CA locations come from the test seam, so no root is needed and the
// system's own trust store plays no part.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel_game.h"
#include "raw_server.h"
#include "test_certificates.h"
#include "tls_front.h"
#include "transport/trust_store.h"

namespace {

using tls_test::cert_ptr;
using tls_test::key_ptr;

constexpr int kGame = 61;
constexpr const char* kToken = "trust-token";
constexpr const char* kReply =
    R"({"succeeded":true,"data":{"gameId":61,"subject":"p-1","entitled":true,"contentGameIds":[],)"
    R"("expansionGameIds":[],"totalSeconds":0,"membership":{"offerId":null,"active":false,)"
    R"("asOf":"2026-01-01T00:00:00Z","validUntil":null},"betaAccess":{"gameId":61,"programId":null,)"
    R"("state":"none","expiresAtUtc":null}}})";

// An authority and a server certificate for localhost that it signed.
struct authority {
    key_ptr key = tls_test::make_key();
    cert_ptr cert;
    key_ptr server_key = tls_test::make_key();
    cert_ptr server_cert;

    explicit authority(const char* name) {
        cert = tls_test::make_cert({name, "", true}, key.get());
        server_cert = tls_test::make_cert({"localhost", "DNS:localhost,IP:127.0.0.1,IP:::1"}, server_key.get(),
                                          cert.get(), key.get());
    }
    std::string pem() const { return tls_test::pem(cert.get()); }
    // The name a hashed CA directory gives it.
    std::string hashed_name() const {
        char name[32];
        std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert.get()));
        return name;
    }
};

// A scripted store behind a TLS front with one authority's certificate; it
// records the head of every request that got through.
class https_server {
public:
    explicit https_server(const authority& signer)
        : backend_([this](qg_test::raw_connection& c) {
              qg_test::raw_request request;
              if (!c.read_request(request)) return;
              {
                  const std::lock_guard<std::mutex> guard(lock_);
                  seen_.push_back(request.method + " " + request.target + " auth=" + request.header("Authorization"));
              }
              c.send(qg_test::http_reply(200, kReply));
          }),
          front_(signer.server_cert.get(), signer.server_key.get(), backend_.port()) {}

    std::string base_url() const { return front_.base_url(); }
    std::vector<std::string> take_requests() {
        const std::lock_guard<std::mutex> guard(lock_);
        return std::move(seen_);
    }

private:
    std::mutex lock_;
    std::vector<std::string> seen_;
    qg_test::raw_server backend_;
    qg_test::tls_front front_;
};

const std::string kExpectedRequest = "GET /api/store/game-runtime/v1/61/me auth=Bearer " + std::string(kToken);

// One qg_player_read; its category, and "ok" as the wire check demands.
std::string read_through(https_server& server) {
    qg_player* player = nullptr;
    if (qg_player_open(server.base_url().c_str(), kGame, kToken, &player) != QG_OK) return "no handle";
    qg_call_options options{};
    options.timeout_ms = 10000;
    qg_result* r = qg_player_read(player, &options);
    qg_player_close(player);
    std::string outcome = qg_error_name(qg_result_error(r));
    if (qg_result_error(r) == QG_OK && qg_result_player(r) == nullptr) outcome = "no record";
    if (qg_result_error(r) != QG_OK && qg_http_status(r) != 0) outcome += " with a status";
    qg_result_free(r);
    const std::vector<std::string> requests = server.take_requests();
    if (outcome == "ok" && requests != std::vector<std::string>{kExpectedRequest}) outcome = "ok, wrong wire";
    if (outcome != "ok" && !requests.empty()) outcome += ", yet a request got through";
    return outcome;
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// The clock a parse reads, set by the tests: the newest timestamp of the CA
// file as the test last saw it, plus an offset.
std::int64_t g_file_time_ns = 0;
std::int64_t g_clock_offset_ns = 0;
std::int64_t test_clock() { return g_file_time_ns + g_clock_offset_ns; }

std::int64_t newest_time_ns(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
    return std::max(ns(status.st_mtim), ns(status.st_ctim));
}

// The parse's clock this far past the file's newest timestamp.
void clock_after_file(const std::string& path, std::int64_t offset_ns) {
    g_file_time_ns = newest_time_ns(path);
    g_clock_offset_ns = offset_ns;
    qg::set_trust_clock_for_tests(&test_clock);
}

class trust_store : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qg-trust-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        bundle_ = root_ + "/bundle.pem";
        dir_ = root_ + "/certs";
        ASSERT_EQ(::mkdir(dir_.c_str(), 0700), 0);
        write_file(bundle_, a_.pem());
        qg::set_trust_locations_for_tests(bundle_.c_str(), dir_.c_str());
        // Every file these tests write is old to the parse, unless a test
        // says otherwise: a parse is kept as soon as it is made.
        clock_after_file(bundle_, std::int64_t{3600} * 1000000000);
    }
    void TearDown() override {
        qg::set_trust_locations_for_tests(nullptr, nullptr);
        qg::set_trust_rebuild_hook_for_tests(nullptr);
        qg::set_trust_clock_for_tests(nullptr);
        qg::set_trust_preload_for_tests(nullptr);
        std::remove((root_ + "/preload.pem").c_str());
        std::remove((dir_ + "/" + b_.hashed_name()).c_str());
        std::remove(bundle_.c_str());
        std::remove((bundle_ + ".new").c_str());
        ::rmdir(dir_.c_str());
        ::rmdir(root_.c_str());
    }

    std::string root_, bundle_, dir_;
    authority a_{"Authority A"};
    authority b_{"Authority B"};
    https_server server_a_{a_};
    https_server server_b_{b_};
};

TEST_F(trust_store, AuthoritiesOfTheFileAreParsedOnceAndTrusted) {
    const size_t builds = qg::trust_store_builds_for_tests();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read_through(server_a_), "ok") << "call " << i;
    EXPECT_EQ(read_through(server_b_), "transport");
    EXPECT_EQ(qg::trust_store_builds_for_tests() - builds, 1u) << "the file is parsed once, not per call";
}

// A CA file with a revocation list joins a connection's store whether it is
// empty (the one-go path) or already filled, as by a libcurl that loads a
// file or the default paths itself (one by one, the list included).
TEST_F(trust_store, AFileWithARevocationListJoinsEmptyAndFilledStores) {
    write_file(bundle_, a_.pem() + tls_test::crl_pem(a_.cert.get(), a_.key.get()));
    clock_after_file(bundle_, std::int64_t{3600} * 1000000000);
    EXPECT_EQ(read_through(server_a_), "ok") << "empty store";
    EXPECT_EQ(read_through(server_b_), "transport") << "empty store";

    const std::string preload = root_ + "/preload.pem";
    write_file(preload, b_.pem());
    qg::set_trust_preload_for_tests(preload.c_str());
    EXPECT_EQ(read_through(server_a_), "ok") << "store filled with B";
    EXPECT_EQ(read_through(server_b_), "ok") << "store filled with B";
}

// Each step changes the file, then both servers are called at once.
TEST_F(trust_store, EveryChangeToTheFileIsSeenByTheNextCall) {
    struct step {
        const char* change;
        std::string contents;
        bool replace;  // write a new file and rename it over the old one
        const char* a;
        const char* b;
    };
    const std::string a = a_.pem(), b = b_.pem();
    const step steps[] = {
        {"A only", a, false, "ok", "transport"},
        {"B appended", a + b, false, "ok", "ok"},
        {"A removed", b, false, "transport", "ok"},
        {"replaced by a new file with A", a, true, "ok", "transport"},
        {"emptied", "", false, "transport", "transport"},
        {"A again", a, false, "ok", "transport"},
    };
    for (const auto& s : steps) {
        if (s.replace) {
            write_file(bundle_ + ".new", s.contents);
            ASSERT_EQ(std::rename((bundle_ + ".new").c_str(), bundle_.c_str()), 0);
        } else {
            write_file(bundle_, s.contents);
        }
        EXPECT_EQ(read_through(server_a_), s.a) << s.change;
        EXPECT_EQ(read_through(server_b_), s.b) << s.change;
    }
}

// A rewrite that keeps the size and puts the old modification time back is
// still a change (the inode's change time moves).
TEST_F(trust_store, ARewriteOfTheSameSizeWithTheOldTimeIsSeen) {
    std::string a = a_.pem(), b = b_.pem();
    const size_t size = std::max(a.size(), b.size()) + 1;
    a.append(size - a.size(), '\n');  // text outside PEM blocks is ignored
    b.append(size - b.size(), '\n');
    write_file(bundle_, a);
    EXPECT_EQ(read_through(server_a_), "ok");
    struct stat before {};
    ASSERT_EQ(::stat(bundle_.c_str(), &before), 0);

    write_file(bundle_, b);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, bundle_.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(bundle_.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_through(server_b_), "ok");
    EXPECT_EQ(read_through(server_a_), "transport");
}

// A file system stamps times at a coarse tick (a jiffy on older Linux, 2 s
// on FAT), so a rewrite of the same size within one tick can keep every field
// of the file's identity. A parse is therefore kept for later calls only when
// the file's timestamps were older than the parse by more than 2 s; a parse
// of a younger file serves its own call alone.
TEST_F(trust_store, AParseIsKeptOnlyOnceTheFileIsOlderThanTheCoarsestTimestampTick) {
    const struct {
        const char* age;
        std::int64_t offset_ns;
        bool kept;
    } cases[] = {
        {"no time at all", 0, false},
        {"1 s", 1000000000, false},
        {"exactly 2 s", 2000000000, false},
        {"2 s and 1 ns", 2000000001, true},
        {"a minute", std::int64_t{60} * 1000000000, true},
        {"stamped after the parse began", -1000000000, false},
    };
    std::string contents = a_.pem();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        contents += "\n";  // a change, so the next call parses
        write_file(bundle_, contents);
        clock_after_file(bundle_, c.offset_ns);
        const size_t builds = qg::trust_store_builds_for_tests();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(read_through(server_a_), "ok") << "call " << i;
        EXPECT_EQ(qg::trust_store_builds_for_tests() - builds, c.kept ? 1u : 3u);
        EXPECT_EQ(read_through(server_b_), "transport");
    }
}

// The CA directory is read the way libcurl reads it: during each handshake.
TEST_F(trust_store, AnAuthorityAddedToOrRemovedFromTheDirectoryCountsAtOnce) {
    const std::string hashed = dir_ + "/" + b_.hashed_name();
    EXPECT_EQ(read_through(server_b_), "transport");
    write_file(hashed, b_.pem());
    EXPECT_EQ(read_through(server_b_), "ok");
    EXPECT_EQ(read_through(server_a_), "ok") << "the file still counts";
    ASSERT_EQ(std::remove(hashed.c_str()), 0);
    EXPECT_EQ(read_through(server_b_), "transport");
}

// What the file cannot give, the call does not get: it fails as libcurl's own
// loading fails, and recovers once the file is whole again.
TEST_F(trust_store, AFileThatCannotBeReadFailsTheCallUntilItIsWholeAgain) {
    const struct {
        const char* name;
        const char* contents;  // NULL: no file at all
    } broken[] = {
        {"missing", nullptr},
        {"damaged block", "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n"},
        {"no certificate", "just text\n"},
    };
    for (const auto& c : broken) {
        if (c.contents == nullptr) {
            ASSERT_EQ(std::remove(bundle_.c_str()), 0);
        } else {
            write_file(bundle_, c.contents);
        }
        EXPECT_EQ(read_through(server_a_), "transport") << c.name;
        write_file(bundle_, a_.pem());
        EXPECT_EQ(read_through(server_a_), "ok") << "after " << c.name;
    }
}

// The parse of a changed file is held inside the seam until the test lets it
// go; meanwhile another call must neither wait for it nor fail.
std::mutex g_gate_lock;
std::condition_variable g_gate;
bool g_parse_entered = false;
bool g_parse_released = false;

void hold_parse() {
    std::unique_lock<std::mutex> lock(g_gate_lock);
    g_parse_entered = true;
    g_gate.notify_all();
    g_gate.wait(lock, [] { return g_parse_released; });
}

TEST_F(trust_store, ACallDuringAParseNeitherWaitsNorFails) {
    EXPECT_EQ(read_through(server_a_), "ok");
    g_parse_entered = g_parse_released = false;
    qg::set_trust_rebuild_hook_for_tests(&hold_parse);
    write_file(bundle_, a_.pem() + b_.pem());

    std::string first;
    std::thread parser([&] { first = read_through(server_a_); });
    {
        std::unique_lock<std::mutex> lock(g_gate_lock);
        ASSERT_TRUE(g_gate.wait_for(lock, std::chrono::seconds(10), [] { return g_parse_entered; }));
    }
    // The parse is held: this call loads the file itself and sees B.
    EXPECT_EQ(read_through(server_b_), "ok");
    {
        const std::lock_guard<std::mutex> lock(g_gate_lock);
        g_parse_released = true;
    }
    g_gate.notify_all();
    parser.join();
    qg::set_trust_rebuild_hook_for_tests(nullptr);
    EXPECT_EQ(first, "ok");

    const size_t builds = qg::trust_store_builds_for_tests();
    EXPECT_EQ(read_through(server_b_), "ok");
    EXPECT_EQ(qg::trust_store_builds_for_tests(), builds) << "the held parse is the one kept";
}

}  // namespace
