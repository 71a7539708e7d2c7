// lei_gram: the rule-line lexer and grammar texts, their actions, operators, compilation
// into the engine's rule tables and the display. See lei_gram.h.
#include "qvtcat/lei/lei_gram.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/lei/lei_d.h"
#include "zade/alph_o.h"
#include "zade/dt_ntree.h"

namespace {

// An element is input/output/operator/weight; empty fields are nothing between slashes.
const char kLexerText[] = R"LEX([0,/[^\/ ]+/,"INPUT",1]
[0,/[ ]+/,"__ignore",0]
[1,"/","__ignore",2]
[2,"/","__ignore",4]
[2,/[^\/]+/,"OUTPUT",3]
[3,"/","__ignore",4]
[4,/[^\/]+/,"OPERATOR",5]
[4,"/","__ignore",6]
[5,"/","__ignore",6]
[6,/[0-9]+/,"WEIGHT",0]
[6,/[ ]+/,"__ignore",0]
[6,"/","__ignore",0]
)LEX";

const char kGrammarText[] = R"GRAM(#ROOT ::= lei_rule
lei_rule ::= rule_elt lei_rule {close_lei_rule}
lei_rule ::= rule_elt {close_lei_rule}
rule_elt ::= INPUT OUTPUT OPERATOR WEIGHT {add_elt_4_lei_rule}
rule_elt ::= INPUT OPERATOR WEIGHT {add_elt_3_lei_rule}
rule_elt ::= INPUT OPERATOR {add_elt_2_a_lei_rule}
rule_elt ::= INPUT {add_elt_1_lei_rule}
rule_elt ::= INPUT WEIGHT {add_elt_2_b_lei_rule}
)GRAM";

const lang_action kActions[] = {
    {"close_lei_rule", close_lei_rule},
    {"add_elt_4_lei_rule", add_elt_4_lei_rule},
    {"add_elt_3_lei_rule", add_elt_3_lei_rule},
    {"add_elt_2_a_lei_rule", add_elt_2_a_lei_rule},
    {"add_elt_1_lei_rule", add_elt_1_lei_rule},
    {"add_elt_2_b_lei_rule", add_elt_2_b_lei_rule},
};

struct op_name {
    const char *text;
    int32_t id;
};

// "[ADDW]" is read as ADDW and written back without brackets.
const op_name kOperators[] = {
    {"ADD", LEI_OP_ADD},         {"[ADD", LEI_OP_OPEN_ADD},   {"ADD]", LEI_OP_CLOSE_ADD},
    {"ADDW", LEI_OP_ADDW},       {"[ADDW]", LEI_OP_ADDW},     {"[ADDW", LEI_OP_OPEN_ADDW},
    {"ADDW]", LEI_OP_CLOSE_ADDW}, {"ADD_FACTI", LEI_OP_ADD_FACTI},
};

const char *text_of(void *value)
{
    const auto *token = static_cast<const tlex_token *>(value);
    if (token == nullptr || token->match == nullptr)
        return "";
    const char *text = get_buff_d_string(token->match);
    return text != nullptr ? text : "";
}

// Digits only (the lexer sees to that); a value past 32 bits keeps the largest weight
// rather than wrapping to a small one.
int32_t weight_of(void *value)
{
    const char *text = text_of(value);
    uint32_t weight = 0;
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), weight);
    (void)end;
    if (error == std::errc::result_out_of_range)
        weight = UINT32_MAX;
    return static_cast<int32_t>(weight);
}

void *add_from(void *gram, const char *input, const char *output, int32_t op, int32_t weight)
{
    add_elt_lei_gram(static_cast<lei_gram *>(gram), input, output, op, weight);
    return gram;
}

// The label's letter in the alphabet, QV_NONE for an empty label; lost is set when a text
// could not be added.
uint32_t letter_of(alph_o *alphabet, const char *text, bool &lost)
{
    if (text == nullptr || text[0] == '\0')
        return QV_NONE;
    const uint32_t letter = inAddString_alph_o(alphabet, text);
    if (letter == QV_NONE)
        lost = true;
    return letter;
}

// add_path_tree_fso is silent when memory runs out, so the rule is looked up again: its path
// from state 0 must end on a state of its number.
bool path_ends_on(fso *tree, const fso_trans_iterator &t, const uint32_t *path, int32_t type)
{
    uint32_t s = 0;
    for (; *path != QV_END_OF_LIST; path++) {
        void *x = t.first(s);
        while (x != nullptr && tree->slots.labelX(tree, x, 0) != *path)
            x = t.next();
        if (x == nullptr)
            return false;
        s = tree->slots.arrStateX(tree, x);
    }
    return stateType_fsobject(tree, s) == type;
}

const char *cell_text(const d2_strings *table, uint32_t row, uint32_t column)
{
    const char *text = get_at_d2_strings(table, row, column);
    return text != nullptr ? text : "";
}

uint32_t *copy_out(const std::vector<uint32_t> &values)
{
    auto *copy = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * (values.size() > 0 ? values.size() : 1)));
    if (copy != nullptr && !values.empty())
        std::memcpy(copy, values.data(), values.size() * sizeof(uint32_t));
    return copy;
}

}   // namespace

lei_gram *init_lei_gram()
{
    auto *gram = static_cast<lei_gram *>(qv_alloc0(sizeof(lei_gram)));
    if (gram == nullptr)
        return nullptr;
    gram->lengths = init_dl_tab(100);
    gram->inputs = init_d2_strings(100);
    gram->outputs = init_d2_strings(100);
    gram->ops = init_dl2_tab(100);
    gram->weights = init_dl2_tab(100);
    if (gram->lengths == nullptr || gram->inputs == nullptr || gram->outputs == nullptr || gram->ops == nullptr ||
        gram->weights == nullptr) {
        rm_lei_gram(gram, 0);
        return nullptr;
    }
    return gram;
}

void rm_lei_gram(lei_gram *gram, int32_t owner)
{
    if (gram == nullptr || gram->owner != owner)
        return;
    if (gram->ref_count >= 2) {
        gram->ref_count--;
        return;
    }
    free_dl_tab(gram->lengths);
    free_d2_strings(gram->inputs);
    free_d2_strings(gram->outputs);
    free_dl2_tab(gram->ops);
    free_dl2_tab(gram->weights);
    qv_free(gram);
}

int add_elt_lei_gram(lei_gram *gram, const char *input, const char *output, int32_t op, int32_t weight)
{
    if (gram == nullptr)
        return 0;
    if (gram->open == 0) {
        if (set_at_dl_tab(gram->lengths, gram->nb_rules, 0) == nullptr)
            return 0;
        gram->nb_rules++;
        gram->open = 1;
    }
    const uint32_t rule = gram->nb_rules - 1;
    const auto element = static_cast<uint32_t>(get_at_dl_tab(gram->lengths, rule));
    if (set_at_d2_strings(gram->inputs, rule, element, input != nullptr ? input : "") == 0 ||
        set_at_d2_strings(gram->outputs, rule, element, output != nullptr ? output : "") == 0 ||
        set_at_dl2_tab(gram->ops, rule, element, op) == nullptr ||
        set_at_dl2_tab(gram->weights, rule, element, weight) == nullptr)
        return 0;
    set_at_dl_tab(gram->lengths, rule, static_cast<int32_t>(element + 1));
    return 1;
}

int32_t str_to_id_lei_op(const char *text)
{
    if (text == nullptr)
        return LEI_OP_NONE;
    for (const op_name &op : kOperators)
        if (std::strcmp(op.text, text) == 0)
            return op.id;
    return LEI_OP_NONE;
}

const char *id_to_str_lei_op(int32_t id)
{
    for (const op_name &op : kOperators)
        if (op.id == id)
            return op.text;   // the first spelling of an id is the written one
    return "";
}

tlex *build_tlex_lei_gram()
{
    treg_engine *regex = init_treg_engine();
    if (regex == nullptr)
        return nullptr;
    tlex *lexer = string_to_tlex_obj(kLexerText, regex);
    rm_treg_engine(regex, 0);
    return lexer;
}

ty *build_ty_lei_gram()
{
    treg_engine *regex = init_treg_engine();
    if (regex == nullptr)
        return nullptr;
    ty *grammar = lang_compile_grammar(kGrammarText, string_to_tlex_obj(kLexerText, regex), regex);
    rm_treg_engine(regex, 0);
    if (grammar == nullptr)
        return nullptr;
    for (const lang_action &action : kActions)
        map_callback_to_name_ty_lri(grammar->tables, action.name, action.function);
    return grammar;
}

int parse_line_lei_gram(lei_gram *gram, const char *line, ty *grammar, ty_engine *parser)
{
    if (gram == nullptr)
        return 0;
    const uint32_t rules_before = gram->nb_rules;
    if (parse_str_ty(gram, line, grammar, parser) == 1)
        return 1;
    // The toolkit only keeps its reason; a rule dropped without a word would go unnoticed.
    if (line != nullptr && line[0] != '\0') {
        d_string *reason = init_d_string(64);
        if (reason != nullptr && get_parse_error_message_ty(reason, parser) == 1)
            qv_diag(QV_DIAG_WARNING, "Rule line not read: %s\n%s\n", line, get_buff_d_string(reason));
        else
            qv_diag(QV_DIAG_WARNING, "Rule line not read: %s\n", line);
        free_d_string(reason);
    }
    // Elements reduced before the error would otherwise stay in an open rule that the next
    // line runs on into.
    for (uint32_t r = rules_before; r < gram->nb_rules; r++)
        set_at_dl_tab(gram->lengths, r, 0);
    gram->nb_rules = rules_before;
    gram->open = 0;
    return 0;
}

void *add_elt_4_lei_rule(void *gram, void **values)
{
    return add_from(gram, text_of(values[0]), text_of(values[1]), str_to_id_lei_op(text_of(values[2])),
                    weight_of(values[3]));
}

void *add_elt_3_lei_rule(void *gram, void **values)
{
    return add_from(gram, text_of(values[0]), "", str_to_id_lei_op(text_of(values[1])), weight_of(values[2]));
}

void *add_elt_2_a_lei_rule(void *gram, void **values)
{
    return add_from(gram, text_of(values[0]), "", str_to_id_lei_op(text_of(values[1])), 0);
}

void *add_elt_2_b_lei_rule(void *gram, void **values)
{
    return add_from(gram, text_of(values[0]), "", LEI_OP_NONE, weight_of(values[1]));
}

void *add_elt_1_lei_rule(void *gram, void **values)
{
    return add_from(gram, text_of(values[0]), "", LEI_OP_NONE, 0);
}

void *close_lei_rule(void *gram, void ** /*values*/)
{
    if (gram != nullptr)
        static_cast<lei_gram *>(gram)->open = 0;
    return gram;
}

void *add_elt_lei_rule(dt_ntree *tree, const char *input, const char *output, const char *op, const char *weight)
{
    dt_ntree_node *node = tree != nullptr ? get_blank_node_dt_ntree(tree) : nullptr;
    if (node == nullptr)
        return nullptr;
    set_info_dt_ntree_node(node, "INPUT", input != nullptr ? input : "");
    set_info_dt_ntree_node(node, "OUTPUT", output != nullptr ? output : "");
    set_info_dt_ntree_node(node, "OPERATOR", op != nullptr ? op : "");
    set_info_dt_ntree_node(node, "WEIGHT", weight != nullptr ? weight : "");
    return node;
}

lei *lei_gram_to_lei(const lei_gram *gram)
{
    if (gram == nullptr)
        return nullptr;
    lei *engine = init_lei();
    if (engine == nullptr)
        return nullptr;
    engine->alphabet = new_alp_dic_d143_alph_o(1000);
    if (engine->alphabet == nullptr) {
        rm_lei(engine, 0);
        return nullptr;
    }
    add_count_alph_o(engine->alphabet);
    engine->rule_fso = init_fso_from_model(1, &engine->alphabet, 1);
    if (engine->rule_fso == nullptr) {
        rm_lei(engine, 0);
        return nullptr;
    }
    engine->rule_fso->count++;
    engine->rule_fso->slots.addState(engine->rule_fso);

    std::vector<uint32_t> inputs, outputs, ops, weights, path;
    engine->nb_rules = gram->nb_rules;
    const uint64_t rule_bytes = sizeof(uint32_t) * (gram->nb_rules > 0 ? gram->nb_rules : 1);
    engine->rule_starts = static_cast<uint32_t *>(qv_alloc(rule_bytes));
    engine->rule_lengths = static_cast<uint32_t *>(qv_alloc(rule_bytes));
    if (engine->rule_starts == nullptr || engine->rule_lengths == nullptr) {
        rm_lei(engine, 0);
        return nullptr;
    }
    bool complete = true;
    {
        fso_trans_iterator t(engine->rule_fso);   // ended before the engine can go
        complete = t.ok();
        bool lost = false;
        for (uint32_t r = 0; complete && r < gram->nb_rules; r++) {
            const auto length = static_cast<uint32_t>(get_at_dl_tab(gram->lengths, r));
            engine->rule_starts[r] = static_cast<uint32_t>(inputs.size());
            engine->rule_lengths[r] = length;
            path.clear();
            for (uint32_t e = 0; e < length; e++) {
                const uint32_t input = letter_of(engine->alphabet, cell_text(gram->inputs, r, e), lost);
                inputs.push_back(input);
                outputs.push_back(letter_of(engine->alphabet, cell_text(gram->outputs, r, e), lost));
                ops.push_back(static_cast<uint32_t>(get_at_dl2_tab(gram->ops, r, e)));
                weights.push_back(static_cast<uint32_t>(get_at_dl2_tab(gram->weights, r, e)));
                path.push_back(input);
            }
            inputs.push_back(QV_END_OF_LIST);
            outputs.push_back(QV_NONE);
            ops.push_back(0);
            weights.push_back(0);
            path.push_back(QV_END_OF_LIST);
            const auto number = static_cast<int32_t>(r + 1);
            add_path_tree_fso(engine->rule_fso, 0, path.data(), number);
            complete = !lost && (length == 0 || path_ends_on(engine->rule_fso, t, path.data(), number));
        }
    }
    if (!complete) {
        rm_lei(engine, 0);
        return nullptr;
    }
    engine->nb_elements = static_cast<uint32_t>(inputs.size());
    engine->element_inputs = copy_out(inputs);
    engine->element_outputs = copy_out(outputs);
    engine->element_ops = copy_out(ops);
    engine->element_weights = copy_out(weights);
    if (engine->element_inputs == nullptr || engine->element_outputs == nullptr || engine->element_ops == nullptr ||
        engine->element_weights == nullptr) {
        rm_lei(engine, 0);
        return nullptr;
    }
    return engine;
}

void display_lei_gram_std(const lei_gram *gram)
{
    FILE *out = qv_diag_stream(QV_DIAG_OUTPUT);
    if (out == nullptr || gram == nullptr)
        return;
    std::fprintf(out, "LEI_GRAM: %d RULES\n", static_cast<int>(gram->nb_rules));
    for (uint32_t r = 0; r < gram->nb_rules; r++) {
        const auto length = static_cast<uint32_t>(get_at_dl_tab(gram->lengths, r));
        for (uint32_t e = 0; e < length; e++)
            std::fprintf(out, " %s/%s/%s/%d", cell_text(gram->inputs, r, e), cell_text(gram->outputs, r, e),
                         id_to_str_lei_op(get_at_dl2_tab(gram->ops, r, e)), get_at_dl2_tab(gram->weights, r, e));
        std::fputc('\n', out);
    }
}
