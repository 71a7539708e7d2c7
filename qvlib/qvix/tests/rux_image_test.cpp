// Memory images of the index: a file set is built in memory with real postings, saved as
// P.idx and as images, and the mapped index must answer as the read one (tables, document
// table, field names, concordance text, the structural check over its postings). Block and
// direct images differ only in pointer words; damaged images are refused.
#include "qvix/index/rux_image.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_posting.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/character_normalizer.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// Copies the values into a zero-filled qv_alloc0 block, which is the form the index record holds
// its tables in. An empty vector still gets room for one element, so the byte count asked for is
// never 0.
template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc0(sizeof(T) * (values.empty() ? 1 : values.size())));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// Takes the length from the string, so zero bytes inside are kept and no terminator is added:
// "abcde" becomes exactly five bytes.
char *heap_bytes(const std::string &bytes) { return heap_copy(std::vector<char>(bytes.begin(), bytes.end())); }

// Works on a copy because the table takes a writable char pointer. build() fills an empty table
// through this call, so with these flags an unknown word is given an id; the comparisons further
// down pass zeros there to look a word up.
uint32_t word_id(rux_alph *alph, const std::string &word)
{
    std::string copy(word);
    return get_id_rux_alph(alph, copy.data(), 1, 0, 1, nullptr);
}

// Level 0 writes postings without contexts, level 1 writes them with contexts, and level 2 also
// fills the two context tables of the record.
struct Shape {
    int32_t context_level = 0;
    bool concordance = false;
};

// Three virtual documents of one or two documents, their words' postings in P.toc, Boolean
// terms, info texts, an access column and an x coordinate; contexts and a concordance as
// the shape asks. The record is saved as P.idx, P.toc, P.alph and (with P.ccd) is the
// source of the images.
class ImageFiles : public ::testing::Test {
  protected:
    // The kinds are registered before any test saves or loads a tokenizer. The character
    // normalizer is global state, so it is cleared here and again in TearDown, and no test sees
    // what another one set.
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        set_global_character_normalizer(nullptr);
        prefix = dir.path() + "/ix";
    }
    void TearDown() override
    {
        // The index stays null when a test ends before build() has created it.
        if (index != nullptr)
            rm_rux(index, 0);
        set_global_character_normalizer(nullptr);
    }

    // Builds the record by hand, table by table, so the columns must agree with one another:
    // counts, offsets and lengths are written out as constants. Changing a text or a string below
    // means recomputing the numbers that depend on it.
    void build(Shape shape = {})
    {
        index = init_rux();
        index->alph = init_rux_alph();
        index->context_level = shape.context_level;
        const std::vector<std::vector<std::string>> texts = {
            {"alpha", "beta", "alpha"}, {"gamma"}, {"beta", "delta"}, {"alpha", "gamma", "gamma"}, {"beta", "epsilon"}};
        // Documents 0 and 1 form virtual document 0, document 2 forms 1, and documents 3 and 4
        // form 2. The column first_doc = {0, 2, 3} below says the same from the other side.
        const std::vector<uint32_t> vdoc_of_doc = {0, 0, 1, 2, 2};
        // These two words go in before the texts and occur in none of them, so they end up with no
        // postings. With the five distinct words of the texts the table holds 7 terms.
        word_id(index->alph, "xybt-lang:en");
        word_id(index->alph, "xybt-kind:news");
        std::vector<std::vector<uint32_t>> terms;
        for (const auto &text : texts) {
            terms.emplace_back();
            for (const std::string &w : text)
                terms.back().push_back(word_id(index->alph, w));
        }
        rux_docs *docs = init_rux_docs();
        docs->nb_docs = 5;
        docs->nb_vdocs = 3;
        docs->sorted_until = 5;
        docs->min_date = 20200101;
        docs->max_date = 20220101;
        docs->vdoc_of_doc = heap_copy(vdoc_of_doc);
        // One entry for each of the five documents, while first_doc and the columns after it have
        // one for each of the three virtual documents.
        docs->field_of_doc = heap_copy<uint32_t>({0, 1, 0, 0, 1});
        docs->first_doc = heap_copy<uint32_t>({0, 2, 3});
        // The explicit length 55 is needed because the literal contains zero bytes. It is one
        // leading zero plus three entries of 17 characters and a terminator: 1 + 3 * 18 = 55, with
        // the entries starting at 1, 19 and 37.
        const std::string urls("\0http://a.example/\0http://b.example/\0http://c.example/\0", 55);
        docs->urls = heap_bytes(urls);
        docs->urls_size = static_cast<uint32_t>(urls.size());
        docs->url_offsets = heap_copy<uint32_t>({1, 19, 37});
        // The first text takes 8 characters and a zero, so the second starts at 9; that one takes
        // 16 and a zero, so the third starts at 26. The third is the empty text, and the total is
        // 27 bytes.
        const std::string infos("title=A\n\0title=B\nprice=3\n\0\0", 27);
        docs->infos = heap_bytes(infos);
        docs->infos_size = infos.size();
        docs->info_offsets = heap_copy<uint64_t>({0, 9, 26});
        docs->dates = heap_copy<uint32_t>({20200101, 20210101, 20220101});
        // The terms of a virtual document run from its start to the next start, the last one to
        // nb_bool. So document 0 has ids {0}, document 1 has none, and document 2 has {0, 1}.
        docs->bool_starts = heap_copy<uint32_t>({0, 1, 1});
        docs->nb_bool = 3;
        docs->bool_ids = heap_copy<uint32_t>({0, 0, 1});
        docs->has_x = 1;
        docs->x = heap_copy<float>({1.5f, -2.0f, 0.25f});
        docs->nb_int_fields = 1;
        // A single integer field gives one value for each virtual document. It matches the one
        // integer field "price" added to the field mapping below.
        docs->int_fields = heap_copy<uint32_t>({7, 8, 9});
        docs->has_access = 1;
        // Virtual document 0 has an empty entry, 1 has "abc" at offset 0 and 2 has "de" at offset
        // 3. The lengths add up to access_size, 5.
        docs->access_lengths = heap_copy<uint32_t>({0, 3, 2});
        docs->access_offsets = heap_copy<uint64_t>({0, 0, 3});
        docs->access = heap_bytes("abcde");
        docs->access_size = 5;
        index->docs = docs;
        // Must come after all words have their ids, because the posting tables are sized by the
        // number of ids in the word table.
        write_postings(terms, shape.context_level >= 1);
        if (shape.context_level > 1) {
            // One offset for each of the five documents, and a table of the same five entries.
            index->context_offsets = heap_copy<uint64_t>({0, 1, 2, 3, 4});
            index->nb_context_table = 5;
            index->context_table = heap_copy<uint64_t>({0, 10, 20, 30, 40});
        }
        index->tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
        // Two plain fields and one integer field. expect_same_index also asks for "absent", which
        // is deliberately not added here.
        index->fields = init_field_mapping();
        add_std_field_field_mapping(index->fields, "title");
        add_std_field_field_mapping(index->fields, "body");
        add_int_field_field_mapping(index->fields, "price");
        // Each document's text is its words with a space after every one, so document 3 reads
        // "alpha gamma gamma " with the trailing space.
        if (shape.concordance) {
            rux_ccd_writer *writer = open_ccd_writer_rux_concordance((prefix + ".ccd").c_str());
            ASSERT_NE(writer, nullptr);
            for (const auto &text : texts) {
                std::string joined;
                for (const std::string &w : text)
                    joined += w + " ";
                ASSERT_EQ(add_text_ccd_writer_rux_concordance(writer, joined.c_str()), 1);
            }
            // Closing the writer yields the concordance that the index then refers to, so the flag
            // is set only after the result has been found non-null.
            index->concordance = close_ccd_writer_rux_concordance(writer);
            ASSERT_NE(index->concordance, nullptr);
            index->has_concordance = 1;
        }
        compute_doc_garbage_break_rux(index);
        // The two savers report success differently: save_rux returns 0 and save_rux_alph returns
        // 1.
        ASSERT_EQ(save_rux(prefix.c_str(), index), 0);
        ASSERT_EQ(save_rux_alph(index->alph, (prefix + ".alph").c_str()), 1);
    }

    // Inverts the texts into one list of (document, positions) for each term, streams the lists to
    // P.toc in term order, then copies the tables the writer gathered into the index record.
    void write_postings(const std::vector<std::vector<uint32_t>> &doc_terms, bool contexts)
    {
        const uint32_t nb_terms = index->alph->nb_ids;
        std::vector<std::vector<std::pair<uint32_t, std::vector<uint32_t>>>> postings(nb_terms);
        for (uint32_t d = 0; d < doc_terms.size(); d++)
            for (uint32_t j = 0; j < doc_terms[d].size(); j++) {
                auto &list = postings[doc_terms[d][j]];
                // Documents are visited in ascending order, so looking at the last entry is enough
                // to find an open posting. "alpha" in document 0 gives one posting with positions
                // {0, 2}, and document 3 then starts a second one with {0}.
                if (list.empty() || list.back().first != d)
                    list.push_back({d, {}});
                list.back().second.push_back(j);
            }
        FILE *out = std::fopen((prefix + ".toc").c_str(), "w+b");
        ASSERT_NE(out, nullptr);
        rux_toc_writer *w = init_rux_toc_writer(out);
        for (uint32_t t = 0; t < nb_terms; t++)
            for (const auto &[doc, positions] : postings[t]) {
                // The writer takes two more columns parallel to the positions; here both are zero
                // and of the same length. Terms without occurrences never enter this loop.
                const std::vector<uint32_t> zeros(positions.size(), 0);
                ASSERT_EQ(add_posting_rux_toc_writer(w, t, doc, positions.data(), zeros.data(), zeros.data(),
                                                     static_cast<uint32_t>(positions.size()), contexts),
                          1);
            }
        // The writer's tables are read only after this call, which is also told the number of
        // terms, so that terms without postings get their entries too.
        ASSERT_EQ(finish_rux_toc_writer(w, nb_terms), 1);
        std::vector<uint32_t> last, df, starts;
        std::vector<uint64_t> offsets, skips;
        // These four tables have one entry for each term. The skip table has its own length, so it
        // is copied by the separate loop that follows.
        for (uint32_t t = 0; t < nb_terms; t++) {
            last.push_back(static_cast<uint32_t>(get_at_dl_tab(w->last_docs, t)));
            df.push_back(static_cast<uint32_t>(get_at_dl_tab(w->doc_freqs, t)));
            starts.push_back(static_cast<uint32_t>(get_at_dl_tab(w->skip_starts, t)));
            offsets.push_back(get_at_dsz_tab(w->offsets, t));
        }
        for (uint64_t i = 0; i < w->nb_skip_words; i++)
            skips.push_back(get_at_dsz_tab(w->skips, i));
        index->nb_terms = nb_terms;
        index->term_last_doc = heap_copy(last);
        index->term_df = heap_copy(df);
        index->term_toc_offset = heap_copy(offsets);
        index->term_first_skip = heap_copy(starts);
        index->skip = heap_copy(skips);
        index->nb_skip = static_cast<uint32_t>(skips.size());
        index->skip_interval = RUX_SKIP_INTERVAL;
        // Everything needed was copied out above, so the writer can go. The file it was opened on
        // is closed after it, not before.
        rm_rux_toc_writer(w);
        p_fclose(out);
    }

    // Serializes into a buffer of exactly mem_rux() bytes and checks that the writer filled it to
    // the end. Pointer words in the result are based on the buffer's address at that moment, which
    // the image records at RUX_IMAGE_SELF_AT; tests subtract that word to get offsets.
    std::string block_image() const
    {
        std::string bytes(mem_rux(index), '\0');
        EXPECT_EQ(serialize_rux(bytes.data(), index), bytes.size());
        return bytes;
    }

    ScratchDir dir;
    std::string prefix;
    // Owned by the fixture: TearDown releases it, so a test that takes a part out of it has to put
    // the part back or replace it.
    rux *index = nullptr;
};

// A loader of one prefix at a level; at level 2 with the word table mapped from P.salph.
struct Loader {
    // Value-initialised, so members that the constructor does not set are zero or null, including
    // the word table at levels below 2.
    rux_loader record{};
    Loader(const std::string &prefix, int32_t level)
    {
        record.prefix = strdup_d_string(prefix.c_str());
        record.speller_config = init_d_string(100);
        record.mmap_level = level;
        record.load_toc = 1;
        record.load_concordance = 1;
        record.load_wildcard_expander = 1;
        // The file must exist when the loader is constructed, so tests call create_mmap_rux first.
        if (level == 2)
            record.alph = get_mmap_rux_alph((prefix + ".salph").c_str());
    }
    // The loader releases the word table that the indexes loaded at level 2 also point to. Tests
    // therefore remove such an index while its loader is still in scope.
    ~Loader()
    {
        free_d_string(record.prefix);
        free_d_string(record.speller_config);
        rm_rux_alph(record.alph, 0);
    }
    rux *load() { return load_single_from_loader_rux(&record, nullptr, nullptr); }
};

// A null table becomes an empty vector, so two absent tables compare equal and an absent one
// differs from any table with entries.
template <class T>
std::vector<T> column(const T *values, uint64_t count)
{
    return values == nullptr ? std::vector<T>() : std::vector<T>(values, values + count);
}

// The text is copied into the returned string before the buffer it was read into is freed.
std::string text_of(rux_concordance *ccd, uint32_t doc)
{
    d_string *out = init_d_string(16);
    get_text_rux_concordance(out, ccd, doc, nullptr);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// Everything a query reads of an index, as comparable values.
void expect_same_index(const rux *want, const rux *got)
{
    // ASSERT leaves this function here, so a load that failed is reported once and the fields of a
    // null index are not read.
    ASSERT_NE(got, nullptr);
    const uint32_t t = want->nb_terms;
    EXPECT_EQ(got->nb_terms, t);
    EXPECT_EQ(column(got->term_last_doc, t), column(want->term_last_doc, t));
    EXPECT_EQ(column(got->term_df, t), column(want->term_df, t));
    EXPECT_EQ(column(got->term_toc_offset, t), column(want->term_toc_offset, t));
    EXPECT_EQ(column(got->term_first_skip, t), column(want->term_first_skip, t));
    // Each side uses its own count, so a table of another length shows as a difference and is not
    // read beyond its end.
    EXPECT_EQ(column(got->skip, got->nb_skip), column(want->skip, want->nb_skip));
    EXPECT_EQ(got->skip_interval, want->skip_interval);
    EXPECT_EQ(got->context_level, want->context_level);
    EXPECT_EQ(column(got->context_table, got->nb_context_table), column(want->context_table, want->nb_context_table));
    const uint32_t nd = get_nb_docs_rux(want), nv = get_nb_vdocs_rux(want);
    // Asserted before the columns are compared, because those are read with the counts of the
    // expected index on both sides.
    ASSERT_EQ(get_nb_docs_rux(got), nd);
    ASSERT_EQ(get_nb_vdocs_rux(got), nv);
    if (want->context_level > 1) {
        EXPECT_EQ(column(got->context_offsets, nd), column(want->context_offsets, nd));
    }
    EXPECT_EQ(column(get_first_doc_id_rux(got), nv), column(get_first_doc_id_rux(want), nv));
    EXPECT_EQ(column(get_date_rux(got), nv), column(get_date_rux(want), nv));
    EXPECT_EQ(column(get_type_rux(got), nd), column(get_type_rux(want), nd));
    EXPECT_EQ(column(get_x_coord_rux(got), nv), column(get_x_coord_rux(want), nv));
    EXPECT_EQ(column(got->docs->int_fields, nv), column(want->docs->int_fields, nv));
    EXPECT_EQ(got->docs->sorted_until, want->docs->sorted_until);
    EXPECT_EQ(got->docs->max_date, want->docs->max_date);
    for (uint32_t v = 0; v < nv; v++) {
        EXPECT_STREQ(general_get_url_rux(got, v), general_get_url_rux(want, v));
        EXPECT_STREQ(general_get_info_rux(got, v), general_get_info_rux(want, v));
        uint32_t want_length = 0, got_length = 0;
        const char *want_auth = general_get_auth_rux(&want_length, want, v);
        const char *got_auth = general_get_auth_rux(&got_length, got, v);
        // The bytes are compared by length and not as C strings, since the column has no
        // terminators. A null pointer stands for an empty entry.
        EXPECT_EQ(std::string(got_auth == nullptr ? "" : got_auth, got_length),
                  std::string(want_auth == nullptr ? "" : want_auth, want_length));
        const uint32_t *want_ids = nullptr, *got_ids = nullptr;
        const uint32_t want_count = general_get_bool_terms_rux(&want_ids, want, v);
        // The count must match before the ids are compared, as both lists are read with the same
        // count.
        ASSERT_EQ(general_get_bool_terms_rux(&got_ids, got, v), want_count);
        EXPECT_EQ(column(got_ids, want_count), column(want_ids, want_count));
    }
    for (const char *name : {"title", "body", "price", "absent"}) {
        // Every name goes through both lookups, so "price" must be missing among the plain fields,
        // and "title" among the integer ones, in the same way for both indexes.
        EXPECT_EQ(get_std_field_id_field_mapping(name, got->fields), get_std_field_id_field_mapping(name, want->fields));
        EXPECT_EQ(get_int_field_id_field_mapping(name, got->fields), get_int_field_id_field_mapping(name, want->fields));
    }
    EXPECT_EQ(got->has_concordance, want->has_concordance);
    if (want->has_concordance != 0) {
        ASSERT_NE(got->concordance, nullptr);
        // Compares the offsets only. Tests that need the texts themselves read them with text_of.
        EXPECT_EQ(column(got->concordance->offsets, got->concordance->count),
                  column(want->concordance->offsets, want->concordance->count));
    } else {
        EXPECT_EQ(got->concordance, nullptr);
    }
}

// Runs the structural check and returns what it printed, so that two indexes can be compared by
// their reports. The check itself must succeed as well.
std::string check_output(rux *index)
{
    return qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(check_without_context_to_rux(out, index), 1); });
}

// Replaces the whole content of the file, in binary mode so that damaged images are written byte
// for byte.
void write_text(const std::string &path, const std::string &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

// Counts the descriptors below 1024 that fcntl accepts; it fails with -1 on closed ones. The
// number means something only when compared with an earlier count.
size_t open_descriptors()
{
    size_t count = 0;
    for (int fd = 0; fd < 1024; fd++)
        count += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return count;
}

// Reads 8 bytes in the machine's own order at a byte offset. It copies them because the string's
// data need not be aligned; the caller keeps at + 8 within the string.
uint64_t word_at(const std::string &bytes, uint64_t at)
{
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
}

// ---------------------------------------------------------------- mapping and loading

struct ShapeCase {
    const char *name;
    Shape shape;
};
// The names also become the test names, once the spaces are replaced at the instantiation.
const ShapeCase kShapes[] = {
    {"plain", {0, false}},
    {"postings with contexts", {1, false}},
    {"context tables", {2, false}},
    {"concordance", {0, true}},
};

class ImageShapes : public ImageFiles, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ImageShapes, LevelTwoLoadAnswersAsTheReadIndex)
{
    build(GetParam().shape);
    // Writes the images under the prefix that the level 2 loader opens, so it has to run before
    // that loader is constructed.
    ASSERT_EQ(create_mmap_rux(index, prefix.c_str()), 1);
    Loader level0(prefix, 0), level2(prefix, 2);
    ASSERT_NE(level2.record.alph, nullptr);
    rux *read = level0.load();
    rux *mapped = level2.load();
    ASSERT_NE(read, nullptr);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->mmap_level, 2);
    EXPECT_NE(mapped->image, nullptr);
    expect_same_index(read, mapped);
    EXPECT_NE(mapped->tokenizer, nullptr);
    // The mapped index uses the loader's word table itself and not a copy of its own.
    EXPECT_EQ(mapped->alph, level2.record.alph);
    // Postings through the mapped tables check as through the read ones.
    EXPECT_EQ(check_output(mapped), check_output(read));
    for (uint32_t id = 0; id < read->alph->nb_ids; id++)
        EXPECT_STREQ(get_string_rux_alph(mapped->alph, id), get_string_rux_alph(read->alph, id));
    // expect_same_index compared only the concordance offsets; this reads the text of all five
    // documents through both.
    if (GetParam().shape.concordance) {
        for (uint32_t doc = 0; doc < 5; doc++)
            EXPECT_EQ(text_of(mapped->concordance, doc), text_of(read->concordance, doc));
    }
    rm_rux(read, 0);
    rm_rux(mapped, 0);
}

TEST_F(ImageFiles, LevelTwoRecordInTheLoadersPoolGoesWithIt)
{
    build();
    ASSERT_EQ(create_mmap_rux(index, prefix.c_str()), 1);
    Loader loader(prefix, 2);
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    rux *mapped = load_single_from_loader_rux(&loader.record, pool, nullptr);
    ASSERT_NE(mapped, nullptr);
    // With a pool given by the caller the record lives there and image_pool stays null. The damage
    // tests below pass no pool and free image_pool if a record should come back.
    EXPECT_EQ(mapped->pool, pool);
    EXPECT_EQ(mapped->image_pool, nullptr);
    EXPECT_STREQ(get_buff_d_string(mapped->prefix), prefix.c_str());
    expect_same_index(index, mapped);
    rm_rux(mapped, 0);   // unmaps; the headers stay for the pool
    // Comes last, because rm_rux still reads the record that lives in this pool.
    free_plmr(pool);
}

TEST_F(ImageFiles, LevelTwoConcordanceTextIsMappedOrKeptOpen)
{
    build({0, true});
    ASSERT_EQ(create_mmap_rux(index, prefix.c_str()), 1);
    Loader loader(prefix, 2);
    // One loader serves both rounds: the flag decides whether the text is mapped or read through
    // an open file, and exactly one of the two members is set.
    for (int32_t mapped_text : {1, 0}) {
        SCOPED_TRACE(mapped_text);
        loader.record.load_concordance = mapped_text;
        // Taken before the load, so that the count after rm_rux shows whether the load left
        // anything open.
        const size_t descriptors = open_descriptors();
        rux *mapped = loader.load();
        ASSERT_NE(mapped, nullptr);
        ASSERT_NE(mapped->concordance, nullptr);
        EXPECT_EQ(mapped->concordance->map != nullptr, mapped_text == 1);
        EXPECT_EQ(mapped->concordance->file != nullptr, mapped_text == 0);
        EXPECT_EQ(text_of(mapped->concordance, 3), "alpha gamma gamma ");
        rm_rux(mapped, 0);
        EXPECT_EQ(open_descriptors(), descriptors);   // the open text is closed with the index
    }
    // A text of another size than the image's header records fails the load.
    write_text(prefix + ".ccd", "short");
    loader.record.load_concordance = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loader.load(), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("error in concordance"), std::string::npos);
}

// A pointer word in the block image is the image's own address plus an offset; in the direct image
// that address is 0 and only the offset remains. With a self word S, a piece at offset 1000 is S +
// 1000 in the one and 1000 in the other, so each differing word must differ by exactly S.
TEST_P(ImageShapes, BlockAndDirectImagesDifferOnlyInPointerWords)
{
    build(GetParam().shape);
    const std::string block_path = prefix + ".block", direct_path = prefix + ".direct";
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_rux(index, block_path.c_str(), &size), 1);
    ASSERT_EQ(create_mmapfile_direct_rux(index, direct_path.c_str()), 1);
    const std::string block = qv_test::bytes_of_file(block_path), direct = qv_test::bytes_of_file(direct_path);
    ASSERT_EQ(block.size(), size);
    ASSERT_EQ(direct.size(), size);
    // The loop below reads whole words, so a size that is no multiple of 8 would make the last
    // read pass the end.
    ASSERT_EQ(size % 8, 0u);
    const uint64_t self = word_at(block, RUX_IMAGE_SELF_AT);
    EXPECT_NE(self, 0u);
    EXPECT_EQ(word_at(direct, RUX_IMAGE_SELF_AT), 0u);
    uint32_t pointers = 0;
    for (uint64_t at = 0; at < size; at += 8) {
        const uint64_t a = word_at(block, at), b = word_at(direct, at);
        if (a != b) {
            // The self word passes this test too, as S - 0 = S, and is counted with the pointers.
            EXPECT_EQ(a - b, self) << "word at " << at;
            pointers++;
        }
    }
    // Keeps the loop from passing on two images that hardly differ, for instance when the pieces
    // are left out of both.
    EXPECT_GT(pointers, 10u);
    if (GetParam().shape.context_level <= 1) {   // no first-context or context-offset pieces
        // A missing piece is a zero word even in the block image, where any real pointer has the
        // image's address added.
        EXPECT_EQ(word_at(block, 216), 0u);
        EXPECT_EQ(word_at(block, 224), 0u);
    }
    for (const std::string &path : {block_path, direct_path}) {
        rux *mapped = get_mmap_rux(path.c_str());
        expect_same_index(index, mapped);
        rm_rux(mapped, 0);
    }
}

// Test names may not contain spaces, so "postings with contexts" becomes "postings_with_contexts".
INSTANTIATE_TEST_SUITE_P(Shapes, ImageShapes, ::testing::ValuesIn(kShapes),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

TEST_F(ImageFiles, ImageMovedToAnotherAddressRelocates)
{
    build({2, true});
    std::string first = block_image();
    // A second copy at another address, the first overwritten so nothing can read it by mistake.
    std::vector<uint64_t> moved(first.size() / 8 + 1);
    std::memcpy(moved.data(), first.data(), first.size());
    std::fill(first.begin(), first.end(), '\xAA');
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    // The self word still names the old buffer, so the reader has to rebase each pointer by the
    // difference between the two addresses. The record refers into `moved`, which must stay alive
    // as long as the record is used.
    rux *copy = deserialize_rux(moved.data(), first.size(), pool);
    expect_same_index(index, copy);
    free_plmr(pool);
}

TEST_F(ImageFiles, PiecesStartAtMultiplesOfEightWithZeroFill)
{
    build();
    const std::string image = block_image();
    const uint64_t self = word_at(image, RUX_IMAGE_SELF_AT);
    // The last-document table of 7 terms is 28 bytes: 4 zero bytes follow before the next piece.
    ASSERT_EQ(index->nb_terms, 7u);
    // Subtracting the self word turns a pointer into an offset within the image. The last-document
    // table comes directly after the header, and the next table starts 32 bytes on, 28 rounded up
    // to a multiple of 8.
    const uint64_t last_doc = word_at(image, 152) - self, df = word_at(image, 160) - self;
    EXPECT_EQ(last_doc, RUX_IMAGE_HEADER);
    EXPECT_EQ(df, last_doc + 32);
    EXPECT_EQ(image.substr(last_doc + 28, 4), std::string(4, '\0'));
    // Without concordance: flag 0 and no pointer; context level 0: no context pieces.
    EXPECT_EQ(word_at(image, 344) & 0xFFFFFFFFu, 0u);
    EXPECT_EQ(word_at(image, 352), 0u);
    EXPECT_EQ(word_at(image, 216), 0u);
    EXPECT_EQ(word_at(image, 224), 0u);
    for (uint64_t at : {104, 112, 120, 376, 384, 392})
        EXPECT_EQ(word_at(image, at), 0u) << at;
}

TEST_F(ImageFiles, IncompleteIndexHasNoImage)
{
    build();
    // The mapping is set aside and put back at the end, so TearDown still releases it with the
    // index.
    field_mapping *fields = index->fields;
    index->fields = nullptr;
    ErrorRecorder errors;
    testing::internal::CaptureStderr();
    EXPECT_EQ(create_mmapfile_rux(index, (prefix + ".sidx").c_str(), nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("can't write an incomplete index"), std::string::npos);
    index->fields = fields;
}

TEST_F(ImageFiles, FieldMappingWithoutIntegerFieldsMaps)
{
    // Most collections have no integer field: its empty name table must map too.
    build();
    // The mapping made by build() is released before its place is taken by one with a single plain
    // field and no integer field.
    rm_field_mapping(index->fields, 0);
    index->fields = init_field_mapping();
    add_std_field_field_mapping(index->fields, "title");
    const std::string image = block_image();
    qv_test::ReadOnlyMapping mapped(image.data(), image.size());
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    rux *copy = deserialize_rux(mapped.address, image.size(), pool);
    ASSERT_NE(copy, nullptr);
    // The only plain field gets id 0, and a name that is not in the mapping gives QV_NONE.
    EXPECT_EQ(get_std_field_id_field_mapping("title", copy->fields), 0u);
    EXPECT_EQ(get_int_field_id_field_mapping("price", copy->fields), QV_NONE);
    free_plmr(pool);
}

// ---------------------------------------------------------------- damaged images

TEST_F(ImageFiles, EveryCutOfTheImageIsRefused)
{
    // Context tables and concordance together give the image its largest set of pieces, so cuts
    // fall into as many kinds of data as possible.
    build({2, true});
    const std::string image = block_image();
    ErrorRecorder errors;
    // Cuts go byte by byte through the first 512 bytes and then in steps of 8, the alignment of
    // the pieces, to keep the number of rounds down. The full length is not among them.
    for (uint64_t length = 0; length < image.size(); length += (length < 512 ? 1 : 8)) {
        // At length 0 one byte is still mapped so that there is an address to pass, but the reader
        // is told 0.
        qv_test::ReadOnlyMapping cut(image.data(), length == 0 ? 1 : length);
        rux *got = deserialize_rux(cut.address, length, nullptr);
        EXPECT_EQ(got, nullptr) << "cut at " << length;
        // Only reached when a cut is wrongly accepted: with no pool passed in, the record lives in
        // its own image_pool, which is freed here.
        if (got != nullptr)
            free_plmr(got->image_pool);
    }
    EXPECT_TRUE(errors.any_contains("corrupt image"));
}

TEST_F(ImageFiles, DamagedPointersAndCountsAreRefused)
{
    build({2, true});
    const std::string image = block_image();
    const uint64_t self = word_at(image, RUX_IMAGE_SELF_AT);
    // The document table and the concordance have records of their own inside the image. Their
    // header words give the offsets to which the field positions in the cases below are added.
    const uint64_t docs = word_at(image, 272) - self, ccd = word_at(image, 352) - self;
    struct Damage {
        const char *what;
        uint64_t at;
        uint64_t value;
        int width;
    };
    // Each case overwrites one field with `width` bytes. For the first documents {0, 2, 3}, the
    // word at docs + 40 leads to the table; writing 0 at its second entry gives {0, 0, 3}, and
    // writing 1 at its third gives {0, 2, 1}. Both break the strictly rising order.
    const Damage damages[] = {
        {"term table past the end", 152, self + image.size(), 8},
        {"term table misaligned", 160, self + RUX_IMAGE_HEADER + 1, 8},
        {"more terms than the tables hold", 144, 1000000, 4},
        {"skip start past the skip table", word_at(image, 176) - self, 1000, 4},
        {"first-context count not the documents'", 200, 4, 4},
        {"document table before the image", 272, self - 4096, 8},
        {"more virtual documents than columns", docs + 4, 1u << 28, 4},
        {"URL offset past the URLs", docs + 64, 3, 4},
        {"URL buffer missing", docs + 56, 0, 8},
        {"info buffer missing", docs + 80, 0, 8},
        {"virtual documents sharing a first document", word_at(image, docs + 40) - self + 4, 0, 4},
        {"first documents out of order", word_at(image, docs + 40) - self + 8, 1, 4},
        {"access column missing", docs + 240, 0, 8},
        {"concordance of more documents", ccd + 8, 100000, 4},
        {"concordance without its coder", ccd + 32, 0, 8},
        {"concordance flag without concordance", 352, 0, 8},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        // A fresh copy for each case, so the damage of one does not carry over and hide what the
        // next one tests.
        std::string bad = image;
        // With a width of 4 the first four bytes of the 64-bit value are copied, which on a
        // little-endian machine are its low half.
        std::memcpy(bad.data() + d.at, &d.value, d.width);
        qv_test::ReadOnlyMapping mapped(bad.data(), bad.size());
        ErrorRecorder errors;
        rux *got = deserialize_rux(mapped.address, bad.size(), nullptr);
        EXPECT_EQ(got, nullptr);
        if (got != nullptr)
            free_plmr(got->image_pool);
        EXPECT_TRUE(errors.any_contains("memory image: corrupt image")) << errors.last();
    }
}

// The blocks share one set of files and the later ones damage it for good, so their order matters.
TEST_F(ImageFiles, MissingOrDamagedFilesFailTheLoad)
{
    build();
    ASSERT_EQ(create_mmap_rux(index, prefix.c_str()), 1);
    {
        ErrorRecorder errors;
        EXPECT_EQ(get_mmap_rux((prefix + ".none").c_str()), nullptr);
        EXPECT_EQ(errors.last(), prefix + ".none: cannot open file\n");
        write_text(prefix + ".short", "too short");
        EXPECT_EQ(get_mmap_rux((prefix + ".short").c_str()), nullptr);
        EXPECT_EQ(errors.last(), "mmap() load error\n");
    }
    {   // Without the loader's mapped word table the level-2 load is refused.
        Loader loader(prefix, 2);
        // The pointer is cleared after the release, as the loader's destructor releases whatever
        // it still finds there.
        rm_rux_alph(loader.record.alph, 0);
        loader.record.alph = nullptr;
        ErrorRecorder errors;
        EXPECT_EQ(loader.load(), nullptr);
        EXPECT_EQ(errors.last(), "A serialized alphabet file (.salph) must be specified");
    }
    {   // Nor without P.tkzo, nor with a P.toc shorter than the postings the image names.
        Loader loader(prefix, 2);
        ErrorRecorder errors;
        // Renamed and not deleted, so it can be put back; otherwise the next load would fail on
        // the tokenizer again and never reach the check of P.toc.
        std::rename((prefix + ".tkzo").c_str(), (prefix + ".tkzo.off").c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader.load(), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("can't load tokenizer"), std::string::npos);
        std::rename((prefix + ".tkzo.off").c_str(), (prefix + ".tkzo").c_str());
        write_text(prefix + ".toc", "");
        testing::internal::CaptureStderr();
        EXPECT_EQ(loader.load(), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("points outside its tables"), std::string::npos);
    }
    {   // A damaged P.sidx fails the load with the corruption error.
        std::string bad = qv_test::bytes_of_file(prefix + ".sidx");
        // Overwrites the pointer to the document table with all ones. P.toc is still empty from
        // the block above, yet the error expected is the corruption one, so the image is checked
        // before the postings file.
        std::memset(bad.data() + 272, 0xFF, 8);
        write_text(prefix + ".sidx", bad);
        Loader loader(prefix, 2);
        ErrorRecorder errors;
        EXPECT_EQ(loader.load(), nullptr);
        EXPECT_EQ(errors.last(), prefix + ".sidx: corrupt image\n");
    }
}

TEST_F(ImageFiles, MappingUnderFailingAllocationsGivesNullWithoutLeaks)
{
    build({2, true});
    // The images are written before the loops start, so the failing allocations strike only the
    // mapping.
    ASSERT_EQ(create_mmap_rux(index, prefix.c_str()), 1);
    const std::string sidx = prefix + ".sidx", salph = prefix + ".salph";
    // The second function releases what the first returns once it succeeds.
    qv_test::run_fault_loop([&] { return get_mmap_rux(sidx.c_str()); }, [](rux *r) { rm_rux(r, 0); });
    qv_test::run_fault_loop([&] { return get_mmap_rux_alph(salph.c_str()); },
                            [](rux_alph *t) { rm_rux_alph(t, 0); });
}

// ---------------------------------------------------------------- writers

TEST_F(ImageFiles, UnwritablePathIsReported)
{
    build();
    ErrorRecorder errors;
    // The directory does not exist, so opening fails before anything is written. Both writers must
    // report it with the same message.
    const std::string bad = dir.path() + "/missing/ix.sidx";
    EXPECT_EQ(create_mmapfile_rux(index, bad.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), bad + ": cannot open file for writing\n");
    EXPECT_EQ(create_mmapfile_direct_rux(index, bad.c_str()), 0);
    EXPECT_EQ(errors.last(), bad + ": cannot open file for writing\n");
}

TEST_F(ImageFiles, DirectWriterReportsEveryFailingWrite)
{
    build({2, true});
    // Success is told differently by the two writers: serialize_to_file_rux returns 0 on failure,
    // while write_mmapfile_rux returns 1 on success. The loop hands back the bytes of the complete
    // output, which are checked below.
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *file) { return serialize_to_file_rux(file, index) != 0; }, 256);
    // The file writer must produce exactly the size that mem_rux computes for the image in memory.
    ASSERT_EQ(whole.size(), mem_rux(index));
    qv_test::ReadOnlyMapping mapped(whole.data(), whole.size());
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    expect_same_index(index, deserialize_rux(mapped.address, whole.size(), pool));
    free_plmr(pool);
    qv_test::run_write_failure_loop([&](FILE *file) { return write_mmapfile_rux(index, file, nullptr) == 1; }, 64);
}

// ---------------------------------------------------------------- word table

TEST_F(ImageFiles, WordTableImagesMapToTheSameWords)
{
    build();
    rux_alph *table = index->alph;
    ErrorRecorder errors;
    EXPECT_EQ(create_mmapfile_rux_alph(table, (prefix + ".block").c_str(), nullptr), 0);   // not frozen yet
    EXPECT_EQ(errors.last(), "word table image needs a frozen table without parent\n");
    // Works from the saved P.alph and not from the table in memory, which is still not frozen at
    // this point. It writes P.salph and returns the size of that file.
    const uint64_t converted = convert_to_mmapfile_rux_alph(prefix.c_str());
    EXPECT_GT(converted, 0u);
    EXPECT_EQ(qv_test::bytes_of_file(prefix + ".salph").size(), converted);
    ASSERT_EQ(freeze_rux_alph(table), 1);
    ASSERT_EQ(create_mmapfile_rux_alph(table, (prefix + ".block").c_str(), nullptr), 1);
    ASSERT_EQ(create_mmapfile_direct_rux_alph(table, (prefix + ".direct").c_str()), 1);
    const std::string block = qv_test::bytes_of_file(prefix + ".block");
    const std::string direct = qv_test::bytes_of_file(prefix + ".direct");
    ASSERT_EQ(block.size(), direct.size());
    // In the word table's image the self word is at offset 8. The comparison follows the same rule
    // as for the index: differing words differ by exactly that address.
    const uint64_t self = word_at(block, 8);
    EXPECT_EQ(word_at(direct, 8), 0u);
    for (uint64_t at = 0; at < block.size(); at += 8)
        if (word_at(block, at) != word_at(direct, at)) {
            EXPECT_EQ(word_at(block, at) - word_at(direct, at), self) << at;
        }
    for (const char *path : {".salph", ".block", ".direct"}) {
        SCOPED_TRACE(path);
        rux_alph *mapped = get_mmap_rux_alph((prefix + path).c_str());
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(mapped->owner, RUX_ALPH_MAPPED_OWNER);
        EXPECT_EQ(mapped->nb_ids, table->nb_ids);
        // The lookup flags are zero here, so "absent" must be unknown to both tables alike. Each
        // call gets its own writable copy of the word.
        for (const char *word : {"alpha", "gamma", "xybt-lang:en", "absent"}) {
            std::string a(word), b(word);
            EXPECT_EQ(get_id_rux_alph(mapped, a.data(), 0, 0, 0, nullptr),
                      get_id_rux_alph(table, b.data(), 0, 0, 0, nullptr))
                << word;
        }
        // Runs one id past the last on purpose: both tables must also agree on an id that names no
        // word.
        for (uint32_t id = 0; id <= table->nb_ids; id++)
            EXPECT_STREQ(get_string_rux_alph(mapped, id), get_string_rux_alph(table, id));
        rm_rux_alph(mapped, 0);
    }
}

TEST_F(ImageFiles, DamagedWordTableImageIsRefused)
{
    build();
    // An image can only be made of a frozen table, so this comes before the size is asked for.
    ASSERT_EQ(freeze_rux_alph(index->alph), 1);
    std::string image(mem_rux_alph(index->alph), '\0');
    ASSERT_EQ(serialize_rux_alph(image.data(), index->alph), image.size());
    const uint64_t self = word_at(image, 8);
    ErrorRecorder errors;
    for (uint64_t at : {56, 72, 88, 96}) {   // each piece moved past the end
        std::string bad = image;
        // The address just behind the last byte of the image, the nearest one that lies outside.
        const uint64_t past = self + image.size();
        std::memcpy(bad.data() + at, &past, 8);
        qv_test::ReadOnlyMapping mapped(bad.data(), bad.size());
        EXPECT_EQ(deserialize_rux_alph(mapped.address, bad.size(), nullptr), nullptr) << at;
    }
    std::string bad = image;
    const uint32_t too_many = 1u << 30;
    std::memcpy(bad.data() + 52, &too_many, 4);   // more offsets than the offset table holds
    qv_test::ReadOnlyMapping mapped(bad.data(), bad.size());
    EXPECT_EQ(deserialize_rux_alph(mapped.address, bad.size(), nullptr), nullptr);
    EXPECT_TRUE(errors.any_contains("corrupt image"));
}

// ---------------------------------------------------------------- shared memory

TEST_F(ImageFiles, SharedSegmentHoldsTheImageForTheOwner)
{
    build({2, true});
    ASSERT_EQ(freeze_rux_alph(index->alph), 1);
    const int key = qv_test::fresh_segment_key(0x51DC0000);
    int alph_key = qv_test::fresh_segment_key(0x51DD0000);
    // The two keys come from different bases, but the search could still end on the same one, and
    // then the second share would find its key taken.
    while (alph_key == key)
        alph_key = qv_test::fresh_segment_key(0x51DD0000);
    uint64_t size = 0, alph_size = 0;
    ASSERT_EQ(share_mem_rux(index, key, &size), 1);
    ASSERT_EQ(share_mem_rux_alph(index->alph, alph_key, &alph_size), 1);
    for (int k : {key, alph_key}) {
        // With size 0 and no creation flag, shmget only finds a segment that already exists.
        const int id = shmget(k, 0, 0);
        ASSERT_GE(id, 0);
        struct shmid_ds status {};
        ASSERT_EQ(shmctl(id, IPC_STAT, &status), 0);
        // The low nine bits are the permissions: reading and writing for the owner, nothing for
        // group and others.
        EXPECT_EQ(status.shm_perm.mode & 0777, 0600);
    }
    {
        ErrorRecorder errors;
        EXPECT_EQ(share_mem_rux(index, key, nullptr), 0);   // the key is taken
    }
    rux *shared = get_shmem_rux(key, size);
    expect_same_index(index, shared);
    rux_alph *words = get_shmem_rux_alph(alph_key, alph_size);
    ASSERT_NE(words, nullptr);
    EXPECT_STREQ(get_string_rux_alph(words, 3), get_string_rux_alph(index->alph, 3));
    rm_rux(shared, 0);
    rm_rux_alph(words, 0);
    // A System V segment outlives the process until it is removed, so both are marked for removal
    // after the two users have detached.
    for (int k : {key, alph_key})
        shmctl(shmget(k, 0, 0), IPC_RMID, nullptr);
    ErrorRecorder errors;
    // With the segments gone, the same keys and sizes must give null for the index as well as for
    // the word table.
    EXPECT_EQ(get_shmem_rux(key, size), nullptr);
    EXPECT_EQ(get_shmem_rux_alph(alph_key, alph_size), nullptr);
}

}  // namespace
