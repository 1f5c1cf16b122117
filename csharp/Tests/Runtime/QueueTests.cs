using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;
using Quorvel.Game.Native;

namespace Quorvel.Game.Tests
{
    /// <summary>
    /// Calls on a CallQueue: tasks completed by the pump on the pumping thread,
    /// retries by the queue's policy, the token's cancel, and the misuses a
    /// game can fall into (a disposed queue, two pumping threads).
    /// </summary>
    [TestFixture]
    public class QueueTests : StoreTest
    {
        // A bound that catches a call that waits out its delayed reply, not a speed target.
        const int HangMs = 2000;

        [Test]
        public void SixteenCallsInFlightCompleteOnThePumpingThread()
        {
            var threads = new List<int>();
            using (var queue = new CallQueue())
            using (var player = Ada())
            {
                var reads = Enumerable.Range(0, 16).Select(i => player.ReadAsync(queue)
                    .ContinueWith(done =>
                    {
                        lock (threads)
                            threads.Add(Thread.CurrentThread.ManagedThreadId);
                        return done.Result;
                    }, TaskContinuationOptions.ExecuteSynchronously)).ToList();
                Assert.AreEqual(16, queue.Pending);
                Assert.IsFalse(reads.Any(t => t.IsCompleted), "nothing completes before a pump");

                var all = Task.WhenAll(reads);
                Pumped(queue, all);

                Assert.AreEqual(0, queue.Pending);
                foreach (var read in reads)
                {
                    Assert.IsTrue(read.Result.IsOk, read.Result.ToString());
                    Assert.AreEqual("ada", read.Result.Value.Subject);
                    Assert.AreEqual(1, read.Result.Attempts);
                }
            }
            CollectionAssert.AreEqual(Enumerable.Repeat(Thread.CurrentThread.ManagedThreadId, 16), threads);
            CollectionAssert.AreEqual(Enumerable.Repeat("GET " + RuntimePath("/me") + " 200", 16), Store.JournalLines());
        }

        // The policy is the call's own: a queue that ran a retried call runs the
        // next one without retries when its options carry none, and the other way round.
        [Test]
        public void EachCallRetriesAsItsOwnOptionsSay()
        {
            var retrying = new CallOptions { Retry = new RetryPolicy { BaseDelayMs = 10 } };
            using (var queue = new CallQueue())
            using (var player = Ada())
            {
                Func<CallOptions, Result<PlayerRecord>> failingOnce = options =>
                {
                    Store.AddFault(RuntimePath("/me"), status: 503, retryAfter: 0);
                    return Pumped(queue, player.ReadAsync(queue, options));
                };
                Result<PlayerRecord> first = failingOnce(retrying);
                Result<PlayerRecord> second = failingOnce(null);
                Result<PlayerRecord> third = failingOnce(retrying);

                Assert.IsTrue(first.IsOk, first.ToString());
                Assert.AreEqual(2, first.Attempts);
                Assert.AreEqual(ErrorCategory.Server, second.Error);
                Assert.AreEqual(1, second.Attempts);
                Assert.IsTrue(third.IsOk, third.ToString());
                Assert.AreEqual(2, third.Attempts);
            }
            Assert.AreEqual(5, Store.Journal().Count);
        }

        // A refresh token once sent must not be sent again after a timeout: the
        // store may have rotated it. The library's table says so; the binding
        // adds no loop of its own that could repeat it.
        [Test]
        public void ARefreshIsNotRepeatedAfterAServerFailure()
        {
            Tokens tokens = Store.SignIn();
            Store.ClearJournal();
            Store.AddFault("/connect/token", status: 500);
            using (var queue = new CallQueue())
            {
                var refreshed = Pumped(queue, OAuth.RefreshAsync(queue, Store.BaseUrl, Store.ClientId, tokens.RefreshToken,
                                                                 new CallOptions { Retry = RetryPolicy.Default }));
                Assert.AreEqual(ErrorCategory.Server, refreshed.Error, refreshed.ToString());
                Assert.AreEqual(1, refreshed.Attempts);
            }
            Assert.AreEqual(new[] { "POST /connect/token 500" }, Store.JournalLines());
        }

        [Test]
        public void CancelEndsAQueuedCallInFlight()
        {
            string path = RuntimePath("/me/beta");
            Store.Abandon(path);
            Store.AddFault(path, delayMs: 5000);
            using (var queue = new CallQueue())
            using (var player = Ada())
            using (var stop = new CancellationTokenSource())
            {
                var beta = player.BetaAsync(queue, null, stop.Token);
                queue.Pump(50);
                var clock = Stopwatch.StartNew();
                stop.Cancel();
                Result<BetaAccess> result = Pumped(queue, beta);

                Assert.AreEqual(ErrorCategory.Cancelled, result.Error, result.ToString());
                Assert.Less(clock.ElapsedMilliseconds, HangMs);
                Assert.AreEqual(0, queue.Pending);
            }
        }

        // The cancel lands before, during or after the pump that finishes the
        // call: the task completes either way, with the call's outcome or
        // Cancelled, and nothing throws.
        [Test]
        public void CancelRacingCompletionAlwaysCompletesTheTask()
        {
            using (var queue = new CallQueue())
            using (var player = Ada())
            {
                var outcomes = new HashSet<ErrorCategory>();
                for (int i = 0; i < 40; ++i)
                {
                    using (var stop = new CancellationTokenSource())
                    {
                        var read = player.ReadAsync(queue, null, stop.Token);
                        var canceller = Task.Run(() =>
                        {
                            Thread.SpinWait(i * 2000);
                            stop.Cancel();
                        });
                        Result<PlayerRecord> result = Pumped(queue, read);
                        canceller.Wait();
                        Assert.That(result.Error, Is.EqualTo(ErrorCategory.Ok).Or.EqualTo(ErrorCategory.Cancelled), result.ToString());
                        outcomes.Add(result.Error);
                    }
                }
                Assert.AreEqual(0, queue.Pending);
                Console.WriteLine("cancel racing completion: outcomes " + string.Join(", ", outcomes));
            }
        }

        [Test]
        public void DisposingTheQueueCompletesItsTasksCancelled()
        {
            string path = RuntimePath("/me/beta");
            Store.Abandon(path);
            Store.AddFault(path, delayMs: 5000);
            var queue = new CallQueue();
            Task<Result<BetaAccess>> beta;
            using (var player = Ada())
            {
                beta = player.BetaAsync(queue);
                queue.Pump(50);
                queue.Dispose();
            }

            Assert.IsTrue(beta.Wait(HangMs), "awaited after its queue was disposed, the task must not hang");
            Assert.AreEqual(ErrorCategory.Cancelled, beta.Result.Error);
            StringAssert.Contains("disposed", beta.Result.Detail);
            queue.Dispose();
            using (var player = Ada())
                Assert.Throws<ObjectDisposedException>(() => player.ReadAsync(queue));
            Assert.Throws<ObjectDisposedException>(() => queue.Pump());
        }

        [Test]
        public void ASecondPumpingThreadIsRefused()
        {
            using (var queue = new CallQueue())
            {
                queue.Pump();
                Exception refused = null;
                var other = new Thread(() =>
                {
                    try { queue.Pump(); }
                    catch (Exception e) { refused = e; }
                });
                other.Start();
                other.Join();
                Assert.IsInstanceOf<InvalidOperationException>(refused);
                StringAssert.Contains("pumped on thread", refused.Message);
            }
        }

        // A start from another thread while the pump waits: the pump is woken
        // and lets go, so the start does not wait out the pump's limit.
        [Test]
        public void AStartFromAnotherThreadWakesAWaitingPump()
        {
            using (var queue = new CallQueue())
            using (var player = Ada())
            using (var stop = new CancellationTokenSource())
            {
                var pumping = new Thread(() => queue.Run(stop.Token));
                pumping.Start();
                Thread.Sleep(100);
                var clock = Stopwatch.StartNew();
                var read = player.ReadAsync(queue);
                long started = clock.ElapsedMilliseconds;
                Assert.IsTrue(read.Wait(5000), "the pumping thread completes the task");
                stop.Cancel();
                Assert.IsTrue(pumping.Join(HangMs), "cancelling ends Run at once");

                Assert.Less(started, 500, "the start waited for the pump's wait");
                Assert.IsTrue(read.Result.IsOk, read.Result.ToString());
            }
        }

        [Test]
        public void RefusalsCompleteAtOnceSendingNothing()
        {
            using (var queue = new CallQueue())
            using (var player = Ada())
            {
                Assert.Throws<ArgumentNullException>(() => player.ReadAsync(null));
                var nul = player.FriendsAsync(queue, "cursor\0");
                Assert.IsTrue(nul.IsCompleted, "refused by the binding before the library saw it");
                Assert.AreEqual(ErrorCategory.InvalidRequest, nul.Result.Error);
                Assert.AreEqual(0, nul.Result.Attempts);
                var negative = Pumped(queue, player.StandingsAsync(queue, "high-score", null, -1));
                Assert.AreEqual(ErrorCategory.InvalidRequest, negative.Error, negative.ToString());
                Assert.AreEqual(0, negative.Attempts);
                Assert.AreEqual(0, queue.Pending);
            }
            Assert.IsEmpty(Store.Journal());
        }

        // The session's player renews on the queue: the expired token is
        // refused, the queue refreshes once and repeats the call.
        [Test]
        public void ASessionCallOnTheQueueRenewsAfterARefusal()
        {
            Tokens tokens = Store.SignIn();
            using (var queue = new CallQueue())
            using (var session = Session.Start(Store.BaseUrl, Store.GameId, Store.ClientId, tokens))
            {
                Player player = session.Player;
                Assert.AreSame(player, session.Player);
                Assert.IsNotNull(session.TakeRefreshToken());
                Store.ExpireTokens();
                Store.ClearJournal();

                Result<PlayerRecord> read = Pumped(queue, player.ReadAsync(queue));

                Assert.IsTrue(read.IsOk, read.ToString());
                Assert.AreEqual(2, read.Attempts);
                Assert.AreEqual(new[] { "GET " + RuntimePath("/me") + " 401", "POST /connect/token 200",
                                        "GET " + RuntimePath("/me") + " 200" }, Store.JournalLines());
                Assert.IsNotNull(session.TakeRefreshToken(), "the rotated token is pending for the game");
            }
        }

        [Test]
        public void ResumeOnTheQueueRefreshesAndHandsTheRotatedToken()
        {
            Tokens tokens = Store.SignIn();
            Store.ClearJournal();
            using (var queue = new CallQueue())
            {
                var resumed = Pumped(queue, Session.ResumeAsync(queue, Store.BaseUrl, Store.GameId, Store.ClientId, tokens.RefreshToken));
                Assert.IsTrue(resumed.IsOk, resumed.ToString());
                using (Session session = resumed.Value)
                {
                    string rotated = session.TakeRefreshToken();
                    Assert.IsNotNull(rotated);
                    Assert.AreNotEqual(tokens.RefreshToken, rotated);
                    Result<PlayerRecord> read = Pumped(queue, session.Player.ReadAsync(queue));
                    Assert.IsTrue(read.IsOk, read.ToString());
                }

                var refused = Pumped(queue, Session.ResumeAsync(queue, Store.BaseUrl, Store.GameId, Store.ClientId, "rt_never_issued"));
                Assert.AreEqual(ErrorCategory.InvalidRequest, refused.Error);
                Assert.IsNull(refused.Value);
            }
            Assert.AreEqual(new[] { "POST /connect/token 200", "GET " + RuntimePath("/me") + " 200", "POST /connect/token 400" },
                            Store.JournalLines());
        }

        // Disposing a player while its call is on the queue: the handle stays
        // open until the call has finished.
        [Test]
        public void APlayerDisposedMidCallStaysOpenForIt()
        {
            using (var queue = new CallQueue())
            {
                Task<Result<PlayerRecord>> read;
                using (var player = Ada())
                    read = player.ReadAsync(queue);
                Result<PlayerRecord> result = Pumped(queue, read);
                Assert.IsTrue(result.IsOk, result.ToString());
            }
        }
    }

    /// <summary>The two faults of credential and callback handling, each with the test that showed it.</summary>
    [TestFixture]
    public class CopyTests : StoreTest
    {
        // The refresh token cannot be carried (a NUL): Start throws, and the
        // access token's UTF-8 copy made before must be wiped all the same.
        [Test]
        public void ARefusedRefreshTokenLeavesNoCredentialCopyUnwiped()
        {
            var copies = new List<byte[]>();
            Secrets.Copied = copies.Add;
            try
            {
                var tokens = new Tokens("at-unwiped-check", "rt\0cut", 3600);
                Assert.Throws<QuorvelException>(() => Session.Start(Store.BaseUrl, Store.GameId, Store.ClientId, tokens));
            }
            finally
            {
                Secrets.Copied = null;
            }
            Assert.IsNotEmpty(copies, "the access token was copied");
            foreach (byte[] copy in copies)
                Assert.IsTrue(copy.All(b => b == 0), "a credential copy was left unwiped");
        }

        // The URL is the wait's copy: a Dispose (here before the read, in a game
        // on another thread during it) never leaves the read on freed memory.
        [Test]
        public void TheCallbackUrlOutlivesTheReceiver()
        {
            string url;
            var receiver = new Receiver();
            using (var signIn = new SignIn(Store.BaseUrl, Store.ClientId, receiver.RedirectUri, false))
            {
                string location = Http.Send("GET", signIn.Url, null, false).Location;
                var browser = Task.Run(() => Http.Send("GET", location, null, false));
                Assert.AreEqual(ErrorCategory.Ok, receiver.Wait(signIn, 10000));
                browser.Wait(10000);
                url = receiver.CallbackUrl;
                receiver.Dispose();
                Assert.AreEqual(url, receiver.CallbackUrl);
                StringAssert.StartsWith(receiver.RedirectUri + "?", url);
            }
        }
    }
}
