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
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_publisher_read(p, Utf8.ToNative(subject), ref o),
                                  PlayerRecord.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="Read"/>, on the thread pool.</summary>
        /// <param name="subject">the player</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<PlayerRecord>> ReadAsync(string subject, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Read(subject, options, cancellationToken));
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
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_publisher_friends(p, Utf8.ToNative(subject), Utf8.ToNative(cursor), ref o),
                                  FriendsPage.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="Friends"/>, on the thread pool.</summary>
        /// <param name="subject">the player</param>
        /// <param name="cursor">null for the first page, else the previous page's NextCursor</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<FriendsPage>> FriendsAsync(string subject, string cursor, CallOptions options = null,
                                                      CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Friends(subject, cursor, options, cancellationToken));
        }

        /// <summary>Redeems a player's ticket. Retried only when the store did not act: a repeat could redeem twice.</summary>
        /// <param name="ticket">the ticket (copied; the managed copy is wiped)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the redemption</returns>
        public Result<Redemption> Redeem(string ticket, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run(CallRunner.WithSecret(ticket, (byte[] t, ref qg_call_options o) => NativeMethods.qg_publisher_redeem(p, t, ref o)),
                                  Redemption.From, Repeat.Unsafe, options, cancellationToken);
        }

        /// <summary>As <see cref="Redeem"/>, on the thread pool.</summary>
        /// <param name="ticket">the ticket</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<Redemption>> RedeemAsync(string ticket, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Redeem(ticket, options, cancellationToken));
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
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_publisher_ban_player(p, Utf8.ToNative(commandId), Utf8.ToNative(subject), Utf8.ToNative(reasonCode), Utf8.ToNative(explanation), Utf8.ToNative(reportId), ref o),
                                  Ban.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="BanPlayer"/>, on the thread pool.</summary>
        /// <param name="commandId">the command's id, drawn once (a UUID)</param>
        /// <param name="subject">the player</param>
        /// <param name="reasonCode">the publisher's reason code</param>
        /// <param name="explanation">free text, or null</param>
        /// <param name="reportId">the conduct report it follows, or null</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<Ban>> BanPlayerAsync(string commandId, string subject, string reasonCode, string explanation, string reportId,
                                                CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => BanPlayer(commandId, subject, reasonCode, explanation, reportId, options, cancellationToken));
        }

        /// <summary>A player's ban state in the game.</summary>
        /// <param name="subject">the player</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the ban state</returns>
        public Result<PlayerBan> PlayerBan(string subject, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_publisher_player_ban(p, Utf8.ToNative(subject), ref o),
                                  Game.PlayerBan.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <c>PlayerBan</c>, on the thread pool.</summary>
        /// <param name="subject">the player</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<PlayerBan>> PlayerBanAsync(string subject, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => PlayerBan(subject, options, cancellationToken));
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
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_publisher_report_player(p, Utf8.ToNative(requestId), Utf8.ToNative(subject), (int)reason, Utf8.ToNative(explanation),
                                                                                              Utf8.ToNative(reporterSubject), Utf8.ToNative(evidence), ref o),
                                  ConductReport.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="ReportPlayer"/>, on the thread pool.</summary>
        /// <param name="requestId">the report's id, drawn once (a UUID)</param>
        /// <param name="subject">the reported player</param>
        /// <param name="reason">why</param>
        /// <param name="explanation">free text; required for <see cref="ReportReason.Other"/>, else may be null</param>
        /// <param name="reporterSubject">the player who reported, or null</param>
        /// <param name="evidence">evidence text, or null</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<ConductReport>> ReportPlayerAsync(string requestId, string subject, ReportReason reason, string explanation,
                                                             string reporterSubject, string evidence, CallOptions options = null,
                                                             CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => ReportPlayer(requestId, subject, reason, explanation, reporterSubject, evidence, options, cancellationToken));
        }

        /// <summary>A conduct report's state.</summary>
        /// <param name="reportId">the report's id ("rp_...")</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the report</returns>
        public Result<ConductReport> ReportStatus(string reportId, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_publisher_report_status(p, Utf8.ToNative(reportId), ref o),
                                  ConductReport.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="ReportStatus"/>, on the thread pool.</summary>
        /// <param name="reportId">the report's id ("rp_...")</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<ConductReport>> ReportStatusAsync(string reportId, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => ReportStatus(reportId, options, cancellationToken));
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
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_publisher_submit_score(p, Utf8.ToNative(subject), Utf8.ToNative(category), score, Utf8.ToNative(requestId), ref o),
                                  Score.From, Repeat.Safe, options, cancellationToken);
        }

        /// <summary>As <see cref="SubmitScore"/>, on the thread pool.</summary>
        /// <param name="subject">the player</param>
        /// <param name="category">the ranking's code</param>
        /// <param name="score">the score, within +/-(2^53 - 1)</param>
        /// <param name="requestId">the submission's id, drawn once (a UUID)</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<Score>> SubmitScoreAsync(string subject, string category, long score, string requestId, CallOptions options = null,
                                                    CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => SubmitScore(subject, category, score, requestId, options, cancellationToken));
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
            var p = Handle;
            return CallRunner.Run((ref qg_call_options o) =>
                NativeMethods.qg_publisher_unlock(p, gameId, Utf8.ToNative(subject), Utf8.ToNative(code), ref o),
                                  Award.From, Repeat.Unsafe, options, cancellationToken);
        }

        /// <summary>As <see cref="Unlock"/>, on the thread pool.</summary>
        /// <param name="gameId">the achievement's game</param>
        /// <param name="subject">the player</param>
        /// <param name="code">the achievement's code</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<Result<Award>> UnlockAsync(int gameId, string subject, string code, CallOptions options = null,
                                               CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Unlock(gameId, subject, code, options, cancellationToken));
        }
    }
}
