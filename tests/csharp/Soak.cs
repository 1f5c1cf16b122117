using System;
using System.Globalization;
using System.IO;
using System.Threading;
using NUnit.Framework;
using Quorvel.Game.Tests;

namespace Quorvel.Game.RepoChecks
{
    /// <summary>
    /// A leak soak: thousands of calls of every kind, blocking and queued, after a warm-up, with the
    /// process's resident memory read before and after. A result, handle,
    /// cancel object or text the binding forgot to free grows it by far more
    /// than the bound. Linux only (it reads /proc/self/statm).
    /// </summary>
    [TestFixture]
    public class Soak : StoreTest
    {
        const int WarmUpRounds = 100;   // about 1500 calls
        const int Rounds = 500;         // about 7500 calls
        const long RssBoundBytes = 4L * 1024 * 1024;

        static long ResidentBytes()
        {
            string[] fields = File.ReadAllText("/proc/self/statm").Split(' ');
            return long.Parse(fields[1], CultureInfo.InvariantCulture) * Environment.SystemPageSize;
        }

        static long ManagedBytes()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            return GC.GetTotalMemory(true);
        }

        [Test]
        public void ThousandsOfCallsKeepTheProcessWithinBound()
        {
            if (!File.Exists("/proc/self/statm"))
                Assert.Ignore("the soak reads /proc/self/statm (Linux)");
            // A lasting failure with a status, a Retry-After, an error code and a detail.
            Store.AddFault(RuntimePath("/me/beta"), status: 503, retryAfter: 3, errorCode: "maintenance", count: -1);
            Tokens tokens = Store.SignIn();

            using (var player = Ada())
            using (var publisher = DemoStudio())
            using (var session = Session.Start(Store.BaseUrl, Store.GameId, Store.ClientId, tokens))
            using (var queue = new CallQueue())
            using (var cancelled = new CancellationTokenSource())
            {
                cancelled.Cancel();
                int calls = 0;
                Player queued = session.Player;
                Action round = () =>
                {
                    Expect(player.Read(), ErrorCategory.Ok);
                    Expect(player.Friends(null), ErrorCategory.Ok);
                    Expect(player.Standings("high-score", null, 10), ErrorCategory.Ok);
                    Expect(player.Beta(), ErrorCategory.Server);
                    Expect(publisher.Read("nobody-of-that-name"), ErrorCategory.NotFound);
                    Expect(player.Read(null, cancelled.Token), ErrorCategory.Cancelled);
                    Expect(session.Call((p, options, token) => p.Membership(options, token)), ErrorCategory.Ok);
                    // On the queue: a batch in flight at once, one cancelled before it
                    // starts and one while it runs, and the session's own player.
                    var read = player.ReadAsync(queue);
                    var beta = player.BetaAsync(queue);
                    var notFound = publisher.ReadAsync(queue, "nobody-of-that-name");
                    var early = player.ReadAsync(queue, null, cancelled.Token);
                    var membership = queued.MembershipAsync(queue);
                    using (var stop = new CancellationTokenSource())
                    {
                        var stopped = player.FriendsAsync(queue, null, null, stop.Token);
                        stop.Cancel();
                        Expect(Pumped(queue, stopped), ErrorCategory.Cancelled);
                    }
                    Expect(Pumped(queue, read), ErrorCategory.Ok);
                    Expect(Pumped(queue, beta), ErrorCategory.Server);
                    Expect(Pumped(queue, notFound), ErrorCategory.NotFound);
                    Expect(Pumped(queue, early), ErrorCategory.Cancelled);
                    Expect(Pumped(queue, membership), ErrorCategory.Ok);
                    // A queue disposed with its calls not yet sent: their tasks, handles and results go.
                    var gone = new CallQueue();
                    var left = player.ReadAsync(gone);
                    var alsoLeft = queued.StandingsAsync(gone, "high-score", null, 10);
                    gone.Dispose();
                    Expect(left.Result, ErrorCategory.Cancelled);
                    Expect(alsoLeft.Result, ErrorCategory.Cancelled);
                    calls += 15;
                };

                for (int i = 0; i < WarmUpRounds; ++i)
                    round();
                long rssBefore = ResidentBytes();
                long managedBefore = ManagedBytes();
                calls = 0;
                for (int i = 0; i < Rounds; ++i)
                    round();
                long managedAfter = ManagedBytes();
                long rssAfter = ResidentBytes();

                Console.WriteLine("soak: {0} calls after a warm-up; RSS {1} KiB -> {2} KiB ({3:+#;-#;0} KiB); "
                                  + "managed heap {4} KiB -> {5} KiB", calls, rssBefore / 1024, rssAfter / 1024,
                                  (rssAfter - rssBefore) / 1024, managedBefore / 1024, managedAfter / 1024);
                Assert.Less(rssAfter - rssBefore, RssBoundBytes, "the resident memory grew by more than 4 MiB");
            }
        }

        static void Expect(Result result, ErrorCategory error)
        {
            if (result.Error != error)
                Assert.Fail("expected " + error + ", got " + result);
        }
    }
}
