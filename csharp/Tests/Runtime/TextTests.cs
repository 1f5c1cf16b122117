using System.Collections.Generic;
using NUnit.Framework;

namespace Quorvel.Game.Tests
{
    /// <summary>
    /// Texts cross the boundary as UTF-8 both ways, whatever the platform's
    /// code page; a text UTF-8 cannot carry whole is refused before sending.
    /// </summary>
    [TestFixture]
    public class TextTests : StoreTest
    {
        static string StandingsReply(string displayName)
        {
            return "{\"succeeded\":true,\"data\":{\"gameId\":4201," +
                   "\"category\":{\"code\":\"high-score\",\"title\":\"High score\",\"order\":\"descending\",\"unit\":\"points\"}," +
                   "\"entries\":[{\"rank\":1,\"displayName\":" + JsonText.Quote(displayName) +
                   ",\"handle\":null,\"score\":5,\"isViewer\":false}]," +
                   "\"nextCursor\":null,\"viewer\":{\"state\":\"unranked\",\"rank\":null,\"score\":null}}}";
        }

        [TestCase("zoë")]
        [TestCase("夜明けのランタン")]
        [TestCase("rocket \U0001F680 launch")]
        public void NonAsciiTextsCrossBothWays(string text)
        {
            Result<ConductReport> sent;
            Result<Standings> received;
            Store.AddFault(RuntimePath("/rankings/high-score/standings"), status: 200, body: StandingsReply(text));
            using (var player = Ada())
            {
                sent = player.ReportPlayer(QuorvelGame.NewUuid(), "mallory", ReportReason.Other, text);
                received = player.Standings("high-score", null, 0);
            }

            Assert.IsTrue(sent.IsOk, sent.ToString());
            Assert.IsTrue(received.IsOk, received.ToString());
            Assert.AreEqual(text, received.Value.Entries[0].DisplayName);
            Assert.IsNull(received.Value.Entries[0].Handle);
            // The journal is read with a strict UTF-8 decoder: the store got
            // well-formed UTF-8 holding exactly these characters.
            var journal = Store.Journal();
            Assert.AreEqual(2, journal.Count);
            Assert.AreEqual(text, journal[0].Body("explanation"));
            Assert.IsTrue(journal[1].Fault);
        }

        // Lone surrogates cannot be written in an attribute (its strings are
        // stored as UTF-8), so the cases are named.
        static readonly Dictionary<string, string> Unsendable = new Dictionary<string, string>
        {
            ["embedded-nul"] = "before\0after",
            ["lone-high-surrogate"] = "lone \uD800 high",
            ["lone-low-surrogate"] = "lone \uDC00 low",
            ["swapped-surrogates"] = "swapped \uDE80\uD83D pair",
        };

        [TestCase("embedded-nul")]
        [TestCase("lone-high-surrogate")]
        [TestCase("lone-low-surrogate")]
        [TestCase("swapped-surrogates")]
        public void TextUtf8CannotCarryIsRefusedBeforeSending(string name)
        {
            Result<ConductReport> result;
            using (var player = Ada())
                result = player.ReportPlayer(QuorvelGame.NewUuid(), "mallory", ReportReason.Other, Unsendable[name]);

            Assert.AreEqual(ErrorCategory.InvalidRequest, result.Error, result.ToString());
            Assert.AreEqual(0, result.HttpStatus);
            Assert.IsEmpty(Store.Journal());
        }
    }
}
