// Tests of the extractor's record: the version each compatibility date writes and every
// version read back (less what a layout cannot hold), the version 1 bytes, an extractor
// stored once per stream, tagger-mode records, absent hierarchy and metadata words, the
// synonym matcher's tokenizer, the relations categoriser's matchers re-attached, cut and
// damaged records, failing writes and the stand-alone file.
#include "qvtcat/concepts/concepts_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/static_d_strings.h"
#include "qvtag/tests/hntagger_store_test_support.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/mcatobj_sample.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

using qv_test::le32;

// Holds one use of an extractor and gives it back at the end of the scope, also when an ASSERT
// returns early. Copying a guard would release the same use twice.
struct extractor_guard {
    concepts *c;
    ~extractor_guard() { rm_concepts(c, 0); }
};

// Puts the write date back to 0 when a test ends, so a date set in one test does not change the
// version that write_concepts picks in the next. Date 0 selects version 8.
struct date_guard {
    ~date_guard() { set_qv_write_time_stamp(0); }
};

// Names the version outright, so the result does not depend on the write date in force. A failed
// write is reported as a test failure, but the bytes written are still returned.
std::string bytes_of(const concepts *c, int32_t version)
{
    return qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(write_version_concepts(f, c, version), 1) << version; });
}

concepts *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_concepts);
}

// Runs one of the name getters and turns any return other than 1 into "-", which keeps a missing
// name apart from an empty one.
std::string text_of(int (*get)(d_string *, uint32_t, const concepts *), uint32_t id, const concepts *c)
{
    d_string *out = init_d_string(16);
    const int ok = get(out, id, c);
    std::string s = ok == 1 ? get_buff_d_string(out) : "-";
    free_d_string(out);
    return s;
}

const std::vector<tx_test::pattern_def> kPatterns = {
    {"ORG", TX_PATTERN_ICLASSIFIER},
    {"ORG/COMPANY", TX_PATTERN_ICLASSIFIER},
    {"PERSON", TX_PATTERN_ICLASSIFIER},
};

// Names, hierarchy, relations, levels, options and two metadata columns; no pattern data.
concepts *make_plain()
{
    concepts *c = concepts_test::make_extractor(nullptr, kPatterns, {{"PERSON", "WHO,WHERE"}});
    c->max_level = 2;
    // The options and the two metadata columns below pass to the extractor; callers release
    // nothing but the extractor itself.
    c->saved_context = init_concepts_context();
    set_case_insensitive_concepts_context(c->saved_context, 1);
    c->meta_description = mcatobj_sample::static_strings_of({"groups", "firms", "people"});
    c->meta_thesaurus = mcatobj_sample::static_strings_of({"a", "b", "c"});
    return c;
}

// What a read copy keeps of the extractor, as one text to compare.
std::string summary(const concepts *c)
{
    // Parts that may be absent get a word of their own, such as nohier or noctx, so a part lost on
    // reading changes the text instead of passing unseen. The metadata columns are sampled at one
    // row each: row 1 of the description gives firms, row 2 of the thesaurus gives c.
    std::string s = "n=" + std::to_string(c->nb_concepts) + " max=" + std::to_string(c->max_level);
    for (uint32_t id = 0; id < c->nb_concepts; id++)
        s += " " + text_of(get_full_str_concepts, id, c) + "|" + text_of(get_str_concepts, id, c);
    s += c->concept_ids != nullptr ? " hier" : " nohier";
    if (c->relations != nullptr) {
        // The value stored with PERSON is an offset into the buffer of relation_arguments, where
        // its argument text starts; here that reads WHO,WHERE.
        const uint32_t at = get_info_hash_string("PERSON", c->relations);
        s += " rel=" + std::string(get_buff_d_string(c->relation_arguments) + at);
    }
    s += c->levels != nullptr ? " levels=" + std::to_string(nb_elt_hash_string(c->levels)) : " nolevels";
    s += c->saved_context != nullptr ? " ctx" : " noctx";
    s += c->meta_description != nullptr ? std::string(" desc=") + get_at_static_d_strings(1, c->meta_description) : "";
    s += c->meta_thesaurus != nullptr ? std::string(" thes=") + get_at_static_d_strings(2, c->meta_thesaurus) : "";
    return s;
}

class ConceptsFile : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvtkzo_kinds(), 1); }
    date_guard date_;
    qv_test::ScratchDir dir_;
};

TEST_F(ConceptsFile, EachDateWritesItsVersionAndReadsBack)
{
    extractor_guard plain{make_plain()};
    // Past the first row, the dates sit on both sides of every version change: 20080812 still
    // gives version 5 and 20080813 gives 6. Date 0 stands for no date and gives the newest layout.
    const struct {
        int32_t date;
        int32_t version;
    } cases[] = {
        {0, 8},        {20120329, 8}, {20120328, 7}, {20090616, 7}, {20090615, 6}, {20080813, 6},
        {20080812, 5}, {20080129, 5}, {20080128, 4}, {20050308, 4}, {20050307, 3}, {20031201, 3},
        {20031130, 2}, {20030609, 2}, {20030608, 1}, {19990101, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(version_for_date_concepts(c.date), c.version);
        // write_concepts takes no version and goes by this date, unlike bytes_of, so the date must
        // be set before the write.
        set_qv_write_time_stamp(c.date);
        const std::string bytes =
            qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_concepts(f, plain.c), 1); });
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), le32(3254093) + le32(c.version));
        extractor_guard back{read_bytes(bytes)};
        ASSERT_NE(back.c, nullptr);
        // Older layouts have no full names (the short names are all a copy knows), no
        // options before 4 and no metadata before 7.
        std::string kept = c.version >= 6 ? "n=3 max=2 ORG|ORG ORG/COMPANY|COMPANY PERSON|PERSON hier"
                                           : "n=3 max=2 ORG|ORG COMPANY|COMPANY PERSON|PERSON nohier";
        // Relations and levels are expected from every version, so they are added without a
        // condition. For version 5 the whole text ends in nohier rel=WHO,WHERE levels=3 ctx.
        kept += " rel=WHO,WHERE levels=3";
        kept += c.version >= 4 ? " ctx" : " noctx";
        kept += c.version >= 7 ? " desc=firms thes=c" : "";
        EXPECT_EQ(summary(back.c), kept);
        // Copies read from versions 1 and 2 come back with a count of 0, later ones with 1. The
        // guard releases either kind with the same single call.
        EXPECT_EQ(back.c->ref_count, c.version >= 3 ? 1u : 0u);
        EXPECT_EQ(back.c->owner, 0);
        // A copy rewrites to the same bytes, however often a holder rewrites its file.
        EXPECT_EQ(bytes_of(back.c, c.version), bytes);
    }
}

TEST_F(ConceptsFile, VersionOneBytesOfAnExtractorWithoutLevelsOrPatternData)
{
    extractor_guard plain{concepts_test::make_extractor(nullptr, kPatterns)};
    // The pointer is cleared along with the table, so that neither the writer nor the guard's
    // release meets freed memory.
    free_hash_string(plain.c->levels);
    plain.c->levels = nullptr;
    // A value unlike the concept count of 3 makes the two words tell apart in the bytes below.
    plain.c->max_level = 4;
    const std::string offsets = qv_test::bytes_written_by([&](FILE *f) { write_dl_tab(f, plain.c->name_offsets); });
    const std::string names = qv_test::bytes_written_by([&](FILE *f) { write_d_string_2(f, plain.c->names, 0); });
    // In order: type, version, the count of 3 concepts, a present word of 1 before the offsets and
    // another before the names, then the absent word 100000000, the maximum level 4 and two more
    // absent words. Version 1 has no cookie words and no ordinary tag, so the count starts at byte
    // 8.
    EXPECT_EQ(bytes_of(plain.c, 1), le32(3254093) + le32(1) + le32(3) + le32(1) + offsets + le32(1) + names +
                                        le32(100000000) + le32(4) + le32(100000000) + le32(100000000));
}

TEST_F(ConceptsFile, AnExtractorWrittenTwiceIsStoredOnce)
{
    extractor_guard plain{make_plain()};
    // The loop starts at 5 because these are the versions whose records carry the two cookie words
    // after type and version; without them a second copy could not refer to the first.
    for (int32_t version = 5; version <= 8; version++) {
        SCOPED_TRACE(version);
        FILE *stream = tmpfile();
        ASSERT_NE(stream, nullptr);
        ASSERT_EQ(write_version_concepts(stream, plain.c, version), 1);
        const long first = ftell(stream);
        ASSERT_EQ(write_version_concepts(stream, plain.c, version), 1);
        const std::string bytes = qv_test::bytes_of_stream(stream);
        p_fclose(stream);
        // The second record is just 16 bytes: type, version, then 0 for an object already stored
        // and 0 for its number. The first record has 1 and 0 in those places, followed by the
        // body.
        EXPECT_EQ(bytes.substr(static_cast<size_t>(first)), le32(3254093) + le32(version) + le32(0) + le32(0));
        EXPECT_EQ(bytes.substr(8, 8), le32(1) + le32(0));

        FILE *in = qv_test::stream_of(bytes);
        concepts *a = read_concepts(in);
        concepts *b = read_concepts(in);
        p_fclose(in);
        ASSERT_NE(a, nullptr);
        // Both reads must be made on one open stream to yield the same object. The second read
        // adds a use, so two releases are due, and a is still valid after the first of them.
        EXPECT_EQ(a, b);
        EXPECT_EQ(a->ref_count, 2u);
        rm_concepts(b, 0);
        EXPECT_EQ(a->ref_count, 1u);
        rm_concepts(a, 0);
    }
    // A reference with nothing behind it in this stream.
    qv_test::ErrorRecorder errors;
    // The cookie words say already stored, number 3, but the stream holds no earlier object, so
    // the read has to fail with a message rather than return something.
    EXPECT_EQ(read_bytes(le32(3254093) + le32(8) + le32(0) + le32(3)), nullptr);
    EXPECT_EQ(errors.last(), "Object not recovered from cookie.");
}

TEST_F(ConceptsFile, NoHierarchyIsOneAbsentWordAndSubtreesAreRefused)
{
    extractor_guard plain{make_plain()};
    extractor_guard older{make_plain()};
    // Takes the hierarchy off a second, otherwise equal extractor, so that it looks like one read
    // from a record before version 6. All three fields are cleared, since the extractor is still
    // written and released afterwards.
    rm_static_dl2_tab(older.c->concept_children, 0);
    rm_static_hash_string(older.c->concept_ids, 0);
    free_dl_tab(older.c->full_name_offsets);
    older.c->concept_children = nullptr;
    older.c->concept_ids = nullptr;
    older.c->full_name_offsets = nullptr;
    // The two tables are written on their own to learn their sizes. In the offset below, 20 covers
    // five words (type, version, two cookie words, tag); the further fours are the concept count
    // and the present word ahead of each table.
    const std::string offsets = qv_test::bytes_written_by([&](FILE *f) { write_dl_tab(f, plain.c->name_offsets); });
    const std::string names = qv_test::bytes_written_by([&](FILE *f) { write_d_string_2(f, plain.c->names, 0); });
    // Type, version, cookie record, ordinary tag, Block N; then one word for Block H.
    const size_t block_h = 20 + 4 + 4 + offsets.size() + 4 + names.size();
    const std::string with = bytes_of(plain.c, 6), without = bytes_of(older.c, 6), v5 = bytes_of(older.c, 5);
    EXPECT_EQ(with.substr(block_h, 4), le32(1));
    EXPECT_EQ(without.substr(block_h, 4), le32(100000000));
    // Taking the one absent word out of the version 6 record must leave the version 5 record. The
    // first 8 bytes are skipped because the version word differs.
    EXPECT_EQ(without.substr(8, block_h - 8) + without.substr(block_h + 4), v5.substr(8));
    extractor_guard back{read_bytes(without)};
    ASSERT_NE(back.c, nullptr);
    EXPECT_EQ(back.c->concept_ids, nullptr);
    qv_test::ErrorRecorder errors;
    concepts_context *options = init_concepts_context();
    // The copy read from the record without a hierarchy has no concept_ids, and a subtree can't be
    // resolved without them, so the call returns 0 even though ORG is a known concept.
    EXPECT_EQ(activate_subtree_concepts(back.c, options, "ORG", 0), 0);
    rm_concepts_context(options, 0);
    EXPECT_NE(errors.last().find("activate_subtree_concepts not supported for concepts binaries earlier than "
                                 "version 6."),
              std::string::npos);
}

TEST_F(ConceptsFile, OnlyAMetadataWordOfOneIsPresent)
{
    extractor_guard plain{make_plain()};
    // Version 7 ends with the metadata, so its start can be found by counting back from the end of
    // the record.
    const std::string bytes = bytes_of(plain.c, 7);
    // Block X is the last 10 words plus the two columns written; the first column's word
    // (Description, present) sits right after Block C.
    const std::string desc = qv_test::bytes_written_by(
        [&](FILE *f) { write_static_d_strings(f, plain.c->meta_description); });
    const std::string thes =
        qv_test::bytes_written_by([&](FILE *f) { write_static_d_strings(f, plain.c->meta_thesaurus); });
    // Ten words make 40 bytes, one for each possible column, and a column that is present has its
    // bytes right after its word. The two asserts below confirm the place before the record is
    // rebuilt from there.
    const size_t block_x = bytes.size() - (10 * 4 + desc.size() + thes.size());
    ASSERT_EQ(bytes.substr(block_x, 4), le32(1));
    ASSERT_EQ(bytes.substr(block_x + 4 + desc.size(), 4), le32(0));
    // Description's word turned to 100000000: no column, and its bytes are then words.
    std::string absent = bytes.substr(0, block_x) + le32(100000000);
    // Eight zero words fill places two to nine, which puts the word of the thesaurus in place ten,
    // where the reader looks for it. One word more or less would shift it and the column would be
    // misread.
    for (int i = 1; i < 9; i++)
        absent += le32(0);
    absent += le32(1) + thes;
    extractor_guard back{read_bytes(absent)};
    ASSERT_NE(back.c, nullptr);
    EXPECT_EQ(back.c->meta_description, nullptr);
    // Finding the last column intact shows that the reader took just one word for the absent
    // description and stayed in step for the rest.
    ASSERT_NE(back.c->meta_thesaurus, nullptr);
    EXPECT_STREQ(get_at_static_d_strings(2, back.c->meta_thesaurus), "c");
}

// A tagger with a character-set tokenizer and a small dictionary, each with a stored form.
hntagger *make_tagger(const qv_test::ScratchDir &dir)
{
    hntagger *t = init_hntagger();
    // The dictionary may come back null, which is why the test that calls this checks it before
    // using the tagger.
    t->dictionary = hntagger_test::build_dic(dir, hntagger_stage_test::stage_lexicon(), false);
    set_tkzo_hntagger(t, hntagger_store_test::make_word_tokenizer());
    return t;
}

TEST_F(ConceptsFile, TaggerModeRecords)
{
    hntagger *tagger = make_tagger(dir_);
    ASSERT_NE(tagger->dictionary, nullptr);
    extractor_guard tagged{hntagger_to_concepts(tagger)};   // the tagger's one use
    // The tagger's record on its own serves as the expected middle part. In version 3 nothing but
    // type, version and the tagger tag stands before it, and nothing follows.
    const std::string body = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hntagger(f, tagged.c->hntagger), 1); });
    EXPECT_EQ(bytes_of(tagged.c, 3), le32(3254093) + le32(3) + le32(98237483) + body);
    // Behind the extractor's own cookie the tagger's nested objects take the next numbers,
    // so only the frame around the tagger is compared.
    const std::string v7 = bytes_of(tagged.c, 7);
    // Version 7 adds the cookie words 1 and 0 between the version and the tagger tag.
    const std::string head = le32(3254093) + le32(7) + le32(1) + le32(0) + le32(98237483);
    // After the tagger come one absent word and ten zero words, 40 bytes, for metadata columns
    // that are not set.
    const std::string tail = le32(100000000) + std::string(40, '\0');
    // Sizes are compared first because the nested numbers differ in value but not in length; the
    // two substr calls below also rely on the record being at least that long.
    ASSERT_EQ(v7.size(), head.size() + body.size() + tail.size());
    EXPECT_EQ(v7.substr(0, head.size()), head);
    EXPECT_EQ(v7.substr(v7.size() - tail.size()), tail);

    // Set after the byte checks above, which expect neither options nor metadata. The loop then
    // shows the options kept from version 4 and the author column from version 7.
    tagged.c->saved_context = init_concepts_context();
    tagged.c->meta_author = mcatobj_sample::static_strings_of({"me"});
    for (int32_t version : {2, 3, 4, 7, 8}) {
        SCOPED_TRACE(version);
        extractor_guard back{read_bytes(bytes_of(tagged.c, version))};
        ASSERT_NE(back.c, nullptr);
        ASSERT_NE(back.c->hntagger, nullptr);
        EXPECT_EQ(back.c->nb_concepts, 0u);
        EXPECT_EQ(back.c->tx, nullptr);
        EXPECT_EQ(back.c->saved_context != nullptr, version >= 4);
        EXPECT_EQ(back.c->meta_author != nullptr, version >= 7);
        EXPECT_NE(back.c->hntagger->tokenizer, nullptr);
    }
    qv_test::ErrorRecorder errors;
    // The refusal must come before the first byte goes out, hence the empty string: half a record
    // would spoil the stream for whatever is written next.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_concepts(f, tagged.c, 1), 0); }), "");
    EXPECT_EQ(errors.last(), "Tagger-mode extractor cannot be written in version 1\n");
}

// A concept matcher naming PERSON, for the extractor, which it borrows as the reader makes it.
mcat_concept_matcher *person_matcher(concepts *extractor)
{
    // With an extractor given, the matcher points to it without taking a use and marks it as
    // borrowed. With null the flag stays 0, and the matcher is ready to have an extractor attached
    // later.
    mcat_concept_matcher *cm = init_mcat_concept_matcher();
    add_elt_hash_string(cm->names, "PERSON", 0);
    cm->nb_names = 1;
    cm->name_sets = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t)));   // known, without a set
    cm->concept_extractor = extractor;
    cm->extractor_borrowed = extractor != nullptr ? 1 : 0;
    return cm;
}

// A categoriser whose field "body" and whose document-wide matcher hold concept matchers
// for the extractor.
mcatobj *relations_categoriser(concepts *extractor, tokenizer_o *words)
{
    mcatobj *obj = mcatobj_sample::make_bare();
    mcatrules *rules = obj->rules;
    EXPECT_NE(in_add_field_name(rules->field_manager, "body"), QV_NONE);
    const uint32_t slots = nb_slots_mcatrules(rules);
    EXPECT_GE(slots, 1u);
    // The array is zeroed and one longer than the number of slots, so the entries after the first
    // stay null.
    rules->matchers = static_cast<mcat_matcher **>(qv_alloc0(sizeof(mcat_matcher *) * (slots + 1)));
    mcat_matcher *m = init_mcat_matcher();
    // Both matchers share one tokenizer, and a use is counted for each; the tests that pass words
    // in do not release it themselves.
    m->tokenizer = words;   // one use for each of the two holders
    add_count_tokenizer_o(words);
    m->concept_matcher = person_matcher(extractor);
    rules->matchers[0] = m;
    rules->concept_matcher = person_matcher(extractor);
    rules->concept_matcher->tokenizer = words;
    add_count_tokenizer_o(words);
    return obj;
}

TEST_F(ConceptsFile, RelationsCategoriserMatchersBorrowTheExtractorReadBack)
{
    tokenizer_o *words = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]"));
    extractor_guard plain{make_plain()};
    // This closes a ring: the extractor holds the categoriser, whose matchers point back to the
    // extractor. The borrowed flags keep it from holding itself alive.
    plain.c->relations_mcatobj = relations_categoriser(plain.c, words);
    for (int32_t version : {3, 8}) {
        SCOPED_TRACE(version);
        const std::string bytes = bytes_of(plain.c, version);
        // Read and released: under the leak check, a use taken back would leave it all behind.
        concepts *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->relations_mcatobj, nullptr);
        const mcatrules *rules = back->relations_mcatobj->rules;
        for (const mcat_concept_matcher *cm : {rules->matchers[0]->concept_matcher, rules->concept_matcher}) {
            ASSERT_NE(cm, nullptr);
            // The matchers must point to the copy just read, not to plain, which was written and
            // is still alive here.
            EXPECT_EQ(cm->concept_extractor, back);
            EXPECT_EQ(cm->extractor_borrowed, 1u);
        }
        // Two matchers refer to the copy, yet the count is 1, so the single rm_concepts below is
        // the last release.
        EXPECT_EQ(back->ref_count, 1u);
        EXPECT_EQ(text_of(get_full_str_concepts, 2, back), "PERSON");
        rm_concepts(back, 0);
    }
}

// The build attaches the extractor to the relations categoriser's matchers as to any
// categoriser's, taking a use each; once the extractor holds the categoriser those uses
// would keep both alive for ever.
TEST_F(ConceptsFile, RelationsCategoriserBuiltOverTheExtractorBorrowsIt)
{
    tokenizer_o *words = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]"));
    concepts *plain = make_plain();
    // Built without an extractor, so both matchers start unattached and the calls below do the
    // real attaching.
    mcatobj *relations = relations_categoriser(nullptr, words);
    mcatrules *rules = relations->rules;
    // Each attach takes one use: the test's own plus two makes the 3 checked next.
    for (mcat_concept_matcher *cm : {rules->matchers[0]->concept_matcher, rules->concept_matcher})
        ASSERT_EQ(attach_concept_extractor_mcat_matcher(cm, plain, nullptr, 0), 1);
    EXPECT_EQ(plain->ref_count, 3u);
    // Handing the categoriser over turns both uses into borrowed references, so the count falls
    // from 3 to 1 while the pointers stay as they were. The categoriser now belongs to the
    // extractor and is not released here.
    ASSERT_EQ(add_relations_to_concepts(plain, relations, nullptr), 1);
    for (const mcat_concept_matcher *cm : {rules->matchers[0]->concept_matcher, rules->concept_matcher}) {
        EXPECT_EQ(cm->concept_extractor, plain);
        EXPECT_EQ(cm->extractor_borrowed, 1u);
    }
    EXPECT_EQ(plain->ref_count, 1u);
    // Stored and read back it is the same extractor again.
    extractor_guard back{read_bytes(bytes_of(plain, 8))};
    ASSERT_NE(back.c, nullptr);
    EXPECT_EQ(back.c->relations_mcatobj->rules->concept_matcher->concept_extractor, back.c);
    rm_concepts(plain, 0);   // the leak check sees whether this freed it all
}

TEST_F(ConceptsFile, PatternDataAndSynonymMatcherRoundTrip)
{
    tx_test::data_def def;
    def.patterns = {{"place/CITY", TX_PATTERN_ICLASSIFIER}, {"org/COMPANY", TX_PATTERN_ICLASSIFIER}};
    def.iclassifier_lines = {"new/york,0", "paris,0", "acme,1"};
    concepts_test::fixture fx(def);
    clmatcher *synonyms = nullptr;
    {
        const qv_test::QuietProgress quiet;
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        d_string *message = init_d_string(100);
        // The file has one line, with big apple as the variant and new york as the form it stands
        // for.
        synonyms = build_synonym_list(dir_.write("syn.txt", "big apple,new york\n").c_str(), 1, tk, message);
        free_d_string(message);
    }
    ASSERT_NE(synonyms, nullptr);
    // From here the extractor owns the matcher, so the test does not free it.
    fx.extractor->synonym_list = synonyms;

    // Runs one extraction with fresh default options and lists the finds as type:string; in the
    // order of the result, which makes the original and a copy comparable by plain text.
    auto found = [](const concepts *c, const char *text) {
        concepts_context *options = init_concepts_context();
        concepts_engine *engine = init_concepts_engine();
        concepts_result *result = init_concepts_result(c);
        extract_concepts(result, text, c, options, engine);
        std::string out;
        d_string *type = init_d_string(16), *string = init_d_string(16);
        for (uint32_t i = 0; i < nb_concepts_result(result); i++) {
            get_type_concepts_result(type, i, c, result);
            get_string_concepts_result(string, i, result);
            out += std::string(get_buff_d_string(type)) + ":" + get_buff_d_string(string) + ";";
        }
        free_d_string(type);
        free_d_string(string);
        rm_concepts_result(result, 0);
        rm_concepts_engine(engine, 0);
        rm_concepts_context(options, 0);
        return out;
    };
    const char *text = "Acme moved from Paris to big apple";
    const std::string before = found(fx.extractor, text);
    // The last find shows the synonym at work: the text says big apple, and the result holds new
    // york, which is in the classifier lines. Acme and Paris keep the capitals they have in the
    // text.
    EXPECT_EQ(before, "COMPANY:Acme;CITY:Paris;CITY:new york;");
    for (int32_t version = 1; version <= 8; version++) {
        SCOPED_TRACE(version);
        extractor_guard back{read_bytes(bytes_of(fx.extractor, version))};
        ASSERT_NE(back.c, nullptr);
        ASSERT_NE(back.c->tx, nullptr);
        if (version == 8) {
            ASSERT_NE(back.c->synonym_list, nullptr);
            // The record's matcher gets its tokenizer from the pattern data read with it, so both
            // hold the same object rather than equal copies.
            EXPECT_EQ(back.c->synonym_list->tokenizer, back.c->tx->tokenizer);
            EXPECT_EQ(found(back.c, text), before);
        } else {
            EXPECT_EQ(back.c->synonym_list, nullptr);
            // Versions before 8 drop the synonyms, so big apple is left out of this text; the
            // other two finds need pattern data alone.
            EXPECT_EQ(found(back.c, "Acme moved from Paris"), "COMPANY:Acme;CITY:Paris;");
        }
    }
    // Without pattern data the matcher keeps no tokenizer.
    tx_data *tx = fx.extractor->tx;
    // The pattern data is taken off just for the write below, so that the record has synonyms but
    // no tokenizer to share with them.
    fx.extractor->tx = nullptr;
    extractor_guard bare{read_bytes(bytes_of(fx.extractor, 8))};
    // Put back before the first ASSERT that could leave the test, because the fixture's extractor
    // would otherwise be released without its pattern data, which would leak.
    fx.extractor->tx = tx;
    ASSERT_NE(bare.c, nullptr);
    ASSERT_NE(bare.c->synonym_list, nullptr);
    EXPECT_EQ(bare.c->synonym_list->tokenizer, nullptr);
}

// One ICLASSIFIER concept with saved options and a metadata column: every kind of nested
// record in a few hundred bytes.
struct small_extractor {
    // Static, because it supplies the initial value of fx, before the constructor body has run.
    static tx_test::data_def one_city()
    {
        tx_test::data_def def;
        def.patterns = {{"place/CITY", TX_PATTERN_ICLASSIFIER}};
        def.iclassifier_lines = {"paris,0"};
        return def;
    }
    // Members are initialised before the constructor body, so the extractor exists by the time its
    // options and column are set there.
    concepts_test::fixture fx{one_city()};
    small_extractor()
    {
        fx.extractor->saved_context = init_concepts_context();
        fx.extractor->meta_query = mcatobj_sample::static_strings_of({"q"});
    }
};

TEST_F(ConceptsFile, CutAndDamagedRecordsAreRefusedAndReleased)
{
    small_extractor small;
    concepts_test::fixture &fx = small.fx;
    qv_test::ErrorRecorder errors;
    // The three versions differ in what follows the pattern data: version 1 has neither options
    // nor metadata, 4 has options, and 8 has both.
    for (int32_t version : {1, 4, 8}) {
        SCOPED_TRACE(version);
        const std::string bytes = bytes_of(fx.extractor, version);
        for (uint64_t n : qv_test::failure_points(bytes.size(), 200))
            EXPECT_EQ(read_bytes(bytes.substr(0, n)), nullptr) << n;
    }
    // Drops the errors raised by the cuts, so the messages checked from here on come from the
    // reads below.
    qv_test::ErrorRecorder::raised().clear();
    EXPECT_EQ(read_bytes(le32(34389) + le32(8)), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type (34389)\n");
    // Both ends just outside 1 to 8, and a negative value. The message prints the version
    // unsigned, so -1 shows as 4294967295.
    for (int32_t version : {0, 9, -1}) {
        EXPECT_EQ(read_bytes(le32(3254093) + le32(version) + le32(1) + le32(0)), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version (" + std::to_string(static_cast<uint32_t>(version)) + ")\n");
    }
    // Neither tagger nor ordinary; a count of concepts without its tables; more concepts
    // than name offsets.
    EXPECT_EQ(read_bytes(le32(3254093) + le32(4) + le32(7)), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt concepts record\n");
    // Two concepts are announced while both name tables are marked absent, which can't be true
    // together.
    EXPECT_EQ(read_bytes(le32(3254093) + le32(1) + le32(2) + le32(100000000) + le32(100000000)), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt concepts record\n");
    std::string bytes = bytes_of(fx.extractor, 1);
    // In version 1 the concept count is the word at byte 8. The extractor has one concept, so a
    // count of 50 runs past its name offsets; a reader that believed it would look up names
    // outside the table.
    bytes.replace(8, 4, le32(50));
    EXPECT_EQ(read_bytes(bytes), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt concepts record\n");
    EXPECT_EQ(read_concepts(nullptr), nullptr);
}

// A cut anywhere in a record names itself: the holders that nest this record pass its
// reader's silence on as their own.
TEST_F(ConceptsFile, EveryCutOfARecordWithAHierarchyRaises)
{
    extractor_guard plain{make_plain()};
    qv_test::ErrorRecorder errors;
    for (int32_t version : {6, 8}) {
        SCOPED_TRACE(version);
        const std::string bytes = bytes_of(plain.c, version);
        // Every length from one byte up to one short of the whole is tried. The error count is
        // taken anew before each read, so a cut that fails silently is caught even when earlier
        // cuts raised errors.
        for (size_t n = 1; n < bytes.size(); n++) {
            const size_t before = errors.count();
            EXPECT_EQ(read_bytes(bytes.substr(0, n)), nullptr) << n;
            EXPECT_GT(errors.count(), before) << n;
        }
    }
}

TEST_F(ConceptsFile, FailingWritesAreReported)
{
    small_extractor small;
    concepts_test::fixture &fx = small.fx;
    for (int32_t version : {1, 5, 8}) {
        SCOPED_TRACE(version);
        // The writer has to report success as 1 and failure as anything else for the loop to tell
        // them apart. The bytes it hands back are compared with an ordinary write, to show that
        // the earlier failures left the extractor unchanged.
        const std::string whole = qv_test::run_write_failure_loop(
            [&](FILE *f) { return write_version_concepts(f, fx.extractor, version) == 1; }, 64);
        EXPECT_EQ(whole, bytes_of(fx.extractor, version));
    }
    EXPECT_EQ(write_concepts(nullptr, fx.extractor), 0);
    // Version 9 is one past the newest, so the call is refused although the stream itself is good.
    EXPECT_EQ(write_version_concepts(stdout, fx.extractor, 9), 0);
}

TEST_F(ConceptsFile, StandAloneFile)
{
    extractor_guard plain{make_plain()};
    const std::string path = dir_.at("extractor.concepts");
    ASSERT_EQ(save_concepts(path.c_str(), plain.c), 1);
    // A stand-alone file puts two words, 1 and the type, ahead of the ordinary record, so the type
    // appears twice. The record is version 8 because no write date is set.
    EXPECT_EQ(qv_test::bytes_of_file(path), le32(1) + le32(3254093) + bytes_of(plain.c, 8));
    extractor_guard loaded{load_concepts(path.c_str())};
    ASSERT_NE(loaded.c, nullptr);
    EXPECT_EQ(summary(loaded.c), summary(plain.c));

    // The parent directories do not exist, so the file can't be opened and the save returns 0.
    EXPECT_EQ(save_concepts(dir_.at("no/such/dir").c_str(), plain.c), 0);
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("none.concepts");
    EXPECT_EQ(load_concepts(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    // The first word is right and the second names another type, so the load gets as far as the
    // type check and fails there, with the path at the front of the message.
    const std::string other = dir_.write("other.bin", le32(1) + le32(34389));
    EXPECT_EQ(load_concepts(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), other + ": unknown file type (34389)\n");
    EXPECT_EQ(load_concepts(nullptr), nullptr);
}

}  // namespace
