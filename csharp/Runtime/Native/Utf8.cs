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
        static readonly UTF8Encoding Strict = new UTF8Encoding(false, false);

        /// <summary>A NUL-terminated UTF-8 copy of text; null stays null.</summary>
        internal static byte[] ToNative(string text)
        {
            if (text == null)
                return null;
            var bytes = new byte[Strict.GetByteCount(text) + 1];
            Strict.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        /// <summary>Decodes the NUL-terminated UTF-8 text at pointer; NULL gives null.</summary>
        internal static string FromNative(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero)
                return null;
            int length = 0;
            while (Marshal.ReadByte(pointer, length) != 0)
                ++length;
            if (length == 0)
                return string.Empty;
            var bytes = new byte[length];
            Marshal.Copy(pointer, bytes, 0, length);
            return Strict.GetString(bytes);
        }

        /// <summary>Decodes the first length bytes of buffer.</summary>
        internal static string FromBuffer(byte[] buffer, int length)
        {
            return Strict.GetString(buffer, 0, length);
        }

        /// <summary>Overwrites a copy of a credential with zeros; null is ignored.</summary>
        internal static void Wipe(byte[] bytes)
        {
            if (bytes != null)
                Array.Clear(bytes, 0, bytes.Length);
        }
    }
}
