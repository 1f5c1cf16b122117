/*
 * Feeds prepared service replies to the player and publisher access reads, and to the separate
 * membership and beta reads, then checks what the C result exposes. access_record() nests the same
 * two objects that the membership and beta tests use alone, and access_record_faults() reuses
 * their fault lists in the same way, so a rule for either form is written once. Good replies are
 * compared field by field, while each listed fault is one change to a good reply that must end as
 * a protocol error. Bad arguments are a separate group, where the call itself must be refused.
 */
#include <string>

#include "player_fixture.h"

namespace player_test {
namespace {

// Used both inside the full record and as a reply of its own. Tests that need a variant change a
// copy through with_fault().
const json kMembership = json::parse(R"({
    "offerId": "offer-gold", "active": true,
    "asOf": "2026-01-01T00:00:00Z", "validUntil": "2026-06-30T00:00:00Z"})");

// The null expiresAtUtc is a valid value, while leaving the key out is a fault. gameId has to stay
// equal to kGame, or every test built on this object would fail for the wrong reason.
const json kBeta = json::parse(R"({
    "gameId": 4021, "programId": 12, "state": "enrolled", "expiresAtUtc": null})");

// Several values sit on an edge: 2147483647 is the largest signed 32-bit id and
// 9223372036854775807 the largest signed 64-bit count, so a narrower read would change them. The
// content ids are unsorted, which shows whether their order is kept. The subject is a parameter
// because a publisher read accepts only a reply that names the player it asked for.
json access_record(const std::string& subject = "player-sub-1") {
    json data = json::parse(R"({
        "gameId": 4021, "entitled": true,
        "contentGameIds": [5, 2147483647, 1], "expansionGameIds": [],
        "totalSeconds": 9223372036854775807, "banned": false})");
    data["subject"] = subject;
    data["membership"] = kMembership;
    data["betaAccess"] = kBeta;
    return data;
}

// Each entry is a JSON pointer and the value put there; an empty pointer replaces the whole object
// and std::nullopt takes the key out. A null offerId or validUntil is not listed because both are
// accepted, as MembershipReadsRecordAlone shows, whereas asOf may not be null.
const std::vector<reply_fault> kMembershipFaults = {
    {"", json(nullptr)},
    {"", json::array()},
    {"/offerId", std::nullopt},
    {"/offerId", json("")},
    {"/offerId", json(3)},
    {"/active", std::nullopt},
    {"/active", json(1)},
    {"/active", json("true")},
    {"/active", json(nullptr)},
    {"/asOf", std::nullopt},
    {"/asOf", json("")},
    {"/asOf", json(nullptr)},
    {"/asOf", with_nul()},
    {"/validUntil", std::nullopt},
    {"/validUntil", json("")},
};

// A gameId of 4022 is well formed but belongs to another game, so it fails. For programId,
// 2147483648 is one past the 32-bit range, and 12.0 fails although it equals 12, because the JSON
// value is a floating-point number. A null programId is not listed, since BetaReadsRecordAlone
// reads it as 0.
const std::vector<reply_fault> kBetaFaults = {
    {"", json(nullptr)},
    {"", json("beta")},
    {"/gameId", json(4022)},
    {"/gameId", json(0)},
    {"/gameId", json("4021")},
    {"/gameId", std::nullopt},
    {"/programId", json(0)},
    {"/programId", json(-1)},
    {"/programId", json(2147483648LL)},
    {"/programId", json(12.0)},
    {"/programId", std::nullopt},
    {"/state", json("")},
    {"/state", json(nullptr)},
    {"/state", std::nullopt},
    {"/expiresAtUtc", std::nullopt},
    {"/expiresAtUtc", json("")},
};

// Joins the record's own faults with those of its two nested objects. A missing "banned" is not
// among them, because it is accepted and read as 0; null, 1 and "true" are faults, so the flag is
// optional but must be a real boolean when it is sent.
std::vector<reply_fault> access_record_faults() {
    std::vector<reply_fault> faults = {
        {"", json(nullptr)},
        {"", json::array()},
        {"/gameId", json(4022)},
        {"/gameId", json(0)},
        {"/gameId", json(2147483648LL)},
        {"/gameId", json("4021")},
        {"/gameId", std::nullopt},
        {"/subject", json("")},
        {"/subject", json(nullptr)},
        {"/subject", json(7)},
        {"/subject", with_nul()},
        {"/subject", std::nullopt},
        {"/entitled", json(1)},
        {"/entitled", json(nullptr)},
        {"/entitled", std::nullopt},
        {"/contentGameIds/0", json(0)},
        {"/contentGameIds/0", json(-1)},
        {"/contentGameIds/0", json(2147483648LL)},
        {"/contentGameIds/0", json(7.0)},
        {"/contentGameIds/0", json(nullptr)},
        {"/contentGameIds/0", json("7")},
        {"/contentGameIds", json(nullptr)},
        {"/contentGameIds", json::object()},
        {"/contentGameIds", std::nullopt},
        {"/expansionGameIds", json::array({0})},
        {"/expansionGameIds", json(7)},
        {"/expansionGameIds", std::nullopt},
        {"/totalSeconds", json(-1)},
        {"/totalSeconds", json(1.5)},
        {"/totalSeconds", json(9223372036854775808ULL)},
        {"/totalSeconds", json("60")},
        {"/totalSeconds", std::nullopt},
        {"/membership", std::nullopt},
        {"/betaAccess", std::nullopt},
        {"/banned", json(nullptr)},
        {"/banned", json(1)},
        {"/banned", json("true")},
    };
    // The prefix goes in front of each pointer: "/offerId" becomes "/membership/offerId", and the
    // empty pointer becomes "/membership", which replaces the nested object as a whole.
    for (const auto& m : nested("/membership", kMembershipFaults)) faults.push_back(m);
    for (const auto& m : nested("/betaAccess", kBetaFaults)) faults.push_back(m);
    return faults;
}

// The record as access_record() builds it, read field by field.
void expect_access_record(const qg_result* r, const char* subject) {
    // A failed ASSERT leaves only this helper and the calling test carries on, so whatever is
    // dereferenced further down has to be guarded here.
    ASSERT_EQ(qg_result_error(r), QG_OK);
    const qg_player_record* record = qg_result_player(r);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->game_id, kGame);
    EXPECT_STREQ(record->subject, subject);
    EXPECT_EQ(record->entitled, 1);
    // Asserted rather than expected, because the next lines index three ids.
    ASSERT_EQ(record->content_game_ids.count, 3u);
    EXPECT_EQ(record->content_game_ids.ids[0], 5);
    EXPECT_EQ(record->content_game_ids.ids[1], 2147483647);
    EXPECT_EQ(record->content_game_ids.ids[2], 1);
    EXPECT_EQ(record->expansion_game_ids.count, 0u);
    // An empty list is a count of 0 with a null pointer, so a caller has to go by the count before
    // touching ids.
    EXPECT_EQ(record->expansion_game_ids.ids, nullptr);
    EXPECT_EQ(record->total_seconds, INT64_MAX);
    EXPECT_STREQ(record->membership.offer_id, "offer-gold");
    EXPECT_EQ(record->membership.active, 1);
    EXPECT_STREQ(record->membership.as_of, "2026-01-01T00:00:00Z");
    EXPECT_STREQ(record->membership.valid_until, "2026-06-30T00:00:00Z");
    EXPECT_EQ(record->beta_access.game_id, kGame);
    EXPECT_EQ(record->beta_access.program_id, 12);
    EXPECT_STREQ(record->beta_access.state, "enrolled");
    // JSON null arrives as a null pointer. It cannot be mixed up with an empty text, which is a
    // fault for this field.
    EXPECT_EQ(record->beta_access.expires_at_utc, nullptr);
    // The ban flag is read from the result, not from the record. 0 stands for a record without a
    // ban; -1 is what results without a record give.
    EXPECT_EQ(qg_result_player_banned(r), 0);
    // The membership and beta access of a player result are only inside the record.
    EXPECT_EQ(qg_result_membership(r), nullptr);
    EXPECT_EQ(qg_result_beta(r), nullptr);
}

TEST_P(PlayerService, PlayerReadSendsGetAndReadsTheWholeRecord) {
    const auto r = answer(access_record(), [&] { return QG_IN_FORM(qg_player_read, player, nullptr); });
    expect_player_get(runtime("/me"));
    expect_access_record(r.get(), "player-sub-1");
}

TEST_P(PlayerService, PublisherReadSendsEncodedSubjectWithApiKey) {
    // "@" and "|" must be percent-encoded in the path, yet the reply carries the raw subject and
    // still matches. The comparison therefore has to use the subject as passed in, not its encoded
    // form.
    const char* subject = "user@example.com|7";
    const auto r =
        answer(access_record(subject), [&] { return QG_IN_FORM(qg_publisher_read, publisher, subject, nullptr); });
    expect_publisher_get(game_access("user%40example.com%7C7"));
    expect_access_record(r.get(), subject);
}

// Missing and false both read as 0, so a caller cannot tell them apart.
TEST_P(PlayerService, BannedFlagMissingTrueOrFalse) {
    const struct {
        std::optional<json> banned;
        int expected;
    } cases[] = {{std::nullopt, 0}, {json(true), 1}, {json(false), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banned ? c.banned->dump() : "missing");
        const auto r = answer(with_fault(access_record(), {"/banned", c.banned}),
                              [&] { return QG_IN_FORM(qg_player_read, player, nullptr); });
        ASSERT_EQ(qg_result_error(r.get()), QG_OK);
        EXPECT_EQ(qg_result_player_banned(r.get()), c.expected);
    }
}

TEST_P(PlayerService, AccessRecordFaultsAreProtocolForBothReads) {
    const auto faults = access_record_faults();
    expect_protocol_for_each(access_record(), faults, [&] { return QG_IN_FORM(qg_player_read, player, nullptr); });
    // The subject argument equals the one in the default record, so the injected fault is the only
    // reason for the failure.
    expect_protocol_for_each(access_record(), faults,
                             [&] { return QG_IN_FORM(qg_publisher_read, publisher, "player-sub-1", nullptr); });
}

// A single bad flag voids the whole result: the record is withheld as well, and the ban flag reads
// -1, which keeps "unknown" apart from "not banned".
TEST_P(PlayerService, ErrorResultHasNoRecordAndNoBanFlag) {
    const auto r = answer(with_fault(access_record(), {"/banned", json(nullptr)}),
                          [&] { return QG_IN_FORM(qg_player_read, player, nullptr); });
    EXPECT_EQ(qg_result_player(r.get()), nullptr);
    EXPECT_EQ(qg_result_player_banned(r.get()), -1);

    // Set directly because this reply needs a 404 status and an error body in place of record
    // data.
    server.set_reply(404, R"({"errors":["player_not_found"]})");
    const result_ptr missing(QG_IN_FORM(qg_player_read, player, nullptr));
    EXPECT_EQ(qg_result_error(missing.get()), QG_NOT_FOUND);
    EXPECT_STREQ(qg_error_code(missing.get()), "player_not_found");
    EXPECT_EQ(qg_result_player(missing.get()), nullptr);
    EXPECT_EQ(qg_result_player_banned(missing.get()), -1);
}

TEST_P(PlayerService, PublisherReadComparesSubjectByteForByte) {
    // The service answering in another case is another player.
    const auto r = answer(access_record("player-sub-1"),
                          [&] { return QG_IN_FORM(qg_publisher_read, publisher, "Player-Sub-1", nullptr); });
    EXPECT_EQ(server.last_request().target, game_access("Player-Sub-1"));
    EXPECT_EQ(qg_result_error(r.get()), QG_PROTOCOL);
    // The HTTP exchange itself succeeded, so the status stays 200 beside the protocol error.
    EXPECT_EQ(qg_http_status(r.get()), 200);
}

// A subject of 128 bytes is the longest accepted and 129 is refused. "." and ".." are refused
// despite their length: percent-encoding leaves dots alone, and as path segments they would point
// the URL at a different resource.
TEST_P(PlayerService, PublisherReadSubjectLimits) {
    const std::string longest(128, 's');
    const auto r = answer(access_record(longest),
                          [&] { return QG_IN_FORM(qg_publisher_read, publisher, longest.c_str(), nullptr); });
    expect_publisher_get(game_access(longest));
    expect_access_record(r.get(), longest.c_str());

    const std::string too_long(129, 's');
    // The cast gives the braced list one element type; a bare nullptr beside const char* would not
    // let the loop deduce it.
    for (const char* subject : {too_long.c_str(), "", ".", "..", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(subject ? subject : "NULL");
        expect_refused([&] { return QG_IN_FORM(qg_publisher_read, publisher, subject, nullptr); });
    }
}

TEST_P(PlayerService, MembershipReadsRecordAlone) {
    // Both nullable fields are made null in one copy, leaving active and asOf to show that the
    // rest is still read.
    const json data = with_fault(with_fault(kMembership, {"/offerId", json(nullptr)}),
                              {"/validUntil", json(nullptr)});
    const auto r = answer(data, [&] { return QG_IN_FORM(qg_player_membership, player, nullptr); });
    expect_player_get(runtime("/me/membership"));
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    const qg_membership* membership = qg_result_membership(r.get());
    ASSERT_NE(membership, nullptr);
    EXPECT_EQ(membership->offer_id, nullptr);
    EXPECT_EQ(membership->active, 1);
    EXPECT_STREQ(membership->as_of, "2026-01-01T00:00:00Z");
    EXPECT_EQ(membership->valid_until, nullptr);
    // A membership reply on its own is not a player result, so the record accessor gives null and
    // the ban flag gives -1.
    EXPECT_EQ(qg_result_player(r.get()), nullptr);
    EXPECT_EQ(qg_result_player_banned(r.get()), -1);

    expect_protocol_for_each(kMembership, kMembershipFaults,
                             [&] { return QG_IN_FORM(qg_player_membership, player, nullptr); });
}

TEST_P(PlayerService, BetaReadsRecordAlone) {
    const json data = json::parse(R"({
        "gameId": 4021, "programId": null, "state": "waitlisted",
        "expiresAtUtc": "2026-03-01T00:00:00Z"})");
    const auto r = answer(data, [&] { return QG_IN_FORM(qg_player_beta, player, nullptr); });
    expect_player_get(runtime("/me/beta"));
    ASSERT_EQ(qg_result_error(r.get()), QG_OK);
    const qg_beta_access* beta = qg_result_beta(r.get());
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->game_id, kGame);
    // A null programId becomes 0. That value is free to mean "none", because a 0 sent by the
    // service is a fault.
    EXPECT_EQ(beta->program_id, 0);
    EXPECT_STREQ(beta->state, "waitlisted");
    EXPECT_STREQ(beta->expires_at_utc, "2026-03-01T00:00:00Z");
    EXPECT_EQ(qg_result_player(r.get()), nullptr);

    expect_protocol_for_each(kBeta, kBetaFaults, [&] { return QG_IN_FORM(qg_player_beta, player, nullptr); });
}

TEST_P(PlayerService, ArgumentFaultsSendNothing) {
    // The two calls that use these options have otherwise good arguments, so the timeout of -1
    // alone must cause the refusal.
    const qg_call_options negative_timeout{-1, nullptr, nullptr};
    expect_refused([&] { return QG_IN_FORM(qg_player_read, nullptr, nullptr); });
    expect_refused([&] { return QG_IN_FORM(qg_player_membership, nullptr, nullptr); });
    expect_refused([&] { return QG_IN_FORM(qg_player_beta, nullptr, nullptr); });
    expect_refused([&] { return QG_IN_FORM(qg_publisher_read, nullptr, "player-sub-1", nullptr); });
    expect_refused([&] { return QG_IN_FORM(qg_player_read, player, &negative_timeout); });
    expect_refused([&] { return QG_IN_FORM(qg_publisher_read, publisher, "player-sub-1", &negative_timeout); });
}

}  // namespace
}  // namespace player_test
