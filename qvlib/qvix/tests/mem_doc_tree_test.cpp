// Tests of the in-memory document tree: its XML form written exactly and read back, reading
// into a document that already holds fields, the walks across paragraphs, node reuse after
// removal, null arguments, and the writer against a failing stream and a full disk.
#include "qvix/build/mem_doc_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Every test starts with an empty document and an empty text buffer of its own, while the parsing
// repositories are shared by the whole suite. Nodes handed out by doc belong to it, so tests free
// only the extra documents they make with init_idoc.
class MemDocTree : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The two repositories live from before the first test to after the last. They are deleted
        // in the reverse of this order, so the nxml repository never exists without the parse
        // repository.
        create_parse_repository();
        create_nxml_repository();
    }
    static void TearDownTestSuite()
    {
        delete_nxml_repository();
        delete_parse_repository();
    }
    void SetUp() override
    {
        doc = init_idoc();
        out = init_d_string(64);
        // The buffer is made before this check, so out is already set if the check ends SetUp
        // early. TearDown still runs then and passes a null document to free_idoc, which accepts
        // it.
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override
    {
        free_idoc(doc);
        free_d_string(out);
    }
    // Writes a document through the shared buffer and hands back a copy, so a text taken earlier
    // stays valid when the buffer is written again. Each save replaces what the buffer held. The
    // check is an EXPECT because a fatal gtest assertion cannot be used in a function that returns
    // a value.
    std::string xml_of(idoc *d)
    {
        EXPECT_EQ(save_to_string_idoc(d, out), 0);
        return get_buff_d_string(out);
    }
    idoc *doc = nullptr;
    d_string *out = nullptr;
};

// The writer puts this line before every document. The expected texts leave it out and the checks
// add it back.
const std::string header = "<?xml version=\"1.0\"?>\n";

// One document to build and the exact text it must give. The build function gets a cleared
// document, so the url is empty and the dates are unset unless it sets them.
struct FormCase {
    const char *name;
    std::function<void(idoc *)> build;
    std::string xml;   // after the declaration line
};

// Each case is written exactly so, and its text read into a new document writes the same.
TEST_F(MemDocTree, XmlFormWrittenAndReadBack)
{
    // The order of the cases matters: the checks after the loop pick cases[2] (the ampersand) and
    // cases[3] (the alternatives) by position. A new case belongs at the end, or those indexes
    // must change with it.
    const std::vector<FormCase> cases = {
        {"no dates: neither date element", [](idoc *d) { set_url_idoc(d, "u"); },
         "<doc url=\"u\">\n</doc>\n"},
        {"both dates and every kind of field",
         [](idoc *d) {
             set_url_idoc(d, "http://h/p?a=1&b=\"2\"");
             set_date_idoc(d, 20240101);
             // The largest unsigned 32-bit number is an ordinary date, not the mark of an unset
             // one: it must come out as 4294967295, without a sign.
             set_to_date_idoc(d, 4294967295u);
             istandardfield *f = add_istandardfield_idoc(d, "body");
             add_iword_istandardfield(f, "one");
             add_iword_istandardfield(f, "two");
             // Words go to the last sentence of the last paragraph. "one" makes the first
             // paragraph and sentence itself and "two" joins it; this call opens a second sentence
             // for "three" in the same paragraph. The new paragraph below has no sentence yet, so
             // "four" makes one there.
             add_isentence_istandardfield(f);
             add_iword_istandardfield(f, "three");
             add_iparagraph_istandardfield(f);
             add_iword_istandardfield(f, "four");
             // A field with no paragraph still gets its opening and closing tags, each on a line
             // of its own, so it survives the round trip.
             add_istandardfield_idoc(d, "empty");
             add_ibooleanfield_idoc(d, "lang", "en");
             add_iinfofield_idoc(d, "title", "<T>");
         },
         "<doc url=\"http://h/p?a=1&amp;b=&quot;2&quot;\">\n\t<date>20240101</date>\n\t<to-date>4294967295</to-date>\n"
         "\t<std name=\"body\">\n\t\t<p>\n\t\t\t<s><w>one</w> <w>two</w></s>\n\t\t\t<s><w>three</w></s>\n\t\t</p>\n"
         "\t\t<p>\n\t\t\t<s><w>four</w></s>\n\t\t</p>\n\t</std>\n\t<std name=\"empty\">\n\t</std>\n"
         "\t<bool name=\"lang\">en</bool>\n\t<info name=\"title\">&lt;T&gt;</info>\n</doc>\n"},
        {"an ampersand in a word",
         [](idoc *d) { add_iword_istandardfield(add_istandardfield_idoc(d, "f"), "a&b"); },
         "<doc url=\"\">\n\t<std name=\"f\">\n\t\t<p>\n\t\t\t<s><w>a&amp;b</w></s>\n\t\t</p>\n\t</std>\n</doc>\n"},
        {"two alternatives after the word's end tag",
         [](idoc *d) {
             istandardfield *f = add_istandardfield_idoc(d, "f");
             // The alternatives hang from the word in the tree but are written as siblings after
             // its end tag. Only their position ties them to "went", so they must come before
             // "home".
             iword *w = add_iword_istandardfield(f, "went");
             add_ialternative_iword(w, "go");
             add_ialternative_iword(w, "gone");
             add_iword_istandardfield(f, "home");
         },
         "<doc url=\"\">\n\t<std name=\"f\">\n\t\t<p>\n\t\t\t<s><w>went</w> <a>go</a> <a>gone</a> <w>home</w></s>\n"
         "\t\t</p>\n\t</std>\n</doc>\n"},
        {"empty texts, paragraph and sentence kept",
         [](idoc *d) {
             istandardfield *f = add_istandardfield_idoc(d, "");
             // The paragraph and sentence added by hand are the ones the words then use: the
             // expected text has a single p and a single s, not an empty pair followed by a filled
             // one.
             add_iparagraph_istandardfield(f);
             add_isentence_istandardfield(f);
             iword *w = add_iword_istandardfield(f, "");
             add_ialternative_iword(w, "");
             add_iword_istandardfield(f, "x");
             add_ibooleanfield_idoc(d, "", "");
         },
         "<doc url=\"\">\n\t<std name=\"\">\n\t\t<p>\n\t\t\t<s><w></w> <a></a> <w>x</w></s>\n\t\t</p>\n\t</std>\n"
         "\t<bool name=\"\"></bool>\n</doc>\n"},
    };
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One document serves all the cases, so from the second on they are also built after a
        // clear, and nothing of an earlier case may show in the text.
        clear_idoc(doc);
        c.build(doc);
        const std::string written = xml_of(doc);
        EXPECT_EQ(written, header + c.xml);
        idoc *back = init_idoc();
        ASSERT_EQ(load_from_string_idoc(back, written.c_str()), 0);
        // Comparing the second writing with the first catches whatever the reader loses, adds or
        // escapes twice.
        EXPECT_EQ(xml_of(back), written);
        free_idoc(back);
    }

    // The texts read back as they were set, the dates of a document without them unset.
    clear_idoc(doc);
    // The tree itself is looked at here, since equal texts alone do not show which node holds
    // which value.
    ASSERT_EQ(load_from_string_idoc(doc, (header + cases[2].xml).c_str()), 0);
    EXPECT_STREQ(get_text_iword(get_first_iword_istandardfield(get_first_istandardfield_idoc(doc))), "a&b");
    EXPECT_EQ(get_date_idoc(doc), IDOC_NO_DATE);
    EXPECT_EQ(get_to_date_idoc(doc), IDOC_NO_DATE);
    clear_idoc(doc);
    ASSERT_EQ(load_from_string_idoc(doc, (header + cases[3].xml).c_str()), 0);
    const iword *went = get_first_iword_istandardfield(get_first_istandardfield_idoc(doc));
    // Both alternatives must belong to "went", in the order read, and the word walk must step over
    // them to "home".
    EXPECT_STREQ(get_text_ialternative(get_first_ialternative_iword(went)), "go");
    EXPECT_STREQ(get_text_ialternative(get_next_ialternative(get_first_ialternative_iword(went))), "gone");
    EXPECT_STREQ(get_text_iword(get_next_in_isentence_iword(went)), "home");
}

TEST_F(MemDocTree, LoadingAppendsToWhatTheDocumentHolds)
{
    add_istandardfield_idoc(doc, "first");
    add_ibooleanfield_idoc(doc, "b0", "v0");
    const std::string text = header +
                             "<doc url=\"u\">\n\t<std name=\"second\">\n\t</std>\n\t<bool name=\"b1\">v1</bool>\n"
                             "\t<info name=\"i\">x</info>\n</doc>\n";
    // The loaded fields go behind those already there, kind by kind, while the url is a single
    // value and is simply set.
    ASSERT_EQ(load_from_string_idoc(doc, text.c_str()), 0);
    // Standard fields are collected first and Boolean ones after them, so the expected list shows
    // the order within each kind, not an order between kinds.
    std::vector<std::string> names;
    for (istandardfield *f = get_first_istandardfield_idoc(doc); f != nullptr; f = get_next_istandardfield(f))
        names.push_back(get_name_istandardfield(f));
    for (ibooleanfield *f = get_first_ibooleanfield_idoc(doc); f != nullptr; f = get_next_ibooleanfield(f))
        names.push_back(std::string(get_name_ibooleanfield(f)) + "=" + get_value_ibooleanfield(f));
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "b0=v0", "b1=v1"}));
    EXPECT_STREQ(get_url_idoc(doc), "u");
    EXPECT_STREQ(get_value_iinfofield(get_first_iinfofield_idoc(doc)), "x");
}

// A body as another program might write it, and the form it takes once read and written again. The
// body is wrapped in a doc element without a url, so every expected text has an empty one.
struct ReadCase {
    const char *name;
    const char *body;   // inside <doc>
    std::string xml;    // the document written after reading it
    int result;
};

// Texts of the vocabulary written by others: pieces of text, elements out of place, and
// what cannot be parsed.
TEST_F(MemDocTree, ReadingOutsideText)
{
    // The frame of a field "f" with one paragraph and one sentence, for the cases that differ only
    // in the words. The first case spells out its own opening because its field name holds an
    // ampersand.
    const std::string std_open = "<doc url=\"\">\n\t<std name=\"f\">\n\t\t<p>\n\t\t\t<s>";
    const std::string std_close = "</s>\n\t\t</p>\n\t</std>\n</doc>\n";
    // In the date case, " 12x" gives 12, as leading blanks are skipped and reading stops at the x,
    // and "-1" wraps to 4294967295 in the unsigned 32-bit date. A Boolean field without a name is
    // kept, but its value "v" is dropped.
    const std::vector<ReadCase> cases = {
        {"references read unescaped", "<std name='f&amp;g'><p><s><w>&lt;&amp;&gt;&quot;'</w></s></p></std>",
         "<doc url=\"\">\n\t<std name=\"f&amp;g\">\n\t\t<p>\n\t\t\t<s><w>&lt;&amp;&gt;&quot;'</w>" + std_close, 0},
        {"an empty word does not take the blank after it", "<std name='f'><p><s><w></w> <w>x</w></s></p></std>",
         std_open + "<w></w> <w>x</w>" + std_close, 0},
        {"a word outside any std field is ignored", "<w>lost</w><p/><s/><a>lost</a>", "<doc url=\"\">\n</doc>\n", 0},
        {"an alternative before any word is ignored", "<std name='f'><p><s><a>x</a><w>y</w></s></p></std>",
         std_open + "<w>y</w>" + std_close, 0},
        {"missing paragraph and sentence are made", "<std name='f'><w>y</w></std>", std_open + "<w>y</w>" + std_close, 0},
        {"a field without name keeps empty name and value", "<bool>v</bool><info name='n'>w</info>",
         "<doc url=\"\">\n\t<bool name=\"\"></bool>\n\t<info name=\"n\">w</info>\n</doc>\n", 0},
        {"dates read as atol does", "<date> 12x</date><to-date>-1</to-date>",
         "<doc url=\"\">\n\t<date>12</date>\n\t<to-date>4294967295</to-date>\n</doc>\n", 0},
        {"unknown elements and the text after end tags are ignored", "<x>t</x>text<std name='f'></std>tail",
         "<doc url=\"\">\n\t<std name=\"f\">\n\t</std>\n</doc>\n", 0},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each case because a load appends: without it the fields of the case before
        // would be written too.
        clear_idoc(doc);
        const std::string text = std::string("<doc>") + c.body + "</doc>";
        EXPECT_EQ(load_from_string_idoc(doc, text.c_str()), c.result);
        EXPECT_EQ(xml_of(doc), header + c.xml);
    }
    // Empty input, elements left open, text before the root and text with no element at all give
    // the same result, -1. Only that result is checked, not what a failed load leaves in the
    // document.
    for (const char *bad : {"", "<doc url='u'><std name='f'>", "x<doc/>", "not xml"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(load_from_string_idoc(doc, bad), -1);
    }
    EXPECT_EQ(load_idoc(doc, "/nonexistent/doc.xml"), -1);
}

TEST_F(MemDocTree, WalksAcrossParagraphsSkipEmptyOnes)
{
    istandardfield *f = add_istandardfield_idoc(doc, "f");
    EXPECT_EQ(get_first_iword_istandardfield(f), nullptr);
    EXPECT_EQ(get_first_isentence_istandardfield(f), nullptr);
    // The field ends up as four paragraphs: none; an empty sentence and "a b"; none; an empty
    // sentence and "c".
    add_iparagraph_istandardfield(f);                         // no sentence
    iparagraph *p2 = add_iparagraph_istandardfield(f);
    add_isentence_iparagraph(p2);                             // no word
    add_iword_isentence(add_isentence_iparagraph(p2), "a");
    // Added through the field, "b" lands in the last sentence of the last paragraph, next to "a".
    add_iword_istandardfield(f, "b");
    add_iparagraph_istandardfield(f);                         // no sentence
    iparagraph *p4 = add_iparagraph_istandardfield(f);
    add_isentence_iparagraph(p4);                             // no word
    add_iword_isentence(add_isentence_iparagraph(p4), "c");

    // The walks start past the empty first paragraph and the empty first sentence, as they go on.
    EXPECT_EQ(get_first_isentence_istandardfield(f), get_first_isentence_iparagraph(p2));
    // The sentence walk passes over paragraphs without sentences but does visit sentences without
    // words, hence the sizes 0, 2, 0, 1.
    std::vector<int> sentence_sizes;
    for (isentence *s = get_first_isentence_istandardfield(f); s != nullptr;
         s = get_next_in_istandardfield_isentence(s)) {
        int n = 0;
        for (iword *w = get_first_iword_isentence(s); w != nullptr; w = get_next_in_isentence_iword(w))
            n++;
        sentence_sizes.push_back(n);
    }
    EXPECT_EQ(sentence_sizes, (std::vector<int>{0, 2, 0, 1}));
    // The word walk passes over both the empty paragraphs and the empty sentences, so it meets
    // just the three words.
    std::string words;
    for (iword *w = get_first_iword_istandardfield(f); w != nullptr; w = get_next_in_istandardfield_iword(w))
        words += get_text_iword(w);
    EXPECT_EQ(words, "abc");

    // A field whose first paragraph has words starts its word walk there.
    istandardfield *g = add_istandardfield_idoc(doc, "g");
    // "x" and "y" are in different paragraphs, so the step from one to the other leaves both the
    // sentence and the paragraph.
    add_iword_istandardfield(g, "x");
    add_iword_isentence(add_isentence_iparagraph(add_iparagraph_istandardfield(g)), "y");
    EXPECT_STREQ(get_text_iword(get_first_iword_istandardfield(g)), "x");
    EXPECT_STREQ(get_text_iword(get_next_in_istandardfield_iword(get_first_iword_istandardfield(g))), "y");
}

TEST_F(MemDocTree, RemovedNodesAreReused)
{
    istandardfield *f = add_istandardfield_idoc(doc, "f");
    iword *w = add_iword_istandardfield(f, "old");
    EXPECT_NE(get_first_iparagraph_istandardfield(f), nullptr);
    EXPECT_EQ(get_first_isentence_istandardfield(f), w->parent);
    ialternative *freed = add_ialternative_iword(w, "alt");
    // The sentence is fetched while the word is still in the tree. After remove_iword the node is
    // up for reuse and its parent should not be relied on.
    isentence *s = w->parent;
    // With a second word behind it, removing the first must move the sentence's head to "next" and
    // clear its prev link.
    iword *next = add_iword_isentence(s, "next");
    ASSERT_EQ(remove_iword(w), 0);
    EXPECT_EQ(get_first_iword_isentence(s), next);
    EXPECT_EQ(next->prev, nullptr);
    // The freed node comes back at the same address but is appended as a new word: it follows
    // "next" instead of returning to its old place, and its text is the new one.
    iword *again = add_iword_isentence(s, "new");
    EXPECT_EQ(again, w);
    EXPECT_STREQ(get_text_iword(again), "new");
    EXPECT_EQ(get_first_ialternative_iword(again), nullptr);   // its alternative went with it
    EXPECT_EQ(get_next_in_isentence_iword(next), again);
    ialternative *a = add_ialternative_iword(next, "x");
    EXPECT_EQ(a, freed);                                       // the freed alternative node, reused
    EXPECT_STREQ(get_text_ialternative(a), "x");

    // A removed field takes its subtree to the free lists; clear_idoc removes every field.
    ASSERT_EQ(remove_istandardfield(f), 0);
    EXPECT_EQ(get_first_istandardfield_idoc(doc), nullptr);
    istandardfield *g = add_istandardfield_idoc(doc, "g");
    // The same node again, with the new name and no paragraphs left from its earlier use.
    EXPECT_EQ(g, f);
    EXPECT_STREQ(get_name_istandardfield(g), "g");
    EXPECT_EQ(get_first_iparagraph_istandardfield(g), nullptr);
    // A field of another kind, the url and a date are set so that the clear has more than standard
    // fields to reset; the text after it must be that of a new document.
    add_ibooleanfield_idoc(doc, "b", "1");
    add_iinfofield_idoc(doc, "i", "2");
    set_url_idoc(doc, "u");
    set_date_idoc(doc, 5);
    ASSERT_EQ(clear_idoc(doc), 0);
    EXPECT_EQ(xml_of(doc), header + "<doc url=\"\">\n</doc>\n");
    // An info field made after the clear must carry its own name and value, not those of the one
    // removed.
    iinfofield *i = add_iinfofield_idoc(doc, "j", "3");
    EXPECT_STREQ(get_name_iinfofield(i), "j");
    EXPECT_STREQ(get_value_iinfofield(i), "3");
}

// The refusals follow the kind of call: setters, removals, loads and saves return -1, while adders
// and getters return a null pointer, or IDOC_NO_DATE for a date. A null name or value is refused
// like a null owner, although empty strings are accepted.
TEST_F(MemDocTree, NullArgumentsAreRefused)
{
    EXPECT_EQ(set_url_idoc(nullptr, "u"), -1);
    EXPECT_EQ(set_url_idoc(doc, nullptr), -1);
    EXPECT_EQ(get_url_idoc(nullptr), nullptr);
    EXPECT_EQ(get_date_idoc(nullptr), IDOC_NO_DATE);
    EXPECT_EQ(get_to_date_idoc(nullptr), IDOC_NO_DATE);
    EXPECT_EQ(clear_idoc(nullptr), -1);
    EXPECT_EQ(add_istandardfield_idoc(doc, nullptr), nullptr);
    EXPECT_EQ(add_ibooleanfield_idoc(doc, "n", nullptr), nullptr);
    EXPECT_EQ(add_iinfofield_idoc(nullptr, "n", "v"), nullptr);
    EXPECT_EQ(add_iword_istandardfield(nullptr, "w"), nullptr);
    EXPECT_EQ(add_iword_isentence(nullptr, "w"), nullptr);
    EXPECT_EQ(add_ialternative_iword(nullptr, "a"), nullptr);
    EXPECT_EQ(add_isentence_istandardfield(nullptr), nullptr);
    EXPECT_EQ(remove_iword(nullptr), -1);
    EXPECT_EQ(remove_istandardfield(nullptr), -1);
    EXPECT_EQ(set_text_iword(nullptr, "t"), -1);
    EXPECT_EQ(get_text_ialternative(nullptr), nullptr);
    EXPECT_EQ(get_next_in_istandardfield_iword(nullptr), nullptr);
    EXPECT_EQ(save_to_string_idoc(doc, nullptr), -1);
    EXPECT_EQ(save_idoc(doc, nullptr), -1);
    EXPECT_EQ(load_from_string_idoc(nullptr, "<doc/>"), -1);
    EXPECT_EQ(load_idoc(doc, nullptr), -1);
    free_idoc(nullptr);
    // A word added to an empty field makes one paragraph and one sentence.
    istandardfield *f = add_istandardfield_idoc(doc, "f");
    iword *w = add_iword_istandardfield(f, "w");
    EXPECT_EQ(get_next_iparagraph(get_first_iparagraph_istandardfield(f)), nullptr);
    EXPECT_EQ(get_next_in_iparagraph_isentence(get_first_isentence_istandardfield(f)), nullptr);
    EXPECT_EQ(get_first_iword_istandardfield(f), w);
}

// A load that ran out of memory anywhere says so, whatever it had read by then.
TEST_F(MemDocTree, RefusedAllocationsFailTheLoad)
{
    // The text holds escaped characters, a date, words with alternatives and a field of each kind,
    // so the load has many different places in which an allocation can be refused.
    set_url_idoc(doc, "u&v");
    set_date_idoc(doc, 9);
    istandardfield *f = add_istandardfield_idoc(doc, "body");
    for (int i = 0; i < 12; i++)
        add_ialternative_iword(add_iword_istandardfield(f, "w&"), "form");
    add_ibooleanfield_idoc(doc, "b", "1");
    add_iinfofield_idoc(doc, "i", "v");
    // Written before the loop starts, so that the refusals fall on making and loading a document
    // and not on writing one.
    const std::string text = xml_of(doc);
    qv_test::ErrorRecorder errors;   // the XML reader's region reports its refusals as errors too
    qv_test::run_sampled_fault_loop(
        [&]() -> idoc * {
            // A null result stands for failure, whether init_idoc or the load was refused. A
            // partly loaded document is freed here, since the caller would get no pointer to it.
            idoc *d = init_idoc();
            if (d != nullptr && load_from_string_idoc(d, text.c_str()) != 0) {
                free_idoc(d);
                return nullptr;
            }
            return d;
        },
        [](idoc *d) { free_idoc(d); });
}

TEST_F(MemDocTree, WriterReportsRefusedWrites)
{
    set_url_idoc(doc, "u&v");
    set_date_idoc(doc, 7);
    istandardfield *f = add_istandardfield_idoc(doc, "body");
    // Forty words with an alternative each put roughly 960 characters into one sentence, giving
    // the writer many separate places to fail.
    for (int i = 0; i < 40; i++)
        add_ialternative_iword(add_iword_istandardfield(f, "word"), "form");
    add_iinfofield_idoc(doc, "i", "v");
    // The string form is the yardstick: the stream writer and the file writer must both produce
    // exactly this text. The lambdas turn their 0 for success into true.
    const std::string expected = xml_of(doc);
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *file) { return write_idoc(doc, file) == 0; }), expected);
    EXPECT_EQ(qv_test::run_save_failure_loop([&](const std::string &path) { return save_idoc(doc, path.c_str()) == 0; }),
              expected);

    qv_test::ScratchDir dir;
    const std::string path = dir.at("doc.xml");
    ASSERT_EQ(save_idoc(doc, path.c_str()), 0);
    // The saved file is read into a separate document, so the comparison rests on the file alone
    // and not on what doc still holds.
    idoc *back = init_idoc();
    ASSERT_EQ(load_idoc(back, path.c_str()), 0);
    EXPECT_EQ(xml_of(back), expected);
    free_idoc(back);
    // A folder that does not exist makes the save return -1, as a null path does.
    EXPECT_EQ(save_idoc(doc, dir.at("missing/doc.xml").c_str()), -1);
}

}   // namespace
