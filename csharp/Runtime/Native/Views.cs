using System;
using System.Runtime.InteropServices;

namespace Quorvel.Game.Native
{
    /// <summary>Copies of the library's payload views: structures, lists and texts.</summary>
    internal static class Views
    {
        /// <summary>The structure at pointer, or null for NULL.</summary>
        internal static T? Struct<T>(IntPtr pointer) where T : struct
        {
            if (pointer == IntPtr.Zero)
                return null;
            return (T)Marshal.PtrToStructure(pointer, typeof(T));
        }

        /// <summary>count structures laid out one after the other from pointer.</summary>
        internal static T[] Array<T>(IntPtr pointer, UIntPtr count) where T : struct
        {
            var items = new T[Count(pointer, count)];
            int stride = Marshal.SizeOf(typeof(T));
            for (int i = 0; i < items.Length; ++i)
                items[i] = (T)Marshal.PtrToStructure(new IntPtr(pointer.ToInt64() + (long)i * stride), typeof(T));
            return items;
        }

        /// <summary>The ids of a list; empty, never null. Read in place, not through a runtime copy.</summary>
        internal static int[] Ids(qg_game_id_list list)
        {
            var ids = new int[Count(list.ids, list.count)];
            unsafe
            {
                int* from = (int*)list.ids;
                for (int i = 0; i < ids.Length; ++i)
                    ids[i] = from[i];
            }
            return ids;
        }

        /// <summary>count texts from an array of pointers; empty, never null.</summary>
        internal static string[] Texts(IntPtr pointers, UIntPtr count)
        {
            var texts = new string[Count(pointers, count)];
            for (int i = 0; i < texts.Length; ++i)
                texts[i] = Utf8.FromNative(Marshal.ReadIntPtr(pointers, i * IntPtr.Size));
            return texts;
        }

        static int Count(IntPtr pointer, UIntPtr count)
        {
            return pointer == IntPtr.Zero ? 0 : checked((int)count.ToUInt64());
        }
    }
}
