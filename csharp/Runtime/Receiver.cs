using System.Threading;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>
    /// The loopback listener that takes the sign-in's redirect from the player's
    /// browser. It listens from construction until Dispose.
    /// </summary>
    public sealed class Receiver : System.IDisposable
    {
        readonly ReceiverHandle handle;
        string callbackUrl;

        /// <summary>Starts listening on a free port of the loopback address.</summary>
        /// <param name="loopback">the address to listen on</param>
        /// <param name="path">the redirect's path, starting with '/'</param>
        /// <exception cref="QuorvelException">the library refused the arguments or could not listen</exception>
        public Receiver(Loopback loopback = Loopback.IPv4, string path = "/callback")
        {
            QuorvelException.ThrowUnlessOpened(
                NativeMethods.qg_receiver_open((int)loopback, Utf8.ToNative(path), out handle), "qg_receiver_open");
            RedirectUri = Utf8.FromNative(NativeMethods.qg_receiver_redirect_uri(handle));
        }

        /// <summary>The redirect URI to begin the sign-in with, e.g. "http://127.0.0.1:PORT/callback".</summary>
        public string RedirectUri { get; }

        /// <summary>
        /// The callback URL, once <see cref="Wait"/> gave <see cref="ErrorCategory.Ok"/>; else null.
        /// A copy taken by the wait itself: reading it never touches the native receiver.
        /// </summary>
        public string CallbackUrl
        {
            get { return callbackUrl; }
        }

        /// <summary>Stops listening.</summary>
        public void Dispose()
        {
            handle.Dispose();
        }

        /// <summary>
        /// Waits on the calling thread for the sign-in's callback; refused requests
        /// are answered and the wait goes on. With timeoutMs 0 it only takes what
        /// has arrived and returns at once: a frame loop calls it every frame.
        /// </summary>
        /// <param name="signIn">the sign-in whose callback is awaited; null takes any state (Finish checks it then)</param>
        /// <param name="timeoutMs">how long to wait at most; 0 never waits</param>
        /// <param name="cancellationToken">ends the wait with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>Ok when the callback arrived (see <see cref="CallbackUrl"/>); Timeout, Cancelled, InvalidRequest or Transport</returns>
        public ErrorCategory Wait(SignIn signIn, int timeoutMs, CancellationToken cancellationToken = default(CancellationToken))
        {
            var receiver = NativeHandle.Live(handle, this);
            callbackUrl = null;
            using (var login = signIn != null ? null : new LoginHandle())
            using (var scope = new CallScope(null, cancellationToken))
            {
                // The receiver's reference is held while its text is copied: a
                // Dispose on another thread waits instead of freeing it under the copy.
                bool referenced = false;
                receiver.DangerousAddRef(ref referenced);
                try
                {
                    var waited = (ErrorCategory)NativeMethods.qg_receiver_wait(receiver, login ?? signIn.Handle, timeoutMs, scope.Cancel);
                    if (waited == ErrorCategory.Ok)
                        callbackUrl = Utf8.FromNative(NativeMethods.qg_receiver_callback_url(receiver));
                    return waited;
                }
                finally
                {
                    if (referenced)
                        receiver.DangerousRelease();
                }
            }
        }
    }
}
