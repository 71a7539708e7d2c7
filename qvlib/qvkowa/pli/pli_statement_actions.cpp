// pli_statement_actions: no code generator yet, so no functions: every statement action
// is the grammar's placeholder. See pli_statement_actions.h.
#include "qvkowa/pli/pli_statement_actions.h"

size_t get_pli_statement_actions(const lang_action **actions)
{
    if (actions != nullptr)
        *actions = nullptr;
    return 0;
}
