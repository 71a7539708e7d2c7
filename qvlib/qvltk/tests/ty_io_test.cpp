// Grammars and parse tables in streams and files: round trips that parse the same texts
// once the actions are bound again by name, refused headers, every truncation, byte flips
// and writers on a failing device.
#include "qvltk/ty.h"

#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvltk/tests/ty_test_support.h"
#include "qvltk/tlex.h"
#include "qvltk/ty_lri.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

using qvltk_test::build_test_grammar;
using qvltk_test::EnginePtr;
using qvltk_test::GrammarPtr;
using qvltk_test::token_text;

// Stores a value for a semantic action and returns its address. u is the deque given to
// parse_str_ty. A deque is needed because push_back leaves references to earlier elements valid;
// in a vector, growth would break the pointers the parser still holds.
long *keep(void *u, long v)
{
    auto *values = static_cast<std::deque<long> *>(u);
    values->push_back(v);
    return &values->back();
}
// Only for pointers that keep() returned; a token must go through token_text instead.
long num(void *v) { return *static_cast<long *>(v); }
// For "e plus n" the values of e and n are v[0] and v[2]; v[1] belongs to the plus sign and is not
// read.
void *add(void *u, void **v) { return keep(u, num(v[0]) + num(v[2])); }
// The lexer rule "[0-9]" matches one character, so the first one is the whole number: '7' - '0'
// gives 7.
void *digit(void *u, void **v) { return keep(u, token_text(v[0])[0] - '0'); }
// The accept action leaves the sum here, and sum_with() reads it after the parse.
long result = 0;
void *accept_sum(void *, void **v)
{
    result = num(v[0]);
    return nullptr;
}

GrammarPtr sums()
{
    // Left recursion adds from the left: "1+2+3" becomes 3+3, then 6. The rule e ::= n has no
    // action, and the sums work only if the value of n passes through it to add().
    return build_test_grammar({{"[0-9]", "d"}, {"+", "plus"}},
                              {{{"e", "e", "plus", "n"}, "add", add}, {{"e", "n"}, nullptr, nullptr},
                               {{"n", "d"}, "digit", digit}},
                              accept_sum);
}

std::string bytes_of(const ty *g)
{
    return qv_test::bytes_written_by([&](FILE *f) { return write_ty(f, g) == 1; });
}

ty *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_ty(f); });
}

// Parses text with the grammar after binding its actions by name; the sum, or -1 when refused.
long sum_with(ty *g, const char *text)
{
    // The names must be those given in sums(), because reading restores the names but no
    // functions. All binding comes before the parse.
    map_callback_to_name_ty_lri(g->tables, "add", add);
    map_callback_to_name_ty_lri(g->tables, "digit", digit);
    set_accept_callback_ty(g, accept_sum);
    EnginePtr e(init_ty_engine());
    std::deque<long> values;
    // -2 can only come back from a parse that succeeds without running accept_sum, which keeps
    // that case apart from a refused text, -1.
    result = -2;
    return parse_str_ty(&values, text, g, e.get()) == 1 ? result : -1;
}

// Damaged tables may hand an action a token where it expects a value: actions that read
// nothing keep the parse itself under test.
void *inert(void *, void **) { return nullptr; }
void run_inert(ty *g, const char *text)
{
    // Damaged bytes can still read as a grammar without tables, and then there is nothing to parse
    // with.
    if (g->tables == nullptr)
        return;
    map_callback_to_name_ty_lri(g->tables, "add", inert);
    map_callback_to_name_ty_lri(g->tables, "digit", inert);
    EnginePtr e(init_ty_engine());
    // The outcome is ignored: damaged tables may accept or refuse, and the parse only has to come
    // to an end. No store is passed, since inert() reads nothing.
    parse_str_ty(nullptr, text, g, e.get());
}

TEST(TyIo, ReadGrammarParsesTheSameTextsOnceBoundByName)
{
    GrammarPtr g = sums();
    const std::string bytes = bytes_of(g.get());
    ty *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->tables, nullptr);
    EXPECT_EQ(back->tables->functions[1], nullptr);   // nothing is bound by reading
    EXPECT_EQ(back->tables->nb_rules, g->tables->nb_rules);
    // The first rule given to the grammar is number 1 in the tables.
    EXPECT_STREQ(get_action_name_ty_lri(back->tables, 1), "add");
    // The table's symbol band and the lexer's tokens are one alphabet again.
    EXPECT_EQ(back->tables->table->slots.getAlph(back->tables->table, 0), back->tables->lexer->alphabet);
    EXPECT_EQ(sum_with(back, "1+2+3"), 6);
    // The text stops where a digit is due, so the parse itself is refused.
    EXPECT_EQ(sum_with(back, "1+"), -1);
    rm_ty(back, 0);
}

TEST(TyIo, GrammarWithoutTablesIsTwoWords)
{
    ty *empty = init_ty();
    const std::string bytes = bytes_of(empty);
    // The type word and version 1 make up the whole file, which is why a cut at eight bytes still
    // reads in the truncation test.
    EXPECT_EQ(bytes, qv_test::le32(TY_TYPE) + qv_test::le32(1));
    ty *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tables, nullptr);
    rm_ty(back, 0);
    rm_ty(empty, 0);
}

TEST(TyIo, BadHeadersAreRefusedWithTheirMessages)
{
    qv_test::ErrorRecorder errors;
    // Each header is correct up to its last word, so each message comes from one particular check.
    // The third case, for example, passes the grammar's type and version and fails on the type of
    // the tables.
    const struct {
        std::string bytes;
        const char *message;
    } cases[] = {
        {qv_test::le32(77) + qv_test::le32(1), "Incorrect file type\n"},
        {qv_test::le32(TY_TYPE) + qv_test::le32(2), "Unknown version\n"},
        {qv_test::le32(TY_TYPE) + qv_test::le32(1) + qv_test::le32(5), "Incorrect file type (5)\n"},
        {qv_test::le32(TY_TYPE) + qv_test::le32(1) + qv_test::le32(TY_LRI_TYPE) + qv_test::le32(3),
         "Unknown version (3)\n"},
        {qv_test::le32(TY_TYPE) + qv_test::le32(1) + qv_test::le32(TY_LRI_TYPE) + qv_test::le32(1) +
             qv_test::le32(7),
         "Corrupt parse tables: lexer flag\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST(TyIo, EveryTruncationIsRefusedAndByteFlipsNeverCrash)
{
    GrammarPtr g = sums();
    const std::string bytes = bytes_of(g.get());
    qv_test::ErrorRecorder errors;
    // n stops one short of the full size, so each input really lacks something.
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE(n);
        ty *back = read_bytes(bytes.substr(0, n));
        if (n == 8) {   // the two words of a grammar without tables
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->tables, nullptr);
        } else {
            EXPECT_EQ(back, nullptr);
        }
        // Called for the refused cuts too, where back is null.
        rm_ty(back, 0);
    }
    // A step of 3 over four-byte words visits each position within a word in turn: offsets 0, 3, 6
    // and 9 are bytes 0, 3, 2 and 1 of their words.
    for (size_t at = 0; at < bytes.size(); at += 3) {
        // Flips the lowest bit, the highest bit and then all eight, which gives small changes,
        // sign changes and large ones.
        for (unsigned char flip : {0x01, 0x80, 0xff}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            // Refusing the damaged bytes is fine. If they still read, the grammar must also
            // survive a parse and its release.
            if (ty *back = read_bytes(damaged)) {
                run_inert(back, "1+2+3");
                rm_ty(back, 0);
            }
        }
    }
}

TEST(TyIo, WritersReportAFailingDevice)
{
    GrammarPtr g = sums();
    // The loop hands back the bytes of a complete write, which must equal those of an undisturbed
    // one.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_ty(f, g.get()) == 1; });
    EXPECT_EQ(whole, bytes_of(g.get()));
    qv_test::run_save_failure_loop([&](const std::string &path) { return save_ty(path.c_str(), g.get()) == 1; });
    qv_test::run_save_failure_loop(
        [&](const std::string &path) { return save_ty_lri(path.c_str(), g->tables) == 1; });
}

TEST(TyIo, FilesKeepTheirHeadersAndPathsAreReported)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    GrammarPtr g = sums();
    const std::string grammar = dir.at("g.ty");
    const std::string tables = dir.at("g.lri");
    ASSERT_EQ(save_ty(grammar.c_str(), g.get()), 1);
    ASSERT_EQ(save_ty_lri(tables.c_str(), g->tables), 1);

    ty *loaded = load_ty(grammar.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(sum_with(loaded, "4+5"), 9);
    rm_ty(loaded, 0);
    ty_lri *loaded_tables = load_ty_lri(tables.c_str());
    ASSERT_NE(loaded_tables, nullptr);
    rm_ty_lri(loaded_tables, 0);

    // Each loader is given the other's file. The messages differ in form: load_ty() puts the path
    // at the end, load_ty_lri() at the start together with the type number it found, here TY_TYPE.
    EXPECT_EQ(load_ty(tables.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + tables + ".\n");
    EXPECT_EQ(load_ty_lri(grammar.c_str()), nullptr);
    EXPECT_EQ(errors.last(), grammar + ": incorrect file type (" + std::to_string(TY_TYPE) + ")\n");
    const std::string missing = dir.at("missing");
    EXPECT_EQ(load_ty(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".\n");
    EXPECT_EQ(load_ty_lri(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
}

}   // namespace

namespace {

TEST(TyIo, RefusedAllocationsWhileReadingGiveNullWithoutLeaks)
{
    GrammarPtr g = sums();
    const std::string bytes = bytes_of(g.get());
    qv_test::ErrorRecorder errors;
    // The grammar and its bytes are made before the loop, so only the reading meets refused
    // allocations. The second function releases a grammar that a run returns.
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, [](ty *back) { rm_ty(back, 0); });
}

}   // namespace

namespace {

// The stored layout of a small grammar: the file still reads and parses, and a grammar
// built the same way today writes the same bytes.
TEST(TyIo, GoldenGrammarFileReadsAndIsWrittenAlike)
{
    const std::string path = qv_test::source_path("qvlib/qvltk/tests/testdata/sums.ty");
    ty *stored = load_ty(path.c_str());
    ASSERT_NE(stored, nullptr);
    // The parse works only if the stored file carries the action names "add" and "digit" that
    // sum_with() binds.
    EXPECT_EQ(sum_with(stored, "1+2+9"), 12);
    rm_ty(stored, 0);

    GrammarPtr g = sums();
    qv_test::ScratchDir dir;
    const std::string fresh = dir.at("sums.ty");
    ASSERT_EQ(save_ty(fresh.c_str(), g.get()), 1);
    // Any change to the stored format, to the order of the rules or to their names in sums() shows
    // up here as a difference in bytes.
    EXPECT_TRUE(qv_test::bytes_of_file(fresh) == qv_test::bytes_of_file(path));
}

}   // namespace
