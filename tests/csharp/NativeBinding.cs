using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Quorvel.Game.RepoChecks
{
    /// <summary>What the binding declares of the native library, read by reflection.</summary>
    public static class NativeBinding
    {
        public const string Namespace = "Quorvel.Game.Native";
        const BindingFlags Statics = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;
        const BindingFlags Instance = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;

        public static Assembly Assembly
        {
            get { return typeof(Quorvel.Game.QuorvelGame).Assembly; }
        }

        public static Type NativeMethods
        {
            get
            {
                Type type = Assembly.GetType(Namespace + ".NativeMethods");
                if (type == null) throw new InvalidOperationException(Namespace + ".NativeMethods is missing");
                return type;
            }
        }

        /// <summary>The library name every import must use (NativeMethods.Library).</summary>
        public static string LibraryName
        {
            get
            {
                FieldInfo field = NativeMethods.GetField("Library", Statics);
                if (field == null) throw new InvalidOperationException("NativeMethods.Library is missing");
                return (string)field.GetRawConstantValue();
            }
        }

        /// <summary>Every platform-invoke method of NativeMethods, with its import attribute.</summary>
        public static IList<KeyValuePair<MethodInfo, DllImportAttribute>> Imports()
        {
            var imports = new List<KeyValuePair<MethodInfo, DllImportAttribute>>();
            foreach (MethodInfo method in NativeMethods.GetMethods(Statics))
            {
                if ((method.Attributes & MethodAttributes.PinvokeImpl) == 0) continue;
                var attribute = (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false)
                    .FirstOrDefault();
                imports.Add(new KeyValuePair<MethodInfo, DllImportAttribute>(method, attribute));
            }
            return imports;
        }

        /// <summary>The C# struct standing for a C struct, or null.</summary>
        public static Type Struct(string name)
        {
            Type type = Assembly.GetType(Namespace + "." + name);
            return type != null && type.IsValueType ? type : null;
        }

        /// <summary>Instance fields in declaration order (the order Sequential layout follows).</summary>
        public static IList<FieldInfo> Fields(Type type)
        {
            return type.GetFields(Instance).OrderBy(f => f.MetadataToken).ToList();
        }
    }
}
