using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using NUnit.Framework;

namespace Quorvel.Game.RepoChecks
{
    /// <summary>
    /// Every export and every public struct of the header has its one
    /// counterpart in the binding, and the binding declares nothing the
    /// header lacks.
    /// </summary>
    public static class Coverage
    {
        // How each C field type is declared in C#; any pointer is IntPtr, a
        // struct by value is the C# struct of its name.
        static readonly Dictionary<string, Type> FieldTypes = new Dictionary<string, Type>
        {
            { "int", typeof(int) },
            { "int64_t", typeof(long) },
            { "uint64_t", typeof(ulong) },
            { "size_t", typeof(UIntPtr) },
            { "qg_cancel_fn", typeof(IntPtr) },
        };

        public static IList<string> ExportProblems(CHeader header)
        {
            var problems = new List<string>();
            var imports = NativeBinding.Imports();
            string library = NativeBinding.LibraryName;
            foreach (string export in header.Exports.Distinct())
            {
                var named = imports.Where(i => i.Key.Name == export).ToList();
                if (named.Count == 0)
                    problems.Add("export " + export + " has no [DllImport] method in NativeMethods");
                else if (named.Count > 1)
                    problems.Add("export " + export + " is declared " + named.Count + " times in NativeMethods");
            }
            foreach (var import in imports)
            {
                string name = import.Key.Name;
                DllImportAttribute attribute = import.Value;
                if (!header.Exports.Contains(name))
                    problems.Add("NativeMethods." + name + " imports an export the header lacks");
                if (attribute == null)
                {
                    problems.Add("NativeMethods." + name + ": no DllImport attribute readable");
                    continue;
                }
                string entry = string.IsNullOrEmpty(attribute.EntryPoint) ? name : attribute.EntryPoint;
                if (entry != name)
                    problems.Add("NativeMethods." + name + ": EntryPoint is " + entry);
                if (attribute.Value != library)
                    problems.Add("NativeMethods." + name + ": imported from \"" + attribute.Value + "\", not \"" + library + "\"");
                if (attribute.CallingConvention != CallingConvention.Cdecl)
                    problems.Add("NativeMethods." + name + ": calling convention " + attribute.CallingConvention + ", not Cdecl");
            }
            return problems;
        }

        public static IList<string> StructProblems(CHeader header)
        {
            var problems = new List<string>();
            foreach (CStruct c in header.Structs)
            {
                Type type = NativeBinding.Struct(c.Name);
                if (type == null)
                {
                    problems.Add("struct " + c.Name + " has no C# struct " + NativeBinding.Namespace + "." + c.Name);
                    continue;
                }
                if (!type.IsLayoutSequential)
                    problems.Add("struct " + c.Name + ": the C# struct is not LayoutKind.Sequential");
                IList<FieldInfo> fields = NativeBinding.Fields(type);
                var csNames = fields.Select(f => f.Name).ToList();
                var cNames = c.Fields.Select(f => f.Name).ToList();
                foreach (string name in cNames.Except(csNames))
                    problems.Add(c.Name + "." + name + " is missing from the C# struct");
                foreach (string name in csNames.Except(cNames))
                    problems.Add(c.Name + "." + name + " of the C# struct is not in the header");
                var common = cNames.Intersect(csNames).ToList();
                if (!common.SequenceEqual(csNames.Intersect(cNames)))
                    problems.Add(c.Name + ": fields in another order than the header's (" + string.Join(", ", cNames) + ")");
                foreach (CField field in c.Fields.Where(f => csNames.Contains(f.Name)))
                {
                    Type actual = fields.First(f => f.Name == field.Name).FieldType;
                    Type expected = ExpectedType(field.Type);
                    if (expected == null)
                        problems.Add(c.Name + "." + field.Name + ": no C# type known for C type " + field.Type);
                    else if (actual != expected)
                        problems.Add(c.Name + "." + field.Name + ": C type " + field.Type + " wants " +
                                     expected.Name + ", the C# struct has " + actual.Name);
                }
            }
            return problems;
        }

        static Type ExpectedType(string cType)
        {
            if (cType.Contains("*")) return typeof(IntPtr);
            Type type;
            if (FieldTypes.TryGetValue(cType, out type)) return type;
            return NativeBinding.Struct(cType);
        }
    }

    [TestFixture]
    public class ExportCoverage
    {
        [Test]
        public void HeaderReadsAsPlausible()
        {
            CHeader header = RepoFiles.Header;
            // Far fewer than the header holds means the reader lost track, not that they went.
            Assert.That(header.Exports.Count, Is.GreaterThanOrEqualTo(60), "exports read");
            Assert.That(header.Structs.Count, Is.GreaterThanOrEqualTo(20), "structs read");
            Assert.That(header.Exports, Has.Member("qg_result_free"));
            Assert.That(header.Exports, Has.Member("qg_session_sign_out"));
            CStruct tokens = header.Structs.Single(s => s.Name == "qg_tokens");
            Assert.AreEqual("access_token refresh_token expires_in", string.Join(" ", tokens.Fields.Select(f => f.Name)));
        }

        [Test]
        public void EveryExportHasOneImport()
        {
            RepoFiles.AssertNone(Coverage.ExportProblems(RepoFiles.Header));
        }

        [Test]
        public void EveryStructHasTheSameFields()
        {
            RepoFiles.AssertNone(Coverage.StructProblems(RepoFiles.Header));
        }

        // The fixture header adds an export, a struct and a field the binding
        // lacks and leaves out the rest: each must be named.
        [TestCase("export qg_fixture_extra has no [DllImport] method")]
        [TestCase("NativeMethods.qg_version imports an export the header lacks")]
        public void ExportCheckRefusesDrift(string expected)
        {
            RepoFiles.AssertNamed(Coverage.ExportProblems(RepoFiles.DriftedHeader), expected);
        }

        [TestCase("struct qg_fixture_record has no C# struct")]
        [TestCase("qg_tokens.fixture_extra is missing from the C# struct")]
        [TestCase("qg_award.unlocked_at_utc: C type int wants Int32, the C# struct has IntPtr")]
        public void StructCheckRefusesDrift(string expected)
        {
            RepoFiles.AssertNamed(Coverage.StructProblems(RepoFiles.DriftedHeader), expected);
        }
    }
}
