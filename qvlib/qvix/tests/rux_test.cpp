// The loaded index: P.idx written and read back, loading a file set at memory-map levels
// 0 and 1 with its missing and damaged members, the process-wide character normaliser,
// release by count, and the accessors over a document table, a live builder and a set.
#include "qvstd/file_cookies.h"
#include "qvix/index/rux.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_source.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/query/rux_result.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/character_normalizer.h"
#include "qvtkzo/tokenizer_o.h"

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

namespace {

// Copies the list into a qv_alloc block, so that the record given the array can release it as it
// does its own tables; the tests also free some of them with qv_free.
template <class T>
T *heap_array(std::initializer_list<T> values)
{
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * values.size()));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// Copies exactly size() bytes, embedded NULs included, and adds no terminator: a table of C
// strings must carry its own NULs, while "abc" takes just three bytes.
char *heap_bytes(const std::string &bytes)
{
    auto *array = static_cast<char *>(qv_alloc(bytes.size()));
    std::memcpy(array, bytes.data(), bytes.size());
    return array;
}

// Two virtual documents: the first of documents 0 and 1, the second of document 2.
rux_docs *sample_docs()
{
    rux_docs *docs = init_rux_docs();
    docs->nb_docs = 3;
    docs->nb_vdocs = 2;
    docs->sorted_until = 3;
    docs->min_date = static_cast<int32_t>(QV_NONE);
    // Documents 0 and 1 are fields 0 and 1 of virtual document 0, and document 2 is field 0 of
    // virtual document 1. first_doc below gives the reverse way, 0 and 2, and must agree with this
    // table.
    docs->vdoc_of_doc = heap_array<uint32_t>({0, 0, 1});
    docs->field_of_doc = heap_array<uint32_t>({0, 1, 0});
    docs->first_doc = heap_array<uint32_t>({0, 2});
    // The length is given because the text holds NULs. After the leading NUL the first URL starts
    // at 1; it has 17 bytes and a NUL, so the second starts at 19 and the whole takes 37 bytes.
    const std::string urls("\0http://a.example/\0http://b.example/\0", 37);
    docs->urls = heap_bytes(urls);
    docs->urls_size = static_cast<uint32_t>(urls.size());
    docs->url_offsets = heap_array<uint32_t>({1, 19});
    // The first information text is 8 bytes and a NUL, so the second starts at 9; that one is 16
    // bytes and a NUL, which makes 26.
    const std::string infos("title=A\n\0title=B\nprice=3\n\0", 26);
    docs->infos = heap_bytes(infos);
    docs->infos_size = infos.size();
    docs->info_offsets = heap_array<uint64_t>({0, 9});
    docs->dates = heap_array<uint32_t>({20200101, 20210101});
    docs->bool_starts = heap_array<uint32_t>({0, 0});
    docs->has_x = 1;
    docs->x = heap_array<float>({1.5f, -2.0f});
    docs->has_access = 1;
    // Virtual document 0 has no access string and document 1 has three bytes. Both offsets are 0,
    // as an empty string takes no room; the length alone tells them apart.
    docs->access_lengths = heap_array<uint32_t>({0, 3});
    docs->access_offsets = heap_array<uint64_t>({0, 0});
    docs->access = heap_bytes("abc");
    docs->access_size = 3;
    return docs;
}

// The gram tokenizer becomes the object of the returned wrapper, and tests cast it back to reach
// its dash setting.
tokenizer_o *sample_tokenizer()
{
    gram_tokenizer *gt = init_gram_tokenizer();
    return gram_tokenizer_to_tokenizer_o(gt);
}

// An index of three terms over sample_docs, its postings 40 bytes of P.toc.
rux *sample_index(int32_t context_level)
{
    rux *index = init_rux();
    index->nb_terms = 3;
    index->term_last_doc = heap_array<uint32_t>({2, 0, 1});
    index->term_df = heap_array<uint32_t>({2, 1, 1});
    // The terms' postings start at bytes 0, 16 and 24 of the 40 in P.toc. Whoever changes these
    // offsets must keep them inside the file that make_file_set writes, or the load is refused.
    index->term_toc_offset = heap_array<uint64_t>({0, 16, 24});
    // The last term's first skip is 2, equal to the size of the skip table: a position at the end
    // is valid, one past it is not.
    index->term_first_skip = heap_array<uint32_t>({0, 0, 2});
    index->nb_skip = 2;
    index->skip = heap_array<uint64_t>({2, 8});
    index->skip_interval = 100;
    index->docs = sample_docs();
    index->context_level = context_level;
    // Only a level above 1 has context tables: one offset for each term, and a table whose second
    // value, 2 to the 40th, would be lost if it were stored in 32 bits.
    if (context_level > 1) {
        index->context_offsets = heap_array<uint64_t>({0, 7, 9});
        index->nb_context_table = 2;
        index->context_table = heap_array<uint64_t>({11, 1ULL << 40});
    }
    index->tokenizer = sample_tokenizer();
    // Standard fields are numbered in the order they are added, so "title" is 0 and "body" is 1.
    index->fields = init_field_mapping();
    add_std_field_field_mapping(index->fields, "title");
    add_std_field_field_mapping(index->fields, "body");
    add_int_field_field_mapping(index->fields, "price");
    return index;
}

// Gives the bytes of P.idx without touching the disk, and fails the test if the writer does not
// report success.
std::string idx_bytes(rux *index)
{
    return qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_idx_rux(file, index), 1); });
}

// Replaces whatever the file held. A fatal assertion returns from this helper only, so the calling
// test goes on to its next line.
void write_file(const std::string &path, const std::string &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    p_fclose(file);
}

// A loader of one prefix, as the index loader fills it; freed at the end.
struct Loader {
    // The braces set every field to zero first, so the loader starts without a word table and
    // whatever the constructor does not set is off.
    rux_loader record{};
    explicit Loader(const std::string &prefix, int32_t level = 0)
    {
        // The prefix is an owned d_string; a test may free it and put another in its place to load
        // a second index with the same loader.
        record.prefix = strdup_d_string(prefix.c_str());
        record.speller_config = init_d_string(100);
        record.mmap_level = level;
        record.load_toc = 1;
        record.load_concordance = 1;
        record.load_wildcard_expander = 1;
    }
    ~Loader()
    {
        free_d_string(record.prefix);
        free_d_string(record.speller_config);
        // Lets go of the loader's hold on the word table; an index loaded with it has a hold of
        // its own.
        rm_rux_alph(record.alph, 0);
    }
};

// Gives each test a scratch directory and a prefix in it, and keeps the character normaliser,
// which belongs to the whole process, from passing from one test to the next.
class RuxFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        // With a normaliser set, save_rux would also write P.cn, and a later load would not
        // install the one from its own file set.
        set_global_character_normalizer(nullptr);
        prefix = dir.path() + "/ix";
    }
    void TearDown() override { set_global_character_normalizer(nullptr); }

    // The file set of sample_index: P.idx, P.toc of 40 bytes, P.alph of two words.
    void make_file_set(int32_t context_level = 0, const std::string &at = "")
    {
        // An empty argument means the fixture's own prefix; another one lets a test keep two file
        // sets side by side.
        const std::string p = at.empty() ? prefix : at;
        rux *index = sample_index(context_level);
        // save_rux gives 0 for success, whereas save_rux_alph below gives 1.
        ASSERT_EQ(save_rux(p.c_str(), index), 0);
        rm_rux(index, 0);
        // The size matches the term offsets of sample_index, which the loader checks against it,
        // and the byte 7 is looked for after loading.
        write_file(p + ".toc", std::string(40, '\7'));
        rux_alph *alph = init_rux_alph();
        char word[16];
        for (const char *w : {"alpha", "beta"}) {
            // The word is handed over in a writable buffer, which has room for 15 characters and
            // the NUL.
            std::strcpy(word, w);
            get_id_rux_alph(alph, word, 1, 0, 1, nullptr);
        }
        ASSERT_EQ(save_rux_alph(alph, (p + ".alph").c_str()), 1);
        rm_rux_alph(alph, 0);
    }

    // Loads with the loader and gives what went to the error log.
    std::string load(Loader &loader, rux **index)
    {
        // Only the load itself is captured, so the text returned is exactly what it logged; an
        // empty string means a quiet load. The index is overwritten in any case, with null after a
        // failure.
        testing::internal::CaptureStderr();
        *index = load_single_from_loader_rux(&loader.record, nullptr, nullptr);
        return testing::internal::GetCapturedStderr();
    }

    ScratchDir dir;
    std::string prefix;
};

// ------------------------------------------------------------------ P.idx

TEST(RuxIdx, FieldsFollowOneAnotherInFileOrder)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    rux *index = sample_index(0);
    const std::string bytes = idx_bytes(index);
    using qv_test::le32;
    using qv_test::le64;
    // The counts and tables in file order, 88 bytes in all: seven 32-bit values for the term
    // count, last documents and frequencies, three 64-bit posting offsets, three first skips, the
    // skip count, two 64-bit skips and the interval.
    const std::string head = le32(3) + le32(2) + le32(0) + le32(1) + le32(2) + le32(1) + le32(1) + le64(0) +
        le64(16) + le64(24) + le32(0) + le32(0) + le32(2) + le32(2) + le64(2) + le64(8) + le32(100);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(0));   // no concordance
    rm_rux(index, 0);
}

// Context tables are written only above level 1, and come back whole.
TEST(RuxIdx, ContextTablesOnlyAboveLevelOne)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    rux *plain = sample_index(1);
    rux *with = sample_index(2);
    // Reading switches dash gluing on; so does the original, for the bytes to compare.
    set_glue_dashes_gram_tokenizer(static_cast<gram_tokenizer *>(with->tokenizer->object));
    const std::string plain_bytes = idx_bytes(plain);
    const std::string with_bytes = idx_bytes(with);
    // The context part adds three 8-byte offsets, an 8-byte count and two 8-byte table values, 48
    // bytes. Dash gluing is on in one index only, but that does not alter the size.
    EXPECT_EQ(with_bytes.size(), plain_bytes.size() + 3 * 8 + 8 + 2 * 8);
    rux *back = init_rux();
    FILE *file = qv_test::stream_of(with_bytes);
    ASSERT_EQ(read_idx_rux(file, back, nullptr), 1);
    p_fclose(file);
    ASSERT_EQ(back->context_level, 2);
    ASSERT_EQ(back->nb_context_table, 2u);
    EXPECT_EQ(back->context_offsets[1], 7u);
    EXPECT_EQ(back->context_table[1], 1ULL << 40);
    // Writing the index read back must give the same bytes, which covers the parts not compared
    // one by one above.
    EXPECT_TRUE(idx_bytes(back) == with_bytes);
    rm_rux(back, 0);
    rm_rux(plain, 0);
    rm_rux(with, 0);
}

TEST(RuxIdx, WriterReportsEveryFailingWrite)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    rux *index = sample_index(2);
    const std::string good = idx_bytes(index);
    // Each round makes a later write call fail. The loop has no bound of its own: it ends with the
    // first round whose failing call lies beyond the writer's last, and that round must give the
    // complete file.
    for (uint64_t call = 1;; call++) {
        qv_test::FailingStream stream({.fail_call = call});
        const int result = write_idx_rux(stream.file(), index);
        if (!stream.faulted()) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(stream.bytes(), good);
            break;
        }
        EXPECT_EQ(result, 0) << "write call " << call;
    }
    rm_rux(index, 0);
}

// Parts the counts promise but the record lacks are refused rather than read through null.
TEST(RuxIdx, IncompleteRecordIsNotWritten)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    // Each entry breaks one promise of the record: a missing document table, a missing term or
    // skip table, missing context offsets, or a concordance flag with no concordance behind it.
    const std::function<void(rux *)> damages[] = {
        [](rux *ix) { rm_rux_docs(ix->docs, 0), ix->docs = nullptr; },
        [](rux *ix) { qv_free(ix->term_df), ix->term_df = nullptr; },
        [](rux *ix) { qv_free(ix->skip), ix->skip = nullptr; },
        [](rux *ix) { qv_free(ix->context_offsets), ix->context_offsets = nullptr; },
        [](rux *ix) { ix->has_concordance = 1; },
    };
    for (const auto &damage : damages) {
        // Every damage gets a fresh index, at level 2 because the context offsets are needed only
        // above level 1.
        rux *index = sample_index(2);
        damage(index);
        testing::internal::CaptureStderr();
        // The empty output shows that the record is checked before the first byte is written, so a
        // refusal leaves no partial file.
        EXPECT_EQ(qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_idx_rux(file, index), 0); }), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't write an incomplete index\n");
        // The flag set by the last damage is cleared before the release, as no concordance stands
        // behind it.
        index->has_concordance = 0;
        rm_rux(index, 0);
    }
}

// ------------------------------------------------------------------ loading

TEST_F(RuxFiles, SavedIndexLoadsBackAtLevelsZeroAndOne)
{
    make_file_set();
    // Both levels must give the same index from the same files; only the recorded level differs.
    for (int32_t level : {0, 1}) {
        Loader loader(prefix, level);
        rux *index = nullptr;
        EXPECT_EQ(load(loader, &index), "");
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->mmap_level, level);
        EXPECT_STREQ(get_buff_d_string(index->prefix), prefix.c_str());
        ASSERT_EQ(index->nb_terms, 3u);
        EXPECT_EQ(index->term_toc_offset[2], 24u);
        EXPECT_EQ(index->term_first_skip[2], 2u);
        EXPECT_EQ(index->skip[1], 8u);
        EXPECT_EQ(index->skip_interval, 100u);
        ASSERT_NE(index->toc, nullptr);
        EXPECT_EQ(index->toc_length, 40u);
        EXPECT_EQ(index->toc[39], 7);
        EXPECT_EQ(get_nb_docs_rux(index), 3u);
        EXPECT_EQ(get_std_field_id_field_mapping("body", index->fields), 1u);
        // The loader keeps the word table it read and the index holds it too.
        ASSERT_NE(index->alph, nullptr);
        // The same table, not a copy: both pointers are equal and its count stands at 2.
        EXPECT_EQ(index->alph, loader.record.alph);
        EXPECT_EQ(index->alph->count, 2);
        EXPECT_EQ(index->patch, nullptr);
        // The n-gram tokenizer of a loaded index glues dashes.
        tokenizer_o *tk = get_tokenizer_o_rux(index);
        ASSERT_NE(tk, nullptr);
        ASSERT_EQ(tk->kind, TKZO_GRAMMAR);
        EXPECT_EQ(static_cast<gram_tokenizer *>(tk->object)->glue_dashes, 1);
        rm_rux(index, 0);
        // Releasing the index lowers the count from 2 to 1, so the table stays valid for the
        // loader and its next index.
        EXPECT_EQ(loader.record.alph->count, 1);
    }
}

// With a pool the record and its tables come from it; releasing the index then clearing
// the pool leaves nothing behind.
TEST_F(RuxFiles, PooledIndexGoesWithItsPool)
{
    make_file_set(2);
    plmr *pool = init_plmr(4096);
    Loader loader(prefix);
    testing::internal::CaptureStderr();
    rux *index = load_single_from_loader_rux(&loader.record, pool, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->pool, pool);
    EXPECT_EQ(index->context_offsets[2], 9u);
    EXPECT_EQ(index->term_df[0], 2u);
    // The index must go before the pool: its record lies in the pool's memory and would be read
    // after it was freed.
    rm_rux(index, 0);
    free_plmr(pool);
}

// A second index of the same loader takes the shared word table rather than its own.
TEST_F(RuxFiles, SecondIndexSharesTheLoadersWordTable)
{
    make_file_set();
    const std::string other = dir.path() + "/other";
    // The second file set has a P.alph of its own, so the sharing below is the loader's doing and
    // not the result of a missing file.
    make_file_set(0, other);
    Loader loader(prefix);
    rux *first = nullptr;
    load(loader, &first);
    // Only the prefix changes; the record keeps the word table from the first load.
    free_d_string(loader.record.prefix);
    loader.record.prefix = strdup_d_string(other.c_str());
    rux *second = nullptr;
    load(loader, &second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->alph, second->alph);
    // The count was 2 after the first load, and the second index adds one.
    EXPECT_EQ(loader.record.alph->count, 3);
    rm_rux(first, 0);
    rm_rux(second, 0);
}

TEST_F(RuxFiles, OptionalMembersMayBeMissingOrEmpty)
{
    make_file_set(2);
    write_file(prefix + ".toc", "");    // an empty posting file is not mapped
    std::remove((prefix + ".alph").c_str());   // no word table
    Loader loader(prefix);
    rux *index = nullptr;
    // Neither the empty P.toc nor the absent P.alph and P.ctx may log anything.
    EXPECT_EQ(load(loader, &index), "");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->toc, nullptr);
    EXPECT_EQ(index->toc_length, 0u);
    EXPECT_EQ(index->alph, nullptr);
    EXPECT_EQ(index->ctx, nullptr);   // level 2 without P.ctx
    EXPECT_EQ(index->context_level, 2);
    rm_rux(index, 0);

    // With the file present, the same level 2 index maps it whole: 7 bytes, with no NUL added.
    write_file(prefix + ".ctx", "context");
    load(loader, &index);
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->ctx_length, 7u);
    EXPECT_EQ(std::memcmp(index->ctx, "context", 7), 0);
    rm_rux(index, 0);
}

TEST_F(RuxFiles, MissingRequiredMembersAreReported)
{
    make_file_set();
    rux *index = nullptr;
    std::remove((prefix + ".toc").c_str());
    {
        // A block of its own for this loader, whose load_toc is changed between two loads of the
        // same files.
        Loader loader(prefix);
        EXPECT_EQ(load(loader, &index), "can't find toc file\n");
        EXPECT_EQ(index, nullptr);
        loader.record.load_toc = 0;   // not asked for: no mapping, no error
        EXPECT_EQ(load(loader, &index), "");
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->toc, nullptr);
        rm_rux(index, 0);
    }
    // P.toc is put back first, so that P.idx is the only member missing in the cases below.
    write_file(prefix + ".toc", "x");
    std::remove((prefix + ".idx").c_str());
    const struct {
        int32_t level;
        const char *message;
    } cases[] = {{0, "can't find idx file\n"}, {1, "can't fine idx file\n"}, {3, "unsupport mmap level\n"}};
    // The messages are compared whole, so the table must hold the exact text logged at each level.
    for (const auto &c : cases) {
        Loader loader(prefix, c.level);
        EXPECT_EQ(load(loader, &index), c.message);
        EXPECT_EQ(index, nullptr);
    }
}

TEST_F(RuxFiles, LevelTwoWithoutImageFailsTheLoad)
{
    make_file_set();
    // Level 2 reads P.sidx, which make_file_set does not write. The P.idx beside it is not used
    // instead, and the reason arrives through the error handler.
    Loader loader(prefix, 2);
    rux *index = nullptr;
    ErrorRecorder errors;
    load(loader, &index);
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(errors.last(), prefix + ".sidx: cannot open file\n");
}

TEST_F(RuxFiles, EveryCutOfTheIndexFileFailsTheLoad)
{
    make_file_set(2);
    const std::string bytes = qv_test::bytes_of_file(prefix + ".idx");
    ErrorRecorder errors;   // readers below raise as well as log
    Loader loader(prefix);
    // The steps widen with the position: every length up to 16 is tried, then 18, and from a cut
    // at 160 the next would be 171. The whole file is never reached, so each round must fail.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 16) {
        // Each cut is made from the bytes read at the start, not from the file the round before
        // left behind.
        write_file(prefix + ".idx", bytes.substr(0, cut));
        rux *index = nullptr;
        const std::string log = load(loader, &index);
        EXPECT_EQ(index, nullptr) << "cut at " << cut;
        EXPECT_NE(log.find("index corrupted"), std::string::npos) << "cut at " << cut;
    }
}

// Term tables that point past the posting file or the skip table are refused at load.
TEST_F(RuxFiles, TermsPointingOutsideTheirFilesAreRefused)
{
    make_file_set();
    // The damaged tables are saved through save_rux, which accepts them; the check against the
    // sizes of the other tables belongs to the load.
    rux *index = sample_index(0);
    index->term_toc_offset[1] = 41;   // P.toc holds 40 bytes
    ASSERT_EQ(save_rux(prefix.c_str(), index), 0);
    Loader loader(prefix);
    rux *loaded = nullptr;
    EXPECT_NE(load(loader, &loaded).find("index corrupted"), std::string::npos);
    EXPECT_EQ(loaded, nullptr);
    // The offset is put right again, so the second refusal can come only from the skip position.
    index->term_toc_offset[1] = 16;
    // One past the end: the sample's own value of 2 equals the table size and loads, while 3 is
    // refused.
    index->term_first_skip[0] = 3;    // two skip values
    ASSERT_EQ(save_rux(prefix.c_str(), index), 0);
    EXPECT_NE(load(loader, &loaded).find("index corrupted"), std::string::npos);
    EXPECT_EQ(loaded, nullptr);
    rm_rux(index, 0);
}

TEST_F(RuxFiles, PatchIsLoadedWithTheIndexAndADamagedOneFailsTheLoad)
{
    make_file_set();
    // An empty patch is enough: the presence of P.pch is what makes the loader attach one, and
    // without the file the index has a null patch.
    rux_patch *patch = init_rux_patch();
    ASSERT_EQ(save_rux_patch(patch, (prefix + ".pch").c_str()), 1);
    rm_rux_patch(patch, 0);
    Loader loader(prefix);
    rux *index = nullptr;
    load(loader, &index);
    ASSERT_NE(index, nullptr);
    EXPECT_NE(index->patch, nullptr);
    rm_rux(index, 0);

    write_file(prefix + ".pch", "damaged");
    ErrorRecorder errors;
    // A damaged patch gives no index at all, rather than one loaded without its patch.
    EXPECT_NE(load(loader, &index).find("can't load patch file"), std::string::npos);
    EXPECT_EQ(index, nullptr);
}

// ------------------------------------------------------------------ concordance

class RuxConcordanceFiles : public RuxFiles {
  protected:
    // The file set with a concordance of the three documents' texts in P.ccd.
    void make_concordance_set()
    {
        // P.idx is written twice: here without a concordance, and below with the header that
        // closing the writer yields. The writer must therefore be closed before the second
        // save_rux.
        make_file_set();
        rux_ccd_writer *writer = open_ccd_writer_rux_concordance((prefix + ".ccd").c_str());
        ASSERT_NE(writer, nullptr);
        for (const char *text : {"first text", "second", "third one"})
            ASSERT_EQ(add_text_ccd_writer_rux_concordance(writer, text), 1);
        rux_concordance *ccd = close_ccd_writer_rux_concordance(writer);
        ASSERT_NE(ccd, nullptr);
        rux *index = sample_index(0);
        index->has_concordance = 1;
        // The index takes the concordance over, and rm_rux below releases both.
        index->concordance = ccd;
        ASSERT_EQ(save_rux(prefix.c_str(), index), 0);
        rm_rux(index, 0);
        // Kept so that tests can write a P.ccd of another size, or compare the size with the
        // header.
        ccd_bytes = qv_test::bytes_of_file(prefix + ".ccd");
    }

    // Reads a document's text through the concordance, whether its file is mapped or kept open, so
    // both ways are checked alike.
    std::string text_of(const rux *index, uint32_t doc)
    {
        d_string *out = init_d_string(16);
        get_text_rux_concordance(out, index->concordance, doc, nullptr);
        std::string text = get_buff_d_string(out);
        free_d_string(out);
        return text;
    }

    std::string ccd_bytes;
};

TEST_F(RuxConcordanceFiles, TextIsMappedOrKeptOpenAsTheLoaderAsks)
{
    make_concordance_set();
    for (int32_t level : {0, 1}) {
        Loader loader(prefix, level);
        rux *index = nullptr;
        EXPECT_EQ(load(loader, &index), "");
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(has_concordance_general_rux(index), 1);
        ASSERT_NE(index->concordance, nullptr);
        // Exactly one of map and file is set: the mapping when load_concordance is 1, the open
        // file when it is 0.
        EXPECT_NE(index->concordance->map, nullptr);
        EXPECT_EQ(index->concordance->file, nullptr);
        EXPECT_EQ(text_of(index, 1), "second");
        rm_rux(index, 0);

        // The loader is used again as it stands; only the way of reaching the text changes.
        loader.record.load_concordance = 0;
        load(loader, &index);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->concordance->map, nullptr);
        EXPECT_NE(index->concordance->file, nullptr);
        EXPECT_EQ(text_of(index, 2), "third one");
        rm_rux(index, 0);
    }
}

TEST_F(RuxConcordanceFiles, MissingTextIsNoError)
{
    make_concordance_set();
    std::remove((prefix + ".ccd").c_str());
    // Both ways of reaching the text must take a missing file quietly. The concordance record
    // still exists, since its header comes from P.idx, but map and file are both null.
    for (int32_t mapped : {1, 0}) {
        Loader loader(prefix, 0);
        loader.record.load_concordance = mapped;
        rux *index = nullptr;
        EXPECT_EQ(load(loader, &index), "");
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->concordance->map, nullptr);
        EXPECT_EQ(index->concordance->file, nullptr);
        rm_rux(index, 0);
    }
}

// A P.ccd that does not match its header fails the load at level 1 and ends the process at
// 0, unless a request's error trap is set (a server loading an index a request names): then
// the load fails with the error and the server goes on.
TEST_F(RuxConcordanceFiles, TextOfTheWrongSizeIsRefused)
{
    make_concordance_set();
    // One byte more than the size recorded in P.idx is enough for the mismatch.
    write_file(prefix + ".ccd", ccd_bytes + "x");
    Loader loader(prefix, 1);
    rux *index = nullptr;
    EXPECT_EQ(load(loader, &index), "error in concordance\n");
    EXPECT_EQ(index, nullptr);
    Loader level0(prefix, 0);
    // The load runs in a child process, so its exit with code 1 does not end the test program.
    EXPECT_EXIT(load_single_from_loader_rux(&level0.record, nullptr, nullptr), testing::ExitedWithCode(1),
                "error in concordance");
    qv_error_trap trap{};
    testing::internal::CaptureStderr();
    // The trap turns the exit into a failed load that returns null. It is a local variable, so it
    // must be unset before the function ends.
    set_qv_error_trap(&trap);
    EXPECT_EQ(load_single_from_loader_rux(&level0.record, nullptr, nullptr), nullptr);
    unset_qv_error_trap(&trap);
    // Ends the capture and drops the text; the error is judged by what the trap recorded.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(trap.nb_errors, 1u);
    EXPECT_STREQ(trap.first, "error in concordance");
}

TEST_F(RuxConcordanceFiles, HeaderRoundTripsThroughTheIndexFile)
{
    make_concordance_set();
    const std::string bytes = qv_test::bytes_of_file(prefix + ".idx");
    rux *index = init_rux();
    FILE *file = qv_test::stream_of(bytes);
    // Only the bytes of P.idx are read here, so the count and size below come from the header and
    // not from P.ccd. The size covers the whole text file.
    ASSERT_EQ(read_idx_rux(file, index, nullptr), 1);
    p_fclose(file);
    ASSERT_NE(index->concordance, nullptr);
    EXPECT_EQ(index->concordance->count, 3u);
    EXPECT_EQ(index->concordance->size, ccd_bytes.size());
    rm_rux(index, 0);
}

// ------------------------------------------------------------------ saving

TEST_F(RuxFiles, SaveFailsNamingTheFileWhenTheIndexFileCannotBeMade)
{
    rux *index = sample_index(0);
    const std::string bad = dir.path() + "/no/such/dir/ix";
    testing::internal::CaptureStderr();
    // Any value but 0 means failure here, as save_rux gives 0 when it succeeds.
    EXPECT_NE(save_rux(bad.c_str(), index), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(bad + ".idx"), std::string::npos) << log;
    rm_rux(index, 0);
}

// Paths are formed below 1,000 bytes: a longer prefix is refused, never cut or overrun.
TEST_F(RuxFiles, OverlongPrefixIsRefused)
{
    rux *index = sample_index(0);
    // The name alone has RUX_PATH_MAX characters, so the prefix is too long even before an
    // extension is added.
    const std::string long_prefix = dir.path() + "/" + std::string(RUX_PATH_MAX, 'p');
    testing::internal::CaptureStderr();
    EXPECT_NE(save_rux(long_prefix.c_str(), index), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("index prefix too long"), std::string::npos);
    rm_rux(index, 0);
    // The load applies the same limit, with the same message, and gives no index.
    Loader loader(long_prefix);
    rux *loaded = nullptr;
    EXPECT_NE(load(loader, &loaded).find("index prefix too long"), std::string::npos);
    EXPECT_EQ(loaded, nullptr);
}

// The first index loaded with a P.cn sets the process's normaliser; later ones leave it.
TEST_F(RuxFiles, FirstCharacterNormaliserServesTheWholeProcess)
{
    character_normalizer *first = init_character_normalizer();
    // The two file sets map the same letter differently, to "a" here and "z" below, so the output
    // tells which normaliser is in force.
    add_mapping_character_normalizer(first, 'A', "a");
    set_global_character_normalizer(first);
    make_file_set();   // saves P.cn beside P.idx
    EXPECT_EQ(qv_test::exists(prefix + ".cn"), true);
    // The slot is emptied so that the load has to install the normaliser from P.cn.
    set_global_character_normalizer(nullptr);

    const std::string other = dir.path() + "/other";
    {
        set_global_character_normalizer(nullptr);
        character_normalizer *second = init_character_normalizer();
        add_mapping_character_normalizer(second, 'A', "z");
        set_global_character_normalizer(second);
        make_file_set(0, other);
        set_global_character_normalizer(nullptr);
    }
    Loader loader(prefix);
    rux *index = nullptr;
    load(loader, &index);
    ASSERT_NE(index, nullptr);
    d_string *out = init_d_string(8);
    ASSERT_NE(get_global_character_normalizer(), nullptr);
    EXPECT_STREQ(apply_character_normalizer(get_global_character_normalizer(), "A", out), "a");
    free_d_string(loader.record.prefix);
    loader.record.prefix = strdup_d_string(other.c_str());
    rux *second = nullptr;
    // This file set has a P.cn too, but the slot is already taken, so "A" must still give "a".
    load(loader, &second);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(apply_character_normalizer(get_global_character_normalizer(), "A", out), "a");
    free_d_string(out);
    rm_rux(index, 0);
    rm_rux(second, 0);
}

// ------------------------------------------------------------------ life and accessors

TEST(RuxLife, ReleaseLowersTheCountUntilTheLastHolder)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    rux *index = sample_index(0);
    // The count holds the holders beyond the last one: from 2, two releases lower it to 1 and 0,
    // and only the third frees the index. Reading the count after each of the first two is
    // therefore valid.
    index->count = 2;
    rm_rux(index, 0);
    EXPECT_EQ(index->count, 1);
    rm_rux(index, 0);
    EXPECT_EQ(index->count, 0);
    rm_rux(index, 0);   // frees: leaks or double frees show under the sanitizers
    // Releasing a null index does nothing.
    rm_rux(nullptr, 0);
}

TEST(RuxAccessors, AnswerFromTheDocumentTable)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    rux *index = sample_index(0);
    EXPECT_EQ(get_nb_vdocs_rux(index), 2u);
    EXPECT_EQ(get_first_doc_id_rux(index)[1], 2u);
    EXPECT_EQ(get_date_rux(index)[0], 20200101u);
    // The type of a document is its field: document 1 is field 1 of the first virtual document.
    EXPECT_EQ(get_type_rux(index)[1], 1u);
    EXPECT_EQ(get_x_coord_rux(index)[1], -2.0f);
    // The sample has x values only, and an absent coordinate is given as null.
    EXPECT_EQ(get_y_coord_rux(index), nullptr);
    EXPECT_STREQ(general_get_url_rux(index, 1), "http://b.example/");
    EXPECT_STREQ(general_get_info_rux(index, 0), "title=A\n");
    // Document 2 belongs to virtual document 1; 3 is past the last of the three documents and
    // gives QV_NONE.
    EXPECT_EQ(general_get_info_id_rux(index, 2), 1u);
    EXPECT_EQ(general_get_info_id_rux(index, 3), QV_NONE);
    d_string *value = init_d_string(8);
    // The value is cut out of the information text: the line "price=3" yields "3".
    EXPECT_EQ(general_get_info_field_rux(value, index, 1, "price"), 1);
    EXPECT_STREQ(get_buff_d_string(value), "3");
    free_d_string(value);
    EXPECT_EQ(general_has_auth_rux(index), 1);
    // Starts at a value no answer has, so the 0 below shows that the call sets the length even
    // when it returns null.
    uint32_t length = 99;
    EXPECT_EQ(general_get_auth_rux(&length, index, 0), nullptr);
    EXPECT_EQ(length, 0u);
    const char *auth = general_get_auth_rux(&length, index, 1);
    // The access string has no terminator, so it must be read with its length.
    EXPECT_EQ(std::string(auth, length), "abc");
    EXPECT_EQ(general_authenticate_rux(nullptr, 0, index), 1);   // no access string: always shown
    // The stored table keeps no authorisation types: the authenticator is told so.
    EXPECT_EQ(general_get_auth_type_rux(index, 0), 0);
    EXPECT_EQ(general_get_auth_type_rux(index, 1), RUX_AUTH_TYPE_NOT_STORED);
    EXPECT_EQ(has_concordance_general_rux(index), 0);
    rm_rux(index, 0);
}

// A builder-only index answers from its builder; a set from its first component; a remote
// index cannot say whether it keeps access strings.
TEST(RuxAccessors, BuilderSetAndRemoteIndexes)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    rux *builder_index = init_rux();
    // The builder is zeroed memory, so everything the test does not fill in is null or 0; only the
    // parts the accessors read are set.
    set_builder_source_rux(builder_index, static_cast<rux_builder *>(qv_alloc0(sizeof(rux_builder))));
    rux_docs *builder_docs = sample_docs();
    // The test keeps its own pointer to the documents, because it releases them itself at the end.
    builder_index->builder->docs = builder_docs;
    builder_index->builder->tokenizer = sample_tokenizer();
    builder_index->builder->has_concordance = 1;
    EXPECT_EQ(get_nb_docs_rux(builder_index), 3u);
    EXPECT_STREQ(general_get_url_rux(builder_index, 0), "http://a.example/");
    EXPECT_EQ(has_concordance_general_rux(builder_index), 1);
    // A live builder keeps each document's authorisation type, the server to ask.
    EXPECT_EQ(general_get_auth_type_rux(builder_index, 1), RUX_AUTH_TYPE_NOT_STORED);
    builder_index->builder->has_auth = 1;
    builder_index->builder->auth_types = init_dl_tab(4);
    // Only document 1 gets a type. Document 0 answers 0 because it has no access string.
    set_at_dl_tab(builder_index->builder->auth_types, 1, 7);
    EXPECT_EQ(general_get_auth_type_rux(builder_index, 1), 7);
    EXPECT_EQ(general_get_auth_type_rux(builder_index, 0), 0);   // no access string

    rux *set = init_rux();
    set->kind = RUX_SET;
    set->nb_components = 1;
    set->components = static_cast<rux **>(qv_alloc(sizeof(rux *)));
    // The set holds the builder index itself, so the answers below must be those of the builder
    // filled in above, down to the same tokenizer pointer.
    set->components[0] = builder_index;
    EXPECT_EQ(get_tokenizer_o_rux(set), builder_index->builder->tokenizer);
    EXPECT_EQ(has_concordance_general_rux(set), 1);
    EXPECT_EQ(general_has_auth_rux(set), 1);

    rux *remote = init_rux();
    remote->kind = RUX_REMOTE;
    {
        // The recorder lives only in this block and takes the error that the question to a remote
        // index raises; the answer is then 0.
        ErrorRecorder errors;
        EXPECT_EQ(general_has_auth_rux(remote), 0);
        EXPECT_EQ(errors.last(), "not supported mode");
    }
    rm_rux(remote, 0);
    rm_rux_docs(builder_docs, 0);
    rm_rux(set, 0);   // releases the component and its builder with the tokenizer it holds
}

}  // namespace
