using System.Diagnostics;
using System.Threading;
using NUnit.Framework;

namespace Quorvel.Game.Tests
{
    /// <summary>
    /// Cancelling through a CancellationToken: a call in flight, a retry's
    /// wait, a receiver's wait, and a token cancelled before the call.
    /// </summary>
    [TestFixture]
    public class CancelTests : StoreTest
    {
        // Well above the cancel's latency, well below the delayed reply: a
        // bound that catches a call that ignores the token, not a speed target.
        const long HangMs = 2000;

        // The slowed requests are left running in the simulator when the call
        // gives up; their journal entries arrive during later tests.
        static string SlowPath()
        {
            string path = RuntimePath("/me/beta");
            Store.Abandon(path);
            return path;
        }

        [TestCase(false)]
        [TestCase(true)]
        public void CancelMidCallReturnsCancelledPromptly(bool async)
        {
            Store.AddFault(SlowPath(), delayMs: 5000);
            Result<BetaAccess> result;
            var clock = Stopwatch.StartNew();
            using (var queue = new CallQueue())
            using (var player = Ada())
            using (var stop = new CancellationTokenSource(200))
                result = async ? Pumped(queue, player.BetaAsync(queue, null, stop.Token)) : player.Beta(null, stop.Token);
            clock.Stop();

            Assert.AreEqual(ErrorCategory.Cancelled, result.Error, result.ToString());
            Assert.AreEqual(0, result.HttpStatus);
            Assert.IsNull(result.Value);
            Assert.Less(clock.ElapsedMilliseconds, HangMs);
            Assert.AreEqual(0, Store.ActiveFaults(), "the request reached the store before the cancel");
        }

        [Test]
        public void CancelDuringARetryWaitEndsTheWaitWithoutSendingAgain()
        {
            Store.AddFault(RuntimePath("/me"), status: 503, retryAfter: 30);
            Result<PlayerRecord> result;
            var clock = Stopwatch.StartNew();
            using (var player = Ada())
            using (var stop = new CancellationTokenSource(300))
                result = player.Read(new CallOptions { Retry = RetryPolicy.Default }, stop.Token);
            clock.Stop();

            Assert.AreEqual(ErrorCategory.Cancelled, result.Error, result.ToString());
            Assert.Less(clock.ElapsedMilliseconds, HangMs);
            Assert.AreEqual(new[] { "GET " + RuntimePath("/me") + " 503" }, Store.JournalLines());
        }

        [TestCase(false)]
        [TestCase(true)]
        public void AlreadyCancelledTokenSendsNothing(bool async)
        {
            Result<PlayerRecord> result;
            using (var queue = new CallQueue())
            using (var player = Ada())
            using (var stop = new CancellationTokenSource())
            {
                stop.Cancel();
                var options = new CallOptions { Retry = RetryPolicy.Default };
                result = async ? Pumped(queue, player.ReadAsync(queue, options, stop.Token)) : player.Read(options, stop.Token);
            }

            Assert.AreEqual(ErrorCategory.Cancelled, result.Error);
            Assert.AreEqual(0, result.HttpStatus);
            Assert.AreEqual(0, result.Attempts);
            Assert.IsEmpty(Store.Journal());
        }

        [Test]
        public void CancelEndsAReceiversWait()
        {
            ErrorCategory waited;
            var clock = Stopwatch.StartNew();
            using (var receiver = new Receiver())
            using (var signIn = new SignIn(Store.BaseUrl, Store.ClientId, receiver.RedirectUri, false))
            using (var stop = new CancellationTokenSource(200))
                waited = receiver.Wait(signIn, 10000, stop.Token);
            clock.Stop();

            Assert.AreEqual(ErrorCategory.Cancelled, waited);
            Assert.Less(clock.ElapsedMilliseconds, HangMs);
        }
    }
}
