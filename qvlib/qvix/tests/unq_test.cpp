// Duplicate detection through an index server, without an index: phrase drawing, the
// stored signature text, segment names and choice, the search's failure statuses and paging
// against a scripted query server, and the builder-server commands' bytes and statuses
// against a recording one.
#include "qvix/client/unq_context.h"
#include "qvix/client/unq_commands.h"
#include "qvix/client/unq_search.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvcl/near_dup.h"
#include "qvix/client/rux_client_handle.h"
#include "qvix/tests/fake_query_server.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

// The sink below is a lambda that captures nothing, so the collected text has to be reachable
// without an object; a function-local static gives every capture the same string.
std::string &diagnostics()
{
    static std::string text;
    return text;
}

// Collects what the library reports while it lives.
struct DiagCapture {
    DiagCapture()
    {
        // Emptied before the sink goes in, so a capture made inside a loop starts from nothing and
        // its text can be compared exactly.
        diagnostics().clear();
        set_qv_diag_sink([](uint32_t, const char *text, size_t length) { diagnostics().append(text, length); });
    }
    // Sets the sink to null instead of restoring an earlier one, so captures must not overlap: the
    // first to end would also stop the other from collecting.
    ~DiagCapture() { set_qv_diag_sink(nullptr); }
};

// Ties the context to a scope, so it is released even when an ASSERT leaves the test early.
struct Context {
    unq_context *c = init_unq_context();
    ~Context() { rm_unq_context(c); }
};

// A signature of the words, with atoms and, when given, the word positions atoms start at.
struct Sig {
    dupdoc_signature *sig;
    Sig(const std::vector<std::string> &words, uint32_t atoms, const std::vector<int32_t> &positions = {})
        : sig(init_dupdoc_signature("doc", nullptr, 1))
    {
        sig->units = init_d_strings(16);
        for (const std::string &w : words)
            d_strings_add_str(sig->units, w.c_str());
        sig->nb_units = static_cast<uint32_t>(words.size());
        // Atoms are simply the numbers 1 to the count asked for, so Sig(numbered(20), 6) holds 1,
        // 2, 3, 4, 5, 6. The search tests write the same numbers into their scripted documents to
        // get a known overlap.
        for (uint32_t a = 0; a < atoms; a++)
            add_atom_to_dupdoc_signature_sorted(sig, a + 1, 1, 1.0f);
        for (size_t i = 0; i < positions.size(); i++)
            set_at_dl_tab(sig->unit_positions, static_cast<uint32_t>(i), positions[i]);
        // Independent of the number of atoms: a case may have 30 atoms and five positions. With
        // none given it is 0, and phrases are then drawn from the words themselves.
        sig->nb_unit_positions = static_cast<uint32_t>(positions.size());
    }
    ~Sig() { rm_dupdoc_signature(sig); }
};

// Each word carries its own index, w0 to w(n-1), so a test can read from a phrase's first word
// where in the document the phrase starts.
std::vector<std::string> numbered(uint32_t n)
{
    std::vector<std::string> words;
    for (uint32_t i = 0; i < n; i++)
        words.push_back("w" + std::to_string(i));
    return words;
}

// The table pins both sides of a step: with 5 atoms, 14 words give 2 phrases and 15 give 4. A
// single atom gives one phrase whether the document has 3 words or 5000.
TEST(UnqPhrases, CountFollowsWordsAndAtoms)
{
    struct Case {
        uint32_t words, atoms, phrases;
    } cases[] = {{10, 5, 2}, {14, 5, 2}, {15, 5, 4}, {2000, 9, 4}, {2001, 9, 4},
                 {5000, 40, 10}, {100000, 400, 150}, {5000, 1, 1}, {3, 1, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(get_nb_phrases_unq(c.words, c.atoms), c.phrases) << c.words << " words, " << c.atoms << " atoms";
}

TEST(UnqPhrases, DrawingEdgeCases)
{
    // A phrase has one word more than the atom size. With size 3 and three words no full phrase of
    // four fits, so the whole text is taken; with size 2 and three words there is exactly one
    // place to start.
    struct Case {
        const char *what;
        std::vector<std::string> words;
        int32_t n;
        uint32_t atoms;
        std::vector<int32_t> positions;
        std::string text;   // the only text the draw can give
    } cases[] = {
        {"as many words as the atom size: no draw, every word", {"a", "b", "c"}, 3, 2, {}, "\"a b c\""},
        {"fewer words than the atom size", {"a", "b"}, 3, 2, {}, "\"a b\""},
        {"one position: one phrase, not a loop of redraws", {"a", "b", "c"}, 2, 2, {}, "\"a b c\""},
        {"the last atom's phrase ends at the last word", {"a", "b", "c", "d", "e"}, 2, 4, {3}, "\"d e\""},
        {"quotes and carets are blanks, the rest kept", {"+x", "a\"b", "{c}", "-d*", "e^\\"}, 4, 1, {}, "\"+x a b {c} -d* e \\\""},
        {"no words", {}, 2, 3, {}, ""},
        {"a negative atom size", {"a", "b"}, -1, 2, {}, ""},
    };
    for (const Case &c : cases) {
        Context ctx;
        ctx.c->atom_size = c.n;
        Sig s(c.words, c.atoms, c.positions);
        // Kept across the seeds on purpose of the check: the comparison is exact, so a draw that
        // appended to the string instead of replacing it would fail at the second seed.
        std::string text;
        // Every case has a single possible text, so the result must not depend on the seed.
        for (uint64_t seed = 0; seed < 20; seed++) {
            set_random_seed_unq_context(ctx.c, seed);
            draw_phrases_unq(ctx.c, s.sig, text);
            EXPECT_EQ(text, c.text) << c.what << ", seed " << seed;
        }
    }
}

// Phrases drawn from the words or from the atoms' starts are always n + 1 consecutive words
// of the document, and no phrase repeats the one before it.
TEST(UnqPhrases, EveryPhraseIsARunOfTheDocumentsWords)
{
    // With an atom size of 2 a phrase takes three words, so 37 is the last start that fits in 40
    // words: w37 w38 w39. It is also the last position in the second case.
    const std::vector<std::string> words = numbered(40);
    struct Case {
        uint32_t atoms;
        std::vector<int32_t> positions;
    } cases[] = {{5, {}}, {30, {0, 5, 10, 20, 37}}, {30, {}}};
    for (const Case &c : cases) {
        Context ctx;
        ctx.c->atom_size = 2;
        Sig s(words, c.atoms, c.positions);
        for (uint64_t seed = 1; seed < 30; seed++) {
            set_random_seed_unq_context(ctx.c, seed);
            std::string text;
            // All three cases give four phrases: neither going from 5 atoms to 30 nor supplying
            // positions changes the count for 40 words.
            ASSERT_EQ(draw_phrases_unq(ctx.c, s.sig, text), 4u);
            std::vector<int> starts;
            // Looks for a quote directly followed by w, which only an opening quote has. The
            // search resumes after the closing quote, so each phrase is visited once.
            for (size_t at = 0; (at = text.find("\"w", at)) != std::string::npos;) {
                const int first = std::stoi(text.substr(at + 2));
                const size_t end = text.find('"', at + 1);
                const std::string expected = "\"w" + std::to_string(first) + " w" + std::to_string(first + 1) + " w" +
                                             std::to_string(first + 2) + "\"";
                EXPECT_EQ(text.substr(at, end - at + 1), expected);
                if (!c.positions.empty()) {
                    EXPECT_NE(std::find(c.positions.begin(), c.positions.end(), first), c.positions.end());
                }
                starts.push_back(first);
                at = end + 1;
            }
            ASSERT_EQ(starts.size(), 4u);
            // Only neighbours have to differ. A start may come back later, as in 5, 20, 5, 10.
            for (size_t k = 1; k < starts.size(); k++)
                EXPECT_NE(starts[k], starts[k - 1]);
        }
    }
}

// The search puts this text inside BLNCONSTR={...}, so besides the quote and the backslash a
// closing brace must be escaped too, or it would end the constraint early. An opening brace is
// left as it is.
TEST(UnqPhrases, IdConstraintEscapesBackslashesAndQuotes)
{
    std::string constraint;
    id_constraint_unq("a\\b", constraint);
    EXPECT_EQ(constraint, "(NOT,_id=\"a\\\\b\")");
    id_constraint_unq("x\")} QUERY={y", constraint);
    EXPECT_EQ(constraint, "(NOT,_id=\"x\\\")\\} QUERY={y\")");
}

// The number goes in front of the last six characters, the length of ".index", whatever they are:
// "abcdef" becomes "_12abcdef". A shorter name such as "/a/b" gets it at the end, and segment 0
// keeps the plain prefix.
TEST(UnqSegments, NamesKeepTheLastSixCharacters)
{
    std::string name;
    get_index_name(2, "/data/unique.index", name);
    EXPECT_EQ(name, "/data/unique_2.index");
    get_index_name(0, "/data/unique.index", name);
    EXPECT_EQ(name, "/data/unique.index");
    get_index_name(12, "abcdef", name);
    EXPECT_EQ(name, "_12abcdef");
    get_index_name(3, "/a/b", name);
    EXPECT_EQ(name, "/a/b_3");
}

void write_file(const std::string &path, size_t bytes)
{
    // The temporary stream is closed at the end of the statement, so the size on disk is right for
    // the next call. Opening truncates, which lets a later call shrink a file or empty it with 0
    // bytes.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// The steps depend on each other: the context remembers the segment chosen by one call and the
// next call starts from it, while the files keep the sizes left by earlier writes.
TEST(UnqSegments, AFullSegmentMovesNewDocumentsToTheFirstHalfEmptyOne)
{
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("unique.index");
    std::string seg1;
    get_index_name(1, prefix.c_str(), seg1);
    Context ctx;
    ctx.c->max_segment_size = 100;
    EXPECT_EQ(set_current_unique_index(ctx.c, prefix.c_str()), 0);   // nothing there yet

    write_file(prefix + ".idx", 60);
    write_file(prefix + ".toc", 50);
    write_file(prefix + ".ccd", 500);   // not counted
    // 60 for .idx plus 50 for .toc makes 110, which is over the maximum of 100 and makes segment 0
    // full.
    EXPECT_EQ(get_segment_size_unq(prefix), 110);
    EXPECT_EQ(set_current_unique_index(ctx.c, prefix.c_str()), 1);   // 0 is full, 1 missing

    write_file(seg1 + ".toc", 70);   // no .idx: the segment counts as empty
    EXPECT_EQ(get_segment_size_unq(seg1), 0);
    write_file(seg1 + ".idx", 20);
    // At 90 bytes segment 1 is above half, yet it is kept because it is the one in use. The half
    // limit applies only to a segment being moved to; the one in use is left only when it reaches
    // the maximum.
    EXPECT_EQ(set_current_unique_index(ctx.c, prefix.c_str()), 1);   // 90 bytes: not full yet
    // The .alph file counts as well: 70 + 20 + 10 is exactly 100, and reaching the maximum is
    // enough to be full.
    write_file(seg1 + ".alph", 10);
    write_file(prefix + ".toc", 0);
    // 1 has reached 100; 0 is down to 60, above half: 2, which does not exist.
    EXPECT_EQ(set_current_unique_index(ctx.c, prefix.c_str()), 2);
    // The call before moved the choice to 2, so it is put back on the full segment 1 to force
    // another move.
    ctx.c->current_segment = 1;
    // Segment 0 now has 50 bytes in .idx and none in .toc. Exactly half of the maximum still
    // qualifies, so the walk from the start stops at 0 instead of going on to 2.
    write_file(prefix + ".idx", 50);
    EXPECT_EQ(set_current_unique_index(ctx.c, prefix.c_str()), 0);
    // A negative maximum leaves the choice as it is rather than walking every number.
    for (int32_t negative : {-1, -10, INT32_MIN}) {
        // The current segment is 0 from the step before, and that is what each of these calls must
        // return.
        ctx.c->max_segment_size = negative;
        EXPECT_EQ(set_current_unique_index(ctx.c, prefix.c_str()), 0) << negative;
    }
}

// The fragment the signature writer makes, and the info line an index gives back for it.
struct StoredForm {
    std::string xml, info_value;
    explicit StoredForm(const dupdoc_signature *sig, const char *link = "L", const char *id = "7")
    {
        d_string *out = init_d_string(64), *scratch = init_d_string(64);
        dupdoc_sig_to_xml(out, sig, link, id, scratch);
        xml = get_buff_d_string(out);
        // 12 is the length of the opening tag, so the value starts just after it.
        const size_t from = xml.find("<sortedbody>") + 12, to = xml.find("</sortedbody>");
        info_value = xml.substr(from, to - from);
        // An info block has one key=value per line, so a line end within the signature would cut
        // the value short; blanks take their place.
        for (char &c : info_value)
            c = c == '\n' ? ' ' : c;
        free_d_string(out);
        free_d_string(scratch);
    }
};

// Atoms are read in the order they are stored, so comparing two of these lists checks the order as
// well as the values.
std::vector<uint32_t> atoms_of(const dupdoc_signature *sig)
{
    std::vector<uint32_t> atoms;
    for (uint32_t i = 0; i < sig->nb_atoms; i++) {
        uint32_t atom = 0;
        get_atom_dupdoc_signature(sig, i, &atom, nullptr, nullptr);
        atoms.push_back(atom);
    }
    return atoms;
}

TEST(UnqStoredSignature, InfoBlockAndXmlFileGiveTheWrittenAtoms)
{
    Sig original({"a", "b"}, 0);
    // The values are in ascending order and reach from a small number to one with the top bit set,
    // so a lost byte, a swapped byte order or a signed conversion would show. The second argument
    // comes out as 3, 2 and 1.
    for (uint32_t a : {7u, 0x12345678u, 0xFFFFFFF0u})
        add_atom_to_dupdoc_signature_sorted(original.sig, a, a % 5 + 1, 1.0f);
    const StoredForm stored(original.sig, "http://x/1");
    d_string *work = init_d_string(16);
    Sig back({}, 0);
    const std::string block = "url=u\nrel=1.0\ncnt=3\nlink=http://x/1\nsortedbody=" + stored.info_value + "\n";
    ASSERT_EQ(rux_info_to_dupdoc_signature(block.c_str(), work, back.sig), 1);
    EXPECT_EQ(atoms_of(back.sig), atoms_of(original.sig));
    EXPECT_STREQ(get_buff_d_string(back.sig->name), "http://x/1");
    float ratio = 0;
    compare_dupdoc_signature(original.sig, back.sig, &ratio, nullptr, 0);
    EXPECT_FLOAT_EQ(ratio, 1.0f);
    EXPECT_EQ(rux_info_to_dupdoc_signature("url=u\ncnt=2\n", work, back.sig), 0);
    // The signature still held the three atoms of the successful read, so a block without a
    // sortedbody line must clear them and not just return 0.
    EXPECT_EQ(back.sig->nb_atoms, 0u);
    EXPECT_EQ(rux_info_to_dupdoc_signature("", work, back.sig), 0);

    qv_test::ScratchDir dir;
    const std::string path = dir.at("doc.xml");
    std::ofstream(path) << stored.xml;
    ASSERT_EQ(xml_file_to_dupdoc_signature(path.c_str(), work, back.sig), 1);
    EXPECT_EQ(atoms_of(back.sig), atoms_of(original.sig));
    // Read from a file, the signature is named by the path, although the fragment holds a link.
    // Read from an info block above, it took the link.
    EXPECT_EQ(get_buff_d_string(back.sig->name), path);
    free_d_string(work);
}

TEST(UnqStoredSignature, DamagedTextsAreRefusedWithTheirMessage)
{
    const char *damaged[] = {
        "",                           // nothing
        "0 AQAAAA== 1",               // no count
        "08 AQAAAA==1",               // no blank after the Base64 part
        "09 AQAAAA== 1",              // the count reaches past the part
        "0ff AQAA 1",                 // the count reaches past the text
        "04 AQID 1",                  // three bytes: not whole atoms
        "0fffffffffff AQAAAA== 1",    // a count beyond any text
    };
    d_string *work = init_d_string(16);
    Sig sig({}, 0);
    for (const char *text : damaged) {
        // A new capture for each text, so the message must appear exactly once for each decode.
        DiagCapture capture;
        EXPECT_EQ(decode_stored_signature_unq(text, work, sig.sig), 0) << text;
        EXPECT_EQ(diagnostics(), "Error in document signature\n") << text;
        const std::string block = std::string("link=a\nsortedbody=") + text + "\n";
        // Runs after the diagnostics were compared, so whatever this second call reports cannot
        // affect that check. The same damage inside an info block must be refused too.
        EXPECT_EQ(rux_info_to_dupdoc_signature(block.c_str(), work, sig.sig), 0) << text;
    }
    // The count 08 matches the eight characters of the Base64 part and a blank follows, the
    // conditions that the refused texts break one by one. The trailing blank does no harm.
    EXPECT_EQ(decode_stored_signature_unq("08 AQAAAA== 1 ", work, sig.sig), 1);
    EXPECT_EQ(atoms_of(sig.sig), std::vector<uint32_t>{1});
    free_d_string(work);
}

// ---------------------------------------------------------------- search against a scripted server

using fake_query_server::answer;
using fake_query_server::hang_up;

// Everything one search needs, with a signature of atoms 1 to 6. No server is known to the handle
// until serve is called, which some tests use to show that a call never got as far as connecting.
struct Search {
    Context ctx;
    unq_result *result = init_unq_result();
    d_strings *names = init_d_strings(4);
    df_tab *scores = init_df_tab(8);
    rux_client_handle *handle = init_rux_client_handle();
    Sig sig{numbered(20), 6};
    Search()
    {
        skt_init();
        ctx.c->atom_size = 2;
        // No pause between tries, so the tests with hang-ups do not wait.
        ctx.c->retry_pause = 0;
        result->names = names;
        result->scores = scores;
        result->threshold = 0.5f;
        set_timeout_rux_client_handle(handle, 2000000);
    }
    ~Search()
    {
        rm_rux_client_handle(handle, 0);
        // The result only points to names and scores and does not release them, so they are freed
        // separately.
        rm_unq_result(result);
        rm_d_strings(names, 0);
        free_df_tab(scores);
    }
    void serve(int port) { add_server_rux_client_handle(handle, "127.0.0.1", port); }
    int32_t run(const char *id = "doc\\1", const char *prefix = "idx/u.index")
    {
        return find_duplicate_documents(ctx.c, result, sig.sig, id, prefix, nullptr, handle);
    }
};

// A document block with a stored signature of the given atoms.
std::string block(const std::string &url, int cnt, const std::vector<uint32_t> &atoms)
{
    // The signature goes through the same writer as a real document. No link line is added, so a
    // document found this way is named by its url.
    Sig s({}, 0);
    for (uint32_t a : atoms)
        add_atom_to_dupdoc_signature_sorted(s.sig, a, 1, 1.0f);
    return "url=" + url + "\nrel=1.0\ncnt=" + std::to_string(cnt) + "\nsortedbody=" + StoredForm(s.sig).info_value +
           "\n";
}

TEST(UnqSearch, FailedQueriesAreNegativeNeverNoDuplicates)
{
    {
        Search s;
        s.serve(fake_query_server::closed_port());
        DiagCapture capture;
        EXPECT_EQ(s.run(), -1);
        EXPECT_EQ(diagnostics(), "Error: -1\n");
    }
    {
        Search s;
        // One hang-up for each try: a query is tried three times before the search gives up with
        // -3, as the connection count confirms.
        fake_query_server::server server({hang_up(), hang_up(), hang_up()});
        s.serve(server.port());
        DiagCapture capture;
        EXPECT_EQ(s.run(), -3);
        EXPECT_EQ(server.connections(), 3);
        EXPECT_EQ(diagnostics(), "Error: -3\n");
    }
    {
        Search s;   // no server at all
        DiagCapture capture;
        EXPECT_EQ(s.run(), -1);
    }
    {
        // Two failures, then an answer: the search goes on.
        Search s;
        fake_query_server::server server({hang_up(), hang_up(), answer({"NB_DOC=0\nOK\n"})});
        s.serve(server.port());
        EXPECT_EQ(s.run(), 0);
        EXPECT_EQ(server.connections(), 3);
    }
    // No server is added here, so these outcomes are decided from the arguments alone: a line end
    // in the id, a quote in the prefix, then a signature without words.
    Search s;
    DiagCapture capture;
    EXPECT_EQ(s.run("a\nPING ENDRQ"), UNQ_INVALID);
    EXPECT_EQ(s.run("a", "idx/\"u"), UNQ_INVALID);
    Sig no_words({}, 3);
    EXPECT_EQ(find_duplicate_documents(s.ctx.c, s.result, no_words.sig, "a", "p", nullptr, s.handle), UNQ_INVALID);
    // A signature without atoms has nothing to compare and gives 0. Had a query been tried, the
    // lack of a server would have made it -1 as above.
    Sig no_atoms(numbered(20), 0);
    EXPECT_EQ(find_duplicate_documents(s.ctx.c, s.result, no_atoms.sig, "a", "p", nullptr, s.handle), 0);
}

TEST(UnqSearch, PagesUntilACountBelowTwoAndComparesEachPage)
{
    Search s;
    s.ctx.c->page_size = 2;
    const std::vector<uint32_t> same = {1, 2, 3, 4, 5, 6}, other = {90, 91, 92};
    // Against atoms 1 to 6, a shares all six and scores 1, while b shares none and falls below the
    // threshold of 0.5.
    const std::string page1 = "NB_DOC=5\n" + block("a", 4, same) + block("b", 3, other) + "OK\n";
    // c shares four of six atoms, about 0.67, and passes. The damaged d is skipped without ending
    // the scan, so the third page is still asked for.
    const std::string page2 = "NB_DOC=5\n" + block("c", 2, {1, 2, 3, 4}) + "url=d\ncnt=2\nsortedbody=0zz\n" + "OK\n";
    // e has the same atoms as the searched signature and would score 1, but its count of 1 keeps
    // it out of the result.
    const std::string page3 = "NB_DOC=5\n" + block("e", 1, same) + "OK\n";
    fake_query_server::server server({answer({page1}), answer({page2}), answer({page3})});
    s.serve(server.port());
    DiagCapture capture;
    EXPECT_EQ(s.run(), 2);
    EXPECT_STREQ(get_at_d_strings(nullptr, s.names, 0), "a");
    EXPECT_STREQ(get_at_d_strings(nullptr, s.names, 1), "c");
    float ratio = 0;
    // Scores take two places for each document found, with the ratio first, so the ratio of c, the
    // second one, is at index 2.
    get_df_tab(s.scores, 2, &ratio);
    EXPECT_FLOAT_EQ(ratio, 4.0f / 6.0f);
    EXPECT_EQ(diagnostics(), "Error in document signature\n");   // d's signature is damaged
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);   // e's count of 1 ends the scan: no fourth page
    EXPECT_NE(requests[0].find("INDEX_PREFIX=\"idx/u.index\" "), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find(" FROM=0 TO=1 "), std::string::npos);
    EXPECT_NE(requests[1].find(" FROM=2 TO=3 "), std::string::npos);
    // Five documents in pages of two: the last page is cut at document 4 and does not ask for 5.
    EXPECT_NE(requests[2].find(" FROM=4 TO=4 "), std::string::npos);
    EXPECT_NE(requests[0].find(" SORT=0 "), std::string::npos);
    EXPECT_NE(requests[0].find("BLNCONSTR={(NOT,_id=\"doc\\\\1\")} "), std::string::npos);
    EXPECT_NE(requests[0].find("TYPE=\"body\" QUERY=\"^w"), std::string::npos) << requests[0];
}

// One phrase asked (a single atom): a copy can hold no more than that one, and is found.
TEST(UnqSearch, ASinglePhraseSearchComparesTheDocumentsHoldingIt)
{
    Search s;
    Sig one(numbered(20), 1);
    // With a single phrase the lowest accepted count drops from two to one, so "copy" is compared.
    // The count of 0 ends the scan, and "end" is left out although its atoms are the same.
    const std::string page = "NB_DOC=2\n" + block("copy", 1, {1}) + block("end", 0, {1}) + "OK\n";
    fake_query_server::server server({answer({page})});
    s.serve(server.port());
    EXPECT_EQ(find_duplicate_documents(s.ctx.c, s.result, one.sig, "d", "p", nullptr, s.handle), 1);
    EXPECT_STREQ(get_at_d_strings(nullptr, s.names, 0), "copy");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // A phrase is sent between two carets and carets within words are blanked, so two of them mean
    // exactly one phrase.
    EXPECT_EQ(std::count(requests[0].begin(), requests[0].end(), '^'), 2) << requests[0];
}

TEST(UnqSearch, EverySegmentIsSearched)
{
    Search s;
    // The number is that of the last segment, so 0, 1 and 2 are searched with one query each.
    s.ctx.c->current_segment = 2;
    const std::string one = "NB_DOC=1\n" + block("x", 3, {1, 2, 3, 4, 5, 6}) + "OK\n";
    fake_query_server::server server({answer({one}), answer({"NB_DOC=0\nOK\n"}), answer({one})});
    s.serve(server.port());
    // The empty answer of segment 1 does not stop the walk. The same document found in segments 0
    // and 2 counts twice, as results are not merged by name.
    EXPECT_EQ(s.run("d", "/data/unique.index"), 2);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].find("INDEX_PREFIX=\"/data/unique.index\""), std::string::npos);
    EXPECT_NE(requests[1].find("INDEX_PREFIX=\"/data/unique_1.index\""), std::string::npos);
    EXPECT_NE(requests[2].find("INDEX_PREFIX=\"/data/unique_2.index\""), std::string::npos);
}

// ---------------------------------------------------------------- builder-server commands

// Reads each connection's bytes up to END_COMMAND, writes the next reply and closes (with
// hold, only once the client has closed).
class RecordingBuilder {
  public:
    explicit RecordingBuilder(std::vector<std::string> replies, bool hold = false) : replies_(std::move(replies))
    {
        // Port 0 lets the system pick a free one, which is then read back. Listening starts before
        // the thread does, so a client can connect at once without waiting for the accept.
        listener_ = skt_listen("127.0.0.1", 0);
        port_ = skt_local_port(listener_);
        thread_ = std::thread([this, hold] {
            for (const std::string &reply : replies_) {
                pollfd p{listener_, POLLIN, 0};
                // Gives up after five seconds without a client, so a command that never connects
                // leaves a shorter record instead of blocking the join forever.
                if (poll(&p, 1, 5000) != 1)
                    return;
                const int socket = skt_accept(listener_);
                std::string got;
                char c;
                // Reads one byte at a time to stop exactly at the end mark. If the client closes
                // or stalls first, what came so far is still recorded.
                while (got.find("END_COMMAND\n") == std::string::npos) {
                    pollfd q{socket, POLLIN, 0};
                    if (poll(&q, 1, 5000) != 1 || read(socket, &c, 1) != 1)
                        break;
                    got += c;
                }
                received_.push_back(got);
                // An empty reply closes the connection without sending a byte, which the client
                // has to report as UNQ_NO_REPLY.
                if (!reply.empty())
                    write_n_skt(socket, reply.data(), static_cast<int32_t>(reply.size()));
                // With hold the socket stays open until the client closes it or five seconds pass,
                // so a client that waits for the close to know the reply is complete would run out
                // its own time.
                for (pollfd q{socket, POLLIN, 0}; hold && poll(&q, 1, 5000) == 1 && read(socket, &c, 1) == 1;)
                    q.revents = 0;
                skt_close(socket);
            }
        });
    }
    ~RecordingBuilder()
    {
        // The thread polls the listener, so it has to finish before the listener is closed.
        if (thread_.joinable())
            thread_.join();
        skt_close(listener_);
    }
    int port() const { return port_; }
    const std::vector<std::string> &received()
    {
        // The join makes the record complete and lets it be read without a lock, as the thread is
        // the only writer. It waits until every reply is used or a poll times out, so call it
        // after the commands.
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

  private:
    std::vector<std::string> replies_;
    std::vector<std::string> received_;
    int listener_ = -1, port_ = -1;
    std::thread thread_;
};

TEST(UnqCommands, BytesOfEachCommand)
{
    skt_init();
    // Six connections: one for each of the two sends, then two for the removal and two for the
    // commit, which go to segments 0 and 1 separately.
    RecordingBuilder server({"OK", "OK", "OK", "OK", "OK", "OK"});
    const int port = server.port();
    EXPECT_EQ(send_doc_to_rux_server("<doc>x</doc>", "127.0.0.1", port, 2000000, "p/u.index", "http://a"), 0);
    const char *contents[] = {"<doc>first</doc>TAIL", "<doc>2</doc>"};
    // A length shorter than the text cuts it: 16 covers "<doc>first</doc>" and drops TAIL. One
    // that is too long is reduced to the text's own, so 99 is sent as DOC_LEN=12.
    const int32_t lengths[] = {16, 99};
    const char *urls[] = {"u1", "u2"};
    EXPECT_EQ(send_docs_to_rux_server(2, contents, "127.0.0.1", port, 2000000, "p/u.index", lengths, urls), 0);
    EXPECT_EQ(remove_doc_from_rux_server("127.0.0.1", port, 2000000, "p/u.index", "u1", 1), 0);
    EXPECT_EQ(commit_docs_to_rux_server("127.0.0.1", port, 2000000, "p/u.index", 1), 0);
    const std::vector<std::string> got = server.received();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], "COMMAND=UPDATE_DOCS\nINDEX_PREFIX=p/u.index\nNB_DOCS=1\nDOC_URL=http://a\nDOC_TYPE=xml\n"
                      "DOC_LEN=12\n<doc>x</doc>\nEND_COMMAND\n");
    EXPECT_EQ(got[1], "COMMAND=UPDATE_DOCS\nINDEX_PREFIX=p/u.index\nNB_DOCS=2\n"
                      "DOC_URL=u1\nDOC_TYPE=xml\nDOC_LEN=16\n<doc>first</doc>\n"
                      "DOC_URL=u2\nDOC_TYPE=xml\nDOC_LEN=12\n<doc>2</doc>\nEND_COMMAND\n");
    EXPECT_EQ(got[2], "COMMAND=DEL_DOCS\nINDEX_PREFIX=p/u.index\nNB_DOCS=1\nDOC_URL=u1\nEND_COMMAND\n");
    EXPECT_EQ(got[3], "COMMAND=DEL_DOCS\nINDEX_PREFIX=p/u_1.index\nNB_DOCS=1\nDOC_URL=u1\nEND_COMMAND\n");
    EXPECT_EQ(got[4], "COMMAND=UNION\nINDEX_PREFIX=p/u.index\nEND_COMMAND\n");
    EXPECT_EQ(got[5], "COMMAND=UNION\nINDEX_PREFIX=p/u_1.index\nEND_COMMAND\n");
}

TEST(UnqCommands, FailedOrSkippedCommandsAreNegative)
{
    skt_init();
    struct Case {
        std::string reply;
        int32_t status;
    } cases[] = {{"OK", 0}, {"FULL", UNQ_REFUSED}, {"ERROR in do the command", UNQ_REFUSED}, {"", UNQ_NO_REPLY}};
    for (const Case &c : cases) {
        RecordingBuilder server({c.reply});
        EXPECT_EQ(send_doc_to_rux_server("<d/>", "127.0.0.1", server.port(), 2000000, "p", "u"), c.status)
            << c.reply;
    }
    const int closed = fake_query_server::closed_port();
    EXPECT_EQ(send_doc_to_rux_server("<d/>", "127.0.0.1", closed, 2000000, "p", "u"), UNQ_NO_SERVER);
    EXPECT_EQ(commit_docs_to_rux_server("127.0.0.1", closed, 2000000, "p", 0), UNQ_NO_SERVER);
    // One segment of two refused: the whole removal failed, and both were tried.
    {
        RecordingBuilder server({"OK", "ERROR in do the command"});
        EXPECT_EQ(remove_doc_from_rux_server("127.0.0.1", server.port(), 2000000, "p", "u", 1), UNQ_REFUSED);
        EXPECT_EQ(server.received().size(), 2u);
    }
    // The one-line replies are taken as soon as their line is in, whether or not the server
    // then closes.
    {
        // One reply for the send and two for the commit. The refusal of segment 0 does not stop
        // the commit from trying segment 1, and the OK that follows does not hide it.
        RecordingBuilder server({"OK\n", "FULL\n", "OK\n"}, true);
        const char *contents[] = {"<d/>"};
        const int32_t lengths[] = {4};
        const char *urls[] = {"u"};
        EXPECT_EQ(send_docs_to_rux_server(1, contents, "127.0.0.1", server.port(), 500000, "p", lengths, urls), 0);
        EXPECT_EQ(commit_docs_to_rux_server("127.0.0.1", server.port(), 500000, "p", 1), UNQ_REFUSED);
        EXPECT_EQ(server.received().size(), 3u);
    }
    // Line ends in a value never reach a server.
    EXPECT_EQ(send_doc_to_rux_server("<d/>", "127.0.0.1", closed, 2000000, "p", "u\nCOMMAND=STOP"),
              UNQ_NOT_RENDERED);
    // The port is closed, so a try to connect would have given UNQ_NO_SERVER; the values are
    // checked before that. A lone carriage return counts as a line end.
    EXPECT_EQ(commit_docs_to_rux_server("127.0.0.1", closed, 2000000, "p\r", 0), UNQ_NOT_RENDERED);
    EXPECT_EQ(remove_doc_from_rux_server("127.0.0.1", closed, 2000000, "p", "u\n", 0), UNQ_NOT_RENDERED);
}

}  // namespace
