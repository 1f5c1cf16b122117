using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text.RegularExpressions;

namespace Quorvel.Game.RepoChecks
{
    /// <summary>A field of a C struct: its declared type and name.</summary>
    public sealed class CField
    {
        public CField(string type, string name) { Type = type; Name = name; }
        public string Type { get; }
        public string Name { get; }
    }

    /// <summary>An export: its return type, name and parameters (types written as fields are).</summary>
    public sealed class CFunction
    {
        public CFunction(string returnType, string name, IList<CField> parameters)
        {
            ReturnType = returnType;
            Name = name;
            Parameters = parameters;
        }
        public string ReturnType { get; }
        public string Name { get; }
        public IList<CField> Parameters { get; }
    }

    /// <summary>A <c>typedef struct X { ... } X;</c> of the header.</summary>
    public sealed class CStruct
    {
        public CStruct(string name, IList<CField> fields) { Name = name; Fields = fields; }
        public string Name { get; }
        public IList<CField> Fields { get; }
    }

    /// <summary>
    /// The exports and the public structs of a header written as
    /// include/quorvel_game.h is: one declaration a statement, no macros
    /// inside declarations, no arrays or inline function pointers in structs.
    /// Regular expressions suffice for that; anything they cannot read is an
    /// error rather than something skipped.
    /// </summary>
    public sealed class CHeader
    {
        static readonly Regex Comments = new Regex(@"/\*.*?\*/|//[^\n]*", RegexOptions.Singleline);
        static readonly Regex Directives = new Regex(@"^[ \t]*#[^\n]*(\\\n[^\n]*)*", RegexOptions.Multiline);
        static readonly Regex Export = new Regex(@"\bQG_API\b[^;{}]*?\bQG_CALL\s+(\w+)\s*\(");
        static readonly Regex Function = new Regex(@"\bQG_API\s+(?<ret>[^;{}]*?)\s*\bQG_CALL\s+(?<name>\w+)\s*\((?<params>[^()]*)\)\s*;");
        static readonly Regex Struct = new Regex(@"\btypedef\s+struct\s+(\w+)\s*\{([^{}]*)\}\s*(\w+)\s*;");
        static readonly Regex Field = new Regex(@"^(?<type>[A-Za-z_][\w\s\*]*?[\s\*])(?<name>[A-Za-z_]\w*)$");

        public IList<string> Exports { get; }
        public IList<CFunction> Functions { get; }
        public IList<CStruct> Structs { get; }
        public string Path { get; }

        CHeader(string path, IList<string> exports, IList<CFunction> functions, IList<CStruct> structs)
        {
            Path = path;
            Exports = exports;
            Functions = functions;
            Structs = structs;
        }

        public static CHeader Read(string path)
        {
            string text = Directives.Replace(Comments.Replace(File.ReadAllText(path), " "), " ");
            var exports = Export.Matches(text).Cast<Match>().Select(m => m.Groups[1].Value).ToList();
            var structs = new List<CStruct>();
            foreach (Match m in Struct.Matches(text))
            {
                string name = m.Groups[1].Value;
                if (m.Groups[3].Value != name)
                    throw new FormatException(path + ": struct " + name + " is typedef'd as " + m.Groups[3].Value);
                structs.Add(new CStruct(name, ParseFields(path, name, m.Groups[2].Value)));
            }
            var functions = new List<CFunction>();
            foreach (Match m in Function.Matches(text))
            {
                string name = m.Groups["name"].Value;
                string parameters = m.Groups["params"].Value.Trim();
                IList<CField> read = parameters == "void" ? new List<CField>()
                                   : ParseDeclarations(path, name, parameters.Split(','));
                functions.Add(new CFunction(Regex.Replace(m.Groups["ret"].Value.Trim(), @"\s*\*\s*", "*"), name, read));
            }
            if (functions.Count != exports.Count)
                throw new FormatException(path + ": " + exports.Count + " exports but " + functions.Count + " declarations read whole");
            return new CHeader(path, exports, functions, structs);
        }

        static IList<CField> ParseFields(string path, string structName, string body)
        {
            return ParseDeclarations(path, structName, body.Split(';'));
        }

        static IList<CField> ParseDeclarations(string path, string structName, IEnumerable<string> declarations)
        {
            var fields = new List<CField>();
            foreach (string raw in declarations)
            {
                string declaration = Regex.Replace(raw, @"\s+", " ").Trim();
                if (declaration.Length == 0) continue;
                Match m = Field.Match(declaration);
                if (!m.Success || declaration.Contains(","))
                    throw new FormatException(path + ": cannot read field \"" + declaration + "\" of " + structName);
                string type = Regex.Replace(m.Groups["type"].Value, @"\s*\*\s*", "*").Trim();
                fields.Add(new CField(type, m.Groups["name"].Value));
            }
            return fields;
        }
    }
}
