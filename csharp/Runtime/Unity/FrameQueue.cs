#if UNITY_2019_3_OR_NEWER
using System;
using UnityEngine;
using UnityEngine.LowLevel;

namespace Quorvel.Game
{
    /// <summary>
    /// The queue Unity pumps once a frame, at the start of the Update phase of
    /// the player loop (before any MonoBehaviour.Update): a task of a call
    /// started on <see cref="Main"/> completes on the main thread, and its
    /// continuation sees the result in the same frame's Update. A system of the
    /// player loop rather than a hidden MonoBehaviour: no GameObject to keep
    /// alive across scene loads, no script execution order, and it runs while
    /// no scene is loaded. Its own assembly (Quorvel.Game.Unity), so that the
    /// binding itself references no engine and serves tools and servers too.
    /// </summary>
    public static class FrameQueue
    {
        static CallQueue main;

        /// <summary>The queue pumped once a frame; made as the player starts, disposed as it quits.</summary>
        /// <exception cref="InvalidOperationException">the player is not running</exception>
        public static CallQueue Main
        {
            get
            {
                if (main == null)
                    throw new InvalidOperationException("FrameQueue.Main exists while the player runs");
                return main;
            }
        }

        // SubsystemRegistration runs at every start of play, also with the
        // domain kept between plays, so a queue left from the last play goes first.
        [RuntimeInitializeOnLoadMethod(RuntimeInitializeLoadType.SubsystemRegistration)]
        static void Install()
        {
            Remove();
            main = new CallQueue();
            PlayerLoopSystem loop = PlayerLoop.GetCurrentPlayerLoop();
            PlayerLoop.SetPlayerLoop(Inserted(loop));
            Application.quitting += Remove;
        }

        static void Remove()
        {
            Application.quitting -= Remove;
            PlayerLoopSystem loop = PlayerLoop.GetCurrentPlayerLoop();
            PlayerLoop.SetPlayerLoop(Without(loop));
            if (main != null)
                main.Dispose();
            main = null;
        }

        static void PumpOnce()
        {
            if (main != null)
                main.Pump();
        }

        // The pump as the first system of the Update phase.
        static PlayerLoopSystem Inserted(PlayerLoopSystem loop)
        {
            var phases = loop.subSystemList;
            for (int i = 0; phases != null && i < phases.Length; ++i)
            {
                if (phases[i].type != typeof(UnityEngine.PlayerLoop.Update))
                    continue;
                var systems = phases[i].subSystemList ?? new PlayerLoopSystem[0];
                var grown = new PlayerLoopSystem[systems.Length + 1];
                grown[0] = new PlayerLoopSystem { type = typeof(FrameQueue), updateDelegate = PumpOnce };
                Array.Copy(systems, 0, grown, 1, systems.Length);
                phases[i].subSystemList = grown;
            }
            return loop;
        }

        static PlayerLoopSystem Without(PlayerLoopSystem loop)
        {
            var phases = loop.subSystemList;
            for (int i = 0; phases != null && i < phases.Length; ++i)
            {
                var systems = phases[i].subSystemList;
                if (systems != null)
                    phases[i].subSystemList = Array.FindAll(systems, s => s.type != typeof(FrameQueue));
            }
            return loop;
        }
    }
}
#endif
