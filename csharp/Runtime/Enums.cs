namespace Quorvel.Game
{
    /// <summary>The category of a call's outcome, as the library gives it.</summary>
    public enum ErrorCategory
    {
        /// <summary>Success.</summary>
        Ok = 0,
        /// <summary>Input rejected, locally or by the service (400, 422).</summary>
        InvalidRequest = 1,
        /// <summary>The credential was not accepted (401).</summary>
        Unauthenticated = 2,
        /// <summary>The credential lacks the right (403).</summary>
        Forbidden = 3,
        /// <summary>The resource does not exist (404).</summary>
        NotFound = 4,
        /// <summary>Conflicts with the resource's state (409).</summary>
        Conflict = 5,
        /// <summary>Too many requests (429); see <see cref="Result.RetryAfterSeconds"/>.</summary>
        RateLimited = 6,
        /// <summary>The service failed (500 to 599).</summary>
        Server = 7,
        /// <summary>The service answered with something not accepted.</summary>
        Protocol = 8,
        /// <summary>No usable HTTP exchange took place.</summary>
        Transport = 9,
        /// <summary>The call was cancelled through its CancellationToken.</summary>
        Cancelled = 10,
        /// <summary>The call's time budget ran out.</summary>
        Timeout = 11
    }

    /// <summary>The kind of a play session event.</summary>
    public enum PlayEvent
    {
        /// <summary>The session starts; its sequence must be 0.</summary>
        Start = 0,
        /// <summary>The session goes on; sequence 1 or more.</summary>
        Heartbeat = 1,
        /// <summary>The session ends; sequence 1 or more.</summary>
        End = 2
    }

    /// <summary>Why a player is reported.</summary>
    public enum ReportReason
    {
        /// <summary>Sent as "harassment".</summary>
        Harassment = 0,
        /// <summary>Sent as "hate-speech".</summary>
        HateSpeech = 1,
        /// <summary>Sent as "threats".</summary>
        Threats = 2,
        /// <summary>Sent as "sexual-content".</summary>
        SexualContent = 3,
        /// <summary>Sent as "spam".</summary>
        Spam = 4,
        /// <summary>Sent as "cheating".</summary>
        Cheating = 5,
        /// <summary>Sent as "impersonation".</summary>
        Impersonation = 6,
        /// <summary>Sent as "illegal-content".</summary>
        IllegalContent = 7,
        /// <summary>Sent as "other"; requires an explanation.</summary>
        Other = 8
    }

    /// <summary>The loopback address a <see cref="Receiver"/> listens on.</summary>
    public enum Loopback
    {
        /// <summary>127.0.0.1.</summary>
        IPv4 = 4,
        /// <summary>[::1].</summary>
        IPv6 = 6
    }

    /// <summary>Where a <see cref="Session"/> stands.</summary>
    public enum SessionState
    {
        /// <summary>Calls get a fresh player.</summary>
        SignedIn = 0,
        /// <summary>The store refused the refresh token: forget the stored one and sign in again.</summary>
        SignInAgain = 1,
        /// <summary>SignOut was called.</summary>
        SignedOut = 2
    }
}
