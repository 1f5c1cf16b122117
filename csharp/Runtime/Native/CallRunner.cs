using System;
using System.Diagnostics;
using System.Threading;

namespace Quorvel.Game.Native
{
    /// <summary>One attempt of a service call, given the native options.</summary>
    internal delegate IntPtr NativeCall(ref qg_call_options options);

    /// <summary>One attempt of a call that sends a secret, given its UTF-8 copy.</summary>
    internal delegate IntPtr SecretCall(byte[] secret, ref qg_call_options options);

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
                        try
                        {
                            result = call(ref scope.Options);
                        }
                        catch (QuorvelException refused)
                        {
                            // A text the library cannot be given: refused as the library refuses arguments.
                            return new Result<T>(new Result(refused.Error, 0, -1, null, refused.Message, attempts + 1), null);
                        }
                        ++attempts;
                        if (retry == null)
                            break;
                        int elapsed = (int)Math.Min(clock.ElapsedMilliseconds, int.MaxValue);
                        int delay = NativeMethods.qg_retry_delay(ref policy, (int)repeat, result, attempts, elapsed);
                        if (delay < 0)
                            break;
                        // Cancelled during the pause: the next attempt sends nothing and
                        // answers Cancelled, which is what the caller asked for.
                        NativeMethods.qg_cancel_wait(scope.Cancel, delay);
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

        /// <summary>An attempt given a fresh UTF-8 copy of secret, wiped when the attempt returns.</summary>
        internal static NativeCall WithSecret(string secret, SecretCall call)
        {
            return (ref qg_call_options o) =>
            {
                byte[] copy = Utf8.ToNative(secret);
                try
                {
                    return call(copy, ref o);
                }
                finally
                {
                    Utf8.Wipe(copy);
                }
            };
        }
    }
}
