using System;
using System.Diagnostics;
using System.Threading;
using System.Threading.Tasks;
using NUnit.Framework;

namespace Quorvel.Game.Tests
{
    /// <summary>
    /// Signing in through the loopback receiver with a scripted browser, the
    /// tokens, and the session that keeps them fresh.
    /// </summary>
    [TestFixture]
    public class SessionTests : StoreTest
    {
        const string Authorize = "GET /connect/authorize 302";
        const string Token = "POST /connect/token 200";

        static string Me()
        {
            return RuntimePath("/me");
        }

        // The player's browser: the store redirects at once; the redirect's
        // Location is requested from the receiver, which a frame loop polls
        // with a zero wait or one call waits for.
        [TestCase(false)]
        [TestCase(true)]
        public void SignInThroughTheReceiverGivesWorkingTokens(bool frameLoop)
        {
            Tokens tokens;
            using (var receiver = new Receiver())
            using (var signIn = new SignIn(Store.BaseUrl, Store.ClientId, receiver.RedirectUri, true))
            {
                StringAssert.StartsWith("http://127.0.0.1:", receiver.RedirectUri);
                StringAssert.EndsWith("/callback", receiver.RedirectUri);
                StringAssert.StartsWith(Store.BaseUrl + "/connect/authorize?", signIn.Url);
                Assert.AreEqual(ErrorCategory.Timeout, receiver.Wait(signIn, 0), "nothing has arrived yet");
                Assert.IsNull(receiver.CallbackUrl);

                string location = Http.Authorize(signIn.Url);
                StringAssert.StartsWith(receiver.RedirectUri + "?", location);
                var browser = Task.Run(() => Http.Send("GET", location, null, false));
                ErrorCategory waited;
                if (frameLoop)
                {
                    var clock = Stopwatch.StartNew();
                    while ((waited = receiver.Wait(signIn, 0)) == ErrorCategory.Timeout && clock.ElapsedMilliseconds < 10000)
                        Thread.Sleep(16);
                }
                else
                {
                    waited = receiver.Wait(signIn, 10000);
                }
                Assert.AreEqual(ErrorCategory.Ok, waited);
                Assert.AreEqual(location, receiver.CallbackUrl);
                Assert.IsTrue(browser.Wait(10000), "the receiver never answered the browser");
                Assert.AreEqual(200, browser.Result.Status);

                var finished = signIn.Finish(receiver.CallbackUrl);
                Assert.IsTrue(finished.IsOk, finished.ToString());
                tokens = finished.Value;
            }
            Assert.IsNotEmpty(tokens.AccessToken);
            Assert.IsNotEmpty(tokens.RefreshToken);
            Assert.AreEqual(3600, tokens.ExpiresIn);

            var journal = Store.Journal();
            Assert.AreEqual(new[] { Authorize, Token }, Store.JournalLines());
            Assert.AreEqual("client:lanternfall-desktop", journal[1].Caller);

            using (var player = new Player(Store.BaseUrl, Store.GameId, tokens.AccessToken))
                Assert.AreEqual("ada", player.Read().Value.Subject);
        }

        [Test]
        public void ACallbackOfAnotherSignInIsNotTaken()
        {
            using (var receiver = new Receiver())
            using (var mine = new SignIn(Store.BaseUrl, Store.ClientId, receiver.RedirectUri, false))
            using (var other = new SignIn(Store.BaseUrl, Store.ClientId, receiver.RedirectUri, false))
            {
                var browser = Task.Run(() => Http.Send("GET", Http.Authorize(other.Url), null, false));
                Assert.AreEqual(ErrorCategory.Timeout, receiver.Wait(mine, 1000));
                Assert.IsNull(receiver.CallbackUrl);
                Assert.IsTrue(browser.Wait(10000));
                Assert.AreEqual(400, browser.Result.Status);
            }
            Assert.AreEqual(new[] { Authorize }, Store.JournalLines(), "no code was redeemed");
        }

        // The access token expires at the store while the session still counts
        // it good: the call is refused, the library refreshes once and sends the
        // call once more with the new token; the binding's callback runs once.
        [Test]
        public void UnauthenticatedCallIsRenewedOnceAndRepeated()
        {
            Tokens tokens = Store.SignIn();
            using (var session = Session.Start(Store.BaseUrl, Store.GameId, Store.ClientId, tokens))
            {
                Assert.AreEqual(tokens.RefreshToken, session.TakeRefreshToken(), "the sign-in's token is handed over once");
                Assert.IsNull(session.TakeRefreshToken());
                Store.ExpireTokens();
                Store.ClearJournal();

                int calls = 0;
                Func<Player, CallOptions, CancellationToken, Result<PlayerRecord>> read = (player, options, token) =>
                {
                    Interlocked.Increment(ref calls);
                    return player.Read(options, token);
                };
                var result = session.Call(read);

                Assert.IsTrue(result.IsOk, result.ToString());
                Assert.AreEqual("ada", result.Value.Subject);
                Assert.AreEqual(1, calls);
                Assert.AreEqual(2, result.Attempts);
                Assert.AreEqual(new[] { "GET " + Me() + " 401", Token, "GET " + Me() + " 200" }, Store.JournalLines());
                Assert.AreEqual(SessionState.SignedIn, session.State);
                string rotated = session.TakeRefreshToken();
                Assert.IsNotNull(rotated, "the refresh rotated the token");
                Assert.AreNotEqual(tokens.RefreshToken, rotated);
                Assert.IsNull(session.TakeRefreshToken());
            }
        }

        [Test]
        public void RefusedRefreshTokenAsksToSignInAgain()
        {
            using (var session = Session.Resume(Store.BaseUrl, Store.GameId, Store.ClientId, "rt_never_issued"))
            {
                Assert.AreEqual(SessionState.SignedIn, session.State);
                var result = session.Call((player, options, token) => player.Read(options, token));

                Assert.AreEqual(ErrorCategory.InvalidRequest, result.Error);
                Assert.AreEqual(400, result.HttpStatus);
                Assert.IsNull(result.Value);
                Assert.AreEqual(SessionState.SignInAgain, session.State);
                Assert.AreEqual(new[] { "POST /connect/token 400" }, Store.JournalLines(), "the call itself was not made");

                // From now on nothing is sent.
                var again = session.GetPlayer();
                Assert.AreEqual(ErrorCategory.InvalidRequest, again.Error);
                Assert.AreEqual(0, again.HttpStatus);
                Assert.IsNull(again.Value);
                Assert.AreEqual(1, Store.Journal().Count);
            }
        }

        [Test]
        public void SignOutRevokesBothTokens()
        {
            Tokens tokens = Store.SignIn();
            Store.ClearJournal();
            using (var session = Session.Start(Store.BaseUrl, Store.GameId, Store.ClientId, tokens))
            {
                var player = session.GetPlayer();
                Assert.IsTrue(player.IsOk, player.ToString());
                player.Value.Dispose();

                var signedOut = session.SignOut();
                Assert.IsTrue(signedOut.IsOk, signedOut.ToString());
                Assert.AreEqual(SessionState.SignedOut, session.State);
                Assert.AreEqual(ErrorCategory.InvalidRequest, session.GetPlayer().Error);
            }
            Assert.AreEqual(new[] { "POST /connect/revoke 200", "POST /connect/revoke 200" }, Store.JournalLines());

            using (var player = new Player(Store.BaseUrl, Store.GameId, tokens.AccessToken))
                Assert.AreEqual(ErrorCategory.Unauthenticated, player.Read().Error);
            Assert.AreEqual(ErrorCategory.InvalidRequest,
                            OAuth.Refresh(Store.BaseUrl, Store.ClientId, tokens.RefreshToken).Error);
        }

        [Test]
        public void RefreshRotatesTheRefreshToken()
        {
            Tokens tokens = Store.SignIn();
            Store.ClearJournal();

            var refreshed = OAuth.Refresh(Store.BaseUrl, Store.ClientId, tokens.RefreshToken);
            Assert.IsTrue(refreshed.IsOk, refreshed.ToString());
            Assert.AreNotEqual(tokens.AccessToken, refreshed.Value.AccessToken);
            Assert.AreNotEqual(tokens.RefreshToken, refreshed.Value.RefreshToken);

            var revoked = OAuth.Revoke(Store.BaseUrl, Store.ClientId, refreshed.Value.RefreshToken, true);
            Assert.IsTrue(revoked.IsOk, revoked.ToString());
            Assert.AreEqual(new[] { Token, "POST /connect/revoke 200" }, Store.JournalLines());
            Assert.AreEqual("client:lanternfall-desktop", Store.Journal()[0].Caller);
        }
    }
}
