// The file collection and the file container: which paths a collection keeps and the
// messages for the others, the list-file form, a pass with document numbers, titles, whole
// texts and token fields, a file that vanished before it was read, and walks of a tree for
// given endings, with no endings, and through a symbolic link that leads back up the tree.
#include "qvidx/file_collection/file_collection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Relative to the source root; source_path makes it a full path.
const std::string kData = "qvlib/qvidx/tests/testdata/file_collection";

// Output-channel texts while it lives.
class OutputRecorder {
  public:
    OutputRecorder() : previous_(get_qv_diag_sink())
    {
        // The text is shared by all recorders, so what an earlier test left has to go before the
        // new sink is set.
        text().clear();
        // The sink gets no pointer to the recorder and the lambda captures nothing, so it reaches
        // the text through the static function. Other kinds of message are dropped.
        set_qv_diag_sink([](uint32_t kind, const char *t, size_t length) {
            if (kind == QV_DIAG_OUTPUT)
                text().append(t, length);
        });
    }
    // Puts back the sink that was there before, so recorders must end in the reverse order of
    // their making.
    ~OutputRecorder() { set_qv_diag_sink(previous_); }
    static std::string &text()
    {
        static std::string all;
        return all;
    }

  private:
    qv_diag_sink previous_;
};

// The test's own use of a tokenizer, so that it outlives the collections.
struct Tokenizer {
    tokenizer_o *tk = init_latin1_word_tokenizer_o(1);
    // Gives the test a use of its own. The count is 1 without a collection and 2 while one holds
    // the tokenizer, as the first test checks.
    Tokenizer() { add_count_tokenizer_o(tk); }
    ~Tokenizer() { rm_tokenizer_o(tk, 0); }
};

struct PassedDoc {
    int32_t number;
    std::string title, text;
    std::vector<std::string> words;
    std::set<int32_t> fields;
};

// Runs one pass and copies what each document gives. The collection stays with the caller, who
// removes it afterwards. The object must be a file_document, so this serves file collections only.
std::vector<PassedDoc> pass(collection_o *c)
{
    std::vector<PassedDoc> docs;
    // One document object and one token serve the whole pass and are filled anew at each step, so
    // titles, texts and words are copied into strings.
    document_o *d = c->slots.initDocument_o(c);
    index_token *it = init_index_token();
    for (document_o *cur = c->slots.firstDoc(c, d); cur != nullptr; cur = c->slots.nextDoc(c, d)) {
        auto *record = static_cast<file_document *>(d->object);
        PassedDoc doc{record->doc_number, cur->slots.getTitle(cur), cur->slots.getText(cur), {}, {}};
        for (index_token *t = cur->slots.first_token(cur, it); t != nullptr; t = cur->slots.next_token(cur, it)) {
            doc.words.emplace_back(get_buff_d_string(t->text));
            // A set keeps the distinct fields, so a document whose tokens agree ends with a single
            // value.
            doc.fields.insert(t->field);
        }
        docs.push_back(doc);
    }
    rm_index_token(it);
    // The document goes back through the collection that made it, so this has to happen before the
    // collection is removed.
    c->slots.rmDocO(c, d);
    return docs;
}

TEST(FileCollection, KeepsReadableFilesAndReportsTheOthers)
{
    qv_test::ScratchDir dir;
    const std::string a = dir.write("a.txt", "alpha beta"), b = dir.write("b.txt", "gamma");
    mkdir(dir.at("d").c_str(), 0755);
    const std::string d = dir.at("d"), missing = dir.at("missing.txt"), pattern = dir.at("*.txt");
    // Five paths, closed by a null pointer. The directory and the missing file each give a
    // message, in the order of the paths. The name with the star is dropped without a message and
    // is not expanded, or there would be more than two files.
    const char *paths[] = {a.c_str(), d.c_str(), pattern.c_str(), missing.c_str(), b.c_str(), nullptr};
    Tokenizer tk;
    OutputRecorder out;
    file_collection *fc = build_file_collection_from_paths(paths, tk.tk);
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(fc->nb_files, 2);
    EXPECT_EQ(out.text(), d + ": is a directory\n" + missing + ": cannot open file\n");
    EXPECT_EQ(tk.tk->count, 2);   // the collection's use
    rm_file_collection(fc, 0);
    EXPECT_EQ(tk.tk->count, 1);
}

TEST(FileCollection, PassGivesNumberedWholeFileDocuments)
{
    const char *names[] = {"a.txt", "b.txt", "sub/c.txt", "sub/deeper/d.txt", "e.txt"};
    const std::string tree = qv_test::source_path(kData + "/tree/");
    qv_test::ScratchDir dir;
    // The list has an empty line after the first path, a CR LF end after the second and no newline
    // after the last.
    const std::string list_path = dir.write("list", tree + names[0] + "\n\n" + tree + names[1] + "\r\n" + tree +
                                                        names[2] + "\n" + tree + names[3] + "\n" + tree + names[4]);
    Tokenizer tk;
    FILE *list = fopen(list_path.c_str(), "r");
    ASSERT_NE(list, nullptr);
    collection_o *c = filespec_to_collection_o(list, tk.tk);
    // Closing the list before the pass means that the collection must have read it to the end when
    // it was built.
    fclose(list);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, COLLECTION_O_FILE);
    const std::vector<PassedDoc> docs = pass(c);
    c->slots.rmO(c, 0);
    // The empty line and the CR LF end leave the five files of the list.
    ASSERT_EQ(docs.size(), 5u);
    for (int32_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        const std::string path = tree + names[i];
        EXPECT_EQ(docs[i].number, i);
        EXPECT_EQ(docs[i].title, path);
        EXPECT_EQ(docs[i].text, qv_test::bytes_of_file(path));
        EXPECT_FALSE(docs[i].words.empty());
        // Each token carries the number of its document as its field.
        EXPECT_EQ(docs[i].fields, std::set<int32_t>{i});   // the third file's tokens carry 2
    }
}

TEST(FileCollection, AFileThatVanishedEndsThePassWithAnError)
{
    qv_test::ScratchDir dir;
    const std::string a = dir.write("a.txt", "one"), b = dir.write("b.txt", "two");
    const char *paths[] = {a.c_str(), b.c_str(), nullptr};
    Tokenizer tk;
    collection_o *c = local_files_to_collection_o(paths, tk.tk);
    ASSERT_NE(c, nullptr);
    // The file goes after the collection is built, since a path missing at that point would have
    // been reported and left out. This way the pass itself meets the loss.
    unlink(b.c_str());
    qv_test::ErrorRecorder errors;
    const std::vector<PassedDoc> docs = pass(c);
    c->slots.rmO(c, 0);
    // The pass ends after the first document, with a single error and no empty document for the
    // second.
    ASSERT_EQ(docs.size(), 1u);
    ASSERT_EQ(errors.count(), 1u);
    // The comparison stops at the comma, so what follows in the bracket is free to change.
    EXPECT_TRUE(errors.any_starts_with("[qvidx/file_collection/file_collection,")) << errors.last();
    EXPECT_TRUE(errors.last().ends_with("] error 0.\n" + b + ": cannot open file\n")) << errors.last();
}

TEST(FileCollection, NoFilesGivesNoDocument)
{
    const char *paths[] = {nullptr};
    Tokenizer tk;
    collection_o *c = local_files_to_collection_o(paths, tk.tk);
    ASSERT_NE(c, nullptr);
    // An empty path list still makes a collection; its firstDoc ends the pass at once.
    EXPECT_TRUE(pass(c).empty());
    c->slots.rmO(c, 0);
}

// Walks the roots for the endings and returns the paths in the order found, with the container
// made and freed inside.
std::vector<std::string> walk(const std::vector<std::string> &roots, const std::vector<std::string> &endings)
{
    file_container *fc = init_file_container();
    for (const std::string &r : roots)
        add_dir_file_container(fc, r.c_str());
    for (const std::string &e : endings)
        add_suffix_file_container(fc, e.c_str());
    d_string *out = init_d_string(100);
    std::vector<std::string> found;
    // The limit of 100 stops a walk that would go round for ever. The check after the loop then
    // fails if there is more to come, so a runaway shows up as a failure and not as a hang.
    while (get_next_file_container(out, fc) != nullptr && found.size() < 100)
        found.emplace_back(get_buff_d_string(out));
    EXPECT_EQ(get_next_file_container(out, fc), nullptr);   // stays at the end
    free_d_string(out);
    free_file_container(fc);
    return found;
}

TEST(FileContainer, WalksForEndingsDepthFirst)
{
    qv_test::ScratchDir dir;
    dir.write("x.txt", "x");
    dir.write("y.html", "y");
    mkdir(dir.at("sub").c_str(), 0755);
    dir.write("sub/z.txt", "z");
    dir.write("txt", "the ending may be the whole name");
    // The ending is given without a dot, so a file named just "txt" matches too. x.txt lies in the
    // first root and is also a root by itself.
    const std::vector<std::string> found = walk({dir.path(), dir.at("x.txt")}, {"txt"});
    // Compared as a set, because the order of entries in a directory is not fixed.
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{dir.at("x.txt"), dir.at("sub/z.txt"), dir.at("txt")}));
    // The set would hide a path given twice; the size shows that x.txt came once.
    EXPECT_EQ(found.size(), 3u);
    // Without endings nothing matches; an empty list does not mean every file.
    EXPECT_TRUE(walk({dir.path()}, {}).empty());
    EXPECT_TRUE(walk({dir.at("nothing")}, {".txt"}).empty());
    EXPECT_TRUE(walk({dir.path()}, {".TXT"}).empty());   // case counts
}

TEST(FileContainer, NeverFollowsALinkToADirectory)
{
    qv_test::ScratchDir dir;
    mkdir(dir.at("sub").c_str(), 0755);
    dir.write("sub/z.txt", "z");
    // Leads from sub back to its parent, so a walk that followed it would meet sub again and
    // again.
    ASSERT_EQ(symlink("..", dir.at("sub/up").c_str()), 0);
    // A link to a file is found like a file, under the name of the link.
    ASSERT_EQ(symlink("z.txt", dir.at("sub/link.txt").c_str()), 0);
    // The name matches the ending, but the link leads to a directory, so it is neither reported
    // nor entered.
    ASSERT_EQ(symlink(".", dir.at("sub/self.txt").c_str()), 0);   // a directory link with the ending
    const std::vector<std::string> found = walk({dir.path()}, {".txt"});
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{dir.at("sub/z.txt"), dir.at("sub/link.txt")}));
    // A root given as a link is walked.
    ASSERT_EQ(symlink(dir.at("sub").c_str(), dir.at("root_link").c_str()), 0);
    // The path found begins with the root as it was given, not with the directory behind the link.
    // The ending "z.txt" leaves out link.txt, so one path remains.
    EXPECT_EQ(walk({dir.at("root_link")}, {"z.txt"}), std::vector<std::string>{dir.at("root_link/z.txt")});
}

}   // namespace
