using System;
using System.Threading;

namespace Quorvel.Game.Native
{
    /// <summary>
    /// A queue's retry policy, set before each start to the call's own: the
    /// queue applies it to the calls started after it, and the binding uses a
    /// queue from one thread at a time. Set only when it changes.
    /// </summary>
    internal sealed class RetrySetting
    {
        readonly qg_retry_policy[] policy = new qg_retry_policy[1];
        bool retrying;

        /// <summary>Starts a call with its options' limit and retry policy; its id.</summary>
        /// <exception cref="QuorvelException">a text C cannot carry, or a policy the library refused</exception>
        /// <exception cref="OutOfMemoryException">the library could not take the call</exception>
        internal ulong Start(QueueHandle queue, StartCall start, CallOptions options)
        {
            Set(queue, options != null ? options.Retry : null);
            var native = new qg_call_options { timeout_ms = options != null ? options.TimeoutMs : 0 };
            ulong id = start(queue, ref native);
            if (id == 0)
                throw new OutOfMemoryException("the library could not put the call on its queue");
            return id;
        }

        void Set(QueueHandle queue, RetryPolicy retry)
        {
            if (retry == null)
            {
                if (retrying)
                    QuorvelException.ThrowUnlessOk(NativeMethods.qg_queue_set_retry(queue, null), "qg_queue_set_retry");
                retrying = false;
                return;
            }
            var wanted = new qg_retry_policy
            {
                max_attempts = retry.MaxAttempts,
                base_delay_ms = retry.BaseDelayMs,
                max_delay_ms = retry.MaxDelayMs,
                budget_ms = retry.BudgetMs
            };
            qg_retry_policy now = policy[0];
            if (retrying && now.max_attempts == wanted.max_attempts && now.base_delay_ms == wanted.base_delay_ms &&
                now.max_delay_ms == wanted.max_delay_ms && now.budget_ms == wanted.budget_ms)
                return;
            policy[0] = wanted;
            retrying = false;
            QuorvelException.ThrowUnlessOk(NativeMethods.qg_queue_set_retry(queue, policy), "qg_queue_set_retry");
            retrying = true;
        }

        /// <summary>A new native queue.</summary>
        internal static QueueHandle NewQueue()
        {
            QueueHandle queue;
            int error = NativeMethods.qg_queue_create(out queue);
            if (error != (int)ErrorCategory.Ok)
            {
                queue.Dispose();
                QuorvelException.ThrowUnlessOk(error, "qg_queue_create");
            }
            return queue;
        }

        /// <summary>
        /// A blocking call, for tools and servers: the call on a queue of its
        /// own, run on the calling thread until it finishes; the token cancels
        /// it there. Retries are the queue's, as for a queued call.
        /// </summary>
        internal static Result<T> Block<T>(StartCall start, PayloadReader<T> read, CallOptions options,
                                           CancellationToken token) where T : class
        {
            if (token.IsCancellationRequested)
                return new Result<T>(ResultReader.CancelledBeforeStart, null);
            using (QueueHandle queue = NewQueue())
            {
                ulong id;
                try
                {
                    id = new RetrySetting().Start(queue, start, options);
                }
                catch (QuorvelException refused)
                {
                    return new Result<T>(ResultReader.Refused(refused), null);
                }
                using (token.Register(() => NativeMethods.qg_queue_cancel(queue, id)))
                {
                    IntPtr result;
                    while ((result = NativeMethods.qg_queue_take(queue, id)) == IntPtr.Zero)
                    {
                        int error = NativeMethods.qg_queue_run(queue, 60000);
                        if (error != (int)ErrorCategory.Ok)
                            return new Result<T>(new Result((ErrorCategory)error, 0, -1, null, "qg_queue_run failed", 0), null);
                    }
                    return ResultReader.Take(result, read);
                }
            }
        }

        /// <summary>As Block, for a call without a payload.</summary>
        internal static Result BlockPlain(StartCall start, CallOptions options, CancellationToken token)
        {
            return new Result(Block<object>(start, null, options, token));
        }
    }
}
