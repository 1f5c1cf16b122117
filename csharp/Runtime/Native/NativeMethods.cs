using System;
using System.Runtime.InteropServices;

namespace Quorvel.Game.Native
{
    /// <summary>
    /// One declaration per export of the library. Texts go in as NUL-terminated
    /// UTF-8 byte arrays (Utf8.ToNative) and come out as IntPtr (Utf8.FromNative);
    /// a qg_result* is an IntPtr that ResultReader copies and frees.
    /// </summary>
    internal static class NativeMethods
    {
        internal const string Library = "quorvel_game";

        [DllImport(Library, EntryPoint = "qg_error_name", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_error_name(int error);

        [DllImport(Library, EntryPoint = "qg_version", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_version();

        [DllImport(Library, EntryPoint = "qg_version_number", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_version_number();

        [DllImport(Library, EntryPoint = "qg_cancel_create", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_cancel_create(out CancelHandle out_cancel);

        [DllImport(Library, EntryPoint = "qg_cancel_fire", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_cancel_fire(CancelHandle cancel);

        [DllImport(Library, EntryPoint = "qg_cancel_reset", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_cancel_reset(CancelHandle cancel);

        [DllImport(Library, EntryPoint = "qg_cancel_free", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_cancel_free(IntPtr cancel);

        [DllImport(Library, EntryPoint = "qg_cancel_fired", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_cancel_fired(IntPtr cancel);

        [DllImport(Library, EntryPoint = "qg_cancel_function", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_cancel_function();

        [DllImport(Library, EntryPoint = "qg_cancel_wait", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_cancel_wait(CancelHandle cancel, int timeout_ms);

        [DllImport(Library, EntryPoint = "qg_uuid_new", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_uuid_new(byte[] buffer, UIntPtr size);

        [DllImport(Library, EntryPoint = "qg_retry_delay", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_retry_delay(ref qg_retry_policy policy, int repeat, IntPtr result, int attempts_made, int elapsed_ms);

        [DllImport(Library, EntryPoint = "qg_result_error", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_result_error(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_http_status", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_http_status(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_retry_after", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_retry_after(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_error_code", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_error_code(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_detail", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_detail(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_open_detail", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_open_detail();

        [DllImport(Library, EntryPoint = "qg_result_free", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_result_free(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_tokens", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_tokens(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_player", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_player(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_player_banned", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_result_player_banned(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_membership", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_membership(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_beta", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_beta(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_play", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_play(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_award", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_award(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_redemption", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_redemption(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_server", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_server(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_friends", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_friends(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_rankings", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_rankings(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_standings", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_standings(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_score", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_score(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_conduct_report", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_conduct_report(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_ban", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_ban(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_result_player_ban", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_result_player_ban(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_player_open", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_player_open(byte[] base_url, int game_id, byte[] access_token, out PlayerHandle @out);

        [DllImport(Library, EntryPoint = "qg_publisher_open", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_publisher_open(byte[] base_url, int game_id, byte[] api_key, out PublisherHandle @out);

        [DllImport(Library, EntryPoint = "qg_player_close", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_player_close(IntPtr player);

        [DllImport(Library, EntryPoint = "qg_publisher_close", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_publisher_close(IntPtr publisher);

        [DllImport(Library, EntryPoint = "qg_login_begin", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_login_begin(byte[] base_url, byte[] client_id, byte[] redirect_uri, int offline_access, out LoginHandle out_login);

        [DllImport(Library, EntryPoint = "qg_login_url", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_login_url(LoginHandle login);

        [DllImport(Library, EntryPoint = "qg_login_close", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_login_close(IntPtr login);

        [DllImport(Library, EntryPoint = "qg_login_finish", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_login_finish(LoginHandle login, byte[] callback_url, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_refresh", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_refresh(byte[] base_url, byte[] client_id, byte[] refresh_token, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_revoke", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_revoke(byte[] base_url, byte[] client_id, byte[] token, int token_is_refresh, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_receiver_open", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_receiver_open(int loopback, byte[] path, out ReceiverHandle out_receiver);

        [DllImport(Library, EntryPoint = "qg_receiver_redirect_uri", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_receiver_redirect_uri(ReceiverHandle receiver);

        [DllImport(Library, EntryPoint = "qg_receiver_wait", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_receiver_wait(ReceiverHandle receiver, LoginHandle login, int timeout_ms, CancelHandle cancel);

        [DllImport(Library, EntryPoint = "qg_receiver_callback_url", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_receiver_callback_url(ReceiverHandle receiver);

        [DllImport(Library, EntryPoint = "qg_receiver_close", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_receiver_close(IntPtr receiver);

        [DllImport(Library, EntryPoint = "qg_browser_open", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_browser_open(byte[] url);

        [DllImport(Library, EntryPoint = "qg_session_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_session_start(byte[] base_url, int game_id, byte[] client_id, ref qg_tokens tokens, out SessionHandle out_session);

        [DllImport(Library, EntryPoint = "qg_session_resume", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_session_resume(byte[] base_url, int game_id, byte[] client_id, byte[] refresh_token, out SessionHandle out_session);

        [DllImport(Library, EntryPoint = "qg_session_player", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_session_player(SessionHandle session, ref qg_call_options options, out PlayerHandle out_player, out IntPtr out_failure);

        [DllImport(Library, EntryPoint = "qg_session_queued_player", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_session_queued_player(SessionHandle session, out PlayerHandle out_player);

        [DllImport(Library, EntryPoint = "qg_session_renew", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_session_renew(SessionHandle session, PlayerHandle rejected, ref qg_call_options options, out PlayerHandle out_player, out IntPtr out_failure);

        [DllImport(Library, EntryPoint = "qg_session_take_refresh_token", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_session_take_refresh_token(SessionHandle session, byte[] buffer, UIntPtr size, out UIntPtr out_length);

        [DllImport(Library, EntryPoint = "qg_session_status", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_session_status(SessionHandle session);

        [DllImport(Library, EntryPoint = "qg_session_sign_out", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_session_sign_out(SessionHandle session, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_session_close", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_session_close(IntPtr session);

        [DllImport(Library, EntryPoint = "qg_player_read", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_player_read(PlayerHandle player, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_membership", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_player_membership(PlayerHandle player, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_beta", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_player_beta(PlayerHandle player, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_read", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_publisher_read(PublisherHandle publisher, byte[] subject, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_friends", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_player_friends(PlayerHandle player, byte[] cursor, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_friends", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_publisher_friends(PublisherHandle publisher, byte[] subject, byte[] cursor, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_rankings", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_player_rankings(PlayerHandle player, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_standings", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_player_standings(PlayerHandle player, byte[] code, byte[] cursor, int page_size, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_playtime", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_player_playtime(PlayerHandle player, byte[] session_id, int kind, ulong sequence, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_redeem", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_publisher_redeem(PublisherHandle publisher, byte[] ticket, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_ban_player", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_publisher_ban_player(PublisherHandle publisher, byte[] command_id, byte[] subject, byte[] reason_code, byte[] explanation, byte[] report_id, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_player_ban", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_publisher_player_ban(PublisherHandle publisher, byte[] subject, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_report_player", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_player_report_player(PlayerHandle player, byte[] request_id, byte[] subject, int reason, byte[] explanation, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_report_player", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_publisher_report_player(PublisherHandle publisher, byte[] request_id, byte[] subject, int reason, byte[] explanation, byte[] reporter_subject, byte[] evidence, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_report_status", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_publisher_report_status(PublisherHandle publisher, byte[] report_id, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_submit_score", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_publisher_submit_score(PublisherHandle publisher, byte[] subject, byte[] category, long score, byte[] request_id, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_unlock", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_publisher_unlock(PublisherHandle publisher, int game_id, byte[] subject, byte[] code, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_reporter_open", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_reporter_open(byte[] base_url, int game_id, int server_id, byte[] api_key, out ReporterHandle out_reporter);

        [DllImport(Library, EntryPoint = "qg_reporter_report", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_reporter_report(ReporterHandle reporter, ulong generation, ulong sequence, int online, int players, int capacity, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_reporter_close", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_reporter_close(IntPtr reporter);

        // The call queue and the start forms, which put a call on a queue and return at once.

        [DllImport(Library, EntryPoint = "qg_queue_create", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_queue_create(out QueueHandle out_queue);

        [DllImport(Library, EntryPoint = "qg_queue_free", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_queue_free(IntPtr queue);

        [DllImport(Library, EntryPoint = "qg_queue_set_retry", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_queue_set_retry(QueueHandle queue, [In] qg_retry_policy[] policy);

        [DllImport(Library, EntryPoint = "qg_queue_run", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_queue_run(QueueHandle queue, int timeout_ms);

        [DllImport(Library, EntryPoint = "qg_queue_next", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_queue_next(QueueHandle queue, out ulong out_call);

        [DllImport(Library, EntryPoint = "qg_queue_take", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern IntPtr qg_queue_take(QueueHandle queue, ulong call);

        [DllImport(Library, EntryPoint = "qg_queue_cancel", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_queue_cancel(QueueHandle queue, ulong call);

        [DllImport(Library, EntryPoint = "qg_queue_cancel_all", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_queue_cancel_all(QueueHandle queue);

        [DllImport(Library, EntryPoint = "qg_queue_wake", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern void qg_queue_wake(QueueHandle queue);

        [DllImport(Library, EntryPoint = "qg_queue_pending", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern UIntPtr qg_queue_pending(QueueHandle queue);

        [DllImport(Library, EntryPoint = "qg_result_attempts", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int qg_result_attempts(IntPtr result);

        [DllImport(Library, EntryPoint = "qg_player_read_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_player_read_start(QueueHandle queue, PlayerHandle player, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_membership_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_player_membership_start(QueueHandle queue, PlayerHandle player, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_beta_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_player_beta_start(QueueHandle queue, PlayerHandle player, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_read_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_publisher_read_start(QueueHandle queue, PublisherHandle publisher, byte[] subject, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_friends_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_player_friends_start(QueueHandle queue, PlayerHandle player, byte[] cursor, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_friends_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_publisher_friends_start(QueueHandle queue, PublisherHandle publisher, byte[] subject, byte[] cursor, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_rankings_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_player_rankings_start(QueueHandle queue, PlayerHandle player, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_standings_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_player_standings_start(QueueHandle queue, PlayerHandle player, byte[] code, byte[] cursor, int page_size, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_playtime_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_player_playtime_start(QueueHandle queue, PlayerHandle player, byte[] session_id, int kind, ulong sequence, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_redeem_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_publisher_redeem_start(QueueHandle queue, PublisherHandle publisher, byte[] ticket, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_ban_player_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_publisher_ban_player_start(QueueHandle queue, PublisherHandle publisher, byte[] command_id, byte[] subject, byte[] reason_code, byte[] explanation, byte[] report_id, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_player_ban_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_publisher_player_ban_start(QueueHandle queue, PublisherHandle publisher, byte[] subject, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_player_report_player_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_player_report_player_start(QueueHandle queue, PlayerHandle player, byte[] request_id, byte[] subject, int reason, byte[] explanation, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_report_player_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_publisher_report_player_start(QueueHandle queue, PublisherHandle publisher, byte[] request_id, byte[] subject, int reason, byte[] explanation, byte[] reporter_subject, byte[] evidence, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_report_status_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_publisher_report_status_start(QueueHandle queue, PublisherHandle publisher, byte[] report_id, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_submit_score_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_publisher_submit_score_start(QueueHandle queue, PublisherHandle publisher, byte[] subject, byte[] category, long score, byte[] request_id, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_publisher_unlock_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_publisher_unlock_start(QueueHandle queue, PublisherHandle publisher, int game_id, byte[] subject, byte[] code, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_reporter_report_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_reporter_report_start(QueueHandle queue, ReporterHandle reporter, ulong generation, ulong sequence, int online, int players, int capacity, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_login_finish_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_login_finish_start(QueueHandle queue, LoginHandle login, byte[] callback_url, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_refresh_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_refresh_start(QueueHandle queue, byte[] base_url, byte[] client_id, byte[] refresh_token, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_revoke_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_revoke_start(QueueHandle queue, byte[] base_url, byte[] client_id, byte[] token, int token_is_refresh, ref qg_call_options options);

        [DllImport(Library, EntryPoint = "qg_session_sign_out_start", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern ulong qg_session_sign_out_start(QueueHandle queue, SessionHandle session, ref qg_call_options options);
    }
}
