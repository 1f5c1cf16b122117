namespace Quorvel.Game.Native
{
    /// <summary>An open export given the credential's UTF-8 copy.</summary>
    internal delegate int CredentialOpen<THandle>(byte[] credential, out THandle handle) where THandle : NativeHandle;

    /// <summary>Opens native objects that take a credential.</summary>
    internal static class Opener
    {
        /// <summary>
        /// Opens with a UTF-8 copy of credential, wipes the copy whatever happens,
        /// and throws QuorvelException when the library refuses.
        /// </summary>
        internal static THandle Open<THandle>(string credential, CredentialOpen<THandle> open, string what)
            where THandle : NativeHandle
        {
            byte[] copy = Secrets.Copy(credential);
            try
            {
                THandle handle;
                int error = open(copy, out handle);
                if (error != (int)ErrorCategory.Ok)
                    handle.Dispose();
                QuorvelException.ThrowUnlessOpened(error, what);
                return handle;
            }
            finally
            {
                Utf8.Wipe(copy);
            }
        }
    }
}
