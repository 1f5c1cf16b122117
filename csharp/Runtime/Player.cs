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
            return RetrySetting.Block(ReadStart(), PlayerRecord.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Read"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<PlayerRecord>> ReadAsync(CallQueue queue, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(ReadStart(), PlayerRecord.Reader, handle, options, cancellationToken);
        }

        // Without arguments, the start is made once a player, not once a call.
        StartCall ReadStart()
        {
            var p = Handle;
            return readStart ?? (readStart = (QueueHandle q, ref qg_call_options o) => NativeMethods.qg_player_read_start(q, p, ref o));
        }

        StartCall readStart;

        /// <summary>The player's membership.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the membership</returns>
        public Result<Membership> Membership(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(MembershipStart(), Game.Membership.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Membership"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<Membership>> MembershipAsync(CallQueue queue, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(MembershipStart(), Game.Membership.Reader, handle, options, cancellationToken);
        }

        // Without arguments, the start is made once a player, not once a call.
        StartCall MembershipStart()
        {
            var p = Handle;
            return membershipStart ?? (membershipStart = (QueueHandle q, ref qg_call_options o) => NativeMethods.qg_player_membership_start(q, p, ref o));
        }

        StartCall membershipStart;

        /// <summary>The player's beta access.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the beta access</returns>
        public Result<BetaAccess> Beta(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(BetaStart(), BetaAccess.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Beta"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<BetaAccess>> BetaAsync(CallQueue queue, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(BetaStart(), BetaAccess.Reader, handle, options, cancellationToken);
        }

        // Without arguments, the start is made once a player, not once a call.
        StartCall BetaStart()
        {
            var p = Handle;
            return betaStart ?? (betaStart = (QueueHandle q, ref qg_call_options o) => NativeMethods.qg_player_beta_start(q, p, ref o));
        }

        StartCall betaStart;

        /// <summary>One page of the player's friends.</summary>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the page</returns>
        public Result<FriendsPage> Friends(string cursor, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(FriendsStart(cursor), FriendsPage.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Friends"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<FriendsPage>> FriendsAsync(CallQueue queue, string cursor, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(FriendsStart(cursor), FriendsPage.Reader, handle, options, cancellationToken);
        }

        StartCall FriendsStart(string cursor)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_player_friends_start(q, p, Utf8.ToNative(cursor), ref o);
        }

        /// <summary>The game's ranking definitions.</summary>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the definitions, in the service's order</returns>
        public Result<Ranking[]> Rankings(CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(RankingsStart(), Ranking.AllReader, options, cancellationToken);
        }

        /// <summary>As <see cref="Rankings"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<Ranking[]>> RankingsAsync(CallQueue queue, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(RankingsStart(), Ranking.AllReader, handle, options, cancellationToken);
        }

        // Without arguments, the start is made once a player, not once a call.
        StartCall RankingsStart()
        {
            var p = Handle;
            return rankingsStart ?? (rankingsStart = (QueueHandle q, ref qg_call_options o) => NativeMethods.qg_player_rankings_start(q, p, ref o));
        }

        StartCall rankingsStart;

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
            return RetrySetting.Block(StandingsStart(code, cursor, pageSize), Game.Standings.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Standings"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="code">the ranking's code</param>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="pageSize">places per page; 0 for the service's default</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<Standings>> StandingsAsync(CallQueue queue, string code, string cursor, int pageSize, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(StandingsStart(code, cursor, pageSize), Game.Standings.Reader, handle, options, cancellationToken);
        }

        StartCall StandingsStart(string code, string cursor, int pageSize)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_player_standings_start(q, p, Utf8.ToNative(code), Utf8.ToNative(cursor), pageSize, ref o);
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
            return RetrySetting.Block(PlaytimeStart(sessionId, kind, sequence), PlaySession.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Playtime"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="sessionId">the session's id (a UUID, see <see cref="QuorvelGame.NewUuid"/>)</param>
        /// <param name="kind">start, heartbeat or end</param>
        /// <param name="sequence">0 for the start, then 1, 2, ...</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<PlaySession>> PlaytimeAsync(CallQueue queue, string sessionId, PlayEvent kind, ulong sequence, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(PlaytimeStart(sessionId, kind, sequence), PlaySession.Reader, handle, options, cancellationToken);
        }

        StartCall PlaytimeStart(string sessionId, PlayEvent kind, ulong sequence)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_player_playtime_start(q, p, Utf8.ToNative(sessionId), (int)kind, sequence, ref o);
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
            return RetrySetting.Block(ReportPlayerStart(requestId, subject, reason, explanation), ConductReport.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="ReportPlayer"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="requestId">the report's id, drawn once (a UUID)</param>
        /// <param name="subject">the reported player</param>
        /// <param name="reason">why</param>
        /// <param name="explanation">free text; required for <see cref="ReportReason.Other"/>, else may be null</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<ConductReport>> ReportPlayerAsync(CallQueue queue, string requestId, string subject, ReportReason reason, string explanation, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(ReportPlayerStart(requestId, subject, reason, explanation), ConductReport.Reader, handle, options, cancellationToken);
        }

        StartCall ReportPlayerStart(string requestId, string subject, ReportReason reason, string explanation)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_player_report_player_start(q, p, Utf8.ToNative(requestId), Utf8.ToNative(subject), (int)reason, Utf8.ToNative(explanation), ref o);
        }

    }
}
