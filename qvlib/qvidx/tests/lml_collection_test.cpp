// The lml and sample collections: the sentence tokens (items, word numbers, a trailing text,
// a sentence without its closing marker), documents across files and after junk lines,
// titles as string ids, and the golden passes of the generated files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "collection_dump.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/lml_collection/lml_collection.h"
#include "qvidx/lml_collection/lml_reader.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_disk.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/sample_collection/sample_collection.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

const std::string kLml = "qvlib/qvidx/tests/testdata/lml_collection";
const std::string kSample = "qvlib/qvidx/tests/testdata/sample_collection";

alph_o *word_table()
{
    // The hash_string is handed over to the alph_o, and the tests release only the alph_o.
    return hash_string_to_alph_o(init_hash_string(100, 0));
}

collection_o *lml_of(const std::vector<std::string> &paths)
{
    std::string list;
    for (const std::string &p : paths)
        list += p + "\n\n";
    FILE *file = qv_test::stream_of(list);
    collection_o *collection = filespec_to_lml_collection_o(file, nullptr);
    // The list is closed before the collection is used, so a pass cannot depend on reading it
    // later.
    fclose(file);
    return collection;
}

// One step's values, copied out because the reader fills the same index_token again for the next
// step. items is the token's table_count.
struct Tok {
    std::string text;
    int32_t start, word_start, field;
    uint32_t items;
};

std::vector<Tok> tokens_of(const char *text, alph_o *alph, int32_t number = 0)
{
    std::vector<Tok> out;
    index_token *t = init_index_token();
    const uint64_t length = strlen(text);
    // The cap of 100 tokens turns a reader that never ends into a failed size check instead of a
    // hang. number is passed unchanged to every step and comes back as each token's field.
    for (index_token *r = first_token_lml_text(text, length, number, t, alph); r != nullptr && out.size() < 100;
         r = next_token_lml_text(text, length, number, t, alph))
        out.push_back({get_buff_d_string(r->text), r->start, r->word_start, r->field, r->table_count});
    rm_index_token(t);
    return out;
}

TEST(LmlTokens, SentencesGiveTheirItems)
{
    alph_o *alph = word_table();
    ASSERT_NE(alph, nullptr);
    const std::vector<Tok> abc = tokens_of("<SENT>\na/\nb/\nc/\n</SENT>\n", alph, 4);
    ASSERT_EQ(abc.size(), 3u);
    EXPECT_EQ(abc[0].text, "a");
    // The first token already counts all three items: the sentence is cut as a whole, and the
    // later steps hand out what was found.
    EXPECT_EQ(abc[0].items, 3u);
    // Starts are byte offsets in the whole text: "<SENT>" and its newline take bytes 0 to 6, so
    // the first item is at 7.
    EXPECT_EQ(abc[0].start, 7);
    EXPECT_EQ(abc[1].text, "b");
    EXPECT_EQ(abc[2].text, "c");
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(abc[i].word_start, i);
        EXPECT_EQ(abc[i].field, 4);
    }
    // Whether these words are already in the table or are added here, the numbers returned are the
    // ones the next cut must put in table2.
    const uint32_t a = inAddString_alph_o(alph, "a"), c = inAddString_alph_o(alph, "c");
    {
        index_token *t = init_index_token();
        // The length is given by hand: 7 bytes for the opening line, 7 for "a/b/c/" and its
        // newline, 8 for the closing line, 22 in all. Items on one line are cut like items on
        // lines of their own.
        ASSERT_NE(first_token_lml_text("<SENT>\na/b/c/\n</SENT>\n", 22, 0, t, alph), nullptr);
        // For each item, table2 holds its number in the alph_o and table1 the offset in text2
        // where its characters begin.
        EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(t->table2, 0)), a);
        EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(t->table2, 2)), c);
        EXPECT_EQ(get_at_dl_tab(t->table1, 1), 2);   // "a\0" comes first in the second text
        // Once the items are out, a text shorter than the sentence's resume position is
        // refused rather than searched past its end.
        ASSERT_NE(next_token_lml_text("<SENT>\na/b/c/\n</SENT>\n", 22, 0, t, alph), nullptr);
        ASSERT_NE(next_token_lml_text("<SENT>\na/b/c/\n</SENT>\n", 22, 0, t, alph), nullptr);
        EXPECT_EQ(next_token_lml_text("x", 1, 0, t, alph), nullptr);
        rm_index_token(t);
    }
    // A slash ends an item. The "c" has none before the closing marker, so it is dropped and only
    // "a" and "b" come out.
    const std::vector<Tok> trailing = tokens_of("<SENT>\na/b/c\n</SENT>\n", alph);
    ASSERT_EQ(trailing.size(), 2u);
    EXPECT_EQ(trailing[1].text, "b");
    // The second sentence's first token follows on in word numbers.
    const std::vector<Tok> two = tokens_of("<SENT>\nx/y/\n</SENT>\nbetween\n<SENT>\nz/\n</SENT>\n", alph);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[2].text, "z");
    // The first sentence used word numbers 0 and 1, so "z" gets 2. The line between the sentences
    // uses up no number.
    EXPECT_EQ(two[2].word_start, 2);
    // A sentence without its closing marker ends the tokens; no sentence gives none.
    EXPECT_EQ(tokens_of("<SENT>\na/\n</SENT>\n<SENT>\nb/\n", alph).size(), 1u);
    EXPECT_TRUE(tokens_of("no sentence here\n", alph).empty());
    EXPECT_TRUE(tokens_of("<SENT>a/</SENT>\n", alph).empty());   // markers are whole lines
    rm_alph_o(alph, 0);
}

TEST(LmlCollection, DocumentsAcrossFilesAndJunk)
{
    collection_o *collection =
        lml_of({qv_test::source_path(kLml + "/one.lml"), qv_test::source_path(kLml + "/two.lml")});
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->kind, COLLECTION_O_LML);
    EXPECT_EQ(collection->slots.usesExternalStringIDs(collection), 1);
    // One document object serves the whole pass: firstDoc and nextDoc fill it again for each
    // document, and a null return means that the pass is over.
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->kind, DOCUMENT_O_LML);
    std::vector<std::string> titles;
    std::vector<int32_t> numbers;
    // The cap of 20 makes a pass that never ends fail on the list of titles instead of hanging.
    for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr && titles.size() < 20;
         d = collection->slots.nextDoc(collection, document)) {
        char out[200] = {};
        EXPECT_EQ(d->slots.getExternDocStringId(d, out), 1);
        EXPECT_STREQ(out, d->slots.getTitle(d));
        titles.push_back(out);
        // The cast relies on the kind checked above: the object behind a DOCUMENT_O_LML document
        // is an lml_document.
        numbers.push_back(static_cast<lml_document *>(d->object)->number);
    }
    // The third document has an empty title and still takes its place in the order, with number 2.
    // Numbers run on from 0 to 4 over both files and do not start again with the second.
    const std::vector<std::string> want = {"FirstTitle", "Second", "", "After junk", "Other file"};
    EXPECT_EQ(titles, want);
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // The document goes first because it is released through a slot of its collection, which must
    // still exist.
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(LmlCollection, GeneratedFilesGiveTheGoldenPass)
{
    collection_o *collection =
        lml_of({qv_test::source_path(kLml + "/one.lml"), qv_test::source_path(kLml + "/two.lml")});
    ASSERT_NE(collection, nullptr);
    alph_o *alph = word_table();
    qv_test::collection_dump_options options;
    // The dump gets the test's own word table, so the words met during the pass can be looked up
    // in it afterwards.
    options.alph = alph;
    qv_test::expect_golden(kLml + "/pass.golden", qv_test::dump_collection_pass(collection, options));
    // inString_alph_o only looks a word up and gives QV_NONE when it is absent, so this check
    // cannot add the word it is asking for.
    EXPECT_NE(inString_alph_o(alph, "rivers", nullptr), QV_NONE);
    rm_alph_o(alph, 0);
    collection->slots.rmO(collection, 0);
}

TEST(LmlCollection, NoFilesOrMissingFilesEndThePass)
{
    qv_test::ScratchDir dir;
    // An empty list and a list naming a file that does not exist both give a usable collection;
    // the lack of files shows only when firstDoc returns null at once.
    for (const auto &files : {std::vector<std::string>{}, std::vector<std::string>{dir.path() + "/none.lml"}}) {
        collection_o *collection = lml_of(files);
        ASSERT_NE(collection, nullptr);
        document_o *document = collection->slots.initDocument_o(collection);
        EXPECT_EQ(collection->slots.firstDoc(collection, document), nullptr);
        collection->slots.rmDocO(collection, document);
        collection->slots.rmO(collection, 0);
    }
    // A list that cannot be opened itself is different: no collection is made at all.
    EXPECT_EQ(filespec_path_to_lml_collection_o((dir.path() + "/no.list").c_str(), nullptr), nullptr);
}

// The build cuts the items with its tokenizer file, found beside the prefix.
void save_build_tokenizer(const std::string &prefix)
{
    tokenizer_o *words = init_latin1_word_tokenizer_o(0);
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // to its build without the tokenizer file.
    ASSERT_NE(words, nullptr);
    add_count_tokenizer_o(words);
    EXPECT_EQ(save_tokenizer_o((prefix + ".tkzo.bin").c_str(), words), 1);
    rm_tokenizer_o(words, 0);
}

// The on-disk build's first stage over a list of lml files reads them as an lml collection:
// one document table row per document, the titles as string ids, the items as words.
TEST(LmlCollection, BuildChunksFromFilesIndexesTheLmlDocuments)
{
    ASSERT_EQ(register_qvidx_kinds(), 1);
    ASSERT_EQ(register_qvtkzo_kinds(), 1);   // the build's tokenizer file is read by its kind
    qv_test::ScratchDir dir;
    const std::string list = dir.path() + "/files";
    FILE *file = fopen(list.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fprintf(file, "%s\n%s\n", qv_test::source_path(kLml + "/one.lml").c_str(),
            qv_test::source_path(kLml + "/two.lml").c_str());
    fclose(file);
    const std::string prefix = dir.path() + "/ix";
    // With this prefix the file is ix.tkzo.bin in the scratch folder. It has to be there before
    // the build starts.
    save_build_tokenizer(prefix);
    index_type *kind = init_index_type();
    ASSERT_EQ(build_chunks_from_files(prefix.c_str(), list.c_str(), kind, 0, 0, 0, nullptr), 1);
    qv_index_docs *docs = load_idocs(prefix.c_str());
    ASSERT_NE(docs, nullptr);
    // These are the same five documents that a plain pass over the two files gives. Rows 0 and 4,
    // the first and the last, are checked by title below.
    EXPECT_EQ(docs->nb_docs, 5u);
    d_string *id = init_d_string(10);
    ASSERT_EQ(get_string_id_qv_index_docs(id, docs, 0), 1);
    EXPECT_STREQ(get_buff_d_string(id), "FirstTitle");
    ASSERT_EQ(get_string_id_qv_index_docs(id, docs, 4), 1);
    EXPECT_STREQ(get_buff_d_string(id), "Other file");
    free_d_string(id);
    rm_qv_index_docs(docs, 0);
    alph_o *alph = load_index_alph(prefix.c_str());
    ASSERT_NE(alph, nullptr);
    // The word must be found in the table loaded back from disk, so the items were really cut into
    // words and stored.
    EXPECT_NE(inString_alph_o(alph, "chase", nullptr), QV_NONE);
    add_count_alph_o(alph);
    rm_alph_o(alph, 0);
    // A file list that cannot be opened is raised.
    qv_test::ErrorRecorder errors;
    // The same prefix and kind are used again and only the list is missing, so the 0 returned here
    // comes from the list.
    EXPECT_EQ(build_chunks_from_files(prefix.c_str(), (dir.path() + "/none").c_str(), kind, 0, 0, 0, nullptr), 0);
    EXPECT_TRUE(errors.any_contains("No lml collection can be made from ")) << errors.last();
    // The kind is released after the second build, since both builds are given it.
    rm_index_type(kind, 0);
}

// A last line the line reader gives no text for must still be passed over, or the pass
// would start the next document there forever.
TEST(LmlCollection, FileEndingInALoneCarriageReturnOrNulEnds)
{
    qv_test::ScratchDir dir;
    // The NUL tail is built by count, because a "\0" literal would be taken as an empty string. In
    // the last case a junk line comes before the lone carriage return.
    for (const std::string &tail : {std::string("\r"), std::string(1, '\0'), std::string("junk\n\r")}) {
        const std::string path = dir.path() + "/tail.lml";
        // A complete document stands before the tail, so the pass has already handed one out when
        // it reaches the odd last line.
        const std::string bytes = "<DOC>\n<SENT>\na/\n</SENT>\n</DOC>\n" + tail;
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // The bytes are written by count, as a write that stops at a NUL would lose the second
        // tail.
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        collection_o *collection = lml_of({path});
        ASSERT_NE(collection, nullptr);
        document_o *document = collection->slots.initDocument_o(collection);
        int documents = 0;
        // The cap of 10 turns an endless pass into a failed check below.
        for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr && documents < 10;
             d = collection->slots.nextDoc(collection, document))
            documents++;
        // The check is a bound and not an exact count: what matters is that the pass ends, not
        // whether the tail counts as a document.
        EXPECT_LE(documents, 3);
        collection->slots.rmDocO(collection, document);
        collection->slots.rmO(collection, 0);
    }
}

// A file cut short during a pass leaves the saved position past its end: the pass moves on
// rather than hand out empty documents forever.
TEST(LmlCollection, FileCutShortDuringThePassEnds)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/cut.lml";
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Each of the two documents takes 31 bytes, so the file has 62, and a second document is still
    // to come after the first.
    fprintf(file, "<DOC>\n<SENT>\na/\n</SENT>\n</DOC>\n<DOC>\n<SENT>\nb/\n</SENT>\n</DOC>\n");
    fclose(file);
    collection_o *collection = lml_of({path});
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(collection->slots.firstDoc(collection, document), nullptr);
    // The cut must come after firstDoc, when the pass has already read into the file. Only the 3
    // bytes "<DO" remain, far before the end of the first document at 31.
    ASSERT_EQ(truncate(path.c_str(), 3), 0);
    int documents = 0;
    while (documents < 10 && collection->slots.nextDoc(collection, document) != nullptr)
        documents++;
    // One more document is accepted after the cut; more than that would mean that the pass is not
    // moving on.
    EXPECT_LE(documents, 1);
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

// The string id buffer of the callers has a fixed size: a longer title is cut there.
TEST(LmlCollection, LongTitleIsCutToTheStringIdBuffer)
{
    qv_test::ScratchDir dir;
    // The title is one character longer than fits, since the buffer also needs room for the
    // closing NUL. The document below carries it on two title lines, which makes the title text
    // longer still.
    const std::string title(DOCUMENT_O_STRING_ID_SIZE, 't');
    const std::string path = dir.path() + "/long.lml";
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fprintf(file, "<DOC>\n<TITLE>\n%s\n%s\n</TITLE>\n</DOC>\n", title.c_str(), title.c_str());
    fclose(file);
    collection_o *collection = lml_of({path});
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(collection->slots.firstDoc(collection, document), nullptr);
    // getExternDocStringId is given no size, so a caller's buffer must have
    // DOCUMENT_O_STRING_ID_SIZE bytes.
    std::vector<char> out(DOCUMENT_O_STRING_ID_SIZE);
    EXPECT_EQ(document->slots.getExternDocStringId(document, out.data()), 1);
    EXPECT_EQ(strlen(out.data()), DOCUMENT_O_STRING_ID_SIZE - 1);
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

// The on-disk build gives the kinds a buffer of that same size, so a long title reaches the
// document table cut there, never past it.
TEST(LmlCollection, BuildKeepsALongTitleCutToTheStringIdBuffer)
{
    ASSERT_EQ(register_qvidx_kinds(), 1);
    ASSERT_EQ(register_qvtkzo_kinds(), 1);   // the build's tokenizer file is read by its kind
    qv_test::ScratchDir dir;
    // Ten characters more than the buffer's size: with one byte kept for the NUL, the stored id
    // loses the last 11.
    const std::string title(DOCUMENT_O_STRING_ID_SIZE + 10, 't');
    const std::string path = dir.path() + "/long.lml";
    const std::string list = dir.path() + "/files";
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fprintf(file, "<DOC>\n<TITLE>\n%s\n</TITLE>\n<SENT>\na/\n</SENT>\n</DOC>\n", title.c_str());
    fclose(file);
    // The lml file is closed before the list is opened with the same variable. Both must be closed
    // before the build, or their text might still be waiting in the stream's buffer.
    file = fopen(list.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fprintf(file, "%s\n", path.c_str());
    fclose(file);
    const std::string prefix = dir.path() + "/ix";
    save_build_tokenizer(prefix);
    index_type *kind = init_index_type();
    ASSERT_EQ(build_chunks_from_files(prefix.c_str(), list.c_str(), kind, 0, 0, 0, nullptr), 1);
    qv_index_docs *docs = load_idocs(prefix.c_str());
    ASSERT_NE(docs, nullptr);
    d_string *id = init_d_string(10);
    ASSERT_EQ(get_string_id_qv_index_docs(id, docs, 0), 1);
    EXPECT_EQ(std::string(get_buff_d_string(id)), title.substr(0, DOCUMENT_O_STRING_ID_SIZE - 1));
    free_d_string(id);
    rm_qv_index_docs(docs, 0);
    rm_index_type(kind, 0);
}

// Makes a sample collection from a list file written into the scratch folder. When a collection is
// returned, its tokenizer goes with it, and the tests then release only the collection.
collection_o *sample_of(const qv_test::ScratchDir &dir, const std::string &lines)
{
    const std::string path = dir.path() + "/list";
    FILE *file = fopen(path.c_str(), "wb");
    // EXPECT is used because a function that returns a value cannot hold an ASSERT.
    EXPECT_NE(file, nullptr);
    fputs(lines.c_str(), file);
    fclose(file);
    return create_collection_o_sample_collection(path.c_str(), init_latin1_word_tokenizer_o(1));
}

TEST(SampleCollection, ThreeSamplesGiveTheGoldenPass)
{
    qv_test::ScratchDir dir;
    std::string lines;
    for (const char *name : {"s1.txt", "s2.txt", "s3.txt"})
        lines += qv_test::source_path(kSample + "/" + name) + "\n";
    collection_o *collection = sample_of(dir, lines);
    ASSERT_NE(collection, nullptr);
    // This slot is left null, whereas the lml collection fills it with a function that returns 1.
    // Callers must therefore test the slot before calling it.
    EXPECT_EQ(collection->slots.usesExternalStringIDs, nullptr);
    qv_test::expect_golden(kSample + "/pass.golden", qv_test::dump_collection_pass(collection));
    // A second pass gives the same documents.
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->kind, DOCUMENT_O_SAMPLE);
    int documents = 0;
    for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr;
         d = collection->slots.nextDoc(collection, document), documents++) {
        // All three documents give the same id, date and type, so none of these values can tell
        // one sample from another.
        EXPECT_EQ(d->slots.getExternDocId(d), 0);
        EXPECT_EQ(d->slots.getDate(d), 19960101);
        EXPECT_EQ(d->slots.getDocType(d), 0);
    }
    EXPECT_EQ(documents, 3);
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(SampleCollection, MissingFilesAndLists)
{
    qv_test::ScratchDir dir;
    collection_o *collection = sample_of(dir, dir.path() + "/missing.txt\n");
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    // A listed file that is missing still counts as a document here, with empty text and info,
    // while the lml collection passes over such a file.
    ASSERT_NE(collection->slots.firstDoc(collection, document), nullptr);
    EXPECT_STREQ(document->slots.getText(document), "");
    EXPECT_STREQ(document->slots.getInfo(document), "");
    EXPECT_EQ(collection->slots.nextDoc(collection, document), nullptr);
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
    tokenizer_o *tokenizer = init_latin1_word_tokenizer_o(1);
    EXPECT_EQ(create_collection_o_sample_collection((dir.path() + "/no-list").c_str(), tokenizer), nullptr);
    // When no collection is made, the tokenizer still belongs to the caller and must be released
    // here.
    rm_tokenizer_o(tokenizer, 0);
}

}   // namespace
