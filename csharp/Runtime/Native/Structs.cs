using System;
using System.Runtime.InteropServices;

// The library's public structures, field for field and in the same order.
// Texts and lists are IntPtr: they point into a result and are copied out
// before it is freed.
namespace Quorvel.Game.Native
{
#pragma warning disable 0649 // filled by the native side
    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_call_options
    {
        public int timeout_ms;
        public IntPtr cancel;
        public IntPtr cancel_context;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_retry_policy
    {
        public int max_attempts;
        public int base_delay_ms;
        public int max_delay_ms;
        public int budget_ms;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_tokens
    {
        public IntPtr access_token;
        public IntPtr refresh_token;
        public long expires_in;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_game_id_list
    {
        public IntPtr ids;
        public UIntPtr count;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_membership
    {
        public IntPtr offer_id;
        public int active;
        public IntPtr as_of;
        public IntPtr valid_until;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_beta_access
    {
        public int game_id;
        public int program_id;
        public IntPtr state;
        public IntPtr expires_at_utc;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_player_record
    {
        public int game_id;
        public IntPtr subject;
        public int entitled;
        public qg_game_id_list content_game_ids;
        public qg_game_id_list expansion_game_ids;
        public qg_membership membership;
        public long total_seconds;
        public qg_beta_access beta_access;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_friends_page
    {
        public IntPtr self;
        public IntPtr friends;
        public UIntPtr count;
        public IntPtr next_cursor;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_ranking
    {
        public IntPtr code;
        public IntPtr title;
        public IntPtr order;
        public IntPtr unit;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_rankings
    {
        public IntPtr rankings;
        public UIntPtr count;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_standing
    {
        public int rank;
        public IntPtr display_name;
        public IntPtr handle;
        public long score;
        public int is_viewer;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_viewer_standing
    {
        public IntPtr state;
        public int rank;
        public long score;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_standings
    {
        public int game_id;
        public qg_ranking category;
        public IntPtr entries;
        public UIntPtr count;
        public IntPtr next_cursor;
        public qg_viewer_standing viewer;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_play_session
    {
        public IntPtr session_id;
        public int game_id;
        public long total_seconds;
        public int active;
        public int preview;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_redemption
    {
        public int game_id;
        public int build_id;
        public IntPtr subject;
        public IntPtr purpose;
        public int preview;
        public qg_game_id_list content_game_ids;
        public qg_game_id_list expansion_game_ids;
        public IntPtr membership;
        public IntPtr beta_access;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_ban_record
    {
        public IntPtr ban_id;
        public int game_id;
        public IntPtr reason_code;
        public IntPtr state;
        public IntPtr issued_at_utc;
        public IntPtr removed_at_utc;
        public int revision;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_ban
    {
        public qg_ban_record record;
        public IntPtr subject;
        public IntPtr outcome;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_player_ban
    {
        public int game_id;
        public IntPtr subject;
        public int banned;
        public IntPtr ban;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_conduct_report
    {
        public IntPtr report_id;
        public IntPtr state;
        public IntPtr outcome;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_score
    {
        public int game_id;
        public IntPtr category;
        public long score;
        public long best_score;
        public int improved;
        public IntPtr submitted_at_utc;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_award
    {
        public int game_id;
        public IntPtr code;
        public IntPtr unlocked_at_utc;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct qg_server_report
    {
        public int game_id;
        public int server_id;
        public ulong generation;
        public ulong sequence;
        public IntPtr received_at_utc;
    }
#pragma warning restore 0649
}
