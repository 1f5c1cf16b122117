// The package's frame pump under the stand-in of Unity's player loop:
//   sample BASE_URL  runs the Unity sample's sign-in and read frame by frame
//                    (no browser must open: run it with a PATH without one)
//                    and checks that every message came from the main thread;
//   bench BASE_URL   keeps 16 reads in flight on FrameQueue.Main in a 60 Hz
//                    frame loop and prints the longest frame's own work, the
//                    threads started while the calls ran, and the managed
//                    bytes allocated per call;
//   calls BASE_URL N N reads, 16 in flight, the queue pumped with a wait: the
//                    binding's side of the instruction count (c_queue_calls.c
//                    is the C side).
// Exit status 0 only when every check passed.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Net;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using System.Threading.Tasks;
using Quorvel.Game;
using UnityEngine;

static class FramePump
{
    const int FrameMs = 16;

    static int Main(string[] args)
    {
        if (args.Length == 3 && args[0] == "calls")
            return Calls(args[1], int.Parse(args[2], System.Globalization.CultureInfo.InvariantCulture));
        if (args.Length != 2 || (args[0] != "sample" && args[0] != "bench"))
        {
            Console.Error.WriteLine("usage: mono FramePump.exe sample|bench BASE_URL | calls BASE_URL N");
            return 2;
        }
        return args[0] == "sample" ? Sample(args[1]) : Bench(args[1]);
    }

    static int Sample(string baseUrl)
    {
        int main = Thread.CurrentThread.ManagedThreadId;
        var logs = new List<KeyValuePair<string, int>>();
        UnityEngine.Debug.Logged += (message, thread) => { lock (logs) logs.Add(new KeyValuePair<string, int>(message, thread)); };
        var sample = new Quorvel.Game.Samples.DesktopSignIn();
        typeof(Quorvel.Game.Samples.DesktopSignIn).GetField("baseUrl", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(sample, baseUrl);
        Engine.Start(sample);

        string prefix = "Open this address in your browser to sign in: ";
        string url = Logged(logs).Select(l => l.Key).FirstOrDefault(m => m.StartsWith(prefix, StringComparison.Ordinal));
        if (url == null)
            return Failed("the sample showed no sign-in address (a browser opened? run with a PATH without one)");
        url = url.Substring(prefix.Length);
        // The player's browser, on a thread of this harness.
        bool browsed = false;
        var browser = new Thread(() => browsed = PlayBrowser(url));
        browser.Start();

        long longest = 0;
        int frames = 0;
        var clock = Stopwatch.StartNew();
        while (!Logged(logs).Any(l => l.Key.StartsWith("Signed in as ", StringComparison.Ordinal) || l.Key.Contains("failed"))
               && clock.Elapsed.TotalSeconds < 30)
        {
            longest = Math.Max(longest, Frame());
            ++frames;
        }
        browser.Join();
        for (int i = 0; i < 3; ++i)
            Frame();   // the refresh token's poll
        Engine.Quit();

        foreach (var log in Logged(logs))
            Console.WriteLine("sample: " + log.Key.Replace(url, "<sign-in address>"));
        Console.WriteLine("sample: " + frames + " frames, the longest frame's own work " + Micro(longest) + " ms");
        if (!browsed)
            return Failed("the browser step failed");
        if (!Logged(logs).Any(l => l.Key == "Signed in as ada, 0 s played" || l.Key.StartsWith("Signed in as ada,", StringComparison.Ordinal)))
            return Failed("the sample did not sign in and read the player within 30 s");
        if (!Logged(logs).Any(l => l.Key.StartsWith("A refresh token of ", StringComparison.Ordinal)))
            return Failed("the sample's poll did not take the refresh token");
        if (Logged(logs).Any(l => l.Value != main))
            return Failed("a message came from a thread other than the main thread");
        try
        {
            var gone = FrameQueue.Main;
            return Failed("FrameQueue.Main outlived the player: " + gone);
        }
        catch (InvalidOperationException)
        {
        }
        Console.WriteLine("sample: signed in, read the player and took the refresh token on the main thread; the queue went with the player");
        return 0;
    }

    static int Bench(string baseUrl)
    {
        const int InFlight = 16, WarmUp = 320, Calls = 3200;
        Engine.Start();
        CallQueue queue = FrameQueue.Main;
        using (var player = new Player(baseUrl, 4201, "demo-token-ada"))
        {
            var slots = new Task<Result<PlayerRecord>>[InFlight];
            int threadsBefore = 0, threadsMost = 0, done = 0, failed = 0;
            long longest = 0, longestPump = 0, allocatedBefore = 0;
            var works = new List<long>(4096);
            int frames = 0;
            var clock = Stopwatch.StartNew();
            while (done < WarmUp + Calls && clock.Elapsed.TotalSeconds < 120)
            {
                if (done >= WarmUp && allocatedBefore == 0)
                {
                    threadsBefore = Threads();
                    allocatedBefore = GC.GetAllocatedBytesForCurrentThread();
                    longest = 0;
                    frames = 0;
                }
                var start = Stopwatch.GetTimestamp();
                Engine.Frame();
                long pumped = Stopwatch.GetTimestamp() - start;
                // The game's share: look at each call, start the next.
                for (int i = 0; i < InFlight; ++i)
                {
                    var slot = slots[i];
                    if (slot != null && !slot.IsCompleted)
                        continue;
                    if (slot != null)
                    {
                        ++done;
                        if (!slot.Result.IsOk)
                            ++failed;
                    }
                    slots[i] = done + InFlight <= WarmUp + Calls + InFlight ? player.ReadAsync(queue) : null;
                }
                long work = Stopwatch.GetTimestamp() - start;
                if (allocatedBefore != 0)
                {
                    longest = Math.Max(longest, work);
                    longestPump = Math.Max(longestPump, pumped);
                    works.Add(work);
                    ++frames;
                    threadsMost = Math.Max(threadsMost, Threads());
                }
                Pause(work);
            }
            long allocated = GC.GetAllocatedBytesForCurrentThread() - allocatedBefore;
            foreach (var slot in slots.Where(s => s != null))
                while (!slot.IsCompleted)
                    queue.Pump(100);
            Engine.Quit();
            int measured = done - WarmUp;
            Console.WriteLine("bench: {0} reads, {1} in flight, over {2} frames of {3} ms; load average {4}", measured, InFlight,
                              frames, FrameMs, File.ReadAllText("/proc/loadavg").Trim());
            works.Sort();
            Console.WriteLine("bench: the longest frame's own work {0} ms (goal at most 2 ms); its pump at most {1} ms; "
                              + "median {2} ms, 99th percentile {3} ms", Micro(longest), Micro(longestPump),
                              Micro(works[works.Count / 2]), Micro(works[works.Count * 99 / 100]));
            Console.WriteLine("bench: threads started while the calls ran: {0} (goal 0; {1} threads before)", threadsMost - threadsBefore, threadsBefore);
            Console.WriteLine("bench: managed bytes allocated per call: {0} (on the main thread: starts, pumps, results)", allocated / Math.Max(1, measured));
            if (failed > 0 || measured < Calls)
                return Failed(failed + " reads failed, " + measured + " of " + Calls + " done");
        }
        return CQueueFrames(baseUrl, InFlight, WarmUp, Calls);
    }

    // The same frame loop on the C queue alone, without the binding: what
    // qg_queue_run(queue, 0) itself takes out of a frame.
    static int CQueueFrames(string baseUrl, int inFlight, int warmUp, int calls)
    {
        IntPtr queue, player;
        if (C.qg_queue_create(out queue) != 0 || C.qg_player_open(Encoding.UTF8.GetBytes(baseUrl + "\0"), 4201,
                                                                  Encoding.UTF8.GetBytes("demo-token-ada\0"), out player) != 0)
            return Failed("the C queue or player");
        int started = 0, done = 0, failed = 0;
        long longest = 0;
        for (; started < inFlight; ++started)
            C.qg_player_read_start(queue, player, IntPtr.Zero);
        var clock = Stopwatch.StartNew();
        while (done < warmUp + calls && clock.Elapsed.TotalSeconds < 120)
        {
            long start = Stopwatch.GetTimestamp();
            C.qg_queue_run(queue, 0);
            ulong id;
            IntPtr result;
            while ((result = C.qg_queue_next(queue, out id)) != IntPtr.Zero)
            {
                if (C.qg_result_error(result) != 0)
                    ++failed;
                C.qg_result_free(result);
                ++done;
                if (started < warmUp + calls)
                {
                    C.qg_player_read_start(queue, player, IntPtr.Zero);
                    ++started;
                }
            }
            long work = Stopwatch.GetTimestamp() - start;
            if (done >= warmUp)
                longest = Math.Max(longest, work);
            Pause(work);
        }
        C.qg_player_close(player);
        C.qg_queue_free(queue);
        Console.WriteLine("bench: the same frame loop on the C queue alone: the longest frame's own work {0} ms", Micro(longest));
        return failed == 0 ? 0 : Failed(failed + " reads on the C queue failed");
    }

    static class C
    {
        const string Library = "quorvel_game";
        [DllImport(Library)] internal static extern int qg_queue_create(out IntPtr queue);
        [DllImport(Library)] internal static extern void qg_queue_free(IntPtr queue);
        [DllImport(Library)] internal static extern int qg_player_open(byte[] baseUrl, int gameId, byte[] token, out IntPtr player);
        [DllImport(Library)] internal static extern void qg_player_close(IntPtr player);
        [DllImport(Library)] internal static extern ulong qg_player_read_start(IntPtr queue, IntPtr player, IntPtr options);
        [DllImport(Library)] internal static extern int qg_queue_run(IntPtr queue, int timeoutMs);
        [DllImport(Library)] internal static extern IntPtr qg_queue_next(IntPtr queue, out ulong call);
        [DllImport(Library)] internal static extern int qg_result_error(IntPtr result);
        [DllImport(Library)] internal static extern void qg_result_free(IntPtr result);
    }

    static int Calls(string baseUrl, int calls)
    {
        const int InFlight = 16;
        int started = 0, done = 0, failed = 0;
        using (var queue = new CallQueue())
        using (var player = new Player(baseUrl, 4201, "demo-token-ada"))
        {
            var slots = new Task<Result<PlayerRecord>>[InFlight];
            for (int i = 0; i < InFlight && started < calls; ++i, ++started)
                slots[i] = player.ReadAsync(queue);
            while (done < calls)
            {
                queue.Pump(1000);
                for (int i = 0; i < InFlight; ++i)
                {
                    if (slots[i] == null || !slots[i].IsCompleted)
                        continue;
                    ++done;
                    if (!slots[i].Result.IsOk)
                        ++failed;
                    slots[i] = started < calls ? player.ReadAsync(queue) : null;
                    if (slots[i] != null)
                        ++started;
                }
            }
        }
        Console.WriteLine("calls: " + done + " reads, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }

    // One frame: the player loop (the pump among its systems), timed; then the rest of the frame's time asleep.
    static long Frame()
    {
        long start = Stopwatch.GetTimestamp();
        Engine.Frame();
        long work = Stopwatch.GetTimestamp() - start;
        Pause(work);
        return work;
    }

    static void Pause(long work)
    {
        int left = FrameMs - (int)(work * 1000 / Stopwatch.Frequency);
        if (left > 0)
            Thread.Sleep(left);
    }

    static string Micro(long ticks)
    {
        return (ticks * 1000.0 / Stopwatch.Frequency).ToString("0.000", System.Globalization.CultureInfo.InvariantCulture);
    }

    static int Threads()
    {
        return Directory.GetDirectories("/proc/self/task").Length;
    }

    static List<KeyValuePair<string, int>> Logged(List<KeyValuePair<string, int>> logs)
    {
        lock (logs)
            return logs.ToList();
    }

    static int Failed(string why)
    {
        Console.Error.WriteLine("FAILED " + why);
        return 1;
    }

    // What the player's browser does: the authorization URL, then the store's redirect to the receiver.
    static bool PlayBrowser(string authorizationUrl)
    {
        try
        {
            string location = Get(authorizationUrl);
            if (location == null)
                return false;
            Get(location);
            return true;
        }
        catch (Exception e) when (e is IOException || e is WebException)
        {
            Console.Error.WriteLine("browser: " + e.Message);
            return false;
        }
    }

    static string Get(string url)
    {
        var request = (HttpWebRequest)WebRequest.Create(url);
        request.AllowAutoRedirect = false;
        request.Proxy = null;
        request.KeepAlive = false;
        request.Timeout = 10000;
        using (var response = (HttpWebResponse)request.GetResponse())
            return response.Headers["Location"];
    }
}
