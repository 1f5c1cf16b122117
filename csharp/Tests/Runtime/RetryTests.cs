using System;
using NUnit.Framework;

namespace Quorvel.Game.Tests
{
    /// <summary>
    /// Failures as the results carry them, and CallOptions.Retry: what is
    /// repeated, how often, and what each attempt sent.
    /// </summary>
    [TestFixture]
    public class RetryTests : StoreTest
    {
        static CallOptions Retrying()
        {
            return new CallOptions { Retry = RetryPolicy.Default };
        }

        [Test]
        public void FailureWithoutRetriesCarriesStatusHintAndCode()
        {
            Store.AddFault(RuntimePath("/me"), status: 503, retryAfter: 7, errorCode: "maintenance");
            Result<PlayerRecord> result;
            using (var player = Ada())
                result = player.Read();

            Assert.AreEqual(ErrorCategory.Server, result.Error);
            Assert.IsFalse(result.IsOk);
            Assert.IsNull(result.Value);
            Assert.AreEqual(503, result.HttpStatus);
            Assert.AreEqual(7, result.RetryAfterSeconds);
            Assert.AreEqual("maintenance", result.ErrorCode);
            Assert.AreEqual(1, result.Attempts);
            StringAssert.Contains("503", result.Detail);
            StringAssert.Contains("maintenance", result.ToString());
            Assert.AreEqual(new[] { "GET " + RuntimePath("/me") + " 503" }, Store.JournalLines());
        }

        [Test]
        public void UnavailableWithRetryAfterIsRetriedOnceAndSucceeds()
        {
            Store.AddFault(RuntimePath("/me"), status: 503, retryAfter: 1);
            Result<PlayerRecord> result;
            using (var player = Ada())
                result = player.Read(Retrying());

            Assert.IsTrue(result.IsOk, result.ToString());
            Assert.AreEqual(2, result.Attempts);
            Assert.AreEqual("ada", result.Value.Subject);
            var journal = Store.Journal();
            Assert.AreEqual(new[] { "GET " + RuntimePath("/me") + " 503", "GET " + RuntimePath("/me") + " 200" },
                            Store.JournalLines());
            Assert.IsTrue(journal[0].Fault);
            Assert.IsFalse(journal[1].Fault);
        }

        [Test]
        public void RetriesStopAtTheAttemptLimitWithTheLastFailure()
        {
            Store.AddFault(RuntimePath("/me"), status: 502, count: -1);
            var options = new CallOptions { Retry = new RetryPolicy { MaxAttempts = 3, BaseDelayMs = 10 } };
            Result<PlayerRecord> result;
            using (var player = Ada())
                result = player.Read(options);

            Assert.AreEqual(ErrorCategory.Server, result.Error);
            Assert.AreEqual(502, result.HttpStatus);
            Assert.AreEqual(3, result.Attempts);
            Assert.AreEqual(3, Store.Journal().Count);
        }

        // An unlock cannot be recognised as a repeat: it is repeated only after
        // a failure that says the store did not act (503, 429); a score carries
        // its request id and is repeated after any 5xx.
        [TestCase("unlock", 500, 1)]
        [TestCase("unlock", 503, 2)]
        [TestCase("unlock", 429, 2)]
        [TestCase("redeem", 500, 1)]
        [TestCase("score", 500, 2)]
        public void RepeatsFollowWhetherTheWriteIsRecognisable(string call, int status, int attempts)
        {
            string path = call == "unlock" ? "/api/store/achievements/v1/unlocks"
                        : call == "redeem" ? "/api/store/tickets/v1/redeem"
                        : "/api/store/rankings/v1/scores";
            Store.AddFault(path, status: status);
            string requestId = QuorvelGame.NewUuid();
            Result result;
            using (var publisher = DemoStudio())
            {
                result = call == "unlock" ? publisher.Unlock(4201, "ada", "night-owl", Retrying())
                       : call == "redeem" ? (Result)publisher.Redeem("demo-ticket-ada", Retrying())
                       : publisher.SubmitScore("ada", "high-score", 100, requestId, Retrying());
            }

            Assert.AreEqual(attempts, result.Attempts);
            var journal = Store.Journal();
            Assert.AreEqual(attempts, journal.Count);
            Assert.AreEqual(status, journal[0].Status);
            if (attempts == 1)
            {
                Assert.AreEqual(status, result.HttpStatus);
                return;
            }
            Assert.IsTrue(result.IsOk, result.ToString());
            Assert.AreEqual(200, journal[1].Status);
            if (call == "score")
                Assert.AreEqual(requestId, journal[1].Body("requestId"), "a repeat carries the same request id");
        }

        [Test]
        public void RefusalsAreNotRetried()
        {
            Result<PlayerRecord> result;
            using (var publisher = DemoStudio())
                result = publisher.Read("nobody-of-that-name", Retrying());

            Assert.AreEqual(ErrorCategory.NotFound, result.Error);
            Assert.AreEqual(404, result.HttpStatus);
            Assert.AreEqual(1, result.Attempts);
            Assert.AreEqual(1, Store.Journal().Count);
        }
    }
}
