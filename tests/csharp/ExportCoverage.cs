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

        // How each C parameter or return type is declared in C#: a field's
        // types, and those only a function has.
        static readonly Dictionary<string, Type> ScalarTypes = FieldTypes.Concat(new Dictionary<string, Type>
        {
            { "qg_error", typeof(int) },
            { "qg_call_id", typeof(ulong) },
            { "void*", typeof(IntPtr) },
            { "void", typeof(void) },
        }).ToDictionary(pair => pair.Key, pair => pair.Value);

        /// <summary>
        /// Each import's return and parameter types against the export's: a
        /// scalar of the same width, a text as byte[] (or IntPtr coming out), a
        /// struct by reference or as an array of one, an opaque object as its
        /// own handle type (qg_player* as PlayerHandle) or IntPtr, an
        /// out-parameter as out.
        /// </summary>
        public static IList<string> SignatureProblems(CHeader header)
        {
            var problems = new List<string>();
            var imports = NativeBinding.Imports();
            foreach (CFunction function in header.Functions)
            {
                var named = imports.Where(i => i.Key.Name == function.Name).ToList();
                if (named.Count != 1)
                    continue;  // ExportProblems names it
                MethodInfo method = named[0].Key;
                if (!Fits(function.ReturnType, method.ReturnType, false))
                    problems.Add(function.Name + " returns " + function.ReturnType + ", the import " + method.ReturnType.Name);
                ParameterInfo[] parameters = method.GetParameters();
                if (parameters.Length != function.Parameters.Count)
                {
                    problems.Add(function.Name + " takes " + function.Parameters.Count + " parameters, the import " + parameters.Length);
                    continue;
                }
                for (int i = 0; i < parameters.Length; ++i)
                {
                    CField c = function.Parameters[i];
                    if (!Fits(c.Type, parameters[i].ParameterType, true))
                        problems.Add(function.Name + " parameter " + (i + 1) + " (" + c.Name + ") is " + c.Type + ", the import's " +
                                     parameters[i].ParameterType.Name);
                }
            }
            return problems;
        }

        static bool Fits(string cType, Type cs, bool parameter)
        {
            string type = cType.StartsWith("const ") ? cType.Substring(6) : cType;
            if (type.StartsWith("struct ")) type = type.Substring(7);
            Type scalar;
            if (ScalarTypes.TryGetValue(type, out scalar))
                return cs == scalar;
            if (!type.EndsWith("*"))
                return false;
            string pointee = type.Substring(0, type.Length - 1);
            if (pointee == "char")
                return parameter ? cs == typeof(byte[]) : cs == typeof(IntPtr);
            if (!parameter)
                return cs == typeof(IntPtr);
            if (pointee.EndsWith("*"))  // an object made for the caller
                return cs.IsByRef && Opaque(pointee.Substring(0, pointee.Length - 1), cs.GetElementType());
            if (ScalarTypes.TryGetValue(pointee, out scalar))  // a count or an id coming out
                return cs.IsByRef && cs.GetElementType() == scalar;
            Type structure = NativeBinding.Struct(pointee);
            if (structure != null)
                return (cs.IsByRef && cs.GetElementType() == structure) || (cs.IsArray && cs.GetElementType() == structure);
            return Opaque(pointee, cs);
        }

        // qg_result and the like stay IntPtr; every other object has its handle type, named after it.
        static bool Opaque(string cName, Type cs)
        {
            if (cs == typeof(IntPtr))
                return true;
            string handle = string.Concat(cName.Substring(3).Split('_').Select(w => char.ToUpperInvariant(w[0]) + w.Substring(1))) + "Handle";
            return typeof(SafeHandle).IsAssignableFrom(cs) && cs.Name == handle;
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
        public void EveryImportHasTheExportsTypes()
        {
            RepoFiles.AssertNone(Coverage.SignatureProblems(RepoFiles.Header));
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

        // The fixture's declarations of exports the binding has, each changed the way a slip would.
        [TestCase("qg_player_read_start returns int, the import UInt64")]
        [TestCase("qg_queue_run parameter 2 (timeout_ms) is int64_t, the import's Int32")]
        [TestCase("qg_queue_cancel parameter 1 (queue) is qg_session*, the import's QueueHandle")]
        [TestCase("qg_queue_next takes 1 parameters, the import 2")]
        [TestCase("qg_queue_set_retry parameter 2 (policy) is const qg_call_options*, the import's qg_retry_policy[]")]
        public void SignatureCheckRefusesDrift(string expected)
        {
            RepoFiles.AssertNamed(Coverage.SignatureProblems(RepoFiles.DriftedHeader), expected);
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
