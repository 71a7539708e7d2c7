// QA indexes built from the generated corpora of testdata/index_qa (generate.py): a tagged-file
// collection with an alphabet initialisation file and a general collection of XML files with
// its configuration. Each index is validated and dumped (documents, contexts, occurrence
// lists) against a committed golden text; QV_UPDATE_GOLDEN=1 rewrites the golden files.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/index_qa/index_qa_build.h"
#include "qvidx/index_qa/index_qa_check.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/collection_dump.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

const std::string kData = "qvlib/qvidx/tests/testdata/index_qa/";

std::string text_of(const index_qa *qa, uint32_t w)
{
    d_string *s = init_d_string(16);
    getDString_alph_o(get_alph_index_qa(qa), s, w);
    std::string text;
    qv_test::append_escaped_dump(text, get_buff_d_string(s));
    free_d_string(s);
    return text;
}

// Documents with their identifiers and contexts, then every indexed word's blocks.
std::string dump_index(const index_qa *qa)
{
    std::string out = "documents " + std::to_string(qa->docs->nb_docs) + " contexts " +
                      std::to_string(qa->nb_contexts) + " words " + std::to_string(qa->nb_words) + "\n";
    dl_tab *numbers = init_dl_tab(16);
    for (uint32_t d = 0; d < qa->docs->nb_docs; d++) {
        out += "doc " + std::to_string(d) + " ids ";
        qv_test::append_escaped_dump(out, get_idocs_index_qa(qa, d));
        out += "\n";
        for (uint32_t c = qa->doc_contexts[d]; c < qa->doc_contexts[d + 1]; c++) {
            uint32_t n = read_context_index_qa(qa, c, numbers);
            out += "  ";
            for (uint32_t i = 0; i < n && n != INDEX_QA_NO_WORD; i++)
                out += (i ? " " : "") + text_of(qa, static_cast<uint32_t>(get_at_dl_tab(numbers, i)));
            out += "\n";
        }
    }
    for (uint32_t w = 0; w < qa->nb_words; w++) {
        const unsigned char *p, *end;
        if (!get_occurrences_index_qa(qa, w, &p, &end) || p == end)
            continue;
        out += "word " + text_of(qa, w) + " df " + std::to_string(qa->doc_freq[w]) + ":";
        uint32_t doc = 0;
        while (p < end) {
            uint32_t n = next_block_index_qa(&p, end, &doc, numbers);
            if (n == INDEX_QA_NO_WORD) {
                out += " (malformed)";
                break;
            }
            out += " " + std::to_string(doc) + "(" + std::to_string(n) + ")";
        }
        out += "\n";
    }
    free_dl_tab(numbers);
    return out;
}

class IndexQaCorpus : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvidx_kinds(), 1); }
    std::string prefix() const { return dir.at("qa"); }
    qv_test::ScratchDir dir;
    qv_test::QuietProgress quiet;
};

TEST_F(IndexQaCorpus, TaggedFileCollectionBuildsAValidIndex)
{
    const std::string description =
        dir.write("index.desc", qv_test::source_path(kData + "tagged") + ":.tcx\n");
    const std::string tags = qv_test::source_path(kData + "tags.cfg");
    const std::string init = qv_test::source_path(kData + "qa_init.txt");
    ASSERT_EQ(build_index_qa(prefix().c_str(), tags.c_str(), description.c_str(), init.c_str(), 0, "tagged corpus"),
              1);
    EXPECT_EQ(check_index_qa(prefix().c_str()), 1);
    index_qa *qa = load_index_qa(prefix().c_str(), 1);
    ASSERT_NE(qa, nullptr);
    // Five files, each a body and a title document: every one of them is numbered.
    EXPECT_EQ(qa->docs->nb_docs, 10u);
    uint32_t compound_class = INDEX_QA_NO_WORD;
    EXPECT_EQ(lookup_word_index_qa(qa, "new_york", &compound_class), INDEX_QA_NO_WORD);
    EXPECT_GE(compound_class, INDEX_MAP_COMPOUND);
    EXPECT_NE(lookup_word_index_qa(qa, "Paris", nullptr), INDEX_QA_NO_WORD);
    EXPECT_EQ(lookup_word_index_qa(qa, "Paris", nullptr), lookup_word_index_qa(qa, "paris", nullptr));
    qv_test::expect_golden(kData + "tagged.golden", dump_index(qa));
    rm_index_qa(qa);
}

// One general build over the generated XML files into prefix, its nth allocation refused
// (0: none); true when a request was refused. The inputs are made outside the refusal.
bool build_general(const std::string &prefix, uint64_t nth, int *built, uint64_t *requests = nullptr)
{
    collection_context *context =
        load_config_collection_context(qv_test::source_path(kData + "general/collection.cfg").c_str());
    d_strings *dirs = init_d_strings(4), *types = init_d_strings(4), *extensions = init_d_strings(4);
    d_strings_add_str(dirs, qv_test::source_path(kData + "general/tree").c_str());
    d_strings_add_str(types, "XML");
    d_strings_add_str(extensions, "xml");
    bool refused;
    {
        qv_test::FailNthAllocation failing(nth);
        *built = build_qa_index(prefix.c_str(), nullptr, dirs, types, extensions, context);
        refused = failing.failed();
        if (requests != nullptr)
            *requests = qv_test::alloc_calls();
    }
    rm_d_strings(dirs, 0);
    rm_d_strings(types, 0);
    rm_d_strings(extensions, 0);
    rm_collection_context(context, 0);
    return refused;
}

TEST_F(IndexQaCorpus, GeneralBuildGivesUpCleanlyWhenMemoryRunsOut)
{
    int built = 0;
    uint64_t total = 0;
    ASSERT_FALSE(build_general(prefix(), 0, &built, &total));
    ASSERT_EQ(built, 1);
    // Every early request (the tokenizer, the parser options, the collection), then a spread
    // over the build; a refused run frees what it made (the sanitizers see the rest).
    qv_test::ErrorRecorder errors;
    const uint64_t step = std::max<uint64_t>(1, total / 64);
    for (uint64_t nth = 1; nth <= total; nth += nth < 200 ? 1 : step) {
        SCOPED_TRACE(nth);
        build_general(prefix(), nth, &built);
    }
    EXPECT_FALSE(build_general(prefix(), total + 1, &built));
    EXPECT_EQ(built, 1);
}

TEST_F(IndexQaCorpus, TaggedBuildGivesUpCleanlyWhenMemoryRunsOut)
{
    const std::string description = dir.write("index.desc", qv_test::source_path(kData + "tagged") + ":.tcx\n");
    const std::string tags = qv_test::source_path(kData + "tags.cfg");
    const std::string init = qv_test::source_path(kData + "qa_init.txt");
    auto build = [&](uint64_t nth, int *built) {
        qv_test::FailNthAllocation failing(nth);
        *built = build_index_qa(prefix().c_str(), tags.c_str(), description.c_str(), init.c_str(), 0, nullptr);
        return failing.failed();
    };
    int built = 0;
    uint64_t total = 0;
    {
        qv_test::FailNthAllocation counting(0);
        ASSERT_EQ(build_index_qa(prefix().c_str(), tags.c_str(), description.c_str(), init.c_str(), 0, nullptr), 1);
        total = qv_test::alloc_calls();
    }
    qv_test::ErrorRecorder errors;
    const uint64_t step = std::max<uint64_t>(1, total / 64);
    for (uint64_t nth = 1; nth <= total; nth += nth < 100 ? 1 : step) {
        SCOPED_TRACE(nth);
        build(nth, &built);
    }
    EXPECT_FALSE(build(total + 1, &built));
    EXPECT_EQ(built, 1);
}

TEST_F(IndexQaCorpus, GeneralCollectionBuildsAValidIndex)
{
    collection_context *context = load_config_collection_context(qv_test::source_path(kData + "general/collection.cfg").c_str());
    ASSERT_NE(context, nullptr);
    d_strings *dirs = init_d_strings(4), *types = init_d_strings(4), *extensions = init_d_strings(4);
    d_strings_add_str(dirs, qv_test::source_path(kData + "general/tree").c_str());
    d_strings_add_str(types, "XML");
    d_strings_add_str(extensions, "xml");
    EXPECT_EQ(build_qa_index(prefix().c_str(), nullptr, dirs, types, extensions, context), 1);
    rm_d_strings(dirs, 0);
    rm_d_strings(types, 0);
    rm_d_strings(extensions, 0);
    rm_collection_context(context, 0);
    EXPECT_EQ(check_index_qa(prefix().c_str()), 1);
    index_qa *qa = load_index_qa(prefix().c_str(), 1);
    ASSERT_NE(qa, nullptr);
    // Four files, the one with an empty body given no number.
    EXPECT_EQ(qa->docs->nb_docs, 3u);
    // The identifiers hold each file's path: named from the data folder, wherever the tree is.
    std::string dump = dump_index(qa);
    const std::string root = qv_test::source_path(kData);
    for (size_t at; (at = dump.find(root)) != std::string::npos;)
        dump.replace(at, root.size(), "$DATA/");
    qv_test::expect_golden(kData + "general.golden", dump);
    rm_index_qa(qa);
}

// A general build that numbers no document writes none of the four files: an index built
// earlier under the same prefix keeps its corpus and alphabet and still validates.
TEST_F(IndexQaCorpus, GeneralBuildWithoutDocumentsLeavesAnEarlierIndexWhole)
{
    collection_context *context = load_config_collection_context(qv_test::source_path(kData + "general/collection.cfg").c_str());
    ASSERT_NE(context, nullptr);
    d_strings *dirs = init_d_strings(4), *types = init_d_strings(4), *extensions = init_d_strings(4);
    d_strings_add_str(types, "XML");
    d_strings_add_str(extensions, "xml");
    d_strings_add_str(dirs, qv_test::source_path(kData + "general/tree").c_str());
    ASSERT_EQ(build_qa_index(prefix().c_str(), nullptr, dirs, types, extensions, context), 1);
    std::vector<std::string> before;
    for (const char *suffix : {".index_qa", ".tocc", ".tcx_corpus", ".alph"})
        before.push_back(qv_test::bytes_of_file(prefix() + suffix));
    clear_d_strings(dirs);
    d_strings_add_str(dirs, dir.at("no-such-dir").c_str());
    {
        qv_test::ErrorRecorder errors;   // the missing root is raised, and gives no documents
        EXPECT_EQ(build_qa_index(prefix().c_str(), nullptr, dirs, types, extensions, context), 1);
        ASSERT_EQ(errors.raised().size(), 1u);
        EXPECT_NE(errors.raised()[0].text.find("no-such-dir: cannot open directory"), std::string::npos);
    }
    size_t i = 0;
    for (const char *suffix : {".index_qa", ".tocc", ".tcx_corpus", ".alph"})
        EXPECT_EQ(qv_test::bytes_of_file(prefix() + suffix), before[i++]) << suffix;
    EXPECT_EQ(check_index_qa(prefix().c_str()), 1);
    rm_d_strings(dirs, 0);
    rm_d_strings(types, 0);
    rm_d_strings(extensions, 0);
    rm_collection_context(context, 0);
}

}  // namespace
