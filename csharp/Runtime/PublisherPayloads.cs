using System;
using Quorvel.Game.Native;

namespace Quorvel.Game
{
    /// <summary>A redeemed ticket.</summary>
    public sealed class Redemption
    {
        /// <summary>The game the ticket was issued for.</summary>
        public int GameId { get; }
        /// <summary>The build the ticket was issued for, 1 or more.</summary>
        public int BuildId { get; }
        /// <summary>The player the ticket belongs to.</summary>
        public string Subject { get; }
        /// <summary>The store's label for the ticket's use.</summary>
        public string Purpose { get; }
        /// <summary>True when the store marks the ticket as a preview.</summary>
        public bool Preview { get; }
        /// <summary>Content games the player holds; empty when none.</summary>
        public int[] ContentGameIds { get; }
        /// <summary>Expansion games the player holds; empty when none.</summary>
        public int[] ExpansionGameIds { get; }
        /// <summary>The player's membership, or null when the reply has none.</summary>
        public Membership Membership { get; }
        /// <summary>The player's beta access, or null when the reply has none.</summary>
        public BetaAccess BetaAccess { get; }

        internal Redemption(qg_redemption v)
        {
            GameId = v.game_id;
            BuildId = v.build_id;
            Subject = Utf8.FromNative(v.subject);
            Purpose = Utf8.FromNative(v.purpose);
            Preview = v.preview != 0;
            ContentGameIds = Views.Ids(v.content_game_ids);
            ExpansionGameIds = Views.Ids(v.expansion_game_ids);
            Membership = Membership.Of(v.membership);
            BetaAccess = BetaAccess.Of(v.beta_access);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<Redemption> Reader = From;

        internal static Redemption From(IntPtr result)
        {
            var v = Views.Struct<qg_redemption>(NativeMethods.qg_result_redemption(result));
            return v.HasValue ? new Redemption(v.Value) : null;
        }
    }

    /// <summary>A ban's record.</summary>
    public sealed class BanRecord
    {
        /// <summary>"gb_" and 32 lower-case hex digits.</summary>
        public string BanId { get; }
        /// <summary>The game's id.</summary>
        public int GameId { get; }
        /// <summary>The publisher's reason code.</summary>
        public string ReasonCode { get; }
        /// <summary>The store's state text.</summary>
        public string State { get; }
        /// <summary>When the ban was issued, as the store's text.</summary>
        public string IssuedAtUtc { get; }
        /// <summary>When the ban was removed, or null while it stands.</summary>
        public string RemovedAtUtc { get; }
        /// <summary>The record's revision, 0 or more.</summary>
        public int Revision { get; }

        internal BanRecord(qg_ban_record v)
        {
            BanId = Utf8.FromNative(v.ban_id);
            GameId = v.game_id;
            ReasonCode = Utf8.FromNative(v.reason_code);
            State = Utf8.FromNative(v.state);
            IssuedAtUtc = Utf8.FromNative(v.issued_at_utc);
            RemovedAtUtc = Utf8.FromNative(v.removed_at_utc);
            Revision = v.revision;
        }
    }

    /// <summary>The outcome of a ban command.</summary>
    public sealed class Ban
    {
        /// <summary>The ban record after the command.</summary>
        public BanRecord Record { get; }
        /// <summary>The banned player.</summary>
        public string Subject { get; }
        /// <summary>The store's outcome text for the command.</summary>
        public string Outcome { get; }

        internal Ban(qg_ban v)
        {
            Record = new BanRecord(v.record);
            Subject = Utf8.FromNative(v.subject);
            Outcome = Utf8.FromNative(v.outcome);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<Ban> Reader = From;

        internal static Ban From(IntPtr result)
        {
            var v = Views.Struct<qg_ban>(NativeMethods.qg_result_ban(result));
            return v.HasValue ? new Ban(v.Value) : null;
        }
    }

    /// <summary>A player's ban state in a game.</summary>
    public sealed class PlayerBan
    {
        /// <summary>The game's id.</summary>
        public int GameId { get; }
        /// <summary>The player.</summary>
        public string Subject { get; }
        /// <summary>True when the player is banned from the game.</summary>
        public bool Banned { get; }
        /// <summary>The ban record, or null when the player has none.</summary>
        public BanRecord Ban { get; }

        internal PlayerBan(qg_player_ban v)
        {
            GameId = v.game_id;
            Subject = Utf8.FromNative(v.subject);
            Banned = v.banned != 0;
            var record = Views.Struct<qg_ban_record>(v.ban);
            Ban = record.HasValue ? new BanRecord(record.Value) : null;
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<PlayerBan> Reader = From;

        internal static PlayerBan From(IntPtr result)
        {
            var v = Views.Struct<qg_player_ban>(NativeMethods.qg_result_player_ban(result));
            return v.HasValue ? new PlayerBan(v.Value) : null;
        }
    }

    /// <summary>A conduct report's state.</summary>
    public sealed class ConductReport
    {
        /// <summary>"rp_" and 32 lower-case hex digits.</summary>
        public string ReportId { get; }
        /// <summary>The store's state text.</summary>
        public string State { get; }
        /// <summary>The outcome, or null until the report is decided.</summary>
        public string Outcome { get; }

        internal ConductReport(qg_conduct_report v)
        {
            ReportId = Utf8.FromNative(v.report_id);
            State = Utf8.FromNative(v.state);
            Outcome = Utf8.FromNative(v.outcome);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<ConductReport> Reader = From;

        internal static ConductReport From(IntPtr result)
        {
            var v = Views.Struct<qg_conduct_report>(NativeMethods.qg_result_conduct_report(result));
            return v.HasValue ? new ConductReport(v.Value) : null;
        }
    }

    /// <summary>A submitted score.</summary>
    public sealed class Score
    {
        /// <summary>The game's id.</summary>
        public int GameId { get; }
        /// <summary>The ranking category, as the reply names it.</summary>
        public string Category { get; }
        /// <summary>The score, as the reply gives it.</summary>
        public long Value { get; }
        /// <summary>The player's best score in the category.</summary>
        public long BestScore { get; }
        /// <summary>True when this score improved the player's best.</summary>
        public bool Improved { get; }
        /// <summary>When the store took the score, as its text.</summary>
        public string SubmittedAtUtc { get; }

        internal Score(qg_score v)
        {
            GameId = v.game_id;
            Category = Utf8.FromNative(v.category);
            Value = v.score;
            BestScore = v.best_score;
            Improved = v.improved != 0;
            SubmittedAtUtc = Utf8.FromNative(v.submitted_at_utc);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<Score> Reader = From;

        internal static Score From(IntPtr result)
        {
            var v = Views.Struct<qg_score>(NativeMethods.qg_result_score(result));
            return v.HasValue ? new Score(v.Value) : null;
        }
    }

    /// <summary>An unlocked achievement.</summary>
    public sealed class Award
    {
        /// <summary>The game id of the call.</summary>
        public int GameId { get; }
        /// <summary>The achievement code, as the reply names it.</summary>
        public string Code { get; }
        /// <summary>When it was unlocked, as the store's text.</summary>
        public string UnlockedAtUtc { get; }

        internal Award(qg_award v)
        {
            GameId = v.game_id;
            Code = Utf8.FromNative(v.code);
            UnlockedAtUtc = Utf8.FromNative(v.unlocked_at_utc);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<Award> Reader = From;

        internal static Award From(IntPtr result)
        {
            var v = Views.Struct<qg_award>(NativeMethods.qg_result_award(result));
            return v.HasValue ? new Award(v.Value) : null;
        }
    }

    /// <summary>A game server's status report, as the store received it.</summary>
    public sealed class ServerReport
    {
        /// <summary>The reporter's game id.</summary>
        public int GameId { get; }
        /// <summary>The reporter's server id.</summary>
        public int ServerId { get; }
        /// <summary>The generation sent.</summary>
        public ulong Generation { get; }
        /// <summary>The sequence sent.</summary>
        public ulong Sequence { get; }
        /// <summary>When the store received the report, as its text.</summary>
        public string ReceivedAtUtc { get; }

        internal ServerReport(qg_server_report v)
        {
            GameId = v.game_id;
            ServerId = v.server_id;
            Generation = v.generation;
            Sequence = v.sequence;
            ReceivedAtUtc = Utf8.FromNative(v.received_at_utc);
        }

        /// <summary>From as a delegate made once, not once a call.</summary>
        internal static readonly PayloadReader<ServerReport> Reader = From;

        internal static ServerReport From(IntPtr result)
        {
            var v = Views.Struct<qg_server_report>(NativeMethods.qg_result_server(result));
            return v.HasValue ? new ServerReport(v.Value) : null;
        }
    }
}
