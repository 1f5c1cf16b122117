using System;
using System.Collections.Generic;
using NUnit.Framework;

namespace Quorvel.Game.Tests
{
    /// <summary>
    /// One successful call of each family against the demo data: the payload
    /// copied into the managed objects field by field, and the request the
    /// simulator received.
    /// </summary>
    [TestFixture]
    public class ServiceCallTests : StoreTest
    {
        static void AssertOk(Result result)
        {
            Assert.IsTrue(result.IsOk, result.ToString());
            Assert.AreEqual(ErrorCategory.Ok, result.Error);
            Assert.AreEqual(1, result.Attempts);
            Assert.IsNull(result.Detail);
        }

        [Test]
        public void PlayerRecordIsCopiedWhole()
        {
            Result<PlayerRecord> result;
            using (var player = Ada())
                result = player.Read();

            AssertOk(result);
            Assert.AreEqual(200, result.HttpStatus);
            Assert.AreEqual(-1, result.RetryAfterSeconds);
            Assert.IsNull(result.ErrorCode);
            PlayerRecord record = result.Value;
            Assert.AreEqual(4201, record.GameId);
            Assert.AreEqual("ada", record.Subject);
            Assert.IsTrue(record.Entitled);
            Assert.AreEqual(new[] { 4211, 4212 }, record.ContentGameIds);
            Assert.AreEqual(new[] { 4221 }, record.ExpansionGameIds);
            Assert.AreEqual(7200, record.TotalSeconds);
            Assert.IsFalse(record.Banned);
            Assert.AreEqual("lanternfall-plus", record.Membership.OfferId);
            Assert.IsTrue(record.Membership.Active);
            Assert.AreEqual("2099-12-31T23:59:59Z", record.Membership.ValidUntil);
            Assert.IsNotNull(record.Membership.AsOf);
            Assert.AreEqual(4201, record.BetaAccess.GameId);
            Assert.AreEqual(7, record.BetaAccess.ProgramId);
            Assert.AreEqual("enrolled", record.BetaAccess.State);
            Assert.AreEqual("2099-12-31T23:59:59Z", record.BetaAccess.ExpiresAtUtc);

            var journal = Store.Journal();
            Assert.AreEqual(new[] { "GET " + RuntimePath("/me") + " 200" }, Store.JournalLines());
            Assert.AreEqual("player:ada", journal[0].Caller);
        }

        [Test]
        public void FriendsPagesFollowTheCursorToTheEnd()
        {
            var pages = new List<FriendsPage>();
            using (var player = Ada())
            {
                string cursor = null;
                do
                {
                    var result = player.Friends(cursor);
                    AssertOk(result);
                    pages.Add(result.Value);
                    cursor = result.Value.NextCursor;
                } while (cursor != null && pages.Count < 10);
            }

            Assert.AreEqual(new[] { 50, 50, 20 }, pages.ConvertAll(page => page.Friends.Length).ToArray());
            Assert.AreEqual("ada", pages[0].Self);
            Assert.AreEqual(new[] { "grace", "linus", "alan", "edsger" }, new ArraySegment<string>(pages[0].Friends, 0, 4));
            Assert.AreEqual("friend-0120", pages[2].Friends[19]);

            var journal = Store.Journal();
            Assert.AreEqual(3, journal.Count);
            Assert.IsNull(journal[0].Query("cursor"));
            Assert.AreEqual(pages[0].NextCursor, journal[1].Query("cursor"));
            Assert.AreEqual(pages[1].NextCursor, journal[2].Query("cursor"));
            foreach (var entry in journal)
                Assert.AreEqual("GET " + RuntimePath("/me/friends") + " 200", entry.ToString());
        }

        [Test]
        public void StandingsCopyEntriesCategoryAndViewer()
        {
            Result<Standings> page, empty;
            using (var player = Ada())
            {
                page = player.Standings("high-score", null, 5);
                empty = player.Standings("weekly-challenge", null, 0);
            }

            AssertOk(page);
            Standings standings = page.Value;
            Assert.AreEqual(4201, standings.GameId);
            Assert.AreEqual("high-score", standings.Category.Code);
            Assert.AreEqual("High score", standings.Category.Title);
            Assert.AreEqual("descending", standings.Category.Order);
            Assert.AreEqual("points", standings.Category.Unit);
            Assert.AreEqual(5, standings.Entries.Length);
            Standing first = standings.Entries[0];
            Assert.AreEqual(1, first.Rank);
            Assert.AreEqual("Rival 1", first.DisplayName);
            Assert.AreEqual("rival1", first.Handle);
            Assert.AreEqual(19350, first.Score);
            Assert.IsFalse(first.IsViewer);
            Assert.AreEqual(5, standings.Entries[4].Rank);
            Assert.IsNotNull(standings.NextCursor);
            Assert.AreEqual("ranked", standings.Viewer.State);
            Assert.AreEqual(8, standings.Viewer.Rank);
            Assert.AreEqual(15200, standings.Viewer.Score);

            // An empty ranking: an empty array, not null; the unit the store leaves out is null.
            AssertOk(empty);
            Assert.IsNotNull(empty.Value.Entries);
            Assert.AreEqual(0, empty.Value.Entries.Length);
            Assert.IsNull(empty.Value.Category.Unit);
            Assert.IsNull(empty.Value.NextCursor);
            Assert.AreEqual("unranked", empty.Value.Viewer.State);

            var journal = Store.Journal();
            Assert.AreEqual(2, journal.Count);
            Assert.AreEqual("GET " + RuntimePath("/rankings/high-score/standings") + " 200", journal[0].ToString());
            Assert.AreEqual("5", journal[0].Query("pageSize"));
            Assert.AreEqual("GET " + RuntimePath("/rankings/weekly-challenge/standings") + " 200", journal[1].ToString());
            Assert.IsNull(journal[1].Query("pageSize"), "page size 0 leaves the store's default");
        }

        // One publisher call per case: the call, the request it must make, and
        // checks of the payload and of the request's body.
        sealed class PublisherCase
        {
            public Func<Publisher, Result> Call;
            public string Request;
            public Action<Result> Payload;
            public Action<JournalEntry> Sent = entry => { };
        }

        const string RequestId = "6a1c9a52-7d0e-4b8a-9c61-0a2f5e7d9b34";
        const string SeededReport = "rp_5eed0000000000000000000000000001";

        static readonly Dictionary<string, PublisherCase> PublisherCases = new Dictionary<string, PublisherCase>
        {
            ["read"] = new PublisherCase
            {
                Call = p => p.Read("mallory"),
                Request = "GET /api/store/game-access/v1/4201/players/mallory 200",
                Payload = r =>
                {
                    var record = ((Result<PlayerRecord>)r).Value;
                    Assert.AreEqual("mallory", record.Subject);
                    Assert.IsTrue(record.Banned);
                    Assert.AreEqual(900, record.TotalSeconds);
                    Assert.AreEqual(0, record.ContentGameIds.Length);
                },
            },
            ["friends"] = new PublisherCase
            {
                Call = p => p.Friends("grace", null),
                Request = "GET /api/store/game-access/v1/4201/players/grace/friends 200",
                Payload = r =>
                {
                    var page = ((Result<FriendsPage>)r).Value;
                    Assert.AreEqual("grace", page.Self);
                    Assert.AreEqual(2, page.Friends.Length);
                    Assert.IsNull(page.NextCursor);
                },
            },
            ["redeem"] = new PublisherCase
            {
                Call = p => p.Redeem("demo-ticket-ada"),
                Request = "POST /api/store/tickets/v1/redeem 200",
                Payload = r =>
                {
                    var redemption = ((Result<Redemption>)r).Value;
                    Assert.AreEqual(4201, redemption.GameId);
                    Assert.AreEqual(17, redemption.BuildId);
                    Assert.AreEqual("ada", redemption.Subject);
                    Assert.AreEqual("join-server", redemption.Purpose);
                    Assert.IsFalse(redemption.Preview);
                    Assert.AreEqual(new[] { 4211, 4212 }, redemption.ContentGameIds);
                    Assert.AreEqual(new[] { 4221 }, redemption.ExpansionGameIds);
                },
                Sent = entry => Assert.AreEqual("(masked)", entry.Body("ticket")),
            },
            ["ban"] = new PublisherCase
            {
                Call = p => p.BanPlayer(RequestId, "linus", "cheating", "aim assistance", SeededReport),
                Request = "POST /api/store/game-bans/v1/4201 200",
                Payload = r =>
                {
                    var ban = ((Result<Ban>)r).Value;
                    Assert.AreEqual("linus", ban.Subject);
                    Assert.AreEqual("created", ban.Outcome);
                    StringAssert.StartsWith("gb_", ban.Record.BanId);
                    Assert.AreEqual(4201, ban.Record.GameId);
                    Assert.AreEqual("cheating", ban.Record.ReasonCode);
                    Assert.AreEqual("active", ban.Record.State);
                    Assert.IsNull(ban.Record.RemovedAtUtc);
                    Assert.AreEqual(1, ban.Record.Revision);
                },
                Sent = entry =>
                {
                    Assert.AreEqual(RequestId, entry.Body("commandId"));
                    Assert.AreEqual("linus", entry.Body("subject"));
                    Assert.AreEqual("aim assistance", entry.Body("explanation"));
                    Assert.AreEqual(SeededReport, entry.Body("reportId"));
                },
            },
            ["player-ban"] = new PublisherCase
            {
                Call = p => p.PlayerBan("mallory"),
                Request = "GET /api/store/game-access/v1/4201/players/mallory/ban 200",
                Payload = r =>
                {
                    var state = ((Result<PlayerBan>)r).Value;
                    Assert.AreEqual("mallory", state.Subject);
                    Assert.IsTrue(state.Banned);
                    Assert.AreEqual("gb_5eed0000000000000000000000000001", state.Ban.BanId);
                    Assert.AreEqual("2025-01-11T09:30:00Z", state.Ban.IssuedAtUtc);
                },
            },
            ["no-ban"] = new PublisherCase
            {
                Call = p => p.PlayerBan("ada"),
                Request = "GET /api/store/game-access/v1/4201/players/ada/ban 200",
                Payload = r =>
                {
                    Assert.IsFalse(((Result<PlayerBan>)r).Value.Banned);
                    Assert.IsNull(((Result<PlayerBan>)r).Value.Ban);
                },
            },
            ["report"] = new PublisherCase
            {
                Call = p => p.ReportPlayer(RequestId, "mallory", ReportReason.Cheating, "wall hack", "ada", null),
                Request = "POST /api/moderation/game-reports/v1/4201/server 201",
                Payload = r =>
                {
                    var report = ((Result<ConductReport>)r).Value;
                    StringAssert.StartsWith("rp_", report.ReportId);
                    Assert.AreEqual("received", report.State);
                    Assert.IsNull(report.Outcome);
                },
                Sent = entry =>
                {
                    Assert.AreEqual(RequestId, entry.Body("requestId"));
                    Assert.AreEqual("cheating", entry.Body("reasonCode"));
                    Assert.AreEqual("ada", entry.Body("reporterSubject"));
                    Assert.IsNull(entry.Body("evidence"));
                },
            },
            ["report-status"] = new PublisherCase
            {
                Call = p => p.ReportStatus(SeededReport),
                Request = "GET /api/moderation/game-reports/v1/4201/server/" + SeededReport + " 200",
                Payload = r =>
                {
                    var report = ((Result<ConductReport>)r).Value;
                    Assert.AreEqual(SeededReport, report.ReportId);
                    Assert.AreEqual("resolved", report.State);
                    Assert.AreEqual("banned", report.Outcome);
                },
            },
            ["score"] = new PublisherCase
            {
                Call = p => p.SubmitScore("ada", "high-score", 20000, RequestId),
                Request = "POST /api/store/rankings/v1/scores 200",
                Payload = r =>
                {
                    var score = ((Result<Score>)r).Value;
                    Assert.AreEqual(4201, score.GameId);
                    Assert.AreEqual("high-score", score.Category);
                    Assert.AreEqual(20000, score.Value);
                    Assert.AreEqual(20000, score.BestScore);
                    Assert.IsTrue(score.Improved);
                    Assert.IsNotNull(score.SubmittedAtUtc);
                },
                Sent = entry =>
                {
                    Assert.AreEqual(20000.0, entry.Body("score"));
                    Assert.AreEqual(RequestId, entry.Body("requestId"));
                    Assert.AreEqual("ada", entry.Body("subject"));
                },
            },
            ["unlock"] = new PublisherCase
            {
                Call = p => p.Unlock(4201, "ada", "first-light"),
                Request = "POST /api/store/achievements/v1/unlocks 200",
                Payload = r =>
                {
                    var award = ((Result<Award>)r).Value;
                    Assert.AreEqual(4201, award.GameId);
                    Assert.AreEqual("first-light", award.Code);
                    Assert.IsNotNull(award.UnlockedAtUtc);
                },
                Sent = entry =>
                {
                    Assert.AreEqual("first-light", entry.Body("code"));
                    Assert.AreEqual(4201.0, entry.Body("gameId"));
                },
            },
        };

        [TestCase("read")]
        [TestCase("friends")]
        [TestCase("redeem")]
        [TestCase("ban")]
        [TestCase("player-ban")]
        [TestCase("no-ban")]
        [TestCase("report")]
        [TestCase("report-status")]
        [TestCase("score")]
        [TestCase("unlock")]
        public void PublisherCallCopiesThePayload(string name)
        {
            PublisherCase call = PublisherCases[name];
            Result result;
            using (var publisher = DemoStudio())
                result = call.Call(publisher);

            AssertOk(result);
            call.Payload(result);
            var journal = Store.Journal();
            Assert.AreEqual(new[] { call.Request }, Store.JournalLines());
            Assert.AreEqual("publisher:Demo Studio", journal[0].Caller);
            call.Sent(journal[0]);
        }

        [Test]
        public void ReporterSendsTheStatusAndCopiesTheReceipt()
        {
            Result<ServerReport> result;
            using (var reporter = new Reporter(Store.BaseUrl, Store.GameId, 3, Store.PublisherKey))
                result = reporter.Report(1, 2, true, 10, 64);

            AssertOk(result);
            Assert.AreEqual(4201, result.Value.GameId);
            Assert.AreEqual(3, result.Value.ServerId);
            Assert.AreEqual(1UL, result.Value.Generation);
            Assert.AreEqual(2UL, result.Value.Sequence);
            Assert.IsNotNull(result.Value.ReceivedAtUtc);

            var journal = Store.Journal();
            Assert.AreEqual(new[] { "POST /api/store/server-reports/v1/4201/3 200" }, Store.JournalLines());
            Assert.AreEqual(true, journal[0].Body("online"));
            Assert.AreEqual(10.0, journal[0].Body("players"));
            Assert.AreEqual(64.0, journal[0].Body("capacity"));
        }

        [TestCase(ReportReason.Harassment, "harassment")]
        [TestCase(ReportReason.HateSpeech, "hate-speech")]
        [TestCase(ReportReason.Threats, "threats")]
        [TestCase(ReportReason.SexualContent, "sexual-content")]
        [TestCase(ReportReason.Spam, "spam")]
        [TestCase(ReportReason.Cheating, "cheating")]
        [TestCase(ReportReason.Impersonation, "impersonation")]
        [TestCase(ReportReason.IllegalContent, "illegal-content")]
        [TestCase(ReportReason.Other, "other")]
        public void PlayerReportSendsTheReasonAsTheStoreNamesIt(ReportReason reason, string sent)
        {
            Result<ConductReport> result;
            using (var player = Ada())
                result = player.ReportPlayer(QuorvelGame.NewUuid(), "mallory", reason, "seen in match 12");

            AssertOk(result);
            Assert.AreEqual("received", result.Value.State);
            var journal = Store.Journal();
            Assert.AreEqual(new[] { "POST /api/moderation/game-reports/v1/4201 201" }, Store.JournalLines());
            Assert.AreEqual(sent, journal[0].Body("reasonCode"));
        }

        [Test]
        public void PlaySessionEventsAddUpThePlayTime()
        {
            string session = QuorvelGame.NewUuid();
            using (var player = Ada())
            {
                AssertOk(player.Playtime(session, PlayEvent.Start, 0));
                var beat = player.Playtime(session, PlayEvent.Heartbeat, 1);
                AssertOk(beat);
                Assert.AreEqual(session, beat.Value.SessionId);
                Assert.AreEqual(7260, beat.Value.TotalSeconds);
                Assert.IsTrue(beat.Value.Active);
                Assert.IsFalse(beat.Value.Preview);
                var end = player.Playtime(session, PlayEvent.End, 2);
                AssertOk(end);
                Assert.IsFalse(end.Value.Active);
            }

            var journal = Store.Journal();
            Assert.AreEqual(3, journal.Count);
            string[] kinds = { "start", "heartbeat", "end" };
            for (int i = 0; i < 3; ++i)
            {
                Assert.AreEqual("POST " + RuntimePath("/playtime/" + session + "/events") + " 200", journal[i].ToString());
                Assert.AreEqual(kinds[i], journal[i].Body("kind"));
                Assert.AreEqual((double)i, journal[i].Body("sequence"));
            }
        }
    }
}
