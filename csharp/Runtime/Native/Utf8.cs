using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Quorvel.Game.Native
{
    /// <summary>
    /// UTF-8 texts across the C boundary, done by hand: the runtime's own string
    /// marshalling uses the system code page on some platforms.
    /// </summary>
    internal static class Utf8
    {
        // Encoding refuses what UTF-8 cannot carry; decoding never throws, so a
        // reply can never turn into an exception (the library checks UTF-8 anyway).
        static readonly UTF8Encoding Strict = new UTF8Encoding(false, true);
        static readonly UTF8Encoding Lenient = new UTF8Encoding(false, false);

        /// <summary>
        /// A NUL-terminated UTF-8 copy of text; null stays null. A text the C
        /// side would receive changed is refused with QuorvelException
        /// (InvalidRequest): one holding a NUL, which would cut it short, or a
        /// lone surrogate, which UTF-8 cannot encode.
        /// </summary>
        internal static byte[] ToNative(string text)
        {
            if (text == null)
                return null;
            if (text.IndexOf('\0') >= 0)
                throw QuorvelException.Refused("a text argument holds a NUL character, which would cut it short");
            try
            {
                var bytes = new byte[Strict.GetByteCount(text) + 1];
                Strict.GetBytes(text, 0, text.Length, bytes, 0);
                return bytes;
            }
            catch (EncoderFallbackException)
            {
                throw QuorvelException.Refused("a text argument holds a lone UTF-16 surrogate, which UTF-8 cannot carry");
            }
        }

        /// <summary>Decodes the NUL-terminated UTF-8 text at pointer; NULL gives null.</summary>
        internal static unsafe string FromNative(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero)
                return null;
            // Read in place: no copy, and no runtime call a byte.
            byte* bytes = (byte*)pointer;
            int length = 0;
            while (bytes[length] != 0)
                ++length;
            return length == 0 ? string.Empty : Lenient.GetString(bytes, length);
        }

        /// <summary>Decodes the first length bytes of buffer.</summary>
        internal static string FromBuffer(byte[] buffer, int length)
        {
            return Lenient.GetString(buffer, 0, length);
        }

        /// <summary>Overwrites a copy of a credential with zeros; null is ignored.</summary>
        internal static void Wipe(byte[] bytes)
        {
            if (bytes != null)
                Array.Clear(bytes, 0, bytes.Length);
        }
    }
}
