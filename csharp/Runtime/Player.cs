using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>
    /// A player's calls, made with the player's access token. Calls may run on
    /// any number of threads at once; each returns a <see cref="Result{T}"/> and
    /// never throws for the service's answer.
    /// </summary>
    public sealed class Player : System.IDisposable
    {
        readonly PlayerHandle handle;

        /// <summary>Opens a player with an access token (copied; the managed copy is wiped).</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="gameId">the game's id, 1 or more</param>
        /// <param name="accessToken">the player's access token</param>
        /// <exception cref="QuorvelException">the library refused the arguments</exception>
        public Player(string baseUrl, int gameId, string accessToken)
        {
            byte[] url = Utf8.ToNative(baseUrl);
            handle = Opener.Open(accessToken, (byte[] token, out PlayerHandle h) => NativeMethods.qg_player_open(url, gameId, token, out h),
                                 "qg_player_open");
        }

        internal Player(PlayerHandle handle)
        {
            this.handle = handle;
        }

        internal PlayerHandle Handle
        {
            get { return NativeHandle.Live(handle, this); }
        }

        /// <summary>Closes the native player; calls running on it finish first.</summary>
        public void Dispose()
        {
            handle.Dispose();
        }

        /// <summary>The player's access record.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the record</returns>
        public Result<PlayerRecord> Read(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) => NativeMethods.qg_player_read(p, ref o),
                                  PlayerRecord.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="Read"/>, on the thread pool.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<PlayerRecord>> ReadAsync(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Read(options, cancellationToken));
        }

        /// <summary>The player's membership.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the membership</returns>
        public Result<Membership> Membership(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) => NativeMethods.qg_player_membership(p, ref o),
                                  Game.Membership.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <c>Membership</c>, on the thread pool.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<Membership>> MembershipAsync(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Membership(options, cancellationToken));
        }

        /// <summary>The player's beta access.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the beta access</returns>
        public Result<BetaAccess> Beta(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) => NativeMethods.qg_player_beta(p, ref o),
                                  BetaAccess.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="Beta"/>, on the thread pool.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<BetaAccess>> BetaAsync(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Beta(options, cancellationToken));
        }

        /// <summary>One page of the player's friends.</summary>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the page</returns>
        public Result<FriendsPage> Friends(string cursor, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_player_friends(p, Utf8.ToNative(cursor), ref o),
                                  FriendsPage.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="Friends"/>, on the thread pool.</summary>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<FriendsPage>> FriendsAsync(string cursor, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Friends(cursor, options, cancellationToken));
        }

        /// <summary>The game's ranking definitions.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the definitions, in the service's order</returns>
        public Result<Ranking[]> Rankings(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) => NativeMethods.qg_player_rankings(p, ref o),
                                  Ranking.AllFrom, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="Rankings"/>, on the thread pool.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<Ranking[]>> RankingsAsync(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Rankings(options, cancellationToken));
        }

        /// <summary>One page of a ranking's standings.</summary>
        /// <param name="code">the ranking's code</param>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="pageSize">places per page; 0 for the service's default</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the page</returns>
        public Result<Standings> Standings(string code, string cursor, int pageSize, CallOptions options = null,
                                           CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_player_standings(p, Utf8.ToNative(code), Utf8.ToNative(cursor), pageSize, ref o),
                                  Game.Standings.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <c>Standings</c>, on the thread pool.</summary>
        /// <param name="code">the ranking's code</param>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="pageSize">places per page; 0 for the service's default</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<Standings>> StandingsAsync(string code, string cursor, int pageSize, CallOptions options = null,
                                                      CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Standings(code, cursor, pageSize, options, cancellationToken));
        }

        /// <summary>A play session's event; send each event's repeats with the same session id and sequence.</summary>
        /// <param name="sessionId">the session's id (a UUID, see <see cref="QuorvelGame.NewUuid"/>)</param>
        /// <param name="kind">start, heartbeat or end</param>
        /// <param name="sequence">0 for the start, then 1, 2, ...</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the session</returns>
        public Result<PlaySession> Playtime(string sessionId, PlayEvent kind, ulong sequence, CallOptions options = null,
                                            CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_player_playtime(p, Utf8.ToNative(sessionId), (int)kind, sequence, ref o),
                                  PlaySession.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="Playtime"/>, on the thread pool.</summary>
        /// <param name="sessionId">the session's id</param>
        /// <param name="kind">start, heartbeat or end</param>
        /// <param name="sequence">0 for the start, then 1, 2, ...</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<PlaySession>> PlaytimeAsync(string sessionId, PlayEvent kind, ulong sequence, CallOptions options = null,
                                                       CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Playtime(sessionId, kind, sequence, options, cancellationToken));
        }

        /// <summary>Reports another player's conduct; repeats carry the same request id.</summary>
        /// <param name="requestId">the report's id, drawn once (a UUID)</param>
        /// <param name="subject">the reported player</param>
        /// <param name="reason">why</param>
        /// <param name="explanation">free text; required for <see cref="ReportReason.Other"/>, else may be null</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the report</returns>
        public Result<ConductReport> ReportPlayer(string requestId, string subject, ReportReason reason, string explanation,
                                                  CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_player_report_player(p, Utf8.ToNative(requestId), Utf8.ToNative(subject), (int)reason, Utf8.ToNative(explanation), ref o),
                                  ConductReport.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="ReportPlayer"/>, on the thread pool.</summary>
        /// <param name="requestId">the report's id, drawn once (a UUID)</param>
        /// <param name="subject">the reported player</param>
        /// <param name="reason">why</param>
        /// <param name="explanation">free text; required for <see cref="ReportReason.Other"/>, else may be null</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<ConductReport>> ReportPlayerAsync(string requestId, string subject, ReportReason reason, string explanation,
                                                             CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => ReportPlayer(requestId, subject, reason, explanation, options, cancellationToken));
        }
    }
}
