// The general collection over the generated sources: golden passes over the walked tree
// and over the list file (regenerate them with QV_UPDATE_GOLDEN=1, the sources with
// testdata/general_collection/generate.py), the extensions it keeps, paths whose parse
// fails, two types, a configuration without types, missing lists and roots and a second
// pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection_dump.h"
#include "general_collection_pass.h"
#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/general_collection/general_collection.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using qv_test::general_pass_document;
using qv_test::collect_general_pass;
using qv_test::GeneralCollectionContext;

const std::string kData = "qvlib/qvidx/tests/testdata/general_collection";

std::string data_path(const std::string &relative)
{
    return qv_test::source_path(kData + "/" + relative);
}

// A list file in the scratch folder naming the generated sources by their full paths.
std::string write_list(const qv_test::ScratchDir &scratch, const std::vector<std::string> &relative)
{
    std::string text;
    for (const std::string &r : relative)
        text += data_path(r) + "\n";
    return scratch.write("list.txt", text);
}

std::vector<std::string> list_of_generated()
{
    std::vector<std::string> lines;
    FILE *file = fopen(data_path("list.txt").c_str(), "rb");
    EXPECT_NE(file, nullptr);
    char line[1000];
    while (file != nullptr && fgets(line, sizeof line, file) != nullptr) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        lines.push_back(l);
    }
    if (file != nullptr)
        fclose(file);
    return lines;
}

TEST(GeneralCollection, WalkedTreeGivesTheGoldenPass)
{
    GeneralCollectionContext context(data_path("collection.cfg"));
    ASSERT_TRUE(context.ok());
    set_dir_collection_context(context.get(), data_path("tree").c_str());
    collection_o *collection = create_collection_o_general_collection(context.get(), nullptr);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->kind, COLLECTION_O_GENERAL);
    EXPECT_EQ(collection->slots.getTokenizer(collection), collection->slots.getSimpleTokenizer(collection));
    std::string pass = qv_test::dump_collection_pass(collection);
    qv_test::strip_path_prefix(pass, data_path(""));
    qv_test::expect_golden(kData + "/walk.golden", pass);
    collection->slots.rmO(collection, 0);
}

TEST(GeneralCollection, ListFileGivesTheGoldenPass)
{
    qv_test::ScratchDir scratch;
    GeneralCollectionContext context(data_path("collection.cfg"));
    ASSERT_TRUE(context.ok());
    set_file_list_collection_context(context.get(), write_list(scratch, list_of_generated()).c_str());
    collection_o *collection = create_collection_o_general_collection(context.get(), nullptr);
    ASSERT_NE(collection, nullptr);
    std::string pass = qv_test::dump_collection_pass(collection);
    qv_test::strip_path_prefix(pass, data_path(""));
    qv_test::expect_golden(kData + "/list.golden", pass);
    collection->slots.rmO(collection, 0);
}

// a.html, b.txt and c.doc with html and txt registered: a and b only, each once per type;
// a path whose parse fails and a path that does not exist are skipped too.
TEST(GeneralCollection, KeepsRegisteredExtensionsOncePerType)
{
    qv_test::ScratchDir scratch;
    GeneralCollectionContext context(data_path("collection.cfg"));
    ASSERT_TRUE(context.ok());
    ASSERT_EQ(get_nb_index_field_collection_context(context.get()), 2);
    set_file_list_collection_context(context.get(), write_list(scratch, list_of_generated()).c_str());
    collection_o *collection = create_collection_o_general_collection(context.get(), nullptr);
    ASSERT_NE(collection, nullptr);
    const std::vector<general_pass_document> got = collect_general_pass(collection);
    const std::vector<general_pass_document> want = {
        {data_path("list/a.html"), 0, 0}, {"", 1, 0}, {data_path("list/b.txt"), 0, 1}, {"", 1, 1}};
    EXPECT_EQ(got, want);
    // The source is read once: a second pass goes on from the end.
    EXPECT_TRUE(collect_general_pass(collection).empty());
    collection->slots.rmO(collection, 0);
}

TEST(GeneralCollection, ConfigurationWithoutTypesGivesEachSourceOnce)
{
    qv_test::ScratchDir scratch;
    GeneralCollectionContext context(scratch.write("empty.cfg", "# nothing but a comment\n"));
    ASSERT_TRUE(context.ok());
    set_file_list_collection_context(context.get(),
                                     write_list(scratch, {"list/a.html", "list/b.txt", "list/c.doc"}).c_str());
    collection_o *collection = create_collection_o_general_collection(context.get(), nullptr);
    ASSERT_NE(collection, nullptr);
    const std::vector<general_pass_document> want = {{data_path("list/a.html"), 0, 0}, {data_path("list/b.txt"), 0, 1}};
    EXPECT_EQ(collect_general_pass(collection), want);
    collection->slots.rmO(collection, 0);
}

TEST(GeneralCollection, ExtensionWithoutParserIsSkipped)
{
    qv_test::ScratchDir scratch;
    GeneralCollectionContext context(data_path("collection.cfg"));
    ASSERT_TRUE(context.ok());
    // "doc" is registered, but under a type name that chooses no parser.
    set_extension_collection_context(context.get(), "doc", "WORD");
    set_file_list_collection_context(context.get(), write_list(scratch, {"list/c.doc", "list/b.txt"}).c_str());
    collection_o *collection = create_collection_o_general_collection(context.get(), nullptr);
    ASSERT_NE(collection, nullptr);
    const std::vector<general_pass_document> want = {{data_path("list/b.txt"), 0, 0}, {"", 1, 0}};
    EXPECT_EQ(collect_general_pass(collection), want);
    collection->slots.rmO(collection, 0);
}

// A list that cannot be opened (missing, or a directory) gives no documents, and says why;
// an unset list gives none silently.
TEST(GeneralCollection, MissingOrUnsetListGivesNoDocuments)
{
    qv_test::ScratchDir scratch;
    for (const std::string &list : {std::string("/nonexistent/qvidx/list.txt"), scratch.path(), std::string()}) {
        SCOPED_TRACE(list);
        GeneralCollectionContext context(data_path("collection.cfg"));
        ASSERT_TRUE(context.ok());
        if (!list.empty())
            set_file_list_collection_context(context.get(), list.c_str());
        qv_test::ErrorRecorder errors;
        collection_o *collection = create_collection_o_general_collection(context.get(), nullptr);
        ASSERT_NE(collection, nullptr);
        EXPECT_TRUE(collect_general_pass(collection).empty());
        if (list.empty()) {
            EXPECT_EQ(errors.count(), 0u);
        } else {
            ASSERT_EQ(errors.count(), 1u);
            EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
            EXPECT_TRUE(errors.any_starts_with("[general_collection,"));
            EXPECT_TRUE(errors.last().ends_with("] error 0.\n" + list + ": cannot open file\n")) << errors.last();
        }
        collection->slots.rmO(collection, 0);
    }
}

// A root that does not exist is raised and walks as an empty one: the other roots still give
// their documents.
TEST(GeneralCollection, MissingRootIsRaisedAndTheOthersAreWalked)
{
    const std::string missing = "/nonexistent/qvidx/root";
    size_t alone = 0;
    for (bool with_missing : {false, true}) {
        SCOPED_TRACE(with_missing);
        GeneralCollectionContext context(data_path("collection.cfg"));
        ASSERT_TRUE(context.ok());
        set_dir_collection_context(context.get(), data_path("tree").c_str());
        if (with_missing)
            set_dir_collection_context(context.get(), missing.c_str());
        qv_test::ErrorRecorder errors;
        collection_o *collection = create_collection_o_general_collection(context.get(), nullptr);
        ASSERT_NE(collection, nullptr);
        const size_t documents = collect_general_pass(collection).size();
        if (!with_missing) {
            alone = documents;
            EXPECT_GT(alone, 0u);
            EXPECT_EQ(errors.count(), 0u);
        } else {
            EXPECT_EQ(documents, alone);
            ASSERT_EQ(errors.count(), 1u);
            EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
            EXPECT_TRUE(errors.any_starts_with("[general_collection,"));
            EXPECT_TRUE(errors.last().ends_with("] error 0.\n" + missing + ": cannot open directory\n"))
                << errors.last();
        }
        collection->slots.rmO(collection, 0);
    }
}

// Without callbacks the date and file number stay 0; the caller's tokenizer gets its use back.
TEST(GeneralCollection, WithoutCallbacksDateAndNumberStayZero)
{
    qv_test::ScratchDir scratch;
    GeneralCollectionContext context(data_path("collection.cfg"), /*callbacks=*/false);
    ASSERT_TRUE(context.ok());
    set_file_list_collection_context(context.get(), write_list(scratch, {"list/b.txt"}).c_str());
    tokenizer_o *tokenizer = init_latin1_word_tokenizer_o(1);
    ASSERT_NE(tokenizer, nullptr);
    add_count_tokenizer_o(tokenizer);
    const int32_t uses = tokenizer->count;
    collection_o *collection = create_collection_o_general_collection(context.get(), tokenizer);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->slots.getTokenizer(collection), tokenizer);
    EXPECT_EQ(tokenizer->count, uses + 1);
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(collection->slots.firstDoc(collection, document), document);
    EXPECT_EQ(document->slots.getDate(document), 0);
    EXPECT_EQ(document->slots.getDocFID(document), 0);
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
    EXPECT_EQ(tokenizer->count, uses);
    rm_tokenizer_o(tokenizer, 0);
}

// Every allocation of the collection (over a list file) and of its document refused in
// turn: each refused run gives null after one memory report and leaks nothing.
TEST(GeneralCollection, RefusedAllocationsLeaveNothingBehind)
{
    qv_test::ScratchDir scratch;
    GeneralCollectionContext context(data_path("collection.cfg"));
    ASSERT_TRUE(context.ok());
    set_file_list_collection_context(context.get(), write_list(scratch, {"list/b.txt"}).c_str());
    collection_context *c = context.get();
    qv_test::run_fault_loop([c] { return create_collection_o_general_collection(c, nullptr); },
                            [](collection_o *made) { made->slots.rmO(made, 0); }, 400);
    collection_o *collection = create_collection_o_general_collection(c, nullptr);
    ASSERT_NE(collection, nullptr);
    qv_test::run_fault_loop([collection] { return collection->slots.initDocument_o(collection); },
                            [collection](document_o *d) { collection->slots.rmDocO(collection, d); }, 400);
    collection->slots.rmO(collection, 0);
}

}   // namespace
