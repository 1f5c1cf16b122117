using System.Text;

namespace Quorvel.Game
{
    /// <summary>The outcome of a call: a copy of the library's result, taken before it was freed.</summary>
    public class Result
    {
        /// <summary>The outcome's category.</summary>
        public ErrorCategory Error { get; }

        /// <summary>True when <see cref="Error"/> is <see cref="ErrorCategory.Ok"/>.</summary>
        public bool IsOk
        {
            get { return Error == ErrorCategory.Ok; }
        }

        /// <summary>The HTTP status of the last reply; 0 when there was no reply.</summary>
        public int HttpStatus { get; }

        /// <summary>The reply's Retry-After in seconds; -1 when the reply sent none.</summary>
        public int RetryAfterSeconds { get; }

        /// <summary>The service's error code, or null when there is none.</summary>
        public string ErrorCode { get; }

        /// <summary>A human-readable detail of a failure, or null when there is none.</summary>
        public string Detail { get; }

        /// <summary>Attempts made: 1 without retries.</summary>
        public int Attempts { get; }

        internal Result(ErrorCategory error, int httpStatus, int retryAfterSeconds, string errorCode,
                        string detail, int attempts)
        {
            Error = error;
            HttpStatus = httpStatus;
            RetryAfterSeconds = retryAfterSeconds;
            ErrorCode = errorCode;
            Detail = detail;
            Attempts = attempts;
        }

        internal Result(Result other)
            : this(other.Error, other.HttpStatus, other.RetryAfterSeconds, other.ErrorCode, other.Detail,
                   other.Attempts)
        {
        }

        /// <summary>The category, and the status, Retry-After, error code and detail when present.</summary>
        public override string ToString()
        {
            var text = new StringBuilder(Error.ToString());
            if (HttpStatus != 0)
                text.Append(" (HTTP ").Append(HttpStatus).Append(')');
            if (RetryAfterSeconds >= 0)
                text.Append(", retry after ").Append(RetryAfterSeconds).Append(" s");
            if (ErrorCode != null)
                text.Append(", ").Append(ErrorCode);
            if (Detail != null)
                text.Append(": ").Append(Detail);
            if (Attempts > 1)
                text.Append(" [").Append(Attempts).Append(" attempts]");
            return text.ToString();
        }
    }

    /// <summary>The outcome of a call with a payload.</summary>
    /// <typeparam name="T">the payload's type</typeparam>
    public sealed class Result<T> : Result where T : class
    {
        /// <summary>The payload; null unless <see cref="Result.IsOk"/>.</summary>
        public T Value { get; }

        internal Result(Result outcome, T value) : base(outcome)
        {
            Value = value;
        }

        internal Result(ErrorCategory error, int httpStatus, int retryAfterSeconds, string errorCode, string detail,
                        int attempts, T value)
            : base(error, httpStatus, retryAfterSeconds, errorCode, detail, attempts)
        {
            Value = value;
        }
    }
}
