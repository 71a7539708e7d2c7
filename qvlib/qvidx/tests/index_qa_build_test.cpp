// The QA index build over an in-test collection kind: how passages are cut into contexts,
// the occurrence lists, document numbering of both forms, the staged files, the second
// pass's overwrite guard, and the validation and load test of index_qa_check.
#include <dirent.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/index_qa/index_qa_build.h"
#include "qvidx/index_qa/index_qa_build_struct.h"
#include "qvidx/index_qa/index_qa_check.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/text_collection.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using Docs = std::vector<std::pair<std::string, std::string>>;

using Toy = qv_test::text_collection;   // documents are (text, info) pairs served in order

// Tagged-file documents: a passage behind the marker, identifiers between theirs.
std::pair<std::string, std::string> tagged(const std::string &passage, const std::string &ids = "")
{
    std::string text = "header text\n";
    if (!ids.empty())
        text += "__IDOCS " + ids + "__ENDIDOCS\n";
    return {text + "__TCXTEXT /" + passage + "\ntrailing", ""};
}

std::string word_text(const index_qa *qa, uint32_t w)
{
    d_string *s = init_d_string(16);
    getDString_alph_o(get_alph_index_qa(qa), s, w);
    std::string text = get_buff_d_string(s);
    free_d_string(s);
    return text;
}

// Contexts as "a b c" texts.
std::vector<std::string> contexts_of(const index_qa *qa)
{
    std::vector<std::string> out;
    dl_tab *words = init_dl_tab(8);
    for (uint32_t c = 0; c < qa->nb_contexts; c++) {
        uint32_t n = read_context_index_qa(qa, c, words);
        std::string line;
        for (uint32_t i = 0; i < n && n != INDEX_QA_NO_WORD; i++)
            line += (i ? " " : "") + word_text(qa, static_cast<uint32_t>(get_at_dl_tab(words, i)));
        out.push_back(line);
    }
    free_dl_tab(words);
    return out;
}

// A word's occurrence list as "doc:ctx,ctx" blocks joined by " ".
std::string occurrences_of(const index_qa *qa, const char *text)
{
    uint32_t f = lookup_word_index_qa(qa, text, nullptr);
    if (f == INDEX_QA_NO_WORD)
        return "(not indexed)";
    const unsigned char *p, *end;
    if (!get_occurrences_index_qa(qa, f, &p, &end))
        return "(none)";
    std::string out;
    uint32_t doc = 0;
    dl_tab *contexts = init_dl_tab(8);
    while (p < end) {
        uint32_t n = next_block_index_qa(&p, end, &doc, contexts);
        if (n == INDEX_QA_NO_WORD) {
            out += "(malformed)";
            break;
        }
        out += (out.empty() ? "" : " ") + std::to_string(doc) + ":";
        for (uint32_t i = 0; i < n; i++)
            out += (i ? "," : "") + std::to_string(get_at_dl_tab(contexts, i));
    }
    free_dl_tab(contexts);
    return out;
}

class IndexQaBuild : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvidx_kinds(), 1); }
    std::string prefix() const { return dir.at("qa"); }
    // Builds the tagged-file form over docs with the built-in lists; the loaded index or null.
    index_qa *build(std::vector<std::pair<std::string, std::string>> docs, index_qa_form form = index_qa_form::tagged)
    {
        Toy toy(std::move(docs));
        int ok = form == index_qa_form::tagged
                     ? make_index_qa_from_doc_collection(toy.get(), prefix().c_str(), nullptr, "toy corpus")
                     : make_index_qa_from_doc_collection_ves(toy.get(), prefix().c_str(), nullptr, nullptr);
        EXPECT_TRUE(toy.released) << "the build consumes its collection";
        if (!ok)
            return nullptr;
        return load_index_qa(prefix().c_str(), 1);
    }
    qv_test::ScratchDir dir;
    qv_test::QuietProgress quiet;
};

struct ContextCase {
    const char *name;
    const char *passage;
    std::vector<std::string> contexts;
    const char *word;          // an indexed word
    const char *occurrences;   // its list
};

const ContextCase kContextCases[] = {
    {"leading punctuation dropped", "./alpha/beta", {"alpha beta"}, "alpha", "0:0"},
    {"punctuation inside a context written", "alpha/./beta", {"alpha . beta"}, "beta", "0:0"},
    {"sentence end at the start dropped", "qqq./alpha/beta", {"alpha beta"}, "beta", "0:0"},
    {"sentence end in the middle closes", "alpha/qqq./beta/gamma", {"alpha", "beta gamma"}, "gamma", "0:1"},
    {"no sentence end still closes", "alpha/beta/gamma", {"alpha beta gamma"}, "alpha", "0:0"},
    {"word twice in one context", "alpha/beta/alpha/qqq.", {"alpha beta alpha"}, "alpha", "0:0"},
    {"word in two contexts", "alpha/qqq./beta/alpha", {"alpha", "beta alpha"}, "alpha", "0:0,1"},
    {"stop words written, not indexed", "the/alpha/of", {"the alpha of"}, "the", "(not indexed)"},
    {"surface form kept, lower-case indexed", "Alpha/ALPHA/qqq./alpha", {"Alpha ALPHA", "alpha"}, "alpha", "0:0,1"},
    {"empty word between separators", "alpha//beta", {"alpha  beta"}, "beta", "0:0"},
};

TEST_F(IndexQaBuild, PassagesAreCutIntoContextsByTheirClasses)
{
    for (const ContextCase &c : kContextCases) {
        SCOPED_TRACE(c.name);
        index_qa *qa = build({tagged(c.passage)});
        ASSERT_NE(qa, nullptr);
        EXPECT_EQ(contexts_of(qa), c.contexts);
        EXPECT_EQ(occurrences_of(qa, c.word), c.occurrences);
        EXPECT_EQ(check_loaded_index_qa(qa), 1);
        rm_index_qa(qa);
    }
}

tokenizer_o *letters_only_tokenizer = nullptr;
tokenizer_o *getTokenizer_toy(collection_o *)
{
    return letters_only_tokenizer;
}

TEST_F(IndexQaBuild, WordCharactersComeFromTheCollectionsTokenizer)
{
    // Without a tokenizer digits are word characters; a tokenizer of lower-case letters makes
    // "1234" a punctuation word: written inside its context, never indexed.
    for (bool with_tokenizer : {false, true}) {
        SCOPED_TRACE(with_tokenizer);
        letters_only_tokenizer =
            with_tokenizer ? charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]")) : nullptr;
        Toy toy(Docs{tagged("alpha/1234/beta")});
        toy.collection.slots.getTokenizer = getTokenizer_toy;
        ASSERT_EQ(make_index_qa_from_doc_collection(toy.get(), prefix().c_str(), nullptr, nullptr), 1);
        rm_tokenizer_o(letters_only_tokenizer, 0);
        index_qa *qa = load_index_qa(prefix().c_str(), 1);
        ASSERT_NE(qa, nullptr);
        EXPECT_EQ(contexts_of(qa), (std::vector<std::string>{"alpha 1234 beta"}));
        EXPECT_EQ(occurrences_of(qa, "1234"), with_tokenizer ? "(not indexed)" : "0:0");
        EXPECT_EQ(occurrences_of(qa, "beta"), "0:0");
        rm_index_qa(qa);
    }
}

TEST_F(IndexQaBuild, AWordInMoreThan127ContextsGetsATwoByteCount)
{
    std::string passage;
    std::string want;
    for (int i = 0; i < 130; i++) {
        passage += "alpha/qqq./";
        want += (i ? "," : "") + std::to_string(i);
    }
    passage += "beta";
    index_qa *qa = build({tagged("omega"), tagged(passage)});
    ASSERT_NE(qa, nullptr);
    EXPECT_EQ(qa->nb_contexts, 132u);
    EXPECT_EQ(occurrences_of(qa, "alpha"), "1:" + want);
    // Gap 1, length 2 + 130, count 130: the length and the count take two bytes each.
    uint32_t f = lookup_word_index_qa(qa, "alpha", nullptr);
    EXPECT_EQ(qa->tocc_offsets[f + 1] - qa->tocc_offsets[f], 1u + 2u + 2u + 130u);
    EXPECT_EQ(check_loaded_index_qa(qa), 1);
    rm_index_qa(qa);
}

TEST_F(IndexQaBuild, TaggedFormNumbersEmptyDocumentsAndKeepsIdentifiers)
{
    index_qa *qa = build({tagged("alpha/beta", "doc-1"), {"no passage here", ""}, tagged("beta/gamma", "doc-3")});
    ASSERT_NE(qa, nullptr);
    ASSERT_EQ(qa->docs->nb_docs, 3u);
    EXPECT_EQ(qa->doc_contexts[1], qa->doc_contexts[2]) << "the empty document holds no context";
    EXPECT_STREQ(get_idocs_index_qa(qa, 0), "doc-1");
    EXPECT_STREQ(get_idocs_index_qa(qa, 1), "");
    EXPECT_STREQ(get_idocs_index_qa(qa, 2), "doc-3");
    EXPECT_EQ(occurrences_of(qa, "beta"), "0:0 2:0");
    EXPECT_STREQ(qa->docs->description, "toy corpus");
    EXPECT_EQ(check_index_qa(prefix().c_str()), 1) << "documents without contexts are passed over";
    rm_index_qa(qa);
    // Also at the start, and a passage of nothing but a dropped sentence end.
    qa = build({{"no passage", ""}, tagged("qqq."), tagged("alpha")});
    ASSERT_NE(qa, nullptr);
    EXPECT_EQ(qa->docs->nb_docs, 3u);
    EXPECT_EQ(qa->doc_contexts[2], 0u);
    EXPECT_EQ(occurrences_of(qa, "alpha"), "2:0");
    EXPECT_EQ(check_loaded_index_qa(qa), 1);
    rm_index_qa(qa);
}

TEST_F(IndexQaBuild, GeneralFormGivesNoNumberToADocumentWithoutPassage)
{
    index_qa *qa = build({{" ", "id=0\n"}, {"/alpha/beta/ ", "id=1\n"}, {" ", "id=2\n"}, {"beta/gamma", "id=3\n"}},
                         index_qa_form::general);
    ASSERT_NE(qa, nullptr);
    ASSERT_EQ(qa->docs->nb_docs, 2u);
    EXPECT_EQ(qa->docs->idocs_size, 12u) << "a skipped document's identifiers are not kept";
    EXPECT_STREQ(get_idocs_index_qa(qa, 0), "id=1\n");
    EXPECT_STREQ(get_idocs_index_qa(qa, 1), "id=3\n");
    // The trailing blank became the general list's sentence end, which is never written.
    EXPECT_EQ(contexts_of(qa), (std::vector<std::string>{"alpha beta", "beta gamma"}));
    EXPECT_EQ(occurrences_of(qa, "beta"), "0:0 1:0");
    EXPECT_EQ(check_loaded_index_qa(qa), 1);
    rm_index_qa(qa);
}

TEST_F(IndexQaBuild, GeneralFormWithoutDocumentsWritesNoIndexFile)
{
    Toy toy(Docs{{" ", ""}});
    EXPECT_EQ(make_index_qa_from_doc_collection_ves(toy.get(), prefix().c_str(), nullptr, nullptr), 1);
    EXPECT_FALSE(qv_test::exists(prefix() + ".index_qa"));
    EXPECT_FALSE(qv_test::exists(prefix() + ".tocc"));
}

TEST_F(IndexQaBuild, WrittenIndexFileReadsBackToTheSameBytes)
{
    index_qa *qa = build({tagged("alpha/beta/qqq./gamma", "x"), tagged("Beta/delta", "y")});
    ASSERT_NE(qa, nullptr);
    const std::string copy = dir.at("copy");
    ASSERT_EQ(write_index_qa(copy.c_str(), qa), 1);
    EXPECT_EQ(qv_test::bytes_of_file(copy + ".index_qa"), qv_test::bytes_of_file(prefix() + ".index_qa"));
    rm_index_qa(qa);
}

TEST_F(IndexQaBuild, ValidationReportsAChangedGapByte)
{
    index_qa *built = build({tagged("alpha/qqq./beta/alpha/qqq./gamma/alpha"), tagged("alpha/beta")});
    ASSERT_NE(built, nullptr);
    uint32_t f = lookup_word_index_qa(built, "alpha", nullptr);
    // alpha's first block: gap, length, count, then the context gaps 0, 1, 1.
    const uint32_t block = built->tocc_offsets[f];
    rm_index_qa(built);
    const std::string tocc_path = prefix() + ".tocc";
    std::string bytes = qv_test::bytes_of_file(tocc_path);
    struct Flip {
        uint32_t at;
        unsigned char value;
        const char *message;
    };
    // A context gap that names another context; a block length that moves the block's end.
    for (Flip flip : {Flip{block + 5, 2, "ERROR context mismatch"}, Flip{block + 1, 5, "ERROR ftd mismatch"}}) {
        SCOPED_TRACE(flip.message);
        std::string doctored = bytes;
        ASSERT_EQ(doctored[flip.at], flip.value == 2 ? 1 : 4);
        doctored[flip.at] = static_cast<char>(flip.value);
        dir.write("qa.tocc", doctored);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(check_index_qa(prefix().c_str()), 0);
        EXPECT_TRUE(errors.any_contains(flip.message)) << errors.last();
        EXPECT_TRUE(errors.any_starts_with("[index_qa_check.cpp,")) << errors.last();
    }
}

TEST_F(IndexQaBuild, ValidationCatchesWrongStatistics)
{
    index_qa *qa = build({tagged("alpha/beta"), tagged("alpha")});
    ASSERT_NE(qa, nullptr);
    uint32_t f = lookup_word_index_qa(qa, "alpha", nullptr);
    qa->doc_freq[f] = 1;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(check_loaded_index_qa(qa), 0);
    EXPECT_TRUE(errors.any_contains("ERROR ft mismatch 1 2 1 1")) << errors.last();
    rm_index_qa(qa);
}

TEST_F(IndexQaBuild, SecondPassStopsWhenAListOutgrowsItsSize)
{
    Toy toy(Docs{tagged("alpha/beta/qqq./alpha")});
    index_qa_build_struct *b = init_index_qa_build_struct(nullptr);
    ASSERT_NE(b, nullptr);
    const std::string corpus = prefix() + ".tcx_corpus";
    FILE *out = fopen(corpus.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(run_main_pass_index_qa(b, toy.get(), index_qa_form::tagged, out), 1);
    fclose(out);
    uint32_t alpha = static_cast<uint32_t>(get_at_dl_tab(b->word_map, inString_alph_o(b->alph, "alpha", nullptr)));
    // One byte less for alpha's list: the next word's list starts inside it.
    set_at_dl_tab(b->tocc_offsets, alpha + 1, get_at_dl_tab(b->tocc_offsets, alpha + 1) - 1);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(make_tocc_from_tcx_corpus(b, prefix().c_str()), 0);
        EXPECT_TRUE(errors.any_contains("OVERWRITE " + std::to_string(alpha) + " ")) << errors.last();
        EXPECT_TRUE(errors.any_starts_with("[index_qa_build.cpp,")) << errors.last();
    }
    EXPECT_FALSE(qv_test::exists(prefix() + ".tocc")) << "nothing placed after the failure";
    rm_index_qa_build_struct(b);
}

TEST_F(IndexQaBuild, SecondPassRefusesListOffsetsOutsideTheOccurrenceBytes)
{
    Toy toy(Docs{tagged("alpha/beta")});
    index_qa_build_struct *b = init_index_qa_build_struct(nullptr);
    ASSERT_NE(b, nullptr);
    const std::string corpus = prefix() + ".tcx_corpus";
    FILE *out = fopen(corpus.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(run_main_pass_index_qa(b, toy.get(), index_qa_form::tagged, out), 1);
    fclose(out);
    uint32_t beta = static_cast<uint32_t>(get_at_dl_tab(b->word_map, inString_alph_o(b->alph, "beta", nullptr)));
    // beta's list moved past the end of the occurrence bytes, its size kept.
    const int32_t end = static_cast<int32_t>(b->tocc_size);
    set_at_dl_tab(b->tocc_offsets, beta, end + 100);
    set_at_dl_tab(b->tocc_offsets, beta + 1, end + 104);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(make_tocc_from_tcx_corpus(b, prefix().c_str()), 0);
        EXPECT_TRUE(errors.any_contains("ERROR occurrence list offsets malformed at word ")) << errors.last();
    }
    EXPECT_FALSE(qv_test::exists(prefix() + ".tocc"));
    rm_index_qa_build_struct(b);
}

TEST_F(IndexQaBuild, CorpusAndOccurrenceWritersReportAFailingStream)
{
    index_qa *qa = build({tagged("alpha/beta/qqq./alpha"), tagged("beta/gamma")});
    ASSERT_NE(qa, nullptr);
    rm_index_qa(qa);
    const std::string corpus = qv_test::bytes_of_file(prefix() + ".tcx_corpus");
    const std::string tocc = qv_test::bytes_of_file(prefix() + ".tocc");
    qv_test::ErrorRecorder errors;
    for (int64_t budget : {int64_t{-1}, int64_t{0}, static_cast<int64_t>(corpus.size()) - 1}) {
        SCOPED_TRACE(budget);
        Toy toy(Docs{tagged("alpha/beta/qqq./alpha"), tagged("beta/gamma")});
        index_qa_build_struct *b = init_index_qa_build_struct(nullptr);
        ASSERT_NE(b, nullptr);
        qv_test::FailingStream out({.byte_budget = budget});
        const int ok = run_main_pass_index_qa(b, toy.get(), index_qa_form::tagged, out.file());
        if (budget < 0) {
            ASSERT_EQ(ok, 1);
            EXPECT_EQ(out.bytes(), corpus);
            // The second pass onto a stream that takes all, then one byte less, of its lists.
            for (int64_t room : {int64_t{-1}, static_cast<int64_t>(tocc.size()) - 1}) {
                FILE *in = fopen((prefix() + ".tcx_corpus").c_str(), "rb");
                ASSERT_NE(in, nullptr);
                qv_test::FailingStream lists({.byte_budget = room});
                EXPECT_EQ(write_tocc_from_corpus_index_qa(b, in, lists.file()), room < 0 ? 1 : 0);
                fclose(in);
                if (room < 0)
                    EXPECT_EQ(lists.bytes(), tocc);
                else
                    EXPECT_TRUE(errors.any_contains("ERROR writing the occurrence lists")) << errors.last();
            }
        } else {
            EXPECT_EQ(ok, 0);
            EXPECT_TRUE(errors.any_contains("ERROR writing the corpus at document")) << errors.last();
        }
        rm_index_qa_build_struct(b);
    }
}

int32_t getDate_toy(document_o *)
{
    return 20261231;
}

TEST_F(IndexQaBuild, StoredInfoKeepsDateInfoAndFirstLine)
{
    Toy toy(Docs{{"text", "title=T\n"}});
    toy.next = 1;
    toy.document.slots.getDate = getDate_toy;
    index_qa_build_struct *b = init_index_qa_build_struct(nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(store_info_qv_index_qa_docs(b, 0, &toy.document, "first line\nsecond"), 1);
    toy.document.slots.getDate = nullptr;
    toy.document.slots.getInfo = nullptr;
    ASSERT_EQ(store_info_qv_index_qa_docs(b, 1, &toy.document, "no feed"), 1);
    EXPECT_EQ(get_at_dl_tab(b->doc_values, 0), 20261231);
    EXPECT_EQ(get_at_dl_tab(b->doc_values, 1), 0);
    const char *idocs = get_buff_d_string(b->idocs), *info = get_buff_d_string(b->info);
    EXPECT_STREQ(idocs + get_at_dl_tab(b->idoc_offsets, 0), "title=T\n");
    EXPECT_STREQ(idocs + get_at_dl_tab(b->idoc_offsets, 1), "");
    EXPECT_STREQ(info + get_at_dl_tab(b->info_offsets, 0), "first line");
    EXPECT_STREQ(info + get_at_dl_tab(b->info_offsets, 1), "no feed");
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(b->info_offsets, 2)), b->info_size);
    rm_index_qa_build_struct(b);
}

TEST_F(IndexQaBuild, SecondPassReportsMemoryItCannotHave)
{
    Toy toy(Docs{tagged("alpha/beta/qqq./alpha")});
    index_qa_build_struct *b = init_index_qa_build_struct(nullptr);
    ASSERT_NE(b, nullptr);
    const std::string corpus = prefix() + ".tcx_corpus";
    FILE *out = fopen(corpus.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(run_main_pass_index_qa(b, toy.get(), index_qa_form::tagged, out), 1);
    fclose(out);
    {
        qv_test::ErrorRecorder errors;
        qv_test::RefuseLargeAllocations refuse(50000);   // the corpus buffer is larger
        EXPECT_EQ(make_tocc_from_tcx_corpus(b, prefix().c_str()), 0);
        EXPECT_FALSE(refuse.refused().empty());
        EXPECT_TRUE(errors.any_contains("ERROR memory not allocated TCX_CORPUS " + std::to_string(b->corpus_size) +
                                        " TOCC " + std::to_string(b->tocc_size) + "\n"))
            << errors.last();
    }
    EXPECT_FALSE(qv_test::exists(prefix() + ".tocc"));
    rm_index_qa_build_struct(b);
}

TEST_F(IndexQaBuild, FailedBuildLeavesNoFileUnderThePrefix)
{
    for (uint64_t limit : {0, 3, 40}) {
        SCOPED_TRACE(limit);
        Toy toy(Docs{tagged("alpha/beta/gamma/qqq./delta/epsilon")});
        qv_test::ErrorRecorder errors;
        int ok;
        {
            qv_test::FileSizeLimit cap(limit);
            ok = make_index_qa_from_doc_collection(toy.get(), prefix().c_str(), nullptr, nullptr);
        }
        EXPECT_EQ(ok, 0);
        EXPECT_GT(errors.count(), 0u);
        for (const char *suffix : {".index_qa", ".tocc", ".tcx_corpus", ".alph"})
            EXPECT_FALSE(qv_test::exists(prefix() + suffix)) << suffix;
    }
    // No staged file is left behind either.
    DIR *listing = opendir(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> left;
    while (dirent *e = readdir(listing))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            left.push_back(e->d_name);
    closedir(listing);
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(IndexQaBuild, LoadTestAddsUpEveryByteAndRefusesCountsPastTheFile)
{
    index_qa *qa = build({tagged("alpha/beta"), tagged("gamma/qqq./alpha")});
    ASSERT_NE(qa, nullptr);
    rm_index_qa(qa);
    const std::string corpus = prefix() + ".tcx_corpus", tocc = prefix() + ".tocc", index = prefix() + ".index_qa";
    uint64_t want = 0;
    for (const std::string &path : {corpus, tocc, index})
        for (unsigned char c : qv_test::bytes_of_file(path))
            want += c;
    uint64_t sum = 0;
    auto size = [](const std::string &p) { return qv_test::bytes_of_file(p).size(); };
    EXPECT_EQ(check_load_index_qa(index.c_str(), size(index), corpus.c_str(), size(corpus), tocc.c_str(), size(tocc),
                                  &sum),
              1);
    EXPECT_EQ(sum, want);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(check_load_index_qa(index.c_str(), size(index) + 1, corpus.c_str(), 0, tocc.c_str(), 0, &sum), 0);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(check_load_index_qa(dir.at("missing").c_str(), 0, corpus.c_str(), 0, tocc.c_str(), 0, &sum), 0);
}

}  // namespace
