using System;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>The library refused to open a native object (a player, a session, a receiver...).</summary>
    public sealed class QuorvelException : Exception
    {
        /// <summary>Why the library refused.</summary>
        public ErrorCategory Error { get; }

        internal QuorvelException(ErrorCategory error, string what)
            : base(what + " failed: " + QuorvelGame.ErrorName(error))
        {
            Error = error;
        }

        QuorvelException(ErrorCategory error, string message, bool whole)
            : base(message)
        {
            Error = error;
        }

        /// <summary>An argument refused before it reached the library, with what was wrong.</summary>
        internal static QuorvelException Refused(string detail)
        {
            return new QuorvelException(ErrorCategory.InvalidRequest, detail, true);
        }

        /// <summary>
        /// Throws unless an open function's return code is QG_OK, with the
        /// library's reason (qg_open_detail); called on the thread that opened,
        /// before any other open there.
        /// </summary>
        internal static void ThrowUnlessOpened(int error, string what)
        {
            if (error == (int)ErrorCategory.Ok)
                return;
            string message = what + " failed: " + QuorvelGame.ErrorName((ErrorCategory)error);
            string detail = Utf8.FromNative(NativeMethods.qg_open_detail());
            if (!string.IsNullOrEmpty(detail))
                message += ": " + detail;
            throw new QuorvelException((ErrorCategory)error, message, true);
        }

        /// <summary>Throws unless the library's return code is QG_OK.</summary>
        internal static void ThrowUnlessOk(int error, string what)
        {
            if (error != (int)ErrorCategory.Ok)
                throw new QuorvelException((ErrorCategory)error, what);
        }
    }
}
