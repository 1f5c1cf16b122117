using System;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>The tokens of a signed-in player.</summary>
    public sealed class Tokens
    {
        /// <summary>The access token; never null or empty in a result.</summary>
        public string AccessToken { get; }

        /// <summary>The refresh token, or null when none was issued.</summary>
        public string RefreshToken { get; }

        /// <summary>The access token's lifetime in seconds, as the store sent it.</summary>
        public long ExpiresIn { get; }

        /// <summary>Tokens the game kept, for <see cref="Session.Start"/>.</summary>
        /// <param name="accessToken">the access token</param>
        /// <param name="refreshToken">the refresh token, or null</param>
        /// <param name="expiresIn">the access token's lifetime in seconds</param>
        public Tokens(string accessToken, string refreshToken, long expiresIn)
        {
            AccessToken = accessToken;
            RefreshToken = refreshToken;
            ExpiresIn = expiresIn;
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<Tokens> Reader = From;

        internal static Tokens From(IntPtr result)
        {
            var view = Views.Struct<qg_tokens>(NativeMethods.qg_result_tokens(result));
            if (!view.HasValue)
                return null;
            var v = view.Value;
            return new Tokens(Utf8.FromNative(v.access_token), Utf8.FromNative(v.refresh_token), v.expires_in);
        }
    }
}
