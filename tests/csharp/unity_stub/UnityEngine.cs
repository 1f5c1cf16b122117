// The few UnityEngine types the Unity sample and the package's frame pump
// use, so that mcs checks their C# here, and a stand-in of the engine's
// player loop (Engine, not a Unity type) that runs them as Unity would: the
// start-up methods, then frame after frame the loop's systems with
// MonoBehaviour.Update among them. Unity itself is not part of this build.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Threading;

namespace UnityEngine
{
    /// <summary>Stands in for Unity's component base class.</summary>
    public class MonoBehaviour
    {
    }

    /// <summary>Stands in for Unity's console; the stand-in engine sees each message.</summary>
    public static class Debug
    {
        /// <summary>Each message with the managed thread it was logged on.</summary>
        public static event Action<string, int> Logged;

        /// <summary>Writes the message to standard error.</summary>
        public static void Log(object message)
        {
            Console.Error.WriteLine(message);
            var logged = Logged;
            if (logged != null)
                logged(Convert.ToString(message), Thread.CurrentThread.ManagedThreadId);
        }
    }

    /// <summary>Stands in for the attribute that shows a private field in the Inspector.</summary>
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeFieldAttribute : Attribute
    {
    }

    /// <summary>When a start-up method runs.</summary>
    public enum RuntimeInitializeLoadType
    {
        AfterSceneLoad = 0,
        BeforeSceneLoad = 1,
        AfterAssembliesLoaded = 2,
        BeforeSplashScreen = 3,
        SubsystemRegistration = 4
    }

    /// <summary>Stands in for the attribute of a static method Unity runs as the player starts.</summary>
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class RuntimeInitializeOnLoadMethodAttribute : Attribute
    {
        public RuntimeInitializeOnLoadMethodAttribute(RuntimeInitializeLoadType loadType) { LoadType = loadType; }
        public RuntimeInitializeLoadType LoadType { get; }
    }

    /// <summary>Stands in for the player's application events.</summary>
    public static class Application
    {
        /// <summary>Raised as the player quits.</summary>
        public static event Action quitting;

        internal static void Quit()
        {
            var handlers = quitting;
            if (handlers != null)
                handlers();
        }
    }

    /// <summary>
    /// Not a Unity type: runs the player as the engine does, on the thread that
    /// calls it (the "main thread").
    /// </summary>
    public static class Engine
    {
        static readonly List<MonoBehaviour> behaviours = new List<MonoBehaviour>();

        /// <summary>Runs the start-up methods of every loaded assembly, then each behaviour's Start.</summary>
        public static void Start(params MonoBehaviour[] started)
        {
            LowLevel.PlayerLoop.SetPlayerLoop(LowLevel.PlayerLoop.GetDefaultPlayerLoop());
            foreach (Assembly assembly in AppDomain.CurrentDomain.GetAssemblies())
            {
                Type[] types;
                try { types = assembly.GetTypes(); }
                catch (ReflectionTypeLoadException) { continue; }
                foreach (MethodInfo method in types.SelectMany(t => t.GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic)))
                    if (method.GetCustomAttributes(typeof(RuntimeInitializeOnLoadMethodAttribute), false).Length > 0)
                        method.Invoke(null, null);
            }
            behaviours.AddRange(started);
            foreach (MonoBehaviour behaviour in started)
                Message(behaviour, "Start");
        }

        /// <summary>One frame: every system of the player loop in order, the behaviours' Update among them.</summary>
        public static void Frame()
        {
            Run(LowLevel.PlayerLoop.GetCurrentPlayerLoop());
        }

        /// <summary>Quits: the quitting event, then each behaviour's OnDestroy.</summary>
        public static void Quit()
        {
            Application.Quit();
            foreach (MonoBehaviour behaviour in behaviours)
                Message(behaviour, "OnDestroy");
            behaviours.Clear();
        }

        internal static void RunBehaviourUpdate()
        {
            foreach (MonoBehaviour behaviour in behaviours.ToArray())
                Message(behaviour, "Update");
        }

        static void Run(LowLevel.PlayerLoopSystem system)
        {
            if (system.updateDelegate != null)
                system.updateDelegate();
            if (system.subSystemList != null)
                foreach (LowLevel.PlayerLoopSystem inner in system.subSystemList)
                    Run(inner);
        }

        static void Message(MonoBehaviour behaviour, string name)
        {
            MethodInfo method = behaviour.GetType().GetMethod(name, BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            if (method != null)
                method.Invoke(behaviour, null);
        }
    }
}

namespace UnityEngine.LowLevel
{
    /// <summary>Stands in for one system of the player loop and the systems under it.</summary>
    public struct PlayerLoopSystem
    {
        public delegate void UpdateFunction();

        public Type type;
        public PlayerLoopSystem[] subSystemList;
        public UpdateFunction updateDelegate;
    }

    /// <summary>Stands in for the player loop's getter and setter.</summary>
    public static class PlayerLoop
    {
        static PlayerLoopSystem current = GetDefaultPlayerLoop();

        public static PlayerLoopSystem GetDefaultPlayerLoop()
        {
            Func<Type, PlayerLoopSystem[], PlayerLoopSystem> phase = (type, systems) => new PlayerLoopSystem { type = type, subSystemList = systems };
            return new PlayerLoopSystem
            {
                subSystemList = new[]
                {
                    phase(typeof(UnityEngine.PlayerLoop.Initialization), new PlayerLoopSystem[0]),
                    phase(typeof(UnityEngine.PlayerLoop.EarlyUpdate), new PlayerLoopSystem[0]),
                    phase(typeof(UnityEngine.PlayerLoop.PreUpdate), new PlayerLoopSystem[0]),
                    phase(typeof(UnityEngine.PlayerLoop.Update), new[]
                    {
                        new PlayerLoopSystem
                        {
                            type = typeof(UnityEngine.PlayerLoop.Update.ScriptRunBehaviourUpdate),
                            updateDelegate = Engine.RunBehaviourUpdate
                        }
                    }),
                    phase(typeof(UnityEngine.PlayerLoop.PreLateUpdate), new PlayerLoopSystem[0]),
                    phase(typeof(UnityEngine.PlayerLoop.PostLateUpdate), new PlayerLoopSystem[0]),
                }
            };
        }

        public static PlayerLoopSystem GetCurrentPlayerLoop() { return current; }

        public static void SetPlayerLoop(PlayerLoopSystem loop) { current = loop; }
    }
}

namespace UnityEngine.PlayerLoop
{
    public struct Initialization { }
    public struct EarlyUpdate { }
    public struct PreUpdate { }
    public struct Update { public struct ScriptRunBehaviourUpdate { } }
    public struct PreLateUpdate { }
    public struct PostLateUpdate { }
}
