using System.Threading;
using System.Threading.Tasks;
using UnityEngine;

namespace Quorvel.Game.Samples
{
    /// <summary>
    /// Signs the player in through the system browser without blocking a
    /// frame: the receiver is polled with a zero wait in Update, and the calls
    /// that reach the store run on the thread pool (the Async forms) while
    /// Update only looks whether they are done.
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
        Task<Result<Tokens>> finishing;
        Task<Result<PlayerRecord>> reading;

        void Start()
        {
            receiver = new Receiver();
            signIn = new SignIn(baseUrl, clientId, receiver.RedirectUri, true);
            if (QuorvelGame.OpenBrowser(signIn.Url) != ErrorCategory.Ok)
                Debug.Log("Open this address in your browser to sign in: " + signIn.Url);
        }

        void Update()
        {
            if (receiver != null)
                LookForTheCallback();
            else if (finishing != null && finishing.IsCompleted)
                StartTheSession();
            else if (reading != null && reading.IsCompleted)
                ShowThePlayer();
        }

        // A zero wait takes what has arrived and returns at once.
        void LookForTheCallback()
        {
            ErrorCategory waited = receiver.Wait(signIn, 0);
            if (waited == ErrorCategory.Timeout)
                return;
            if (waited == ErrorCategory.Ok)
                finishing = signIn.FinishAsync(receiver.CallbackUrl, null, stop.Token);
            else
                Debug.Log("Sign-in: the receiver stopped: " + QuorvelGame.ErrorName(waited));
            receiver.Dispose();
            receiver = null;
        }

        void StartTheSession()
        {
            Result<Tokens> finished = finishing.Result;
            finishing = null;
            signIn.Dispose();
            signIn = null;
            if (!finished.IsOk)
            {
                Debug.Log("Sign-in failed: " + finished);
                return;
            }
            session = Session.Start(baseUrl, gameId, clientId, finished.Value);
            // Keep it in the platform's credential store; Resume takes it next time.
            string refreshToken = session.TakeRefreshToken();
            Debug.Log("Signed in; a refresh token of " + (refreshToken ?? "").Length + " characters to store");
            reading = session.CallAsync((player, options, token) => player.Read(options, token), null, stop.Token);
        }

        void ShowThePlayer()
        {
            Result<PlayerRecord> read = reading.Result;
            reading = null;
            Debug.Log(read.IsOk ? "Signed in as " + read.Value.Subject + ", " + read.Value.TotalSeconds + " s played"
                                : "Reading the player failed: " + read);
        }

        // Cancelling makes a running call return within milliseconds; the
        // handles are closed once nothing uses them.
        void OnDestroy()
        {
            stop.Cancel();
            WaitQuietly(finishing);
            WaitQuietly(reading);
            if (receiver != null)
                receiver.Dispose();
            if (signIn != null)
                signIn.Dispose();
            if (session != null)
                session.Dispose();
            stop.Dispose();
        }

        static void WaitQuietly(Task task)
        {
            if (task != null)
                task.Wait(2000);
        }
    }
}
