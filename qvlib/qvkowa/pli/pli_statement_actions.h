// pli_statement_actions: the functions behind the statement grammar's action names, the
// code generator's side of the grammar. The grammar binds every one of its names: to the
// function this table gives for it, or to a placeholder that builds nothing.
#pragma once

#include <cstddef>

#include "qvltk/lang_support.h"

// The table and its length (the table may be empty: then *actions is null).
size_t get_pli_statement_actions(const lang_action **actions);
