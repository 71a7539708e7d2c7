/*
 * Writes rule sets in the binary layouts 3 to 15, reads them back, and compares bytes with golden
 * files and contents with a text description. full_set builds a set with the parts a given version
 * can store, bytes_at_version and read_bytes carry it to bytes and back, and describe turns either
 * end into comparable text. Layouts 1 and 2 are put together by hand in old_file and then read.
 * The remaining tests feed in damaged or cut bytes, sets that do not fit a layout, and failing
 * files, and expect a null or 0 result.
 */
#include "qvkowa/li/li_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/tests/li_test_support.h"
#include "qvkowa/tests/pli_test_support.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/tests/light_concepts_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "qvmemd/mem.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_long.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/zade_kinds.h"

namespace {

using li_test::id_of;
using li_test::set_holder;
using qv_test::ErrorRecorder;
using qv_test::bytes_of_file;
using qv_test::bytes_written_by;
using qv_test::le32;
using qv_test::read_from_bytes;

// The compatibility date is process-wide: every test puts back what it found.
struct DateGuard {
    // Member initializers run before the constructor body, so this keeps the earlier date before
    // the new one is set.
    int32_t saved = get_qv_write_time_stamp();
    explicit DateGuard(int32_t date) { set_qv_write_time_stamp(date); }
    ~DateGuard() { set_qv_write_time_stamp(saved); }
};

// Builds a trigger set from a three-state automaton where state 2 gets type 1. With first_letter
// 70, state 2 is reached by 71 alone or by 70 then 72. Callers pass different letters, so the sets
// of one rule set differ in their labels. The caller owns the result.
li_trigset *small_trigset(uint32_t first_letter)
{
    at_l44 *a = init_at_l44(3);
    for (int s = 0; s < 3; s++)
        add_state_at_l44(a);
    set_type_at_l44(a, 2, 1);
    add_tr_at_l44_ordered(a, 0, first_letter, 1);
    add_tr_at_l44_ordered(a, 0, first_letter + 1, 2);
    add_tr_at_l44_ordered(a, 1, first_letter + 2, 2);
    fso *f = at_l44_to_fsobject(a);
    li_trigset *t = build_from_fso_li_trigset(f);
    free_fso_surface(&f);
    free_at_l44(a);
    return t;
}

// Fills a growable list and freezes it with its exact count; the list is released here and the
// frozen copy goes to the caller.
static_d_strings *frozen_texts(const std::vector<std::string> &texts)
{
    d_strings *v = init_d_strings(8);
    for (const std::string &t : texts)
        d_strings_add_str(v, t.c_str());
    static_d_strings *s = d_strings_to_static_d_strings(static_cast<uint32_t>(texts.size()), v);
    rm_d_strings(v, 0);
    return s;
}

dl_tab *table_of(const std::vector<int32_t> &values)
{
    dl_tab *t = init_dl_tab(static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); i++)
        set_at_dl_tab(t, static_cast<uint32_t>(i), values[i]);
    return t;
}

// One small set with every part version v can hold but programs and the synonym matcher;
// its only classifier is an extension one, so that every version can store it.
li *full_set(int v = 15)
{
    // The maps and tables below are keyed by alphabet ids, so the ids are looked up by name
    // instead of being assumed.
    li *set = li_test::set_with_names({"PERSON", "CITY", "CAPITAL", "lives_in", "INTERNAL"});
    const uint32_t person = id_of(set, "PERSON"), city = id_of(set, "CITY"), capital = id_of(set, "CAPITAL"),
                   internal = id_of(set, "INTERNAL");
    // These version tests mirror the first layout that stores a part. One part too many and the
    // write at version v is refused, so a new part needs its own test here.
    if (v >= 8) {
        set->nb_concepts = 3;
        set->concept_ids = static_cast<uint32_t *>(qv_alloc0(4 * sizeof(uint32_t)));
        set->concept_ids[0] = person;
        set->concept_ids[1] = city;
        set->concept_ids[2] = capital;
        li_test::fill_names({"lives_in", "born_in"}, &set->predicate_names, &set->predicate_offsets,
                            &set->predicate_names_length);
        set->nb_predicates = 2;
    }
    // Entries 1 and 2 are the default and the ignore entry; entry 0 is a plain field name.
    if (v >= 6)
        li_test::set_field_names(set, {"title", "default_fields:title,body", "meta,script"}, 1, 2);
    if (v >= 9) {
        // Chains: PERSON alone; CAPITAL under CITY.
        const uint32_t chain[] = {person, QV_NONE, city, capital, QV_NONE};
        // Both chains share one array, and QV_NONE closes each: PERSON takes slots 0 and 1, CITY
        // and CAPITAL with their end take 2 to 4, which makes the length 5.
        set->chains_length = 5;
        set->chains = static_cast<uint32_t *>(qv_alloc0(sizeof(chain)));
        std::copy(std::begin(chain), std::end(chain), set->chains);
        set->nb_chains = 2;
        set->chain_starts = static_cast<uint32_t *>(qv_alloc0(2 * sizeof(uint32_t)));
        // The second chain starts at slot 2. The start of the first is the 0 left by the zeroed
        // allocation.
        set->chain_starts[1] = 2;
        // Maps a concept to its chain number, not to a slot. CITY gets no entry although it stands
        // in a chain, so describe also asks for the path of a name without one.
        set->chain_index = li_test::frozen_pairs({{static_cast<int32_t>(person), 0}, {static_cast<int32_t>(capital), 1}});
    }
    if (v >= 15)
        set->mapped_concepts = li_test::frozen_pairs({{static_cast<int32_t>(internal), person}});
    if (v >= 5)
        set->expanded_concepts = li_test::frozen_pairs({{static_cast<int32_t>(city), 1}});
    set->nb_enabled = 1;
    set->enabled_concepts = init_hash_long(5);
    add_elt_hash_long(set->enabled_concepts, static_cast<int32_t>(person), 1);
    set->nb_token_types = 2;
    // Labels and codes are parallel tables: CITY goes with 3 and CAPITAL with 4, and
    // nb_token_types covers both.
    set->token_type_labels = table_of({static_cast<int32_t>(city), static_cast<int32_t>(capital)});
    set->token_type_codes = table_of({3, 4});
    if (v >= 10) {
        set->nb_rule_texts = 1;
        set->rule_texts = frozen_texts({"CONCEPT:PERSON:_c{Smith}"});
    }
    set->own_sentence_tokenizer = 1;
    // Two levels are counted but only the first is filled; the second stays null, so a gap among
    // the levels has to survive the round trip.
    set->nb_levels = 2;
    set->levels = static_cast<li_trigset **>(qv_alloc0(3 * sizeof(li_trigset *)));
    set->levels[0] = small_trigset(70);
    set->late_trigset = small_trigset(80);
    if (v >= 11)
        set->every_level_trigset = small_trigset(90);
    // Here the gap comes first: slot 0 stays null and slot 1 is filled.
    if (v >= 13) {
        set->nb_second_levels = 2;
        set->second_levels = static_cast<li_trigset **>(qv_alloc0(3 * sizeof(li_trigset *)));
        set->second_levels[1] = small_trigset(100);
    }
    set->nb_extension_classifiers = 1;
    set->extension_classifiers = static_cast<li_classifier **>(qv_alloc0(2 * sizeof(li_classifier *)));
    set->extension_classifiers[0] = init_li_classifier();
    if (v >= 4)
        set->secondary_classifier = init_li_classifier();
    return set;
}

// Gives sizes alone, or a dash for a missing set. Two trigger sets of equal size read alike here,
// so a change in their labels is left to the byte comparisons.
std::string trigset_text(const li_trigset *t)
{
    return t == nullptr ? "-" : std::to_string(t->n) + "/" + std::to_string(t->trans_length);
}

// Lists what the map holds for each key, in the order given. A null map gives a dash per key, so
// it reads differently from a map that merely lacks the key.
std::string hashed(const static_hash_long *h, const std::vector<uint32_t> &keys)
{
    std::string out;
    for (uint32_t k : keys)
        out += h == nullptr ? "-," : std::to_string(get_info_static_hash_long(static_cast<int32_t>(k), h)) + ",";
    return out;
}

// What version v of a file holds of a set, as text: a part the version lacks is shown as
// absent. A set made for version v holds only what v stores, so read back it describes alike.
std::string describe(const li *set, int v)
{
    std::string out;
    d_string *s = init_d_string(32);
    const std::vector<uint32_t> ids = {0, 1, 2, 3, 4};
    out += "classifiers " + std::to_string((set->main_classifier != nullptr) + set->nb_extension_classifiers) + "\n";
    // Main and extension classifiers are added up because layouts before 12 bring the single
    // extension classifier back as the main one; the sum stays 1 either way.
    out += "secondary " + std::to_string(v >= 4 && set->secondary_classifier != nullptr) + "\n";
    out += "expanded " + (v >= 5 ? hashed(set->expanded_concepts, ids) : hashed(nullptr, ids)) + "\n";
    out += "fields";
    // The version is tested in the loop condition, so below 6 no name is listed at all.
    for (uint32_t i = 0; v >= 6 && i < set->nb_field_names; i++)
        out += std::string(" ") + get_ith_fieldname_li(i, set);
    out += v >= 6 ? " " + std::to_string(set->default_fields_index) + " " + std::to_string(set->ignore_fields_index)
                  : " 100000000 100000000";
    out += "\npredicates";
    for (uint32_t i = 0; v >= 8 && i < set->nb_predicates; i++)
        out += std::string(" ") + get_ith_predicate_name_li(nullptr, i, set);
    out += "\nconcepts";
    for (uint32_t i = 0; v >= 8 && i < set->nb_concepts; i++)
        out += std::string(" ") + get_ith_concept_name_li(s, i, set);
    out += "\npaths";
    for (const char *name : {"PERSON", "CAPITAL", "CITY"})
        out += std::string(" [") + (v >= 9 ? get_fullpath_name_li(s, name, set) : "") + "]";
    // Shows the first rule text only, which is all that full_set stores.
    out += "\nrules " + (v >= 10 && set->rule_texts != nullptr
                             ? std::string(get_at_static_d_strings(0, set->rule_texts))
                             : std::string("-"));
    out += "\nevery " + trigset_text(v >= 11 ? set->every_level_trigset : nullptr);
    out += "\nsecond";
    for (uint32_t i = 0; v >= 13 && i < set->nb_second_levels; i++)
        out += " " + trigset_text(set->second_levels[i]);
    out += "\nmapped " + (v >= 15 ? hashed(set->mapped_concepts, ids) : hashed(nullptr, ids));
    out += "\nlevels";
    for (uint32_t i = 0; i < set->nb_levels; i++)
        out += " " + trigset_text(set->levels[i]);
    out += "\nlate " + trigset_text(set->late_trigset);
    out += "\nsentence flag " + std::to_string(set->own_sentence_tokenizer);
    // Looks up key 0 alone; a missing map is shown as QV_NONE instead of being searched.
    out += "\nenabled " + std::to_string(set->nb_enabled) + " " +
           std::to_string(set->enabled_concepts == nullptr ? QV_NONE : get_info_hash_long(0, set->enabled_concepts));
    out += "\ntoken types";
    for (uint32_t i = 0; i < set->nb_token_types; i++)
        out += " " + std::to_string(get_at_dl_tab(set->token_type_labels, i)) + ":" +
               std::to_string(get_at_dl_tab(set->token_type_codes, i));
    out += "\nalphabet " + std::to_string(set->alphabet != nullptr ? nbStrings_alph_o(set->alphabet) : 0) + "\n";
    free_d_string(s);
    return out;
}

// Returns what was written even if the write did not give 1; the expectation inside then marks the
// test as failed.
std::string bytes_at_version(const li *set, int32_t version)
{
    return bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_li(f, set, version), 1); });
}

// Gives null when the reader refuses the bytes. Otherwise the caller owns the set, and most tests
// hand it to a set_holder.
li *read_bytes(const std::string &bytes)
{
    return read_from_bytes(bytes, [](FILE *f) { return read_li(f); });
}

std::string golden_path(int version)
{
    return qv_test::source_dir() + "/qvlib/qvkowa/tests/data/li_v" + std::to_string(version) + ".bin";
}

// Golden files are written only on request (QV_WRITE_GOLDEN=1), never to make a test pass.
bool writing_goldens() { return std::getenv("QV_WRITE_GOLDEN") != nullptr; }

// Alphabets and tokenizers are read back through their registered kinds.
class LiFile : public testing::Test {
  protected:
    // Runs before each test, so registering must also return 1 when the kinds are already known to
    // the process.
    void SetUp() override
    {
        ASSERT_EQ(register_zade_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
    }
};

struct DateCase {
    int32_t date;
    int32_t version;
};
// Both ends of the ranges are listed, as a switch that is one day off shows only there: version 14
// covers 20120330 to 20120405, and 20120406 already gives 15. Date 0 gives the newest layout, and
// the earliest dates stop at 3, never at 2 or 1.
const DateCase kDates[] = {
    {0, 15},        {20120406, 15}, {20120405, 14}, {20120330, 14}, {20120329, 13}, {20120313, 13},
    {20120312, 12}, {20120207, 12}, {20120206, 11}, {20111017, 11}, {20111016, 10}, {20110707, 10},
    {20110706, 9},  {20110310, 9},  {20110309, 8},  {20101015, 8},  {20101014, 7},  {20101002, 7},
    {20101001, 6},  {20100917, 6},  {20100916, 5},  {20100610, 5},  {20100609, 4},  {20090311, 4},
    {20090310, 3},  {19980101, 3},
};

TEST_F(LiFile, CompatibilityDateChoosesTheVersionAtEveryBoundary)
{
    for (const DateCase &c : kDates) {
        SCOPED_TRACE(c.date);
        // The set must fit the version the date leads to; a full version 15 set would be refused
        // under an older date.
        set_holder h(full_set(c.version));
        EXPECT_EQ(version_for_date_li(c.date), c.version);
        // version_for_date_li gets the date as an argument, but write_li takes none, so the
        // process-wide date has to be in place before the write.
        DateGuard date(c.date);
        const std::string bytes = bytes_written_by([&](FILE *f) { EXPECT_EQ(write_li(f, h.set), 1); });
        ASSERT_GE(bytes.size(), 8u);
        // A stored set opens with two words, its type 2093840 and then the version, which together
        // make up the 8 bytes compared.
        EXPECT_EQ(bytes.substr(0, 8), le32(2093840) + le32(c.version));
    }
}

TEST_F(LiFile, EveryVersionMatchesItsGoldenAndReadsBackWhatItHolds)
{
    DateGuard date(0);   // the classifier's own layout stays its newest
    for (int v = 3; v <= 15; v++) {
        SCOPED_TRACE(v);
        set_holder h(full_set(v));
        const std::string bytes = bytes_at_version(h.set, v);
        // On request the golden is replaced before it is compared, so that run compares the new
        // bytes with themselves. What changed can then be seen only in the data files.
        if (writing_goldens()) {
            FILE *out = std::fopen(golden_path(v).c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        EXPECT_EQ(bytes, bytes_of_file(golden_path(v))) << "golden of version " << v << " differs";
        set_holder back(read_bytes(bytes));
        ASSERT_NE(back.set, nullptr);
        // Both sides are described at 15, not at v: the original holds nothing that v cannot
        // store, so a part lost or made up by the reader shows as a difference.
        EXPECT_EQ(describe(back.set, 15), describe(h.set, 15));
        // The old layouts keep the only extension classifier as the main one.
        EXPECT_EQ(back.set->main_classifier != nullptr, v < 12);
        EXPECT_EQ(back.set->nb_extension_classifiers, v < 12 ? 0u : 1u);
        for (uint32_t i = 0; i < back.set->nb_levels; i++) {
            // Level 1 is null in this set and has nothing to check.
            if (back.set->levels[i] != nullptr) {
                EXPECT_EQ(check_consistency_li_trigset(back.set->levels[i]), 1);
            }
        }
        // Written again at the same version, the bytes are the same.
        EXPECT_EQ(bytes_at_version(back.set, v), bytes);
    }
}

TEST_F(LiFile, PartsAnOldVersionCannotHoldMakeTheWriteFailNamingThem)
{
    // A case changes a set that fits its version into one that does not, and names a piece of the
    // error expected from the write.
    struct Case {
        const char *what;
        int32_t version;
        void (*change)(li *);
        const char *message;
    };
    const Case cases[] = {
        {"extractor before 12", 11,
         [](li *s) {
             s->nb_extension_extractors = 1;
             s->extension_extractors = static_cast<concepts **>(qv_alloc0(2 * sizeof(concepts *)));
             s->extension_extractors[0] = init_concepts();
         },
         "extension concept extractors"},
        {"no classifier", 5,
         [](li *s) {
             // The pointer and count are reset along with the release, because the holder still
             // releases the whole set at the end.
             rm_li_classifier(s->extension_classifiers[0], 0);
             s->extension_classifiers[0] = nullptr;
             s->nb_extension_classifiers = 0;
         },
         "needs the main classifier"},
        {"two classifiers", 11,
         [](li *s) {
             // Room for three pointers keeps the existing classifier in slot 0 and lets slot 1
             // take the second.
             s->extension_classifiers = static_cast<li_classifier **>(
                 qv_realloc(s->extension_classifiers, 3 * sizeof(li_classifier *)));
             s->extension_classifiers[1] = init_li_classifier();
             s->nb_extension_classifiers = 2;
         },
         "2 extension classifiers"},
        {"no alphabet", 3,
         [](li *s) {
             rm_alph_o(s->alphabet, 0);
             s->alphabet = nullptr;
         },
         "needs the alphabet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_holder h(full_set(c.version));
        c.change(h.set);
        ErrorRecorder errors;
        // Refusal has to come before the first byte goes out: the result is 0 and the output stays
        // empty, so no half-written set is left.
        const std::string bytes = bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_li(f, h.set, c.version), 0); });
        EXPECT_TRUE(bytes.empty());
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
        // Version 12 and later hold them.
        const std::string newer = bytes_at_version(h.set, 12);
        // Shows that the change itself left a valid set. These sets are built for versions 3, 5 or
        // 11, so layout 12 has a place for all their parts.
        set_holder back(read_bytes(newer));
        ASSERT_NE(back.set, nullptr);
        EXPECT_EQ(back.set->nb_extension_classifiers, h.set->nb_extension_classifiers);
        EXPECT_EQ(back.set->nb_extension_extractors, h.set->nb_extension_extractors);
        EXPECT_EQ(back.set->alphabet == nullptr, h.set->alphabet == nullptr);
    }
}

// Each optional part first stored in version v: the set that fills version v written at
// v - 1 fails naming that part and writes nothing; field classifiers, and extension
// classifiers beside a main one, are added by hand.
TEST_F(LiFile, EveryOptionalPartAnOldVersionLacksIsRefusedByName)
{
    struct Case {
        int32_t first_version;
        void (*change)(li *);
        const char *message;
    };
    // There is no row for 14: what that version adds, the synonym matcher, is not part of
    // full_set, and its refusal at 13 is checked in the synonym matcher test.
    const Case cases[] = {
        {4, nullptr, "no place for the secondary classifier"},
        {5, nullptr, "no place for the expanded concepts"},
        {6, nullptr, "no place for the field names"},
        {7,
         [](li *s) {
             s->nb_field_classifiers = 1;
             s->field_classifier_ids = static_cast<uint32_t *>(qv_alloc0(2 * sizeof(uint32_t)));
             s->field_classifiers = static_cast<li_classifier **>(qv_alloc0(2 * sizeof(li_classifier *)));
             s->field_classifiers[0] = init_li_classifier();
         },
         "no place for the field classifiers"},
        {8, nullptr, "no place for the predicate names"},
        {8,
         [](li *s) {
             // Predicates are first stored in 8 too: drop them to reach the concept ids.
             qv_free(s->predicate_offsets);
             // Offsets, names, length and count go together, so that the set reads as having no
             // predicates at all.
             qv_free(s->predicate_names);
             s->predicate_offsets = nullptr;
             s->predicate_names = nullptr;
             s->predicate_names_length = 0;
             s->nb_predicates = 0;
         },
         "no place for the concept ids"},
        {9, nullptr, "no place for the full-path chains"},
        {10, nullptr, "no place for the rule texts"},
        {11, nullptr, "no place for the every-level trigger set"},
        {12,
         [](li *s) {
             // The set already has an extension classifier, so this makes two, while layout 11 can
             // hold one.
             s->main_classifier = init_li_classifier();
         },
         "holds one classifier, and the set has the main one and 1 extension classifiers"},
        {13, nullptr, "no place for the second-pass levels"},
        {15, nullptr, "no place for the mapped concept ids"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Filling the set for first_version and writing one version lower leaves the newly added
        // part as the one without a place, so the error can be tied to it.
        set_holder h(full_set(c.first_version));
        if (c.change != nullptr)
            c.change(h.set);
        ErrorRecorder errors;
        const std::string bytes =
            bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_li(f, h.set, c.first_version - 1), 0); });
        EXPECT_TRUE(bytes.empty());
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
        EXPECT_TRUE(errors.any_contains("Cannot write version " + std::to_string(c.first_version - 1)));
        // The version that first holds it writes it.
        set_holder back(read_bytes(bytes_at_version(h.set, c.first_version)));
        EXPECT_NE(back.set, nullptr);
    }
}

TEST_F(LiFile, EmptyBlocksReadAsAbsentParts)
{
    // A classifier is still needed in this almost empty set, because layouts 3 and 6 refuse to be
    // written without one.
    set_holder h(li_test::set_with_names({"A"}));
    h.set->nb_extension_classifiers = 1;
    h.set->extension_classifiers = static_cast<li_classifier **>(qv_alloc0(2 * sizeof(li_classifier *)));
    h.set->extension_classifiers[0] = init_li_classifier();
    for (int v : {3, 6, 12, 15}) {
        SCOPED_TRACE(v);
        set_holder back(read_bytes(bytes_at_version(h.set, v)));
        ASSERT_NE(back.set, nullptr);
        EXPECT_EQ(back.set->nb_field_names, 0u);
        EXPECT_EQ(back.set->default_fields_index, QV_NONE);
        EXPECT_EQ(back.set->ignore_fields_index, QV_NONE);
        EXPECT_EQ(back.set->nb_levels, 0u);
        EXPECT_EQ(back.set->late_trigset, nullptr);
        EXPECT_EQ(back.set->alphabet->count, 1u);
    }
}

// Version 1 and 2 files: light-concept extractor, alphabet, tokenizer, tagger, levels.
std::string old_file(int version, bool with_level)
{
    // This tokenizer serves to build the extractor and is not stored: the file gets a marker word
    // in its place.
    light_concepts_test::blank_tokenizer tk;
    light_concepts *lc = light_concepts_test::build_of(tk.tk, {{"PERSON", "Smith"}}, {});
    EXPECT_NE(lc, nullptr);
    // Made for its alphabet alone, which is written below.
    set_holder names(li_test::set_with_names({"PERSON"}));
    li_trigset *t = small_trigset(70);
    std::string bytes = le32(2093840) + le32(version);
    bytes += bytes_written_by([&](FILE *f) { EXPECT_EQ(write_light_concepts(f, lc), 1); });
    bytes += bytes_written_by([&](FILE *f) { EXPECT_EQ(write_alph_o(f, names.set->alphabet), 1); });
    bytes += le32(100000000) + le32(100000000);   // no tokenizer, no tagger
    // Version 2 states its number of levels, here 2. Version 1 has no such word and is read as
    // having one level.
    if (version == 2)
        bytes += le32(2);
    // A level is stored as the word 2039839 followed by the trigger set.
    const std::string level = le32(2039839) + bytes_written_by([&](FILE *f) { EXPECT_EQ(write_li_trigset(f, t), 1); });
    bytes += with_level ? level : le32(12345);   // any other word is an empty level
    if (version == 2)
        bytes += level + le32(0);   // second level; no programs
    rm_li_trigset(t, 0);
    rm_light_concepts(lc, 0);
    return bytes;
}

TEST_F(LiFile, VersionOneAndTwoFilesRead)
{
    struct Case {
        int version;
        bool with_level;
        uint32_t levels;
        const char *golden;
    };
    // The second file has an unknown word where its level should start. It still counts as one
    // level, but that level is null.
    const Case cases[] = {{1, true, 1, "li_v1.bin"}, {1, false, 1, "li_v1_empty.bin"}, {2, true, 2, "li_v2.bin"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string path = qv_test::source_dir() + "/qvlib/qvkowa/tests/data/" + c.golden;
        const std::string made = old_file(c.version, c.with_level);
        if (writing_goldens()) {
            FILE *out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(made.data(), 1, made.size(), out);
            std::fclose(out);
        }
        const std::string bytes = bytes_of_file(path);
        // The stored file must equal the bytes made now, so a change in how extractors, alphabets
        // or trigger sets are written also shows here.
        EXPECT_EQ(bytes, made);
        set_holder back(read_bytes(bytes));
        ASSERT_NE(back.set, nullptr);
        EXPECT_EQ(back.set->nb_levels, c.levels);
        EXPECT_EQ(back.set->levels[0] != nullptr, c.with_level);
        EXPECT_NE(back.set->light_extractor, nullptr);
        EXPECT_EQ(id_of(back.set, "PERSON"), 0u);
        EXPECT_EQ(back.set->alphabet->count, 0u);   // older files leave the alphabet's count alone
    }
}

TEST_F(LiFile, BadHeadersAndEveryTruncationFailCleanly)
{
    set_holder h(full_set());
    const std::string bytes = bytes_at_version(h.set, 15);
    {
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(le32(2093841) + bytes.substr(4)), nullptr);
        EXPECT_TRUE(errors.any_contains("Incorrect file type"));
    }
    // Versions 1 to 15 are known, so 0 and 16 lie just outside on either side, and -1 covers a
    // negative word.
    for (int32_t version : {0, 16, -1}) {
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(le32(2093840) + le32(version) + bytes.substr(8)), nullptr);
        EXPECT_TRUE(errors.any_contains("Unknown version"));
    }
    // Tries all lengths from 0 to one byte short of the whole. None may pass for a complete set,
    // so even the last byte has to be missed by the reader.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        // A new recorder for each cut, so an error from an earlier one cannot satisfy the count.
        ErrorRecorder errors;
        li *set = read_bytes(bytes.substr(0, cut));
        EXPECT_EQ(set, nullptr) << "cut at " << cut;
        // Releases the set in case a cut was accepted, so that the loop can go on without a leak.
        rm_li(set, 0);
        EXPECT_GE(errors.count(), 1u) << "cut at " << cut;
    }
}

TEST_F(LiFile, DamagedCountsAndMarkersAreReported)
{
    // In so small a set the absent parts take one word each, which makes offsets easy to work out:
    // 8 bytes of type and version plus ten words put the field name count at 48.
    set_holder h(li_test::set_with_names({"A"}));
    li_test::set_field_names(h.set, {"x"}, QV_NONE, QV_NONE);
    const std::string bytes = bytes_at_version(h.set, 15);
    // Layout from the start: type, version, A none, B none, C none, D none, E none, F none,
    // G none, H none, I none, J none, K count 1 at offset 48.
    ASSERT_EQ(bytes.substr(48, 4), le32(1));
    struct Case {
        size_t at;
        int32_t value;
        const char *message;
    };
    // Offsets follow the field name block: 48 is the count, 52 the first name's offset, 60 the
    // text of the names and 64 the first of the two entry indexes. A layout change that moves the
    // block means new offsets here.
    const Case cases[] = {
        {8, 12, "mapped concept ids have an unknown marker"},
        {48, 1000000, "Not enough data"},
        {52, 7, "name offset lies past its table"},
        {60, 'x' | ('y' << 8), "does not end its last name"},
        {64, 5, "default or ignore entry lies past the field names"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::string damaged = bytes;
        const std::string word = le32(c.value);
        // At 60 just two bytes are replaced: the name x and the zero that ends it become x and y,
        // so the name has no end. Elsewhere a whole word is replaced, and the length stays the
        // same in both cases.
        damaged.replace(c.at, c.at == 60 ? 2 : 4, c.at == 60 ? word.substr(0, 2) : word);
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(damaged), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST_F(LiFile, SaveAndLoadGoThroughTheFileHeader)
{
    qv_test::ScratchDir dir;
    set_holder h(full_set());
    const std::string path = dir.path() + "/rules.li";
    ASSERT_EQ(save_li(path.c_str(), h.set), 1);
    const std::string bytes = bytes_of_file(path);
    // The file header holds 1 and the type, then the set follows with its own type and version.
    // That is why 2093840 appears twice and the set itself starts at byte 8.
    EXPECT_EQ(bytes.substr(0, 16), le32(1) + le32(2093840) + le32(2093840) + le32(15));
    set_holder back(load_li(path.c_str()));
    ASSERT_NE(back.set, nullptr);
    EXPECT_EQ(describe(back.set, 15), describe(h.set, 15));

    ErrorRecorder errors;
    EXPECT_EQ(load_li((dir.path() + "/missing.li").c_str()), nullptr);
    const std::string other = dir.path() + "/other.bin";
    FILE *f = std::fopen(other.c_str(), "wb");
    // A well-formed header with a type that is not a rule set's.
    write_file_type(f, 1, 12345);
    std::fclose(f);
    EXPECT_EQ(load_li(other.c_str()), nullptr);
    // A missing file and a foreign type give null without an error being recorded. The count is
    // taken before the failing save below, so that save has no part in it.
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(save_li((dir.path() + "/no/such/dir.li").c_str(), h.set), 0);
}

TEST_F(LiFile, AWriteErrorIsReportedAsFailure)
{
    set_holder h(full_set());
    // On Linux, writing to this device fails as if the disk were full, while opening it works.
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without buffering the error comes up in the write itself, inside savef_li, and not later
    // when the stream is closed.
    std::setvbuf(full, nullptr, _IONBF, 0);
    ErrorRecorder errors;
    EXPECT_EQ(savef_li(full, h.set), 0);
    p_fclose(full);
    // Here save_li opens the file itself, so the error may come up only when buffered data is
    // flushed, and it must still return 0.
    EXPECT_EQ(save_li("/dev/full", h.set), 0);
}

// The synonym matcher: version 14 stores it with its own tokenizer, 15 without, and the
// reader then gives it the set's tokenizer; either way it matches as before.
TEST_F(LiFile, SynonymMatcherRoundTripsInVersionsFourteenAndFifteen)
{
    // The matcher is read back through its own registered kinds, which the fixture does not
    // register.
    ASSERT_EQ(register_qvcl_kinds(), 1);
    qv_test::ScratchDir dir;
    set_holder h(li_test::set_with_names({"A"}));
    h.set->nb_extension_classifiers = 1;
    h.set->extension_classifiers = static_cast<li_classifier **>(qv_alloc0(2 * sizeof(li_classifier *)));
    h.set->extension_classifiers[0] = init_li_classifier();
    h.set->tokenizer = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    add_count_tokenizer_o(h.set->tokenizer);   // the set's use
    d_string *message = init_d_string(64);
    h.set->synonyms = build_synonym_list(dir.write("synonyms.txt", "new york,NY\nbig apple,NYC\n").c_str(), 1,
                                         h.set->tokenizer, message);
    ASSERT_NE(h.set->synonyms, nullptr) << get_buff_d_string(message);
    // Turns a matcher's behaviour into text: the matches in one fixed sentence, then one direct
    // lookup. Equal text before and after a round trip means the matcher answers these questions
    // alike.
    auto described = [message](const clmatcher *cm) {
        std::string out;
        dl_tab *words = init_dl_tab(8), *chars = init_dl_tab(8);
        d_string *infos = init_d_string(64);
        const uint32_t n = match_string_clmatcher(words, chars, infos, "we love new york, the big apple", 1, cm);
        // The infos of all matches share one string, so the cursor has to be advanced once per
        // match, in match order.
        clmatcher_info_cursor cursor(infos);
        for (uint32_t i = 0; i < n; i++)
            out += std::to_string(get_at_dl_tab(chars, 2 * i)) + "-" + std::to_string(get_at_dl_tab(chars, 2 * i + 1)) +
                   ":" + cursor.next() + " ";
        out += std::to_string(get_info_lookup_clmatcher(message, "big apple", cm, ','));
        out += std::string(" ") + get_buff_d_string(message);
        free_dl_tab(words);
        free_dl_tab(chars);
        free_d_string(infos);
        return out;
    };
    const std::string expected = described(h.set->synonyms);
    // Makes sure something matched at all; otherwise two matchers that find nothing would compare
    // as equal.
    EXPECT_NE(expected.find(":NY "), std::string::npos) << expected;
    for (int v : {14, 15}) {
        SCOPED_TRACE(v);
        set_holder back(read_bytes(bytes_at_version(h.set, v)));
        ASSERT_NE(back.set, nullptr);
        ASSERT_NE(back.set->synonyms, nullptr);
        ASSERT_NE(back.set->synonyms->tokenizer, nullptr);
        // Version 15 stores no tokenizer with the matcher, so the reader must hand it the very
        // object the set uses. For 14 it is enough that there is one.
        if (v == 15) {
            EXPECT_EQ(back.set->synonyms->tokenizer, back.set->tokenizer);
        }
        EXPECT_EQ(described(back.set->synonyms), expected);
    }
    // Older layouts have no place for it: refused by name, nothing written.
    ErrorRecorder errors;
    EXPECT_TRUE(bytes_written_by([&](FILE *f) { EXPECT_EQ(write_version_li(f, h.set, 13), 0); }).empty());
    EXPECT_TRUE(errors.any_contains("Cannot write version 13: its layout has no place for the synonym matcher."))
        << errors.last();
    free_d_string(message);
}

}  // namespace

// Programs ride inside the set: named, indexed by name, and stored record by record.
void add_programs(li *set)
{
    // Names, index and programs must agree on positions: main.pli is 0 and empty.pli is 1 in all
    // three.
    set->nb_programs = 2;
    set->program_names = frozen_texts({"main.pli", "empty.pli"});
    hash_string *index = init_hash_string(4, 0);
    add_elt_hash_string(index, "main.pli", 0);
    add_elt_hash_string(index, "empty.pli", 1);
    // The set keeps the frozen index; the growable one was needed just to fill it and is released
    // here.
    set->program_index = hash_string_to_static_hash_string(index);
    free_hash_string(index);
    set->programs = static_cast<pli_prog **>(qv_alloc0(3 * sizeof(pli_prog *)));
    set->programs[0] = pli_test::sample_prog();
    set->programs[1] = pli_test::empty_prog();
}

TEST_F(LiFile, ASetWithProgramsRoundTripsToTheSameBytes)
{
    set_holder h(full_set());
    add_programs(h.set);
    // A program's bytes inside the set must be the same as when it is written alone, which the
    // search below relies on.
    const std::string bytes = bytes_at_version(h.set, 15);
    const std::string program = bytes_written_by([&](FILE *f) { EXPECT_EQ(write_pli_prog(f, h.set->programs[0]), 1); });
    EXPECT_NE(bytes.find(program), std::string::npos);
    set_holder back(read_bytes(bytes));
    ASSERT_NE(back.set, nullptr);
    ASSERT_EQ(back.set->nb_programs, 2u);
    // The sample program ends at 14 and the empty one at 0, so these values also tell that the two
    // came back in order.
    EXPECT_EQ(get_end_counter_pli_prog(back.set->programs[0]), 14u);
    EXPECT_STREQ(get_import_filename_pli_prog(1, back.set->programs[0]), "lib/dates.pli");
    EXPECT_EQ(get_end_counter_pli_prog(back.set->programs[1]), 0u);
    // describe says nothing about programs, so they are checked by the lines above and by the byte
    // comparison below.
    EXPECT_EQ(describe(back.set, 15), describe(h.set, 15));
    EXPECT_EQ(bytes_at_version(back.set, 15), bytes);
}

TEST_F(LiFile, AProgramThatCannotBeReadFailsTheSetAndIsNamed)
{
    set_holder h(full_set());
    add_programs(h.set);
    std::string bytes = bytes_at_version(h.set, 15);
    const std::string program = bytes_written_by([&](FILE *f) { EXPECT_EQ(write_pli_prog(f, h.set->programs[1]), 1); });
    // Searching from the end finds the later place if the bytes of the empty program also occur
    // earlier in the set.
    const size_t at = bytes.rfind(program);
    ASSERT_NE(at, std::string::npos);
    // Skips the 4 bytes of the program's first word and changes the next one, leaving the length
    // and all else as it was.
    bytes.replace(at + 4, 4, le32(2));   // the second program's version
    ErrorRecorder errors;
    EXPECT_EQ(read_bytes(bytes), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown version"));
    // Two errors are expected: one from the program reader about the version, and one from the set
    // reader saying which program failed. The message counts from one, so index 1 is program 2 of
    // 2.
    EXPECT_TRUE(errors.any_contains("Corrupt rule set: program 2 of 2 cannot be read."));
}
