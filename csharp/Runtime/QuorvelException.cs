using System;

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

        /// <summary>Throws unless the library's return code is QG_OK.</summary>
        internal static void ThrowUnlessOk(int error, string what)
        {
            if (error != (int)ErrorCategory.Ok)
                throw new QuorvelException((ErrorCategory)error, what);
        }
    }
}
