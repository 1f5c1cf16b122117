using System;
using System.Runtime.InteropServices;
using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>
    /// A signed-in player whose access token the library keeps fresh. On a
    /// queue, make the calls with <see cref="Player"/>: each renews the token
    /// itself when it is due, and once when the store refuses it. A blocking
    /// call takes a fresh player; <see cref="Call{T}"/> does that, and its call
    /// renews itself likewise. Poll <see cref="TakeRefreshToken"/>
    /// and store what it hands out. Any member but Dispose may run on many
    /// threads at once.
    /// </summary>
    public sealed class Session : IDisposable
    {
        readonly SessionHandle handle;
        readonly object playerGate = new object();
        Player player;

        Session(SessionHandle handle)
        {
            this.handle = handle;
        }

        /// <summary>
        /// The session's player for queued calls (the ...Async methods): each
        /// such call renews the session's token itself, when it is due and once
        /// when the store refuses it. Made on first use without touching the
        /// network, so a frame may ask for it even right after
        /// <see cref="Resume"/>: the first queued call refreshes first. The
        /// session disposes it.
        /// </summary>
        /// <exception cref="QuorvelException">the session is signed out or must sign in again</exception>
        public Player Player
        {
            get
            {
                lock (playerGate)
                {
                    if (player == null)
                    {
                        int error = NativeMethods.qg_session_queued_player(handle, out PlayerHandle made);
                        if (error != 0)
                        {
                            made.Dispose();
                            throw new QuorvelException((ErrorCategory)error, "qg_session_queued_player");
                        }
                        player = new Player(made);
                    }
                    return player;
                }
            }
        }

        /// <summary>A session for the tokens a sign-in gave (copied; the managed copies are wiped).</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="gameId">the game's id, 1 or more</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="tokens">the tokens, e.g. <see cref="SignIn.Finish"/>'s</param>
        /// <returns>the session</returns>
        /// <exception cref="QuorvelException">the library refused the arguments</exception>
        public static Session Start(string baseUrl, int gameId, string clientId, Tokens tokens)
        {
            byte[] access = null, refresh = null;
            GCHandle pinnedAccess = default(GCHandle), pinnedRefresh = default(GCHandle);
            try
            {
                // Each copy inside the try: a refused refresh token must not leave the access token's copy behind.
                access = Secrets.Copy(tokens != null ? tokens.AccessToken : null);
                refresh = Secrets.Copy(tokens != null ? tokens.RefreshToken : null);
                pinnedAccess = GCHandle.Alloc(access, GCHandleType.Pinned);
                pinnedRefresh = GCHandle.Alloc(refresh, GCHandleType.Pinned);
                var native = new qg_tokens
                {
                    access_token = access != null ? pinnedAccess.AddrOfPinnedObject() : IntPtr.Zero,
                    refresh_token = refresh != null ? pinnedRefresh.AddrOfPinnedObject() : IntPtr.Zero,
                    expires_in = tokens != null ? tokens.ExpiresIn : 0
                };
                SessionHandle session;
                int error = NativeMethods.qg_session_start(Utf8.ToNative(baseUrl), gameId, Utf8.ToNative(clientId), ref native, out session);
                if (error != (int)ErrorCategory.Ok)
                    session.Dispose();
                QuorvelException.ThrowUnlessOpened(error, "qg_session_start");
                return new Session(session);
            }
            finally
            {
                Utf8.Wipe(access);
                Utf8.Wipe(refresh);
                if (pinnedAccess.IsAllocated)
                    pinnedAccess.Free();
                if (pinnedRefresh.IsAllocated)
                    pinnedRefresh.Free();
            }
        }

        /// <summary>
        /// A session for a stored refresh token without blocking a frame: the
        /// refresh runs on the queue, and the session starts from its tokens.
        /// The rotated refresh token is then pending (<see cref="TakeRefreshToken"/>).
        /// </summary>
        /// <param name="queue">the queue that runs the refresh</param>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="gameId">the game's id, 1 or more</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="refreshToken">the stored refresh token (copied; the managed copy is wiped)</param>
        /// <param name="options">limits and retries of the refresh, or null</param>
        /// <param name="cancellationToken">ends the refresh with <see cref="ErrorCategory.Cancelled"/> before it is sent</param>
        /// <returns>a task completing with the session, or why there is none (a refused token: sign in again)</returns>
        public static Task<Result<Session>> ResumeAsync(CallQueue queue, string baseUrl, int gameId, string clientId, string refreshToken,
                                                        CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return OAuth.RefreshAsync(queue, baseUrl, clientId, refreshToken, options, cancellationToken).ContinueWith(refreshed =>
            {
                Result<Tokens> tokens = refreshed.Result;
                if (!tokens.IsOk)
                    return new Result<Session>(tokens, null);
                return new Result<Session>(tokens, Start(baseUrl, gameId, clientId, tokens.Value));
            }, TaskContinuationOptions.ExecuteSynchronously);
        }

        /// <summary>A session for a stored refresh token (copied; the managed copy is wiped); nothing is sent yet.</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="gameId">the game's id, 1 or more</param>
        /// <param name="clientId">the game's OAuth client id</param>
        /// <param name="refreshToken">the stored refresh token</param>
        /// <returns>the session</returns>
        /// <exception cref="QuorvelException">the library refused the arguments</exception>
        public static Session Resume(string baseUrl, int gameId, string clientId, string refreshToken)
        {
            byte[] url = Utf8.ToNative(baseUrl), client = Utf8.ToNative(clientId);
            return new Session(Opener.Open(refreshToken, (byte[] token, out SessionHandle h) =>
                                               NativeMethods.qg_session_resume(url, gameId, client, token, out h),
                                           "qg_session_resume"));
        }

        SessionHandle Handle
        {
            get { return NativeHandle.Live(handle, this); }
        }

        /// <summary>Destroys the session and wipes its tokens, without revoking them. No call on it may be running.</summary>
        public void Dispose()
        {
            lock (playerGate)
            {
                if (player != null)
                    player.Dispose();
            }
            handle.Dispose();
        }

        /// <summary>Where the session stands.</summary>
        public SessionState State
        {
            get { return (SessionState)NativeMethods.qg_session_status(Handle); }
        }

        /// <summary>A player with a fresh access token for one call (refreshing first when due). Dispose it after the call.</summary>
        /// <param name="options">limits of the wait and of a refresh, or null</param>
        /// <param name="cancellationToken">ends the wait with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the player, or why there is none (a failed refresh's status and error code included)</returns>
        public Result<Player> GetPlayer(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var session = Handle;
            using (var scope = new CallScope(options, cancellationToken))
            {
                PlayerHandle player;
                IntPtr failure;
                int error = NativeMethods.qg_session_player(session, ref scope.Options, out player, out failure);
                return Given(session, error, player, failure);
            }
        }

        /// <summary>After a call made with rejected answered Unauthenticated: a player for the one repeat. Dispose it after the call.</summary>
        /// <param name="rejected">the player the call was made with (from this session)</param>
        /// <param name="options">limits of the wait and of a refresh, or null</param>
        /// <param name="cancellationToken">ends the wait with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the player, or why there is none</returns>
        public Result<Player> Renew(Player rejected, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var session = Handle;
            using (var none = rejected != null ? null : new PlayerHandle())
            using (var scope = new CallScope(options, cancellationToken))
            {
                PlayerHandle player;
                IntPtr failure;
                int error = NativeMethods.qg_session_renew(session, none ?? rejected.Handle, ref scope.Options, out player, out failure);
                return Given(session, error, player, failure);
            }
        }

        static Result<Player> Given(SessionHandle session, int error, PlayerHandle player, IntPtr failure)
        {
            if (error == (int)ErrorCategory.Ok)
            {
                NativeMethods.qg_result_free(failure);
                player.HoldOpen(session);
                return new Result<Player>(new Result(ErrorCategory.Ok, 0, -1, null, null, 1), new Player(player));
            }
            player.Dispose();
            if (failure == IntPtr.Zero)
                return new Result<Player>(new Result((ErrorCategory)error, 0, -1, null, null, 1), null);
            return ResultReader.Take<Player>(failure, null);
        }

        /// <summary>
        /// The newest refresh token not taken yet, once: store it in place of the
        /// stored one. Null when there is nothing new. Cheap enough to poll every
        /// frame (no I/O; nothing allocated when there is nothing new); hand the
        /// token to the game's credential store off the frame.
        /// </summary>
        /// <returns>the token, or null</returns>
        public string TakeRefreshToken()
        {
            var session = Handle;
            // First with no buffer: a poll that finds nothing new allocates nothing.
            byte[] buffer = null;
            while (true)
            {
                UIntPtr length;
                int capacity = buffer != null ? buffer.Length : 0;
                int error = NativeMethods.qg_session_take_refresh_token(session, buffer, new UIntPtr((uint)capacity), out length);
                ulong size = length.ToUInt64();
                try
                {
                    if (error == (int)ErrorCategory.Ok)
                        return size == 0 ? null : Utf8.FromBuffer(buffer, checked((int)size));
                    // Too small: the library says the size it needs and keeps the token pending.
                    if (error != (int)ErrorCategory.InvalidRequest || size <= (ulong)capacity)
                        QuorvelException.ThrowUnlessOk(error, "qg_session_take_refresh_token");
                }
                finally
                {
                    Utf8.Wipe(buffer);
                }
                buffer = new byte[checked((int)size)];
            }
        }

        /// <summary>
        /// Signs the player out: forgets both tokens and revokes them at the store.
        /// Delete the stored refresh token even when the revocation failed.
        /// </summary>
        /// <param name="options">limits of each revocation, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the refresh token's revocation (the access token's when there was none)</returns>
        public Result SignOut(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.BlockPlain(SignOutStart(), options, cancellationToken);
        }

        /// <summary>As <see cref="SignOut"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="options">limits of each revocation, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result> SignOutAsync(CallQueue queue, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).StartPlain(SignOutStart(), handle, options, cancellationToken);
        }

        StartCall SignOutStart()
        {
            var session = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_session_sign_out_start(q, session, ref o);
        }

        /// <summary>
        /// Makes a blocking player call with a fresh player (refreshed first when
        /// the token is due). The call renews the token itself once when the
        /// store refuses it, and is sent again (the library does it, as for every
        /// call on a session's player). The player is disposed before it
        /// returns; a failure to get one is the returned result.
        /// </summary>
        /// <typeparam name="T">the call's payload</typeparam>
        /// <param name="call">the call, e.g. <c>(p, o, t) =&gt; p.Read(o, t)</c></param>
        /// <param name="options">passed to the call and to getting the player, or null</param>
        /// <param name="cancellationToken">passed likewise</param>
        /// <returns>the call's outcome, or why no player was had</returns>
        public Result<T> Call<T>(Func<Player, CallOptions, CancellationToken, Result<T>> call, CallOptions options = null,
                                 CancellationToken cancellationToken = default(CancellationToken)) where T : class
        {
            if (call == null)
                throw new ArgumentNullException("call");
            var got = GetPlayer(options, cancellationToken);
            if (!got.IsOk)
                return new Result<T>(got, null);
            using (Player player = got.Value)
                return call(player, options, cancellationToken);
        }
    }
}
