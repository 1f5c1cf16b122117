using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>The token calls outside a sign-in: refresh and revoke.</summary>
    public static class OAuth
    {
        /// <summary>New tokens for a refresh token. The store rotates refresh tokens: keep the new one.</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="refreshToken">the refresh token (copied; the managed copy is wiped)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the tokens</returns>
        public static Result<Tokens> Refresh(string baseUrl, string clientId, string refreshToken, CallOptions options = null,
                                             CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(RefreshStart(baseUrl, clientId, refreshToken), Tokens.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Refresh"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="refreshToken">the refresh token (copied; the managed copy is wiped)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public static Task<Result<Tokens>> RefreshAsync(CallQueue queue, string baseUrl, string clientId, string refreshToken, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(RefreshStart(baseUrl, clientId, refreshToken), Tokens.Reader, null, options, cancellationToken);
        }

        static StartCall RefreshStart(string baseUrl, string clientId, string refreshToken)
        {
            return Secrets.Start(refreshToken, (byte[] token, QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_refresh_start(q, Utf8.ToNative(baseUrl), Utf8.ToNative(clientId), token, ref o));
        }

        /// <summary>Revokes a token at the store; a refresh token's revocation ends the whole sign-in.</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="token">the token (copied; the managed copy is wiped)</param>
        /// <param name="isRefreshToken">true for a refresh token, false for an access token</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome</returns>
        public static Result Revoke(string baseUrl, string clientId, string token, bool isRefreshToken, CallOptions options = null,
                                    CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.BlockPlain(RevokeStart(baseUrl, clientId, token, isRefreshToken), options, cancellationToken);
        }

        /// <summary>As <see cref="Revoke"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="token">the token (copied; the managed copy is wiped)</param>
        /// <param name="isRefreshToken">true for a refresh token, false for an access token</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public static Task<Result> RevokeAsync(CallQueue queue, string baseUrl, string clientId, string token, bool isRefreshToken, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).StartPlain(RevokeStart(baseUrl, clientId, token, isRefreshToken), null, options, cancellationToken);
        }

        static StartCall RevokeStart(string baseUrl, string clientId, string token, bool isRefreshToken)
        {
            return Secrets.Start(token, (byte[] secret, QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_revoke_start(q, Utf8.ToNative(baseUrl), Utf8.ToNative(clientId), secret, isRefreshToken ? 1 : 0, ref o));
        }

    }
}
