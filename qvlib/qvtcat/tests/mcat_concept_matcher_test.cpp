// The concept term matcher: entry lines, the per-field and global builds, the concept pass
// with its case and saved options, and the stored record with and without its extractor.
#include "qvtcat/mcatrules/mcat_concept_matcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mcat_test_matchers.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

constexpr int32_t NONE = 100000000;

TEST(McatConceptMatcher, EntryLines)
{
    struct Case {
        const char *line;
        int ok;
        const char *name, *qualifier;
        int32_t set;
    };
    const Case cases[] = {
        {"[PERSON],3", 1, "PERSON", "", 3},
        {"[PERSON:Smith],7", 1, "PERSON", "Smith", 7},
        {"[X:Y:Z],2", 1, "X", "Y:Z", 2},           // the qualifier runs to the "]"
        {"[],4", 1, "", "", 4},
        {"[X],abc", 1, "X", "", 0},                // the number as atol reads it
        {"[X], 12x", 1, "X", "", 12},
        {"[X],-2", 1, "X", "", -2},
        {"PERSON],3", 0, "", "", 0},
        {"[PERSON]3", 0, "PERSON", "", 0},
        {"[PERSON]],3", 0, "PERSON", "", 0},
        {"[PERSON", 0, "PERSON", "", 0},
        {"[A:B", 0, "A", "B", 0},
        {"", 0, "", "", 0},
    };
    d_string *name = init_d_string(8), *qualifier = init_d_string(8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        strcpy_d_string(name, "stale");
        strcpy_d_string(qualifier, "stale");
        int32_t set = 0;
        EXPECT_EQ(parse_entry_mcat_concept_matcher(name, qualifier, &set, c.line), c.ok);
        EXPECT_STREQ(get_buff_d_string(name), c.name);
        EXPECT_STREQ(get_buff_d_string(qualifier), c.qualifier);
        if (c.ok == 1) {
            EXPECT_EQ(set, c.set);
        }
    }
    free_d_string(name);
    free_d_string(qualifier);
}

// The name's entry in the set table: its set + 1, 0 for none; -1 for a name not known.
int32_t entry_of(const mcat_concept_matcher *m, const char *name)
{
    const uint32_t index = get_info_hash_string(name, m->names);
    return index < m->nb_names ? m->name_sets[index] : -1;
}

TEST(McatConceptMatcher, BuildGivesPlainReferencesTheirSets)
{
    qv_test::ScratchDir dir;
    const std::string file =
        dir.write("cpt", "[PERSON],3\n[PERSON:Smith],7\n[PLACE:Paris],5\n[ORG],9\n[ORG],2\nbogus,1\n");
    FILE *all = fopen(dir.at("all").c_str(), "w");
    mcat_test::Counters counters(4, 0);
    mcat_concept_matcher *m =
        build_mcat_concept_matcher(file.c_str(), nullptr, nullptr, &counters.view, 50, 1, all, 2);
    fclose(all);
    ASSERT_NE(m, nullptr);
    // Sorted: [ORG],2 [ORG],9 [PERSON:Smith],7 [PERSON],3 [PLACE:Paris],5 bogus,1.
    EXPECT_EQ(m->nb_names, 3u);
    EXPECT_EQ(entry_of(m, "ORG"), 5);
    EXPECT_EQ(entry_of(m, "PERSON"), 7);   // the plain reference wins over the qualified one
    EXPECT_EQ(entry_of(m, "PLACE"), 0);    // known, never reported
    EXPECT_EQ(entry_of(m, "bogus"), -1);
    EXPECT_EQ(m->case_sensitive, 1u);
    EXPECT_EQ(counters.next_set, 9u);
    EXPECT_EQ(counters.set(4), (std::vector<int32_t>{2, 9}));
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("all")),
              "[ORG],2,4\n[PERSON:Smith],2,5\n[PERSON],2,6\n[PLACE:Paris],2,7\nbogus,2,8\n");
    rm_mcat_concept_matcher(m, 0);

    qv_test::ErrorRecorder errors;
    dir.write("gone.m2.tmp", "[ORG],1\n");   // an earlier build's grouping is not reused
    EXPECT_EQ(build_mcat_concept_matcher(dir.at("gone").c_str(), nullptr, nullptr, &counters.view, 0, 0, nullptr, 0),
              nullptr);
    EXPECT_EQ(counters.next_set, 9u);
}

TEST(McatConceptMatcher, GlobalBuildHoldsEachFieldsSet)
{
    qv_test::ScratchDir dir;
    const std::string all = dir.write("all", "[PERSON],2,6\n[ORG],2,4\n[PERSON],0,3\n[ORG],7,1\n");
    mcat_test::Counters global(0, 0);
    mcat_concept_matcher *m = build_global_mcat_concept_matcher(&global.view, all.c_str(), nullptr, nullptr, 0, 2, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(entry_of(m, "ORG"), 1);
    EXPECT_EQ(entry_of(m, "PERSON"), 2);
    EXPECT_EQ(global.set(0), (std::vector<int32_t>{NONE, NONE, 4}));   // field 7 is past the highest
    EXPECT_EQ(global.set(1), (std::vector<int32_t>{3, NONE, 6}));
    EXPECT_EQ(global.next_position, 8u);
    EXPECT_TRUE(qv_test::exists(all + ".cl4.m1.tmp"));
    EXPECT_EQ(qv_test::bytes_of_file(all + ".cl4.m3.tmp"), "[ORG],0\n[PERSON],1\n");
    rm_mcat_concept_matcher(m, 0);
}

// "[NAME] text" lines: concept NAME found by its text's words, case-blind.
concepts *extractor_of(const std::string &list)
{
    std::vector<std::pair<std::string, std::string>> entries;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string line = list.substr(start, end - start);
        const size_t close = line.find("] ");
        if (line.size() > 2 && line[0] == '[' && close != std::string::npos)
            entries.emplace_back(line.substr(1, close - 1), line.substr(close + 2));
        start = end + 1;
    }
    return concepts_test::make_word_extractor(entries);
}

// A matcher over hand-made names: each name with its table entry (set + 1, or 0). The
// extractor's creation use passes to the matcher.
mcat_concept_matcher *matcher_of(const std::vector<std::pair<const char *, int32_t>> &names, concepts *extractor)
{
    mcat_concept_matcher *m = init_mcat_concept_matcher();
    m->name_sets = static_cast<int32_t *>(qv_alloc(4 * names.size() + 4));
    for (const auto &[name, entry] : names) {
        add_elt_hash_string(m->names, name, m->nb_names);
        m->name_sets[m->nb_names++] = entry;
    }
    m->concept_extractor = extractor;
    return m;
}

// The concept records a match reads of its engine, without the rest of one.
struct ConceptEngine {
    mcat_engine engine{};
    ConceptEngine()
    {
        engine.concept_result = init_concepts_result(nullptr);
        engine.concept_options = init_concepts_context();
        engine.concept_defaults = init_concepts_context();
        engine.concept_engine = init_concepts_engine();
    }
    ~ConceptEngine()
    {
        rm_concepts_result(engine.concept_result, 0);
        rm_concepts_context(engine.concept_options, 0);
        rm_concepts_context(engine.concept_defaults, 0);
        rm_concepts_engine(engine.concept_engine, 0);
    }
};

struct Reported {
    std::vector<int32_t> spans;
    std::vector<std::string> sets;
    bool operator==(const Reported &) const = default;
};

Reported match_with(ConceptEngine &e, const mcat_concept_matcher *m, const std::string &text, int no_categoriser = 0)
{
    dl_tab *spans = init_dl_tab(2);
    d_string *info = init_d_string(8);
    strcpy_d_string(info, "stale");
    const int32_t n = match_string_mcat_concept_matcher(spans, info, text.c_str(), m, &e.engine, no_categoriser,
                                                        nullptr);
    Reported r;
    const char *at = get_buff_d_string(info);
    for (int32_t i = 0; i < 2 * n; i++)
        r.spans.push_back(get_at_dl_tab(spans, static_cast<uint32_t>(i)));
    for (int32_t i = 0; i < n; i++, at += strlen(at) + 1)
        r.sets.emplace_back(at);
    EXPECT_EQ(static_cast<uint64_t>(at - get_buff_d_string(info)), last_c_d_string(info));
    free_dl_tab(spans);
    free_d_string(info);
    return r;
}

Reported match(const mcat_concept_matcher *m, const std::string &text, int no_categoriser = 0)
{
    ConceptEngine e;
    return match_with(e, m, text, no_categoriser);
}

const char *const kList = "[PERSON] John Smith\n[PLACE] Paris\n[ORG] ACME\n[DATE] Monday\n";

TEST(McatConceptMatcher, ReportsReferencedConceptsWithSpans)
{
    concepts *extractor = extractor_of(kList);
    ASSERT_NE(extractor, nullptr);
    mcat_concept_matcher *m = matcher_of({{"PERSON", 4}, {"PLACE", 0}, {"ORG", 1}}, extractor);
    const std::string text = "On Monday John Smith met ACME in Paris";
    const int32_t person = static_cast<int32_t>(text.find("John")), org = static_cast<int32_t>(text.find("ACME"));
    // Text order; PLACE is known without a set, DATE is named by no rule.
    const Reported both{{person, person + 9, org, org + 3}, {"3", "0"}};
    EXPECT_EQ(match(m, text), both);
    EXPECT_EQ(match(m, text, 1), both);
    EXPECT_EQ(match(m, "Monday in Paris"), Reported{});
    EXPECT_EQ(match(m, "john smith"), (Reported{{0, 9}, {"3"}}));
    // Every occurrence is reported, each with its own span, in text order.
    EXPECT_EQ(match(m, "ACME, John Smith and ACME"), (Reported{{0, 3, 6, 15, 21, 24}, {"0", "3", "0"}}));
    // A word-list extractor finds its words case-blind whatever the matcher's case says.
    m->case_sensitive = 1;
    EXPECT_EQ(match(m, "john smith"), (Reported{{0, 9}, {"3"}}));
    EXPECT_EQ(match(m, "John Smith"), (Reported{{0, 9}, {"3"}}));
    m->case_sensitive = 0;
    // The extractor's saved options are the extraction's: here they leave ORG out.
    concepts_context *saved = init_concepts_context();
    ASSERT_EQ(activate_individual_concepts_context(saved, "ORG", 0), 1);
    set_saved_concepts_context(extractor, saved);
    rm_concepts_context(saved, 0);
    EXPECT_EQ(match(m, "ACME and John Smith"), (Reported{{9, 18}, {"3"}}));
    rm_mcat_concept_matcher(m, 0);

    mcat_concept_matcher *bare = matcher_of({{"ORG", 1}}, nullptr);
    EXPECT_EQ(match(bare, "ACME"), Reported{});
    rm_mcat_concept_matcher(bare, 0);
}

// One engine serves matchers over different extractors: each extraction runs under its own
// extractor's saved options, or the defaults when it has none.
TEST(McatConceptMatcher, EachExtractorGetsItsOwnSavedOptions)
{
    concepts *restricted = extractor_of(kList), *plain = extractor_of(kList);
    concepts_context *saved = init_concepts_context();
    ASSERT_EQ(activate_individual_concepts_context(saved, "ORG", 0), 1);
    set_saved_concepts_context(restricted, saved);
    rm_concepts_context(saved, 0);
    mcat_concept_matcher *a = matcher_of({{"PERSON", 4}, {"ORG", 1}}, restricted);
    mcat_concept_matcher *b = matcher_of({{"PERSON", 4}, {"ORG", 1}}, plain);
    {
        // The engine's scratch refers to the extractors' tokenizers: it goes first.
        ConceptEngine e;
        const std::string text = "ACME and John Smith";
        const Reported person{{9, 18}, {"3"}}, both{{0, 3, 9, 18}, {"0", "3"}};
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round);
            EXPECT_EQ(match_with(e, a, text), person);
            EXPECT_EQ(match_with(e, a, text), person);
            EXPECT_EQ(match_with(e, b, text), both);
        }
    }
    rm_mcat_concept_matcher(a, 0);
    rm_mcat_concept_matcher(b, 0);
}

mcat_concept_matcher *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_mcat_concept_matcher);
}

std::string written(const mcat_concept_matcher *m, int without_extractor)
{
    return mcat_test::written([&](FILE *f) { return write_mcat_concept_matcher_real(f, m, without_extractor); });
}

TEST(McatConceptMatcher, RecordRoundTripsWithAndWithoutExtractor)
{
    concepts *extractor = extractor_of(kList);
    mcat_concept_matcher *m = matcher_of({{"PERSON", 4}, {"PLACE", 0}, {"ORG", 1}}, extractor);
    m->case_sensitive = 1;
    const std::string full = written(m, 0), bare = written(m, 1);
    EXPECT_EQ(mcat_test::written([&](FILE *f) { return write_mcat_concept_matcher(f, m); }), full);
    EXPECT_EQ(mcat_test::written([&](FILE *f) { return write_mcat_concept_matcher_ignore_concepts(f, m); }), bare);

    for (const std::string *bytes : {&full, &bare}) {
        // A record inside a larger file leaves the stream at the next record.
        FILE *in = qv_test::stream_of(*bytes + "NEXT");
        mcat_concept_matcher *back = read_mcat_concept_matcher(in);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(qv_test::rest_of_stream(in), "NEXT");
        p_fclose(in);
        EXPECT_EQ(back->nb_names, 3u);
        EXPECT_EQ(entry_of(back, "PERSON"), 4);
        EXPECT_EQ(entry_of(back, "PLACE"), 0);
        EXPECT_EQ(back->case_sensitive, 1u);
        EXPECT_EQ(back->concept_extractor != nullptr, bytes == &full);
        EXPECT_EQ(written(back, bytes == &bare ? 1 : 0), *bytes);
        if (back->concept_extractor != nullptr) {
            EXPECT_EQ(match(back, "ACME and John Smith"), (Reported{{0, 3, 9, 18}, {"0", "3"}}));
        }
        rm_mcat_concept_matcher(back, 0);
    }

    // Version 1 has no case flag: case-blind.
    std::string old = bare.substr(0, bare.size() - 4);
    const int32_t one = 1;
    memcpy(&old[4], &one, 4);
    mcat_concept_matcher *back = read_bytes(old);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->case_sensitive, 0u);
    EXPECT_EQ(back->nb_names, 3u);
    rm_mcat_concept_matcher(back, 0);

    mcat_concept_matcher *empty = init_mcat_concept_matcher();
    back = read_bytes(written(empty, 0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_names, 0u);
    rm_mcat_concept_matcher(back, 0);
    rm_mcat_concept_matcher(empty, 0);

    FILE *out = mcat_test::full_stream();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(write_mcat_concept_matcher(out, m), 0);
    EXPECT_EQ(write_mcat_concept_matcher_ignore_concepts(out, m), 0);
    p_fclose(out);
    rm_mcat_concept_matcher(m, 0);
}

TEST(McatConceptMatcher, BadRecordsAreRefused)
{
    concepts *extractor = extractor_of(kList);
    mcat_concept_matcher *m = matcher_of({{"PERSON", 4}, {"ORG", 1}}, extractor);
    const std::string full = written(m, 0);
    rm_mcat_concept_matcher(m, 0);

    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < full.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_bytes(full.substr(0, cut)), nullptr);
    }
    // A pipe cannot tell its size: a cut in the version, the sets or the case flag is found
    // all the same.
    for (size_t cut : {size_t{6}, full.size() - 12, full.size() - 9, full.size() - 4, full.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(mcat_test::read_from_pipe(full.substr(0, cut), read_mcat_concept_matcher), nullptr);
        EXPECT_TRUE(errors.last().starts_with("Truncated concept matcher record"));
    }
    auto patched = [&](size_t at, int32_t value) {
        std::string bad = full;
        memcpy(&bad[at], &value, 4);
        return bad;
    };
    EXPECT_EQ(read_bytes(patched(0, 982784)), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type");
    EXPECT_EQ(read_bytes(patched(4, 3)), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version");
    EXPECT_EQ(read_bytes(patched(8, 2)), nullptr);   // neither extractor nor its absence
    EXPECT_EQ(errors.last(), "Corrupt concept matcher record\n");
    // The count follows the names table: it must match the table's names.
    const size_t count_at = full.size() - 4 - 2 * 4 - 4;
    EXPECT_EQ(read_bytes(patched(count_at, 3)), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt concept matcher record\n");
    EXPECT_TRUE(errors.any_starts_with("Truncated"));
}

TEST(McatConceptMatcher, ReleaseKeepsSharedParts)
{
    concepts *extractor = extractor_of("[ORG] ACME\n");
    use_concepts(extractor);   // the rule set's
    mcat_concept_matcher *m = matcher_of({{"ORG", 1}}, extractor);
    m->use_count = 2;
    m->owner = 3;
    rm_mcat_concept_matcher(m, 0);
    EXPECT_EQ(m->use_count, 2u);
    rm_mcat_concept_matcher(m, 3);
    EXPECT_EQ(m->use_count, 1u);
    rm_mcat_concept_matcher(m, 3);
    EXPECT_EQ(extractor->ref_count, 1u);   // still held by the rule set
    EXPECT_EQ(get_nb_concepts(extractor), 1u);
    rm_concepts(extractor, 0);
    rm_mcat_concept_matcher(nullptr, 0);
}

}  // namespace
