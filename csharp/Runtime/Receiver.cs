using System.Threading;
using System.Threading.Tasks;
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

        /// <summary>The callback URL, once <see cref="Wait"/> gave <see cref="ErrorCategory.Ok"/>; else null.</summary>
        public string CallbackUrl
        {
            get { return Utf8.FromNative(NativeMethods.qg_receiver_callback_url(NativeHandle.Live(handle, this))); }
        }

        /// <summary>Stops listening.</summary>
        public void Dispose()
        {
            handle.Dispose();
        }

        /// <summary>Waits on the calling thread for the sign-in's callback; refused requests are answered and the wait goes on.</summary>
        /// <param name="signIn">the sign-in whose callback is awaited; null takes any state (Finish checks it then)</param>
        /// <param name="timeoutMs">how long to wait at most; 0 only takes what already arrived (call it every frame)</param>
        /// <param name="cancellationToken">ends the wait with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>Ok when the callback arrived; Timeout, Cancelled, InvalidRequest or Transport</returns>
        public ErrorCategory Wait(SignIn signIn, int timeoutMs, CancellationToken cancellationToken = default(CancellationToken))
        {
            var receiver = NativeHandle.Live(handle, this);
            using (var login = signIn != null ? null : new LoginHandle())
            using (var scope = new CallScope(null, cancellationToken))
                return (ErrorCategory)NativeMethods.qg_receiver_wait(receiver, login ?? signIn.Handle, timeoutMs, scope.Cancel);
        }

        /// <summary>As <see cref="Wait"/>, on the thread pool.</summary>
        /// <param name="signIn">the sign-in whose callback is awaited, or null</param>
        /// <param name="timeoutMs">how long to wait at most</param>
        /// <param name="cancellationToken">ends the wait with <see cref="ErrorCategory.Cancelled"/></param>
        /// <returns>a task completing with the outcome, cancelled or not</returns>
        public Task<ErrorCategory> WaitAsync(SignIn signIn, int timeoutMs, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Wait(signIn, timeoutMs, cancellationToken));
        }
    }
}
