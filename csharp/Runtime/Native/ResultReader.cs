using System;

namespace Quorvel.Game.Native
{
    /// <summary>Reads a payload view of a live qg_result.</summary>
    internal delegate T PayloadReader<T>(IntPtr result) where T : class;

    /// <summary>Copies a qg_result into managed objects and frees it.</summary>
    internal static class ResultReader
    {
        /// <summary>
        /// Copies the outcome and, on success, the payload (read may be null for
        /// none), then frees result, whatever happens. NULL (memory ran out) reads
        /// as the library's accessors answer for it.
        /// </summary>
        internal static Result<T> Take<T>(IntPtr result, PayloadReader<T> read) where T : class
        {
            try
            {
                var error = (ErrorCategory)NativeMethods.qg_result_error(result);
                T value = error == ErrorCategory.Ok && read != null ? read(result) : null;
                return new Result<T>(error, NativeMethods.qg_http_status(result), NativeMethods.qg_retry_after(result),
                                     Utf8.FromNative(NativeMethods.qg_error_code(result)),
                                     Utf8.FromNative(NativeMethods.qg_result_detail(result)),
                                     NativeMethods.qg_result_attempts(result), value);
            }
            finally
            {
                NativeMethods.qg_result_free(result);
            }
        }

        /// <summary>The outcome of a call the binding refused before the library saw it: nothing was sent.</summary>
        internal static Result Refused(QuorvelException refused)
        {
            return new Result(refused.Error, 0, -1, null, refused.Message, 0);
        }

        /// <summary>The outcome of a call cancelled before it started: nothing was sent.</summary>
        internal static readonly Result CancelledBeforeStart =
            new Result(ErrorCategory.Cancelled, 0, -1, null, "cancelled before the call started", 0);
    }
}
