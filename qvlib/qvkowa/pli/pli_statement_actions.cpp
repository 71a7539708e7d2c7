// pli_statement_actions: the code generator's actions (pli_codegen.cpp for expressions,
// pli_statements.cpp for statements) as the grammar binds them by name.
#include "qvkowa/pli/pli_statement_actions.h"

#include <vector>

#include "qvkowa/pli/pli_codegen_internal.h"

namespace {

const std::vector<lang_action> &action_table()
{
    static const std::vector<lang_action> table = [] {
        std::vector<pli_action_binding> bindings;
        add_expression_actions_pli(bindings);
        add_statement_actions_pli(bindings);
        std::vector<lang_action> actions;
        for (const pli_action_binding &b : bindings)
            actions.push_back(lang_action{b.name, b.function});
        return actions;
    }();
    return table;
}

}   // namespace

size_t get_pli_statement_actions(const lang_action **actions)
{
    const std::vector<lang_action> &table = action_table();
    if (actions != nullptr)
        *actions = table.data();
    return table.size();
}
