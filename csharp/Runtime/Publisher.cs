using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>
    /// A game publisher's calls, made with its API key (game servers and back
    /// ends, never a game client). Calls may run on any number of threads at once.
    /// </summary>
    public sealed class Publisher : System.IDisposable
    {
        readonly PublisherHandle handle;

        /// <summary>Opens a publisher with an API key (copied; the managed copy is wiped).</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="gameId">the game's id, 1 or more</param>
        /// <param name="apiKey">the publisher's API key for the game</param>
        /// <exception cref="QuorvelException">the library refused the arguments</exception>
        public Publisher(string baseUrl, int gameId, string apiKey)
        {
            byte[] url = Utf8.ToNative(baseUrl);
            handle = Opener.Open(apiKey, (byte[] key, out PublisherHandle h) => NativeMethods.qg_publisher_open(url, gameId, key, out h),
                                 "qg_publisher_open");
        }

        PublisherHandle Handle
        {
            get { return NativeHandle.Live(handle, this); }
        }

        /// <summary>Closes the native publisher; calls running on it finish first.</summary>
        public void Dispose()
        {
            handle.Dispose();
        }

        /// <summary>A player's access record and ban flag.</summary>
        /// <param name="subject">the player</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the record</returns>
        public Result<PlayerRecord> Read(string subject, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(ReadStart(subject), PlayerRecord.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Read"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="subject">the player</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<PlayerRecord>> ReadAsync(CallQueue queue, string subject, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(ReadStart(subject), PlayerRecord.Reader, handle, options, cancellationToken);
        }

        StartCall ReadStart(string subject)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_publisher_read_start(q, p, Utf8.ToNative(subject), ref o);
        }

        /// <summary>One page of a player's friends.</summary>
        /// <param name="subject">the player</param>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the page</returns>
        public Result<FriendsPage> Friends(string subject, string cursor, CallOptions options = null,
                                           CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(FriendsStart(subject, cursor), FriendsPage.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Friends"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="subject">the player</param>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<FriendsPage>> FriendsAsync(CallQueue queue, string subject, string cursor, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(FriendsStart(subject, cursor), FriendsPage.Reader, handle, options, cancellationToken);
        }

        StartCall FriendsStart(string subject, string cursor)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_publisher_friends_start(q, p, Utf8.ToNative(subject), Utf8.ToNative(cursor), ref o);
        }

        /// <summary>Redeems a player's ticket. Retried only when the store did not act: a repeat could redeem twice.</summary>
        /// <param name="ticket">the ticket (copied; the managed copy is wiped)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the redemption</returns>
        public Result<Redemption> Redeem(string ticket, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(RedeemStart(ticket), Redemption.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Redeem"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="ticket">the ticket (copied; the managed copy is wiped)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<Redemption>> RedeemAsync(CallQueue queue, string ticket, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(RedeemStart(ticket), Redemption.Reader, handle, options, cancellationToken);
        }

        StartCall RedeemStart(string ticket)
        {
            var p = Handle;
            return Secrets.Start(ticket, (byte[] t, QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_publisher_redeem_start(q, p, t, ref o));
        }

        /// <summary>Bans a player from the game; repeats carry the same command id.</summary>
        /// <param name="commandId">the command's id, drawn once (a UUID)</param>
        /// <param name="subject">the player</param>
        /// <param name="reasonCode">the publisher's reason code</param>
        /// <param name="explanation">free text, or null</param>
        /// <param name="reportId">the conduct report it follows, or null</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the ban</returns>
        public Result<Ban> BanPlayer(string commandId, string subject, string reasonCode, string explanation, string reportId,
                                     CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(BanPlayerStart(commandId, subject, reasonCode, explanation, reportId), Ban.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="BanPlayer"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="commandId">the command's id, drawn once (a UUID)</param>
        /// <param name="subject">the player</param>
        /// <param name="reasonCode">the publisher's reason code</param>
        /// <param name="explanation">free text, or null</param>
        /// <param name="reportId">the conduct report it follows, or null</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<Ban>> BanPlayerAsync(CallQueue queue, string commandId, string subject, string reasonCode, string explanation, string reportId, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(BanPlayerStart(commandId, subject, reasonCode, explanation, reportId), Ban.Reader, handle, options, cancellationToken);
        }

        StartCall BanPlayerStart(string commandId, string subject, string reasonCode, string explanation, string reportId)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_publisher_ban_player_start(q, p, Utf8.ToNative(commandId), Utf8.ToNative(subject), Utf8.ToNative(reasonCode), Utf8.ToNative(explanation), Utf8.ToNative(reportId), ref o);
        }

        /// <summary>A player's ban state in the game.</summary>
        /// <param name="subject">the player</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the ban state</returns>
        public Result<PlayerBan> PlayerBan(string subject, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(PlayerBanStart(subject), Game.PlayerBan.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="PlayerBan"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="subject">the player</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<PlayerBan>> PlayerBanAsync(CallQueue queue, string subject, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(PlayerBanStart(subject), Game.PlayerBan.Reader, handle, options, cancellationToken);
        }

        StartCall PlayerBanStart(string subject)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_publisher_player_ban_start(q, p, Utf8.ToNative(subject), ref o);
        }

        /// <summary>A conduct report filed by the game server; repeats carry the same request id.</summary>
        /// <param name="requestId">the report's id, drawn once (a UUID)</param>
        /// <param name="subject">the reported player</param>
        /// <param name="reason">why</param>
        /// <param name="explanation">free text; required for <see cref="ReportReason.Other"/>, else may be null</param>
        /// <param name="reporterSubject">the player who reported, or null</param>
        /// <param name="evidence">evidence text, or null</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the report</returns>
        public Result<ConductReport> ReportPlayer(string requestId, string subject, ReportReason reason, string explanation,
                                                  string reporterSubject, string evidence, CallOptions options = null,
                                                  CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(ReportPlayerStart(requestId, subject, reason, explanation, reporterSubject, evidence), ConductReport.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="ReportPlayer"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="requestId">the report's id, drawn once (a UUID)</param>
        /// <param name="subject">the reported player</param>
        /// <param name="reason">why</param>
        /// <param name="explanation">free text; required for <see cref="ReportReason.Other"/>, else may be null</param>
        /// <param name="reporterSubject">the player who reported, or null</param>
        /// <param name="evidence">evidence text, or null</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<ConductReport>> ReportPlayerAsync(CallQueue queue, string requestId, string subject, ReportReason reason, string explanation, string reporterSubject, string evidence, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(ReportPlayerStart(requestId, subject, reason, explanation, reporterSubject, evidence), ConductReport.Reader, handle, options, cancellationToken);
        }

        StartCall ReportPlayerStart(string requestId, string subject, ReportReason reason, string explanation, string reporterSubject, string evidence)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_publisher_report_player_start(q, p, Utf8.ToNative(requestId), Utf8.ToNative(subject), (int)reason, Utf8.ToNative(explanation), Utf8.ToNative(reporterSubject), Utf8.ToNative(evidence), ref o);
        }

        /// <summary>A conduct report's state.</summary>
        /// <param name="reportId">the report's id ("rp_...")</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the report</returns>
        public Result<ConductReport> ReportStatus(string reportId, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(ReportStatusStart(reportId), ConductReport.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="ReportStatus"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="reportId">the report's id ("rp_...")</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<ConductReport>> ReportStatusAsync(CallQueue queue, string reportId, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(ReportStatusStart(reportId), ConductReport.Reader, handle, options, cancellationToken);
        }

        StartCall ReportStatusStart(string reportId)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_publisher_report_status_start(q, p, Utf8.ToNative(reportId), ref o);
        }

        /// <summary>Submits a player's score; repeats carry the same request id.</summary>
        /// <param name="subject">the player</param>
        /// <param name="category">the ranking's code</param>
        /// <param name="score">the score, within +/-(2^53 - 1)</param>
        /// <param name="requestId">the submission's id, drawn once (a UUID)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the score</returns>
        public Result<Score> SubmitScore(string subject, string category, long score, string requestId, CallOptions options = null,
                                         CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(SubmitScoreStart(subject, category, score, requestId), Score.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="SubmitScore"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="subject">the player</param>
        /// <param name="category">the ranking's code</param>
        /// <param name="score">the score, within +/-(2^53 - 1)</param>
        /// <param name="requestId">the submission's id, drawn once (a UUID)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<Score>> SubmitScoreAsync(CallQueue queue, string subject, string category, long score, string requestId, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(SubmitScoreStart(subject, category, score, requestId), Score.Reader, handle, options, cancellationToken);
        }

        StartCall SubmitScoreStart(string subject, string category, long score, string requestId)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_publisher_submit_score_start(q, p, Utf8.ToNative(subject), Utf8.ToNative(category), score, Utf8.ToNative(requestId), ref o);
        }

        /// <summary>Unlocks an achievement. Retried only when the store did not act: a repeat could act twice.</summary>
        /// <param name="gameId">the achievement's game</param>
        /// <param name="subject">the player</param>
        /// <param name="code">the achievement's code</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the award</returns>
        public Result<Award> Unlock(int gameId, string subject, string code, CallOptions options = null,
                                    CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(UnlockStart(gameId, subject, code), Award.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Unlock"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="gameId">the achievement's game</param>
        /// <param name="subject">the player</param>
        /// <param name="code">the achievement's code</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<Award>> UnlockAsync(CallQueue queue, int gameId, string subject, string code, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(UnlockStart(gameId, subject, code), Award.Reader, handle, options, cancellationToken);
        }

        StartCall UnlockStart(int gameId, string subject, string code)
        {
            var p = Handle;
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_publisher_unlock_start(q, p, gameId, Utf8.ToNative(subject), Utf8.ToNative(code), ref o);
        }

    }
}
