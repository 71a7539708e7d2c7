// The QA passage index files: loading a hand-made index, writing it back, the read-side
// lookups, and every way a damaged or incomplete file set fails the load.
#include "qvidx/index_qa/index_qa.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvcl/qvcl_kinds.h"
#include "zade/zade_kinds.h"
#include "zade/alph_o.h"

namespace {

using namespace index_qa_sample;

// The tests describe a small collection of three documents in memory, write it under a prefix as
// an index file with its companions, load that set and compare the record with the description.
// The sample is therefore the reference: once its documents are edited, compute() has to run
// before the files are written. The damage tests start from a good set, spoil one thing and expect
// a null record plus a message caught by an ErrorRecorder. Kinds are registered once, ahead of the
// first load. Since prefix is initialised from dir, dir must stay declared before it.
class IndexQa : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(index_qa_sample::register_loading_kinds(), 1);
    }

    qv_test::ScratchDir dir;
    std::string prefix = dir.at("qa");
};

// A refused context gives an empty vector, just as a context without words would, so a test of the
// refusal itself has to call read_context_index_qa and look for INDEX_QA_NO_WORD.
std::vector<uint32_t> context_words(const index_qa *qa, uint32_t c)
{
    dl_tab *words = init_dl_tab(4);
    const uint32_t n = read_context_index_qa(qa, c, words);
    std::vector<uint32_t> out;
    if (n != INDEX_QA_NO_WORD)
        for (uint32_t i = 0; i < n; i++)
            out.push_back(static_cast<uint32_t>(get_at_dl_tab(words, i)));
    free_dl_tab(words);
    return out;
}

// Every block of word w's list: (document, local contexts).
std::vector<std::pair<uint32_t, std::vector<uint32_t>>> blocks_of(const index_qa *qa, uint32_t w)
{
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> out;
    const unsigned char *at = nullptr, *end = nullptr;
    if (get_occurrences_index_qa(qa, w, &at, &end) != 1)
        return out;
    dl_tab *contexts = init_dl_tab(4);
    // The decoder takes document by pointer and it carries over from block to block, so it is set
    // to 0 once per list and not inside the loop.
    uint32_t document = 0;
    while (at < end) {
        const uint32_t n = next_block_index_qa(&at, end, &document, contexts);
        if (n == INDEX_QA_NO_WORD) {
            // A refused block leaves at where it was, so going on would loop forever. The marker
            // entry keeps a damaged list from comparing equal to a shorter good one.
            out.push_back({INDEX_QA_NO_WORD, {}});
            break;
        }
        std::vector<uint32_t> ks;
        for (uint32_t i = 0; i < n; i++)
            ks.push_back(static_cast<uint32_t>(get_at_dl_tab(contexts, i)));
        out.push_back({document, ks});
    }
    free_dl_tab(contexts);
    return out;
}

// Compares a loaded record with the sample it came from; full tells whether the two per-word
// document arrays should be present. A failed ASSERT ends just this helper and the calling test
// goes on, which is why callers can pass a null record and still hand it to rm_index_qa.
void expect_same_fields(const index_qa *qa, const sample &s, bool full)
{
    const uint32_t w = static_cast<uint32_t>(s.words.size());
    ASSERT_NE(qa, nullptr);
    EXPECT_EQ(qa->use_count, 0);
    EXPECT_EQ(qa->index_type, nullptr);
    EXPECT_EQ(qa->tokenizer, nullptr);
    // This has to be fatal: w bounds the array reads below, and a record with fewer words would be
    // read past its end.
    ASSERT_EQ(qa->nb_words, w);
    EXPECT_EQ(std::vector<uint32_t>(qa->word_map, qa->word_map + w), s.word_map);
    if (full) {
        ASSERT_NE(qa->doc_freq, nullptr);
        EXPECT_EQ(std::vector<uint32_t>(qa->doc_freq, qa->doc_freq + w), s.doc_freq);
        EXPECT_EQ(std::vector<uint32_t>(qa->last_doc, qa->last_doc + w), s.last_doc);
    } else {
        EXPECT_EQ(qa->doc_freq, nullptr);
        EXPECT_EQ(qa->last_doc, nullptr);
    }
    // Offset tables hold one entry more than they have items, so item i spans entry i to entry i +
    // 1 and the last item needs no special case.
    EXPECT_EQ(std::vector<uint32_t>(qa->tocc_offsets, qa->tocc_offsets + w + 1), s.tocc_offsets);
    EXPECT_EQ(qa->tocc_path, nullptr);
    EXPECT_EQ(qa->corpus_path, nullptr);
    // The explicit size makes the comparison cover zero bytes, which a C string would stop at; a
    // zero is an ordinary value in an occurrence list.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(qa->tocc), qa->tocc_size), s.tocc);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(qa->corpus), qa->corpus_size), s.corpus);
    ASSERT_EQ(qa->docs->nb_docs, s.docs.size());
    EXPECT_EQ(std::vector<uint32_t>(qa->doc_contexts, qa->doc_contexts + s.docs.size() + 1), s.doc_contexts);
    EXPECT_EQ(qa->nb_contexts, s.nb_contexts());
    EXPECT_EQ(std::vector<uint32_t>(qa->context_offsets, qa->context_offsets + s.nb_contexts() + 1),
              s.context_offsets);
    EXPECT_EQ(std::vector<uint32_t>(qa->docs->idoc_offsets, qa->docs->idoc_offsets + s.docs.size() + 1),
              s.idoc_offsets);
    EXPECT_EQ(std::string(qa->docs->idocs, qa->docs->idocs_size), s.idocs);
    // An empty description comes back as a null pointer, not as an empty string.
    if (s.description.empty()) {
        EXPECT_EQ(qa->docs->description, nullptr);
    } else {
        EXPECT_STREQ(qa->docs->description, s.description.c_str());
    }
    for (uint32_t d = 0; d < s.docs.size(); d++)
        EXPECT_STREQ(get_idocs_index_qa(qa, d), s.docs[d].idocs.c_str()) << d;
}

TEST_F(IndexQa, LoadsEveryFieldWithAndWithoutTheDocumentCounts)
{
    const sample s = small();
    ASSERT_TRUE(s.write_files(prefix));
    // Just the value 1 asks for doc_freq and last_doc. The 2 shows that another nonzero value
    // loads the same partial record as 0.
    for (int32_t full : {1, 0, 2}) {
        SCOPED_TRACE(full);
        index_qa *qa = load_index_qa(prefix.c_str(), full);
        expect_same_fields(qa, s, full == 1);
        rm_index_qa(qa);
    }
}

TEST_F(IndexQa, WrittenFromAFullLoadLoadsBackToTheSameFieldsAndBytes)
{
    sample s = small();
    for (const char *description : {"small sample", ""}) {
        SCOPED_TRACE(description);
        s.description = description;
        index_qa *qa = index_qa_sample::write_and_load(s, prefix);
        ASSERT_NE(qa, nullptr);
        const std::string again = dir.at("again");
        ASSERT_EQ(write_index_qa(again.c_str(), qa), 1);
        EXPECT_EQ(qv_test::bytes_of_file(again + ".index_qa"), s.index_file());   // the exact layout
        // The test supplies the three companions itself before loading the copy, because the load
        // needs the whole set under the new prefix.
        ASSERT_TRUE(sample::write_bytes(again + ".tocc", s.tocc));
        ASSERT_TRUE(sample::write_bytes(again + ".tcx_corpus", s.corpus));
        ASSERT_TRUE(sample::write_bytes(again + ".alph", qv_test::bytes_of_file(prefix + ".alph")));
        index_qa *back = load_index_qa(again.c_str(), 1);
        expect_same_fields(back, s, true);
        rm_index_qa(back);
        rm_index_qa(qa);
    }
}

// An index type and a tokenizer in the record are written and come back counted.
TEST_F(IndexQa, CarriesTheIndexTypeAndTokenizerThroughTheFile)
{
    const sample s = small();
    index_qa *qa = index_qa_sample::write_and_load(s, prefix);
    ASSERT_NE(qa, nullptr);
    qa->index_type = init_index_type();
    ASSERT_NE(qa->index_type, nullptr);
    // The index type and the tokenizer each get one count on behalf of the record; the test
    // releases neither of them itself after rm_index_qa.
    qa->index_type->count = 1;
    qa->index_type->docs_per_text_file = 100;
    qa->index_type->kind_values[3] = 33;
    qa->tokenizer = default_tokenizer_qv_index();
    ASSERT_NE(qa->tokenizer, nullptr);
    add_count_tokenizer_o(qa->tokenizer);
    qa->reserved = 5;
    // This replaces the index file under the prefix that qa was loaded from. The companions
    // written there earlier still fit, so the reload further down needs no copies.
    ASSERT_EQ(write_index_qa(prefix.c_str(), qa), 1);
    // A stream that fails anywhere, inside the index type and the tokenizer too, fails the write.
    qv_test::FailingStream whole;
    ASSERT_EQ(write_stream_index_qa(whole.file(), qa), 1);
    const size_t size = whole.bytes().size();
    {
        qv_test::ErrorRecorder errors;
        // The unlimited stream above gave the full size. Budgets run from 0 to size - 1, so the
        // stream gives out once at each byte position, and the full size is left out because that
        // write succeeds.
        for (size_t budget = 0; budget < size; budget++) {
            qv_test::FailingStream stream({.byte_budget = static_cast<int64_t>(budget)});
            EXPECT_EQ(write_stream_index_qa(stream.file(), qa), 0) << budget;
        }
    }
    rm_index_qa(qa);

    index_qa *back = load_index_qa(prefix.c_str(), 1);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->index_type, nullptr);
    EXPECT_EQ(back->index_type->docs_per_text_file, 100u);
    EXPECT_EQ(back->index_type->kind_values[3], 33u);
    EXPECT_NE(back->tokenizer, nullptr);
    EXPECT_EQ(back->reserved, 5u);
    EXPECT_EQ(back->nb_contexts, s.nb_contexts());
    EXPECT_EQ(lookup_word_index_qa(back, "Cat", nullptr), uint32_t{CAT});
    rm_index_qa(back);
}

TEST_F(IndexQa, WriteRefusesARecordWithoutDocumentCountsAndReportsAFullDevice)
{
    const sample s = small();
    ASSERT_TRUE(s.write_files(prefix));
    qv_test::ErrorRecorder errors;
    index_qa *partial = load_index_qa(prefix.c_str(), 0);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(write_index_qa(dir.at("out").c_str(), partial), 0);
    EXPECT_TRUE(errors.any_contains("not a fully loaded QA index"));
    // The refusal comes before any output is created, so no empty or partial index file is left
    // behind.
    EXPECT_FALSE(qv_test::exists(dir.at("out.index_qa")));
    rm_index_qa(partial);

    index_qa *qa = load_index_qa(prefix.c_str(), 1);
    ASSERT_NE(qa, nullptr);
    const uint64_t size = s.index_file().size();
    // The budgets stop the write before the first byte, inside the first four-byte field, halfway
    // through, and with a single byte left to write.
    for (uint64_t budget : {uint64_t{0}, uint64_t{3}, size / 2, size - 1}) {
        SCOPED_TRACE(budget);
        qv_test::FailingStream stream({.byte_budget = static_cast<int64_t>(budget)});
        EXPECT_EQ(write_stream_index_qa(stream.file(), qa), 0);
        EXPECT_TRUE(errors.any_contains("write_index_qa: write error"));
    }
    qv_test::FailingStream whole;
    EXPECT_EQ(write_stream_index_qa(whole.file(), qa), 1);
    EXPECT_EQ(whole.bytes(), s.index_file());
    rm_index_qa(qa);
}

TEST_F(IndexQa, DocumentsWithoutIdentifiersHaveZeroOffsetsAndEmptyTexts)
{
    sample s = small();
    for (document &d : s.docs)
        d.idocs.clear();
    s.description.clear();
    // Offsets and text block are derived from the documents, so they are recomputed after the
    // identifiers are cleared; otherwise the files would still hold the old ones.
    s.compute();
    index_qa *qa = index_qa_sample::write_and_load(s, prefix);
    ASSERT_NE(qa, nullptr);
    EXPECT_EQ(qa->docs->idocs_size, 0u);
    // The bound is inclusive on purpose: three documents have four offsets, and the closing one
    // must be 0 too.
    for (uint32_t d = 0; d <= s.docs.size(); d++)
        EXPECT_EQ(qa->docs->idoc_offsets[d], 0u);
    for (uint32_t d = 0; d < s.docs.size(); d++)
        EXPECT_STREQ(get_idocs_index_qa(qa, d), "");
    // Documents are numbered 0 to 2, so 3 is the first number out of range. It gives null, whereas
    // an existing document without identifiers gives an empty string.
    EXPECT_EQ(get_idocs_index_qa(qa, 3), nullptr);
    EXPECT_EQ(qa->docs->description, nullptr);
    rm_index_qa(qa);
}

TEST_F(IndexQa, LooksWordsUpThroughTheWordMap)
{
    ASSERT_TRUE(small().write_files(prefix));
    // A partial load is enough here, as lookups work without the document counts.
    index_qa *qa = load_index_qa(prefix.c_str(), 0);
    ASSERT_NE(qa, nullptr);
    struct lookup_case {
        const char *text;
        uint32_t indexed;
        uint32_t word_class;
    };
    const lookup_case cases[] = {
        {"cat", CAT, INDEX_QA_NO_WORD},   {"Cat", CAT, INDEX_QA_NO_WORD},   {"Paris", PARIS, INDEX_QA_NO_WORD},
        {"the", INDEX_QA_NO_WORD, INDEX_MAP_STOPWORD}, {".", INDEX_QA_NO_WORD, INDEX_MAP_PUNCTUATION},
        {"LOC_", INDEX_QA_NO_WORD, INDEX_MAP_CONCEPT},  {"absent", INDEX_QA_NO_WORD, INDEX_QA_NO_WORD},
    };
    for (const lookup_case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from 0 shows that the lookup writes the class even for an indexed or unknown
        // word, where INDEX_QA_NO_WORD is expected.
        uint32_t word_class = 0;
        EXPECT_EQ(lookup_word_index_qa(qa, c.text, &word_class), c.indexed);
        EXPECT_EQ(word_class, c.word_class);
    }
    // word_number_index_qa gives the number of the spelling itself, PARIS_UP, while the lookup
    // above follows the word map from that spelling to PARIS.
    EXPECT_EQ(word_number_index_qa(qa, "Paris"), uint32_t{PARIS_UP});
    EXPECT_EQ(indexed_form_index_qa(qa, NB_SAMPLE_WORDS, nullptr), INDEX_QA_NO_WORD);
    rm_index_qa(qa);
}

TEST_F(IndexQa, ReadsContextsAndOccurrenceLists)
{
    const sample s = small();
    index_qa *qa = index_qa_sample::write_and_load(s, prefix);
    ASSERT_NE(qa, nullptr);
    // Contexts keep the words as they stood in the text, so context 0 holds CAT_UP and the
    // stopword THE, although neither has an occurrence list of its own.
    EXPECT_EQ(context_words(qa, 0), (std::vector<uint32_t>{THE, CAT_UP, SAT, DOT}));
    EXPECT_EQ(context_words(qa, 1), (std::vector<uint32_t>{CAT, DOG}));
    EXPECT_EQ(context_words(qa, 2), (std::vector<uint32_t>{PARIS_UP, CAT, LOC}));
    EXPECT_EQ(read_context_index_qa(qa, 3, nullptr), INDEX_QA_NO_WORD);

    using blocks = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;
    // Lists use context numbers local to the document, while read_context_index_qa counts through
    // the whole index: context 2 there is context 0 of document 2 here. CAT is listed for context
    // 0 of document 0 because CAT_UP maps to it.
    EXPECT_EQ(blocks_of(qa, CAT), (blocks{{0, {0, 1}}, {2, {0}}}));
    EXPECT_EQ(blocks_of(qa, PARIS), (blocks{{2, {0}}}));
    EXPECT_EQ(qa->doc_freq[CAT], 2u);
    EXPECT_EQ(qa->last_doc[CAT], 2u);
    // Class-only and surface-form words have empty lists.
    for (uint32_t w : {THE, DOT, CAT_UP, PARIS_UP, LOC}) {
        EXPECT_EQ(qa->tocc_offsets[w], qa->tocc_offsets[w + 1]) << w;
        EXPECT_TRUE(blocks_of(qa, w).empty()) << w;
    }
    rm_index_qa(qa);
}

TEST_F(IndexQa, DecodesTwoByteContextCounts)
{
    sample s = small();
    // Document 0 starts with two contexts, and resize keeps them and appends 128 copies as
    // contexts 2 to 129. Dog already stands in context 1, so its block counts 129 contexts,
    // numbered 1 to 129. A byte with a continuation bit holds values up to 127, so 129 needs two.
    s.docs[0].contexts.resize(130, {DOG, THE});   // dog in 129 contexts of document 0
    s.compute();
    index_qa *qa = index_qa_sample::write_and_load(s, prefix);
    ASSERT_NE(qa, nullptr);
    const auto got = blocks_of(qa, DOG);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 0u);
    ASSERT_EQ(got[0].second.size(), 129u);
    EXPECT_EQ(got[0].second.front(), 1u);
    EXPECT_EQ(got[0].second.back(), 129u);
    rm_index_qa(qa);
}

TEST_F(IndexQa, MalformedOccurrenceBlocksAreRefused)
{
    struct bad_block {
        const char *name;
        std::string bytes;
    };
    // A block is a document gap, a length, a context count and the context gaps, and the length
    // covers the count and those gaps. In 00 05 01 00 the length promises five bytes where two
    // follow; in 00 01 05 one byte cannot hold five contexts; in 00 01 01 00 the length ends after
    // the count, leaving the gap outside. Strings with zero bytes need their explicit length.
    const bad_block cases[] = {
        {"empty", ""},
        {"cut gap", "\x80"},
        {"length past the end", std::string("\x00\x05\x01\x00", 4)},
        {"count above the length", std::string("\x00\x01\x05", 3)},
        {"gap past the block", std::string("\x00\x01\x01\x00", 4)},
    };
    dl_tab *contexts = init_dl_tab(4);
    for (const bad_block &c : cases) {
        SCOPED_TRACE(c.name);
        const auto *at = reinterpret_cast<const unsigned char *>(c.bytes.data());
        const unsigned char *start = at;
        // A value that no case encodes, so the check after the call shows that a refusal leaves
        // the caller's document alone as well as its position.
        uint32_t document = 7;
        EXPECT_EQ(next_block_index_qa(&at, at + c.bytes.size(), &document, contexts), INDEX_QA_NO_WORD);
        EXPECT_EQ(at, start);
        EXPECT_EQ(document, 7u);
    }
    free_dl_tab(contexts);
}

// Every length of the index file short of the whole fails the load, whatever field it cuts.
TEST_F(IndexQa, TruncatedIndexFileFailsAtEveryLength)
{
    const sample s = small();
    ASSERT_TRUE(s.write_files(prefix));
    const std::string whole = s.index_file();
    qv_test::ErrorRecorder errors;
    // Lengths run from an empty file to one byte short of the whole. A cut that falls exactly
    // between two fields must fail too, so no trailing field counts as optional.
    for (size_t length = 0; length < whole.size(); length++) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(sample::write_bytes(prefix + ".index_qa", whole.substr(0, length)));
        const size_t before = errors.count();
        for (int32_t full : {0, 1}) {
            EXPECT_EQ(load_index_qa(prefix.c_str(), full), nullptr);
        }
        EXPECT_GT(errors.count(), before);
    }
}

TEST_F(IndexQa, MissingOrWrongSizedCompanionFilesFailTheLoad)
{
    const sample s = small();
    struct damage {
        const char *suffix;
        bool remove;
        std::string bytes;
        const char *message;
    };
    // Sizes must match exactly: for both .tocc and .tcx_corpus, one byte too few and one byte too
    // many are refused alike. Where the remove flag is set, the bytes are not used.
    const damage cases[] = {
        {".index_qa", true, "", "qa.index_qa: cannot open file"},
        {".tocc", true, "", "qa.tocc: cannot open file"},
        {".tcx_corpus", true, "", "qa.tcx_corpus: cannot open file"},
        {".alph", true, "", "qa.alph: cannot open file"},
        {".tocc", false, s.tocc.substr(1), "the QA index announces"},
        {".tocc", false, s.tocc + "x", "the QA index announces"},
        {".tcx_corpus", false, s.corpus.substr(0, s.corpus.size() - 1), "the QA index announces"},
        {".tcx_corpus", false, s.corpus + "x", "the QA index announces"},
        {".alph", false, "garbage!", "unreadable QA alphabet"},
        {".alph", false, "", "unreadable QA alphabet"},
    };
    qv_test::ErrorRecorder errors;
    for (const damage &c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + c.message);
        // Writing the full set again undoes the damage of the previous case, so one file at a time
        // is at fault.
        ASSERT_TRUE(s.write_files(prefix));
        if (c.remove)
            ASSERT_EQ(remove((prefix + c.suffix).c_str()), 0);
        else
            ASSERT_TRUE(sample::write_bytes(prefix + c.suffix, c.bytes));
        EXPECT_EQ(load_index_qa(prefix.c_str(), 1), nullptr);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
    }
}

// A companion that is not a regular file (a FIFO named by the prefix or by a path stored in
// the index file) is refused without waiting for a writer.
TEST_F(IndexQa, CompanionThatIsNotARegularFileIsRefusedWithoutWaiting)
{
    const sample s = small();
    qv_test::ErrorRecorder errors;
    for (const char *suffix : {".index_qa", ".tocc", ".tcx_corpus", ".alph"}) {
        SCOPED_TRACE(suffix);
        ASSERT_TRUE(s.write_files(prefix));
        // mkfifo fails on a path that exists, so the regular file has to go first.
        ASSERT_EQ(remove((prefix + suffix).c_str()), 0);
        ASSERT_EQ(mkfifo((prefix + suffix).c_str(), 0600), 0);
        EXPECT_EQ(load_index_qa(prefix.c_str(), 1), nullptr);
        EXPECT_TRUE(errors.any_contains(std::string("qa") + suffix + ": not a regular file")) << errors.last();
        ASSERT_EQ(remove((prefix + suffix).c_str()), 0);   // the next write_files must not open it
    }

    // The corpus path stored in the index file names a FIFO beside it.
    ASSERT_TRUE(s.write_files(prefix));
    const std::string fifo = dir.at("corpus_fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes = s.index_file();
    // The path length follows the 16 leading bytes, three arrays of one four-byte value per word,
    // the occurrence offsets with their closing entry, and 8 more bytes that end with the size of
    // .tocc.
    const size_t corpus_path_at = 16 + 12 * NB_SAMPLE_WORDS + 4 * (NB_SAMPLE_WORDS + 1) + 8;
    ASSERT_EQ(bytes.substr(corpus_path_at, 4), le32(0));
    // The sample stores an empty path as a bare length of 0. Putting a real length and the path's
    // bytes in its place makes the file longer. The companion under the prefix is still intact, so
    // the refusal shows that the stored path is the one used.
    bytes.replace(corpus_path_at, 4, le32(static_cast<uint32_t>(fifo.size())) + fifo);
    ASSERT_TRUE(sample::write_bytes(prefix + ".index_qa", bytes));
    EXPECT_EQ(load_index_qa(prefix.c_str(), 1), nullptr);
    EXPECT_TRUE(errors.any_contains("corpus_fifo: not a regular file")) << errors.last();
}

// Stored counts and offsets that do not fit the files fail the load with a named reason.
TEST_F(IndexQa, InconsistentCountsAndOffsetsFailTheLoad)
{
    const sample s = small();
    const uint32_t w = NB_SAMPLE_WORDS;
    // Byte offsets of the fields in the index file of the sample.
    const size_t word_map_at = 16;
    const size_t tocc_offsets_at = word_map_at + 12 * w;
    const size_t tocc_size_at = tocc_offsets_at + 4 * (w + 1) + 4;
    const size_t nb_docs_at = tocc_size_at + 8;
    const size_t doc_contexts_at = nb_docs_at + 4;
    // The factor 4 * 4 is four entries of four bytes: three documents and the closing entry.
    const size_t nb_contexts_at = doc_contexts_at + 4 * 4;
    const size_t context_offsets_at = nb_contexts_at + 4;
    const size_t idocs_size_at = context_offsets_at + 4 * (s.nb_contexts() + 1);
    const size_t idoc_offsets_at = idocs_size_at + 4;
    const size_t idocs_at = idoc_offsets_at + 4 * 4;
    const size_t corpus_size_at = s.index_file().size() - 4;
    struct forged {
        const char *name;
        size_t at;
        uint32_t value;
        const char *message;
    };
    // Each case overwrites one 32-bit field. The document contexts are 0, 2, 2, 3, so a last entry
    // of 9 passes the 3 contexts and a third entry of 1 falls below the 2 before it. Huge counts
    // also probe the size arithmetic: in 32 bits, 0x40000000 entries of four bytes wrap to 0, and
    // 0xffffffff plus the closing entry wraps to 0. A corpus size one too small is reported
    // through the context offsets, which no longer fit it.
    const forged cases[] = {
        {"index type flag", 0, 2, "bad index type flag"},
        {"tokenizer flag", 8, 7, "bad tokenizer flag"},
        {"word count too large", 12, INDEX_QA_NO_WORD, "too many words"},
        {"word count past the file", 12, 1000000, "Truncated QA index file"},
        {"word map out of range", word_map_at + 4 * CAT_UP, NB_SAMPLE_WORDS, "word map entry out of range"},
        {"tocc offsets decreasing", tocc_offsets_at + 4 * (DOG + 1), 0, "occurrence offsets"},
        {"tocc offsets start", tocc_offsets_at, 1, "occurrence offsets"},
        {"tocc size", tocc_size_at, static_cast<uint32_t>(s.tocc.size() + 1), "occurrence offsets"},
        {"document count past the file", nb_docs_at, 0x40000000, "Truncated QA index file"},
        {"document contexts past C", doc_contexts_at + 12, 9, "document contexts"},
        {"document contexts decreasing", doc_contexts_at + 8, 1, "document contexts"},
        {"context count past the file", nb_contexts_at, 0xffffffff, "Truncated QA index file"},
        {"context offsets decreasing", context_offsets_at + 8, 1, "context offsets"},
        {"identifier offsets past L", idoc_offsets_at + 12, 100, "identifier offsets"},
        {"identifier size past the file", idocs_size_at, 100000, "Truncated QA index file"},
        {"corpus size", corpus_size_at, static_cast<uint32_t>(s.corpus.size() - 1), "context offsets"},
    };
    qv_test::ErrorRecorder errors;
    ASSERT_TRUE(s.write_files(prefix));
    ASSERT_EQ(s.index_file().substr(idocs_at, 4), std::string("id0\0", 4));   // the offsets above are right
    for (const forged &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the intact bytes keeps the cases independent, and replacing four bytes
        // with four leaves the other offsets valid.
        std::string bytes = s.index_file();
        bytes.replace(c.at, 4, le32(c.value));
        ASSERT_TRUE(sample::write_bytes(prefix + ".index_qa", bytes));
        EXPECT_EQ(load_index_qa(prefix.c_str(), 1), nullptr);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
    }
    // An identifier text whose last byte is not its NUL.
    std::string bytes = s.index_file();
    // The first identifier is stored as "id0" plus its NUL, so byte 3 is that terminator.
    bytes[idocs_at + 3] = 'x';
    ASSERT_TRUE(sample::write_bytes(prefix + ".index_qa", bytes));
    EXPECT_EQ(load_index_qa(prefix.c_str(), 1), nullptr);
    EXPECT_TRUE(errors.any_contains("identifier text without its NUL"));
}

TEST_F(IndexQa, MergeIsRefusedAndWritesNothing)
{
    ASSERT_TRUE(small().write_files(prefix));
    qv_test::ErrorRecorder errors;
    const std::string out = dir.at("merged");
    // Both inputs are the same valid index, so the refusal cannot be put down to bad input.
    EXPECT_EQ(merge_index_qa(prefix.c_str(), prefix.c_str(), out.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("merge_index_qa: merging QA indexes is not supported\n"));
    EXPECT_TRUE(errors.any_starts_with("[qvidx/index_qa/index_qa,"));
    EXPECT_EQ(errors.raised().back().code, 0u);
    for (const char *suffix : {".index_qa", ".tocc", ".tcx_corpus", ".alph"})
        EXPECT_FALSE(qv_test::exists(out + suffix)) << suffix;
}

TEST_F(IndexQa, NullArgumentsAreHarmless)
{
    qv_test::ErrorRecorder errors;
    rm_index_qa(nullptr);
    EXPECT_EQ(load_index_qa(nullptr, 1), nullptr);
    EXPECT_EQ(get_alph_index_qa(nullptr), nullptr);
    EXPECT_EQ(lookup_word_index_qa(nullptr, "x", nullptr), INDEX_QA_NO_WORD);
    EXPECT_EQ(get_idocs_index_qa(nullptr, 0), nullptr);
    const unsigned char *a = nullptr, *b = nullptr;
    EXPECT_EQ(get_occurrences_index_qa(nullptr, 0, &a, &b), 0);
}

TEST_F(IndexQa, LoadFailsCleanlyWhenMemoryRunsOut)
{
    const sample s = small();
    ASSERT_TRUE(s.write_files(prefix));
    qv_test::ErrorRecorder errors;
    bool completed = false;
    // Refuses the first allocation, then the second, and so on, until a load finishes without
    // reaching the refused one. The bound of 200 keeps the loop finite, and the check after it
    // fails if a load makes more than 198 allocations.
    for (uint64_t nth = 1; !completed && nth < 200; nth++) {
        SCOPED_TRACE(nth);
        index_qa *qa = nullptr;
        bool failed = false;
        {
            // The inner scope ends the refusals before the comparison, whose strings and vectors
            // allocate too. The failed flag has to be read while this object still exists.
            qv_test::FailNthAllocation failing(nth);
            qa = load_index_qa(prefix.c_str(), 1);
            failed = failing.failed();
        }
        // A refused allocation fails the load, or was one the load could do without: never
        // a half-made record.
        if (qa != nullptr)
            expect_same_fields(qa, s, true);
        completed = !failed;
        rm_index_qa(qa);
    }
    EXPECT_TRUE(completed);
}

}  // namespace
