// The interpreter's line reading: lines are gathered into one pending text until it forms
// a complete statement, which is then parsed and handed on. Lines are joined with a line
// break, which the lexer skips like a blank, so the last word of one line never runs into
// the first word of the next; the line table keeps where each line starts. The parsable
// grammar tells a statement that is still open (the parse runs out of text) from one that
// can never be completed (it stops before the end): the latter is reported with its line
// and dropped instead of absorbing every later line.
#include <cstring>

#include "qvkowa/pli/pli_interp.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvltk/tlex.h"

namespace {

// The parser's text for a parse that ran out of tokens while a rule could still continue.
constexpr const char OPEN_AT_END[] = "Cannot find a terminal grammar rule to apply.";

enum class pending_kind { complete, open, broken };

// Where the parse of the pending text stopped, as an offset into it; the text's length
// when the parser gave no position.
uint64_t error_offset(const pli_interp *interp)
{
    const char *text = get_buff_d_string(interp->pending);
    const uint64_t length = last_c_d_string(interp->pending);
    const char *error = get_str_at_parse_error_point_ty(interp->parsable_engine);
    if (get_parse_error_tp_ty(interp->parsable_engine) == TY_PARSE_GRAMMAR) {
        const char *rest = strchr(error, '\n');   // the parser's words, then the rest of the text
        error = rest == nullptr ? "" : rest + 1;
    }
    const uint64_t rest_length = strlen(error);
    uint64_t offset = rest_length <= length ? length - rest_length : length;
    while (offset < length && (text[offset] == ' ' || text[offset] == '\t' || text[offset] == '\n' ||
                               text[offset] == '\r'))
        offset++;
    return offset;
}

pending_kind classify_pending(pli_interp *interp)
{
    if (is_ready_to_parse_pli_interp(interp))
        return pending_kind::complete;
    const uint32_t status = get_parse_error_tp_ty(interp->parsable_engine);
    const char *error = get_str_at_parse_error_point_ty(interp->parsable_engine);
    if (status == TY_PARSE_GRAMMAR && strncmp(error, OPEN_AT_END, sizeof(OPEN_AT_END) - 1) == 0)
        return pending_kind::open;
    return pending_kind::broken;
}

uint32_t line_of_offset(const pli_interp *interp, uint64_t offset)
{
    uint32_t index = 0;
    for (uint32_t i = 1; i < interp->nb_pending_lines; i++)
        if (static_cast<uint64_t>(get_at_dl_tab(interp->line_starts, i)) <= offset)
            index = i;
    return interp->first_line + index;
}

void leave_pending(pli_interp *interp)
{
    interp->base_state = 1;
    clear_d_string(interp->pending);
    interp->nb_pending_lines = 0;
}

}   // namespace

int push_input_pli_interp(pli_interp *interp, const char *line)
{
    interp->nb_input_lines++;
    if (line == nullptr || line[0] == '\0' || line[0] == '#')
        return 0;
    if (interp->base_state) {
        interp->first_line = interp->nb_input_lines;
        strcpy_d_string(interp->pending, line);
        interp->nb_pending_lines = 1;
        set_at_dl_tab(interp->line_starts, 0, 0);
    } else {
        strcat_d_string(interp->pending, "\n");
        set_at_dl_tab(interp->line_starts, interp->nb_pending_lines,
                      static_cast<int32_t>(last_c_d_string(interp->pending)));
        interp->nb_pending_lines++;
        strcat_d_string(interp->pending, line);
    }
    switch (classify_pending(interp)) {
    case pending_kind::complete:
        interp->last_line = interp->nb_input_lines;
        clear_pli_interp(interp);
        parse_statement_pli_interp(interp);
        leave_pending(interp);
        break;
    case pending_kind::open:
        interp->base_state = 0;
        strcpy_d_string(interp->prompt, "OK");
        break;
    case pending_kind::broken:
        interp->nb_syntax_errors++;
        QV_RAISE(QV_ERR_ERROR, "Syntax error at line %u.", line_of_offset(interp, error_offset(interp)));
        leave_pending(interp);
        break;
    }
    return 1;
}

int is_base_state_pli_interp(const pli_interp *interp) { return interp->base_state; }

int is_ready_to_parse_pli_interp(pli_interp *interp)
{
    return parse_str_ty(nullptr, get_buff_d_string(interp->pending), interp->parsable_grammar,
                        interp->parsable_engine);
}

int eo_pli_interp(const pli_interp *) { return 0; }

int push_input_syntax_check_pli_interp(pli_interp *, const char *) { return 1; }

const char *get_back_prompt_pli_interp(const pli_interp *interp) { return get_buff_d_string(interp->prompt); }

uint32_t get_offset_line_pli_interp(const pli_interp *interp, uint32_t offset)
{
    if (offset >= last_c_d_string(interp->pending))
        return PLI_INTERP_NONE;
    uint32_t index = 0;
    for (uint32_t i = 1; i < interp->nb_pending_lines; i++)
        if (static_cast<uint32_t>(get_at_dl_tab(interp->line_starts, i)) <= offset)
            index = i;
    return index;
}

uint32_t get_matched_str_offset_pli_interp(const pli_interp *interp, const tlex_token *token)
{
    return token == nullptr ? PLI_INTERP_NONE : get_offset_line_pli_interp(interp, token->start);
}

uint32_t get_current_line_pli_interp(const pli_interp *interp)
{
    const uint32_t index = get_offset_line_pli_interp(interp, interp->current_token_start);
    return index == PLI_INTERP_NONE ? interp->first_line : interp->first_line + index;
}
