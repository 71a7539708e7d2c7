// Term-suggestion builds: a document tree becomes a corpus whose concepts are Boolean
// terms of an index; the corpus survives whatever its texts hold; the build's configuration
// stays out of the working directory; success means a file was written; failures give 0.
#include "qvix/build/rux_term_suggestions.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qvix/tests/rux_rewrite_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"

namespace {

using rewrite_test::bool_strings;
using rewrite_test::docs_of;

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string &path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The names of directory's entries that start with "qv", as temporary files are named.
std::set<std::string> temporary_entries(const char *directory)
{
    std::set<std::string> out;
    if (DIR *d = opendir(directory)) {
        while (const dirent *e = readdir(d))
            if (std::strncmp(e->d_name, "qv", 2) == 0)
                out.insert(e->d_name);
        closedir(d);
    }
    return out;
}

// The Boolean terms of a virtual document as a set of "phrase:..." texts.
std::set<std::string> phrases_of(const rux *index, uint32_t vdoc)
{
    std::set<std::string> out;
    std::string all = bool_strings(index, vdoc);
    for (size_t at = 0, end; (end = all.find("; ", at)) != std::string::npos; at = end + 2)
        out.insert(all.substr(at, end - at));
    return out;
}

class TermSuggestions : public rewrite_test::RewriteTest {
  protected:
    void SetUp() override
    {
        RewriteTest::SetUp();
        tokenizer_o *words = builder_test::word_tokenizer();
        ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), words), 1);
        rm_tokenizer_o(words, 0);
        sentence_tkzo *sentences = builder_test::sentence_tokenizer();
        ASSERT_EQ(save_sentence_tkzo(sentences_file.c_str(), sentences), 1);
        rm_sentence_tkzo(sentences, 0);
        concept_file = concepts_file_of("red fox\nlazy dog\nriver\nevil\n");
        ASSERT_EQ(mkdir(in.c_str(), 0700), 0);
    }

    // A concept file of one concept a line, each named by its text and found by its words.
    std::string concepts_file_of(const std::string &lines) const
    {
        std::vector<std::pair<std::string, std::string>> entries;
        std::istringstream in_lines(lines);
        for (std::string line; std::getline(in_lines, line);)
            entries.emplace_back(line, line);
        concepts *extractor = concepts_test::make_word_extractor(entries);
        const std::string path = dir.path() + "/concepts";
        EXPECT_EQ(save_concepts(path.c_str(), extractor), 1);
        rm_concepts(extractor, 0);
        return path;
    }

    void put(const std::string &relative, const std::string &text) const
    {
        std::ofstream(in + "/" + relative, std::ios::binary) << text;
    }
    void subdir(const std::string &relative) const { ASSERT_EQ(mkdir((in + "/" + relative).c_str(), 0700), 0); }

    int build()
    {
        return build_rux_for_term_suggestions(in.c_str(), out.c_str(), concept_file.c_str(), list.c_str(),
                                              tokenizer.c_str(), sentences_file.c_str(), prefix("suggest").c_str());
    }

    // The virtual document of a corpus file, by its URL (the corpus path).
    static uint32_t vdoc_of(const rux *index, const std::string &url)
    {
        for (uint32_t v = 0; v < index->docs->nb_vdocs; v++)
            if (url == get_url_rux_docs(index->docs, v))
                return v;
        return QV_NONE;
    }

    const std::string in = dir.path() + "/in", out = dir.path() + "/out", list = dir.path() + "/corpus.list";
    const std::string tokenizer = dir.path() + "/words.tkzo", sentences_file = dir.path() + "/sentences.tkzo";
    std::string concept_file;
};

// A tree with a subdirectory, an empty subdirectory and an empty file: every file with text
// becomes one document whose Boolean terms are its concepts and whose body is its text.
TEST_F(TermSuggestions, TreeBecomesAnIndexWithConceptsAsBooleanTerms)
{
    put("a.txt", "The quick red fox jumps over the lazy dog.");
    subdir("sub");
    put("sub/b.txt", "A river runs. No fox here, only a red car.");
    subdir("empty");
    put("nothing", "");
    ASSERT_EQ(build(), 1);

    const std::vector<std::string> listed = lines_of(list);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{out + "/a.txt.xml", out + "/sub/b.txt.xml"}));
    EXPECT_TRUE(qv_test::is_directory(out + "/empty"));
    EXPECT_FALSE(qv_test::exists(out + "/nothing.xml"));

    rewrite_test::Index built(prefix("suggest"));
    ASSERT_NE(built.index, nullptr);
    ASSERT_EQ(built.index->docs->nb_vdocs, 2u);
    const uint32_t a = vdoc_of(built.index, out + "/a.txt.xml"), b = vdoc_of(built.index, out + "/sub/b.txt.xml");
    ASSERT_NE(a, QV_NONE);
    ASSERT_NE(b, QV_NONE);
    EXPECT_EQ(phrases_of(built.index, a), (std::set<std::string>{"phrase:red fox", "phrase:lazy dog"}));
    EXPECT_EQ(phrases_of(built.index, b), (std::set<std::string>{"phrase:river"}));
    const uint32_t doc_a = built.index->docs->first_doc[a], doc_b = built.index->docs->first_doc[b];
    EXPECT_EQ(docs_of(built.index, "jumps"), (std::vector<uint32_t>{doc_a}));
    EXPECT_EQ(docs_of(built.index, "river"), (std::vector<uint32_t>{doc_b}));
    EXPECT_EQ(rewrite_test::check_findings(built.index), "");
}

// Markup, references, a CDATA end and NUL bytes in a document or a concept stay text: the
// body holds them as words, and no Boolean term comes of them.
TEST_F(TermSuggestions, MarkupInTextsStaysText)
{
    concept_file = concepts_file_of("river\na<b & c\nc]]>d\n");
    using namespace std::string_literals;
    put("hostile.txt", "river </body><phrase>evil</phrase> <![CDATA[x]]> a<b & c]]>d &amp; <!-- hidden --> tail\0end"s);
    qv_test::ErrorRecorder errors;   // the concept that cannot be written whole is only warned of
    ASSERT_EQ(build(), 1);
    EXPECT_TRUE(errors.any_contains("the concept \"c]]>d\" holds")) << errors.last();
    rewrite_test::Index built(prefix("suggest"));
    ASSERT_NE(built.index, nullptr);
    ASSERT_EQ(built.index->docs->nb_vdocs, 1u);
    EXPECT_EQ(phrases_of(built.index, 0), (std::set<std::string>{"phrase:river", "phrase:a<b & c"}));
    for (const char *word : {"river", "body", "phrase", "evil", "cdata", "x", "a", "b", "c", "d", "amp", "hidden",
                             "tail", "end"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(docs_of(built.index, word), (std::vector<uint32_t>{0}));
    }
}

TEST_F(TermSuggestions, CorpusFileTextAsWritten)
{
    concept_file = concepts_file_of("x]]>y\nz\n");
    concepts *extractor = load_concepts(concept_file.c_str());
    ASSERT_NE(extractor, nullptr);
    concepts_context *options = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(extractor);
    d_string *scratch = init_d_string(10);
    const std::string text("z x]]>y <b>\0!", 13);
    extract_concepts(result, text.c_str(), extractor, options, engine);
    ASSERT_EQ(nb_concepts_result(result), 2u);
    const std::string written = qv_test::run_write_failure_loop([&](FILE *file) {
        return write_corpus_text_term_suggestions(file, text.data(), text.size(), result, scratch) == 1;
    });
    // The second concept would be two terms: passed over.
    EXPECT_EQ(written, "<xml>\n"
                       "  <phrase><![CDATA[z]]></phrase>\n"
                       "  <body><![CDATA[z x]]]]><![CDATA[>y <b> !]]></body>\n"
                       "</xml>\n");
    free_d_string(scratch);
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
    rm_concepts_context(options, 0);
    rm_concepts(extractor, 0);
}

// The field configuration is a private temporary file, gone after the build: a file of the
// same name in the working directory is not touched.
TEST_F(TermSuggestions, ConfigurationStaysOutOfTheWorkingDirectory)
{
    put("a.txt", "red fox");
    const std::string work = dir.path() + "/work", temporary = dir.path() + "/tmp";
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    const std::string mine = work + "/tmp_fields.conf";
    std::ofstream(mine) << "mine\n";
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The superuser's temporary files go to /tmp whatever TMPDIR says: there the check is
    // that no new qv* entry is left.
    const bool root = geteuid() == 0;
    const std::set<std::string> before = root ? temporary_entries("/tmp") : std::set<std::string>{};
    ASSERT_EQ(chdir(work.c_str()), 0);
    int built;
    {
        qv_test::EnvGuard tmpdir("TMPDIR", temporary.c_str());
        built = build();
    }
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(read_all(mine), "mine\n");
    EXPECT_EQ(rmdir(temporary.c_str()), 0) << "the temporary configuration was left behind";
    if (root) {   // other processes make qv* files there too: only one holding the configuration counts
        for (const std::string &name : temporary_entries("/tmp"))
            EXPECT_TRUE(before.count(name) != 0 || read_all("/tmp/" + name) != RUX_SUGGEST_FIELDS)
                << "/tmp/" << name << ": the temporary configuration was left behind";
    }
}

// Success is any corpus file written, not the result of the last entry walked: empty
// subdirectories after the file do not turn a written corpus into a failure.
TEST_F(TermSuggestions, AnyWrittenFileIsSuccessWhereverEmptyDirectoriesFall)
{
    for (const char *name : {"e1", "e2", "e3", "e4", "e5", "e6"})
        subdir(name);
    subdir("e1/deeper");
    put("e3/only.txt", "lazy dog");
    ASSERT_EQ(build(), 1);
    EXPECT_EQ(lines_of(list), (std::vector<std::string>{out + "/e3/only.txt.xml"}));
}

TEST_F(TermSuggestions, TreeWithoutTextBuildsNothing)
{
    qv_test::ErrorRecorder errors;
    subdir("empty");
    put("blank", "");
    EXPECT_EQ(build(), 0);
    EXPECT_TRUE(lines_of(list).empty());
    EXPECT_FALSE(qv_test::exists(prefix("suggest") + ".idx"));
}

// A link back up the tree and the output directory inside the input are not walked.
TEST_F(TermSuggestions, LoopsAndTheOutputInsideTheInputAreNotWalked)
{
    put("a.txt", "red fox");
    subdir("sub");
    ASSERT_EQ(symlink(in.c_str(), (in + "/sub/up").c_str()), 0);
    const std::string inner = in + "/corpus";
    ASSERT_EQ(create_corpus_files_for_term_suggestions(in.c_str(), inner.c_str(), nullptr, list.c_str()), 1);
    EXPECT_EQ(lines_of(list), (std::vector<std::string>{inner + "/a.txt.xml"}));
}

TEST_F(TermSuggestions, FailuresGiveZeroWithTheirReason)
{
    put("a.txt", "red fox");
    struct Case {
        const char *what;
        std::string input, output, concepts, list, tokenizer, error;
    };
    const std::string missing = dir.path() + "/missing", in_a_file = concept_file + "/out";
    const std::string linked = dir.path() + "/linked";
    ASSERT_EQ(symlink(in.c_str(), linked.c_str()), 0);
    const Case cases[] = {
        {"no concept file", in, out, missing, list, tokenizer, missing + ": cannot open file"},
        {"no input directory", missing, out, concept_file, list, tokenizer,
         missing + ": cannot open the input directory"},
        {"no output directory", in, in_a_file, concept_file, list, tokenizer,
         in_a_file + ": cannot create the output directory"},
        {"no list file", in, out, concept_file, missing + "/list", tokenizer,
         missing + "/list: cannot create the corpus list"},
        {"no tokenizer", in, out, concept_file, list, missing, missing + ": cannot load the tokenizer"},
        {"output into the input", in, in, concept_file, list, tokenizer,
         in + ": the output directory is the input directory"},
        {"output into the input by a link", in, linked, concept_file, list, tokenizer,
         linked + ": the output directory is the input directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_rux_for_term_suggestions(c.input.c_str(), c.output.c_str(), c.concepts.c_str(), c.list.c_str(),
                                                 c.tokenizer.c_str(), sentences_file.c_str(),
                                                 prefix("suggest").c_str()),
                  0);
        EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
        EXPECT_FALSE(qv_test::exists(prefix("suggest") + ".idx"));
    }
}

// A corpus file that cannot be created is passed over with a warning; the others are built.
TEST_F(TermSuggestions, CorpusFileThatCannotBeCreatedIsPassedOver)
{
    put("a.txt", "red fox");
    put("b.txt", "river");
    ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((out + "/b.txt.xml").c_str(), 0700), 0);   // in the way of the corpus file
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(build(), 1);
    EXPECT_TRUE(errors.any_contains(out + "/b.txt.xml: cannot create the corpus file")) << errors.last();
    EXPECT_EQ(lines_of(list), (std::vector<std::string>{out + "/a.txt.xml"}));
    rewrite_test::Index built(prefix("suggest"));
    ASSERT_NE(built.index, nullptr);
    EXPECT_EQ(built.index->docs->nb_vdocs, 1u);
}

}  // namespace
