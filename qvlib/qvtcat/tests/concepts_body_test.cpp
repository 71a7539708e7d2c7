// Body preparation: every input byte keeps its offset; markup becomes spaces or the break.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_body.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/mcatrules/mcat_text_clean.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

// The options fields the body reads, set directly; the tables are owned here.
struct body_options {
    // Value-initialised, so every option not set by a test is zero and the tag tables stay null
    // until tag() makes them.
    concepts_context o{};
    body_options()
    {
        o.all_fields = 1;
        o.fields = init_hash_string(251, 0);
        set_id_mapping_hash_string(o.fields);
    }
    ~body_options()
    {
        free_hash_string(o.fields);
        free_hash_string(o.formatting_tags);
        free_hash_string(o.disable_ticker_tags);
        free_dl_tab(o.disable_ticker_positions);
    }
    // The order of calls fixes the zone numbers: the first field is zone 0, the next zone 1. Names
    // must differ within a test, because nb_fields rises even when the name is already there.
    void field(const char *name)
    {
        add_if_absent_hash_string_id(name, o.fields);
        o.nb_fields++;
    }
    // Takes the pointer by reference so that the first tag can create the table inside the
    // options; the destructor then frees it.
    static void tag(hash_string *&table, const char *name)
    {
        if (table == nullptr)
            table = init_hash_string(251, 0);
        add_elt_hash_string(table, name, 1);
    }
    // The counter counts pairs, while the table is flat: region k has its start at 2k and its end
    // at 2k + 1.
    std::vector<std::pair<int32_t, int32_t>> tickers() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (uint32_t k = 0; k < o.nb_disable_ticker_positions; k++)
            out.emplace_back(get_at_dl_tab(o.disable_ticker_positions, 2 * k),
                             get_at_dl_tab(o.disable_ticker_positions, 2 * k + 1));
        return out;
    }
};

struct body_engine {
    concepts_engine e{};
    body_engine()
    {
        e.pool = init_dt_engine();
        e.zone_positions = init_dl_tab(4);
    }
    ~body_engine()
    {
        rm_dt_engine(e.pool, 0);
        free_dl_tab(e.zone_positions);
    }
    std::pair<uint32_t, uint32_t> zone(uint32_t z) const
    {
        std::pair<uint32_t, uint32_t> span;
        get_zone_concepts_body(&span.first, &span.second, &e, z);
        return span;
    }
};

// Builds the string from the body's recorded length, so trailing spaces, and a wrong length, show
// up in the comparisons. The body starts at 16, less than several of the texts need, so growing is
// exercised too.
std::string body_of(const char *text, concepts_context *options, concepts_engine *engine)
{
    d_string *body = init_d_string(16);
    EXPECT_EQ(parse_body_for_concepts(body, text, options, engine), 1);
    std::string out(get_buff_d_string(body), last_c_d_string(body));
    free_d_string(body);
    return out;
}

TEST(ConceptsBody, TextIsCopiedAndHtmlCleanedAtTheSameOffsets)
{
    body_options options;
    body_engine engine;
    const char *html = "<p>New <b>York</b> is big</p>";
    // Format 0 leaves the markup in the body untouched.
    EXPECT_EQ(body_of(html, &options.o, &engine.e), html);
    EXPECT_EQ(engine.zone(0), std::make_pair(QV_NONE, QV_NONE));
    options.o.format = 1;
    std::string cleaned = html;
    // The expected text comes from running the same cleaner in place on a copy, so this checks
    // that the body equals its result, not what the cleaner does.
    cleanup_html_mcatrules(cleaned.data(), 1);
    const std::string body = body_of(html, &options.o, &engine.e);
    EXPECT_EQ(body, cleaned);
    EXPECT_EQ(body.size(), strlen(html));
    // "<p>New <b>" takes bytes 0 to 9, so York must still begin at 10 after cleaning.
    EXPECT_EQ(body.substr(10, 4), "York");
    // A format without handling of its own gives an empty body, yet parsing still returns 1.
    options.o.format = 7;
    EXPECT_EQ(body_of(html, &options.o, &engine.e), "");
}

TEST(ConceptsBody, AllFieldsBlanksMarkupByteForByte)
{
    body_options options;
    body_engine engine;
    options.o.format = 2;
    // An opening tag turns into spaces and a closing one into a break followed by spaces: "</b>"
    // becomes "`" and three spaces. Comments and CDATA markers leave no break, CDATA content is
    // kept even when it looks like a tag, and an unfinished closing tag gives spaces alone.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"a<b>c</b>d", "a   c`   d"},
        {"x<![CDATA[<y>]]>z", "x         <y>   z"},
        {"ab<!-- c -->d", "ab          d"},
        {"ab<c d", "ab    "},       // a tag left open at the end
        {"ab</c", "ab   "},
        {"a<![CDATA[bc", "a         bc"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(body_of(text, &options.o, &engine.e), expected) << text;
}

TEST(ConceptsBody, ListedFieldKeepsItsContentAndZone)
{
    body_options options;
    body_engine engine;
    options.o.format = 2;
    options.o.all_fields = 0;
    options.field("t");
    const std::string text = "<d><t a=\"1\">Hi</t><u>x</u></d>";
    const std::string body = body_of(text.c_str(), &options.o, &engine.e);
    // Here "Hi" is at 12 and "</t>" at 14. The zone is therefore 12 to 14, its end being the first
    // byte after the content.
    const size_t hi = text.find("Hi"), close = text.find("</t>");
    std::string expected(text.size(), ' ');
    expected.replace(hi, 2, "Hi");
    // With only listed fields kept, the break falls on the second byte of the closing tag, here
    // 15, not on its "<" as when all fields are kept.
    expected[close + 1] = '`';
    EXPECT_EQ(body, expected);
    EXPECT_EQ(engine.zone(0), std::make_pair(static_cast<uint32_t>(hi), static_cast<uint32_t>(close)));
    EXPECT_EQ(engine.zone(1), std::make_pair(QV_NONE, QV_NONE)) << "a field not listed";

    // Two occurrences: the zone runs from the first content to the last closing tag; a
    // field that never occurs keeps no zone.
    options.field("v");
    // "<tx>" begins like "<t>" but is another name, so its content is blanked. The contents are at
    // 3 and 24 and the last "</t>" is at 25, giving a zone of 3 to 25 that spans the blanked part.
    const std::string twice = "<t>a</t> <tx>no</tx> <t>b</t>";
    const std::string body2 = body_of(twice.c_str(), &options.o, &engine.e);
    EXPECT_EQ(body2, "   a `                  b `  ");
    EXPECT_EQ(engine.zone(0), std::make_pair(3u, static_cast<uint32_t>(twice.rfind("</t>"))));
    EXPECT_EQ(engine.zone(1), std::make_pair(QV_NONE, QV_NONE));

    // Opened and never closed: skipped.
    EXPECT_EQ(body_of("<t>open", &options.o, &engine.e), "       ");
    // The zone left by the previous document must be gone as well.
    EXPECT_EQ(engine.zone(0), std::make_pair(QV_NONE, QV_NONE));
}

TEST(ConceptsBody, AllFieldsStillRecordsListedZones)
{
    body_options options;
    body_engine engine;
    options.o.format = 2;
    options.field("t");
    // The break is on the "<" of "</t>", at 5, because all fields are kept; listing the field adds
    // its zone without changing the text.
    EXPECT_EQ(body_of("<t>ab</t>", &options.o, &engine.e), "   ab`   ");
    EXPECT_EQ(engine.zone(0), std::make_pair(3u, 5u));
    // A document of another format has no zones, whatever the last one had.
    for (const int32_t format : {0, 1, 7}) {
        options.o.format = format;
        body_of("<t>ab</t>", &options.o, &engine.e);
        EXPECT_EQ(engine.zone(0), std::make_pair(QV_NONE, QV_NONE)) << format;
        // Parses once more as format 2 so that the next round again starts with a zone to be
        // cleared.
        options.o.format = 2;
        body_of("<t>ab</t>", &options.o, &engine.e);
    }
}

TEST(ConceptsBody, IgnoreHtmlBlanksTagsInsideAField)
{
    body_options options;
    body_engine engine;
    options.o.format = 2;
    options.o.all_fields = 0;
    options.o.ignore_html = 1;
    options.field("t");
    body_options::tag(options.o.formatting_tags, "b");
    // Besides paired tags, the field holds a CDATA section, which stays as written in this mode,
    // and "<c", which never gets its ">" and is blanked without a break of its own.
    const char *text = "<t>New <b>York</b> <i>x</i> <![CDATA[q]]> <c</t>";
    // Without the formatting list every tag ends a run.
    EXPECT_EQ(body_of(text, &options.o, &engine.e), "   New   `York   `   `x   ` <![CDATA[q]]>    `  ");
    // Now "b" is a formatting tag and its tags become plain spaces, keeping New and York in one
    // run. "i" is not listed, so a break still stands at the ">" of both its tags.
    options.o.use_formatting_tags = 1;
    EXPECT_EQ(body_of(text, &options.o, &engine.e), "   New    York       `x   ` <![CDATA[q]]>    `  ");
    // A field inside a later field: the outer field's tags blank what the inner one wrote.
    options.field("u");
    // Alone, the inner field would have its break at 8, the second byte of "</t>". The outer
    // field's pass blanks that and puts breaks at 5 and 10, the ">" of the inner tags, then its
    // own at 12.
    EXPECT_EQ(body_of("<u><t>x</t></u>", &options.o, &engine.e), "     `x   ` `  ");
}

TEST(ConceptsBody, TickerTagsMarkRegionsPerDocument)
{
    body_options options;
    body_engine engine;
    options.o.format = 2;
    options.o.all_fields = 0;
    options.o.ignore_html = 1;
    options.o.use_disable_ticker_tags = 1;
    options.field("t");
    body_options::tag(options.o.disable_ticker_tags, "k");
    // A second opening tag moves the start; a closing one ends the region at its ">".
    const std::string text = "<t>a<k>b<k>c</k>d<k>e</k></t>";
    const std::string body = body_of(text.c_str(), &options.o, &engine.e);
    EXPECT_EQ(body, "   a  `b  `c   `d  `e   ` `  ");
    // The search from 5 skips the first "<k>", at 4, and finds the one at 8. The regions come out
    // as 8 to 15 and 17 to 24, both ends included.
    const auto second = static_cast<int32_t>(text.find("<k>", 5));
    const auto end1 = static_cast<int32_t>(text.find("</k>") + 3);
    const auto start2 = static_cast<int32_t>(text.find("d<k>") + 1);
    const auto end2 = static_cast<int32_t>(text.rfind("</k>") + 3);
    EXPECT_EQ(options.tickers(), (std::vector<std::pair<int32_t, int32_t>>{{second, end1}, {start2, end2}}));
    // A leftover cursor and the two regions of the previous document must both be reset, even
    // though this text has no ticker tag.
    options.o.disable_ticker_cursor = 3;
    EXPECT_EQ(body_of("<t>plain</t>", &options.o, &engine.e), "   plain `  ");
    EXPECT_EQ(options.o.nb_disable_ticker_positions, 0u);
    EXPECT_EQ(options.o.disable_ticker_cursor, 0u);
}

TEST(ConceptsBody, NullArgumentsAndNoEngine)
{
    body_options options;
    d_string *body = init_d_string(4);
    // A missing body or missing options is refused with 0, while a missing text counts as an empty
    // document: 1 and an empty body.
    EXPECT_EQ(parse_body_for_concepts(nullptr, "a", &options.o, nullptr), 0);
    EXPECT_EQ(parse_body_for_concepts(body, "a", nullptr, nullptr), 0);
    EXPECT_EQ(parse_body_for_concepts(body, nullptr, &options.o, nullptr), 1);
    EXPECT_EQ(last_c_d_string(body), 0u);
    options.o.format = 2;
    options.o.all_fields = 0;
    options.field("t");
    // Without an engine there is nowhere to record zones, but the listed field's text is still
    // produced in full.
    EXPECT_EQ(parse_body_for_concepts(body, "<t>x</t>", &options.o, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(body), "   x `  ");
    free_d_string(body);
}

}  // namespace
