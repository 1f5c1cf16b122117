using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>A game server's status reporter, made with the publisher's API key.</summary>
    public sealed class Reporter : System.IDisposable
    {
        readonly ReporterHandle handle;

        /// <summary>Opens a reporter (the API key is copied; the managed copy is wiped).</summary>
        /// <param name="baseUrl">the store's base URL</param>
        /// <param name="gameId">the game's id, 1 or more</param>
        /// <param name="serverId">the server's id, 1 or more</param>
        /// <param name="apiKey">the publisher's API key for the game</param>
        /// <exception cref="QuorvelException">the library refused the arguments</exception>
        public Reporter(string baseUrl, int gameId, int serverId, string apiKey)
        {
            byte[] url = Utf8.ToNative(baseUrl);
            handle = Opener.Open(apiKey, (byte[] key, out ReporterHandle h) => NativeMethods.qg_reporter_open(url, gameId, serverId, key, out h),
                                 "qg_reporter_open");
        }

        /// <summary>Closes the native reporter; calls running on it finish first.</summary>
        public void Dispose()
        {
            handle.Dispose();
        }

        /// <summary>Reports the server's status; repeats carry the same generation and sequence.</summary>
        /// <param name="generation">the server process's generation</param>
        /// <param name="sequence">the report's number within the generation</param>
        /// <param name="online">true while the server takes players</param>
        /// <param name="players">players connected</param>
        /// <param name="capacity">players the server takes at most</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>the outcome and the report as received</returns>
        public Result<ServerReport> Report(ulong generation, ulong sequence, bool online, int players, int capacity,
                                           CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return RetrySetting.Block(ReportStart(generation, sequence, online, players, capacity), ServerReport.Reader, options, cancellationToken);
        }

        /// <summary>As <see cref="Report"/>, on a queue: the task completes when the queue is pumped.</summary>
        /// <param name="queue">the queue that runs the call</param>
        /// <param name="generation">the server process's generation</param>
        /// <param name="sequence">the report's number within the generation</param>
        /// <param name="online">true while the server takes players</param>
        /// <param name="players">players connected</param>
        /// <param name="capacity">players the server takes at most</param>
        /// <param name="options">limits and retries, or null</param>
        /// <param name="cancellationToken">ends the call with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not; never faulted by the service's answer</returns>
        public Task<Result<ServerReport>> ReportAsync(CallQueue queue, ulong generation, ulong sequence, bool online, int players, int capacity, CallOptions options = null, CancellationToken cancellationToken = default(CancellationToken))
        {
            return CallQueue.Given(queue).Start(ReportStart(generation, sequence, online, players, capacity), ServerReport.Reader, handle, options, cancellationToken);
        }

        StartCall ReportStart(ulong generation, ulong sequence, bool online, int players, int capacity)
        {
            var r = NativeHandle.Live(handle, this);
            return (QueueHandle q, ref qg_call_options o) =>
                NativeMethods.qg_reporter_report_start(q, r, generation, sequence, online ? 1 : 0, players, capacity, ref o);
        }

    }
}
