// Tests of parse_repository, the process-wide store of the built-in languages.
#include "qvltk/parse_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/tests/lang_test_support.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

using lang_test::tokens;

// The place of a rule in this list is the number its token shows in the expected text: WORD gives
// 0, NUM 1 and EQ 2. The blanks matched by the last rule do not show up among the tokens at all.
const char kLexer[] =
    "[0,/[a-z]+/,\"WORD\",0]\n"
    "[0,/[0-9]+/,\"NUM\",0]\n"
    "[0,\"=\",\"EQ\",0]\n"
    "[0,/[ \\n]+/,\"__ignore\",0]\n";
// The names in capitals are the token names of kLexer, so this text is compiled against a lexer
// made from it. The recursion in pairs takes one pair or more, but not an empty text.
const char kGrammar[] =
    "#ROOT ::= pairs\n"
    "pairs ::= pair\n"
    "pairs ::= pair pairs\n"
    "pair ::= WORD EQ NUM {pair}\n";

// What the current repository's languages make of one lexer specification and one grammar
// text: the lexer's tokens of a sample, and whether the grammar takes good and bad texts.
std::string what_the_languages_make()
{
    // Everything is made from the current repository and released in the reverse order: parser,
    // grammar, lexer, engine. A failed compilation leaves the text short instead of using a null
    // object, so the caller's comparison with kExpected reports it.
    treg_engine *engine = init_treg_engine();
    std::string out;
    tlex *lexer = string_to_tlex_obj(kLexer, engine);
    if (lexer != nullptr) {
        out += tokens(lexer, "ab = 12 c=3");
        ty *grammar = string_to_ty_obj(kGrammar, lexer, engine);
        if (grammar != nullptr) {
            ty_engine *parser = init_ty_engine();
            out += " | " + std::to_string(parse_str_ty(nullptr, "ab = 12 c=3", grammar, parser));
            out += std::to_string(parse_str_ty(nullptr, "ab = c", grammar, parser));
            rm_ty_engine(parser, 0);
            rm_ty(grammar, 0);
        }
        rm_tlex(lexer, 0);
    }
    rm_treg_engine(engine, 0);
    return out;
}

// Before the bar stand the tokens as number:text. After it come the two parse answers: 1 for "ab =
// 12 c=3", which is two pairs, and 0 for "ab = c", where a WORD stands in the place of the NUM.
const char kExpected[] = "0:ab 2:= 1:12 0:c 2:= 1:3 | 10";

std::string written_repository()
{
    FILE *file = tmpfile();
    // An EXPECT, because gtest's ASSERT macros return without a value and this function returns a
    // string.
    EXPECT_EQ(write_rep_parse_repository(file), 1);
    std::string bytes = qv_test::bytes_of_stream(file);
    p_fclose(file);
    return bytes;
}

class ParseRepository : public ::testing::Test {
  protected:
    // Runs before each test, so registering the kinds again in the same process has to answer 1 as
    // well.
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};

TEST_F(ParseRepository, CreationsAreCounted)
{
    // The repository is shared by the whole process: this holds only if the tests run earlier have
    // deleted what they created.
    ASSERT_EQ(get_parse_repository(), nullptr);
    EXPECT_EQ(delete_parse_repository(), 0);
    ASSERT_EQ(create_parse_repository(), 1);
    parse_repository *first = get_parse_repository();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->ty_regex, nullptr);
    EXPECT_NE(first->ty_tlex, nullptr);
    EXPECT_NE(first->ty_ty, nullptr);
    ASSERT_EQ(create_parse_repository(), 1);
    EXPECT_EQ(get_parse_repository(), first);   // built once
    // The count goes from 2 to 1, so the same object stays current and its languages still have to
    // work.
    EXPECT_EQ(delete_parse_repository(), 1);
    EXPECT_EQ(get_parse_repository(), first);
    EXPECT_EQ(what_the_languages_make(), kExpected);
    EXPECT_EQ(delete_parse_repository(), 1);
    EXPECT_EQ(get_parse_repository(), nullptr);
    EXPECT_EQ(delete_parse_repository(), 0);
}

// A stored repository parses as the built one does. Written again it gives the same bytes
// from the second generation on (a fresh alphabet records its initial room, a read one its
// size).
TEST_F(ParseRepository, WrittenRepositoryLoadsAndParsesTheSameTexts)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(create_parse_repository(), 1);
    ASSERT_EQ(create_parse_repository(), 1);
    const std::string built = written_repository();
    const std::string path = dir.write("rep.bin", built);
    parse_repository *loaded = set_parse_repository(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(get_parse_repository(), loaded);
    EXPECT_EQ(what_the_languages_make(), kExpected);
    const std::string second = written_repository();
    EXPECT_EQ(second.size(), built.size());
    ASSERT_NE(set_parse_repository(dir.write("rep2.bin", second).c_str()), nullptr);
    EXPECT_EQ(what_the_languages_make(), kExpected);
    const std::string third = written_repository();
    // Comparing inside EXPECT_TRUE keeps two binary strings out of the failure message, which
    // gives the offset of the first difference instead. The four-iterator mismatch also stops at
    // the end of the shorter string.
    EXPECT_TRUE(third == second) << "first difference at byte "
                                 << std::mismatch(third.begin(), third.end(), second.begin(), second.end()).first -
                                        third.begin();
    // Loading dropped the two creations: one deletion ends it.
    EXPECT_EQ(delete_parse_repository(), 1);
    EXPECT_EQ(get_parse_repository(), nullptr);
    EXPECT_EQ(delete_parse_repository(), 0);
}

TEST_F(ParseRepository, RefusesFilesThatAreNotRepositories)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    // Two 32-bit integers, of which the second is the type that the error message quotes.
    std::string header(8, '\0');
    write_int32_t_to_buffer(&header[0], 1);
    write_int32_t_to_buffer(&header[4], 1234);
    const std::string other = dir.write("other.bin", header);
    ASSERT_EQ(create_parse_repository(), 1);
    EXPECT_EQ(set_parse_repository(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), other + ": incorrect file type (1234)\n");
    // Nothing is current and the count is gone: the next creation builds again.
    EXPECT_EQ(get_parse_repository(), nullptr);
    EXPECT_EQ(delete_parse_repository(), 0);

    EXPECT_EQ(load_parse_repository(dir.at("absent").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir.at("absent") + ": cannot open file\n");

    ASSERT_EQ(create_parse_repository(), 1);
    EXPECT_EQ(what_the_languages_make(), kExpected);
    EXPECT_EQ(delete_parse_repository(), 1);
}

TEST_F(ParseRepository, WritingWithoutRepositoryWritesNothing)
{
    qv_test::ErrorRecorder errors;
    FILE *file = tmpfile();
    EXPECT_EQ(write_rep_parse_repository(file), 0);
    EXPECT_EQ(errors.last(), "Nonexistent tlog repository\n");
    // Not even a file header may be written before the check for a current repository.
    EXPECT_EQ(ftell(file), 0);
    p_fclose(file);
}

TEST_F(ParseRepository, WriteErrorsAreReported)
{
    ASSERT_EQ(create_parse_repository(), 1);
    // Different call numbers break the stream at different depths of the writing, and it stays
    // broken from there on. Each time the writer has to answer 0.
    for (uint64_t call : {1u, 2u, 10u, 100u}) {
        SCOPED_TRACE(call);
        qv_test::FailingStream stream(qv_test::StreamFault{.fail_call = call, .later_calls_fail = true});
        EXPECT_EQ(write_rep_parse_repository(stream.file()), 0);
        release_file_file_cookies(stream.file());
    }
    EXPECT_EQ(delete_parse_repository(), 1);
}

// Every cut of a stored repository, and damaged bytes, give a clean refusal.
TEST_F(ParseRepository, DamagedFilesAreRefused)
{
    ASSERT_EQ(create_parse_repository(), 1);
    const std::string bytes = written_repository();
    // The reads below run with no current repository, so the reader cannot lean on one.
    EXPECT_EQ(delete_parse_repository(), 1);
    qv_test::ErrorRecorder errors;
    testing::internal::CaptureStderr();
    // Takes at most 400 positions: 100000 bytes give a step of 251 and 399 cuts. The added 1 keeps
    // the step above zero for a file under 400 bytes, where the loops would otherwise not advance.
    const size_t step = bytes.size() / 400 + 1;
    // read_parse_repository starts after the 8-byte header, so the header is left out and the
    // first cut is an empty stream.
    for (size_t cut = 8; cut < bytes.size(); cut += step) {
        FILE *file = qv_test::stream_of(bytes.substr(8, cut - 8));
        parse_repository *r = read_parse_repository(file);
        EXPECT_EQ(r, nullptr) << cut;
        rm_parse_repository(r, 0);
        p_fclose(file);
    }
    for (size_t at = 8; at < bytes.size(); at += step) {
        std::string damaged = bytes.substr(8);
        // The mask is not zero, so the byte does change; 0x61 becomes 0x3b.
        damaged[at - 8] = static_cast<char>(damaged[at - 8] ^ 0x5a);
        FILE *file = qv_test::stream_of(damaged);
        // The answer is not checked, since a changed byte may still form a readable repository.
        // The read only has to return, and whatever it gives is released.
        rm_parse_repository(read_parse_repository(file), 0);
        p_fclose(file);
    }
    testing::internal::GetCapturedStderr();
}

} // namespace

namespace {

// Refused allocations anywhere in a read or a compilation end in a clean failure, never a
// crash or a leak; the allocations are sampled evenly over the whole run.
template <class Run>
void refuse_each_allocation(Run run)
{
    // The first run refuses nothing and only counts. The total is read while the counting object
    // still exists, and it bounds the numbers refused later.
    uint64_t total = 0;
    {
        qv_test::FailNthAllocation counting(0);
        run();
        total = qv_test::alloc_calls();
    }
    ASSERT_GT(total, 0u);
    // At most 150 runs follow: a total of 1000 gives a step of 7, hence allocations 1, 8, 15 and
    // so on, 143 in all. Run is repeated each time, so it must release all it makes and allocate
    // alike from run to run.
    const uint64_t step = total / 150 + 1;
    for (uint64_t nth = 1; nth <= total; nth += step) {
        SCOPED_TRACE(nth);
        qv_test::FailNthAllocation failing(nth);
        run();
    }
}

TEST_F(ParseRepository, RefusedAllocationsEndReadingCleanly)
{
    ASSERT_EQ(create_parse_repository(), 1);
    const std::string bytes = written_repository();
    qv_test::ErrorRecorder errors;
    refuse_each_allocation([&] {
        FILE *file = qv_test::stream_of(bytes.substr(8));
        parse_repository *r = read_parse_repository(file);
        // A read that does give a repository, as in the counting run, must give a complete one and
        // not one with a language left out.
        if (r != nullptr) {
            EXPECT_NE(r->ty_ty, nullptr);
        }
        rm_parse_repository(r, 0);
        p_fclose(file);
    });
    EXPECT_EQ(delete_parse_repository(), 1);
}

TEST_F(ParseRepository, RefusedAllocationsEndCompilationsCleanly)
{
    ASSERT_EQ(create_parse_repository(), 1);
    treg_engine *engine = init_treg_engine();
    tlex *warm = string_to_tlex_obj(kLexer, engine);   // the engine's own grammar, made once
    ASSERT_NE(warm, nullptr);
    qv_test::ErrorRecorder errors;
    refuse_each_allocation([&] {
        tlex *lexer = string_to_tlex_obj(kLexer, engine);
        // Compiled against warm and not lexer, because lexer may be null after a refused
        // allocation. The grammar's compilation is thus tried in each run.
        ty *grammar = string_to_ty_obj(kGrammar, warm, engine);
        rm_ty(grammar, 0);
        rm_tlex(lexer, 0);
    });
    rm_tlex(warm, 0);
    rm_treg_engine(engine, 0);
    EXPECT_EQ(delete_parse_repository(), 1);
}

} // namespace
