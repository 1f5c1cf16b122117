using System;
using System.Runtime.InteropServices;

namespace Quorvel.Game.Native
{
    /// <summary>An owned pointer to one of the library's opaque objects; NULL is invalid.</summary>
    internal abstract class NativeHandle : SafeHandle
    {
        protected NativeHandle() : base(IntPtr.Zero, true) { }

        public override bool IsInvalid
        {
            get { return handle == IntPtr.Zero; }
        }

        /// <summary>The live handle of an object, or ObjectDisposedException once it was disposed.</summary>
        internal static THandle Live<THandle>(THandle handle, object owner) where THandle : NativeHandle
        {
            if (handle.IsClosed)
                throw new ObjectDisposedException(owner.GetType().Name);
            return handle;
        }
    }

    /// <summary>A qg_player, closed with qg_player_close; one a session gave out holds the session open.</summary>
    internal sealed class PlayerHandle : NativeHandle
    {
        NativeHandle owner;

        /// <summary>Keeps owner open until this handle is closed: its calls renew through the session.</summary>
        internal void HoldOpen(NativeHandle session)
        {
            bool added = false;
            session.DangerousAddRef(ref added);
            owner = session;
        }

        protected override bool ReleaseHandle()
        {
            NativeMethods.qg_player_close(handle);
            if (owner != null)
                owner.DangerousRelease();
            return true;
        }
    }

    /// <summary>A qg_publisher, closed with qg_publisher_close.</summary>
    internal sealed class PublisherHandle : NativeHandle
    {
        protected override bool ReleaseHandle() { NativeMethods.qg_publisher_close(handle); return true; }
    }

    /// <summary>A qg_reporter, closed with qg_reporter_close.</summary>
    internal sealed class ReporterHandle : NativeHandle
    {
        protected override bool ReleaseHandle() { NativeMethods.qg_reporter_close(handle); return true; }
    }

    /// <summary>A qg_login, closed with qg_login_close. A new one holds NULL: "no sign-in".</summary>
    internal sealed class LoginHandle : NativeHandle
    {
        protected override bool ReleaseHandle() { NativeMethods.qg_login_close(handle); return true; }
    }

    /// <summary>A qg_cancel, freed with qg_cancel_free. A new one holds NULL: "never cancelled".</summary>
    internal sealed class CancelHandle : NativeHandle
    {
        protected override bool ReleaseHandle() { NativeMethods.qg_cancel_free(handle); return true; }
    }

    /// <summary>A qg_receiver, closed with qg_receiver_close.</summary>
    internal sealed class ReceiverHandle : NativeHandle
    {
        protected override bool ReleaseHandle() { NativeMethods.qg_receiver_close(handle); return true; }
    }

    /// <summary>A qg_queue, freed with qg_queue_free.</summary>
    internal sealed class QueueHandle : NativeHandle
    {
        protected override bool ReleaseHandle() { NativeMethods.qg_queue_free(handle); return true; }
    }

    /// <summary>A qg_session, closed with qg_session_close.</summary>
    internal sealed class SessionHandle : NativeHandle
    {
        protected override bool ReleaseHandle() { NativeMethods.qg_session_close(handle); return true; }
    }
}
