using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Quorvel.Game.Tests
{
    /// <summary>
    /// A small JSON reader for the simulator's admin replies (the journal, the
    /// fault list): objects become dictionaries, arrays lists, numbers doubles.
    /// The test assembly carries it so that it needs no JSON library in Unity.
    /// </summary>
    public static class JsonText
    {
        /// <summary>Parses a whole JSON text; throws FormatException on anything else.</summary>
        public static object Parse(string text)
        {
            int at = 0;
            object value = ReadValue(text, ref at);
            SkipSpace(text, ref at);
            if (at != text.Length)
                throw new FormatException("text after the JSON value at " + at);
            return value;
        }

        /// <summary>A JSON string literal of text, for building requests.</summary>
        public static string Quote(string text)
        {
            var quoted = new StringBuilder("\"");
            foreach (char c in text)
            {
                if (c == '"' || c == '\\')
                    quoted.Append('\\').Append(c);
                else if (c < 0x20)
                    quoted.AppendFormat(CultureInfo.InvariantCulture, "\\u{0:x4}", (int)c);
                else
                    quoted.Append(c);
            }
            return quoted.Append('"').ToString();
        }

        static void SkipSpace(string text, ref int at)
        {
            while (at < text.Length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
                ++at;
        }

        static void Expect(string text, ref int at, string word)
        {
            if (string.CompareOrdinal(text, at, word, 0, word.Length) != 0)
                throw new FormatException("expected " + word + " at " + at);
            at += word.Length;
        }

        static object ReadValue(string text, ref int at)
        {
            SkipSpace(text, ref at);
            if (at >= text.Length)
                throw new FormatException("the JSON text ends early");
            switch (text[at])
            {
                case '{': return ReadObject(text, ref at);
                case '[': return ReadArray(text, ref at);
                case '"': return ReadString(text, ref at);
                case 't': Expect(text, ref at, "true"); return true;
                case 'f': Expect(text, ref at, "false"); return false;
                case 'n': Expect(text, ref at, "null"); return null;
                default: return ReadNumber(text, ref at);
            }
        }

        static Dictionary<string, object> ReadObject(string text, ref int at)
        {
            var members = new Dictionary<string, object>();
            ++at;
            SkipSpace(text, ref at);
            if (at < text.Length && text[at] == '}')
            {
                ++at;
                return members;
            }
            while (true)
            {
                SkipSpace(text, ref at);
                string name = ReadString(text, ref at);
                SkipSpace(text, ref at);
                Expect(text, ref at, ":");
                members[name] = ReadValue(text, ref at);
                SkipSpace(text, ref at);
                if (at < text.Length && text[at] == ',')
                {
                    ++at;
                    continue;
                }
                Expect(text, ref at, "}");
                return members;
            }
        }

        static List<object> ReadArray(string text, ref int at)
        {
            var items = new List<object>();
            ++at;
            SkipSpace(text, ref at);
            if (at < text.Length && text[at] == ']')
            {
                ++at;
                return items;
            }
            while (true)
            {
                items.Add(ReadValue(text, ref at));
                SkipSpace(text, ref at);
                if (at < text.Length && text[at] == ',')
                {
                    ++at;
                    continue;
                }
                Expect(text, ref at, "]");
                return items;
            }
        }

        static string ReadString(string text, ref int at)
        {
            Expect(text, ref at, "\"");
            var value = new StringBuilder();
            while (at < text.Length && text[at] != '"')
            {
                char c = text[at++];
                if (c != '\\')
                {
                    value.Append(c);
                    continue;
                }
                if (at >= text.Length)
                    break;
                char escaped = text[at++];
                switch (escaped)
                {
                    case 'b': value.Append('\b'); break;
                    case 'f': value.Append('\f'); break;
                    case 'n': value.Append('\n'); break;
                    case 'r': value.Append('\r'); break;
                    case 't': value.Append('\t'); break;
                    case 'u':
                        if (at + 4 > text.Length)
                            throw new FormatException("a short \\u escape at " + at);
                        value.Append((char)int.Parse(text.Substring(at, 4), NumberStyles.HexNumber, CultureInfo.InvariantCulture));
                        at += 4;
                        break;
                    default: value.Append(escaped); break;
                }
            }
            Expect(text, ref at, "\"");
            return value.ToString();
        }

        static double ReadNumber(string text, ref int at)
        {
            int start = at;
            while (at < text.Length && "+-0123456789.eE".IndexOf(text[at]) >= 0)
                ++at;
            if (at == start)
                throw new FormatException("unexpected character at " + at);
            return double.Parse(text.Substring(start, at - start), NumberStyles.Float, CultureInfo.InvariantCulture);
        }
    }
}
