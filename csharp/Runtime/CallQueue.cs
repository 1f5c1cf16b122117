using System;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>
    /// Calls in flight without a thread each: every ...Async method puts its
    /// call on a queue and returns a task, which completes while the queue is
    /// pumped, on the pumping thread. Pump it once a frame from the game's loop
    /// (<see cref="Pump()"/> never waits), or give it a thread of the game's own
    /// (<see cref="Run"/>). In Unity the package pumps <c>FrameQueue.Main</c>
    /// from the player loop. Calls may be started from any thread; the queue is
    /// pumped from one. Retries follow the library's policy and its table of
    /// what each kind of call may repeat.
    /// </summary>
    public sealed class CallQueue : IDisposable
    {
        static readonly Result DisposedFirst =
            new Result(ErrorCategory.Cancelled, 0, -1, null, "the queue was disposed before the call finished", 0);

        readonly QueueHandle handle;
        readonly object gate = new object();
        readonly Dictionary<ulong, IPendingCall> calls = new Dictionary<ulong, IPendingCall>();
        readonly RetrySetting retry = new RetrySetting();
        List<KeyValuePair<IPendingCall, IntPtr>> finished = new List<KeyValuePair<IPendingCall, IntPtr>>();
        int pumpThread;
        int entering;
        bool disposed;

        /// <summary>An empty queue.</summary>
        /// <exception cref="QuorvelException">the library could not make one (memory, libcurl)</exception>
        public CallQueue()
        {
            handle = RetrySetting.NewQueue();
        }

        /// <summary>Calls started whose tasks have not completed.</summary>
        public int Pending
        {
            get { lock (gate) return calls.Count; }
        }

        /// <summary>
        /// Lets the calls progress without waiting, then completes the tasks of
        /// the calls that finished, on this thread. Call it once a frame.
        /// </summary>
        /// <returns>the tasks completed</returns>
        /// <exception cref="ObjectDisposedException">the queue was disposed</exception>
        /// <exception cref="InvalidOperationException">another thread pumps this queue</exception>
        public int Pump()
        {
            return Pump(0);
        }

        /// <summary>
        /// As <see cref="Pump()"/>, but waits up to timeoutMs for a call to
        /// finish first (a start on another thread or <see cref="Wake"/> ends the wait).
        /// </summary>
        /// <param name="timeoutMs">how long to wait at most; 0 never waits</param>
        /// <returns>the tasks completed</returns>
        /// <exception cref="ArgumentOutOfRangeException">timeoutMs is negative</exception>
        /// <exception cref="ObjectDisposedException">the queue was disposed</exception>
        /// <exception cref="InvalidOperationException">another thread pumps this queue</exception>
        public int Pump(int timeoutMs)
        {
            if (timeoutMs < 0)
                throw new ArgumentOutOfRangeException("timeoutMs", "is negative");
            int me = Thread.CurrentThread.ManagedThreadId;
            int pumper = Interlocked.CompareExchange(ref pumpThread, me, 0);
            if (pumper != 0 && pumper != me)
                throw new InvalidOperationException("this queue is pumped on thread " + pumper +
                                                    "; its tasks complete there, so pump it from that thread only");
            List<KeyValuePair<IPendingCall, IntPtr>> batch;
            if (timeoutMs > 0)
                while (Volatile.Read(ref entering) > 0)
                    Thread.Yield();
            Enter();
            try
            {
                ThrowIfDisposed();
                // QG_TRANSPORT (libcurl failed to wait) leaves every call as it was: the next pump goes on.
                NativeMethods.qg_queue_run(handle, timeoutMs);
                batch = finished;
                ulong id;
                IntPtr result;
                while ((result = NativeMethods.qg_queue_next(handle, out id)) != IntPtr.Zero)
                {
                    IPendingCall call;
                    if (calls.TryGetValue(id, out call))
                    {
                        calls.Remove(id);
                        batch.Add(new KeyValuePair<IPendingCall, IntPtr>(call, result));
                    }
                    else
                    {
                        NativeMethods.qg_result_free(result);
                    }
                }
                // A continuation that pumps again gets a list of its own.
                finished = batch.Count == 0 ? batch : new List<KeyValuePair<IPendingCall, IntPtr>>();
            }
            finally
            {
                Monitor.Exit(gate);
            }
            // Outside the lock: continuations run here, may start calls, even dispose the queue.
            int count = batch.Count;
            for (int i = 0; i < count; ++i)
                batch[i].Key.Finish(batch[i].Value);
            if (count > 0)
            {
                batch.Clear();
                finished = batch;
            }
            return count;
        }

        /// <summary>
        /// Pumps on the calling thread until stop is cancelled: for a game that
        /// gives the queue a thread of its own. The tasks complete on that thread.
        /// </summary>
        /// <param name="stop">ends the loop (and its wait) at once</param>
        public void Run(CancellationToken stop)
        {
            using (stop.Register(Wake))
            {
                while (!stop.IsCancellationRequested)
                    Pump(1000);
            }
        }

        /// <summary>Ends a wait of <see cref="Pump(int)"/> under way on another thread at once. Any thread.</summary>
        public void Wake()
        {
            try
            {
                NativeMethods.qg_queue_wake(handle);
            }
            catch (ObjectDisposedException)
            {
            }
        }

        /// <summary>Cancels every call started so far: each completes with Cancelled at the next pump. Any thread.</summary>
        public void CancelAll()
        {
            NativeMethods.qg_queue_cancel_all(NativeHandle.Live(handle, this));
        }

        /// <summary>
        /// Frees the queue. The tasks of calls not finished complete at once with
        /// <see cref="ErrorCategory.Cancelled"/>; a session refresh already sent is
        /// waited for first (up to its own limit), so its rotated token is kept.
        /// </summary>
        public void Dispose()
        {
            List<IPendingCall> abandoned;
            Enter();
            try
            {
                if (disposed)
                    return;
                disposed = true;
                handle.Dispose();
                abandoned = new List<IPendingCall>(calls.Values);
                calls.Clear();
            }
            finally
            {
                Monitor.Exit(gate);
            }
            foreach (IPendingCall call in abandoned)
                call.Abandon(DisposedFirst);
        }

        /// <summary>
        /// Starts a call: its task completes when a pump finds it finished.
        /// Refusals the binding makes (a text C cannot carry) and a token
        /// cancelled already complete it at once, sending nothing.
        /// </summary>
        internal Task<Result<T>> Start<T>(StartCall start, PayloadReader<T> read, NativeHandle target,
                                          CallOptions options, CancellationToken token) where T : class
        {
            if (token.IsCancellationRequested)
                return Task.FromResult(new Result<T>(ResultReader.CancelledBeforeStart, null));
            var call = new PendingCall<T>(read, target);
            Enter();
            try
            {
                ThrowIfDisposed();
                ulong id = retry.Start(handle, start, options);
                call.Started(handle, id, token);
                calls.Add(id, call);
            }
            catch (QuorvelException refused)
            {
                call.Release();
                return Task.FromResult(new Result<T>(ResultReader.Refused(refused), null));
            }
            catch
            {
                call.Release();
                throw;
            }
            finally
            {
                Monitor.Exit(gate);
            }
            return call.Task;
        }

        /// <summary>As Start, for a call without a payload.</summary>
        internal Task<Result> StartPlain(StartCall start, NativeHandle target, CallOptions options, CancellationToken token)
        {
            return Start<object>(start, null, target, options, token).ContinueWith(Plain, TaskContinuationOptions.ExecuteSynchronously);
        }

        static readonly Func<Task<Result<object>>, Result> Plain = done => new Result(done.Result);

        /// <summary>The queue an ...Async method was given; null is refused.</summary>
        internal static CallQueue Given(CallQueue queue)
        {
            if (queue == null)
                throw new ArgumentNullException("queue");
            return queue;
        }

        // The queue is used by one thread at a time: a thread that finds it
        // taken wakes the pump that waits inside, which lets go within
        // microseconds, and stands aside until the waiting threads are in
        // (a lock is not fair: the pump would take it back at once).
        void Enter()
        {
            if (Monitor.TryEnter(gate))
                return;
            Interlocked.Increment(ref entering);
            try
            {
                while (true)
                {
                    Wake();
                    if (Monitor.TryEnter(gate, 1))
                        return;
                }
            }
            finally
            {
                Interlocked.Decrement(ref entering);
            }
        }

        void ThrowIfDisposed()
        {
            if (disposed)
                throw new ObjectDisposedException(GetType().Name);
        }
    }
}
