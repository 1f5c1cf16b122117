using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using NUnit.Framework;

namespace Quorvel.Game.RepoChecks
{
    /// <summary>
    /// The C compiler's layout of every public struct against the
    /// marshaller's layout of the C# struct of the same name: a C program
    /// generated from the header prints sizeof and every offsetof.
    /// </summary>
    public static class Layout
    {
        /// <summary>sizeof as "name size" and offsetof as "name.field offset", a line each.</summary>
        public static string Program(CHeader header)
        {
            var c = new StringBuilder();
            c.AppendLine("#include <stddef.h>");
            c.AppendLine("#include <stdio.h>");
            c.AppendLine("#include \"" + Path.GetFileName(header.Path) + "\"");
            c.AppendLine("int main(void) {");
            foreach (CStruct s in header.Structs)
            {
                c.AppendLine("    printf(\"%s %zu\\n\", \"" + s.Name + "\", sizeof(" + s.Name + "));");
                foreach (CField f in s.Fields)
                    c.AppendLine("    printf(\"%s %zu\\n\", \"" + s.Name + "." + f.Name + "\", offsetof(" + s.Name + ", " + f.Name + "));");
            }
            c.AppendLine("    return 0;");
            c.AppendLine("}");
            return c.ToString();
        }

        static readonly Dictionary<string, Dictionary<string, long>> measured = new Dictionary<string, Dictionary<string, long>>();

        /// <summary>Compiles and runs the program, once a header; its lines as a map.</summary>
        public static Dictionary<string, long> Measure(CHeader header)
        {
            lock (measured)
            {
                Dictionary<string, long> sizes;
                if (!measured.TryGetValue(header.Path, out sizes))
                    measured[header.Path] = sizes = Compile(header);
                return sizes;
            }
        }

        static Dictionary<string, long> Compile(CHeader header)
        {
            string work = Path.Combine(Path.GetTempPath(), "qg-layout-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(work);
            try
            {
                string source = Path.Combine(work, "layout.c");
                string program = Path.Combine(work, "layout");
                File.WriteAllText(source, Program(header));
                Run(RepoFiles.CCompiler, "-std=c99 -I \"" + Path.GetDirectoryName(header.Path) + "\" -o \"" + program +
                    "\" \"" + source + "\"");
                return Run(program, "").Split('\n').Where(l => l.Length > 0).Select(l => l.Split(' '))
                    .ToDictionary(p => p[0], p => long.Parse(p[1]));
            }
            finally
            {
                Directory.Delete(work, true);
            }
        }

        public static IList<string> Problems(CHeader header)
        {
            var problems = new List<string>();
            Dictionary<string, long> measured = Measure(header);
            foreach (CStruct s in header.Structs)
            {
                Type type = NativeBinding.Struct(s.Name);
                if (type == null)
                {
                    problems.Add(s.Name + ": no C# struct to compare");
                    continue;
                }
                long size = Marshal.SizeOf(type);
                if (size != measured[s.Name])
                    problems.Add(s.Name + ": size " + measured[s.Name] + " in C, " + size + " in C#");
                var csFields = new HashSet<string>(NativeBinding.Fields(type).Select(f => f.Name));
                foreach (CField f in s.Fields)
                {
                    long offset = measured[s.Name + "." + f.Name];
                    if (!csFields.Contains(f.Name))
                        problems.Add(s.Name + "." + f.Name + ": at offset " + offset + " in C, not in the C# struct");
                    else if (Marshal.OffsetOf(type, f.Name).ToInt64() != offset)
                        problems.Add(s.Name + "." + f.Name + ": offset " + offset + " in C, " +
                                     Marshal.OffsetOf(type, f.Name).ToInt64() + " in C#");
                }
            }
            return problems;
        }

        static string Run(string file, string arguments)
        {
            var start = new ProcessStartInfo(file, arguments)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            using (Process process = Process.Start(start))
            {
                var error = process.StandardError.ReadToEndAsync();
                string output = process.StandardOutput.ReadToEnd();
                process.WaitForExit();
                if (process.ExitCode != 0)
                    throw new InvalidOperationException(file + " " + arguments + " failed (" + process.ExitCode + "):\n" +
                                                        error.Result + output);
                return output;
            }
        }
    }

    [TestFixture]
    public class StructLayout
    {
        [Test]
        public void EveryStructMatchesTheCCompiler()
        {
            RepoFiles.AssertNone(Layout.Problems(RepoFiles.Header));
        }

        // The fixture's qg_server_report widens server_id and its qg_tokens
        // gains a field: each must be named.
        [TestCase("qg_server_report.server_id: offset 8 in C, 4 in C#")]
        [TestCase("qg_server_report: size 40 in C, 32 in C#")]
        [TestCase("qg_tokens.fixture_extra: at offset 16 in C, not in the C# struct")]
        [TestCase("qg_fixture_record: no C# struct to compare")]
        public void LayoutCheckRefusesDrift(string expected)
        {
            RepoFiles.AssertNamed(Layout.Problems(RepoFiles.DriftedHeader), expected);
        }
    }
}
