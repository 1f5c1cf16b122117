using System;
using System.Threading;
using System.Threading.Tasks;

namespace Quorvel.Game.Native
{
    /// <summary>Puts one call on a queue, given the native options; returns its id, 0 when refused.</summary>
    internal delegate ulong StartCall(QueueHandle queue, ref qg_call_options options);

    /// <summary>A call on a queue whose task has not completed yet.</summary>
    internal interface IPendingCall
    {
        /// <summary>Copies the result into the task's outcome, frees it and completes the task.</summary>
        void Finish(IntPtr result);

        /// <summary>Completes the task with why the call has no result (the queue went).</summary>
        void Abandon(Result why);
    }

    /// <summary>
    /// The task of one queued call. While the call runs it holds a reference
    /// on the handle it was started on, so disposing that handle waits for the
    /// call instead of freeing what the call still reads; its token's
    /// registration cancels the call on the queue, from any thread.
    /// </summary>
    internal sealed class PendingCall<T> : TaskCompletionSource<Result<T>>, IPendingCall where T : class
    {
        static readonly Action<object> CancelOnQueue = state => ((PendingCall<T>)state).Cancel();

        readonly PayloadReader<T> read;
        readonly NativeHandle target;
        readonly bool referenced;
        QueueHandle queue;
        ulong id;
        CancellationTokenRegistration registration;

        internal PendingCall(PayloadReader<T> read, NativeHandle target)
        {
            this.read = read;
            this.target = target;
            if (target != null)
                target.DangerousAddRef(ref referenced);
        }

        /// <summary>The call is on the queue as id: from now on the token cancels it there.</summary>
        internal void Started(QueueHandle queue, ulong id, CancellationToken token)
        {
            this.queue = queue;
            this.id = id;
            if (token.CanBeCanceled)
                registration = token.Register(CancelOnQueue, this);
        }

        void Cancel()
        {
            try
            {
                NativeMethods.qg_queue_cancel(queue, id);
            }
            catch (ObjectDisposedException)
            {
                // The queue went first; Abandon completes the task.
            }
        }

        public void Finish(IntPtr result)
        {
            Release();
            Result<T> outcome;
            try
            {
                outcome = ResultReader.Take(result, read);
            }
            catch (Exception e)
            {
                TrySetException(e);
                return;
            }
            TrySetResult(outcome);
        }

        public void Abandon(Result why)
        {
            Release();
            TrySetResult(new Result<T>(why, null));
        }

        /// <summary>Lets go of the handle and the token; the call has ended or never started.</summary>
        internal void Release()
        {
            registration.Dispose();
            if (referenced)
                target.DangerousRelease();
        }
    }
}
