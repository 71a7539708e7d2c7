/*
 * Scans the text once from front to back and stops at the first broken rule. check_format_hquery
 * goes from line to line and picks a checker by keyword; the weight and pattern checkers are small
 * state machines that move its position to the line's end when they succeed. Bracket depth is the
 * one value carried between lines, so a group may open on one "PAT:" line and close on a later
 * one.
 */
#include "qvqa/hquery_check.h"

#include <cstring>

namespace {

// The terminating zero counts as a line end, so the scanning loops stop there and need no length.
bool is_line_end(char c) { return c == '\n' || c == '\r' || c == '\0'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with(const char *p, const char *keyword) { return std::strncmp(p, keyword, std::strlen(keyword)) == 0; }

const char *skip_line(const char *p) {
    while (!is_line_end(*p)) ++p;
    return p;
}

// One "TERM:WEIGHT,..." line; p is just past the keyword. 0 or the error code (2-5); *end
// gets the line's end.
int check_weight_line(const char *p, const char **end) {
    // For "a:1.5,b:2" the state goes IN_TERM, WEIGHT_START, IN_WEIGHT, back to ITEM_START at the
    // comma, and ends in IN_WEIGHT. Blanks are passed over in every state.
    enum { ITEM_START, IN_TERM, WEIGHT_START, IN_WEIGHT } state = ITEM_START;
    for (; !is_line_end(*p); ++p) {
        const char c = *p;
        if (is_blank(c)) continue;
        switch (state) {
        case ITEM_START:
            if (c == ',') return HQUERY_CHECK_EMPTY_ITEM;
            if (c == ':') return HQUERY_CHECK_COLON;
            state = IN_TERM;
            break;
        case IN_TERM:
            if (c == ',') return HQUERY_CHECK_EMPTY_ITEM;
            if (c == ':') state = WEIGHT_START;
            break;
        case WEIGHT_START:
        case IN_WEIGHT:
            if (c == ',' && state == IN_WEIGHT) {
                state = ITEM_START;
            } else if (c == ',') {
                return HQUERY_CHECK_EMPTY_ITEM;
            } else if (is_digit(c) || c == '.') {
                state = IN_WEIGHT;
            } else {
                return HQUERY_CHECK_WEIGHT_CHAR;
            }
            break;
        }
    }
    *end = p;
    // ITEM_START is an accepted end, so an empty list and a trailing comma pass; "a" and "a:" do
    // not.
    return state == IN_TERM || state == WEIGHT_START ? HQUERY_CHECK_ITEM_UNFINISHED : 0;
}

// One "PAT:" line; p is just past the keyword. The depth runs over all pattern lines of
// the text; an element left open at the line's end passes.
int check_pattern_line(const char *p, const char **end, int &depth) {
    enum {
        OPERAND,        // start, after "(" or "|": an element or "(" may follow
        AFTER_ELEMENT,
        AFTER_CLOSE,
        AFTER_POSTFIX,
        NAME_START,     // after "<"
        IN_NAME,
        WEIGHT_START,   // after the first "/"
        IN_WEIGHT,
        COUNT_START,    // after the second "/"
        IN_COUNT,
    } state = OPERAND;
    for (; !is_line_end(*p); ++p) {
        const char c = *p;
        if (is_blank(c)) continue;
        // Relies on the enum order: NAME_START and the states after it lie between "<" and ">". A
        // new state has to go on the right side of that border.
        const bool in_element = state >= NAME_START;
        const bool after_operand = state == AFTER_ELEMENT || state == AFTER_CLOSE || state == AFTER_POSTFIX;
        const bool operand_may_start = state == OPERAND || after_operand;
        switch (c) {
        case '(':
            if (!operand_may_start) return HQUERY_CHECK_OPEN;
            ++depth;
            state = OPERAND;
            continue;
        case ')':
            if (!after_operand) return HQUERY_CHECK_CLOSE;
            // Tested before the decrement, so depth cannot go below zero and hide a later unclosed
            // "(".
            if (depth == 0) return HQUERY_CHECK_CLOSE_UNOPENED;
            --depth;
            state = AFTER_CLOSE;
            continue;
        case '|':
            if (!after_operand) return HQUERY_CHECK_BAR;
            state = OPERAND;
            continue;
        case '<':
            if (!operand_may_start) return HQUERY_CHECK_LT;
            state = NAME_START;
            continue;
        case '>':
            // Only IN_COUNT may close, so an element needs two slashes and at least one count
            // digit.
            if (state != IN_COUNT) return HQUERY_CHECK_GT;
            state = AFTER_ELEMENT;
            continue;
        case '/':
            if (state == IN_NAME) state = WEIGHT_START;
            else if (state == IN_WEIGHT) state = COUNT_START;
            else return HQUERY_CHECK_SLASH;
            continue;
        default:
            break;
        }
        if (state == NAME_START || state == IN_NAME) {
            state = IN_NAME;   // "*", "+" and "?" are name characters here
        } else if (c == '*' || c == '+' || c == '?') {
            // An operator after ")" or after another operator gets this code too.
            if (state != AFTER_ELEMENT) return HQUERY_CHECK_POSTFIX;
            state = AFTER_POSTFIX;
        } else if (!in_element) {
            return HQUERY_CHECK_BAD_CHAR;
        } else if (state == WEIGHT_START || state == IN_WEIGHT) {
            if (!is_digit(c) && c != '.') return HQUERY_CHECK_BAD_CHAR;
            state = IN_WEIGHT;
        } else {
            if (!is_digit(c)) return HQUERY_CHECK_BAD_CHAR;
            state = IN_COUNT;
        }
    }
    *end = p;
    return 0;
}

const char *skip_blanks(const char *p) {
    while (is_blank(*p)) ++p;
    return p;
}

}  // namespace

int check_format_hquery(const char *text) {
    if (text == nullptr) return HQUERY_CHECK_NO_END;
    int depth = 0;
    const char *p = text;
    // Each pass either returns or leaves p on a line end, which the next pass steps over.
    for (;;) {
        while (*p == '\n' || *p == '\r') ++p;
        if (*p == '\0') break;
        // Text after "ENDQ" is not examined.
        if (starts_with(p, "ENDQ")) return depth > 0 ? HQUERY_CHECK_UNCLOSED : HQUERY_CHECK_OK;
        int code = 0;
        if (starts_with(p, "WEIGHT_TERMS:")) {
            code = check_weight_line(skip_blanks(p + std::strlen("WEIGHT_TERMS:")), &p);
        } else if (starts_with(p, "DWEIGHT_TERMS:")) {
            code = check_weight_line(skip_blanks(p + std::strlen("DWEIGHT_TERMS:")), &p);
            // An unfinished item, 5, becomes 9 here.
            if (code != 0) code += HQUERY_CHECK_DWEIGHT_SHIFT;
        } else if (starts_with(p, "PAT:")) {
            code = check_pattern_line(skip_blanks(p + std::strlen("PAT:")), &p, depth);
        } else {
            // "DOCS:", "PLUS_TERMS:", "DPLUS_TERMS:" and unknown lines pass unexamined.
            p = skip_line(p);
        }
        if (code != 0) return code;
    }
    // An open bracket outranks the lacking "ENDQ".
    return depth > 0 ? HQUERY_CHECK_UNCLOSED : HQUERY_CHECK_NO_END;
}
