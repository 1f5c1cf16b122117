using System;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>Library-wide facts and helpers.</summary>
    public static class QuorvelGame
    {
        /// <summary>The native library's version text, e.g. "0.1.0".</summary>
        public static string Version
        {
            get { return Utf8.FromNative(NativeMethods.qg_version()); }
        }

        /// <summary>The native library's version as a number: major * 10000 + minor * 100 + patch.</summary>
        public static int VersionNumber
        {
            get { return NativeMethods.qg_version_number(); }
        }

        /// <summary>The library's name of a category, e.g. "not_found".</summary>
        /// <param name="error">the category</param>
        /// <returns>the name</returns>
        public static string ErrorName(ErrorCategory error)
        {
            return Utf8.FromNative(NativeMethods.qg_error_name((int)error));
        }

        /// <summary>
        /// A new random UUID (version 4) in lower case. Draw the ids of a write
        /// once, before its first attempt, and send every repeat with the same ones.
        /// </summary>
        /// <returns>36 characters</returns>
        /// <exception cref="QuorvelException">the cryptographic generator failed</exception>
        public static string NewUuid()
        {
            var buffer = new byte[37];
            QuorvelException.ThrowUnlessOk(NativeMethods.qg_uuid_new(buffer, new UIntPtr((uint)buffer.Length)), "qg_uuid_new");
            return Utf8.FromBuffer(buffer, 36);
        }

        /// <summary>Opens a URL in the player's default browser.</summary>
        /// <param name="url">an http or https URL</param>
        /// <returns>Ok when the browser was started; else why not</returns>
        public static ErrorCategory OpenBrowser(string url)
        {
            byte[] text;
            try
            {
                text = Utf8.ToNative(url);
            }
            catch (QuorvelException refused)
            {
                return refused.Error;
            }
            return (ErrorCategory)NativeMethods.qg_browser_open(text);
        }
    }
}
