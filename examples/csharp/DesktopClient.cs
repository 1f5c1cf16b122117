// A desktop game's use of the C# binding, start to finish:
//   1. signs the player in through the loopback redirect receiver (the
//      browser step opens the system browser, or with --auto plays it);
//   2. starts a session, whose player renews the token on the queue itself;
//   3. reads the player's record, first friends page and standings at once;
//   4. submits a score with retries, as the game's server would, its request
//      id drawn once;
//   5. signs out, which revokes both tokens.
// Every call is on one CallQueue that the frame loop pumps once a frame: no
// thread of the game's waits for the store, and no frame either.
// Usage: mono DesktopClient.exe [--auto] BASE_URL
// Exit status 0 only when every step succeeded. Tokens and keys are never printed.
using System;
using System.Diagnostics;
using System.IO;
using System.Net;
using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game;

static class DesktopClient
{
    const string ClientId = "lanternfall-desktop";
    const int GameId = 4201;
    // The simulator's demo key: a real game server reads its key from its own configuration.
    const string DemoPublisherKey = "demo-publisher-key";

    static int Main(string[] args)
    {
        bool automatic = args.Length == 2 && args[0] == "--auto";
        if (args.Length != (automatic ? 2 : 1) || args[args.Length - 1].StartsWith("-", StringComparison.Ordinal))
        {
            Console.Error.WriteLine("usage: mono DesktopClient.exe [--auto] BASE_URL");
            return 2;
        }
        string baseUrl = args[args.Length - 1];
        try
        {
            return Run(baseUrl, automatic);
        }
        catch (QuorvelException e)
        {
            Console.Error.WriteLine("FAILED: the library refused: " + QuorvelGame.ErrorName(e.Error) + " (" + e.Message + ")");
            return 1;
        }
    }

    // The game's frame loop: one pump of the queue a frame, then the frame's
    // own work; every call below is on the queue, so no frame waits for the store.
    static readonly CallQueue Queue = new CallQueue();

    static T Frames<T>(Task<T> task)
    {
        Frames((Task)task);
        return task.Result;
    }

    static void Frames(Task task)
    {
        var clock = Stopwatch.StartNew();
        while (!task.IsCompleted && clock.Elapsed.TotalMinutes < 5)
        {
            Queue.Pump();
            ++frames;
            Thread.Sleep(16); // the frame's drawing would go here
        }
    }

    static int frames;

    static int Run(string baseUrl, bool automatic)
    {
        Console.WriteLine("library " + QuorvelGame.Version);
        using (Queue)
        {
            // 1. Sign in.
            Tokens tokens = SignIn(baseUrl, automatic);
            if (tokens == null)
                return 1;

            // 2. The session keeps the access token fresh; the game stores each new refresh token.
            using (Session session = Session.Start(baseUrl, GameId, ClientId, tokens))
            {
                string refreshToken = session.TakeRefreshToken();
                Console.WriteLine("session: a refresh token of " + (refreshToken == null ? 0 : refreshToken.Length)
                                  + " characters to keep in the credential store");

                // 3. Three reads in flight at once; the session's player renews its token itself.
                int status = Reads(session.Player);

                // 4. A score with retries: the request id is drawn once, so a repeat is one score.
                if (!Score(baseUrl))
                    status = 1;

                // 5. Sign out: the session revokes the refresh token, then the access token.
                Result signedOut = Frames(session.SignOutAsync(Queue));
                if (!signedOut.IsOk)
                    return Failed("sign-out", signedOut);
                Console.WriteLine("sign-out: tokens revoked");
                Console.WriteLine("frame loop: " + frames + " frames ticked while the calls ran");
                return status;
            }
        }
    }

    static Tokens SignIn(string baseUrl, bool automatic)
    {
        using (var receiver = new Receiver())
        using (var signIn = new SignIn(baseUrl, ClientId, receiver.RedirectUri, true))
        {
            Console.WriteLine("sign-in: waiting on " + receiver.RedirectUri);
            string url = signIn.Url, redirectUri = receiver.RedirectUri;
            // --auto: the player's browser, which is not the game's part.
            Task<bool> browser = automatic ? Task.Run(() => PlayBrowser(url, redirectUri)) : null;
            if (!automatic && QuorvelGame.OpenBrowser(signIn.Url) == ErrorCategory.Ok)
                Console.WriteLine("sign in with the browser window that opened; waiting up to 5 minutes");
            else if (!automatic)
                Console.WriteLine("open this address in your browser to sign in: " + signIn.Url);

            // Polled once a frame: a zero wait takes what has arrived and returns at once.
            // Given the sign-in, the receiver refuses any other sign-in's callback and waits on.
            ErrorCategory waited;
            var clock = Stopwatch.StartNew();
            while ((waited = receiver.Wait(signIn, 0)) == ErrorCategory.Timeout && clock.Elapsed.TotalMinutes < 5
                   && (browser == null || !browser.IsCompleted || browser.Result))
            {
                ++frames;
                Thread.Sleep(16);
            }
            if (browser != null && !browser.Wait(10000))
                return null;
            if (waited != ErrorCategory.Ok)
            {
                Console.Error.WriteLine("FAILED sign-in: no redirect reached " + receiver.RedirectUri + " ("
                                        + QuorvelGame.ErrorName(waited) + ")");
                return null;
            }
            // The whole callback URL, exactly as received: the library checks it again.
            Result<Tokens> finished = Frames(signIn.FinishAsync(Queue, receiver.CallbackUrl));
            if (!finished.IsOk)
            {
                Failed("sign-in", finished);
                return null;
            }
            Console.WriteLine("sign-in: done, access token for " + finished.Value.ExpiresIn + " s, refresh token "
                              + (finished.Value.RefreshToken != null ? "received" : "not issued"));
            return finished.Value;
        }
    }

    static int Reads(Player player)
    {
        Task<Result<PlayerRecord>> record = player.ReadAsync(Queue);
        Task<Result<FriendsPage>> friends = player.FriendsAsync(Queue, null);
        Task<Result<Standings>> standings = player.StandingsAsync(Queue, "high-score", null, 5);
        Frames(Task.WhenAll(record, friends, standings));

        int status = 0;
        if (record.Result.IsOk)
        {
            PlayerRecord p = record.Result.Value;
            Console.WriteLine("player: " + p.Subject + ", entitled " + (p.Entitled ? "yes" : "no") + ", "
                              + p.TotalSeconds + " s played, content " + string.Join(",", p.ContentGameIds));
        }
        else
        {
            status = Failed("player record", record.Result);
        }
        if (friends.Result.IsOk)
            Console.WriteLine("friends: " + friends.Result.Value.Friends.Length + " on the first page, "
                              + (friends.Result.Value.NextCursor != null ? "more to come" : "no more"));
        else
            status = Failed("friends", friends.Result);
        if (standings.Result.IsOk)
        {
            Standings page = standings.Result.Value;
            foreach (Standing entry in page.Entries)
                Console.WriteLine("standings: " + entry.Rank + ". " + (entry.DisplayName ?? "(anonymous)") + " " + entry.Score);
            Console.WriteLine("standings: you are " + (page.Viewer.State == "ranked" ? "number " + page.Viewer.Rank : page.Viewer.State));
        }
        else
        {
            status = Failed("standings", standings.Result);
        }
        return status;
    }

    static bool Score(string baseUrl)
    {
        string key = Environment.GetEnvironmentVariable("QG_API_KEY");
        using (var publisher = new Publisher(baseUrl, GameId, string.IsNullOrEmpty(key) ? DemoPublisherKey : key))
        {
            string requestId = QuorvelGame.NewUuid();
            // The library's policy repeats it as far as a score may be repeated.
            var options = new CallOptions { Retry = RetryPolicy.Default };
            Result<Score> scored = Frames(publisher.SubmitScoreAsync(Queue, "ada", "high-score", 4321, requestId, options));
            if (!scored.IsOk)
            {
                Failed("score", scored);
                return false;
            }
            Console.WriteLine("score: " + scored.Value.Value + " submitted, best " + scored.Value.BestScore + " ("
                              + scored.Attempts + " attempt" + (scored.Attempts == 1 ? ")" : "s)"));
            return true;
        }
    }

    static int Failed(string what, Result result)
    {
        Console.Error.WriteLine("FAILED " + what + ": " + result);
        return 1;
    }

    // --auto: what the player's browser does. Fetch the authorization URL and
    // follow the store's redirect, to the receiver only; plain HTTP on the
    // loopback interface, so a local store such as the simulator.
    static bool PlayBrowser(string authorizationUrl, string redirectUri)
    {
        try
        {
            string location = Get(authorizationUrl, 302);
            if (location == null || !location.StartsWith(redirectUri + "?", StringComparison.Ordinal))
            {
                Console.Error.WriteLine("FAILED --auto: the store did not redirect to " + redirectUri);
                return false;
            }
            Console.WriteLine("the store redirected to " + redirectUri + "?... (followed, as a browser would)");
            Get(location, 200);
            return true;
        }
        catch (Exception e) when (e is IOException || e is WebException || e is FormatException)
        {
            Console.Error.WriteLine("FAILED --auto: " + e.Message + " (--auto takes a plain-http loopback store)");
            return false;
        }
    }

    // One GET with nothing followed: the Location header of the reply, or null.
    static string Get(string url, int expectedStatus)
    {
        var uri = new Uri(url);
        if (uri.Scheme != "http" || !uri.IsLoopback)
            throw new FormatException("not a plain-http loopback address");
        var request = (HttpWebRequest)WebRequest.Create(uri);
        request.AllowAutoRedirect = false;
        request.Proxy = null;
        request.KeepAlive = false;
        request.Timeout = 10000;
        using (var response = (HttpWebResponse)request.GetResponse())
        {
            if ((int)response.StatusCode != expectedStatus)
                throw new IOException("answered " + (int)response.StatusCode + " instead of " + expectedStatus);
            return response.Headers["Location"];
        }
    }
}
