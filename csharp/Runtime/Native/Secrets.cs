using System;

namespace Quorvel.Game.Native
{
    /// <summary>A start form given the UTF-8 copy of a secret argument.</summary>
    internal delegate ulong SecretStart(byte[] secret, QueueHandle queue, ref qg_call_options options);

    /// <summary>UTF-8 copies of credentials, each wiped once the library has taken its own.</summary>
    internal static class Secrets
    {
        /// <summary>Sees every credential copy the binding makes; for the tests that check each is wiped.</summary>
        internal static Action<byte[]> Copied = null;

        /// <summary>A NUL-terminated UTF-8 copy of a credential, as Utf8.ToNative; wipe it with Utf8.Wipe.</summary>
        internal static byte[] Copy(string secret)
        {
            byte[] copy = Utf8.ToNative(secret);
            Action<byte[]> seen = Copied;
            if (seen != null && copy != null)
                seen(copy);
            return copy;
        }

        /// <summary>A start given a fresh copy of secret, wiped when the start returns (the library copies it).</summary>
        internal static StartCall Start(string secret, SecretStart start)
        {
            return (QueueHandle queue, ref qg_call_options options) =>
            {
                byte[] copy = Copy(secret);
                try
                {
                    return start(copy, queue, ref options);
                }
                finally
                {
                    Utf8.Wipe(copy);
                }
            };
        }
    }
}
