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
            return CallRunner.Run(CallRunner.WithSecret(refreshToken, (byte[] token, ref qg_call_options o) =>
                                      NativeMethods.qg_refresh(Utf8.ToNative(baseUrl), Utf8.ToNative(clientId), token, ref o)),
                                  Tokens.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="Refresh"/>, on the thread pool.</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="refreshToken">the refresh token</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public static Task<Result<Tokens>> RefreshAsync(string baseUrl, string clientId, string refreshToken, CallOptions options = null,
                                                        CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Refresh(baseUrl, clientId, refreshToken, options, cancellationToken));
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
            return CallRunner.RunPlain(CallRunner.WithSecret(token, (byte[] secret, ref qg_call_options o) =>
                                           NativeMethods.qg_revoke(Utf8.ToNative(baseUrl), Utf8.ToNative(clientId), secret,
                                                                   isRefreshToken ? 1 : 0, ref o)),
                                       Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="Revoke"/>, on the thread pool.</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="token">the token</param>
        /// <param name="isRefreshToken">true for a refresh token, false for an access token</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public static Task<Result> RevokeAsync(string baseUrl, string clientId, string token, bool isRefreshToken, CallOptions options = null,
                                               CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Revoke(baseUrl, clientId, token, isRefreshToken, options, cancellationToken));
        }
    }
}
