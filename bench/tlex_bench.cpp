// Token reading: a lexer of keywords, names, numbers, operators, strings and skipped blanks
// and comments over a generated program text, in MB/s, with each state's automaton walked
// directly (the compiled form) and through the fso slots of the editable automaton (what a
// lexer read from a file in another representation costs); and the compilation itself.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"

namespace {

// The first number of each rule is the state it applies in, the second the state that follows. A
// quote in state 0 leads to 1, and the closing quote leads back to 0.
tlex_builder *program_builder()
{
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    set_state_tlex_builder(b, 0, 0);   // code
    set_state_tlex_builder(b, 1, 0);   // string
    set_state_tlex_builder(b, 2, 0);   // comment
    set_symbol_id_tlex_builder(b, "__ignore", 0);
    for (const char *keyword : {"if", "else", "while", "return", "int", "for"})
        add_str_tlex_builder(b, 0, keyword, 0, "KEYWORD", keyword);
    // This set matches one character, so a name gives one token per letter: "x1" is read as a
    // LETTER and a DIGIT.
    add_regset_tlex_builder(b, 0, "[a-zA-Z_]", 0, "LETTER", work);
    add_regset_tlex_builder(b, 0, "[0-9]", 0, "DIGIT", work);
    for (const char *op : {"=", "==", "+", "+=", "-", "(", ")", "{", "}", ";", "<", "<="})
        add_str_tlex_builder(b, 0, op, 0, "OP", nullptr);
    add_regset_tlex_builder(b, 0, "[ \\t\\n]", 0, "__ignore", work);
    add_str_tlex_builder(b, 0, "\"", 1, "QUOTE", nullptr);
    add_regset_tlex_builder(b, 1, "[^\"]", 1, "CHAR", work);
    add_str_tlex_builder(b, 1, "\"", 0, "QUOTE", nullptr);
    add_str_tlex_builder(b, 0, "/*", 2, "__ignore", nullptr);
    add_regset_tlex_builder(b, 2, "[^*]", 2, "__ignore", work);
    // A star alone stays in the comment and only a star with a slash leaves it, so the comment
    // with stars inside is read to its real end.
    add_str_tlex_builder(b, 2, "*", 2, "__ignore", nullptr);
    add_str_tlex_builder(b, 2, "*/", 0, "__ignore", nullptr);
    return b;
}

const std::string &program_text()
{
    static const std::string text = [] {
        std::mt19937 random(7);
        const char *pieces[] = {"if (x1 <= 42) { y = y + 1; }\n", "while (count < limit) count += 2;\n",
                                "return \"a string value\";\n",  "/* a comment * with stars */\n",
                                "int total_sum = 0 ;\n",          "else { z = (a - b) == c; }\n"};
        std::string out;
        // Whole pieces are added until the text reaches 1 MiB, so no string or comment is cut off
        // at the end. The fixed seed gives both walks the same text.
        while (out.size() < (1u << 20))
            out += pieces[random() % 6];
        return out;
    }();
    return text;
}

void read_all(benchmark::State &state, const tlex *t)
{
    const std::string &text = program_text();
    tlex_token *token = init_tlex_token();
    tlex_engine *engine = init_tlex_engine();
    uint64_t tokens = 0;
    for (auto _ : state) {
        // Any result other than 1 ends the loop, whether the text is finished or no rule matched.
        // The position test below tells the two apart.
        for (int ok = first_token_tlex(token, text.c_str(), t, engine); ok == 1; ok = next_token_tlex(token, t, engine))
            tokens++;
        if (token->position != text.size())
            state.SkipWithError("the text was not read to its end");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
    rm_tlex_token(token, 0);
    rm_tlex_engine(engine, 0);
}

void BM_TokensDirectWalk(benchmark::State &state)
{
    tlex_builder *b = program_builder();
    tlex *t = compile_tlex_tlex_builder(b);
    rm_tlex_builder(b, 0);
    read_all(state, t);
    rm_tlex(t, 0);
}
BENCHMARK(BM_TokensDirectWalk)->Unit(benchmark::kMillisecond);

void BM_TokensSlotWalk(benchmark::State &state)
{
    tlex_builder *b = program_builder();
    tlex *t = compile_tlex_tlex_builder(b);
    // Each state's compiled automaton is released and replaced by the builder's editable one. It
    // has to be a duplicate, because the builder is removed before the lexer is used, and the swap
    // must come before that removal.
    for (uint32_t i = 0; i < t->nb_states; i++) {
        rm_fsobject(t->states[i]->automaton);
        t->states[i]->automaton = at_l13_to_fsobject(duplicate_at_l13(get_automaton_tlex_builder(b, i)));
    }
    rm_tlex_builder(b, 0);
    read_all(state, t);
    rm_tlex(t, 0);
}
BENCHMARK(BM_TokensSlotWalk)->Unit(benchmark::kMillisecond);

void BM_Compile(benchmark::State &state)
{
    tlex_builder *b = program_builder();
    // One builder is compiled again and again. Each lexer is released inside the loop, so the time
    // includes its release as well as its compilation.
    for (auto _ : state) {
        tlex *t = compile_tlex_tlex_builder(b);
        benchmark::DoNotOptimize(t);
        rm_tlex(t, 0);
    }
    rm_tlex_builder(b, 0);
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMicrosecond);

}  // namespace
