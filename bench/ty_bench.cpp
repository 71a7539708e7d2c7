// Grammar toolkit: building canonical LR(1) tables for an expression grammar, and parsing
// expressions with actions (bytes per second through lexer, table and stack).
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri_builder.h"

namespace {

// The symbols carry no end mark here; expression_tables adds it. A null action stands on the rules
// that compute nothing, such as e from t.
struct rule {
    std::vector<const char *> symbols;   // head, then the right side
    const char *action;
};

// Sums and products over numbers with parentheses; levels of precedence grow the grammar.
std::vector<rule> expression_rules()
{
    // Left recursion groups equal operators from the left: 9 - 3 - 2 is (9 - 3) - 2 = 4. A product
    // is complete as a t before an e can use it, so 1 + 2 * 3 gives 7, and the sign belongs to an
    // f, so -8 / 2 is (-8) / 2. The lexer yields single digits, which the n rules join into
    // numbers.
    return {{{"e", "e", "plus", "t"}, "add"},  {{"e", "e", "minus", "t"}, "sub"}, {{"e", "t"}, nullptr},
            {{"t", "t", "times", "f"}, "mul"}, {{"t", "t", "div", "f"}, "div"},    {{"t", "f"}, nullptr},
            {{"f", "minus", "f"}, "neg"},      {{"f", "lp", "e", "rp"}, "paren"},  {{"f", "n"}, nullptr},
            {{"n", "n", "d"}, "digits"},       {{"n", "d"}, "digit"}};
}

tlex *expression_lexer()
{
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    set_state_tlex_builder(b, 0, 0);
    set_symbol_id_tlex_builder(b, "__ignore", 0);
    add_regset_tlex_builder(b, 0, "[ ]", 0, "__ignore", work);
    add_regset_tlex_builder(b, 0, "[0-9]", 0, "d", work);
    const char *literals[][2] = {{"+", "plus"}, {"-", "minus"}, {"*", "times"}, {"/", "div"}, {"(", "lp"}, {")", "rp"}};
    for (const auto &l : literals)
        add_str_tlex_builder(b, 0, l[0], 0, l[1], nullptr);
    tlex *t = compile_tlex_tlex_builder(b);
    rm_tlex_builder(b, 0);
    return t;
}

ty_lri *expression_tables(tlex *lexer)
{
    ty_lri_builder *b = init_ty_lri_builder();
    if (lexer != nullptr)
        set_tlex_ty_lri_builder(b, lexer);
    set_root_ty_lri_builder(b, "e");
    for (rule &r : expression_rules()) {
        // The call below takes no count, so a null pointer ends the right side. It must be pushed
        // before data() is read, because push_back may move the array.
        r.symbols.push_back(nullptr);
        add_rule_to_ty_builder(b, r.symbols[0], r.symbols.data() + 1, r.action);
    }
    return build_from_num_rules_ty_lri(b);
}

std::deque<long> *store(void *u) { return static_cast<std::deque<long> *>(u); }
long num(void *v) { return *static_cast<long *>(v); }
// A deque leaves its elements in place when one is added at the end, so the pointers handed out
// for earlier operands stay valid during the parse. A vector could move them.
long *keep(void *u, long v)
{
    store(u)->push_back(v);
    return &store(u)->back();
}
const char *text(void *token) { return get_match_string_tlex_token(static_cast<tlex_token *>(token)); }
void *add(void *u, void **v) { return keep(u, num(v[0]) + num(v[2])); }
void *sub(void *u, void **v) { return keep(u, num(v[0]) - num(v[2])); }
void *mul(void *u, void **v) { return keep(u, num(v[0]) * num(v[2])); }
void *divide(void *u, void **v) { return keep(u, num(v[2]) != 0 ? num(v[0]) / num(v[2]) : 0); }
void *neg(void *u, void **v) { return keep(u, -num(v[1])); }
// The value between the brackets is passed on by pointer, so nothing new is stored.
void *paren(void *, void **v) { return v[1]; }
// For 12, digit stores '1' - '0' = 1, then this stores 1 * 10 + '2' - '0' = 12.
void *digits(void *u, void **v) { return keep(u, num(v[0]) * 10 + text(v[1])[0] - '0'); }
void *digit(void *u, void **v) { return keep(u, text(v[0])[0] - '0'); }

void bind(ty_lri *t)
{
    // The names must equal the action strings in expression_rules, which are the only link between
    // a rule and its function.
    const std::pair<const char *, ty_action> actions[] = {{"add", add},       {"sub", sub},     {"mul", mul},
                                                          {"div", divide},    {"neg", neg},     {"paren", paren},
                                                          {"digits", digits}, {"digit", digit}};
    for (const auto &[name, function] : actions)
        map_callback_to_name_ty_lri(t, name, function);
}

}   // namespace

static void BM_BuildExpressionTables(benchmark::State &state)
{
    for (auto _ : state) {
        ty_lri *t = expression_tables(nullptr);
        benchmark::DoNotOptimize(t);
        rm_ty_lri(t, 0);
    }
}
BENCHMARK(BM_BuildExpressionTables);

static void BM_ParseExpressions(benchmark::State &state)
{
    std::string expression = "1";
    // Whole pieces are appended, so the text may pass the requested size: 100 gives 104 bytes.
    // Each round of three pieces adds 403 * 7 + 4 = 2825 to the result, which keeps it far from
    // overflow.
    for (int k = 0; static_cast<int64_t>(expression.size()) < state.range(0); k++)
        expression += k % 3 == 0 ? " + (12 * 34 - 5)" : k % 3 == 1 ? " * 7" : " - -8 / 2";
    tlex *lexer = expression_lexer();
    ty *g = init_ty();
    g->tables = expression_tables(lexer);
    rm_tlex(lexer, 0);   // the tables hold their own use
    bind(g->tables);
    ty_engine *e = init_ty_engine();
    std::deque<long> values;
    for (auto _ : state) {
        // Clearing ends the life of the previous parse's values, and without it the deque would
        // grow with the iteration count.
        values.clear();
        benchmark::DoNotOptimize(parse_str_ty(&values, expression.c_str(), g, e));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(expression.size()));
    rm_ty_engine(e, 0);
    rm_ty(g, 0);
}
BENCHMARK(BM_ParseExpressions)->Arg(100)->Arg(10000);
