using System;
using System.Threading;

namespace Quorvel.Game.Native
{
    /// <summary>
    /// The native options of one call, with a cancel object fired by the call's
    /// token. The token's registration is disposed before the object is freed, so
    /// a late cancellation never touches freed memory.
    /// </summary>
    internal sealed class CallScope : IDisposable
    {
        static readonly IntPtr CancelFunction = NativeMethods.qg_cancel_function();

        readonly CancelHandle cancel;
        readonly bool referenced;
        CancellationTokenRegistration registration;

        /// <summary>The options to pass to the library.</summary>
        internal qg_call_options Options;

        /// <summary>The call's cancel object; holds NULL when the token cannot be cancelled.</summary>
        internal CancelHandle Cancel
        {
            get { return cancel; }
        }

        internal CallScope(CallOptions options, CancellationToken token)
        {
            Options.timeout_ms = options != null ? options.TimeoutMs : 0;
            if (!token.CanBeCanceled)
            {
                cancel = new CancelHandle();
                return;
            }
            int error = NativeMethods.qg_cancel_create(out cancel);
            if (error != (int)ErrorCategory.Ok)
            {
                cancel.Dispose();
                QuorvelException.ThrowUnlessOpened(error, "qg_cancel_create");
            }
            cancel.DangerousAddRef(ref referenced);
            Options.cancel = CancelFunction;
            Options.cancel_context = cancel.DangerousGetHandle();
            // Runs at once when the token is already cancelled: the library then sends nothing.
            var fired = cancel;
            registration = token.Register(() => NativeMethods.qg_cancel_fire(fired));
        }

        public void Dispose()
        {
            registration.Dispose();
            if (referenced)
                cancel.DangerousRelease();
            cancel.Dispose();
        }
    }
}
