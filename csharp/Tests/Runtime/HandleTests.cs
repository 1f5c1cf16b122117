using System;
using System.Collections.Generic;
using NUnit.Framework;

namespace Quorvel.Game.Tests
{
    /// <summary>
    /// The handles' lifetime and refusals, and the library-wide functions.
    /// Nothing here reaches a store: no handle touches the network when it is
    /// opened, closed or refused.
    /// </summary>
    [TestFixture]
    public class HandleTests
    {
        // Nothing listens here; nothing in these tests connects.
        const string Nowhere = "http://127.0.0.1:9";
        static readonly CallQueue Queue = new CallQueue();

        sealed class Kind
        {
            public Func<IDisposable> Open;
            public Action<IDisposable> Use;
        }

        static readonly Dictionary<string, Kind> Kinds = new Dictionary<string, Kind>
        {
            ["player"] = new Kind { Open = () => new Player(Nowhere, 4201, "t"), Use = h => ((Player)h).Read() },
            ["publisher"] = new Kind { Open = () => new Publisher(Nowhere, 4201, "k"), Use = h => ((Publisher)h).Read("ada") },
            ["reporter"] = new Kind { Open = () => new Reporter(Nowhere, 4201, 1, "k"), Use = h => ((Reporter)h).Report(1, 0, false, 0, -1) },
            ["sign-in-finish"] = new Kind
            {
                Open = () => new SignIn(Nowhere, "c", "http://127.0.0.1:1/callback", false),
                Use = h => ((SignIn)h).Finish("http://127.0.0.1:1/callback?code=c&state=s"),
            },
            ["receiver-wait"] = new Kind { Open = () => new Receiver(), Use = h => ((Receiver)h).Wait(null, 0) },
            // The callback URL is the wait's copy, readable after Dispose (CopyTests); a queued call is refused.
            ["player-queued"] = new Kind { Open = () => new Player(Nowhere, 4201, "t"), Use = h => ((Player)h).ReadAsync(Queue) },
            ["session-player"] = new Kind
            {
                Open = () => Session.Resume(Nowhere, 4201, "c", "r"),
                Use = h => ((Session)h).GetPlayer(),
            },
            ["session-token"] = new Kind
            {
                Open = () => Session.Start(Nowhere, 4201, "c", new Tokens("a", "r", 3600)),
                Use = h => ((Session)h).TakeRefreshToken(),
            },
        };

        [TestCase("player")]
        [TestCase("publisher")]
        [TestCase("reporter")]
        [TestCase("sign-in-finish")]
        [TestCase("receiver-wait")]
        [TestCase("player-queued")]
        [TestCase("session-player")]
        [TestCase("session-token")]
        public void UseAfterDisposeThrowsAndDisposeTwiceIsFine(string name)
        {
            Kind kind = Kinds[name];
            IDisposable handle = kind.Open();
            handle.Dispose();
            Assert.Throws<ObjectDisposedException>(() => kind.Use(handle));
            Assert.DoesNotThrow(() => handle.Dispose());
        }

        static readonly Dictionary<string, Action> Refused = new Dictionary<string, Action>
        {
            ["player-game-0"] = () => new Player(Nowhere, 0, "t"),
            ["player-base-url"] = () => new Player("ftp://127.0.0.1", 4201, "t"),
            ["player-token-nul"] = () => new Player(Nowhere, 4201, "demo\0token"),
            ["publisher-empty-key"] = () => new Publisher(Nowhere, 4201, ""),
            ["reporter-server-0"] = () => new Reporter(Nowhere, 4201, 0, "k"),
            ["sign-in-redirect"] = () => new SignIn(Nowhere, "c", "http://store.example/callback", true),
            ["receiver-path"] = () => new Receiver(Loopback.IPv4, "callback"),
            ["receiver-loopback"] = () => new Receiver((Loopback)5),
            ["session-empty-refresh"] = () => Session.Resume(Nowhere, 4201, "c", ""),
            ["session-empty-access"] = () => Session.Start(Nowhere, 4201, "c", new Tokens("", null, 60)),
        };

        [TestCase("player-game-0")]
        [TestCase("player-base-url")]
        [TestCase("player-token-nul")]
        [TestCase("publisher-empty-key")]
        [TestCase("reporter-server-0")]
        [TestCase("sign-in-redirect")]
        [TestCase("receiver-path")]
        [TestCase("receiver-loopback")]
        [TestCase("session-empty-refresh")]
        [TestCase("session-empty-access")]
        public void RefusedOpenThrowsTheLibrarysCategory(string name)
        {
            var refused = Assert.Throws<QuorvelException>(() => Refused[name]());
            Assert.AreEqual(ErrorCategory.InvalidRequest, refused.Error);
        }

        // The library's own reason ends the message; the value given does not appear.
        [TestCase("player-game-0", "qg_player_open failed: invalid_request: game_id is below 1")]
        [TestCase("publisher-empty-key", "qg_publisher_open failed: invalid_request: api_key is empty or has a control byte")]
        [TestCase("reporter-server-0", "qg_reporter_open failed: invalid_request: server_id is below 1")]
        [TestCase("sign-in-redirect", "qg_login_begin failed: invalid_request: redirect_uri has a scheme and authority a base URL may not have")]
        [TestCase("receiver-loopback", "qg_receiver_open failed: invalid_request: loopback is neither QG_LOOPBACK_IPV4 nor QG_LOOPBACK_IPV6")]
        [TestCase("session-empty-refresh", "qg_session_resume failed: invalid_request: refresh_token is empty")]
        public void RefusedOpenSaysWhyInItsMessage(string name, string message)
        {
            var refused = Assert.Throws<QuorvelException>(() => Refused[name]());
            Assert.AreEqual(message, refused.Message);
        }

        [Test]
        public void ErrorNamesMatchTheCategories()
        {
            string[] names = { "ok", "invalid_request", "unauthenticated", "forbidden", "not_found", "conflict",
                               "rate_limited", "server", "protocol", "transport", "cancelled", "timeout" };
            for (int i = 0; i < names.Length; ++i)
                Assert.AreEqual(names[i], QuorvelGame.ErrorName((ErrorCategory)i));
            Assert.AreEqual("timeout", QuorvelGame.ErrorName(ErrorCategory.Timeout));
            Assert.AreEqual("unknown", QuorvelGame.ErrorName((ErrorCategory)99));
        }

        [Test]
        public void VersionTextAndNumberAgree()
        {
            var parts = QuorvelGame.Version.Split('.');
            Assert.AreEqual(3, parts.Length, QuorvelGame.Version);
            Assert.AreEqual(int.Parse(parts[0]) * 10000 + int.Parse(parts[1]) * 100 + int.Parse(parts[2]),
                            QuorvelGame.VersionNumber);
        }

        [Test]
        public void NewUuidsAreVersion4AndDistinct()
        {
            string first = QuorvelGame.NewUuid();
            StringAssert.IsMatch("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$", first);
            Assert.AreNotEqual(first, QuorvelGame.NewUuid());
        }

        [TestCase("file:///etc/passwd")]
        [TestCase("http://store.example/a b")]
        [TestCase("")]
        public void BrowserOpenerRefusesWhatIsNotAWebAddress(string url)
        {
            Assert.AreEqual(ErrorCategory.InvalidRequest, QuorvelGame.OpenBrowser(url));
        }
    }
}
