// The built-in languages serve several threads at once: one repository, each thread with its
// own expression engine, compiling a lexer specification and a grammar text and running them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/gramtext.h"
#include "qvltk/lexspec.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"

namespace {

// The rule names are the terminals that the grammar below refers to. Blanks go to "__ignore", so
// the grammar never has to mention them.
const char kLexer[] =
    "[0,/[0-9]+/,\"NUM\",0] [0,\"+\",\"PLUS\",0] [0,\"*\",\"TIMES\",0]\n"
    "[0,/[ ]+/,\"__ignore\",0]\n";
// Products sit below sums, which makes * bind tighter than +. Names in braces are the callbacks
// mapped in run_one_thread; "sum ::= product" has none, and add relies on the product's value
// being passed up unchanged.
const char kGrammar[] =
    "#ROOT ::= sum\n"
    "sum ::= sum PLUS product {add}\n"
    "sum ::= product\n"
    "product ::= product TIMES NUM {mul}\n"
    "product ::= NUM {num}\n";

// Owns the intermediate numbers of one parse. A deque keeps earlier elements in place when it
// grows, so pointers already handed to the parser stay valid; a vector could move them. The
// initial -1 equals no expected sum, so a parse that never reaches accept cannot count as right.
struct Values {
    std::deque<long> cells;
    long result = -1;
    void *make(long v)
    {
        cells.push_back(v);
        return &cells.back();
    }
};

long at(void **values, int i)
{
    return *static_cast<long *>(values[i]);
}
// For a terminal the value is the token itself, not a long, so its text is converted here; at()
// must be used only on values made by a callback.
long token_number(void **values, int i)
{
    return strtol(get_match_string_tlex_token(static_cast<tlex_token *>(values[i])), nullptr, 10);
}
void *add(void *user, void **values)
{
    return static_cast<Values *>(user)->make(at(values, 0) + at(values, 2));
}
void *mul(void *user, void **values)
{
    // The right factor is a NUM terminal in the grammar, which is why it is read as a token and
    // the left one as a long.
    return static_cast<Values *>(user)->make(at(values, 0) * token_number(values, 2));
}
void *num(void *user, void **values)
{
    return static_cast<Values *>(user)->make(token_number(values, 0));
}
void *accept(void *user, void **values)
{
    static_cast<Values *>(user)->result = at(values, 0);
    return nullptr;
}

// Compiles the language and evaluates a few sums; the number of right answers.
int run_one_thread(int seed)
{
    treg_engine *engine = init_treg_engine();
    tlex *lexer = string_to_tlex_obj(kLexer, engine);
    ty *grammar = lexer != nullptr ? string_to_ty_obj(kGrammar, lexer, engine) : nullptr;
    int right = 0;
    if (grammar != nullptr) {
        map_callback_to_name_ty_lri(grammar->tables, "add", add);
        map_callback_to_name_ty_lri(grammar->tables, "mul", mul);
        map_callback_to_name_ty_lri(grammar->tables, "num", num);
        set_accept_callback_ty(grammar, accept);
        ty_engine *parser = init_ty_engine();
        for (int i = 0; i < 20; i++) {
            const long a = seed + i;
            // With seed 100 and i = 2 the text is "102 * 3 + 4 * 2 * 2", and the expected value is
            // 306 + 16 = 322.
            const std::string text = std::to_string(a) + " * 3 + 4 * 2 * " + std::to_string(i);
            Values values;
            if (parse_str_ty(&values, text.c_str(), grammar, parser) == 1 && values.result == a * 3 + 8 * i)
                right++;
        }
        rm_ty_engine(parser, 0);
    }
    // Released in the reverse order of creation: the grammar was built over the lexer, and both
    // with the engine.
    rm_ty(grammar, 0);
    rm_tlex(lexer, 0);
    rm_treg_engine(engine, 0);
    return right;
}

TEST(LanguagesThreads, ThreadsCompileAndRunTheirOwnLanguagesOverOneRepository)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(create_parse_repository(), 1);
    constexpr int kThreads = 4;
    std::vector<int> right(kThreads, 0);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it; each thread writes only its own element
    // of right, so no lock is needed.
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([t, &right] { right[t] = run_one_thread(100 * t); });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(right[t], 20) << t;
    // The repository is shared by all the threads and may go only after the joins above.
    EXPECT_EQ(delete_parse_repository(), 1);
}

} // namespace
