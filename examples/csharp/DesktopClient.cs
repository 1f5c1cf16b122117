// A desktop game's use of the C# binding, start to finish:
//   1. signs the player in through the loopback redirect receiver (the
//      browser step opens the system browser, or with --auto plays it);
//   2. starts a session, which refreshes the token when it must;
//   3. reads the player's record, first friends page and standings on the
//      thread pool (the Async forms) while a pretend frame loop keeps ticking;
//   4. submits a score with retries, as the game's server would, its request
//      id drawn once;
//   5. signs out, which revokes both tokens.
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

    static int Run(string baseUrl, bool automatic)
    {
        Console.WriteLine("library " + QuorvelGame.Version);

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

            // 3. The calls block, so they run on the thread pool; the frame loop only polls.
            int status = FrameLoop(session);

            // 4. A score with retries: the request id is drawn once, so a repeat is one score.
            if (!Score(baseUrl))
                status = 1;

            // 5. Sign out: the session revokes the refresh token, then the access token.
            Result signedOut = session.SignOut();
            if (!signedOut.IsOk)
                return Failed("sign-out", signedOut);
            Console.WriteLine("sign-out: tokens revoked");
            return status;
        }
    }

    static Tokens SignIn(string baseUrl, bool automatic)
    {
        using (var receiver = new Receiver())
        using (var signIn = new SignIn(baseUrl, ClientId, receiver.RedirectUri, true))
        {
            Console.WriteLine("sign-in: waiting on " + receiver.RedirectUri);
            string url = signIn.Url, redirectUri = receiver.RedirectUri;
            Task<bool> browser = null;
            if (automatic)
                browser = Task.Run(() => PlayBrowser(url, redirectUri));
            else if (QuorvelGame.OpenBrowser(signIn.Url) == ErrorCategory.Ok)
                Console.WriteLine("sign in with the browser window that opened; waiting up to 5 minutes");
            else
                Console.WriteLine("open this address in your browser to sign in: " + signIn.Url);

            // Given the sign-in, the receiver refuses any other sign-in's callback and waits on.
            ErrorCategory waited = receiver.Wait(signIn, 5 * 60 * 1000);
            if (browser != null && !browser.Result)
                return null;
            if (waited != ErrorCategory.Ok)
            {
                Console.Error.WriteLine("FAILED sign-in: no redirect reached " + receiver.RedirectUri + " ("
                                        + QuorvelGame.ErrorName(waited) + ")");
                return null;
            }
            // The whole callback URL, exactly as received: the library checks it again.
            Result<Tokens> finished = signIn.Finish(receiver.CallbackUrl);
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

    static int FrameLoop(Session session)
    {
        Task<Result<PlayerRecord>> record = session.CallAsync((player, options, token) => player.Read(options, token));
        Task<Result<FriendsPage>> friends = session.CallAsync((player, options, token) => player.Friends(null, options, token));
        Task<Result<Standings>> standings =
            session.CallAsync((player, options, token) => player.Standings("high-score", null, 5, options, token));
        int frames = 0;
        var clock = Stopwatch.StartNew();
        while (!(record.IsCompleted && friends.IsCompleted && standings.IsCompleted) && clock.Elapsed.TotalSeconds < 30)
        {
            ++frames; // a frame's work would go here
            Thread.Sleep(16);
        }
        Console.WriteLine("frame loop: " + frames + " frames ticked while the calls ran");
        if (!(record.IsCompleted && friends.IsCompleted && standings.IsCompleted))
        {
            Console.Error.WriteLine("FAILED frame loop: the calls did not finish within 30 s");
            return 1;
        }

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
            var options = new CallOptions { Retry = RetryPolicy.Default };
            Result<Score> scored = publisher.SubmitScore("ada", "high-score", 4321, requestId, options);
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
