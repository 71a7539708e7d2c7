// Readers of the grammar side of the toolkit: grammars and parse tables from a stream and
// from files by their path, then run on a few texts so that a half-read table would show;
// and the parser itself over outside text, through an expression grammar built in code.
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvltk/ty_lri_builder.h"
#include "qvstd/binio.h"

using qv_fuzz::bytes_written;
using qv_fuzz::read_stream_or_file;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// Values wrap around: the texts are the fuzzer's, and their numbers may be of any length.
using number = unsigned long;
number *keep(void *u, number v)
{
    auto *values = static_cast<std::deque<number> *>(u);
    values->push_back(v);
    return &values->back();
}
number num(void *v) { return v != nullptr ? *static_cast<number *>(v) : 0; }
const char *text(void *token)
{
    return token != nullptr ? get_match_string_tlex_token(static_cast<tlex_token *>(token)) : "0";
}
void *add(void *u, void **v) { return keep(u, num(v[0]) + num(v[2])); }
void *mul(void *u, void **v) { return keep(u, num(v[0]) * num(v[2])); }
void *paren(void *, void **v) { return v[1]; }
void *digits(void *u, void **v) { return keep(u, num(v[0]) * 10 + static_cast<number>(text(v[1])[0] - '0')); }
void *digit(void *u, void **v) { return keep(u, static_cast<number>(text(v[0])[0] - '0')); }

// Sums and products of numbers with parentheses, blanks skipped.
ty *expression_grammar()
{
    tlex_builder *lb = init_tlex_builder();
    unsigned char work[256];
    set_state_tlex_builder(lb, 0, 0);
    set_symbol_id_tlex_builder(lb, "__ignore", 0);
    add_regset_tlex_builder(lb, 0, "[ \\n]", 0, "__ignore", work);
    add_regset_tlex_builder(lb, 0, "[0-9]", 0, "d", work);
    const char *literals[][2] = {{"+", "plus"}, {"*", "times"}, {"(", "lp"}, {")", "rp"}};
    for (const auto &l : literals)
        add_str_tlex_builder(lb, 0, l[0], 0, l[1], nullptr);
    tlex *lexer = compile_tlex_tlex_builder(lb);
    rm_tlex_builder(lb, 0);
    if (lexer == nullptr)
        return nullptr;
    ty_lri_builder *b = init_ty_lri_builder();
    set_tlex_ty_lri_builder(b, lexer);
    set_root_ty_lri_builder(b, "e");
    const std::vector<std::vector<const char *>> rules = {
        {"e", "e", "plus", "t", nullptr}, {"e", "t", nullptr},  {"t", "t", "times", "f", nullptr},
        {"t", "f", nullptr},              {"f", "lp", "e", "rp", nullptr}, {"f", "n", nullptr},
        {"n", "n", "d", nullptr},         {"n", "d", nullptr}};
    const char *actions[] = {"add", nullptr, "mul", nullptr, "paren", nullptr, "digits", "digit"};
    for (size_t r = 0; r < rules.size(); r++)
        add_rule_to_ty_builder(b, rules[r][0], rules[r].data() + 1, actions[r]);
    ty *g = init_ty();
    g->tables = build_from_num_rules_ty_lri(b);
    rm_tlex(lexer, 0);   // the tables hold their own use
    return g;
}

void bind(ty *g)
{
    if (g->tables == nullptr)
        return;
    const std::pair<const char *, ty_action> actions[] = {
        {"add", add}, {"mul", mul}, {"paren", paren}, {"digits", digits}, {"digit", digit}};
    for (const auto &[name, function] : actions)
        map_callback_to_name_ty_lri(g->tables, name, function);
}

// Tables read from outside may hand an action a token where it expects a value: the
// actions bound to them read nothing.
void *inert(void *, void **) { return nullptr; }

void run_texts(ty *g)
{
    if (g->tables != nullptr)
        for (const char *name : {"add", "mul", "paren", "digits", "digit"})
            map_callback_to_name_ty_lri(g->tables, name, inert);
    ty_engine *e = init_ty_engine();
    if (e == nullptr)
        return;
    for (const char *t : {"1+2*3", "(4+5)*6", "7+", "x", "", "((1))"})
        parse_str_ty(nullptr, t, g, e);
    rm_ty_engine(e, 0);
}

}   // namespace

QV_FUZZ_TARGET(ty)
{
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        qv_fuzz::TempFile file(s.data, s.size);
        if (ty_lri *t = load_ty_lri(file.path())) {
            ty *g = init_ty();
            g->tables = t;
            run_texts(g);
            rm_ty(g, 0);
        }
        return 0;
    }
    ty *g = read_stream_or_file(s, [](FILE *f) { return read_ty(f); }, [](const char *path) { return load_ty(path); });
    if (g != nullptr) {
        run_texts(g);
        (void)bytes_written([&](FILE *f) { return write_ty(f, g) == 1; });
        rm_ty(g, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(ty)
{
    ty *g = expression_grammar();
    if (g == nullptr)
        return;
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_ty(f, g) == 1; })));
    sink.add(selected(1, bytes_written([&](FILE *f) {
                          return write_file_type(f, 106, TY_TYPE) == 1 && write_ty(f, g) == 1;
                      })));
    sink.add(selected(2, bytes_written([&](FILE *f) {
                          return write_file_type(f, 106, TY_LRI_TYPE) == 1 && write_ty_lri(f, g->tables) == 1;
                      })));
    rm_ty(g, 0);
}

// The parser over outside text: whatever the text, a parse ends with an answer.
QV_FUZZ_TARGET(ty_parse)
{
    static ty *grammar = [] {
        ty *g = expression_grammar();
        if (g != nullptr)
            bind(g);
        return g;
    }();
    static ty_engine *engine = init_ty_engine();
    if (grammar == nullptr || engine == nullptr)
        return 0;
    const std::string input = qv_fuzz::text_of(data, size);
    std::deque<number> values;
    parse_str_ty(&values, input.c_str(), grammar, engine);
    return 0;
}

QV_FUZZ_SEEDS(ty_parse)
{
    for (const char *t : {"1+2*3", "(12+3)*45 + 6", "((((7))))", "1+", "2 3", "+", "9*(8+7"})
        sink.add(t);
}
