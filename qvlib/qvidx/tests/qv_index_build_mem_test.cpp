// The in-memory build: the tables of a small hand-checked collection (document frequency of
// the very first word, a repeated word's one posting with its positions in order, a
// document without tokens and its zero norm, the norms), the progress lines, an empty
// collection, the local-files entry point, the unsupported entry points, and the word table
// agreeing with the lists.
#include "qvidx/qv_index/qv_index_build_mem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "qvidx/tests/mem_built_index.h"

namespace {

class ProgressRecorder {
  public:
    ProgressRecorder() : previous_(get_qv_diag_sink())
    {
        text().clear();
        set_qv_diag_sink([](uint32_t kind, const char *t, size_t length) {
            if (kind == QV_DIAG_PROGRESS)
                text().append(t, length);
        });
    }
    ~ProgressRecorder() { set_qv_diag_sink(previous_); }
    static std::string &text()
    {
        static std::string all;
        return all;
    }

  private:
    qv_diag_sink previous_;
};

// A built index over files holding the given texts; released with the fixture.
struct Built : qvidx_test::mem_built_index {
    using mem_built_index::mem_built_index;
    int32_t at(dl_tab *t, uint32_t i) const { return get_at_dl_tab(t, i); }
    // (document, count, positions) of each posting of the word.
    std::vector<std::vector<int32_t>> postings(const char *text) const
    {
        std::vector<std::vector<int32_t>> out;
        const uint32_t t = word(text);
        for (int32_t k = 0; k < at(index->ft, t); k++) {
            const uint32_t p = static_cast<uint32_t>(at(index->tdpos, t)) + 3 * static_cast<uint32_t>(k);
            std::vector<int32_t> posting{at(index->td, p), at(index->td, p + 1)};
            for (int32_t j = 0; j < at(index->td, p + 1); j++)
                posting.push_back(at(index->tocc, static_cast<uint32_t>(at(index->td, p + 2) + j)));
            out.push_back(posting);
        }
        return out;
    }
    float norm(uint32_t d) const
    {
        float v = -1;
        get_df_tab(index->docs->norms, d, &v);
        return v;
    }
};

TEST(QvIndexBuildMem, TablesOfASmallCollection)
{
    Built b({"apple pear apple", "", "pear plum", "apple"});
    ASSERT_NE(b.index, nullptr);
    qv_index *index = b.index;
    EXPECT_EQ(index->docs->nb_docs, 4u);
    EXPECT_EQ(index->td_width, 3u);
    EXPECT_EQ(index->td_in_file, 0u);
    EXPECT_EQ(index->tocc_in_file, 0u);
    EXPECT_EQ(index->td_size, 5u);     // apple 2, pear 2, plum 1
    EXPECT_EQ(index->tocc_size, 6u);   // tokens
    EXPECT_EQ(index->nb_terms, 3u);
    EXPECT_EQ(index->max_term, 3u);    // the word table's letter 0 is the empty string
    EXPECT_EQ(index->alph_size, 4u);
    EXPECT_EQ(index->index_type, b.kind);
    EXPECT_EQ(b.kind->count, 2u);      // the test's use and the index's
    const uint32_t apple = b.word("apple"), pear = b.word("pear"), plum = b.word("plum");
    EXPECT_EQ(b.at(index->ft, apple), 2);   // the first word of the first document too
    EXPECT_EQ(b.at(index->cf, apple), 3);
    EXPECT_EQ(b.at(index->ft, pear), 2);
    EXPECT_EQ(b.at(index->lastdoc, apple), 3);
    EXPECT_EQ(b.at(index->lastdoc, plum), 2);
    using P = std::vector<std::vector<int32_t>>;
    EXPECT_EQ(b.postings("apple"), (P{{0, 2, 0, 2}, {3, 1, 0}}));
    EXPECT_EQ(b.postings("pear"), (P{{0, 1, 1}, {2, 1, 0}}));
    EXPECT_EQ(b.postings("plum"), (P{{2, 1, 1}}));
    EXPECT_EQ(b.at(index->docs->doc_lengths, 0), 3);
    EXPECT_EQ(b.at(index->docs->doc_lengths, 1), 0);
    // Norms: sqrt(sum (count x ln((N + 1) / ft))^2); a document without tokens has 0.
    ASSERT_EQ(index->docs->has_norms, 1u);
    const double l2 = std::log(5.0 / 2), l1 = std::log(5.0);
    EXPECT_FLOAT_EQ(b.norm(0), static_cast<float>(std::sqrt(4 * l2 * l2 + l2 * l2)));
    EXPECT_FLOAT_EQ(b.norm(1), 0.0f);
    EXPECT_FLOAT_EQ(b.norm(2), static_cast<float>(std::sqrt(l2 * l2 + l1 * l1)));
    EXPECT_FLOAT_EQ(b.norm(3), static_cast<float>(l2));
}

// File documents whose getDocFID gives half their number: documents "d0" and "d1" form
// file 0, "d2" and "d3" file 1, and so on.
document_o *(*file_document_maker)(collection_o *) = nullptr;
int32_t half_number_fid(document_o *document)
{
    const std::string path = document->slots.getTitle(document);
    return std::stoi(path.substr(path.rfind('d') + 1)) / 2;
}
document_o *document_with_fid(collection_o *collection)
{
    document_o *document = file_document_maker(collection);
    if (document != nullptr)
        document->slots.getDocFID = half_number_fid;
    return document;
}
void give_fids(collection_o *collection)
{
    file_document_maker = collection->slots.initDocument_o;
    collection->slots.initDocument_o = document_with_fid;
}

TEST(QvIndexBuildMem, EveryDocumentGetsItsFileIdAndGroup)
{
    // Without getDocFID each document is its own file, past the table's first capacity too;
    // with it the document's value is kept. Every document is a main one: its own group.
    std::vector<std::string> texts(130, "w");
    for (bool given : {false, true}) {
        SCOPED_TRACE(given);
        Built b(texts, 0, given ? give_fids : nullptr);
        ASSERT_NE(b.index, nullptr);
        const dl_tab *fids = b.index->docs->fids;
        ASSERT_NE(fids, nullptr);
        ASSERT_GE(fids->size, 130u);
        const dl_tab *groups = b.index->docs->groups;
        ASSERT_NE(groups, nullptr);
        ASSERT_GE(groups->size, 130u);
        for (uint32_t d = 0; d < 130; d++) {
            ASSERT_EQ(get_at_dl_tab(fids, d), static_cast<int32_t>(given ? d / 2 : d)) << d;
            ASSERT_EQ(get_at_dl_tab(groups, d), static_cast<int32_t>(d)) << d;
        }
    }
}

TEST(QvIndexBuildMem, ProgressCountsFromOne)
{
    ProgressRecorder progress;
    std::vector<std::string> texts(12, "w");
    Built b(texts, 1);
    ASSERT_NE(b.index, nullptr);
    std::string expected = "\nCataloging Document #1...";
    for (int i = 2; i <= 10; i++)
        expected += "#" + std::to_string(i) + "...";
    expected += "\nCataloging Document #11...#12...";
    EXPECT_EQ(progress.text(), expected);
    ProgressRecorder quiet;
    Built silent(texts, 0);
    EXPECT_EQ(quiet.text(), "");
}

TEST(QvIndexBuildMem, EmptyCollectionGivesAnEmptyIndex)
{
    Built b(std::vector<std::string>{});
    ASSERT_NE(b.index, nullptr);
    EXPECT_EQ(b.index->docs->nb_docs, 0u);
    EXPECT_EQ(b.index->docs->has_norms, 0u);
    EXPECT_EQ(b.index->td_size, 0u);
    EXPECT_EQ(b.index->nb_terms, 0u);
}

TEST(QvIndexBuildMem, LocalFilesOverTheGeneratedTree)
{
    const std::string tree = qv_test::source_path("qvlib/qvidx/tests/testdata/file_collection/tree/");
    const std::string a = tree + "a.txt", c = tree + "sub/c.txt", html = tree + "notes.html";
    const char *paths[] = {a.c_str(), c.c_str(), html.c_str(), nullptr};
    index_type *kind = init_index_type();
    kind->count++;
    ProgressRecorder progress;
    qv_index *index = build_from_local_files_qv_index(paths, nullptr, kind);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(progress.text(), "\nCataloging Document #1...#2...#3...");
    EXPECT_EQ(index->docs->nb_docs, 3u);
    ASSERT_NE(index->tokenizer, nullptr);
    // Every word of the table has a list whose postings add up to its occurrences, and the
    // positions of all words cover every token once.
    uint32_t tokens = 0;
    for (uint32_t t = 0; t <= index->max_term; t++) {
        int32_t occurrences = 0;
        for (int32_t k = 0; k < get_at_dl_tab(index->ft, t); k++)
            occurrences += get_at_dl_tab(index->td, static_cast<uint32_t>(get_at_dl_tab(index->tdpos, t) + 3 * k + 1));
        EXPECT_EQ(occurrences, get_at_dl_tab(index->cf, t)) << t;
        tokens += static_cast<uint32_t>(occurrences);
    }
    EXPECT_EQ(tokens, index->tocc_size);
    EXPECT_EQ(index->nb_terms, nbStrings_alph_o(index->alph) - 1);   // all but the empty string
    rm_qv_index(index, 0);
    rm_index_type(kind, 0);
}

TEST(QvIndexBuildMem, UnsupportedEntryPointsChangeNothing)
{
    EXPECT_EQ(tmpfile_build_from_collection_o_qv_index(nullptr, nullptr), nullptr);
    qv_index *index = init_qv_index();
    EXPECT_EQ(merge_with_qv_index(index, index), 0);
    EXPECT_EQ(add_collection_qv_index(index, nullptr), 0);
    EXPECT_EQ(index->nb_terms, 0u);
    rm_qv_index(index, 0);
    EXPECT_EQ(mem_build_from_collection_o_qv_index(nullptr, nullptr, 0), nullptr);
}

}   // namespace
