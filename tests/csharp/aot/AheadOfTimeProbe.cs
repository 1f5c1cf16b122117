// Makes the binding's kinds of call once each, to be run with
// `mono --full-aot`, where anything that would need the JIT (a marshalling
// stub, a generic instantiation, a delegate invoke the ahead-of-time compiler
// did not see) aborts the program. scripts/csharp.sh builds and runs it
// against the store simulator started on data whose "high-score" ranking has
// the title below (UTF-8 coming out); the conduct report's explanation is
// UTF-8 going in.
using System;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game;

static class AheadOfTimeProbe
{
    const string Title = "Höchste Punktzahl 🏆";
    const int GameId = 4201;
    static int failures;

    static void Check(bool condition, string what)
    {
        Console.WriteLine((condition ? "ok     " : "FAILED ") + what);
        if (!condition) failures++;
    }

    static T Pumped<T>(CallQueue queue, Task<T> task)
    {
        for (int i = 0; i < 600 && !task.IsCompleted; ++i)
            queue.Pump(50);
        return task.Result;
    }

    static async Task<Result<PlayerRecord>> ReadThenNote(Player player, CallQueue queue, Action<int> note)
    {
        Result<PlayerRecord> read = await player.ReadAsync(queue);
        note(Thread.CurrentThread.ManagedThreadId);
        return read;
    }

    static int Main(string[] args)
    {
        if (args.Length != 1)
        {
            Console.Error.WriteLine("usage: AheadOfTimeProbe.exe BASE_URL");
            return 2;
        }
        string baseUrl = args[0];

        Check(QuorvelGame.Version.Split('.').Length == 3 && QuorvelGame.VersionNumber > 0, "version " + QuorvelGame.Version);
        Check(QuorvelGame.ErrorName(ErrorCategory.NotFound) == "not_found", "error names");
        Check(QuorvelGame.NewUuid().Length == 36, "a new UUID");

        using (var player = new Player(baseUrl, GameId, "demo-token-ada"))
        using (var publisher = new Publisher(baseUrl, GameId, "demo-publisher-key"))
        {
            Result<PlayerRecord> read = player.Read(new CallOptions { TimeoutMs = 10000, Retry = RetryPolicy.Default });
            Check(read.IsOk && read.Value.Subject == "ada" && read.Value.ContentGameIds.Length > 0 &&
                  read.Value.Membership != null, "player record copied: " + read);

            using (var queue = new CallQueue())
            {
                Result<FriendsPage> friends = Pumped(queue, publisher.FriendsAsync(queue, "ada", null));
                Check(friends.IsOk && friends.Value.Friends.Length > 0 && friends.Value.Friends.All(f => f != null),
                      "a queued call completed by the pump, a list of texts copied: " + friends);

                // Completed on the pumping thread, through an await's continuation.
                int pumping = Thread.CurrentThread.ManagedThreadId, continued = 0;
                Result<PlayerRecord> awaited = Pumped(queue, ReadThenNote(player, queue, t => continued = t));
                Check(awaited.IsOk && continued == pumping, "an await on a queued call continues on the pumping thread: " + awaited);

                Result sent = Pumped(queue, OAuth.RevokeAsync(queue, baseUrl, "lanternfall-desktop", "no-such-token", false));
                Check(sent.IsOk, "a queued call without a payload: " + sent);

                using (var later = new CancellationTokenSource())
                {
                    var call = player.StandingsAsync(queue, "high-score", null, 10, new CallOptions { Retry = RetryPolicy.Default }, later.Token);
                    later.Cancel();
                    Result<Standings> standings = Pumped(queue, call);
                    Check(standings.Error == ErrorCategory.Cancelled && queue.Pending == 0, "a queued call cancelled: " + standings);
                }

                var left = player.BetaAsync(queue);
                queue.Dispose();
                Check(left.IsCompleted && left.Result.Error == ErrorCategory.Cancelled, "a call left on a disposed queue: " + left.Result);
            }

            Result<Ranking[]> rankings = player.Rankings();
            Check(rankings.IsOk && rankings.Value.Any(r => r.Code == "high-score" && r.Title == Title),
                  "UTF-8 out: a ranking's title");
            Result<ConductReport> report = player.ReportPlayer(QuorvelGame.NewUuid(), "grace", ReportReason.Other,
                                                               "Beleidigungen im Chat: übel 🤬");
            Check(report.IsOk && report.Value.ReportId.StartsWith("rp_"), "UTF-8 in: a report's explanation: " + report);

            Result<PlayerRecord> missing = publisher.Read("nobody-here");
            Check(missing.Error == ErrorCategory.NotFound && missing.HttpStatus == 404 && missing.Value == null,
                  "a failure copied: " + missing);

            using (var cancelled = new CancellationTokenSource())
            {
                cancelled.Cancel();
                Result<PlayerRecord> stopped = player.Read(null, cancelled.Token);
                Check(stopped.Error == ErrorCategory.Cancelled, "a cancelled call: " + stopped);
            }
            using (var later = new CancellationTokenSource(50))
            {
                Result<Standings> standings = player.Standings("high-score", null, 10, null, later.Token);
                Check(standings.IsOk || standings.Error == ErrorCategory.Cancelled,
                      "a blocking call cancelled while it may run: " + standings);
            }
        }

        using (Session session = Session.Start(baseUrl, GameId, "lanternfall-desktop", new Tokens("demo-token-ada", null, 3600)))
        {
            Result<PlayerRecord> through = session.Call((p, o, c) => p.Read(o, c));
            Check(through.IsOk && through.Value.Subject == "ada", "a call through a session: " + through);
            Check(session.TakeRefreshToken() == null && session.State == SessionState.SignedIn, "the session's state");
        }

        using (var receiver = new Receiver())
        using (var signIn = new SignIn(baseUrl, "lanternfall-desktop", receiver.RedirectUri, false))
        {
            Check(receiver.RedirectUri.StartsWith("http://127.0.0.1:") && signIn.Url.Contains("code_challenge="),
                  "a receiver and a sign-in: " + receiver.RedirectUri);
            Check(receiver.Wait(signIn, 0) == ErrorCategory.Timeout && receiver.CallbackUrl == null, "a receiver's look");
        }

        try
        {
            using (new Player("not a url", GameId, "demo-token-ada")) { }
            Check(false, "a refused handle throws");
        }
        catch (QuorvelException e)
        {
            Check(e.Error == ErrorCategory.InvalidRequest, "a refused handle throws " + e.Error);
        }

        using (var queue = new CallQueue())
        using (Session session = Session.Start(baseUrl, GameId, "lanternfall-desktop", new Tokens("demo-token-ada", null, 3600)))
        {
            Result<PlayerRecord> queued = Pumped(queue, session.Player.ReadAsync(queue));
            Check(queued.IsOk && queued.Value.Subject == "ada", "a queued call through a session's player: " + queued);
        }

        Console.WriteLine(failures == 0 ? "probe passed" : failures + " check(s) failed");
        return failures == 0 ? 0 : 1;
    }
}
