// Tests of the document bundle: the file form, the writer's order checks (a refused call
// writes nothing), the reader's callbacks, generated documents written and read back into
// equal trees, and the writer against a failing stream and a full disk.
#include "qvix/build/doc_bundle.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qvix/build/mem_doc_tree.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// The parse and nxml repositories live for the whole suite, while each test gets a fresh writer
// and reader from SetUp. A test may open and close the writer as often as it likes but must leave
// it closed, because freeing an open writer is refused and TearDown expects the free to succeed.
// bundle_of is the short way to get the bytes of a series of writer calls; tests of paths,
// reopening or failures open the writer themselves.
class DocBundle : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        create_parse_repository();
        create_nxml_repository();
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of creation, the nxml repository before the parse
        // repository.
        delete_nxml_repository();
        delete_parse_repository();
    }
    void SetUp() override
    {
        writer = init_docbundle_writer();
        reader = init_docbundle_reader();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use both pointers
        // without checking them. TearDown still runs then, and the free of a null pointer answers
        // -1, which adds a second failure to the report.
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(reader, nullptr);
    }
    void TearDown() override
    {
        // Besides releasing the writer this checks the test's own bookkeeping: the result is -1 if
        // the test left a file open.
        EXPECT_EQ(free_docbundle_writer(writer), 0);
        EXPECT_EQ(free_docbundle_reader(reader), 0);
    }
    // The bytes the calls write between opening and closing a stream.
    std::string bundle_of(const std::function<void(docbundle_writer *)> &calls)
    {
        // Opening writes the header lines and closing writes the closing line, so even a callback
        // that makes no call yields head + tail. The close is refused inside an open document, so
        // the calls must end each document they start. Results of the calls themselves are not
        // looked at here; a test that cares checks them within its callback.
        return qv_test::bytes_written_by([&](FILE *file) {
            EXPECT_EQ(open_stream_docbundle_writer(writer, file), 0);
            calls(writer);
            EXPECT_EQ(close_file_docbundle_writer(writer), 0);
        });
    }
    // Both belong to the fixture, made in SetUp and freed in TearDown. A test must not free them
    // itself, except where it expects the free to be refused.
    docbundle_writer *writer = nullptr;
    docbundle_reader *reader = nullptr;
};

// These surround the documents of a complete file, so the expected texts below need to spell out
// only what lies between them.
const std::string head = "<?xml version=\"1.0\"?>\n<docbundle>\n";
const std::string tail = "</docbundle>\n";

TEST_F(DocBundle, FileForm)
{
    // The results of the calls are ignored: a call wrongly refused shows up as text absent from
    // the comparison below.
    const std::string bytes = bundle_of([](docbundle_writer *w) {
        // The ampersand tests escaping inside an attribute, and the quote in the std field's name
        // further down tests the character that would end the attribute early.
        start_doc_docbundle_writer(w, "http://h/?a&b");
        // Dates are written as signed decimal numbers, so -5 must keep its sign.
        set_date_docbundle_writer(w, -5);
        set_to_date_docbundle_writer(w, 20241231);
        add_boolean_field_docbundle_writer(w, "lang", "en");
        start_standard_field_docbundle_writer(w, "body\"");
        start_paragraph_docbundle_writer(w);
        start_sentence_docbundle_writer(w);
        add_word_docbundle_writer(w, "went");
        // An alternative belongs to the word added just before it and is written after it as an a
        // element, so readers depend on this order to attach it to the right word.
        add_alternative_word_docbundle_writer(w, "go");
        add_word_docbundle_writer(w, "<home>");
        end_sentence_docbundle_writer(w);
        end_paragraph_docbundle_writer(w);
        end_standard_field_docbundle_writer(w);
        add_info_field_docbundle_writer(w, "title", "T&T");
        end_doc_docbundle_writer(w);
        // A document with nothing but its url still gets an opening and a closing line, and its
        // presence shows that the writer returns to the outer level after the first document.
        start_doc_docbundle_writer(w, "second");
        end_doc_docbundle_writer(w);
    });
    // Each level adds one tab down to the sentence, which keeps its words and alternatives on a
    // single line. They are parted by one blank, with none before the first or after the last.
    // Escaping applies to attributes and element contents alike: & becomes &amp;, < and > become
    // &lt; and &gt;, and a quote in a name becomes &quot;.
    EXPECT_EQ(bytes, head +
                         "\t<doc url=\"http://h/?a&amp;b\">\n\t\t<date>-5</date>\n\t\t<to-date>20241231</to-date>\n"
                         "\t\t<bool name=\"lang\">en</bool>\n\t\t<std name=\"body&quot;\">\n\t\t\t<p>\n"
                         "\t\t\t\t<s><w>went</w> <a>go</a> <w>&lt;home&gt;</w></s>\n\t\t\t</p>\n\t\t</std>\n"
                         "\t\t<info name=\"title\">T&amp;T</info>\n\t</doc>\n\t<doc url=\"second\">\n\t</doc>\n" +
                         tail);
}

// One writer call with the result it must give, 0 for accepted and -1 for refused. The call text
// serves only to name the step in a failure message.
struct OrderStep {
    const char *call;
    std::function<int(docbundle_writer *)> run;
    int result;
};
// The cases share the fixture's writer, so the steps of each must end every document they open.
// Otherwise the close would be refused and the next case could not open its stream.
struct OrderCase {
    const char *name;
    std::vector<OrderStep> steps;
    std::string body;   // between the header lines and the closing line
};

OrderStep step(const char *call, std::function<int(docbundle_writer *)> run, int result) { return {call, run, result}; }
// The shorthands pass fixed texts and numbers, which is why the expected bodies can be plain
// constants: url u, field f, word w, alternative a, date 1 and end date 2. Changing one here
// changes the expected text of the cases that use it.
const auto start_doc = [](docbundle_writer *w) { return start_doc_docbundle_writer(w, "u"); };
const auto end_doc = [](docbundle_writer *w) { return end_doc_docbundle_writer(w); };
const auto date = [](docbundle_writer *w) { return set_date_docbundle_writer(w, 1); };
const auto to_date = [](docbundle_writer *w) { return set_to_date_docbundle_writer(w, 2); };
const auto start_std = [](docbundle_writer *w) { return start_standard_field_docbundle_writer(w, "f"); };
const auto end_std = [](docbundle_writer *w) { return end_standard_field_docbundle_writer(w); };
const auto start_p = [](docbundle_writer *w) { return start_paragraph_docbundle_writer(w); };
const auto end_p = [](docbundle_writer *w) { return end_paragraph_docbundle_writer(w); };
const auto start_s = [](docbundle_writer *w) { return start_sentence_docbundle_writer(w); };
const auto end_s = [](docbundle_writer *w) { return end_sentence_docbundle_writer(w); };
const auto word = [](docbundle_writer *w) { return add_word_docbundle_writer(w, "w"); };
const auto alternative = [](docbundle_writer *w) { return add_alternative_word_docbundle_writer(w, "a"); };
const auto boolean = [](docbundle_writer *w) { return add_boolean_field_docbundle_writer(w, "b", "1"); };
const auto info = [](docbundle_writer *w) { return add_info_field_docbundle_writer(w, "i", "2"); };

// Each case runs its calls in turn, each accepted or refused as given; the file then holds
// exactly the accepted calls' lines.
TEST_F(DocBundle, CallsOutOfOrderAreRefused)
{
    const std::string doc_open = "\t<doc url=\"u\">\n", doc_close = "\t</doc>\n";
    const std::string date_line = "\t\t<date>1</date>\n", to_date_line = "\t\t<to-date>2</to-date>\n";
    // A std field without paragraphs still takes two lines.
    const std::string std_lines = "\t\t<std name=\"f\">\n\t\t</std>\n";
    // Between them the cases fix the writer's order rules. Within a document the date comes at
    // most once, then the end date at most once, and both before the first std field; closing that
    // field does not allow them again. Boolean and info fields may stand before, between or after
    // std fields. An alternative needs a word in the same sentence, so a new sentence starts
    // without one. A refused call must also leave the level unchanged: after a refused null url,
    // the next start of a document is accepted.
    const std::vector<OrderCase> cases = {
        {"a second date is refused, an end date after the date accepted",
         {step("doc", start_doc, 0), step("date", date, 0), step("date", date, -1), step("to-date", to_date, 0),
          step("to-date", to_date, -1), step("end doc", end_doc, 0)},
         doc_open + date_line + to_date_line + doc_close},
        {"a date after the end date is refused",
         {step("doc", start_doc, 0), step("to-date", to_date, 0), step("date", date, -1), step("end doc", end_doc, 0)},
         doc_open + to_date_line + doc_close},
        {"dates after a std field are refused",
         {step("doc", start_doc, 0), step("std", start_std, 0), step("date", date, -1), step("end std", end_std, 0),
          step("date", date, -1), step("to-date", to_date, -1), step("end doc", end_doc, 0)},
         doc_open + std_lines + doc_close},
        {"Boolean and info fields around std fields, not inside one",
         {step("doc", start_doc, 0), step("bool", boolean, 0), step("std", start_std, 0), step("bool", boolean, -1),
          step("info", info, -1), step("p", start_p, 0), step("info", info, -1), step("end p", end_p, 0),
          step("end std", end_std, 0), step("info", info, 0), step("std", start_std, 0), step("end std", end_std, 0),
          step("bool", boolean, 0), step("end doc", end_doc, 0)},
         doc_open + "\t\t<bool name=\"b\">1</bool>\n\t\t<std name=\"f\">\n\t\t\t<p>\n\t\t\t</p>\n\t\t</std>\n" +
             "\t\t<info name=\"i\">2</info>\n" + std_lines + "\t\t<bool name=\"b\">1</bool>\n" + doc_close},
        {"an alternative before the first word of a sentence is refused",
         {step("doc", start_doc, 0), step("std", start_std, 0), step("p", start_p, 0), step("s", start_s, 0),
          step("alternative", alternative, -1), step("word", word, 0), step("alternative", alternative, 0),
          step("word", word, 0), step("end s", end_s, 0), step("s", start_s, 0), step("alternative", alternative, -1),
          step("end s", end_s, 0), step("end p", end_p, 0), step("end std", end_std, 0), step("end doc", end_doc, 0)},
         doc_open + "\t\t<std name=\"f\">\n\t\t\t<p>\n\t\t\t\t<s><w>w</w> <a>a</a> <w>w</w></s>\n\t\t\t\t<s></s>\n" +
             "\t\t\t</p>\n\t\t</std>\n" + doc_close},
        {"each element only at its own level",
         {step("end doc outside", end_doc, -1), step("std outside", start_std, -1), step("bool outside", boolean, -1),
          step("date outside", date, -1), step("doc", start_doc, 0), step("doc inside doc", start_doc, -1),
          step("p in doc", start_p, -1), step("s in doc", start_s, -1), step("word in doc", word, -1),
          step("end std in doc", end_std, -1), step("std", start_std, 0), step("std in std", start_std, -1),
          step("end doc in std", end_doc, -1), step("s in std", start_s, -1), step("end p in std", end_p, -1),
          step("p", start_p, 0), step("word in p", word, -1), step("end std in p", end_std, -1), step("s", start_s, 0),
          step("p in s", start_p, -1), step("end p in s", end_p, -1), step("end s", end_s, 0),
          step("end s in p", end_s, -1), step("end p", end_p, 0), step("end std", end_std, 0),
          step("end doc", end_doc, 0)},
         doc_open + "\t\t<std name=\"f\">\n\t\t\t<p>\n\t\t\t\t<s></s>\n\t\t\t</p>\n\t\t</std>\n" + doc_close},
        {"null texts are refused",
         {step("doc null", [](docbundle_writer *w) { return start_doc_docbundle_writer(w, nullptr); }, -1),
          step("doc", start_doc, 0),
          step("std null", [](docbundle_writer *w) { return start_standard_field_docbundle_writer(w, nullptr); }, -1),
          step("bool null", [](docbundle_writer *w) { return add_boolean_field_docbundle_writer(w, "n", nullptr); }, -1),
          step("info null", [](docbundle_writer *w) { return add_info_field_docbundle_writer(w, nullptr, "v"); }, -1),
          step("std", start_std, 0), step("p", start_p, 0), step("s", start_s, 0),
          step("word null", [](docbundle_writer *w) { return add_word_docbundle_writer(w, nullptr); }, -1),
          step("word", word, 0),
          step("alternative null", [](docbundle_writer *w) { return add_alternative_word_docbundle_writer(w, nullptr); },
               -1),
          step("end s", end_s, 0), step("end p", end_p, 0), step("end std", end_std, 0), step("end doc", end_doc, 0)},
         doc_open + "\t\t<std name=\"f\">\n\t\t\t<p>\n\t\t\t\t<s><w>w</w></s>\n\t\t\t</p>\n\t\t</std>\n" + doc_close},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The steps run inside the callback, where the stream is open, and each result is checked
        // on its own, so one wrong answer does not hide the later ones.
        const std::string bytes = bundle_of([&](docbundle_writer *w) {
            for (const OrderStep &s : c.steps)
                EXPECT_EQ(s.run(w), s.result) << s.call;
        });
        // This catches a call that answers -1 but has already written part of its element, which
        // the result checks alone would miss.
        EXPECT_EQ(bytes, head + c.body + tail);
    }
}

TEST_F(DocBundle, WriterLifeCycle)
{
    // Without file every element call and the close are refused.
    EXPECT_EQ(start_doc(writer), -1);
    // Closing with nothing open is an error too, so the result of a close tells whether there was
    // a file to finish.
    EXPECT_EQ(close_file_docbundle_writer(writer), -1);
    EXPECT_EQ(start_doc_docbundle_writer(nullptr, "u"), -1);
    EXPECT_EQ(free_docbundle_writer(nullptr), -1);

    // The scratch directory starts without a subdirectory called missing, so the open below has no
    // place to create its file.
    qv_test::ScratchDir dir;
    EXPECT_EQ(open_file_docbundle_writer(writer, dir.at("missing/b.xml").c_str()), -1);
    // The failed open must leave no half-open state, since the next open on the same writer has to
    // succeed.
    EXPECT_EQ(writer->file, nullptr);
    const std::string path = dir.at("b.xml");
    ASSERT_EQ(open_file_docbundle_writer(writer, path.c_str()), 0);
    EXPECT_EQ(open_file_docbundle_writer(writer, path.c_str()), -1);   // one file at a time
    // Clearing and freeing are both refused while a file is open. After a refusal the writer must
    // be intact: the same pointer goes on to write a document.
    EXPECT_EQ(clear_docbundle_writer(writer), -1);
    EXPECT_EQ(free_docbundle_writer(writer), -1);
    ASSERT_EQ(start_doc(writer), 0);
    // The refused close leaves the document open and the file usable, as ending the document and
    // closing again both succeed. A caller can therefore recover from closing too early.
    EXPECT_EQ(close_file_docbundle_writer(writer), -1);   // inside an open document
    ASSERT_EQ(end_doc(writer), 0);
    ASSERT_EQ(close_file_docbundle_writer(writer), 0);
    // The file holds one complete document, so none of the refused calls in between left a trace
    // in it.
    EXPECT_EQ(qv_test::bytes_of_file(path), head + "\t<doc url=\"u\">\n\t</doc>\n" + tail);
    // Closing twice is refused, as the first close has already let go of the file.
    EXPECT_EQ(close_file_docbundle_writer(writer), -1);
    EXPECT_EQ(clear_docbundle_writer(writer), 0);

    // A closed writer opens another file; freeing it after closing succeeds (in TearDown).
    ASSERT_EQ(open_file_docbundle_writer(writer, path.c_str()), 0);
    ASSERT_EQ(close_file_docbundle_writer(writer), 0);
    // Opening the same path again replaces what it held: the document written before is gone, and
    // a bundle without documents is just the header and closing lines.
    EXPECT_EQ(qv_test::bytes_of_file(path), head + tail);
}

// The events of a file as one line each.
struct Events {
    // One flat list in the order of the calls, so a single comparison checks the kinds, the texts
    // and the order at once.
    std::vector<std::string> lines;
};
// The reader hands its user data back as a bare pointer. This is valid only if the pointer given
// to set_user_data_docbundle_reader was an Events that outlives the read.
Events *events_of(void *user) { return static_cast<Events *>(user); }
// The callbacks are lambdas without captures, so they cannot reach a test's variables and find
// their list through the user pointer alone. The user data must therefore be set as well before a
// read. Each kind of event has its own prefix, and an empty text leaves the prefix with its
// trailing blank, so an empty word is listed as "w ".
void set_every_callback(docbundle_reader *r)
{
    set_start_doc_callback_docbundle_reader(r, [](const char *t, void *u) { events_of(u)->lines.push_back(std::string("doc ") + t); });
    set_end_doc_callback_docbundle_reader(r, [](void *u) { events_of(u)->lines.push_back("/doc"); });
    set_date_callback_docbundle_reader(r, [](int64_t v, void *u) { events_of(u)->lines.push_back("date " + std::to_string(v)); });
    set_to_date_callback_docbundle_reader(r, [](int64_t v, void *u) { events_of(u)->lines.push_back("to " + std::to_string(v)); });
    set_start_standard_field_callback_docbundle_reader(r, [](const char *t, void *u) { events_of(u)->lines.push_back(std::string("std ") + t); });
    set_end_standard_field_callback_docbundle_reader(r, [](void *u) { events_of(u)->lines.push_back("/std"); });
    set_start_paragraph_callback_docbundle_reader(r, [](void *u) { events_of(u)->lines.push_back("p"); });
    set_end_paragraph_callback_docbundle_reader(r, [](void *u) { events_of(u)->lines.push_back("/p"); });
    set_start_sentence_callback_docbundle_reader(r, [](void *u) { events_of(u)->lines.push_back("s"); });
    set_end_sentence_callback_docbundle_reader(r, [](void *u) { events_of(u)->lines.push_back("/s"); });
    set_word_callback_docbundle_reader(r, [](const char *t, void *u) { events_of(u)->lines.push_back(std::string("w ") + t); });
    set_alternative_word_callback_docbundle_reader(r, [](const char *t, void *u) { events_of(u)->lines.push_back(std::string("a ") + t); });
    set_boolean_field_callback_docbundle_reader(r, [](const char *n, const char *v, void *u) {
        events_of(u)->lines.push_back(std::string("bool ") + n + "=" + v);
    });
    set_info_field_callback_docbundle_reader(r, [](const char *n, const char *v, void *u) {
        events_of(u)->lines.push_back(std::string("info ") + n + "=" + v);
    });
}

TEST_F(DocBundle, ReaderCallbacks)
{
    // The first document holds escaped characters, a negative date, an empty word, an empty info
    // value and a Boolean field without a name. The second has neither a url nor a name for its
    // std field. The same text is read from a file and from a string below.
    const std::string text = head +
                             "\t<doc url=\"a&amp;b\">\n\t\t<date>-7</date>\n\t\t<to-date>9</to-date>\n"
                             "\t\t<std name=\"f\">\n\t\t\t<p>\n\t\t\t\t<s><w>x&lt;</w> <a>y</a> <w></w> <w>z</w></s>\n"
                             "\t\t\t</p>\n\t\t</std>\n\t\t<bool name=\"b\">1</bool>\n\t\t<info name=\"i\"></info>\n"
                             "\t\t<bool>no name</bool>\n\t</doc>\n\t<doc>\n\t\t<std>\n\t\t</std>\n\t</doc>\n" +
                             tail;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("b.xml");
    // Binary mode keeps the line ends exactly as they are in the text on every platform.
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);

    Events all;
    set_every_callback(reader);
    set_user_data_docbundle_reader(reader, &all);
    ASSERT_EQ(read_file_docbundle_reader(reader, path.c_str()), 0);
    // Escapes arrive decoded and empty texts arrive as empty strings. An element lacking its
    // required attribute is not announced: the nameless Boolean field gives no event, and the
    // second document gives only its end events, /std and /doc. A callback for an end must
    // therefore not assume that its start was reported.
    EXPECT_EQ(all.lines, (std::vector<std::string>{"doc a&b", "date -7", "to 9", "std f", "p", "s", "w x<", "a y", "w ",
                                                   "w z", "/s", "/p", "/std", "bool b=1", "info i=", "/doc",
                                                   "/std", "/doc"}));

    // Only the word callback: every word and nothing else.
    Events words;
    // Clearing drops the callbacks set earlier; if they survived, dates, fields and sentence marks
    // would appear in the new list beside the words.
    ASSERT_EQ(clear_docbundle_reader(reader), 0);
    // This callback adds no prefix, so the expected list holds the bare words. The alternative y
    // is missing from it because alternatives have their own callback.
    set_word_callback_docbundle_reader(reader, [](const char *t, void *u) { events_of(u)->lines.push_back(t); });
    set_user_data_docbundle_reader(reader, &words);
    ASSERT_EQ(read_string_docbundle_reader(reader, text.c_str()), 0);
    EXPECT_EQ(words.lines, (std::vector<std::string>{"x<", "", "z"}));

    // Nothing set: the file is read and nothing is called.
    ASSERT_EQ(clear_docbundle_reader(reader), 0);
    // Callbacks are optional, and a read without them still answers 0.
    EXPECT_EQ(read_file_docbundle_reader(reader, path.c_str()), 0);

    Events failed;
    set_every_callback(reader);
    set_user_data_docbundle_reader(reader, &failed);
    // The text breaks off with three elements open, which makes the read fail. Events may already
    // have been delivered by then, so a caller has to look at the result before using what it
    // collected.
    EXPECT_EQ(read_string_docbundle_reader(reader, "<docbundle><doc url='u'><std name='f'>"), -1);
    EXPECT_EQ(read_file_docbundle_reader(reader, dir.at("missing.xml").c_str()), -1);
    EXPECT_EQ(read_file_docbundle_reader(reader, nullptr), -1);
    // A null reader is answered with -1 by the read, set, clear and free calls below.
    EXPECT_EQ(read_file_docbundle_reader(nullptr, path.c_str()), -1);
    EXPECT_EQ(set_word_callback_docbundle_reader(nullptr, nullptr), -1);
    EXPECT_EQ(set_user_data_docbundle_reader(nullptr, nullptr), -1);
    EXPECT_EQ(clear_docbundle_reader(nullptr), -1);
    EXPECT_EQ(free_docbundle_reader(nullptr), -1);
}

// A read that ran out of memory anywhere says so, whatever it had reported by then.
TEST_F(DocBundle, RefusedAllocationsFailTheRead)
{
    // Two documents, each with eight words and their alternatives, give the reader plenty of work
    // during which an allocation can be refused. Several texts contain & or <, so the decoding of
    // escapes is covered too.
    const std::string text = bundle_of([](docbundle_writer *w) {
        for (const char *url : {"a&b", "c"}) {
            start_doc_docbundle_writer(w, url);
            set_date_docbundle_writer(w, 3);
            start_standard_field_docbundle_writer(w, "f&");
            start_paragraph_docbundle_writer(w);
            start_sentence_docbundle_writer(w);
            for (int i = 0; i < 8; i++) {
                add_word_docbundle_writer(w, "w<");
                add_alternative_word_docbundle_writer(w, "a");
            }
            end_sentence_docbundle_writer(w);
            end_paragraph_docbundle_writer(w);
            end_standard_field_docbundle_writer(w);
            add_boolean_field_docbundle_writer(w, "b", "1&");
            end_doc_docbundle_writer(w);
        }
    });
    Events events;
    qv_test::ErrorRecorder errors;   // the XML reader's region reports its refusals as errors too
    // The first function makes one complete attempt and returns either a reader that has read the
    // whole text or null after releasing everything. The second frees the reader of a successful
    // attempt.
    qv_test::run_sampled_fault_loop(
        [&]() -> docbundle_reader * {
            docbundle_reader *r = init_docbundle_reader();
            if (r == nullptr)
                return nullptr;
            // The list is shared by the attempts, so the events of an earlier, broken one are
            // dropped first.
            events.lines.clear();
            set_every_callback(r);
            set_user_data_docbundle_reader(r, &events);
            if (read_string_docbundle_reader(r, text.c_str()) != 0) {
                // Null is the only sign of failure passed on, so nobody else could free this
                // reader afterwards.
                free_docbundle_reader(r);
                return nullptr;
            }
            return r;
        },
        [](docbundle_reader *r) { free_docbundle_reader(r); });
}

// ---------------------------------------------------------------- round trip

const char *const vocabulary[] = {"a", "word", "&", "<tag>", "\"q\"", "it's", "", "caf\xc3\xa9", "x&amp;y", " sp "};

// The vocabulary aims at texts that are easily damaged on the way: an empty one, characters that
// need escaping, a literal &amp; that must not be decoded twice, a letter of two bytes, and blanks
// at both ends that must not be trimmed.
std::string pick_text(std::mt19937 &random)
{
    // The distribution includes both its ends, hence the size less one: ten texts give the indexes
    // 0 to 9.
    return vocabulary[std::uniform_int_distribution<size_t>(0, std::size(vocabulary) - 1)(random)];
}

// A generated document: any mix of dates, fields, paragraphs, sentences, words and forms.
idoc *generated_doc(uint32_t seed)
{
    // The document depends on the seed alone, so a failure can be repeated by generating the same
    // number again with the same standard library.
    std::mt19937 random(seed);
    // Gives 0 to n - 1, so below(3) is 0, 1 or 2. n must not be 0, as n - 1 would wrap round to
    // the largest 32-bit value.
    auto below = [&random](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    idoc *doc = init_idoc();
    // The seed in the url keeps the documents distinct even when all their other texts coincide.
    set_url_idoc(doc, ("http://h/" + std::to_string(seed) + "?" + pick_text(random)).c_str());
    // About half of the documents get a date, drawn from the whole 32-bit range, and the end date
    // is decided separately, so one can occur without the other.
    if (below(2) == 0)
        set_date_idoc(doc, random());
    if (below(2) == 0)
        set_to_date_idoc(doc, random() % 100000000u);
    // In these loops the count is drawn once, when the loop starts, and then counted down. It may
    // be 0, so documents without fields, fields without paragraphs, paragraphs without sentences
    // and sentences without words all occur.
    for (uint32_t f = below(4); f > 0; f--) {
        istandardfield *field = add_istandardfield_idoc(doc, pick_text(random).c_str());
        for (uint32_t p = below(3); p > 0; p--) {
            iparagraph *paragraph = add_iparagraph_istandardfield(field);
            for (uint32_t s = below(3); s > 0; s--) {
                isentence *sentence = add_isentence_iparagraph(paragraph);
                for (uint32_t w = below(5); w > 0; w--) {
                    iword *word = add_iword_isentence(sentence, pick_text(random).c_str());
                    // One word in three gets a second draw of 0 to 2 alternatives, so about two
                    // words in nine have any.
                    for (uint32_t a = below(3) == 0 ? below(3) : 0; a > 0; a--)
                        add_ialternative_iword(word, pick_text(random).c_str());
                }
            }
        }
    }
    for (uint32_t b = below(3); b > 0; b--)
        add_ibooleanfield_idoc(doc, pick_text(random).c_str(), pick_text(random).c_str());
    for (uint32_t i = below(3); i > 0; i--)
        add_iinfofield_idoc(doc, pick_text(random).c_str(), pick_text(random).c_str());
    return doc;
}

// Walks the tree into writer calls, every one accepted; Boolean fields before the std fields
// and info fields after them.
bool write_doc(docbundle_writer *w, const idoc *doc)
{
    // Once a call is refused, ok stays false and the && keeps every later call from reaching the
    // writer, although the loops still walk the tree. The document is then left open in the
    // writer.
    bool ok = start_doc_docbundle_writer(w, get_url_idoc(doc)) == 0;
    // The dates have to come first, in this order, because the writer refuses a date after the end
    // date and either one after a std field.
    if (get_date_idoc(doc) != IDOC_NO_DATE)
        ok = ok && set_date_docbundle_writer(w, get_date_idoc(doc)) == 0;
    if (get_to_date_idoc(doc) != IDOC_NO_DATE)
        ok = ok && set_to_date_docbundle_writer(w, get_to_date_idoc(doc)) == 0;
    for (ibooleanfield *b = get_first_ibooleanfield_idoc(doc); b != nullptr; b = get_next_ibooleanfield(b))
        ok = ok && add_boolean_field_docbundle_writer(w, get_name_ibooleanfield(b), get_value_ibooleanfield(b)) == 0;
    // Each level is opened before its children are visited and closed after them, which is the
    // nesting the writer insists on.
    for (istandardfield *f = get_first_istandardfield_idoc(doc); f != nullptr; f = get_next_istandardfield(f)) {
        ok = ok && start_standard_field_docbundle_writer(w, get_name_istandardfield(f)) == 0;
        for (iparagraph *p = get_first_iparagraph_istandardfield(f); p != nullptr; p = get_next_iparagraph(p)) {
            ok = ok && start_paragraph_docbundle_writer(w) == 0;
            for (isentence *s = get_first_isentence_iparagraph(p); s != nullptr; s = get_next_in_iparagraph_isentence(s)) {
                ok = ok && start_sentence_docbundle_writer(w) == 0;
                for (iword *word = get_first_iword_isentence(s); word != nullptr; word = get_next_in_isentence_iword(word)) {
                    ok = ok && add_word_docbundle_writer(w, get_text_iword(word)) == 0;
                    // Alternatives directly follow their word, before the next word is added, as
                    // the writer ties them to the latest one.
                    for (ialternative *a = get_first_ialternative_iword(word); a != nullptr; a = get_next_ialternative(a))
                        ok = ok && add_alternative_word_docbundle_writer(w, get_text_ialternative(a)) == 0;
                }
                ok = ok && end_sentence_docbundle_writer(w) == 0;
            }
            ok = ok && end_paragraph_docbundle_writer(w) == 0;
        }
        ok = ok && end_standard_field_docbundle_writer(w) == 0;
    }
    for (iinfofield *i = get_first_iinfofield_idoc(doc); i != nullptr; i = get_next_iinfofield(i))
        ok = ok && add_info_field_docbundle_writer(w, get_name_iinfofield(i), get_value_iinfofield(i)) == 0;
    // The result covers the whole document, its closing call included.
    return ok && end_doc_docbundle_writer(w) == 0;
}

// Trees built again from the reader's callbacks.
struct Rebuilt {
    // The trees belong to the test, which frees them after the comparison.
    std::vector<idoc *> docs;
    // Valid only after a document has been started, since back() on an empty vector is undefined.
    // The start callback adds the document before any of its contents arrive.
    idoc *last() { return docs.back(); }
    // The field added last, which is the one the reader is currently inside.
    istandardfield *field() { return last()->last_std; }
};
Rebuilt *rebuilt_of(void *user) { return static_cast<Rebuilt *>(user); }
// No end callbacks are needed: the last pointers of the tree serve as the current position, and
// each new element goes under the parent added most recently. This relies on the reader reporting
// elements in file order.
void set_rebuilding_callbacks(docbundle_reader *r)
{
    set_start_doc_callback_docbundle_reader(r, [](const char *url, void *u) {
        rebuilt_of(u)->docs.push_back(init_idoc());
        set_url_idoc(rebuilt_of(u)->last(), url);
    });
    // The reader delivers 64-bit signed dates and the tree takes 32-bit unsigned ones. The trees
    // written here hold only values in that range, so the cast loses nothing.
    set_date_callback_docbundle_reader(r, [](int64_t v, void *u) { set_date_idoc(rebuilt_of(u)->last(), static_cast<uint32_t>(v)); });
    set_to_date_callback_docbundle_reader(r, [](int64_t v, void *u) { set_to_date_idoc(rebuilt_of(u)->last(), static_cast<uint32_t>(v)); });
    set_start_standard_field_callback_docbundle_reader(r, [](const char *name, void *u) { add_istandardfield_idoc(rebuilt_of(u)->last(), name); });
    set_start_paragraph_callback_docbundle_reader(r, [](void *u) { add_iparagraph_istandardfield(rebuilt_of(u)->field()); });
    set_start_sentence_callback_docbundle_reader(r, [](void *u) { add_isentence_iparagraph(rebuilt_of(u)->field()->last); });
    set_word_callback_docbundle_reader(r, [](const char *t, void *u) { add_iword_isentence(rebuilt_of(u)->field()->last->last, t); });
    // From the current field the three steps lead to its last paragraph, that paragraph's last
    // sentence and that sentence's last word.
    set_alternative_word_callback_docbundle_reader(r, [](const char *t, void *u) {
        add_ialternative_iword(rebuilt_of(u)->field()->last->last->last, t);
    });
    set_boolean_field_callback_docbundle_reader(r, [](const char *n, const char *v, void *u) { add_ibooleanfield_idoc(rebuilt_of(u)->last(), n, v); });
    set_info_field_callback_docbundle_reader(r, [](const char *n, const char *v, void *u) { add_iinfofield_idoc(rebuilt_of(u)->last(), n, v); });
}

TEST_F(DocBundle, GeneratedDocumentsReadBackAsEqualTrees)
{
    std::vector<idoc *> docs;
    for (uint32_t seed = 1; seed <= 60; seed++)
        docs.push_back(generated_doc(seed));
    qv_test::ScratchDir dir;
    const std::string path = dir.at("bundle.xml");
    ASSERT_EQ(open_file_docbundle_writer(writer, path.c_str()), 0);
    // All documents go into one bundle, so this also checks that nothing carries over from one to
    // the next, such as a date already set.
    for (const idoc *doc : docs)
        ASSERT_TRUE(write_doc(writer, doc));
    ASSERT_EQ(close_file_docbundle_writer(writer), 0);

    Rebuilt rebuilt;
    set_rebuilding_callbacks(reader);
    set_user_data_docbundle_reader(reader, &rebuilt);
    ASSERT_EQ(read_file_docbundle_reader(reader, path.c_str()), 0);
    // Checked before the loop, which uses the same index for both lists.
    ASSERT_EQ(rebuilt.docs.size(), docs.size());
    d_string *expected = init_d_string(256);
    d_string *got = init_d_string(256);
    // The trees are compared through their saved texts. The number in the trace starts at 1 and
    // equals the seed, so "document 7" is generated_doc(7).
    for (size_t i = 0; i < docs.size(); i++) {
        SCOPED_TRACE("document " + std::to_string(i + 1));
        ASSERT_EQ(save_to_string_idoc(docs[i], expected), 0);
        ASSERT_EQ(save_to_string_idoc(rebuilt.docs[i], got), 0);
        EXPECT_STREQ(get_buff_d_string(got), get_buff_d_string(expected));
    }
    free_d_string(expected);
    free_d_string(got);
    // The written trees and the rebuilt ones are separate objects, and both sets are freed here.
    for (idoc *doc : docs)
        free_idoc(doc);
    for (idoc *doc : rebuilt.docs)
        free_idoc(doc);
}

TEST_F(DocBundle, WriterReportsRefusedWrites)
{
    std::vector<idoc *> docs;
    for (uint32_t seed = 1; seed <= 4; seed++)
        docs.push_back(generated_doc(seed));
    // One complete attempt with the fixture's writer, given whether its opening succeeded. It is
    // true only if every call and the close succeeded, so a refused write must show up in at least
    // one result. The close counts because buffered output may reach the stream or disk only then.
    auto write_all = [&](bool opened) {
        bool ok = opened;
        for (const idoc *doc : docs)
            ok = ok && write_doc(writer, doc);
        // A writer whose stream failed closes inside a document too, so it can be freed.
        const int closed = close_file_docbundle_writer(writer);
        // The file must be let go whatever the outcome, as the next attempt opens the same writer
        // again.
        EXPECT_EQ(writer->file, nullptr);
        return closed == 0 && ok;
    };
    const std::string streamed = qv_test::run_write_failure_loop(
        [&](FILE *file) { return write_all(open_stream_docbundle_writer(writer, file) == 0); });
    // Searching backwards from position 0 can match only at the very start, so this says that the
    // text begins with the header lines.
    EXPECT_EQ(streamed.rfind(head, 0), 0u);
    // Writing by path must give the same bytes as writing to a stream.
    EXPECT_EQ(qv_test::run_save_failure_loop(
                  [&](const std::string &path) { return write_all(open_file_docbundle_writer(writer, path.c_str()) == 0); }),
              streamed);
    for (idoc *doc : docs)
        free_idoc(doc);
}

}   // namespace
