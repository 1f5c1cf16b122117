using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using NUnit.Framework;

namespace Quorvel.Game.RepoChecks
{
    /// <summary>The repository's files these checks read, found through QG_HEADER.</summary>
    public static class RepoFiles
    {
        static readonly Lazy<CHeader> header = new Lazy<CHeader>(() => CHeader.Read(HeaderPath));
        static readonly Lazy<CHeader> drifted = new Lazy<CHeader>(() => CHeader.Read(DriftedHeaderPath));

        /// <summary>include/quorvel_game.h (environment variable QG_HEADER).</summary>
        public static string HeaderPath
        {
            get
            {
                string path = Environment.GetEnvironmentVariable("QG_HEADER");
                if (string.IsNullOrEmpty(path) || !File.Exists(path))
                    Assert.Fail("QG_HEADER must name include/quorvel_game.h (scripts/csharp.sh sets it)");
                return Path.GetFullPath(path);
            }
        }

        public static string Root
        {
            get { return Path.GetFullPath(Path.Combine(Path.GetDirectoryName(HeaderPath), "..")); }
        }

        /// <summary>A header that drifted from the binding, for the refusal tests.</summary>
        public static string DriftedHeaderPath
        {
            get { return Path.Combine(Root, "tests", "csharp", "fixtures", "drifted.h"); }
        }

        /// <summary>The C compiler of the layout check (QG_CC, default cc).</summary>
        public static string CCompiler
        {
            get
            {
                string cc = Environment.GetEnvironmentVariable("QG_CC");
                return string.IsNullOrEmpty(cc) ? "cc" : cc;
            }
        }

        public static CHeader Header { get { return header.Value; } }
        public static CHeader DriftedHeader { get { return drifted.Value; } }

        public static void AssertNone(IList<string> problems)
        {
            if (problems.Count > 0) Assert.Fail(problems.Count + " problem(s):\n" + string.Join("\n", problems));
        }

        /// <summary>The check found the drift: one of its problems says what was expected.</summary>
        public static void AssertNamed(IList<string> problems, string expected)
        {
            Assert.IsTrue(problems.Any(p => p.Contains(expected)),
                "expected a problem naming \"" + expected + "\"; got:\n" + string.Join("\n", problems));
        }
    }
}
