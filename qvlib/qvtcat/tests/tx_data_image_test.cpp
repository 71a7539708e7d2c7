// The pattern data's and the match options' memory images: sizes agree with what the writers
// lay, an image moved to read-only pages at another address or written to a file and mapped
// holds the source's arrays and matches like it, and damaged images are refused with the
// corruption error.
#include "qvtcat/tx/tx_data_image.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/tests/mcat_rule_set_image_fixture.h"
#include "qvtcat/tests/normalizer_sample.h"
#include "qvtcat/tests/normalizer_test_support.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_image_sample.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtest/qv_test_support.h"
#include "zade/static_hash_string.h"

namespace {

using mcat_image_test::Pages;
using tx_call_test::Match;
using tx_test::data_def;

// Fixture pattern data ready for images.
struct ImageData : tx_test::fixture {
    // The alphabet is frozen before a size is asked or an image built. A failed freeze marks the
    // test as failed but does not stop it, since a constructor cannot use the ASSERT forms.
    explicit ImageData(const data_def &def) : tx_test::fixture(def) { EXPECT_TRUE(tx_image_sample::freeze_pattern_alphabet(data)); }
};

// Owns one relocated record. The pool must be the one the record was relocated into, or null for
// the heap, because release is told which it was. The refusal tests construct this with a null
// record, so release runs on null as well. Copying is deleted because two owners would release the
// same record twice.
struct Relocated {
    tx_data *data;
    plmr *pool;
    explicit Relocated(tx_data *d, plmr *p = nullptr) : data(d), pool(p) {}
    ~Relocated() { rm_offset_tx_data(data, pool); }
    Relocated(const Relocated &) = delete;
    Relocated &operator=(const Relocated &) = delete;
};

// The image built in one block and moved to read-only pages at another address.
std::unique_ptr<Pages> moved_image(const tx_data *d, uint64_t *bytes, uint64_t *built_at)
{
    // Fills both the length and the address the image was built at. Callers need the two together:
    // the pointers stored in the moved bytes still hold addresses of the first block, and
    // relocation turns them into places by subtracting built_at.
    return mcat_image_test::moved_image_of<tx_data, mem_tx_data, serialize_tx_data>(d, bytes, built_at);
}

// The file form written to a temporary file and mapped read-only from it.
struct MappedFile : mcat_image_test::MappedImage {
    // The expected length comes from mem_tx_data. Places in the file form count from 0, so a
    // caller describes this mapping with a build address of 0.
    explicit MappedFile(const tx_data *d) : MappedImage(d, serialize_to_file_tx_data, mem_tx_data(d)) {}
};

// A null array gives an empty vector whatever n is, so null and zero-length tables compare equal
// here. Where that difference matters, the caller checks the pointer itself, as for the bracket
// tables.
template <typename T> std::vector<T> values(const T *array, uint64_t n)
{
    return array != nullptr ? std::vector<T>(array, array + n) : std::vector<T>();
}

// Every array of the relocated record holds the source's values; owner -1, no segmenter.
void expect_same_arrays(const tx_data *a, const tx_data *b)
{
    // The counts are compared with ASSERT because they bound the loops that index both records. A
    // mismatch leaves this helper only; the calling test goes on and is reported as failed.
    ASSERT_EQ(a->nb_patterns, b->nb_patterns);
    ASSERT_EQ(a->nb_levels, b->nb_levels);
    const uint32_t n = a->nb_patterns;
    EXPECT_EQ(b->owner, -1);
    EXPECT_EQ(b->utf8_tokenizer, nullptr);
    EXPECT_EQ(values(a->pattern_types, n), values(b->pattern_types, n));
    EXPECT_EQ(values(a->full_name_offsets, n), values(b->full_name_offsets, n));
    EXPECT_EQ(values(a->name_offsets, n), values(b->name_offsets, n));
    EXPECT_EQ(values(a->names, a->names_size), values(b->names, b->names_size));
    EXPECT_EQ(values(a->pattern_letters, n), values(b->pattern_letters, n));
    EXPECT_EQ(values(a->priorities, n), values(b->priorities, n));
    EXPECT_EQ(values(a->has_rtn, n), values(b->has_rtn, n));
    EXPECT_EQ(values(a->level_final_counts, a->nb_levels), values(b->level_final_counts, b->nb_levels));
    EXPECT_EQ(values(a->level_list_sizes, a->nb_levels), values(b->level_list_sizes, b->nb_levels));
    // The level counts were compared just above, so they can serve as the lengths of the inner
    // arrays. For the automata only presence is compared; what they do is covered by the match
    // comparisons in expect_images_match_like.
    for (uint32_t l = 0; l < a->nb_levels; l++) {
        EXPECT_EQ(a->level_fsos[l] != nullptr, b->level_fsos[l] != nullptr);
        EXPECT_EQ(values(a->level_final_index[l], a->level_final_counts[l]),
                  values(b->level_final_index[l], b->level_final_counts[l]));
        EXPECT_EQ(values(a->level_pattern_lists[l], a->level_list_sizes[l]),
                  values(b->level_pattern_lists[l], b->level_list_sizes[l]));
    }
    EXPECT_EQ(values(a->bracket_flag_sizes, n), values(b->bracket_flag_sizes, n));
    EXPECT_EQ(values(a->bracket_pair_sizes, n), values(b->bracket_pair_sizes, n));
    // The test on the outer table comes first in the condition, so a source without brackets skips
    // the loop and no inner pointer is touched.
    for (uint32_t p = 0; a->bracket_flag_sizes != nullptr && p < n; p++) {
        EXPECT_EQ(values(a->bracket_flags[p], a->bracket_flag_sizes[p]),
                  values(b->bracket_flags[p], b->bracket_flag_sizes[p]));
        EXPECT_EQ(values(a->bracket_pairs[p], a->bracket_pair_sizes[p]),
                  values(b->bracket_pairs[p], b->bracket_pair_sizes[p]));
        // An empty table stays none.
        if (a->bracket_flag_sizes[p] == 0) {
            EXPECT_EQ(b->bracket_flags[p], nullptr);
        }
        if (a->bracket_pair_sizes[p] == 0) {
            EXPECT_EQ(b->bracket_pairs[p], nullptr);
        }
    }
    // Networks, normalisers, classifiers and the other nested objects are compared by presence
    // alone: a part absent in the source must be absent in the copy, and the other way round.
    for (uint32_t p = 0; a->pattern_rtns != nullptr && p < n; p++)
        EXPECT_EQ(a->pattern_rtns[p] != nullptr, b->pattern_rtns[p] != nullptr);
    for (uint32_t p = 0; a->normalizers != nullptr && p < n; p++)
        EXPECT_EQ(a->normalizers[p] != nullptr, b->normalizers[p] != nullptr);
    for (auto part : {&tx_data::matching_classifier, &tx_data::matching_iclassifier})
        EXPECT_EQ(a->*part != nullptr, b->*part != nullptr);
    for (auto part : {&tx_data::regex_fpat, &tx_data::iregex_fpat})
        EXPECT_EQ(a->*part != nullptr, b->*part != nullptr);
    EXPECT_EQ(a->tokenizer != nullptr, b->tokenizer != nullptr);
    EXPECT_EQ(a->pattern_ids != nullptr, b->pattern_ids != nullptr);
}

// Opens a new session for each call, so no result carries over from one record to the next. The
// matches are gathered before the session ends. Being a set, the answer ignores the order in which
// matches were found.
std::set<Match> matches(const char *text, const tx_data *d, bool analysis)
{
    tx_call_test::Session s;
    set_showanalysis_tx_context(s.context, analysis ? 1 : 0);
    match_analyze_tx_new(s.result, text, d, s.context, s.engine, nullptr);
    return tx_call_test::matches_of(s.result, d);
}

// The source, a copy moved to read-only pages (heap and pool relocation) and a mapped file
// each give the same arrays and the same matches of the text.
void expect_images_match_like(const tx_data *source, const char *text, size_t at_least)
{
    // The source's own matches are the yardstick. The lower bound keeps the later comparisons from
    // passing on two empty sets.
    const std::set<Match> expected = matches(text, source, true);
    EXPECT_GE(expected.size(), at_least);

    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<Pages> moved = moved_image(source, &bytes, &built_at);
    // The extent joins where the bytes lie now, how many there are and where they were built. The
    // last argument is the name put before an error message, as the damage tests show; here there
    // is none.
    const image_extent extent = image_extent_of(moved->at, bytes, built_at, nullptr);
    {
        // The same sealed pages serve both this heap relocation and the pooled one below, which
        // works because relocation leaves the image bytes unchanged and makes its record
        // elsewhere.
        Relocated heap(offset_pointers_tx_data(static_cast<const tx_data *>(moved->at), &extent));
        ASSERT_NE(heap.data, nullptr);
        expect_same_arrays(source, heap.data);
        EXPECT_EQ(matches(text, heap.data, true), expected);
        // A real owner's release leaves a record over an image alone.
        rm_tx_data(heap.data, 0);
        // Matching again after the release would expose a record that had been freed or stripped.
        // The real release is left to the destructor of Relocated.
        EXPECT_EQ(matches(text, heap.data, true), expected);
    }
    {
        // The inner scope ends the pooled record before the pool is freed; its destructor still
        // hands the pool to rm_offset_tx_data.
        plmr *pool = init_plmr(4096);
        {
            Relocated pooled(offset_pointers_tx_data_with_plmr(static_cast<const tx_data *>(moved->at), &extent, pool),
                             pool);
            ASSERT_NE(pooled.data, nullptr);
            EXPECT_EQ(matches(text, pooled.data, true), expected);
        }
        free_plmr(pool);
    }
    MappedFile file(source);
    // mmap reports failure with MAP_FAILED, not null, so a null check would let a failed mapping
    // through.
    ASSERT_NE(file.at, MAP_FAILED);
    // The build address is 0 because the file form stores offsets from the record. The record
    // declared next is destroyed before the mapping it points into, since locals go in reverse
    // order.
    const image_extent mapped = image_extent_of(file.at, file.length, 0, "data.image");
    Relocated from_file(offset_pointers_tx_data(static_cast<const tx_data *>(file.at), &mapped));
    ASSERT_NE(from_file.data, nullptr);
    expect_same_arrays(source, from_file.data);
    EXPECT_EQ(matches(text, from_file.data, true), expected);
}

// ---------------------------------------------------------------- sizes

TEST(TxDataImage, EmptyRecordsImageToTheirAlignedSize)
{
    tx_data *empty = init_tx_data();
    // With no tables the size is exactly one aligned record; anything more would mean that an
    // absent part had been counted.
    EXPECT_EQ(mem_tx_data(empty), amem_size(sizeof(tx_data)));
    Pages block(mem_tx_data(empty));
    EXPECT_EQ(serialize_tx_data(block.at, empty), amem_size(sizeof(tx_data)));
    rm_tx_data(empty, 0);

    tx_context *context = init_tx_context();
    EXPECT_EQ(mem_tx_context(context), amem_size(sizeof(tx_context)));
    rm_tx_context(context, 0);
}

// Three answers must agree: the size computed beforehand, the bytes laid in memory and the bytes
// written to a file. Callers allocate by the first, so a larger second would run past the block.
TEST(TxDataImage, BufferAndFileFormsHaveTheSizeOfMem)
{
    ImageData f(tx_call_test::main_set());
    const uint64_t bytes = mem_tx_data(f.data);
    // Makes sure the sample has parts beyond the bare record; otherwise the comparisons below
    // would prove no more than the empty case.
    ASSERT_GT(bytes, amem_size(sizeof(tx_data)));
    EXPECT_EQ(bytes % 8, 0u);
    Pages block(bytes);
    EXPECT_EQ(serialize_tx_data(block.at, f.data), bytes);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(serialize_to_file_tx_data(file, f.data), bytes);
    // The stream position is checked apart from the returned count, so a writer that reports the
    // right total but lays a different number of bytes is caught.
    EXPECT_EQ(static_cast<uint64_t>(ftell(file)), bytes);
    fclose(file);
}

// A record whose indexed tables are missing is refused alike by the image and the file writer:
// a relocated or read copy would send matching through a null pointer.
// The file writer reports a device that refuses its bytes, wherever it stops them.
TEST(TxDataImage, FileWriterReportsRefusedWrites)
{
    ImageData f(tx_call_test::main_set());
    const uint64_t bytes = mem_tx_data(f.data);
    // A write counts as successful when the returned size is the full one; a short count or 0 is
    // taken as the failure report.
    qv_test::run_file_write_failure_loop([&](FILE *file) { return serialize_to_file_tx_data(file, f.data) == bytes; },
                                         32);
}

// Takes one needed table away at a time and expects both the sizing call and the stream writer to
// refuse the record, each with its own message.
TEST(TxDataImage, IncompleteRecordsAreRefusedLikeTheFileWriter)
{
    ImageData f(tx_call_test::main_set());
    // Level 0 must have an automaton and at least one final state, or losing its final index would
    // not make the record incomplete.
    ASSERT_GT(f.data->nb_levels, 0u);
    ASSERT_NE(f.data->level_fsos[0], nullptr);
    ASSERT_GT(f.data->level_final_counts[0], 0u);
    qv_test::ErrorRecorder errors;
    // A size of 0 can stand for refusal because even an empty record takes one aligned tx_data.
    const auto refused = [&](const char *name) {
        EXPECT_EQ(mem_tx_data(f.data), 0u) << name;
        EXPECT_EQ(errors.last(), "Incomplete pattern data\n") << name;
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(write_tx_data(file, f.data), 0) << name;
        EXPECT_EQ(errors.last(), "Incomplete pattern data cannot be written\n") << name;
        fclose(file);
    };
    // The field is taken by reference so that the null lands in the record itself, and generically
    // because the tables differ in type. It is put back before the next case; otherwise that case
    // would be refused for the earlier loss, and the fixture would no longer hold the array to
    // release.
    const auto without = [&](const char *name, auto &field) {
        auto kept = field;
        field = nullptr;
        refused(name);
        field = kept;
    };
    without("pattern letters", f.data->pattern_letters);
    without("names", f.data->names);
    without("level final counts", f.data->level_final_counts);
    without("level list sizes", f.data->level_list_sizes);
    without("level final index", f.data->level_final_index);
    // Here the outer table stays and just its first entry is null, so a check of the outer pointer
    // alone would not find it.
    without("level 0 final index", f.data->level_final_index[0]);
    // The record is accepted again, which shows that the cases restored it and that the refusals
    // came from the missing tables.
    EXPECT_GT(mem_tx_data(f.data), 0u);
}

// ---------------------------------------------------------------- relocation

TEST(TxDataImage, ClassifiersExpressionsAndLevelsMatchAsTheSource)
{
    ImageData f(tx_call_test::main_set());
    // Priorities carried by the record and by its default options.
    std::vector<int32_t> priorities(f.data->nb_patterns, 1);
    // One value differs from the rest, so a table that came back uniform or shifted would not
    // compare equal.
    priorities[0] = 3;
    f.data->priorities = tx_test::copy_array(priorities);
    f.data->has_priorities = 1;
    // The options are made after the record has its priorities, since they take their table from
    // it; the last check of this test expects the same values in them.
    tx_context *options = get_from_data_tx_context(f.data);
    set_default_context_tx_data(f.data, options);   // the record's one use
    expect_images_match_like(f.data, "Trip to new york: football, weather; Cat 42 ABC7", 6);

    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<Pages> moved = moved_image(f.data, &bytes, &built_at);
    const image_extent extent = image_extent_of(moved->at, bytes, built_at, nullptr);
    Relocated r(offset_pointers_tx_data(static_cast<const tx_data *>(moved->at), &extent));
    ASSERT_NE(r.data, nullptr);
    ASSERT_NE(r.data->default_context, nullptr);
    // The nested options are marked as lying over an image too, like the record that holds them.
    EXPECT_EQ(r.data->default_context->owner, -1);
    EXPECT_EQ(values(r.data->default_context->priority_table, r.data->default_context->priority_count), priorities);
}

TEST(TxDataImage, GrammarsBracketsAndNormalisersMatchAsTheSource)
{
    normalizer_test::register_kinds();
    data_def def;
    def.patterns = {{"g/NP", TX_PATTERN_GRAMMAR}, {"g/CITY", TX_PATTERN_MATCHER}, {"n/DATE", TX_PATTERN_NORMALIZER}};
    // The lists in braces name pattern indexes: the first sequence ends in pattern 0, the grammar,
    // and the second in pattern 2, the normaliser. No sequence here leads to pattern 1.
    def.levels = {{{{"##", "the", "##", "new", "##", "york"}, {0}}, {{"##", "the", "##", "dec"}, {2}}}};
    def.grammars = {{0, "*NP = ## the *CITY\n*CITY = ## new ## york\n", "*NP", {"(*NP", "*NP)"}, {"(*CITY", "*CITY)"}}};
    ImageData f(def);
    ASSERT_EQ(f.data->bracket_flag_sizes[1], 0u);   // the city has no tables
    // The table has one slot per pattern. Slots 0 and 1 are null and slot 2 belongs to n/DATE, so
    // both present and absent normalisers go through the image.
    f.data->normalizers = tx_test::copy_array(std::vector<normalizer *>{nullptr, nullptr, normalizer_test::make(true, 0, normalizer_test::tokenizer_kind::language)});
    // Counts the record's own use of the normaliser.
    f.data->normalizers[2]->ref_count++;
    expect_images_match_like(f.data, "see the new york on the dec", 2);
}

// Stop words travel in the image and answer the same, relocated on the heap or in a pool,
// and releasing either gives back all relocation made.
TEST(TxDataImage, StopwordsAnswerTheSameAfterRelocation)
{
    ImageData f(tx_call_test::main_set());
    const std::string path = testing::TempDir() + "tx_image_stopwords.txt";
    FILE *list = fopen(path.c_str(), "w");
    ASSERT_NE(list, nullptr);
    fputs("the\nof\nand\n", list);
    fclose(list);
    // The list is read during this call, so the file can be removed right after it.
    ASSERT_EQ(add_stopwords_tx(f.data, path.c_str()), 1);
    std::remove(path.c_str());
    ASSERT_NE(f.data->stopwords, nullptr);
    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<Pages> moved = moved_image(f.data, &bytes, &built_at);
    const image_extent extent = image_extent_of(moved->at, bytes, built_at, nullptr);
    plmr *pool = init_plmr(4096);
    // A null region asks the same function for a heap relocation. The cast gives both list
    // elements one type, which the braced list needs. Each record ends with its pass, so the pool
    // is free of users when it is released after the loop.
    for (plmr *region : {static_cast<plmr *>(nullptr), pool}) {
        Relocated r(offset_pointers_tx_data_with_plmr(static_cast<const tx_data *>(moved->at), &extent, region), region);
        ASSERT_NE(r.data, nullptr);
        ASSERT_NE(r.data->stopwords, nullptr);
        // The word york is not in the list, so a miss is compared as well as the three hits.
        for (const char *word : {"the", "of", "and", "york"})
            EXPECT_EQ(get_info_static_hash_string(word, r.data->stopwords),
                      get_info_static_hash_string(word, f.data->stopwords))
                << word;
    }
    free_plmr(pool);
}

TEST(TxDataImage, TheUnicodeSegmenterIsNeverPartOfTheImage)
{
    ImageData f(tx_call_test::main_set());
    const uint64_t without = mem_tx_data(f.data);
    // Neither sized nor followed: any non-null word shows that it is not carried.
    alignas(8) static char stand_in[64];
    f.data->utf8_tokenizer = reinterpret_cast<u_tokenizer_o *>(stand_in);
    EXPECT_EQ(mem_tx_data(f.data), without);
    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<Pages> moved = moved_image(f.data, &bytes, &built_at);
    f.data->utf8_tokenizer = nullptr;
    // Looks at the stored word itself, before relocation, so the pointer is known to be left out
    // of the bytes and not merely dropped later.
    EXPECT_EQ(static_cast<const tx_data *>(moved->at)->utf8_tokenizer, nullptr);
    const image_extent extent = image_extent_of(moved->at, bytes, built_at, nullptr);
    Relocated r(offset_pointers_tx_data(static_cast<const tx_data *>(moved->at), &extent));
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(r.data->utf8_tokenizer, nullptr);
}

TEST(TxDataImage, MatchOptionsCarryTheirTableButNoFilter)
{
    ImageData f(tx_call_test::main_set());
    // One priority for each of the nine patterns of the main set; the count passed below is
    // nb_patterns, so the two must agree.
    const std::vector<int32_t> priorities = {5, 4, 3, 2, 1, 0, 1, 2, 3};
    tx_context *context = get_from_data_tx_context(1, priorities.data(), f.data->nb_patterns);
    ASSERT_NE(add_pattern_filter_tx_context(context, "CITY", f.data), QV_NONE);
    const uint64_t bytes = mem_tx_context(context);
    // The table takes 9 values of 4 bytes, 36 before rounding. The filter adds nothing to the size
    // although the options have one.
    EXPECT_EQ(bytes, amem_size(sizeof(tx_context)) + amem_size(4 * priorities.size()));
    Pages first(bytes);
    ASSERT_EQ(serialize_tx_context(first.at, context), bytes);
    // The first block stays alive while this one is made, so the two addresses differ and a
    // pointer left unrelocated would lead into the wrong block.
    Pages moved(bytes);
    std::memcpy(moved.at, first.at, bytes);
    // Sealing comes after the copy, since the pages can no longer be written afterwards.
    moved.seal();
    const image_extent extent = image_extent_of(moved.at, bytes, reinterpret_cast<uintptr_t>(first.at), nullptr);
    tx_context *r = offset_pointers_tx_context(static_cast<const tx_context *>(moved.at), &extent);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->owner, -1);
    EXPECT_EQ(values(r->priority_table, r->priority_count), priorities);
    EXPECT_EQ(r->use_priorities, 1);
    // The filter is the caller's: every pattern is reported by the relocated options.
    EXPECT_EQ(r->pattern_filter, nullptr);
    // The filter names CITY, which is pattern 0. Asking about pattern 1 therefore shows that the
    // filter did not come along.
    EXPECT_EQ(is_pattern_reported_tx_context(r, 1, f.data->nb_patterns), 1);
    rm_offset_tx_context(r, nullptr);

    // The file form: places are offsets from the record, relocated from address 0.
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(serialize_to_file_tx_context(file, context), bytes);
    Pages stored(bytes);
    // Writing left the position at the end, and C requires a repositioning call between writing
    // and reading the same stream.
    rewind(file);
    ASSERT_EQ(fread(stored.at, 1, bytes, file), bytes);
    fclose(file);
    stored.seal();
    const image_extent from_file = image_extent_of(stored.at, bytes, 0, "options.image");
    tx_context *read_back = offset_pointers_tx_context(static_cast<const tx_context *>(stored.at), &from_file);
    ASSERT_NE(read_back, nullptr);
    EXPECT_EQ(values(read_back->priority_table, read_back->priority_count), priorities);
    // Compares how patterns 0 and 1 rank, with priorities 5 and 4, so the table is tested in use
    // and not just by its values.
    EXPECT_EQ(get_priority_relation_tx_context(read_back, f.data->nb_patterns, 0, 1),
              get_priority_relation_tx_context(context, f.data->nb_patterns, 0, 1));
    rm_offset_tx_context(read_back, nullptr);
    rm_tx_context(context, 0);
}

// ---------------------------------------------------------------- damage

TEST(TxDataImage, DamagedImagesAreRefused)
{
    ImageData f(tx_call_test::main_set());
    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<Pages> image = moved_image(f.data, &bytes, &built_at);
    qv_test::ErrorRecorder errors;
    // A cut image leaves the record or some part outside the extent.
    for (uint64_t cut : {uint64_t{0}, uint64_t{8}, amem_size(sizeof(tx_data)), bytes / 2, bytes - 8}) {
        // Just the stated length is cut; the pages stay whole. A refusal must therefore come from
        // checking against the extent, not from a memory fault.
        const image_extent extent = image_extent_of(image->at, cut, built_at, "cut.image");
        Relocated moved(offset_pointers_tx_data(static_cast<const tx_data *>(image->at), &extent));
        EXPECT_EQ(moved.data, nullptr) << cut;
        EXPECT_EQ(errors.last(), "cut.image: corrupt image\n") << cut;
    }
    // Each case changes the raw record in the copy. Its pointers still hold build addresses, so
    // they are edited as 64-bit numbers and not followed.
    const struct {
        const char *name;
        void (*damage)(tx_data *d);
    } cases[] = {
        {"names outside", [](tx_data *d) { *reinterpret_cast<uint64_t *>(&d->names) += uint64_t{1} << 40; }},
        {"names misaligned", [](tx_data *d) { *reinterpret_cast<uint64_t *>(&d->names) += 3; }},
        {"too many patterns", [](tx_data *d) { d->nb_patterns = 0xffffffffu; }},
        {"too many levels", [](tx_data *d) { d->nb_levels = 1u << 28; }},
        {"names longer than the image", [](tx_data *d) { d->names_size = 0xfffffff0u; }},
        {"level table lost", [](tx_data *d) { *reinterpret_cast<uint64_t *>(&d->level_final_index) = 0; }},
        {"classifier before the record", [](tx_data *d) {
             *reinterpret_cast<uint64_t *>(&d->matching_classifier) = reinterpret_cast<uint64_t>(d->matching_classifier) - 8 * 64;
         }},
        {"names lost", [](tx_data *d) { *reinterpret_cast<uint64_t *>(&d->names) = 0; }},
        // The name getters read each name up to its NUL: names must end with one and hold every offset.
        {"names cut before their last NUL", [](tx_data *d) { d->names_size -= 1; }},
        {"names cut before the later names", [](tx_data *d) { d->names_size = 1; }},
    };
    for (const auto &c : cases) {
        // A new copy for each case keeps one damage from hiding behind another. It is left
        // unsealed because the damage is written into it.
        Pages copy(bytes);
        std::memcpy(copy.at, image->at, bytes);
        c.damage(static_cast<tx_data *>(copy.at));
        const image_extent extent = image_extent_of(copy.at, bytes, built_at, "damaged.image");
        Relocated moved(offset_pointers_tx_data(static_cast<const tx_data *>(copy.at), &extent));
        EXPECT_EQ(moved.data, nullptr) << c.name;
        EXPECT_EQ(errors.last(), "damaged.image: corrupt image\n") << c.name;
    }
}

TEST(TxDataImage, DamagedLevelSizesAndOptionsAreRefused)
{
    ImageData f(tx_call_test::main_set());
    uint64_t bytes = 0, built_at = 0;
    std::unique_ptr<Pages> image = moved_image(f.data, &bytes, &built_at);
    qv_test::ErrorRecorder errors;
    // A level size raised past its table reads past the table's place.
    Pages copy(bytes);
    std::memcpy(copy.at, image->at, bytes);
    auto *record = static_cast<tx_data *>(copy.at);
    // Finds a table inside the copy: the stored address less built_at is its offset. With a build
    // address of 0x10000, a stored 0x10200 means byte 0x200 of the copy.
    const auto *counts = reinterpret_cast<const uint32_t *>(
        static_cast<char *>(copy.at) + (reinterpret_cast<uintptr_t>(record->level_final_counts) - built_at));
    const_cast<uint32_t *>(counts)[0] = 1u << 30;
    const image_extent extent = image_extent_of(copy.at, bytes, built_at, "damaged.image");
    Relocated moved(offset_pointers_tx_data(record, &extent));
    EXPECT_EQ(moved.data, nullptr);
    EXPECT_EQ(errors.last(), "damaged.image: corrupt image\n");

    // A name offset past the names, or names without their last NUL, would send the name
    // getters outside the image.
    const auto in_copy = [&](Pages &pages, const void *stored) {
        return static_cast<char *>(pages.at) + (reinterpret_cast<uintptr_t>(stored) - built_at);
    };
    // Damage 0 sets the first name offset to names_size, the smallest value out of range; damage 1
    // sets a full name offset far beyond; damage 2 overwrites the closing NUL.
    for (int damage = 0; damage < 3; damage++) {
        Pages names(bytes);
        std::memcpy(names.at, image->at, bytes);
        auto *r = static_cast<tx_data *>(names.at);
        // Damage 2 writes at names_size - 1, which would wrap round for an empty name block.
        ASSERT_GT(r->names_size, 0u);
        if (damage == 0)
            reinterpret_cast<uint32_t *>(in_copy(names, r->name_offsets))[0] = r->names_size;
        else if (damage == 1)
            reinterpret_cast<uint32_t *>(in_copy(names, r->full_name_offsets))[0] = 0xfffffff0u;
        else
            in_copy(names, r->names)[r->names_size - 1] = 'x';
        const image_extent names_extent = image_extent_of(names.at, bytes, built_at, "names.image");
        Relocated refused(offset_pointers_tx_data(r, &names_extent));
        EXPECT_EQ(refused.data, nullptr) << damage;
        EXPECT_EQ(errors.last(), "names.image: corrupt image\n") << damage;
    }

    tx_context *context = get_from_data_tx_context(f.data);
    const std::vector<int32_t> table = {1, 2, 3};
    // The old table is freed before its pointer is replaced, and the new one is an allocated copy
    // because rm_tx_context releases the options at the end. The count is set to 3 to match, as
    // the size is worked out from it.
    qv_free(context->priority_table);
    context->priority_table = tx_test::copy_array(table);
    context->priority_count = 3;
    const uint64_t size = mem_tx_context(context);
    Pages options(size);
    ASSERT_EQ(serialize_tx_context(options.at, context), size);
    // Raised after the image is laid, so the bytes hold 3 values while the record claims 2^30. At
    // 4 bytes each that is 2^32, which would wrap to 0 in 32-bit arithmetic and seem to fit.
    static_cast<tx_context *>(options.at)->priority_count = 1u << 30;
    // This image is relocated where it was built, so its place and its build address are the same.
    const image_extent context_extent = image_extent_of(options.at, size, reinterpret_cast<uintptr_t>(options.at), "options.image");
    EXPECT_EQ(offset_pointers_tx_context(static_cast<const tx_context *>(options.at), &context_extent), nullptr);
    EXPECT_EQ(errors.last(), "options.image: corrupt image\n");
    rm_tx_context(context, 0);
}

}  // namespace
