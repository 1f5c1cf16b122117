// The few UnityEngine types the Unity sample uses, so that mcs checks the
// sample's C# here; Unity itself is not part of this build.
using System;

namespace UnityEngine
{
    /// <summary>Stands in for Unity's component base class.</summary>
    public class MonoBehaviour
    {
    }

    /// <summary>Stands in for Unity's console.</summary>
    public static class Debug
    {
        /// <summary>Writes the message to standard error.</summary>
        public static void Log(object message)
        {
            Console.Error.WriteLine(message);
        }
    }

    /// <summary>Stands in for the attribute that shows a private field in the Inspector.</summary>
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeFieldAttribute : Attribute
    {
    }
}
