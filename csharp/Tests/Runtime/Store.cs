using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Net;
using System.Text;
using NUnit.Framework;

namespace Quorvel.Game.Tests
{
    /// <summary>
    /// The store simulator of a test run: started once, on first use, from the
    /// program QG_SIMULATOR names (and the data QG_SIM_DATA names, if set), on a
    /// free loopback port; stopped when the test domain unloads or the process
    /// ends. Tests reach its admin API through here: faults, the journal of the
    /// requests it received, the seeded state.
    /// </summary>
    public static class Store
    {
        /// <summary>The demo data's game, client, publisher key and players' tokens.</summary>
        public const int GameId = 4201;
        /// <summary>The OAuth client of game 4201; it signs in ada.</summary>
        public const string ClientId = "lanternfall-desktop";
        /// <summary>The API key of game 4201's publisher ("Demo Studio").</summary>
        public const string PublisherKey = "demo-publisher-key";
        /// <summary>ada's access token; seeded tokens never expire.</summary>
        public const string AdaToken = "demo-token-ada";

        static readonly object Gate = new object();
        static Process simulator;
        static string baseUrl;
        static string startFailure;
        // Paths of requests a test left running in the simulator (a delayed
        // reply whose caller cancelled): their journal entries arrive late,
        // during later tests, and are left out of every journal read.
        static readonly HashSet<string> Abandoned = new HashSet<string>();

        /// <summary>http://127.0.0.1:PORT of the running simulator; starts it when needed.</summary>
        public static string BaseUrl
        {
            get
            {
                Start();
                return baseUrl;
            }
        }

        /// <summary>
        /// Before each test: the simulator running, no faults, the seeded state
        /// and an empty journal.
        /// </summary>
        public static void Prepare()
        {
            Start();
            Admin("POST", "/_sim/faults/clear", null);
            Admin("POST", "/_sim/reset", null);
            ClearJournal();
        }

        static void Start()
        {
            string program = Environment.GetEnvironmentVariable("QG_SIMULATOR");
            if (string.IsNullOrEmpty(program))
                Assert.Ignore("QG_SIMULATOR is not set: it names the quorvel-store-sim program these tests run against");
            lock (Gate)
            {
                if (startFailure != null)
                    Assert.Fail(startFailure);
                if (baseUrl != null)
                    return;
                try
                {
                    baseUrl = Launch(program);
                }
                catch (Exception e)
                {
                    startFailure = "the simulator " + program + " did not start: " + e.Message;
                    Assert.Fail(startFailure);
                }
            }
        }

        static string Launch(string program)
        {
            string arguments = "--port 0 --quiet";
            string data = Environment.GetEnvironmentVariable("QG_SIM_DATA");
            if (!string.IsNullOrEmpty(data))
                arguments += " --data \"" + data + "\"";
            var info = new ProcessStartInfo(program, arguments)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                CreateNoWindow = true,
            };
            simulator = Process.Start(info);
            AppDomain.CurrentDomain.DomainUnload += (sender, e) => Stop();
            AppDomain.CurrentDomain.ProcessExit += (sender, e) => Stop();

            var line = simulator.StandardOutput.ReadLineAsync();
            if (!line.Wait(15000) || line.Result == null)
            {
                Stop();
                throw new IOException("no \"listening on\" line within 15 s");
            }
            const string prefix = "listening on 127.0.0.1:";
            if (!line.Result.StartsWith(prefix, StringComparison.Ordinal))
            {
                Stop();
                throw new IOException("it printed \"" + line.Result + "\"");
            }
            return "http://127.0.0.1:" + int.Parse(line.Result.Substring(prefix.Length), CultureInfo.InvariantCulture);
        }

        static void Stop()
        {
            lock (Gate)
            {
                if (simulator == null)
                    return;
                try
                {
                    if (!simulator.HasExited)
                        simulator.Kill();
                    simulator.WaitForExit(5000);
                }
                catch (InvalidOperationException)
                {
                    // It has already gone.
                }
                simulator.Dispose();
                simulator = null;
            }
        }

        /// <summary>One admin request; fails the test unless the simulator answers 2xx.</summary>
        public static string Admin(string method, string path, string jsonBody)
        {
            var reply = Http.Send(method, baseUrl + path, jsonBody, false);
            if (reply.Status < 200 || reply.Status > 299)
                Assert.Fail(method + " " + path + " answered " + reply.Status + ": " + reply.Text);
            return reply.Text;
        }

        /// <summary>
        /// Adds a fault for the next request(s) of path. status 0 sends the real
        /// reply (after delayMs); a null body sends the store's error envelope.
        /// </summary>
        public static void AddFault(string path, int status = 0, int retryAfter = -1, string errorCode = null,
                                    int delayMs = 0, int count = 1, string body = null, string method = null)
        {
            var fault = new StringBuilder("{\"path\":").Append(JsonText.Quote(path));
            if (method != null)
                fault.Append(",\"method\":").Append(JsonText.Quote(method));
            if (status != 0)
                fault.Append(",\"status\":").Append(status);
            if (retryAfter >= 0)
                fault.Append(",\"retryAfter\":").Append(retryAfter);
            if (errorCode != null)
                fault.Append(",\"errorCode\":").Append(JsonText.Quote(errorCode));
            if (delayMs != 0)
                fault.Append(",\"delayMs\":").Append(delayMs);
            if (body != null)
                fault.Append(",\"body\":").Append(JsonText.Quote(body));
            fault.Append(",\"count\":").Append(count).Append('}');
            Admin("POST", "/_sim/faults", fault.ToString());
        }

        /// <summary>How many faults are still waiting to be used.</summary>
        public static int ActiveFaults()
        {
            return ((List<object>)Data(Admin("GET", "/_sim/faults", null))).Count;
        }

        /// <summary>
        /// Marks the requests of path as left running by the test: their late
        /// journal entries are dropped from every later read.
        /// </summary>
        public static void Abandon(string path)
        {
            lock (Gate)
                Abandoned.Add(path);
        }

        /// <summary>The store requests received since the test began, oldest first.</summary>
        public static List<JournalEntry> Journal()
        {
            var entries = new List<JournalEntry>();
            foreach (object item in (List<object>)Data(Admin("GET", "/_sim/journal", null)))
            {
                var entry = new JournalEntry((Dictionary<string, object>)item);
                lock (Gate)
                {
                    if (Abandoned.Contains(entry.Path))
                        continue;
                }
                entries.Add(entry);
            }
            return entries;
        }

        /// <summary>The journal as "METHOD path status" lines, for comparing a whole exchange at once.</summary>
        public static string[] JournalLines()
        {
            return Journal().ConvertAll(entry => entry.ToString()).ToArray();
        }

        /// <summary>Forgets the requests received so far.</summary>
        public static void ClearJournal()
        {
            Admin("DELETE", "/_sim/journal", null);
        }

        /// <summary>
        /// Signs ada in with a refresh token, without a receiver: the store's
        /// redirect to a registered loopback URI (any port) is the callback.
        /// </summary>
        public static Tokens SignIn()
        {
            using (var signIn = new Quorvel.Game.SignIn(BaseUrl, ClientId, "http://127.0.0.1:9/callback", true))
            {
                var result = signIn.Finish(Http.Authorize(signIn.Url));
                Assert.IsTrue(result.IsOk, "signing in: " + result);
                return result.Value;
            }
        }

        /// <summary>Every access token issued by sign-in or refresh expires now.</summary>
        public static void ExpireTokens()
        {
            Admin("POST", "/_sim/tokens/expire", null);
        }

        static object Data(string envelope)
        {
            return ((Dictionary<string, object>)JsonText.Parse(envelope))["data"];
        }
    }

    /// <summary>One request the simulator received, as its journal records it.</summary>
    public sealed class JournalEntry
    {
        readonly Dictionary<string, object> fields;

        /// <summary>Wraps one parsed journal entry.</summary>
        public JournalEntry(Dictionary<string, object> fields)
        {
            this.fields = fields;
        }

        /// <summary>The request's method.</summary>
        public string Method { get { return (string)fields["method"]; } }
        /// <summary>The request's path, without the query.</summary>
        public string Path { get { return (string)fields["path"]; } }
        /// <summary>The reply's status.</summary>
        public int Status { get { return (int)(double)fields["status"]; } }
        /// <summary>The reply's error code, or null.</summary>
        public string ErrorCode { get { return (string)fields["errorCode"]; } }
        /// <summary>Who the credential named: "player:ada", "publisher:Demo Studio", "client:ID"; null when none.</summary>
        public string Caller { get { return (string)fields["caller"]; } }
        /// <summary>Whether an injected fault answered (or delayed) the request.</summary>
        public bool Fault { get { return (bool)fields["fault"]; } }

        /// <summary>A query parameter the journal keeps (cursor, pageSize), or null.</summary>
        public string Query(string name)
        {
            var query = fields["query"] as Dictionary<string, object>;
            object value;
            return query != null && query.TryGetValue(name, out value) ? (string)value : null;
        }

        /// <summary>A top-level member of the JSON body sent, or null (tickets are masked).</summary>
        public object Body(string name)
        {
            var body = fields["body"] as Dictionary<string, object>;
            object value;
            return body != null && body.TryGetValue(name, out value) ? value : null;
        }

        /// <summary>"METHOD path status".</summary>
        public override string ToString()
        {
            return Method + " " + Path + " " + Status;
        }
    }

    /// <summary>Plain HTTP exchanges of the tests: the admin API and the player's browser.</summary>
    public static class Http
    {
        /// <summary>A reply: status, Location header and the body decoded as UTF-8.</summary>
        public sealed class Reply
        {
            /// <summary>The HTTP status.</summary>
            public int Status;
            /// <summary>The Location header, or null.</summary>
            public string Location;
            /// <summary>The body as UTF-8.</summary>
            public string Text;
        }

        /// <summary>
        /// Sends one request and never follows a redirect; no proxy, no kept
        /// connection. An HTTP error status is a reply, not an exception.
        /// </summary>
        public static Reply Send(string method, string url, string jsonBody, bool followRedirects)
        {
            var request = (HttpWebRequest)WebRequest.Create(url);
            request.Method = method;
            request.Proxy = null;
            request.KeepAlive = false;
            request.AllowAutoRedirect = followRedirects;
            request.Timeout = 15000;
            if (jsonBody != null)
            {
                byte[] bytes = Encoding.UTF8.GetBytes(jsonBody);
                request.ContentType = "application/json";
                request.ContentLength = bytes.Length;
                using (var stream = request.GetRequestStream())
                    stream.Write(bytes, 0, bytes.Length);
            }
            HttpWebResponse response;
            try
            {
                response = (HttpWebResponse)request.GetResponse();
            }
            catch (WebException e)
            {
                response = e.Response as HttpWebResponse;
                if (response == null)
                    throw;
            }
            using (response)
            using (var reader = new StreamReader(response.GetResponseStream(), new UTF8Encoding(false, true)))
            {
                return new Reply
                {
                    Status = (int)response.StatusCode,
                    Location = response.Headers["Location"],
                    Text = reader.ReadToEnd(),
                };
            }
        }

        /// <summary>
        /// What the player's browser does with the authorization URL: the
        /// simulator approves at once and redirects; the redirect's Location.
        /// </summary>
        public static string Authorize(string authorizationUrl)
        {
            var reply = Send("GET", authorizationUrl, null, false);
            Assert.AreEqual(302, reply.Status, "the authorization URL's reply: " + reply.Text);
            Assert.IsNotNull(reply.Location, "the redirect has no Location");
            return reply.Location;
        }
    }
}

namespace Quorvel.Game.Tests
{
    /// <summary>The base of every fixture that talks to the simulator: a clean store before each test.</summary>
    public abstract class StoreTest
    {
        /// <summary>No faults, the seeded state, an empty journal.</summary>
        [SetUp]
        public void PrepareStore()
        {
            Store.Prepare();
        }

        /// <summary>ada's player handle on the demo game.</summary>
        protected static Player Ada()
        {
            return new Player(Store.BaseUrl, Store.GameId, Store.AdaToken);
        }

        /// <summary>The demo game's publisher handle.</summary>
        protected static Publisher DemoStudio()
        {
            return new Publisher(Store.BaseUrl, Store.GameId, Store.PublisherKey);
        }

        /// <summary>Pumps queue on this thread until task completes (30 s at most); the task's outcome.</summary>
        protected static T Pumped<T>(CallQueue queue, System.Threading.Tasks.Task<T> task)
        {
            var clock = System.Diagnostics.Stopwatch.StartNew();
            while (!task.IsCompleted && clock.ElapsedMilliseconds < 30000)
                queue.Pump(50);
            Assert.IsTrue(task.IsCompleted, "the queued call did not complete within 30 s of pumping");
            return task.Result;
        }

        /// <summary>The path of a player route of the demo game, such as "/me".</summary>
        protected static string RuntimePath(string rest)
        {
            return "/api/store/game-runtime/v1/" + Store.GameId + rest;
        }
    }
}
