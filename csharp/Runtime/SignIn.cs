using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>
    /// One sign-in attempt (OAuth 2.0 authorization code flow with PKCE): open
    /// <see cref="Url"/> in the browser, then finish with the callback URL the
    /// redirect brought back (see <see cref="Receiver"/>).
    /// </summary>
    public sealed class SignIn : System.IDisposable
    {
        readonly LoginHandle handle;

        /// <summary>Begins a sign-in.</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="redirectUri">the redirect URI, e.g. <see cref="Receiver.RedirectUri"/></param>
        /// <param name="offlineAccess">true to ask for a refresh token too</param>
        /// <exception cref="QuorvelException">the library refused the arguments</exception>
        public SignIn(string baseUrl, string clientId, string redirectUri, bool offlineAccess)
        {
            QuorvelException.ThrowUnlessOpened(
                NativeMethods.qg_login_begin(Utf8.ToNative(baseUrl), Utf8.ToNative(clientId), Utf8.ToNative(redirectUri),
                                             offlineAccess ? 1 : 0, out handle), "qg_login_begin");
            Url = Utf8.FromNative(NativeMethods.qg_login_url(handle));
        }

        /// <summary>The authorization URL to open in the player's browser.</summary>
        public string Url { get; }

        internal LoginHandle Handle
        {
            get { return NativeHandle.Live(handle, this); }
        }

        /// <summary>Ends the sign-in and wipes its secrets.</summary>
        public void Dispose()
        {
            handle.Dispose();
        }

        /// <summary>Exchanges the callback's code for tokens.</summary>
        /// <param name="callbackUrl">the full URL the redirect brought back (copied; the managed copy is wiped)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the tokens</returns>
        public Result<Tokens> Finish(string callbackUrl, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(FinishStart(callbackUrl), Tokens.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Finish"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="callbackUrl">the full URL the redirect brought back (copied; the managed copy is wiped)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<Tokens>> FinishAsync(CallQueue queue, string callbackUrl, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(FinishStart(callbackUrl), Tokens.Reader, handle, options, cancellationToken);
        }

        StartCall FinishStart(string callbackUrl)
        {
            var login = Handle;
            return Secrets.Start(callbackUrl, (byte[] url, QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_login_finish_start(q, login, url, ref o));
        }

    }
}
