using System.Threading;
using System.Threading.Tasks;
using UnityEngine;

namespace Quorvel.Game.Samples
{
    /// <summary>
    /// Signs the player in through the system browser without blocking a
    /// frame and without a thread: the receiver is polled with a zero wait in
    /// Update, and the calls that reach the store run on FrameQueue.Main, which
    /// the package pumps once a frame, so every continuation below runs on the
    /// main thread.
    /// </summary>
    public sealed class DesktopSignIn : MonoBehaviour
    {
        [SerializeField] string baseUrl = "http://127.0.0.1:8700";
        [SerializeField] string clientId = "lanternfall-desktop";
        [SerializeField] int gameId = 4201;

        readonly CancellationTokenSource stop = new CancellationTokenSource();
        Receiver receiver;
        SignIn signIn;
        Session session;

        void Start()
        {
            receiver = new Receiver();
            signIn = new SignIn(baseUrl, clientId, receiver.RedirectUri, true);
            // Returns at once; show the address too, in case no browser comes up.
            if (QuorvelGame.OpenBrowser(signIn.Url) != ErrorCategory.Ok)
                Debug.Log("Open this address in your browser to sign in: " + signIn.Url);
        }

        void Update()
        {
            if (receiver != null)
                LookForTheCallback();
            if (session != null)
                KeepTheRefreshToken();
        }

        // A zero wait takes what has arrived and returns at once.
        void LookForTheCallback()
        {
            ErrorCategory waited = receiver.Wait(signIn, 0);
            if (waited == ErrorCategory.Timeout)
                return;
            string callbackUrl = receiver.CallbackUrl;
            receiver.Dispose();
            receiver = null;
            if (waited == ErrorCategory.Ok)
                SignInAndRead(callbackUrl);
            else
                Debug.Log("Sign-in: the receiver stopped: " + QuorvelGame.ErrorName(waited));
        }

        async void SignInAndRead(string callbackUrl)
        {
            Result<Tokens> finished = await signIn.FinishAsync(FrameQueue.Main, callbackUrl, null, stop.Token);
            if (stop.IsCancellationRequested)
                return;   // destroyed meanwhile: OnDestroy closed what there was
            signIn.Dispose();
            signIn = null;
            if (!finished.IsOk)
            {
                Debug.Log("Sign-in failed: " + finished);
                return;
            }
            session = Session.Start(baseUrl, gameId, clientId, finished.Value);
            // The session's player renews the token on the queue by itself.
            Result<PlayerRecord> read = await session.Player.ReadAsync(FrameQueue.Main, null, stop.Token);
            Debug.Log(read.IsOk ? "Signed in as " + read.Value.Subject + ", " + read.Value.TotalSeconds + " s played"
                                : "Reading the player failed: " + read);
        }

        // Polled each frame, allocating nothing while there is nothing new. The
        // store's write can be slow: hand the token to it off the frame.
        void KeepTheRefreshToken()
        {
            string refreshToken = session.TakeRefreshToken();
            if (refreshToken != null)
                Debug.Log("A refresh token of " + refreshToken.Length + " characters to store; Session.ResumeAsync takes it next time");
        }

        // Cancelling completes the calls' tasks at the next frame; the queue
        // holds the handles its calls use until they have finished.
        void OnDestroy()
        {
            stop.Cancel();
            if (receiver != null)
                receiver.Dispose();
            if (signIn != null)
                signIn.Dispose();
            if (session != null)
                session.Dispose();
            stop.Dispose();
        }
    }
}
