// Tests of the lexer's files: round trips, golden bytes, shared references, bad headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvltk/tests/tlex_test_support.h"
#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using qvltk_test::lex_all;
using qvltk_test::LexerPtr;

// Shared by most tests below: it uses the rules of both states and returns from the comment state,
// so a wrong next state changes the tokens read from it.
const char kSample[] = "x1 := y2; {note} x";

// Two states: code (names, numbers, ":=", ";", "{" to a comment) and a comment that
// returns on "}"; codes on some names, outputs on some rules.
LexerPtr sample_lexer()
{
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    // States are created in number order and before any rule is added to them; the builder refuses
    // a rule for a state it does not have.
    set_state_tlex_builder(b, 0, 0);
    set_state_tlex_builder(b, 1, 0);
    // A code belongs to a name, not to a rule: both rules named NAME or __ignore would carry the
    // same one. Setting some here gives the lexer a codes array, which expect_same_lexer reads.
    set_symbol_id_tlex_builder(b, "NAME", 11);
    set_symbol_id_tlex_builder(b, "__ignore", -1);
    // A class matches one byte per token, so "ab" reads as two NAME tokens, while ":=" below is a
    // single ASSIGN.
    add_regset_tlex_builder(b, 0, "[a-z]", 0, "NAME", work);
    add_regset_tlex_builder(b, 0, "[0-9]", 0, "DIGIT", work);
    add_str_tlex_builder(b, 0, ":=", 0, "ASSIGN", "set");
    add_str_tlex_builder(b, 0, ";", 0, "END", nullptr);
    add_str_tlex_builder(b, 0, "{", 1, "__ignore", nullptr);
    add_regset_tlex_builder(b, 0, "[ ]", 0, "__ignore", work);
    add_regset_tlex_builder(b, 1, "[^}]", 1, "__ignore", work);
    add_str_tlex_builder(b, 1, "}", 0, "__ignore", "back");
    LexerPtr t(compile_tlex_tlex_builder(b));
    // The compiled lexer does not depend on the builder, which can go before the lexer is
    // returned.
    rm_tlex_builder(b, 0);
    return t;
}

// Gives the stream form made by write_tlex alone, without the file header that save_tlex puts
// before it.
std::string written(const tlex *t)
{
    return qv_test::bytes_written_by([&](FILE *f) { return write_tlex(f, t) == 1; });
}

// Returns null when the bytes are refused. Otherwise the caller owns one reference and must wrap
// it in a LexerPtr or pass it to rm_tlex.
tlex *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_tlex(f); });
}

// Compares the fields one by one, then the tokens of two texts, so that an automaton that was
// damaged while the counts stayed right is noticed too.
void expect_same_lexer(const tlex *a, const tlex *b)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so callers must not
    // use b afterwards without their own check.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nb_states, a->nb_states);
    EXPECT_EQ(b->nb_types, a->nb_types);
    EXPECT_EQ(b->text_letter, a->text_letter);
    EXPECT_EQ(b->ignore_letter, a->ignore_letter);
    EXPECT_EQ(b->nb_letters, a->nb_letters);
    for (uint32_t i = 0; i < a->nb_letters; i++)
        EXPECT_EQ(b->codes[i], a->codes[i]);
    // The output texts lie in one block, each ended by its own NUL, so the strings are built with
    // an explicit size; otherwise the comparison would stop at the first empty text.
    EXPECT_EQ(std::string(b->texts, b->text_size), std::string(a->texts, a->text_size));
    EXPECT_EQ(lex_all(b, kSample), lex_all(a, kSample));
    // The comment here touches its neighbours with no blank: a, b, 9 and ";" give tokens, and {c}
    // gives none.
    EXPECT_EQ(lex_all(b, "ab{c}9;"), lex_all(a, "ab{c}9;"));
}

TEST(TlexFile, RoundTripReadsTheSameTokens)
{
    LexerPtr t = sample_lexer();
    // Checking the tokens outright first keeps the round trip from passing on two lexers that both
    // read nothing.
    ASSERT_EQ(lex_all(t.get(), kSample), "x:NAME 1:DIGIT :=:ASSIGN/set y:NAME 2:DIGIT ;:END x:NAME");
    LexerPtr back(read_bytes(written(t.get())));
    expect_same_lexer(t.get(), back.get());
}

// The head of the layout and its tail from the final types on, spelled out.
TEST(TlexFile, GoldenHeadAndTail)
{
    LexerPtr t = sample_lexer();
    const std::string bytes = written(t.get());
    using qv_test::le32;
    // Five words of 4 bytes: the type, the version, 1 for a lexer written in full (a reference has
    // 0), cookie 0 for the first shared object of the stream, and the alphabet flag.
    EXPECT_EQ(bytes.substr(0, 20), le32(23897438) + le32(1) + le32(1) + le32(0) + le32(1));
    // The tail is built from the lexer's own columns, one whole column after the other. With n
    // types it takes 16 + 3n words: the type count, 3n column cells, the output count, four
    // offsets and ten text bytes.
    std::string tail = le32(static_cast<int32_t>(t->nb_types));
    for (const uint32_t *column : {t->next_states, t->token_letters, t->output_indices})
        for (uint32_t i = 0; i < t->nb_types; i++)
            tail += le32(static_cast<int32_t>(column[i]));
    ASSERT_EQ(t->nb_outputs, 3u);   // "", "set", "back"
    // Three outputs, starting at 0, 1 and 5, then the size of the text block: "" takes 1 byte,
    // "set" 4 and "back" 5, which makes 10.
    tail += le32(3) + le32(0) + le32(1) + le32(5) + le32(10);
    // The length 10 is needed because the literal begins with a NUL and would otherwise give an
    // empty string. Each text byte is written as a word of its own.
    for (const char c : std::string("\0set\0back\0", 10))
        tail += le32(static_cast<unsigned char>(c));
    // Without this stop, a short output would make the unsigned subtraction below wrap, and substr
    // would throw instead of reporting a failure.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

TEST(TlexFile, LexerWrittenTwiceToAStreamIsReadOnceAndShared)
{
    LexerPtr t = sample_lexer();
    FILE *f = tmpfile();
    ASSERT_EQ(write_tlex(f, t.get()), 1);
    const long first = ftell(f);
    ASSERT_EQ(write_tlex(f, t.get()), 1);
    EXPECT_EQ(ftell(f) - first, 16);   // type, version, 0 and the cookie
    rewind(f);
    // Both reads must use the same stream, since a cookie has a meaning only among the objects
    // already read from it. The second read returns the same lexer with its count raised.
    tlex *a = read_tlex(f);
    tlex *b = read_tlex(f);
    p_fclose(f);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->count, 2u);
    // Drops one of the two references; the lexer must stay readable through a until the last one
    // goes.
    rm_tlex(b, 0);
    expect_same_lexer(t.get(), a);
    rm_tlex(a, 0);
}

// One numbering covers every shared object of a stream: a reference must name a lexer that
// this stream's reader handed out and that still lives.
TEST(TlexFile, ReferenceToAnotherObjectOrAFreedLexerIsRefused)
{
    LexerPtr t = sample_lexer();
    using qv_test::le32;
    // Written to a fresh stream, the lexer takes cookie 0 and its alphabet cookie 1. The three
    // pieces are joined into one stream so that the references meet those numbers.
    const std::string first = written(t.get());
    const std::string to_alphabet = le32(23897438) + le32(1) + le32(0) + le32(1);   // cookie 1: the alphabet
    const std::string to_lexer = le32(23897438) + le32(1) + le32(0) + le32(0);
    FILE *f = qv_test::stream_of(first + to_alphabet + to_lexer);
    qv_test::ErrorRecorder errors;
    tlex *a = read_tlex(f);
    ASSERT_NE(a, nullptr);
    // The refused reference has been consumed whole, so the next read starts at the one to cookie
    // 0.
    EXPECT_EQ(read_tlex(f), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt lexer: the file cookie names no lexer\n");
    // This was the only reference, so the lexer is freed while the stream is still open and its
    // cookie no longer names anything.
    rm_tlex(a, 0);
    EXPECT_EQ(read_tlex(f), nullptr);   // the lexer of cookie 0 is gone
    EXPECT_EQ(errors.last(), "Corrupt lexer: the file cookie names no lexer\n");
    p_fclose(f);
}

TEST(TlexFile, RefusesWrongHeaders)
{
    LexerPtr t = sample_lexer();
    const std::string good = written(t.get());
    using qv_test::le32;
    struct bad {
        std::string bytes;
        const char *message;
    };
    // A word cut short gets the same message as a wrong value: 6 bytes hold the type and half of
    // the version, hence "Unknown version". The last case keeps 16 good bytes and puts 7 where the
    // alphabet flag belongs.
    const bad cases[] = {
        {le32(24) + good.substr(4), "Incorrect file type\n"},
        {le32(23897438) + le32(2) + good.substr(8), "Unknown version\n"},
        {"", "Incorrect file type\n"},
        {good.substr(0, 6), "Unknown version\n"},
        {good.substr(0, 16) + le32(7), "Corrupt lexer: alphabet flag\n"},
    };
    for (const bad &c : cases) {
        // A new recorder for each case, so that the last error cannot come from the case before.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST(TlexFile, EveryTruncationFailsCleanly)
{
    LexerPtr t = sample_lexer();
    const std::string good = written(t.get());
    // The full length is left out because it reads successfully; every shorter one, down to no
    // bytes, must give null and at least one error.
    for (size_t n = 0; n < good.size(); n++) {
        qv_test::ErrorRecorder errors;
        tlex *cut = read_bytes(good.substr(0, n));
        EXPECT_EQ(cut, nullptr) << n;
        EXPECT_GT(errors.count(), 0u) << n;
        rm_tlex(cut, 0);
    }
}

// Damaged words anywhere: the read fails with an error or gives a lexer that reads safely.
TEST(TlexFile, DamagedWordsNeverCrashTheReaderOrTheLexer)
{
    LexerPtr t = sample_lexer();
    const std::string good = written(t.get());
    for (size_t at = 0; at + 4 <= good.size(); at += 4) {
        // As a signed word the first value is -1 and the second the largest positive one; 1000 and
        // 2 are small enough to pass for a count or an index.
        for (const uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 1000u, 2u}) {
            std::string bad = good;
            memcpy(&bad[at], &value, 4);
            qv_test::ErrorRecorder errors;
            tlex *damaged = read_bytes(bad);
            // Damage may hit a word whose new value is still acceptable, so a lexer is allowed
            // here. Its tokens are not compared; reading the sample to the end is the test.
            if (damaged != nullptr)
                lex_all(damaged, kSample);
            else
                EXPECT_GT(errors.count(), 0u) << at;
            rm_tlex(damaged, 0);
        }
    }
}

TEST(TlexFile, WriterReportsEveryRefusedWrite)
{
    LexerPtr t = sample_lexer();
    // The same lexer is written again and again, so a refused write must leave it unchanged: the
    // complete output at the end has to equal that of an undisturbed write.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_tlex(f, t.get()) == 1; });
    EXPECT_EQ(whole, written(t.get()));
}

TEST(TlexFile, SavedFileLoadsAndBadPathsAreRefused)
{
    qv_test::ScratchDir dir;
    LexerPtr t = sample_lexer();
    const std::string path = dir.path() + "/lexer.bin";
    ASSERT_EQ(save_tlex(path.c_str(), t.get()), 1);
    LexerPtr back(load_tlex(path.c_str()));
    expect_same_lexer(t.get(), back.get());

    qv_test::ErrorRecorder errors;
    const std::string missing = dir.path() + "/missing.bin";
    EXPECT_EQ(load_tlex(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".\n");
    const std::string other = dir.path() + "/other.bin";
    FILE *f = fopen(other.c_str(), "wb");
    // A file that load_tlex accepts starts with this header, holding TLEX_TYPE, before the lexer's
    // own bytes. With another type it is refused, and the message names the path, unlike that of
    // read_tlex.
    write_file_type(f, 106, 24);
    p_fclose(f);
    EXPECT_EQ(load_tlex(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + other + ".\n");
}

// Every refused allocation ends the build, the compilation or the read with null and
// nothing left behind.
TEST(TlexFaults, AllocationFailuresGiveNullAndLeakNothing)
{
    qv_test::run_fault_loop([] { return init_tlex_builder(); }, [](tlex_builder *b) { rm_tlex_builder(b, 0); });
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    set_state_tlex_builder(b, 0, 0);
    set_state_tlex_builder(b, 1, 0);
    // The two rules lead into each other's state, so "axyb" reads a in state 0, xy in state 1 and
    // b in state 0 again.
    add_regset_tlex_builder(b, 0, "[a-c]", 1, "ABC", work);
    add_str_tlex_builder(b, 1, "xy", 0, "XY", "out");
    LexerPtr t(compile_tlex_tlex_builder(b));
    // The minimisation of a state gives up quietly when memory runs out: the lexer is then
    // compiled from the automaton as it stands and must read what the minimal one reads.
    const std::string expected = lex_all(t.get(), "axyb");
    // Fails the first allocation, then the second, and so on, until a compilation ends before
    // reaching the nth; by then each allocation has been refused once. The same builder serves
    // every round, so a failed compilation must leave it usable.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        bool failed = false;
        tlex *made = nullptr;
        {
            // The scope ends the injected failure before the lexer is read, so that lex_all can
            // allocate freely.
            qv_test::FailNthAllocation failing(nth);
            made = compile_tlex_tlex_builder(b);
            failed = failing.failed();
        }
        // A lexer may come back even though an allocation failed, so a result is judged by its
        // tokens and null is accepted.
        if (made != nullptr) {
            EXPECT_EQ(lex_all(made, "axyb"), expected);
        }
        rm_tlex(made, 0);
        if (!failed)
            break;
    }
    rm_tlex_builder(b, 0);
    const std::string bytes = written(t.get());
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, [](tlex *back) { rm_tlex(back, 0); });
}

// A small lexer of a known layout, kept as a file: it must read back, and the same rules
// must still write the same bytes.
LexerPtr small_lexer()
{
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    set_state_tlex_builder(b, 0, 0);
    // The calls and their order are part of the expected bytes: final types are numbered in the
    // order in which rules first use them.
    set_symbol_id_tlex_builder(b, "NUM", 4);
    add_regset_tlex_builder(b, 0, "[0-9]", 0, "NUM", work);
    add_str_tlex_builder(b, 0, "+", 0, "PLUS", "add");
    LexerPtr t(compile_tlex_tlex_builder(b));
    rm_tlex_builder(b, 0);
    return t;
}

TEST(TlexFile, GoldenFileReadsBackAndIsWrittenTheSame)
{
    const std::string path = qv_test::source_path("qvlib/qvltk/tests/testdata/tlex_small.bin");
    LexerPtr golden(load_tlex(path.c_str()));
    ASSERT_NE(golden, nullptr);
    EXPECT_EQ(lex_all(golden.get(), "1+2"), "1:NUM +:PLUS/add 2:NUM");
    LexerPtr t = small_lexer();
    // Repeats the layout of a saved file, header first and then the lexer, to compare it with the
    // stored file as a whole.
    const std::string bytes = qv_test::bytes_written_by(
        [&](FILE *f) { return write_file_type(f, 106, TLEX_TYPE) == 1 && write_tlex(f, t.get()) == 1; });
    EXPECT_EQ(bytes, qv_test::bytes_of_file(path));
}

// ---------------------------------------------------------------- memory images

TEST(TlexImage, StatesWithoutImagesAreRefused)
{
    tlex_builder *b = init_tlex_builder();
    set_state_tlex_builder(b, 0, 0);
    add_str_tlex_builder(b, 0, "a", 0, "A", nullptr);
    LexerPtr t(compile_tlex_tlex_builder(b));
    // The lexer owns its automaton, so the old one is released before the slot is refilled. The
    // new one is a duplicate because the builder's own automaton goes away with the builder.
    rm_fsobject(t->states[0]->automaton);
    t->states[0]->automaton = at_l13_to_fsobject(duplicate_at_l13(get_automaton_tlex_builder(b, 0)));
    rm_tlex_builder(b, 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(mem_tlex(t.get()), 0u);
    EXPECT_EQ(errors.last(), "Lexer state 0 has no memory image\n");
    std::vector<uint64_t> block(64, 0);
    EXPECT_EQ(serialize_tlex(block.data(), t.get()), 0u);
    FILE *file = tmpfile();
    EXPECT_EQ(serialize_to_file_tlex(file, t.get()), 0u);
    // The refusal comes before any output, so the file position has not moved.
    EXPECT_EQ(ftell(file), 0);
    p_fclose(file);
}

std::vector<uint64_t> image_of(const tlex *t)
{
    // Rounds the byte size up to whole 8-byte words, so 17 bytes take 3 words; a vector of
    // uint64_t also gives the image its alignment.
    std::vector<uint64_t> block((mem_tlex(t) + 7) / 8, 0);
    EXPECT_EQ(serialize_tlex(block.data(), t), mem_tlex(t));
    return block;
}

TEST(TlexImage, MappedReadOnlyElsewhereReadsTheSameTokens)
{
    LexerPtr t = sample_lexer();
    std::vector<uint64_t> block = image_of(t.get());
    const uint64_t size = mem_tlex(t.get());
    qv_test::ReadOnlyMapping mapped(block.data(), size);
    ASSERT_NE(mapped.address, nullptr);
    // Pointers in the image refer to the build buffer; the extent relates that address to the
    // mapped one and gives the length in which they must fall.
    const image_extent extent = qv_test::extent_between(block.data(), mapped.address, mapped.length);
    block.assign(block.size(), 0xDEADBEEF);   // nothing may look back at the build buffer
    plmr *region = init_plmr(4096);
    // Relocates once without a region and once with one. The mapping is read-only, so the pointers
    // cannot be corrected inside it and the result needs memory of its own.
    for (plmr *where : {static_cast<plmr *>(nullptr), region}) {
        tlex *relocated = offset_pointers_tlex_with_plmr(reinterpret_cast<const tlex *>(mapped.address), &extent, where);
        ASSERT_NE(relocated, nullptr);
        EXPECT_EQ(relocated->owner, -1);
        EXPECT_EQ(lex_all(relocated, kSample), lex_all(t.get(), kSample));
        EXPECT_EQ(get_token_type_tlex(relocated, "ASSIGN"), get_token_type_tlex(t.get(), "ASSIGN"));
        EXPECT_GE(relocated->texts, mapped.address);   // arrays are read in place
        EXPECT_LT(relocated->texts, mapped.address + size);
        // Must come before the region is freed, as the relocated lexer may live in it; the arrays
        // in the mapping are not its to free.
        rm_tlex(relocated, 0);
    }
    free_plmr(region);
}

TEST(TlexImage, FileImageWithFileOffsetsRelocates)
{
    LexerPtr t = sample_lexer();
    FILE *file = tmpfile();
    // Sixteen bytes in front put the image at a nonzero file offset, which shows that its pointers
    // count from the start of the file and not from the image.
    fwrite("header-sixteen!!", 1, 16, file);
    const uint64_t written_bytes = serialize_to_file_tlex(file, t.get());
    EXPECT_EQ(written_bytes, mem_tlex(t.get()));
    qv_test::ReadOnlyMapping mapped(file, 16 + written_bytes);
    p_fclose(file);
    ASSERT_NE(mapped.address, nullptr);
    // A null old base means the stored pointers are plain file offsets; the extent covers the
    // whole mapping, header included, while the lexer itself starts 16 bytes in.
    const image_extent extent = qv_test::extent_between(nullptr, mapped.address, mapped.length);
    // Declared after the mapping and so destroyed before it, which matters because its arrays are
    // read in place.
    LexerPtr relocated(offset_pointers_tlex(reinterpret_cast<const tlex *>(mapped.address + 16), &extent));
    ASSERT_NE(relocated, nullptr);
    EXPECT_EQ(lex_all(relocated.get(), kSample), lex_all(t.get(), kSample));
}

std::string file_image_of_sample()
{
    LexerPtr t = sample_lexer();
    FILE *file = tmpfile();
    EXPECT_EQ(serialize_to_file_tlex(file, t.get()), mem_tlex(t.get()));
    rewind(file);
    std::string bytes = qv_test::rest_of_stream(file);
    p_fclose(file);
    return bytes;
}

// The alphabet's own relocator names what it finds wrong in its part, so a refusal is
// checked for an error, not for the one corruption text.
TEST(TlexImage, CutOrDamagedImagesAreRefusedOrReadSafely)
{
    const std::string image = file_image_of_sample();
    {
        // Copied into words because a string's buffer promises no 8-byte alignment. The undamaged
        // image must relocate first, or the refusals below would prove nothing.
        std::vector<uint64_t> whole(image.size() / 8);
        memcpy(whole.data(), image.data(), image.size());
        const image_extent extent = qv_test::extent_between(nullptr, whole.data(), image.size());
        LexerPtr intact(offset_pointers_tlex(reinterpret_cast<const tlex *>(whole.data()), &extent));
        ASSERT_NE(intact, nullptr);
        EXPECT_EQ(lex_all(intact.get(), kSample), lex_all(sample_lexer().get(), kSample));
    }
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        qv_test::ErrorRecorder errors;
        tlex *t = offset_pointers_tlex(static_cast<const tlex *>(copy), &extent);
        if (t == nullptr) {
            EXPECT_GT(errors.count(), 0u);
            return;
        }
        // Only a full-length image with changed content may still relocate; one that was cut must
        // be refused.
        EXPECT_FALSE(cut) << "a cut image relocated";
        lex_all(t, kSample);
        rm_tlex(t, 0);
    });
}

}  // namespace
