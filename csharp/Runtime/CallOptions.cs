namespace Quorvel.Game
{
    /// <summary>How often and how long a call may be tried; each property 0 means the library's default.</summary>
    public sealed class RetryPolicy
    {
        /// <summary>Attempts in all, the first included (default 4); 1 never repeats.</summary>
        public int MaxAttempts { get; set; }

        /// <summary>The first back-off's upper bound in ms (default 250).</summary>
        public int BaseDelayMs { get; set; }

        /// <summary>Cap of a back-off drawn by the policy in ms (default 20000); Retry-After may exceed it.</summary>
        public int MaxDelayMs { get; set; }

        /// <summary>The whole run in ms, attempts and waits, from the first attempt's start (default 60000).</summary>
        public int BudgetMs { get; set; }

        /// <summary>A new policy with every property 0: the library's defaults.</summary>
        public static RetryPolicy Default
        {
            get { return new RetryPolicy(); }
        }
    }

    /// <summary>Limits of one call.</summary>
    public sealed class CallOptions
    {
        /// <summary>The time budget of each attempt in ms; 0 means the library's 20000; negative is refused.</summary>
        public int TimeoutMs { get; set; }

        /// <summary>
        /// Null for one attempt; else failures are retried as the library's retry
        /// policy decides, waiting on the call's cancel object so cancelling ends the wait.
        /// </summary>
        public RetryPolicy Retry { get; set; }
    }
}
