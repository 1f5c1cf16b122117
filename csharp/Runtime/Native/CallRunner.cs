using System;
using System.Diagnostics;
using System.Threading;

namespace Quorvel.Game.Native
{
    /// <summary>One attempt of a service call, given the native options.</summary>
    internal delegate IntPtr NativeCall(ref qg_call_options options);

    /// <summary>
    /// The plumbing every service call shares: a cancel object wired to the
    /// token, the retry loop decided by qg_retry_delay and paused with
    /// qg_cancel_wait, and the last result copied and freed.
    /// </summary>
    internal static class CallRunner
    {
        internal static Result<T> Run<T>(NativeCall call, PayloadReader<T> read, Repeat repeat,
                                         CallOptions options, CancellationToken token) where T : class
        {
            using (var scope = new CallScope(options, token))
            {
                RetryPolicy retry = options != null ? options.Retry : null;
                var policy = new qg_retry_policy();
                if (retry != null)
                {
                    policy.max_attempts = retry.MaxAttempts;
                    policy.base_delay_ms = retry.BaseDelayMs;
                    policy.max_delay_ms = retry.MaxDelayMs;
                    policy.budget_ms = retry.BudgetMs;
                }
                var clock = Stopwatch.StartNew();
                int attempts = 0;
                IntPtr result = IntPtr.Zero;
                try
                {
                    while (true)
                    {
                        result = call(ref scope.Options);
                        ++attempts;
                        if (retry == null)
                            break;
                        int elapsed = (int)Math.Min(clock.ElapsedMilliseconds, int.MaxValue);
                        int delay = NativeMethods.qg_retry_delay(ref policy, (int)repeat, result, attempts, elapsed);
                        if (delay < 0 || NativeMethods.qg_cancel_wait(scope.Cancel, delay) == 1)
                            break;
                        NativeMethods.qg_result_free(result);
                        result = IntPtr.Zero;
                    }
                }
                catch
                {
                    NativeMethods.qg_result_free(result);
                    throw;
                }
                return ResultReader.Take(result, read, attempts);
            }
        }

        /// <summary>As Run, for a call without a payload.</summary>
        internal static Result RunPlain(NativeCall call, Repeat repeat, CallOptions options, CancellationToken token)
        {
            return new Result(Run<object>(call, null, repeat, options, token));
        }

        /// <summary>The live handle of an object, or ObjectDisposedException once it was disposed.</summary>
        internal static THandle Live<THandle>(THandle handle, object owner) where THandle : NativeHandle
        {
            if (handle.IsClosed)
                throw new ObjectDisposedException(owner.GetType().Name);
            return handle;
        }
    }
}
