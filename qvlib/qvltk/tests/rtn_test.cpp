// Tests of grammars as recursive transition networks: grammar files, bracketed texts, the
// root rule, renumbering, sub-network expansion and its refusals, files and images.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvltk/rtn.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using rtn_test::grammar_of;
using rtn_test::rules_of;
using rtn_test::RtnPtr;
using rtn_test::text_of;

// The number found here is also the index into the flags, open and close tables.
uint32_t letter(const rtn *r, const char *text) { return inString_alph_o(alph_rtn(r), text, nullptr); }

// Goes from text to number and back: the head's number indexes the table, whose entry is the
// letter of the bracket text, so "*A" gives "(*A". Use these two for heads only, because the entry
// of a terminal such as "x" is QV_NONE and names no letter.
std::string open_text(const rtn *r, const char *head) { return text_of(alph_rtn(r), r->open[letter(r, head)]); }
std::string close_text(const rtn *r, const char *head) { return text_of(alph_rtn(r), r->close[letter(r, head)]); }

TEST(RtnGrammarFile, RuleLinesGiveTheirRightSides)
{
    qv_test::ErrorRecorder errors;
    // The first line does not begin with "*" and adds no rule. "!{b c}" becomes the single letter
    // "!b c", space included, and "*E =" gives a rule with an empty right side, seen below as the
    // path "*E" alone.
    RtnPtr r = grammar_of("comment line\n"
                          "*A = x !{b c} y\n"
                          "*E =\n"
                          "*E\tX = z\n"
                          "*S = *A *E\n"
                          "*B = q\n"
                          "*broken line\n",
                          "*S");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(errors.last(), "Incorrect syntax on line: *broken line.");
    // "*E\tX": a tab does not end the head, so that line's head is "*E\tX".
    EXPECT_EQ(rules_of(r.get()), (std::set<std::string>{"*A x !b c y", "*E", "*E\tX z", "*S *A *E", "*B q",
                                                        "NROOT *S $"}));
    // A flag of 0 marks a head and 1 a terminal. "$" is a terminal too, though it comes from the
    // root rule and not from the text.
    for (const char *head : {"*A", "*E", "*S", "*B", "NROOT"})
        EXPECT_EQ(r->flags[letter(r.get(), head)], 0) << head;   // *B is a head though no rule uses it
    for (const char *terminal : {"x", "!b c", "y", "$"})
        EXPECT_EQ(r->flags[letter(r.get(), terminal)], 1) << terminal;
    EXPECT_EQ(r->root, letter(r.get(), "NROOT"));
    EXPECT_EQ(r->any_letter, letter(r.get(), "?"));
    EXPECT_EQ(open_text(r.get(), "*A"), "(*A");
    EXPECT_EQ(close_text(r.get(), "*A"), "*A)");
    EXPECT_EQ(r->open[letter(r.get(), "x")], QV_NONE);
    EXPECT_EQ(r->table_length, r->nb_letters);   // letters after the brackets, plus the root rule's 2
}

TEST(RtnGrammarFile, RulesOfOneHeadShareItsTransition)
{
    RtnPtr r = grammar_of("*A = a\n*A = b\n*S = *A c\n", "*S");
    ASSERT_NE(r, nullptr);
    fso *f = r->automaton;
    fso_trans_iterator it(f);
    uint32_t from_start = 0;
    // The transitions leaving state 0 carry the heads, and a right side follows its head on the
    // path. Two rules for *A must therefore leave through one *A transition and part only after
    // it, at a and b.
    for (void *t = it.first(0); t != nullptr; t = it.next())
        from_start += f->slots.labelX(f, t, 0) == letter(r.get(), "*A");
    EXPECT_EQ(from_start, 1u);
    EXPECT_EQ(rules_of(r.get()), (std::set<std::string>{"*A a", "*A b", "*S *A c", "NROOT *S $"}));
}

TEST(RtnNested, BracketedTextGivesOneRulePerNode)
{
    // Nodes are numbered in the order in which their brackets open: S becomes _A0 and NP becomes
    // _A1, with _S added above them. The invented heads appear in the rules, while the open and
    // close tables keep the bracket texts of the input, so a parse can print them again.
    RtnPtr r(nested_str_to_rtn("(S (NP the cat NP) sleeps S)"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rules_of(r.get()), (std::set<std::string>{"_S _A0", "_A0 _A1 sleeps", "_A1 the cat", "NROOT _S $"}));
    EXPECT_EQ(open_text(r.get(), "_A0"), "(S");
    EXPECT_EQ(close_text(r.get(), "_A0"), "S)");
    EXPECT_EQ(open_text(r.get(), "_A1"), "(NP");
    EXPECT_EQ(close_text(r.get(), "_A1"), "NP)");
    EXPECT_EQ(open_text(r.get(), "_S"), "(_S");
    EXPECT_EQ(close_text(r.get(), "_S"), "_S)");

    // The same text taken through the rtn_l44 form and converted must give the same rules and
    // brackets as the direct way.
    rtn_l44 *l = nested_str_to_rtn_l44("(S (NP the cat NP) sleeps S)");
    ASSERT_NE(l, nullptr);
    RtnPtr converted(rtn_l44_to_rtn(l));
    EXPECT_EQ(rules_of(converted.get()), rules_of(r.get()));
    EXPECT_EQ(open_text(converted.get(), "_A1"), "(NP");
    converted.reset();
    rm_rtn_l44(l, 0);

    qv_test::ErrorRecorder errors;
    // The three texts cover a bracket left open, a closing one that was not opened, and an inner
    // pair closed while the outer one is not.
    for (const char *bad : {"(S a", "a S)", "(S (NP a NP)"}) {
        EXPECT_EQ(nested_str_to_rtn(bad), nullptr) << bad;
        EXPECT_EQ(errors.last(), std::string("Unbalanced brackets in ") + bad);
    }
}

TEST(RtnUnify, EveryLetterTakesTheNumberOfItsTextInTheNewAlphabet)
{
    RtnPtr r = grammar_of("*NP = the cat\n*S = *NP sleeps\n", "*S");
    const std::set<std::string> before = rules_of(r.get());
    const std::string open_np = open_text(r.get(), "*NP");
    alph_o *other = new_alp_dic_d143_alph_o(100);
    // "zz" and "yy" are not in the grammar, and "sleeps" comes before "cat", so the grammar's
    // letters cannot simply keep their numbers. "the", the heads and the brackets are absent and
    // have to be added during the unification.
    for (const char *t : {"zz", "sleeps", "yy", "cat"})
        inAddString_alph_o(other, t);
    add_count_alph_o(other);   // the test keeps its own use
    unify_alph_rtn(r.get(), other);
    EXPECT_EQ(alph_rtn(r.get()), other);
    // Rules are compared as texts, so they must be equal although the numbers behind them have
    // changed. The checks below do the same for the tables indexed by letter and for the two
    // single letters, root and any_letter.
    EXPECT_EQ(rules_of(r.get()), before);
    EXPECT_EQ(open_text(r.get(), "*NP"), open_np);
    EXPECT_EQ(text_of(other, r->root), "NROOT");
    EXPECT_EQ(text_of(other, r->any_letter), "?");
    EXPECT_EQ(r->flags[inString_alph_o(other, "sleeps", nullptr)], 1);
    EXPECT_EQ(r->flags[inString_alph_o(other, "*NP", nullptr)], 0);
    // The grammar gives up its use of the alphabet first; the call after it drops the use that the
    // test kept.
    r.reset();
    rm_alph_o(other, 0);
}

// ---------------------------------------------------------------- files

std::string bytes_of(const std::function<bool(FILE *)> &write)
{
    FILE *f = tmpfile();
    // EXPECT, not ASSERT: after a failed write the stream is still read and closed, and the
    // function can return a value, which ASSERT does not allow.
    EXPECT_TRUE(write(f));
    std::string out = qv_test::bytes_of_stream(f);
    p_fclose(f);
    return out;
}

template <class Read> auto read_back(const std::string &bytes, Read read)
{
    // fmemopen wants a non-const buffer, but mode "r" does not write to it, so the cast leaves the
    // bytes unchanged. They must outlive the stream, which is closed before returning.
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
    auto r = read(f);
    p_fclose(f);
    return r;
}

void expect_same_tables(const rtn *a, const rtn *b)
{
    // Compares the numbers themselves and not just the texts, so a grammar that was renumbered on
    // the way fails even if its rules read the same.
    EXPECT_EQ(a->root, b->root);
    EXPECT_EQ(a->any_letter, b->any_letter);
    EXPECT_EQ(a->nb_letters, b->nb_letters);
    // The lengths are asserted before the memcmp calls, which would otherwise read past the
    // shorter table. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(a->flags_length, b->flags_length);
    ASSERT_EQ(a->table_length, b->table_length);
    EXPECT_EQ(memcmp(a->flags, b->flags, a->flags_length), 0);
    // The entries of close and open are four-byte letters, hence the factor 4; flags has one byte
    // per entry.
    EXPECT_EQ(memcmp(a->close, b->close, 4 * a->table_length), 0);
    EXPECT_EQ(memcmp(a->open, b->open, 4 * a->table_length), 0);
    EXPECT_EQ(rules_of(a), rules_of(b));
}

TEST(RtnFile, WriteAndReadRestoreTheGrammar)
{
    RtnPtr r = grammar_of("*NP = the cat\n*S = *NP sleeps\n", "*S");
    const std::string bytes = bytes_of([&](FILE *f) { return write_rtn(f, r.get()) == 1; });
    RtnPtr back(read_back(bytes, read_rtn));
    ASSERT_NE(back, nullptr);
    expect_same_tables(r.get(), back.get());

    // A grammar converted from an rtn_l44 keeps its tables, and the rtn_l44 file form too.
    rtn_l44 *l = nested_str_to_rtn_l44("(S (NP the cat NP) sleeps S)");
    const std::string l_bytes = bytes_of([&](FILE *f) { return write_rtn_l44(f, l) == 1; });
    rtn_l44 *l_back = read_back(l_bytes, read_rtn_l44);
    ASSERT_NE(l_back, nullptr);
    // The original and the copy read from its file are both converted, so the rtn_l44 file form is
    // checked through the tables of the resulting grammars.
    RtnPtr from_l(rtn_l44_to_rtn(l)), from_back(rtn_l44_to_rtn(l_back));
    expect_same_tables(from_l.get(), from_back.get());
    const std::string c_bytes = bytes_of([&](FILE *f) { return write_rtn(f, from_l.get()) == 1; });
    RtnPtr c_back(read_back(c_bytes, read_rtn));
    expect_same_tables(from_l.get(), c_back.get());
    from_l.reset();
    from_back.reset();
    rm_rtn_l44(l, 0);
    rm_rtn_l44(l_back, 0);
}

TEST(RtnFile, BadHeadersAndCutFilesAreRefused)
{
    RtnPtr r = grammar_of("*NP = the cat\n*S = *NP sleeps\n", "*S");
    const std::string bytes = bytes_of([&](FILE *f) { return write_rtn(f, r.get()) == 1; });
    qv_test::ErrorRecorder errors;
    std::string bad = bytes;
    // One flipped bit in the first byte is enough to change the file type; byte 4, changed next,
    // belongs to the version.
    bad[0] ^= 1;
    EXPECT_EQ(read_back(bad, read_rtn), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type");
    bad = bytes;
    bad[4] = 3;
    EXPECT_EQ(read_back(bad, read_rtn), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version");
    // Takes each proper prefix, from 0 bytes to one byte short of the whole, so no cut point may
    // yield a grammar, not even one between two complete tables.
    for (size_t cut = 0; cut < bytes.size(); cut++)
        EXPECT_EQ(read_back(bytes.substr(0, cut), read_rtn), nullptr) << cut;
    // A flags length far past the file costs no allocation of that size.
    bad = bytes;
    // Bytes 20 to 23 become ff ff ff 7f, which is 2147483647 when read low byte first.
    bad[20] = bad[21] = bad[22] = '\xff';
    bad[23] = '\x7f';
    EXPECT_EQ(read_back(bad, read_rtn), nullptr);

    rtn_l44 *l = nested_str_to_rtn_l44("(S a S)");
    std::string l_bytes = bytes_of([&](FILE *f) { return write_rtn_l44(f, l) == 1; });
    rm_rtn_l44(l, 0);
    // In this format a change at byte 4 is reported as a wrong type, whereas in the rtn file above
    // that byte gives the version error.
    l_bytes[4] ^= 1;
    EXPECT_EQ(read_back(l_bytes, read_rtn_l44), nullptr);
    EXPECT_EQ(errors.last(), "The file is of incorrect type.");
}

TEST(RtnFile, WritersReportEveryFailingWrite)
{
    RtnPtr r = grammar_of("*NP = the cat\n*S = *NP sleeps\n", "*S");
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_rtn(f, r.get()) == 1; });
    // The text returned by the failure loop must equal that of a plain write, so the loop has also
    // seen one complete file.
    EXPECT_EQ(whole, bytes_of([&](FILE *f) { return write_rtn(f, r.get()) == 1; }));
    rtn_l44 *l = nested_str_to_rtn_l44("(S (NP the cat NP) sleeps S)");
    qv_test::run_write_failure_loop([&](FILE *f) { return write_rtn_l44(f, l) == 1; });
    rm_rtn_l44(l, 0);
}

// ---------------------------------------------------------------- memory images

// The grammar over an automaton that has an image.
RtnPtr grammar_with_image()
{
    RtnPtr r = grammar_of("*NP = the cat\n*NP = a dog\n*S = *NP sleeps\n", "*S");
    // grammar_of builds on an at_l44, for which mem_rtn returns 0, so the automaton is converted
    // and swapped. The new automaton shares the grammar's alphabet and is counted as one more user
    // of it; without that count, two owners would rely on a single use.
    at_lt44 *lt = fsobject_to_at_lt44(r->automaton);
    lt->alph = alph_rtn(r.get());
    add_count_alph_o(lt->alph);
    adjust_to_new_fso_rtn(r.get(), at_lt44_to_fsobject(lt));
    return r;
}

TEST(RtnImage, MappedElsewhereGivesTheSameGrammar)
{
    RtnPtr r = grammar_with_image();
    const uint64_t size = mem_rtn(r.get());
    // A vector of 64-bit words gives the image 8-byte alignment. The division loses nothing only
    // if size is a multiple of 8, and serialize_rtn must then fill exactly size bytes.
    std::vector<uint64_t> block(size / 8, 0);
    ASSERT_EQ(serialize_rtn(block.data(), r.get()), size);
    qv_test::ReadOnlyMapping mapped(block.data(), size);
    ASSERT_NE(mapped.address, nullptr);
    const image_extent extent = qv_test::extent_between(block.data(), mapped.address, mapped.length);
    // Overwrites the source once the mapping exists. A pointer that was not relocated and still
    // led into block would now find this pattern instead of the grammar, and the comparison below
    // would fail.
    block.assign(block.size(), 0xDEADBEEF);
    plmr *region = init_plmr(4096);
    // A null region and a plmr are the two ways to place the relocated grammar. In both, flags
    // must lie at or after the start of the mapping.
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        rtn *back = offset_pointers_rtn_with_plmr(mapped.address, &extent, where);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->owner, -1);
        expect_same_tables(r.get(), back);
        EXPECT_GE(reinterpret_cast<const char *>(back->flags), reinterpret_cast<const char *>(mapped.address));
        // Only the grammar made without a region is released by itself; the other one goes with
        // free_plmr below.
        if (where == nullptr)
            rm_rtn(back, 0);
    }
    free_plmr(region);

    FILE *file = tmpfile();
    // Sixteen other bytes come first, so the image does not start where the file does. A
    // relocation that confused the two origins would be off by 16.
    fwrite("sixteen  bytes!!", 1, 16, file);
    const uint64_t written = serialize_to_file_rtn(file, r.get());
    EXPECT_EQ(written, size);
    qv_test::ReadOnlyMapping from_file(file, 16 + written);
    p_fclose(file);
    const image_extent file_extent = qv_test::extent_between(nullptr, from_file.address, from_file.length);
    rtn *back = offset_pointers_rtn(static_cast<const char *>(from_file.address) + 16, &file_extent);
    ASSERT_NE(back, nullptr);
    expect_same_tables(r.get(), back);
    rm_rtn(back, 0);
}

TEST(RtnImage, DamagedImagesAreRefusedOrReadSafely)
{
    RtnPtr r = grammar_with_image();
    FILE *file = tmpfile();
    ASSERT_GT(serialize_to_file_rtn(file, r.get()), 0u);
    const std::string image = qv_test::bytes_of_stream(file);
    p_fclose(file);
    qv_test::ErrorRecorder errors;
    // A damaged copy may be refused, which ends the check for it. If it is accepted, it must not
    // be a cut one, and its rules are walked to show that reading them does not crash. The depth
    // limit in paths_from ends that walk even where the damage has made a cycle.
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        rtn *back = offset_pointers_rtn(copy, &extent);
        if (back == nullptr)
            return;
        EXPECT_FALSE(cut) << "a cut image relocated";
        (void)rules_of(back);
        rm_rtn(back, 0);
    });
    qv_test::ErrorRecorder none;
    RtnPtr plain = grammar_of("*S = a\n", "*S");
    EXPECT_EQ(mem_rtn(plain.get()), 0u);   // an at_l44 has no image
    EXPECT_EQ(none.last(), "The grammar's automaton has no memory image\n");
}

// ---------------------------------------------------------------- sub-networks

void save_network(const std::string &path, const char *words)
{
    alph_o *a = new_alp_dic_d143_alph_o(10);
    at_l44 *n = init_at_l44(4);
    set_alph_o_at_l44(n, a);
    add_state_at_l44(n);
    // The network is a single path from state 0 that spells words and ends in a terminal state.
    add_path_string_at_l44(n, 0, words, ' ', AT_L44_TERMINAL);
    fso *f = at_l44_to_fsobject(n);
    ASSERT_EQ(save_fso(path.c_str(), f), 1);
    rm_fsobject(f);
}

TEST(RtnMacros, SubNetworksComeFromTheDirectoryOnly)
{
    qv_test::ScratchDir dir;
    save_network(dir.path() + "/det.fso", "the");
    // A directory that bears a network's file name: it exists under the path made for <dirnet>,
    // but it cannot be read as a network.
    mkdir((dir.path() + "/dirnet.fso").c_str(), 0700);
    RtnPtr r = grammar_of("*NP = <det> cat\n*S = *NP sleeps\n", "*S");
    // The name between the brackets, the directory and the extension lead to det.fso, whose path
    // "the" replaces the letter <det>. Afterwards *NP must still be flagged as a head.
    ASSERT_EQ(apply_macros(r.get(), '<', '>', '{', '}', dir.path().c_str(), "fso"), 1);
    EXPECT_EQ(rules_of(r.get()), (std::set<std::string>{"*NP the cat", "*S *NP sleeps", "NROOT *S $"}));
    EXPECT_EQ(r->flags[letter(r.get(), "*NP")], 0);

    qv_test::ErrorRecorder errors;
    const struct {
        const char *grammar;
        const char *directory;
        const char *error_start;
    } refused[] = {
        {"*S = <det> a\n", nullptr, "Sub-networks are read only from a configured directory"},
        {"*S = <det> a\n", "", "Sub-networks are read only from a configured directory"},
        {"*S = </etc/passwd> a\n", "D", "The network name \"</etc/passwd>\" is refused"},
        {"*S = <../det> a\n", "D", "The network name \"<../det>\" is refused"},
        {"*S = <sub/det> a\n", "D", "The network name \"<sub/det>\" is refused"},
        {"*S = <dirnet> a\n", "D", ""},
        {"*S = <missing> a\n", "D", ""},
    };
    // "D" stands for the scratch directory, whose path is known only at run time; null and the
    // empty string are passed on as they are. An empty error_start matches any message, so for the
    // last two rows only the count of errors says that something was reported.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.grammar);
        RtnPtr g = grammar_of(c.grammar, "*S");
        const std::set<std::string> before = rules_of(g.get());
        const std::string directory = c.directory != nullptr && strcmp(c.directory, "D") == 0 ? dir.path()
                                      : c.directory != nullptr                                ? c.directory
                                                                                               : "";
        // Cleared for each row, so that a message from an earlier row cannot satisfy the checks of
        // this one.
        errors.raised().clear();
        EXPECT_EQ(apply_macros(g.get(), '<', '>', '{', '}', c.directory == nullptr ? nullptr : directory.c_str(), "fso"),
                  0);
        EXPECT_TRUE(errors.any_starts_with(c.error_start)) << errors.last();
        EXPECT_GE(errors.count(), 1u);
        // A refused expansion must leave the grammar as it was, with the bracketed name still in
        // its rule.
        EXPECT_EQ(rules_of(g.get()), before);
    }
}

}  // namespace
