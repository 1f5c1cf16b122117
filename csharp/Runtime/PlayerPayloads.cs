using System;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>A player's membership record.</summary>
    public sealed class Membership
    {
        /// <summary>The offer held, or null when the player holds none.</summary>
        public string OfferId { get; }
        /// <summary>True when the membership is active.</summary>
        public bool Active { get; }
        /// <summary>When the service evaluated it, as the service's text.</summary>
        public string AsOf { get; }
        /// <summary>End of validity, or null.</summary>
        public string ValidUntil { get; }

        internal Membership(qg_membership v)
        {
            OfferId = Utf8.FromNative(v.offer_id);
            Active = v.active != 0;
            AsOf = Utf8.FromNative(v.as_of);
            ValidUntil = Utf8.FromNative(v.valid_until);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<Membership> Reader = From;

        internal static Membership From(IntPtr result)
        {
            return Of(NativeMethods.qg_result_membership(result));
        }

        internal static Membership Of(IntPtr view)
        {
            var v = Views.Struct<qg_membership>(view);
            return v.HasValue ? new Membership(v.Value) : null;
        }
    }

    /// <summary>A player's beta access record.</summary>
    public sealed class BetaAccess
    {
        /// <summary>The game's id.</summary>
        public int GameId { get; }
        /// <summary>The beta programme, or 0 when none.</summary>
        public int ProgramId { get; }
        /// <summary>The service's beta state text.</summary>
        public string State { get; }
        /// <summary>When the access ends, or null.</summary>
        public string ExpiresAtUtc { get; }

        internal BetaAccess(qg_beta_access v)
        {
            GameId = v.game_id;
            ProgramId = v.program_id;
            State = Utf8.FromNative(v.state);
            ExpiresAtUtc = Utf8.FromNative(v.expires_at_utc);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<BetaAccess> Reader = From;

        internal static BetaAccess From(IntPtr result)
        {
            return Of(NativeMethods.qg_result_beta(result));
        }

        internal static BetaAccess Of(IntPtr view)
        {
            var v = Views.Struct<qg_beta_access>(view);
            return v.HasValue ? new BetaAccess(v.Value) : null;
        }
    }

    /// <summary>A player's access record for a game.</summary>
    public sealed class PlayerRecord
    {
        /// <summary>The game's id.</summary>
        public int GameId { get; }
        /// <summary>The player's subject identifier.</summary>
        public string Subject { get; }
        /// <summary>True when the player may play the game.</summary>
        public bool Entitled { get; }
        /// <summary>Content games the player holds; empty when none.</summary>
        public int[] ContentGameIds { get; }
        /// <summary>Expansion games the player holds; empty when none.</summary>
        public int[] ExpansionGameIds { get; }
        /// <summary>The player's membership record.</summary>
        public Membership Membership { get; }
        /// <summary>Total play time in seconds.</summary>
        public long TotalSeconds { get; }
        /// <summary>The player's beta access record.</summary>
        public BetaAccess BetaAccess { get; }
        /// <summary>True when the player is banned from the game (publisher reads only say so).</summary>
        public bool Banned { get; }

        internal PlayerRecord(qg_player_record v, bool banned)
        {
            GameId = v.game_id;
            Subject = Utf8.FromNative(v.subject);
            Entitled = v.entitled != 0;
            ContentGameIds = Views.Ids(v.content_game_ids);
            ExpansionGameIds = Views.Ids(v.expansion_game_ids);
            Membership = new Membership(v.membership);
            TotalSeconds = v.total_seconds;
            BetaAccess = new BetaAccess(v.beta_access);
            Banned = banned;
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<PlayerRecord> Reader = From;

        internal static PlayerRecord From(IntPtr result)
        {
            var v = Views.Struct<qg_player_record>(NativeMethods.qg_result_player(result));
            return v.HasValue ? new PlayerRecord(v.Value, NativeMethods.qg_result_player_banned(result) == 1) : null;
        }
    }

    /// <summary>One page of a player's friends.</summary>
    public sealed class FriendsPage
    {
        /// <summary>Whose list this is, or null.</summary>
        public string Self { get; }
        /// <summary>The friends' ids; empty when none.</summary>
        public string[] Friends { get; }
        /// <summary>The cursor of the next page, or null on the last.</summary>
        public string NextCursor { get; }

        internal FriendsPage(qg_friends_page v)
        {
            Self = Utf8.FromNative(v.self);
            Friends = Views.Texts(v.friends, v.count);
            NextCursor = Utf8.FromNative(v.next_cursor);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<FriendsPage> Reader = From;

        internal static FriendsPage From(IntPtr result)
        {
            var v = Views.Struct<qg_friends_page>(NativeMethods.qg_result_friends(result));
            return v.HasValue ? new FriendsPage(v.Value) : null;
        }
    }

    /// <summary>A ranking's definition.</summary>
    public sealed class Ranking
    {
        /// <summary>The key used in standings requests.</summary>
        public string Code { get; }
        /// <summary>The display title.</summary>
        public string Title { get; }
        /// <summary>The sort order, as the service's text.</summary>
        public string Order { get; }
        /// <summary>The unit of the scores, or null.</summary>
        public string Unit { get; }

        internal Ranking(qg_ranking v)
        {
            Code = Utf8.FromNative(v.code);
            Title = Utf8.FromNative(v.title);
            Order = Utf8.FromNative(v.order);
            Unit = Utf8.FromNative(v.unit);
        }

        /// <summary>AllFrom as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<Ranking[]> AllReader = AllFrom;

        internal static Ranking[] AllFrom(IntPtr result)
        {
            var v = Views.Struct<qg_rankings>(NativeMethods.qg_result_rankings(result));
            if (!v.HasValue)
                return null;
            return Array.ConvertAll(Views.Array<qg_ranking>(v.Value.rankings, v.Value.count), r => new Ranking(r));
        }
    }

    /// <summary>One place in a ranking.</summary>
    public sealed class Standing
    {
        /// <summary>The place, 1 or more.</summary>
        public int Rank { get; }
        /// <summary>The display name; may be empty; null when the service has none.</summary>
        public string DisplayName { get; }
        /// <summary>The handle; may be empty; null when the service has none.</summary>
        public string Handle { get; }
        /// <summary>The score.</summary>
        public long Score { get; }
        /// <summary>True when this is the signed-in player.</summary>
        public bool IsViewer { get; }

        internal Standing(qg_standing v)
        {
            Rank = v.rank;
            DisplayName = Utf8.FromNative(v.display_name);
            Handle = Utf8.FromNative(v.handle);
            Score = v.score;
            IsViewer = v.is_viewer != 0;
        }
    }

    /// <summary>The signed-in player's own place in a ranking.</summary>
    public sealed class ViewerStanding
    {
        /// <summary>"ranked" when the viewer has a place.</summary>
        public string State { get; }
        /// <summary>The place; 0 when the viewer has none.</summary>
        public int Rank { get; }
        /// <summary>The score; 0 when the viewer has no place.</summary>
        public long Score { get; }

        internal ViewerStanding(qg_viewer_standing v)
        {
            State = Utf8.FromNative(v.state);
            Rank = v.rank;
            Score = v.score;
        }
    }

    /// <summary>One page of a ranking's standings.</summary>
    public sealed class Standings
    {
        /// <summary>The game's id.</summary>
        public int GameId { get; }
        /// <summary>The ranking, as the service describes it.</summary>
        public Ranking Category { get; }
        /// <summary>The places on this page; empty when none.</summary>
        public Standing[] Entries { get; }
        /// <summary>The cursor of the next page, or null.</summary>
        public string NextCursor { get; }
        /// <summary>The signed-in player's own place.</summary>
        public ViewerStanding Viewer { get; }

        internal Standings(qg_standings v)
        {
            GameId = v.game_id;
            Category = new Ranking(v.category);
            Entries = Array.ConvertAll(Views.Array<qg_standing>(v.entries, v.count), s => new Standing(s));
            NextCursor = Utf8.FromNative(v.next_cursor);
            Viewer = new ViewerStanding(v.viewer);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<Standings> Reader = From;

        internal static Standings From(IntPtr result)
        {
            var v = Views.Struct<qg_standings>(NativeMethods.qg_result_standings(result));
            return v.HasValue ? new Standings(v.Value) : null;
        }
    }

    /// <summary>A play session after an event.</summary>
    public sealed class PlaySession
    {
        /// <summary>The session's id, in lower case.</summary>
        public string SessionId { get; }
        /// <summary>The game's id.</summary>
        public int GameId { get; }
        /// <summary>Total play time after this event, in seconds.</summary>
        public long TotalSeconds { get; }
        /// <summary>True when the service holds the session as active.</summary>
        public bool Active { get; }
        /// <summary>True when the service marks the session as a preview session.</summary>
        public bool Preview { get; }

        internal PlaySession(qg_play_session v)
        {
            SessionId = Utf8.FromNative(v.session_id);
            GameId = v.game_id;
            TotalSeconds = v.total_seconds;
            Active = v.active != 0;
            Preview = v.preview != 0;
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<PlaySession> Reader = From;

        internal static PlaySession From(IntPtr result)
        {
            var v = Views.Struct<qg_play_session>(NativeMethods.qg_result_play(result));
            return v.HasValue ? new PlaySession(v.Value) : null;
        }
    }
}
