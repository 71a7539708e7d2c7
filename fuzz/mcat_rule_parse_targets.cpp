// Categorisation rule lines from outside text, parsed twice into one context (its running
// state carried from the first rule to the second) and read as a rule tree. Checked after
// each parse: every term cell names a term the context has given out; a parsed program walks
// to its last cell with each operator's operand count, NOT taking one operand; the counts
// returned match the cells. Seeds are the rule lines of the parser's own examples.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mcat_program_fuzz.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"
#include "qvtcat/mcatrules/mcat_rule_tree.h"
#include "zade/dt_ntree.h"

namespace {

const char *const kRules[] = {
    "12:(AND,\"a\",(NOT,\"b\"))",
    "R7:(OR,\"a\",\"b\"):345",
    "3:(MIN_2,\"a\",_title:\"b\",_title:1,_price>10.5,_price<3)",
    "4:(ORDDIST_3,(SENT,\"a\",\"b\"),(PARPOS_2,(NOTINDIST_4,\"c\",\"d\")))",
    "5:(AND[NW],(OR[0.5],\"a\"),(OR[0.5],\"b\"))",
    "6:(AND,(OR[F],\"a\"),(DIST_2[0.5],\"b\",\"c\"))",
    "8:(AND,\"a\":7:lbl:,\"b\",_tmac:\"@3\",\"[c]_U:42\")",
    "9:(AND,_/doc/head[@lang=\"en\"]:\"x\",_title\\lang=\"en\":\"y\",\"q\\\"r\")",
    "10:(MAXOC_2,(MINOC_1,\"a\"),(MAXPAR_1,\"b\"),(MAXSENT_1,\"c\"),(START_1,\"d\"),(END_1,\"e\"),(ORD,\"f\"))",
    "11:\"a\",(AND,\"b\")",
};

// Walks the program: 1 when it ends exactly at its last cell with every count honoured.
bool walks_whole(const dl_tab *cells, uint32_t nb_cells)
{
    std::vector<int32_t> owed{1};   // operands still owed to each open operator; 1 rule
    uint32_t i = 0;
    while (!owed.empty()) {
        if (owed.back() == 0) {
            owed.pop_back();
            continue;
        }
        --owed.back();
        if (i >= nb_cells)
            return false;
        const int32_t cell = get_at_dl_tab(cells, i++);
        if (cell >= MCAT_TERM_CELL_OFFSET)
            continue;
        if (cell < static_cast<int32_t>(MCAT_OP_FIRST) || cell > static_cast<int32_t>(MCAT_OP_LAST))
            return false;
        if (cell == static_cast<int32_t>(MCAT_OP_NOT)) {
            owed.push_back(1);
            continue;
        }
        if (mcat_op_has_number(static_cast<uint32_t>(cell)))
            ++i;
        if (i >= nb_cells)
            return false;
        const int32_t count = get_at_dl_tab(cells, i++);
        if (count < 0)
            return false;
        owed.push_back(count);
    }
    return i == nb_cells;
}

void check_parse(const mcat_rule_parse_context *cx, int ok, int32_t first_term)
{
    uint32_t term_cells = 0;
    for (uint32_t i = 0; i < cx->nb_cells; ++i) {
        const int32_t cell = get_at_dl_tab(cx->cells, i);
        if (cell < MCAT_TERM_CELL_OFFSET)
            continue;
        // A term cell may only name a term handed out, by this rule.
        if (cell - MCAT_TERM_CELL_OFFSET >= cx->next_term || cell - MCAT_TERM_CELL_OFFSET < first_term)
            abort();
        ++term_cells;
    }
    if (term_cells != cx->nb_terms || cx->next_term - first_term != static_cast<int32_t>(cx->nb_terms))
        abort();
    if (ok == 1 && !walks_whole(cx->cells, cx->nb_cells))
        abort();
    if (ok == 0 && last_c_d_string(cx->message) == 0)
        abort();
}

}  // namespace

QV_FUZZ_TARGET(mcat_rule_parse)
{
    qv_fuzz::quiet_errors();
    const std::string text = qv_fuzz::text_of(data, size);
    {
        mcat_program_fuzz::parse_setup setup;
        if (setup.ready()) {
            mcat_rule_parse_context *cx = setup.cx;
            cx->text = text.c_str();
            // The second rule on an input with a comma uses default fields.
            for (const char *defaults : {static_cast<const char *>(nullptr), "title, body"}) {
                const int32_t first = cx->next_term;
                cx->default_fields = defaults;
                check_parse(cx, parse_rule_mcatrules(cx), first);
            }
        }
    }

    dt_ntree *tree = init_dt_ntree();
    d_string *message = init_d_string(100);
    if (tree != nullptr && message != nullptr) {
        const size_t colon = text.find(':');
        const char *expression = text.c_str() + (colon == std::string::npos ? 0 : colon + 1);
        if (parse_rule_dt_ntree_mcatrules(tree, expression, message) == 1)
            simplify_tree_rule_mcatrules(tree);
        else if (last_c_d_string(message) == 0)
            abort();
    }
    rm_dt_ntree(tree, 0);
    free_d_string(message);
    return 0;
}

QV_FUZZ_SEEDS(mcat_rule_parse)
{
    for (const char *rule : kRules)
        sink.add(rule);
}
