// Tagged document output: the header by format, the top-tag block with its type chaining and
// callbacks, the inline pass (first occurrence, possessive, formatting tags, zones,
// disable-ticker regions), the older form, and warm calls allocating nothing.
#include "qvtcat/concepts/concepts_tagged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvtcat/concepts/concepts_text.h"
#include "qvtcat/tests/concepts_filled_result.h"
#include "qvtest/qv_test_support.h"

namespace {

using concepts_filled::filled;

// One text buffer serves successive runs of a test, so a later run starts with the earlier output
// still in it. A test that runs twice therefore also checks that the old text is replaced.
struct output {
    d_string *text = init_d_string(64);
    ~output() { free_d_string(text); }
    // The string is built up to last_c_d_string instead of the first zero byte, so a zero written
    // into the middle of the output would show up in the comparison.
    std::string run(filled &f, const std::string &document, uint32_t *nb_names = nullptr)
    {
        const uint32_t n = text_process_concepts_result(text, document.c_str(), &f.extractor, &f.options, &f.engine,
                                                        &f.result);
        if (nb_names != nullptr)
            *nb_names = n;
        return std::string(get_buff_d_string(text), last_c_d_string(text));
    }
    // Same contract as run, for the older form, whose output has no line feed before the first top
    // tag.
    std::string run_old(filled &f, const std::string &document, uint32_t *nb_names = nullptr)
    {
        const uint32_t n = text_process_concepts_result_old(text, document.c_str(), &f.extractor, &f.options,
                                                            &f.engine, &f.result);
        if (nb_names != nullptr)
            *nb_names = n;
        return std::string(get_buff_d_string(text), last_c_d_string(text));
    }
};

TEST(ConceptsTagged, SecondOccurrenceIsPlainTextAndItsTopTagWrittenOnce)
{
    filled f({"CITY"});
    const std::string doc = "Paris and Paris.";
    // A span is a type index, the first and last character offsets, both inclusive, and the
    // information. The second Paris follows ten characters, so it is 10 to 14.
    f.set(doc, {{0, 0, 4, ""}, {0, 10, 14, ""}});
    output out;
    uint32_t names = 0;
    EXPECT_EQ(out.run(f, doc, &names), "\n<CITY>Paris</CITY>\n<CITY>Paris</CITY> and Paris.");
    // The count is of top tags written, not of occurrences: two matches, one name.
    EXPECT_EQ(names, 1u);
}

TEST(ConceptsTagged, InformationIsTheTopValueAndTheInlineKey)
{
    filled f({"CITY"});
    const std::string doc = "Paris, paris";
    // The two spellings differ, but both carry FR. The inline pass compares the information when
    // there is one, so the second counts as a repeat and stays plain.
    f.set(doc, {{0, 0, 4, "FR"}, {0, 7, 11, "FR"}});
    output out;
    EXPECT_EQ(out.run(f, doc), "\n<CITY>FR</CITY>\n<CITY>Paris</CITY>, paris");
}

// The block brings its own opening line feed. Where the document already has one at the insertion
// point, as in "<body>\nParis", the two become one and no blank line appears.
TEST(ConceptsTagged, HeadersByFormat)
{
    struct header_case {
        uint32_t format;
        std::string document;
        uint32_t start;
        std::string expected;
    };
    const std::vector<header_case> cases = {
        // a line feed at the very start is not repeated
        {0, "\nParis", 1, "\n<CITY>Paris</CITY>\n<CITY>Paris</CITY>"},
        {0, "Paris", 0, "\n<CITY>Paris</CITY>\n<CITY>Paris</CITY>"},
        // the carriage return after the html tag is kept, its line feed replaced
        {1, "<html>\r\n<p>Paris</p></html>", 11, "<html>\r\n<CITY>Paris</CITY>\n<p><CITY>Paris</CITY></p></html>"},
        {1, "<HTML lang=en>Paris", 14, "<HTML lang=en>\n<CITY>Paris</CITY>\n<CITY>Paris</CITY>"},
        // no html tag: after the first ">"
        {1, "<body>\nParis</body>", 7, "<body>\n<CITY>Paris</CITY>\n<CITY>Paris</CITY></body>"},
        // an XML declaration: after the second tag
        {2, "<?xml v?><doc>Paris</doc>", 14, "<?xml v?><doc>\n<CITY>Paris</CITY>\n<CITY>Paris</CITY></doc>"},
        {2, "<xml>Paris", 5, "<xml>\n<CITY>Paris</CITY>\n<CITY>Paris</CITY>"},
        // any other format without a tag: the start
        {7, "Paris", 0, "\n<CITY>Paris</CITY>\n<CITY>Paris</CITY>"},
    };
    for (const header_case &c : cases) {
        SCOPED_TRACE(c.document);
        filled f({"CITY"});
        f.options.format = c.format;
        // Each document holds "Paris" at c.start, and five letters with an inclusive end give
        // c.start + 4.
        f.set(c.document, {{0, c.start, c.start + 4, ""}});
        output out;
        EXPECT_EQ(out.run(f, c.document), c.expected);
    }
}

TEST(ConceptsTagged, PossessiveGoesInsideTheInlineTag)
{
    filled f({"CITY"});
    const std::string doc = "Paris's mayor and Rome' here";
    // The spans stop before the apostrophes: Rome is 18 to 21 and its apostrophe is at 22. The
    // inline pass has to look past the end of the match to take in "'s" or a lone "'", while the
    // top values keep the bare names, joined by "; " because they share a type.
    f.set(doc, {{0, 0, 4, ""}, {0, 18, 21, ""}});
    output out;
    EXPECT_EQ(out.run(f, doc), "\n<CITY>Paris; Rome</CITY>\n<CITY>Paris's</CITY> mayor and <CITY>Rome'</CITY> here");
}

TEST(ConceptsTagged, RegisteredFormattingTagIsTaggedAsAWhole)
{
    filled f({"CITY"});
    const std::string doc = "see <b>Paris</b> now, <i>Rome</i>";
    f.set(doc, {{0, 7, 11, ""}, {0, 25, 28, ""}});
    f.options.use_formatting_tags = 1;
    // Only b is registered, so the CITY tag goes around the whole b element but inside the i
    // element.
    f.options.formatting_tags = f.table({"b"});
    output out;
    EXPECT_EQ(out.run(f, doc),
              "\n<CITY>Paris; Rome</CITY>\nsee <CITY><b>Paris</b></CITY> now, <i><CITY>Rome</CITY></i>");
    // an element left untagged keeps its start and end tags
    const std::string again = "<p><b>Paris</b> and <b>Paris</b>.";
    // Paris was already tagged in the previous run, yet its first occurrence here is tagged again:
    // the record of names seen lasts for one call only.
    f.set(again, {{0, 6, 10, ""}, {0, 23, 27, ""}});
    EXPECT_EQ(out.run(f, again), "\n<CITY>Paris</CITY>\n<p><CITY><b>Paris</b></CITY> and <b>Paris</b>.");
}

TEST(ConceptsTagged, PersonPolarityFeedsThePersonTopTags)
{
    filled f({"pqd_per_pol"});
    const std::string doc = "Smith spoke";
    // One concept yields three top tags. The type itself keeps "a|b|c", while pqd_per and
    // pqd_per_all receive "a|b", without the last field. The chained types appear in the top block
    // and in the count, but the inline tag uses the original type alone.
    f.set(doc, {{0, 0, 4, "a|b|c"}});
    output out;
    uint32_t names = 0;
    EXPECT_EQ(out.run(f, doc, &names),
              "\n<pqd_per_pol>a|b|c</pqd_per_pol>\n<pqd_per>a|b</pqd_per>\n<pqd_per_all>a|b</pqd_per_all>\n"
              "<pqd_per_pol>Smith</pqd_per_pol> spoke");
    EXPECT_EQ(names, 3u);
}

TEST(ConceptsTagged, TopTagsRenamedAndSelectedByType)
{
    filled f({"CITY", "ORG"});
    const std::string doc = "Paris ACME";
    f.set(doc, {{0, 0, 4, ""}, {1, 6, 9, ""}});
    // With the flag at 0 only types in meta_top_concepts reach the top block. ORG is absent from
    // it but is still tagged inline, as the two selections are separate.
    f.options.meta_top_all = 0;
    f.options.meta_top_concepts = f.table({"CITY"});
    f.options.map_meta_top = 1;
    f.options.meta_top_map = f.table({}, 0, 1);
    // The renaming applies to the top block only: PLACE is written there, and the inline tag
    // remains CITY.
    add_string_elt_hash_string(f.options.meta_top_map, "CITY", "PLACE");
    output out;
    EXPECT_EQ(out.run(f, doc), "\n<PLACE>Paris</PLACE>\n<CITY>Paris</CITY> <ORG>ACME</ORG>");
}

// The concepts in the test using this have empty information, yet Paris and Rome are printed from
// info: the matched string is handed over in its place.
void top_with_line_feed(d_string *out, const char *, const char *, const char *info, uint32_t, int, uint32_t,
                        const char *, const char *, const char *, uint64_t)
{
    sprintf_d_string(out, "%s\n", info);
}

// What this writes replaces the whole inline tag, markup included. The offsets it receives are the
// inclusive ones of the match, 11-14 for ACME.
void inline_with_data(d_string *out, const char *type, const char *text, const char *, uint32_t, uint32_t start,
                      uint32_t end, int, uint32_t, const char *, const char *, const char *, uint64_t user_data)
{
    sprintf_d_string(out, "[%s:%s:%u-%u:%d]", type, text, start, end, static_cast<int>(user_data));
}

// Leaving the buffer empty drops the type from the top block altogether, with no empty pair of
// tags.
void empty_top(d_string *out, const char *, const char *, const char *, uint32_t, int, uint32_t, const char *,
               const char *, const char *, uint64_t)
{
    clear_d_string(out);
}

TEST(ConceptsTagged, CallbacksChooseTheTags)
{
    filled f({"CITY", "ORG"});
    const std::string doc = "Paris Rome ACME";
    f.set(doc, {{0, 0, 4, ""}, {0, 6, 9, ""}, {1, 11, 14, ""}});
    // The default serves types that have no entry in callback_names, here CITY. Its inline tags
    // keep the standard form because only the top default is set.
    f.options.default_top_callback = top_with_line_feed;
    f.options.user_data = 7;
    // ORG has its own slot: an inline callback and a top callback giving nothing
    f.options.callback_names = f.table({"ORG"}, 0);
    f.options.inline_callbacks = init_dp_tab(1);
    f.options.top_callbacks = init_dp_tab(1);
    // The table stores untyped pointers, so the compiler can't check the signature. A function put
    // here must match the parameter list of its callback kind exactly, and inline and top
    // callbacks differ.
    call_set_at_dp_tab(f.options.inline_callbacks, 0, reinterpret_cast<void *>(inline_with_data));
    call_set_at_dp_tab(f.options.top_callbacks, 0, reinterpret_cast<void *>(empty_top));
    output out;
    // a text ending in a line feed is appended without "; " and opens with a line feed
    EXPECT_EQ(out.run(f, doc), "\n<CITY>\nParis\nRome\n</CITY>\n<CITY>Paris</CITY> <CITY>Rome</CITY> [ORG:ACME:11-14:7]");
    free_dp_tab(f.options.inline_callbacks);
    free_dp_tab(f.options.top_callbacks);
}

// Returning 0 forbids the tag, and returning 1 makes the text left in out the information. The
// condition arrives whole, with its "__COND:" prefix.
int refuse_rome(d_string *out, const char *, const char *string, const char *info, uint32_t, uint32_t, uint32_t,
                const char *, uint64_t)
{
    EXPECT_STREQ(info, "__COND:x");
    if (strcmp(string, "Rome") == 0)
        return 0;
    strcpy_d_string(out, "capital");
    return 1;
}

TEST(ConceptsTagged, ConditionDecidesTheInformationOrForbidsTheTag)
{
    filled f({"CITY"});
    const std::string doc = "Paris Rome";
    f.set(doc, {{0, 0, 4, "__COND:x"}, {0, 6, 9, "__COND:x"}});
    f.options.conditional_callback = refuse_rome;
    output out;
    // The answer holds for both passes: Rome is missing from the top block and untagged inline.
    // "capital" replaces only the top value, and the document's own word stays between the inline
    // tags.
    EXPECT_EQ(out.run(f, doc), "\n<CITY>capital</CITY>\n<CITY>Paris</CITY> Rome");
    // without a callback the condition fails: nothing tagged, the strings still written
    f.options.conditional_callback = nullptr;
    // The opening line feed is written even when the top block has no tags.
    EXPECT_EQ(out.run(f, doc), "\nParis Rome");
}

TEST(ConceptsTagged, OverlappingConceptAfterATagIsNotTaggedAndNotRepeated)
{
    filled f({"CITY", "STATE"});
    const std::string doc = "New York City";
    // The spans share offsets 4 to 7. After the CITY tag the output has reached offset 7, so only
    // " City" remains to be written. The top block isn't affected by the overlap and lists both.
    f.set(doc, {{0, 0, 7, ""}, {1, 4, 12, ""}});
    output out;
    // the second concept's string continues past the part already written
    EXPECT_EQ(out.run(f, doc), "\n<CITY>New York</CITY>\n<STATE>York City</STATE>\n<CITY>New York</CITY> City");
}

// A concept nested in a tagged one, then one starting inside the tagged span: the text already
// written is neither tagged again nor repeated.
TEST(ConceptsTagged, ConceptStartingInsideAnEarlierTagIsNotRepeated)
{
    filled f({"CITY", "ORG"});
    const std::string doc = "d cddaacccdcdb";
    // The tag covers 2 to 6. The nested concept ends at 4 and must not move the writing position
    // back, and the last one starts at 6, on the final tagged character. Plain text therefore
    // resumes at 7 with "cccdcdb".
    f.set(doc, {{0, 2, 6, ""}, {1, 3, 4, "x"}, {0, 6, 8, ""}});
    output out;
    EXPECT_EQ(out.run(f, doc), "\n<CITY>cddaa; acc</CITY>\n<ORG>x</ORG>\nd <CITY>cddaa</CITY>cccdcdb");
    // concepts at the start, each followed by one starting there too: none of them consumed the
    // document, so the text after the tag is all written
    const std::string same_start = "bdadbcda";
    // The first span ends at 4 and is the only one tagged. Others reach 5 and 6, but text resumes
    // at 5, giving "cda"; moving on to the furthest end would lose characters.
    f.set(same_start, {{0, 0, 4, ""}, {1, 0, 5, ""}, {0, 0, 1, ""}, {1, 3, 6, ""}, {0, 3, 5, ""}});
    EXPECT_EQ(out.run(f, same_start),
              "\n<CITY>bdadb; bd; dbc</CITY>\n<ORG>bdadbc; dbcd</ORG>\n<CITY>bdadb</CITY>cda");
}

// Whatever the spans (in text order, strings as in the document), among formatting elements
// and possessives, taking the inline tags out gives the document back: nothing is lost or
// written twice.
TEST(ConceptsTagged, InlinePassKeepsTheDocumentOverAnySpans)
{
    // A fixed seed and a local generator give the same documents and spans on each run, so a
    // failing round can be repeated.
    uint32_t seed = 12345;
    // Returns 0 to n - 1, so n must not be 0. The multiplication wraps, which is well defined for
    // unsigned values, and the upper half is used because the low bits of such a generator repeat
    // quickly.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 800; round++) {
        filled f({"CITY", "ORG"});
        std::string doc;
        const char *pieces[] = {"a", "b", " ", "d", "<b>", "</b>", "'s", "'"};
        // One to thirty pieces are joined, so the document is never empty and length - 1 below
        // can't wrap.
        for (uint32_t k = 1 + next(30); k > 0; k--)
            doc += pieces[next(8)];
        const auto length = static_cast<uint32_t>(doc.size());
        f.options.use_formatting_tags = 1;
        f.options.formatting_tags = f.table({"b"});
        std::vector<concepts_filled::concept_def> spans;
        // Starts grow by 0 to 3, which keeps text order while allowing equal starts, nesting and
        // partial overlap. Ends are cut to the last character. The draws sit in a braced list,
        // which is evaluated left to right, so their order is fixed.
        for (uint32_t at = next(4), c = next(6); c > 0 && at < length; c--, at += next(4))
            spans.push_back({next(2), at, std::min(length - 1, at + next(6)), next(2) != 0 ? "" : "x"});
        f.set(doc, spans);
        output out;
        std::string body = out.run(f, doc);
        // No piece contains a line feed, so the last one in the output closes the top-tag block
        // and what follows is the document body.
        body.erase(0, body.rfind('\n') + 1);   // the top-tag block
        // The pieces can't form any of these four tags, so erasing them removes only what the
        // inline pass added. The b elements belong to the document and must survive.
        for (const std::string tag : {"<CITY>", "</CITY>", "<ORG>", "</ORG>"})
            for (size_t p; (p = body.find(tag)) != std::string::npos;)
                body.erase(p, tag.size());
        std::string where;
        for (const auto &c : spans)
            where += " [" + std::to_string(c.start) + "," + std::to_string(c.end) + "]";
        ASSERT_EQ(body, doc) << where;
    }
}

TEST(ConceptsTagged, SpansOutsideTheDocumentOrReversedAreLeftOut)
{
    filled f({"CITY"});
    const std::string doc = "Paris Rome";
    f.set(doc, {{0, 0, 4, ""}});
    // One span is reversed, 8 to 6, and the other lies beyond the ten characters of the document.
    // Both bring their own strings, x and y, so they can still appear in the top block while the
    // inline pass has nowhere to put them.
    for (const auto &[start, end, text] : {std::tuple{8, 6, "x"}, std::tuple{50, 60, "y"}}) {
        const uint32_t m = add_match_tx_result(f.result.tx_result, 0, 0, start, end, 0, text, nullptr, "", f.data);
        // The concept list holds indexes into the match table, so the index returned for the new
        // match is stored and the count raised with it.
        set_at_dl_tab(f.result.concept_matches, f.result.nb_concepts++, static_cast<int32_t>(m));
    }
    f.result.nb_pattern_matches = f.result.nb_concepts;
    output out;
    EXPECT_EQ(out.run(f, doc), "\n<CITY>Paris; x; y</CITY>\n<CITY>Paris</CITY> Rome");
    EXPECT_EQ(out.run_old(f, doc), "<CITY>Paris; x; y</CITY>\n<CITY>Paris</CITY> Rome");
}

TEST(ConceptsTagged, RelevancyOrderRaisesAndProcessingGoesOn)
{
    filled f({"CITY"});
    const std::string doc = "Paris";
    f.set(doc, {{0, 0, 4, ""}});
    // The inline pass depends on text order. The flag alone brings the error; with a single
    // concept the order can't matter, so the output can still be checked in full.
    f.result.ordered_by_relevancy = 1;
    qv_test::ErrorRecorder errors;
    output out;
    EXPECT_EQ(out.run(f, doc), "\n<CITY>Paris</CITY>\n<CITY>Paris</CITY>");
    EXPECT_TRUE(errors.any_contains("Inline tags will not be inserted correctly if results are ordered by relevancy"));
}

TEST(ConceptsTagged, DisableTickerRegionsAreSortedAndSkipped)
{
    filled f({"CITY"});
    const std::string doc = "Paris <t>Rome</t> Oslo";
    f.set(doc, {{0, 0, 4, ""}, {0, 9, 12, ""}, {0, 18, 21, ""}});
    f.options.disable_ticker_positions = init_dl_tab(4);
    // Regions are start and end pairs, given here in reverse order: 17 to 30 holds Oslo and 6 to
    // 16 holds Rome.
    const int32_t regions[] = {17, 30, 6, 16};
    for (uint32_t k = 0; k < 4; k++)
        set_at_dl_tab(f.options.disable_ticker_positions, k, regions[k]);
    // This counts pairs, not the four numbers stored.
    f.options.nb_disable_ticker_positions = 2;
    output out;
    EXPECT_EQ(out.run(f, doc), "\n<CITY>Paris; Rome; Oslo</CITY>\n<CITY>Paris</CITY> <t>Rome</t> Oslo");
    // The run sorts the caller's table in place, so 6 is now first. The cursor is left on the
    // second region, the one that holds Oslo.
    EXPECT_EQ(get_at_dl_tab(f.options.disable_ticker_positions, 0), 6);
    EXPECT_EQ(f.options.disable_ticker_cursor, 1u);
}

TEST(ConceptsTagged, DisableTickerCursorNeverGoesBack)
{
    filled f({"CITY"});
    f.options.disable_ticker_positions = init_dl_tab(4);
    const int32_t regions[] = {10, 20, 30, 40};
    for (uint32_t k = 0; k < 4; k++)
        set_at_dl_tab(f.options.disable_ticker_positions, k, regions[k]);
    // The table is already filled, but the count decides how many regions are looked at.
    EXPECT_EQ(is_in_disable_ticker_pos(12, 15, &f.options), 0) << "no regions counted yet";
    f.options.nb_disable_ticker_positions = 2;
    EXPECT_EQ(is_in_disable_ticker_pos(2, 5, &f.options), 0);
    EXPECT_EQ(f.options.disable_ticker_cursor, 0u);
    EXPECT_EQ(is_in_disable_ticker_pos(12, 15, &f.options), 1);
    // 18 to 25 runs past the end of 10 to 20, so the cursor moves on to the second region, which
    // begins only at 30. A span must lie wholly inside a region to count.
    EXPECT_EQ(is_in_disable_ticker_pos(18, 25, &f.options), 0) << "straddles the first, before the second";
    EXPECT_EQ(f.options.disable_ticker_cursor, 1u);
    // The same span gave 1 a moment ago. Queries must come in text order, because a region left
    // behind isn't examined again.
    EXPECT_EQ(is_in_disable_ticker_pos(12, 15, &f.options), 0) << "the first region is passed";
    EXPECT_EQ(is_in_disable_ticker_pos(45, 50, &f.options), 0);
    // 50 is past 40, so the cursor reaches the number of regions, and from then on the answer is 0
    // even for 32 to 35.
    EXPECT_EQ(f.options.disable_ticker_cursor, 2u);
    EXPECT_EQ(is_in_disable_ticker_pos(32, 35, &f.options), 0) << "past the last region";
}

TEST(ConceptsTagged, InlineZonesPerType)
{
    filled f({"CITY", "ORG"});
    const std::string doc = "<t>Paris ACME</t> Rome IBM";
    f.set(doc, {{0, 3, 7, ""}, {1, 9, 12, ""}, {0, 18, 21, ""}, {1, 23, 25, ""}});
    f.options.meta_inline_all = 0;
    f.options.fields = f.table({}, 0);
    // The field number selects a pair in zone_positions: text is 0 and takes 17 to 25, title is 1
    // and takes 0 to 16.
    add_elt_hash_string(f.options.fields, "title", 1);
    add_elt_hash_string(f.options.fields, "text", 0);
    f.options.nb_inline_concepts = 2;
    f.options.inline_concepts = f.table({}, 0);
    add_elt_hash_string(f.options.inline_concepts, "CITY", 0);
    add_elt_hash_string(f.options.inline_concepts, "ORG", 1);
    f.options.inline_zones = init_dp_tab(2);
    d_strings *city_zones = init_d_strings(4);
    d_strings_add_str(city_zones, "title");
    // A zone name with no field number adds no range, so CITY ends up with the title range alone.
    d_strings_add_str(city_zones, "unknown");
    d_strings *org_zones = init_d_strings(4);
    d_strings_add_str(org_zones, "text");
    call_set_at_dp_tab(f.options.inline_zones, 0, city_zones);
    call_set_at_dp_tab(f.options.inline_zones, 1, org_zones);
    f.engine.zone_positions = init_dl_tab(4);
    const int32_t zones[] = {17, 25, 0, 16};   // text, then title
    for (uint32_t k = 0; k < 4; k++)
        set_at_dl_tab(f.engine.zone_positions, k, zones[k]);

    dl_tab *ranges = init_dl_tab(4), *index = init_dl_tab(4);
    get_inline_ranges_concepts_context(ranges, index, f.engine.zone_positions, &f.options);
    // Entries n and n + 1 of the index bound the ranges of type n, counted in pairs. 0, 1, 2
    // therefore means one range for CITY and one for ORG, and the extra entry closes the last
    // type.
    EXPECT_EQ(get_at_dl_tab(index, 0), 0);
    EXPECT_EQ(get_at_dl_tab(index, 1), 1);
    EXPECT_EQ(get_at_dl_tab(index, 2), 2);
    EXPECT_EQ(get_at_dl_tab(ranges, 0), 0);
    EXPECT_EQ(get_at_dl_tab(ranges, 3), 25);
    EXPECT_EQ(is_within_inline_ranges_concepts_context("CITY", 3, 7, ranges, index, &f.options), 1);
    EXPECT_EQ(is_within_inline_ranges_concepts_context("CITY", 18, 21, ranges, index, &f.options), 0);
    // PERSON isn't in inline_concepts, so it has no ranges and is refused, although 3 to 7 lies in
    // the title.
    EXPECT_EQ(is_within_inline_ranges_concepts_context("PERSON", 3, 7, ranges, index, &f.options), 0);
    free_dl_tab(ranges);
    free_dl_tab(index);

    output out;
    // Zones limit the inline pass only. Rome and ACME stand outside the zones of their types and
    // stay plain, yet the top block lists them.
    EXPECT_EQ(out.run(f, doc), "\n<CITY>Paris; Rome</CITY>\n<ORG>ACME; IBM</ORG>\n"
                               "<t><CITY>Paris</CITY> ACME</t> Rome <ORG>IBM</ORG>");
    // The zone lists were needed through the run, and the test releases them itself before freeing
    // the table that points to them.
    rm_d_strings(city_zones, 0);
    rm_d_strings(org_zones, 0);
    free_dp_tab(f.options.inline_zones);
}

TEST(ConceptsTagged, BodyRangeWithoutPerTypeZones)
{
    filled f({"CITY"});
    // No per-type zones are set, so the single range 5 to 20 applies to the types in this table.
    // Both ends are inclusive; 4 to 8 fails because it starts one character early, and ORG fails
    // because it isn't listed.
    f.options.meta_body_concepts = f.table({"CITY"});
    dl_tab *zones = init_dl_tab(2), *ranges = init_dl_tab(2), *index = init_dl_tab(2);
    set_at_dl_tab(zones, 0, 5);
    set_at_dl_tab(zones, 1, 20);
    get_inline_ranges_concepts_context(ranges, index, zones, &f.options);
    EXPECT_EQ(is_within_inline_ranges_concepts_context("CITY", 5, 20, ranges, index, &f.options), 1);
    EXPECT_EQ(is_within_inline_ranges_concepts_context("CITY", 4, 8, ranges, index, &f.options), 0);
    EXPECT_EQ(is_within_inline_ranges_concepts_context("ORG", 6, 8, ranges, index, &f.options), 0);
    free_dl_tab(zones);
    free_dl_tab(ranges);
    free_dl_tab(index);
}

TEST(ConceptsTagged, DefaultTopTagListsRelationArguments)
{
    d_string *out = init_d_string(16);
    // The lists are strings packed one after another, each ended by a zero byte, and names and
    // values pair up by position.
    const char names[] = "PERSON\0COMPANY";
    const char values[] = "Smith\0ACME";
    get_default_top_tag_concepts_context(out, "HIRE", "s", "hired", 0, 1, 2, names, values, "", 0);
    EXPECT_STREQ(get_buff_d_string(out), "hired (PERSON=Smith COMPANY=ACME)");
    // An empty first name leaves out the parentheses even though values are present. The buffer
    // still held the longer text, so this also shows that the call overwrites it.
    get_default_top_tag_concepts_context(out, "HIRE", "s", "hired", 0, 1, 2, "\0", values, "", 0);
    EXPECT_STREQ(get_buff_d_string(out), "hired");
    free_d_string(out);
}

TEST(ConceptsTagged, OlderFormWrapsSelectedTypesAfterTheHeader)
{
    filled f({"CITY", "JOB_CATEGORY"});
    const std::string html = "<html><p>Paris nurse</p></html>";
    f.set(html, {{0, 9, 13, ""}, {1, 15, 19, "health"}});
    f.options.format = 1;
    output out;
    uint32_t names = 0;
    // Each top tag ends in a line feed and the block follows the html tag directly. "health" is
    // the top value for nurse, while the inline tag wraps the word in the document.
    EXPECT_EQ(out.run_old(f, html, &names),
              "<html><CITY>Paris</CITY>\n<JOB_CATEGORY>health</JOB_CATEGORY>\n"
              "<p><CITY>Paris</CITY> <JOB_CATEGORY>nurse</JOB_CATEGORY></p></html>");
    EXPECT_EQ(names, 2u);

    f.options.format = 2;
    const std::string xml = "<doc><body>\n Paris</body>";
    f.set(xml, {{0, 13, 17, ""}});
    // Inline tagging is now off for lack of a selected type, so Paris appears only in the block,
    // placed after the first tag.
    f.options.meta_inline_all = 0;
    EXPECT_EQ(out.run_old(f, xml), "<doc><CITY>Paris</CITY>\n<body>\n Paris</body>");

    qv_test::ErrorRecorder errors;
    f.options.format = 1;
    // The document has no html tag, and the older form then raises an error and leaves the text
    // empty, where the newer one falls back to the first ">".
    EXPECT_EQ(out.run_old(f, xml), "");
    EXPECT_TRUE(errors.any_contains("Improper format set in context.\n"));
}

TEST(ConceptsTagged, WarmCallAllocatesNothing)
{
    filled f({"CITY", "pqd_per_pol"});
    // The text brings together a formatting element, a possessive, a chained type and a repeated
    // name, so the check covers those paths in one call.
    const std::string doc = "<b>Paris</b> and Smith's Paris";
    f.set(doc, {{0, 3, 7, ""}, {1, 17, 21, "a|b|c"}, {0, 25, 29, ""}});
    f.options.use_formatting_tags = 1;
    f.options.formatting_tags = f.table({"b"});
    output out;
    const std::string cold = out.run(f, doc);
    // The earlier calls let the reused buffers and tables grow to the size this document needs;
    // counting starts only afterwards.
    out.run(f, doc);
    qv_test::FailNthAllocation counting(0);
    EXPECT_EQ(out.run(f, doc), cold);
    EXPECT_EQ(qv_test::alloc_calls(), 0u);
}

}  // namespace
