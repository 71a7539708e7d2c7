// The word-list extractor: its parsing, the pattern data it builds (matched through the
// matcher itself), its record and the record's failures.
#include "qvtcat/concepts/concepts_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_subtree.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_test_support.h"
#include "zade/static_hash_string.h"

namespace {

// Gives five concepts, ids 0 to 4 in line order. "New York" and "PERSON" name themselves, while
// the bracketed lines take the name in the brackets and keep the rest as text. The empty line
// takes no id, and "[] lone" has no name between its brackets, so the whole line stays the name.
// Ids 0 and 2 share one text apart from case, which the matching tests rely on.
const char kList[] = "  New York \n\n[ORG/COMPANY] Acme Corp\n[PLACE] new york\nPERSON\n[] lone\n";

// Owns one extractor and releases it when the test body ends, also when an ASSERT leaves early.
// Copying is deleted because two holders of the same pointer would both release it.
struct Extractor {
    concepts *c;
    explicit Extractor(concepts *made) : c(made) {}
    ~Extractor() { rm_concepts(c, 0); }
    Extractor(const Extractor &) = delete;
    Extractor &operator=(const Extractor &) = delete;
};

// Passes the length along with the pointer, so a NUL inside the list still reaches the parser
// instead of ending the text.
concepts *from_text(const std::string &list)
{
    return list_to_concepts(list.data(), list.size());
}

std::vector<std::string> full_names(const concepts *c)
{
    std::vector<std::string> out;
    d_string *s = init_d_string(8);
    for (uint32_t id = 0; id < get_nb_concepts(c); id++)
        out.push_back(get_full_str_concepts(s, id, c) == 1 ? get_buff_d_string(s) : "<none>");
    free_d_string(s);
    return out;
}

using Found = std::tuple<int32_t, int32_t, std::string>;   // first byte, last byte, pattern

std::set<Found> matches(const concepts *c, const char *text)
{
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    context->longest_match = 0;
    std::set<Found> out;
    match_analyze_tx_new(result, text, get_tx_concepts(c), context, engine, nullptr);
    d_string *names = init_d_string(8);
    for (uint32_t i = 0; i < get_nb_matches_tx_result(result); i++) {
        const uint32_t n = get_full_pattern_names_tx_result(names, i, result, get_tx_concepts(c));
        const char *at = get_buff_d_string(names);
        // The n names lie one after another in the buffer, each ended by a NUL, so a step is the
        // name's length plus one.
        for (uint32_t k = 0; k < n; k++, at += strlen(at) + 1)
            out.emplace(get_char_start_tx_result(i, result), get_char_end_tx_result(i, result), at);
    }
    free_d_string(names);
    rm_tx_context(context, 0);
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
    return out;
}

// Serializes into a temporary file and returns its bytes. The position after the write is the
// record's size, so it has to be read before the rewind.
std::string written(const concepts *c)
{
    FILE *f = tmpfile();
    EXPECT_EQ(write_concepts(f, c), 1);
    std::string bytes(static_cast<size_t>(ftell(f)), '\0');
    rewind(f);
    EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    return bytes;
}

// The rewind puts the reader at the first byte. The stream is closed before the result is used, so
// an extractor that still needed its file would fail in the tests.
concepts *read_bytes(const std::string &bytes)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    concepts *c = read_concepts(f);
    fclose(f);
    return c;
}

// Four bytes with the low byte first, whatever the host's byte order: 0x7FFFFFFF becomes FF FF FF
// 7F.
std::string le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

TEST(ConceptsList, LinesNameTheirConcepts)
{
    Extractor e(from_text(kList));
    ASSERT_NE(e.c, nullptr);
    EXPECT_EQ(full_names(e.c),
              (std::vector<std::string>{"New York", "ORG/COMPANY", "PLACE", "PERSON", "[] lone"}));
    EXPECT_EQ(e.c->ref_count, 1u);
    d_string *s = init_d_string(8);
    // Id 1 was listed as ORG/COMPANY: this call gives just the last part of the path, where
    // full_names gives the whole of it.
    EXPECT_EQ(get_str_concepts(s, 1, e.c), 1);
    EXPECT_STREQ(get_buff_d_string(s), "COMPANY");
    free_d_string(s);
    // the name-to-id table and the pattern data agree with the ids
    EXPECT_EQ(get_info_static_hash_string("COMPANY", e.c->concept_ids), 1u);
    // The short name and the full path are both keys and lead to the same id.
    EXPECT_EQ(get_info_static_hash_string("ORG/COMPANY", e.c->concept_ids), 1u);
    EXPECT_EQ(get_tx_concepts(e.c)->nb_patterns, 5u);
    EXPECT_STREQ(get_pattern_name_from_id_tx_data(1, get_tx_concepts(e.c)), "COMPANY");
    EXPECT_NE(get_tokenizer_from_concepts(e.c), nullptr);
}

// Blanks of every kind around a line go, blank lines are skipped, the last line needs no
// line end, and only "[NAME] text" with a text names a concept.
TEST(ConceptsList, LinesAreTrimmedAndBracketFormsKept)
{
    // [TAG] has no text after it, so the brackets stay in the name, while [CITY] is taken off its
    // line and names the text "Paris".
    Extractor e(from_text(" New York \r\n\n\t\r\n[CITY]   Paris\n[TAG]\n  \nlast without line end"));
    ASSERT_NE(e.c, nullptr);
    EXPECT_EQ(full_names(e.c), (std::vector<std::string>{"New York", "CITY", "[TAG]", "last without line end"}));
    // The last text is 21 bytes long and starts at 17, so it ends at 37. Finding it shows that the
    // final line is complete without a line end.
    EXPECT_EQ(matches(e.c, "paris, new york; LAST WITHOUT LINE END"),
              (std::set<Found>{{0, 4, "CITY"}, {7, 14, "New York"}, {17, 37, "last without line end"}}));
}

TEST(ConceptsList, ConceptsAreFoundCaseBlindAtWordEdges)
{
    Extractor e(from_text(kList));
    ASSERT_NE(e.c, nullptr);
    // two concepts share the text "new york": one entry lists both
    EXPECT_EQ(matches(e.c, "I love new york."), (std::set<Found>{{7, 14, "New York"}, {7, 14, "PLACE"}}));
    EXPECT_EQ(matches(e.c, "ACME corp and person"),
              (std::set<Found>{{0, 8, "ORG/COMPANY"}, {14, 19, "PERSON"}}));
    // Each word here holds the letters of a listed text but not its word limits: "newyork" and
    // "acmecorp" lack the gap, and "personal" runs on after "person".
    EXPECT_EQ(matches(e.c, "newyork personal acmecorp"), (std::set<Found>{}));
}

TEST(ConceptsList, HierarchyRowsFollowThePaths)
{
    Extractor e(from_text("ORG\n[ORG/COMPANY] acme\n[ORG/GOV] senate\n[ORG/COMPANY/BANK] fed\n"));
    ASSERT_NE(e.c, nullptr);
    std::vector<std::string> seen;
    // The callback captures nothing and gets the vector through the user pointer. The expected
    // order puts children before their parent, with the starting concept last, and the names are
    // short ones: BANK, then COMPANY above it, then GOV, then ORG.
    EXPECT_EQ(walk_subtree_concepts(e.c, "ORG",
                                    [](const char *name, void *user) {
                                        static_cast<std::vector<std::string> *>(user)->push_back(name);
                                    },
                                    &seen),
              1);
    EXPECT_EQ(seen, (std::vector<std::string>{"BANK", "COMPANY", "GOV", "ORG"}));
}

TEST(ConceptsList, EmptyAndWordlessLists)
{
    // A list of blanks is not a failure: it gives a usable extractor with no concepts, and the
    // matcher must cope with its pattern data.
    Extractor none(from_text("\n  \n\t\n"));
    ASSERT_NE(none.c, nullptr);
    EXPECT_EQ(get_nb_concepts(none.c), 0u);
    EXPECT_EQ(matches(none.c, "anything"), (std::set<Found>{}));
    // a text without a word is a concept that nothing finds
    Extractor marks(from_text("!!!\nabc\n"));
    ASSERT_NE(marks.c, nullptr);
    EXPECT_EQ(get_nb_concepts(marks.c), 2u);
    EXPECT_EQ(matches(marks.c, "!!! abc"), (std::set<Found>{{4, 6, "abc"}}));
    // Here no line has a word at all, so there are concepts but nothing to match. It differs from
    // the empty list above, where the count is 0.
    Extractor wordless(from_text("!!!\n--\n"));
    ASSERT_NE(wordless.c, nullptr);
    EXPECT_EQ(get_nb_concepts(wordless.c), 2u);
    EXPECT_EQ(matches(wordless.c, "!!! --"), (std::set<Found>{}));
    // a NUL inside a line is a blank
    Extractor nul(from_text(std::string("a\0b\n", 4)));
    ASSERT_NE(nul.c, nullptr);
    // The explicit length 4 keeps the bytes behind the NUL. Built from the literal alone, the list
    // would be just "a".
    EXPECT_EQ(full_names(nul.c), (std::vector<std::string>{"a b"}));
}

TEST(ConceptsList, RecordRoundTrip)
{
    Extractor e(from_text(kList));
    ASSERT_NE(e.c, nullptr);
    const std::string bytes = written(e.c);
    // The record opens with three 32-bit values: type, version and number of concepts, here 5.
    EXPECT_EQ(bytes.substr(0, 12), le32(3254093) + le32(101) + le32(5));
    Extractor back(read_bytes(bytes));
    ASSERT_NE(back.c, nullptr);
    EXPECT_EQ(full_names(back.c), full_names(e.c));
    EXPECT_EQ(matches(back.c, "I love new york."), matches(e.c, "I love new york."));
    // Writing the extractor that was read back must give the same bytes, so nothing the format
    // holds is lost or reordered on the way.
    EXPECT_EQ(written(back.c), bytes);
}

TEST(ConceptsList, LoadTakesAListOrAStandAloneFile)
{
    qv_test::ScratchDir dir;
    Extractor listed(load_concepts(dir.write("list", kList).c_str()));
    ASSERT_NE(listed.c, nullptr);
    EXPECT_EQ(get_nb_concepts(listed.c), 5u);
    // A stand-alone file has two more 32-bit values before the record. The second repeats the type
    // with which the record itself begins.
    Extractor stored(load_concepts(dir.write("stored", le32(1) + le32(3254093) + written(listed.c)).c_str()));
    ASSERT_NE(stored.c, nullptr);
    EXPECT_EQ(full_names(stored.c), full_names(listed.c));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_concepts(dir.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last().find(dir.at("missing") + ": cannot open file\n") != std::string::npos, true);
    EXPECT_EQ(load_concepts(nullptr), nullptr);
}

TEST(ConceptsList, DamagedRecordsAreRefused)
{
    Extractor e(from_text("new york\n[B] acme\n"));
    ASSERT_NE(e.c, nullptr);
    const std::string good = written(e.c);
    const std::string head = le32(3254093) + le32(101);
    // After the 12-byte head, each concept is a name length, the name, a text length and the text.
    // The first name therefore starts at byte 16, and the cut at 16 + 3 leaves three bytes of "new
    // york". The lengths and counts past the end must be refused as truncated, not believed.
    const struct {
        const char *what;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"empty", "", "Truncated concepts record"},
        {"type only", good.substr(0, 4), "Truncated concepts record"},
        {"no count", head, "Truncated concepts record"},
        {"count past the end", head + le32(1000), "Truncated concepts record"},
        {"cut in a name", good.substr(0, 16 + 3), "Truncated concepts record"},
        {"cut in the last text", good.substr(0, good.size() - 1), "Truncated concepts record"},
        {"name length past the end", head + le32(1) + le32(0x7FFFFFFF) + le32(0), "Truncated concepts record"},
        {"other type", le32(39287383) + good.substr(4), "Incorrect file type (39287383)\n"},
        {"other version", le32(3254093) + le32(8) + good.substr(8), "Unknown version (8)\n"},
        {"empty text", head + le32(1) + le32(1) + "A" + le32(0), "Corrupt concepts record\n"},
        {"empty name", head + le32(1) + le32(0) + le32(1) + "a", "Corrupt concepts record\n"},
        {"NUL in a text", head + le32(1) + le32(1) + "A" + le32(3) + std::string("a\0b", 3),
         "Corrupt concepts record\n"},
    };
    for (const auto &k : cases) {
        // A new recorder for each case, so a message from an earlier one cannot satisfy the check.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(k.bytes), nullptr) << k.what;
        EXPECT_TRUE(errors.any_contains(k.message)) << k.what << ": " << errors.last();
    }
    EXPECT_EQ(read_concepts(nullptr), nullptr);
}

TEST(ConceptsList, WriterReportsEveryFailedWrite)
{
    Extractor e(from_text(kList));
    ASSERT_NE(e.c, nullptr);
    const std::string good = written(e.c);
    // Fails the first write call, then the second, and so on. The loop needs no upper limit: once
    // the number exceeds the calls the writer makes, no fault occurs, and that run must succeed
    // with the full record.
    for (uint64_t call = 1;; call++) {
        qv_test::FailingStream stream({.fail_call = call});
        const int ok = write_concepts(stream.file(), e.c);
        if (!stream.faulted()) {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(stream.bytes(), good);
            break;
        }
        EXPECT_EQ(ok, 0) << "write call " << call;
    }
    // Ten bytes do not even hold the 12-byte head.
    qv_test::FailingStream budget({.byte_budget = 10});
    EXPECT_EQ(write_concepts(budget.file(), e.c), 0);
    EXPECT_EQ(write_concepts(nullptr, e.c), 0);
}

TEST(ConceptsList, ExtractorsOfOtherMakeAreNotWritten)
{
    // the format holds lists only: an extractor without texts is refused, not half written
    concepts *c = init_concepts();
    // Filled by hand with one named concept and no text, a state that the list parser does not
    // produce.
    c->nb_concepts = 1;
    c->names = strdup_d_string("X");
    c->name_offsets = init_dl_tab(1);
    FILE *f = tmpfile();
    EXPECT_EQ(write_concepts(f, c), 0);
    fclose(f);
    rm_concepts(c, 0);
}

TEST(ConceptsList, NoMemoryGivesNullAndLeaksNothing)
{
    qv_test::ErrorRecorder errors;   // pooled regions of the classifier build also raise an error
    // The first function builds an extractor under simulated allocation failures, the second
    // releases one that was built.
    qv_test::run_sampled_fault_loop([] { return from_text(kList); }, [](concepts *c) { rm_concepts(c, 0); });
}

}  // namespace
