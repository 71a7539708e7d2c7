// Tests of the event reader: the events and their order for each kind of content, the
// declaration's values, failures, the listener record, and numbers under any locale.
#include "qvltk/ty_nxml_sax.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <utility>

#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tests/nxml_test_support.h"
#include "qvltk/ty.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"

namespace {

// The length bounds the copy, so the text needs no terminator of its own, and the quotes make
// leading or trailing blanks visible in a failed comparison.
std::string quoted(const char *text, uint32_t length) { return "'" + std::string(text, length) + "'"; }

// Every event as one line of the log held by the user data.
void on_begin_doc(int standalone, int encoding, void *user, double version)
{
    char number[32];
    // Six significant digits in %g style drop trailing zeros, so version 1.0 logs as "1" and 1.25
    // as "1.25". std::to_string would log "1.000000" and would follow the C locale, which the
    // locale test below forbids.
    c_format_g(number, sizeof number, version, 6);
    *static_cast<std::string *>(user) += "doc(" + std::to_string(standalone) + "," + std::to_string(encoding) + "," +
                                         number + ") ";
}
// The one entry without a trailing blank: a finished parse therefore reads "enddoc=1" in the
// expected texts, while a failed one ends in a blank and then "=0".
void on_end_doc(void *user) { *static_cast<std::string *>(user) += "enddoc"; }
// nb counts pairs, not strings: names stand at even indexes and values right after them. For <a
// x='1' y=""/> nb is 2, the list is x, 1, y and an empty text, and the log gets "<a x=1 y=> ".
void on_begin_elt(const char *name, d_strings *attributes, uint32_t nb, void *user)
{
    std::string &log = *static_cast<std::string *>(user);
    log += std::string("<") + name;
    // Borrowed texts, no allocation of ours: the listener also runs under refused allocations.
    for (uint32_t i = 0; i < nb; i++)
        log += std::string(" ") + get_at_d_strings(nullptr, attributes, 2 * i) + "=" +
               get_at_d_strings(nullptr, attributes, 2 * i + 1);
    log += "> ";
}
void on_end_elt(const char *name, void *user) { *static_cast<std::string *>(user) += std::string("</") + name + "> "; }
void on_chars(const char *text, uint32_t length, void *user)
{
    *static_cast<std::string *>(user) += "chars" + quoted(text, length) + " ";
}
void on_cdata(const char *text, uint32_t length, void *user)
{
    *static_cast<std::string *>(user) += "cdata" + quoted(text, length) + " ";
}

// Tests in this fixture run with the library's repository in place, which the grammar reload test
// below relies on. NxmlSaxPrivate stays outside the fixture because it needs the opposite.
class NxmlSax : public nxml_test::RepositoryTest {
  protected:
    void SetUp() override
    {
        engine = init_nxml_engine();
        // The slots are positional, and several of them share a signature, such as on_chars and
        // on_cdata. Swapping those two would still compile and only show up as wrong words in the
        // log.
        listener = construct_nxml_sax_listener(nullptr, nullptr, on_begin_doc, on_end_doc, on_begin_elt, on_end_elt,
                                               on_chars, on_cdata);
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(listener, nullptr);
    }
    void TearDown() override
    {
        rm_nxml_sax_listener(listener, 0);
        rm_nxml_engine(engine, 0);
    }
    // The log of events, then "=1" or "=0" for the parse's result.
    std::string events(const char *text)
    {
        std::string log;
        // The address of the local log travels through the parse as user data and reaches each
        // callback, so the log only has to live until this call returns.
        const int result = parse_doc_nxml_sax(text, listener, engine, &log);
        return log + "=" + std::to_string(result);
    }
    nxml_engine *engine = nullptr;
    nxml_sax_listener *listener = nullptr;
};

// what names the row in a failure trace, and want is the log followed by "=" and the parse's
// result, exactly as events() builds it.
struct SaxCase {
    const char *what;
    const char *text;
    const char *want;
};

// The rows also feed the reload test at the end of the file, so a row added here checks the
// reloaded grammar too. In <e>a<b/>c</e> the first run of text, a, comes after the children and
// just before </e>, while c comes in its place behind b.
const SaxCase kSaxCases[] = {
    {"an empty-element tag", "<a x='1' y=\"\"/>", "doc(1,85,1) <a x=1 y=> </a> enddoc=1"},
    {"no declaration gives the defaults", "<a></a>", "doc(1,85,1) <a> </a> enddoc=1"},
    {"declared encoding, standalone and version",
     "<?xml version=\"1.1\" encoding=\"iso-8859-1\" standalone=\"no\"?><a/>", "doc(0,3,1.1) <a> </a> enddoc=1"},
    {"standalone yes", "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><a/>",
     "doc(1,85,1) <a> </a> enddoc=1"},
    {"repeated attribute names are all delivered", "<a x='1' x='2'/>", "doc(1,85,1) <a x=1 x=2> </a> enddoc=1"},
    {"a mismatched end tag is reported with its own name", "<a></b>", "doc(1,85,1) <a> </b> enddoc=1"},
    {"CDATA x]]y", "<a><![CDATA[x]]y]]></a>", "doc(1,85,1) <a> cdata'x' cdata']]' cdata'y' </a> enddoc=1"},
    {"CDATA x] and a lone bracket", "<a><![CDATA[x]]]></a>", "doc(1,85,1) <a> cdata'x' cdata']' </a> enddoc=1"},
    {"CDATA ]x", "<a><![CDATA[]x]]></a>", "doc(1,85,1) <a> cdata']' cdata'x' </a> enddoc=1"},
    {"an empty CDATA section sends nothing", "<a><![CDATA[]]></a>", "doc(1,85,1) <a> </a> enddoc=1"},
    {"references stay inside the character data", "<a>x&amp;y&#65;</a>",
     "doc(1,85,1) <a> chars'x&amp;y&#65;' </a> enddoc=1"},
    {"text a, child b, text c", "<e>a<b/>c</e>", "doc(1,85,1) <e> <b> </b> chars'c' chars'a' </e> enddoc=1"},
    {"text after children in order, the first run last",
     "<e>a<b>in</b>c<![CDATA[d]]>f</e>",
     "doc(1,85,1) <e> <b> chars'in' </b> chars'c' cdata'd' chars'f' chars'a' </e> enddoc=1"},
    // The end of b waits for a token that may follow it in a's content: the end of the text
    // is refused first.
    {"a failed parse keeps its events and sends no end", "<a><b>x</b>", "doc(1,85,1) <a> <b> chars'x' =0"},
    {"a lexical error before any element", "x<a/>", "=0"},
};

TEST_F(NxmlSax, EventsArriveInTheirOrder)
{
    // One engine and one listener serve all the rows, so a parse that left state behind would
    // spoil the row after it.
    for (const SaxCase &c : kSaxCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(events(c.text), c.want);
    }
}

TEST_F(NxmlSax, ErrorsReadThroughTheEngine)
{
    // The log has no "</a>": the end of the root is only settled once the next token is seen, and
    // <b/> cannot follow a root, so the parse fails before that event is sent.
    EXPECT_EQ(events("<a x='1'>t</a><b/>"), "doc(1,85,1) <a x=1> chars't' =0");
    d_string *message = init_d_string(10);
    ASSERT_EQ(get_parse_error_message_nxml(message, engine), 1);
    // The quoted rest begins at the refused token, not at the element whose end was still pending.
    EXPECT_STREQ(get_buff_d_string(message),
                 "Grammar parse error:\n\nCannot find a grammar rule to apply.  Current string:\n<b/>");
    free_d_string(message);
}

// A listener with one slot set; the others drop their events.
TEST_F(NxmlSax, EmptySlotsDropTheirEvents)
{
    nxml_sax_listener *only_ends = init_nxml_sax_listener();
    ASSERT_NE(only_ends, nullptr);
    set_endEltFunc_nxml_sax_listener(only_ends, on_end_elt);
    std::string log;
    // The ends arrive inner element first, although nothing was logged for the begins, the text or
    // the CDATA section.
    EXPECT_EQ(parse_doc_nxml_sax("<a x='1'>t<b/><![CDATA[c]]></a>", only_ends, engine, &log), 1);
    EXPECT_EQ(log, "</b> </a> ");
    // The parse stores its user argument in the listener, and it is still there after the parse
    // returns. A listener used again thus holds the pointer of its last parse.
    EXPECT_EQ(only_ends->user, &log);
    rm_nxml_sax_listener(only_ends, 0);
    // A null listener is accepted: the text is still checked and gives 1, but nobody hears the
    // events.
    EXPECT_EQ(parse_doc_nxml_sax("<a/>", nullptr, engine, nullptr), 1);
}

struct ListenerCalls {
    std::string log;
};

TEST(NxmlSaxListener, ClearAndRemoveCallTheirSlots)
{
    // The slots take plain function pointers, so the lambdas below cannot capture a local; a
    // static is reachable from them. It outlives the test body, hence the clear before use when
    // the test is repeated in one process.
    static ListenerCalls calls;
    calls.log.clear();
    nxml_sax_listener *listener = init_nxml_sax_listener();
    ASSERT_NE(listener, nullptr);
    int a = 1, b = 2;
    clear_nxml_sax_listener(listener, &a, nullptr, nullptr, nullptr, nullptr);   // no slot: nothing
    // The listener's user data comes first, then the five caller's arguments. With user at b, x at
    // a, y at b and the last one null, the entry reads 2, 1, 2, 0, that is "clear 2120 ".
    set_clearFunc_nxml_sax_listener(listener, [](void *user, void *x, void *y, void *, void *, void *e) {
        calls.log += "clear " + std::to_string(*static_cast<int *>(user)) + std::to_string(*static_cast<int *>(x)) +
                     std::to_string(*static_cast<int *>(y)) + (e == nullptr ? "0" : "1") + " ";
    });
    set_rmFunc_nxml_sax_listener(listener,
                                 [](nxml_sax_listener *, int32_t owner) { calls.log += "rm " + std::to_string(owner); });
    // No parse has run on this listener, so the user data is set by hand; the clear slot
    // dereferences it.
    listener->user = &b;
    clear_nxml_sax_listener(listener, &a, &b, nullptr, nullptr, nullptr);
    // A clear on a null listener calls nothing, which is why the expected log holds a single
    // clear.
    clear_nxml_sax_listener(nullptr, &a, &b, nullptr, nullptr, nullptr);
    // The owner argument reaches the slot unchanged, so 7 shows up in the log as "rm 7".
    rm_nxml_sax_listener(listener, 7);
    EXPECT_EQ(calls.log, "clear 2120 rm 7");
    rm_nxml_sax_listener(nullptr, 0);
}

TEST(NxmlSaxAttributes, TheFirstPairOfANameAnswers)
{
    d_strings *list = init_d_strings(10);
    // Six strings make three pairs: x=1, y with an empty value, and x=2. The repeated x checks
    // which pair answers.
    for (const char *s : {"x", "1", "y", "", "x", "2"})
        d_strings_add_str(list, s);
    d_string *out = init_d_string(10);
    ASSERT_EQ(get_attribute_value_nxml_sax(list, 3, "x", out), 1);
    EXPECT_STREQ(get_buff_d_string(out), "1");
    // The result tells an empty value from a missing name: y gives 1 and overwrites the earlier
    // "1" with an empty text, while z gives 0.
    ASSERT_EQ(get_attribute_value_nxml_sax(list, 3, "y", out), 1);
    EXPECT_STREQ(get_buff_d_string(out), "");
    EXPECT_EQ(get_attribute_value_nxml_sax(list, 3, "z", out), 0);
    EXPECT_EQ(get_attribute_value_nxml_sax(list, 1, "y", out), 0);   // only the pairs counted
    free_d_string(out);
    rm_d_strings(list, 0);
}

TEST_F(NxmlSax, VersionNumbersReadTheSameUnderACommaDecimalLocale)
{
    // Copied into a string because a later setlocale call may overwrite the storage behind the
    // returned pointer.
    const std::string before = setlocale(LC_NUMERIC, nullptr);
    // The locale must be installed on the machine, or the test stops here. A refused setlocale
    // changes nothing, so there is nothing to restore on that path.
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // With a comma as decimal sign, strtod would stop at the point and read 1, and printf would
    // write "1,25". Either slip in reading or logging would change this text.
    const std::string under_comma = events("<?xml version='1.25'?><a/>");
    // The locale belongs to the whole process, so it is put back before the checks and cannot leak
    // into other tests.
    setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(under_comma, "doc(1,85,1.25) <a> </a> enddoc=1");
    EXPECT_EQ(events("<?xml version='1.25'?><a/>"), under_comma);
}

TEST_F(NxmlSax, FilesAreReadWholeAndUnreadableOnesGiveZero)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/d.xml";
    // The newline after the root is accepted and sends no event, as the expected log shows.
    ASSERT_TRUE(nxml_test::write_file(path, "<a>x</a>\n"));
    std::string log;
    EXPECT_EQ(parse_doc_from_file_nxml_sax(path.c_str(), listener, engine, &log), 1);
    EXPECT_EQ(log, "doc(1,85,1) <a> chars'x' </a> enddoc");
    EXPECT_EQ(parse_doc_from_file_nxml_sax((dir.path() + "/none.xml").c_str(), listener, engine, &log), 0);
}

// Without any repository the event grammar is built for the parse and released after it.
TEST(NxmlSaxPrivate, ParsesWithoutARepository)
{
    // A precondition: a repository left by another test would supply its grammar, and the private
    // path would not be tried.
    ASSERT_EQ(get_nxml_repository(), nullptr);
    nxml_engine *engine = init_nxml_engine();
    nxml_sax_listener *listener =
        construct_nxml_sax_listener(nullptr, nullptr, nullptr, nullptr, on_begin_elt, on_end_elt, on_chars, on_cdata);
    std::string log;
    EXPECT_EQ(parse_doc_nxml_sax("<e>a<b/>c</e>", listener, engine, &log), 1);
    EXPECT_EQ(log, "<e> <b> </b> chars'c' chars'a' </e> ");
    rm_nxml_sax_listener(listener, 0);
    rm_nxml_engine(engine, 0);
    // The parse must not install the grammar it built as a repository for later callers.
    EXPECT_EQ(get_nxml_repository(), nullptr);
}

}   // namespace

namespace {

// Each allocation of an event parse refused in turn: the parse fails after one memory
// report and leaks nothing; the run that refuses none sends every event.
TEST_F(NxmlSax, RefusedAllocationsFailTheParseCleanly)
{
    const char text[] = "<?xml version='1.0'?><r a='1' b='2'>x<s k='v'/><![CDATA[p]]q]]>y</r>";
    // Computed before any allocation is refused, so it is the complete log to compare with.
    const std::string want = events(text);
    qv_test::ErrorRecorder errors;   // the region reports its refusals as errors too
    qv_test::run_sampled_fault_loop(
        [&]() -> std::string * {
            auto *log = new std::string;
            nxml_engine *e = init_nxml_engine();
            nxml_sax_listener *l = construct_nxml_sax_listener(nullptr, nullptr, on_begin_doc, on_end_doc,
                                                               on_begin_elt, on_end_elt, on_chars, on_cdata);
            const int ok = e != nullptr && l != nullptr && parse_doc_nxml_sax(text, l, e, log) == 1;
            // Removal runs on both paths, also when one of the two objects could not be made, so
            // both removers have to accept null.
            rm_nxml_sax_listener(l, 0);
            rm_nxml_engine(e, 0);
            if (!ok) {
                delete log;
                // Null tells the loop that this run failed; the partial log is deleted first so
                // that it does not count as a leak.
                return nullptr;
            }
            return log;
        },
        [&](std::string *log) {
            // The log handed over here is owned by this function. "=1" is added because want came
            // from events(), which appends the result.
            EXPECT_EQ(*log + "=1", want);
            delete log;
        });
}

}   // namespace

namespace {

// A file with a NUL byte is refused before any event: the events would stop at the NUL.
TEST_F(NxmlSax, AFileHoldingANulByteIsRefused)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/nul.xml";
    const char text[] = "<a>x\0y</a>";
    // The explicit length keeps the bytes behind the NUL: sizeof is 11 with the terminator, so 10
    // bytes are written. A string made from the pointer alone would hold just "<a>x".
    ASSERT_TRUE(nxml_test::write_file(path, std::string(text, sizeof text - 1)));
    std::string log;
    EXPECT_EQ(parse_doc_from_file_nxml_sax(path.c_str(), listener, engine, &log), 0);
    // Not even the document's begin is sent, so the refusal comes before parsing starts.
    EXPECT_EQ(log, "");
}

// The repository's two grammars written to a stream and read back carry their action names
// only: bound again, they read every text as the compiled ones do.
TEST_F(NxmlSax, GrammarsWrittenAndReloadedReadTheSame)
{
    static const char *const kTexts[] = {
        "<?xml version='1.0' encoding='UTF-8'?><r a='1'>x<b k='v'>y</b><![CDATA[p]]q]]]><c/>z&amp;</r>",
        "<a><![CDATA[]]]]></a>", "<a></b>", "x<a/>", "<a/><b/>",
    };
    nxml_repository *repository = get_nxml_repository();
    ASSERT_NE(repository, nullptr);
    nxml_doc *doc = init_nxml_doc();
    ASSERT_NE(doc, nullptr);
    // Covers both grammars: parsed() builds a tree and events() sends events. Failing texts are
    // included, so refusals have to agree as well as successes.
    auto read_all = [&]() {
        std::string out;
        for (const char *text : kTexts)
            out += nxml_test::parsed(text, engine, doc) + "\n";
        for (const SaxCase &c : kSaxCases)
            out += events(c.text) + "\n";
        return out;
    };
    const std::string compiled = read_all();
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    // The stream holds the grammars one after the other without a label here, so the reads below
    // must follow the same order, tree first.
    ASSERT_EQ(write_ty(stream, repository->tree_grammar), 1);
    ASSERT_EQ(write_ty(stream, repository->sax_grammar), 1);
    // Besides going back to the start, a repositioning call is required by C between writing and
    // reading on the same stream.
    rewind(stream);
    ty *tree = read_ty(stream);
    ty *sax = read_ty(stream);
    p_fclose(stream);   // the grammars' alphabets registered the stream for cookies
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(sax, nullptr);
    EXPECT_EQ(set_ty_nxml_callbacks(tree), 1);
    EXPECT_EQ(set_ty_nxml_sax_callbacks(sax), 1);
    // After the swaps the repository uses the reloaded grammars, and the locals keep the compiled
    // ones alive.
    std::swap(repository->tree_grammar, tree);
    std::swap(repository->sax_grammar, sax);
    EXPECT_EQ(read_all(), compiled);
    // Swapping back before removal matters: rm_ty must free the reloaded pair, not the pair the
    // repository owns. The check between the swaps is an EXPECT, so a mismatch cannot skip this
    // step.
    std::swap(repository->tree_grammar, tree);
    std::swap(repository->sax_grammar, sax);
    rm_ty(tree, 0);
    rm_ty(sax, 0);
    rm_nxml_doc(doc, 0);
}

}   // namespace
