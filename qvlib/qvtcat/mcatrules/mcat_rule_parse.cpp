// The rule parser: one pass over the rule text with a stack of open operators. Each error
// stops the scan with its message and the count of characters consumed so far; the build
// shows the rule text from that offset.
#include "qvtcat/mcatrules/mcat_rule_parse.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/object_pools.h"
#include "qvstd/qv_defs.h"
#include "qvstd/string_pools.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/stacks.h"

namespace {

const char kExpectingColonRule[] = "Expecting ':'.";
const char kUnexpectedEnd[] = "Unexpected end of rule. (Perhaps missing ')'.)";
const char kSyntaxError[] = "Syntax Error.";
const char kIllegalOperator[] = "Illegal operator.";
const char kMissingCommaAfterOperator[] = "Illegal operator or missing comma after operator.";
const char kMisplacedNot[] = "A NOT operator must occur underneath an AND operator to be valid.";
const char kTooManyClosing[] = "Too many ')'s in rule.";
const char kExtraCharacters[] = "Extra characters after end of rule (Too many ')'s).";
const char kMissingOperand[] = "Invalid or missing operand.";
const char kMissingComma[] = "Invalid operand or missing comma.";
const char kIllegalWeight[] = "Illegal node weight.";
const char kTwoWeightKinds[] = "Node cannot have more than one weight type.";
const char kInvalidWeightKind[] = "Invalid node weight type.";
const char kMissingBracket[] = "Invalid node weight type or missing ']'.";
const char kNotAllNormalized[] = "All children of normalized weighted nodes must be normalized.";
const char kUnweightedChild[] = "Child nodes of normalized weighted nodes must have weights.";
const char kExpectingFieldColon[] = "Expecting colon.";
const char kAttributeQuote[] = "Quotes must follow the field and attribute name.";
const char kAttributeEnd[] = "attribute value must end with quotes ";
const char kExpectingQuotes[] = "Expecting quotes.";
const char kExpectingNumber[] = "Expecting a number.";
const char kUndefinedMacro[] = "Undefined macro.";
const char kMissingCloseQuote[] = "Unexpected end of rule. Missing close quote.";
const char kRuleNumberRange[] = "Rule number out of range.";
const char kNotOperands[] = "A NOT operator must have exactly one operand.";

// One operator of the rule language. A numbered operator has its number written directly after the
// name, as in DIST_5, and that number gets a cell of its own in the program.
struct operator_name {
    const char *name;
    uint32_t code;
    bool numbered;
};

// Tried in this order, first match wins: a longer name before each of its prefixes.
constexpr operator_name kOperators[] = {
    {"AND", MCAT_OP_AND, false},          {"ORDDIST_", MCAT_OP_ORDDIST, true},
    {"ORD", MCAT_OP_ORD, false},          {"OR", MCAT_OP_OR, false},
    {"NOTINSENT", MCAT_OP_NOTINSENT, false}, {"NOTINPAR", MCAT_OP_NOTINPAR, false},
    {"NOTINDIST_", MCAT_OP_NOTINDIST, true}, {"NOTIN", MCAT_OP_NOTIN, false},
    {"NOT", MCAT_OP_NOT, false},          {"MIN_", MCAT_OP_MIN, true},
    {"DIST_", MCAT_OP_DIST, true},        {"SENT", MCAT_OP_SENT, false},
    {"PARPOS_", MCAT_OP_PARPOS, true},    {"PAR", MCAT_OP_PAR, false},
    {"START_", MCAT_OP_START, true},      {"END_", MCAT_OP_END, true},
    {"MINOC_", MCAT_OP_MINOC, true},      {"MAXOC_", MCAT_OP_MAXOC, true},
    {"MAXPAR_", MCAT_OP_MAXPAR, true},    {"MAXSENT_", MCAT_OP_MAXSENT, true},
};

// A decimal number as atol reads it (leading blanks, a sign), kept inside 32 bits.
int32_t read_number(const char *text)
{
    // Reading stops at the first character that cannot belong to the number, so "5,\"a\"" gives 5,
    // and text without digits gives 0.
    long value = strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The same over text[0 .. n), which need not end there.
int32_t read_number_n(const char *text, size_t n, d_string *scratch)
{
    // strtol needs a terminated string, so the span is copied first; whatever scratch held before
    // is lost.
    strncpy_d_string(scratch, text, n);
    return read_number(get_buff_d_string(scratch));
}

// Per-node scratch of one call, borrowed from the caller's pool.
struct node_tables {
    // All of these are indexed by node number, which is handed out in the order the "(" characters
    // are met, so a parent has a lower number than its children.
    dl_tab *parent;
    dl_tab *operands;
    dl_tab *code;
    dl_tab *first_cell;
    dl_tab *opened;      // 1: opened an F subtree, 2: raised the NW depth
    dl_tab *nw_run;      // NW nodes in a row from this node upwards, itself included
};

// State of one pass over one rule. scan looks at the next character and hands over to
// parse_operator, parse_term or close_operator, which advance p past what they accept and return
// false once fail has been called. Results go straight into the caller's context, while the
// per-node tables and strings here are scratch.
struct rule_scanner {
    mcat_rule_parse_context *cx;
    const char *text;
    uint32_t p = 0;                 // characters consumed
    uint32_t expression_start = 0;
    bool failed = false;
    node_tables nodes{};
    // Set for terms with a concept and for field existence tests; the latter have no metadata but
    // must not count as terms lacking it.
    dl_tab *has_metadata = nullptr; // by term index
    d_string *field_name = nullptr;
    d_string *term_text = nullptr;
    d_string *number_text = nullptr;
    int32_t current = -1;           // the open operator, -1 before the first
    uint32_t nb_cells = 0;
    uint32_t nb_terms = 0;
    uint32_t nb_nodes = 0;
    bool weight_seen = false;
    bool any_metadata = false;
    bool only_or = true;
    uint32_t nw_depth = 0;          // open NW nodes
    uint32_t f_depth = 0;           // open F nodes

    bool no_memory = false;         // a table could not grow: the rule fails whatever was read

    // There is no bounds check: a caller may look at i + 1 only after finding that character i is
    // not the terminator.
    char at(uint32_t i) const { return text[i]; }

    // Stores that note refused growth (the allocator has raised the memory error).
    void put(dl_tab *table, uint32_t index, int32_t value)
    {
        if (set_at_dl_tab(table, index, value) == nullptr)
            no_memory = true;
    }
    void put_weight(uint32_t node, float value)
    {
        if (set_at_df_tab(cx->node_weights, node, value) == nullptr)
            no_memory = true;
    }
    void put_byte(d_string *bytes, uint32_t index, int value)
    {
        if (set_at_d_string(bytes, index, value) == nullptr)
            no_memory = true;
    }
    void add_char(d_string *string, int c)
    {
        if (d_string_add_char(string, c) == 0)
            no_memory = true;
    }
    void copy(d_string *string, const char *value)
    {
        if (strcpy_d_string(string, value) == 0)
            no_memory = true;
    }
    // QV_NONE from the field lookup is taken as a failed addition, so it fails the rule instead of
    // being stored unnoticed as a field.
    uint32_t checked_field(uint32_t field)
    {
        if (field == QV_NONE)
            no_memory = true;
        return field;
    }
    char here() const { return text[p]; }

    // Recording the error does not stop anything by itself: the calling method has to return
    // false, otherwise the scan would go on and a later error would replace this message.
    void fail(const char *message, uint32_t offset)
    {
        strcpy_d_string(cx->message, message);
        cx->error_offset = offset;
        failed = true;
    }

    void skip_blanks()
    {
        while (here() == ' ')
            ++p;
    }
    void skip_blanks_and_newlines()
    {
        while (here() == ' ' || here() == '\n' || here() == '\r')
            ++p;
    }

    void add_cell(int32_t value) { put(cx->cells, nb_cells++, value); }

    // Charges the operand to the operator now open, so a nested operator must call this before it
    // becomes current, or it would count itself as its own operand.
    void count_operand()
    {
        if (current >= 0)
            add_at_dl_tab(nodes.operands, static_cast<uint32_t>(current), 1);
    }

    int32_t kind_of(int32_t node) const { return get_at_dl_tab(cx->node_weight_kinds, static_cast<uint32_t>(node)); }

    bool parse_operator();
    bool parse_weights(int32_t node);
    bool close_operator(bool *outermost_closed);
    bool parse_term();
    bool parse_field_name();
    uint32_t field_of_term(bool fielded);
    bool parse_metadata(int32_t term, uint32_t index);
    void scan();
};

// Returns the length of the matched name, or 0 with found left alone. What follows the name is not
// examined: "ORX" matches OR with length 2, and parse_operator then refuses the X because a comma,
// a weight or ")" is due.
uint32_t find_operator(const char *text, const operator_name **found)
{
    for (const operator_name &op : kOperators) {
        size_t n = strlen(op.name);
        if (strncmp(text, op.name, n) == 0) {
            *found = &op;
            return static_cast<uint32_t>(n);
        }
    }
    return 0;
}

bool rule_scanner::parse_operator()
{
    // A rule is one operator expression: an operator after a term at the outermost level
    // would leave that term's cell before the program's first operator.
    if (current < 0 && nb_terms > 0) {
        fail(kSyntaxError, p);
        return false;
    }
    ++p;   // "("
    const operator_name *op = nullptr;
    uint32_t length = find_operator(text + p, &op);
    if (length == 0) {
        fail(kIllegalOperator, p);
        return false;
    }
    p += length;
    int32_t number = 0;
    if (op->numbered) {
        // read_number stops by itself but does not say where, so p is moved on to the comma or
        // weight that ends the number. For "DIST_5[0.3]," this gives 5 with p on the '['.
        number = read_number(text + p);
        while (here() != '\0' && here() != ',' && here() != '[')
            ++p;
        // Nonzero positions are stored one lower: PARPOS_3 stores 2, while PARPOS_1 and PARPOS_0
        // both store 0. The comparison is made in 64 bits because subtracting from INT32_MIN would
        // overflow.
        if (op->code == MCAT_OP_PARPOS && number != 0)
            number = static_cast<int32_t>(static_cast<int64_t>(number) - 1 < INT32_MIN ? INT32_MIN : number - 1);
    } else {
        skip_blanks_and_newlines();
    }

    // Here current is still the enclosing operator, which is the one that gains an operand.
    count_operand();
    const int32_t node = static_cast<int32_t>(nb_nodes++);
    if (push_lstack(cx->node_stack, node) == 0)
        no_memory = true;
    // The node's rows are filled before parse_weights runs, because that method looks up the
    // parent through them and a descendant may relabel the kind later. The zero in nw_run means
    // that a node without NW breaks the run for those below it.
    put(nodes.parent, static_cast<uint32_t>(node), current >= 0 ? current : MCAT_NO_PARENT);
    put(nodes.operands, static_cast<uint32_t>(node), 0);
    put(nodes.opened, static_cast<uint32_t>(node), 0);
    put(nodes.nw_run, static_cast<uint32_t>(node), 0);
    put(nodes.code, static_cast<uint32_t>(node), static_cast<int32_t>(op->code));
    put_weight(static_cast<uint32_t>(node), MCAT_NO_WEIGHT);
    put(cx->node_weight_kinds, static_cast<uint32_t>(node), MCAT_WEIGHT_KIND_NONE);
    const int32_t parent = current;
    current = node;

    if (!parse_weights(node))
        return false;

    // A ")" directly after the name is accepted here, so "(AND)" becomes an operator with operand
    // count 0; NOT is held to its single operand when it closes.
    if (here() != ',' && here() != ')') {
        fail(kMissingCommaAfterOperator, p);
        return false;
    }
    // A node's cells are its code, its number if it has one, its operand count unless it is NOT,
    // then its operands. (DIST_5,"a","b") gives the DIST code, 5, 2 and two term cells. first_cell
    // remembers where the code sits so that the count can be filled in later.
    put(nodes.first_cell, static_cast<uint32_t>(node), static_cast<int32_t>(nb_cells));
    add_cell(static_cast<int32_t>(op->code));
    if (op->numbered)
        add_cell(number);
    if (op->code != MCAT_OP_NOT)
        add_cell(0);   // the operand count, written at ")"
    if (op->code != MCAT_OP_OR)
        only_or = false;
    // The parent must be an AND itself, so an outermost NOT and a NOT directly under OR are both
    // refused.
    if (op->code == MCAT_OP_NOT &&
        (parent < 0 || get_at_dl_tab(nodes.code, static_cast<uint32_t>(parent)) != static_cast<int32_t>(MCAT_OP_AND))) {
        // For "(NOT," p stands on the comma, so three characters back is the N of the name; the
        // guard keeps the unsigned offset from wrapping.
        fail(kMisplacedNot, p >= 3 ? p - 3 : 0);
        return false;
    }
    return true;
}

// Reads any run of "[...]" groups after an operator name: a number, F or NW in each.
// "(AND[0.4][NW]," gives weight 0.4 and kind NW. A later number replaces an earlier one, but a
// second kind is an error. The checks against the enclosing nodes come after the loop, when weight
// and kind are both known.
bool rule_scanner::parse_weights(int32_t node)
{
    const uint32_t n = static_cast<uint32_t>(node);
    float weight = MCAT_NO_WEIGHT;
    int32_t kind = MCAT_WEIGHT_KIND_NONE;
    while (here() == '[') {
        weight_seen = true;
        ++p;
        skip_blanks_and_newlines();
        char c = here();
        // A sign is not accepted, so "[-1]" ends up as an invalid weight type.
        if ((c >= '0' && c <= '9') || c == '.') {
            char *end = nullptr;
            float value = strtof(text + p, &end);
            uint32_t spanned = static_cast<uint32_t>(end - (text + p));
            // No number may appear below an open F node, and below an open NW node it must lie in
            // 0 up to but not including 1. nw_depth does not yet count this node, so an outermost
            // NW node may itself weigh 1 or more. spanned is 0 for a lone ".".
            if (f_depth > 0 || spanned == 0 || (nw_depth > 0 && !(value >= 0.0f && value < 1.0f))) {
                fail(kIllegalWeight, p);
                return false;
            }
            weight = value;
            p += spanned;
        } else if (c == 'F') {
            if (kind != MCAT_WEIGHT_KIND_NONE) {
                fail(kTwoWeightKinds, p);
                return false;
            }
            // An F below an open F is accepted but keeps the kind NONE, so it opens no second
            // subtree and f_depth is not raised for it.
            if (f_depth == 0)
                kind = MCAT_WEIGHT_KIND_F;
            ++p;
        } else if (c == 'N' && at(p + 1) == 'W') {
            if (kind != MCAT_WEIGHT_KIND_NONE) {
                fail(kTwoWeightKinds, p);
                return false;
            }
            kind = MCAT_WEIGHT_KIND_NW;
            p += 2;
        } else {
            fail(kInvalidWeightKind, p);
            return false;
        }
        skip_blanks_and_newlines();
        if (here() != ']') {
            fail(kMissingBracket, p);
            return false;
        }
        ++p;
        skip_blanks_and_newlines();
    }
    put(cx->node_weight_kinds, n, kind);

    // A node with a weight or kind affects the nodes above it. In
    // (OR,(AND,(OR[0.5],"a"),(OR[0.2],"b"))) the first weighted OR relabels the AND and then the
    // outer OR as DESCENDANT; the second finds the AND already relabelled and stops at once.
    if (kind == MCAT_WEIGHT_KIND_F || kind == MCAT_WEIGHT_KIND_NW || weight != MCAT_NO_WEIGHT) {
        const int32_t parent = get_at_dl_tab(nodes.parent, n);
        if (nw_depth == 0) {
            // An ancestor already relabelled had all of its own ancestors relabelled then, so
            // the walk stops there and deep nesting stays linear.
            for (int32_t ancestor = parent;
                 ancestor != MCAT_NO_PARENT && kind_of(ancestor) != MCAT_WEIGHT_KIND_DESCENDANT;
                 ancestor = get_at_dl_tab(nodes.parent, static_cast<uint32_t>(ancestor)))
                put(cx->node_weight_kinds, static_cast<uint32_t>(ancestor), MCAT_WEIGHT_KIND_DESCENDANT);
        } else {
            // The nearest nw_depth ancestors are all NW exactly when the NW run above this
            // node is as long as the count of open NW nodes (an NW kind is never relabelled).
            const int32_t run = parent == MCAT_NO_PARENT ? 0 : get_at_dl_tab(nodes.nw_run, static_cast<uint32_t>(parent));
            // In (AND[NW],(OR[0.5],(OR[0.2],"a"))) one NW node is open. The first OR has the AND
            // as parent, with run 1, and passes; the second has a parent whose run is 0 and is
            // refused.
            if (static_cast<uint32_t>(run) < nw_depth) {
                fail(kNotAllNormalized, p);
                return false;
            }
        }
    }
    // A weighted descendant may later relabel this node: remember what it opened.
    if (kind == MCAT_WEIGHT_KIND_NW) {
        // The depth goes up only now because the checks above concern the enclosing nodes; raised
        // earlier, the node would be tested against itself.
        ++nw_depth;
        put(nodes.opened, n, 2);
        const int32_t parent = get_at_dl_tab(nodes.parent, n);
        // Three NW nodes nested directly in one another have runs 1, 2 and 3, so a descendant's
        // check needs one lookup instead of a walk upwards.
        put(nodes.nw_run, n, 1 + (parent == MCAT_NO_PARENT ? 0 : get_at_dl_tab(nodes.nw_run, static_cast<uint32_t>(parent))));
    }
    if (kind == MCAT_WEIGHT_KIND_F) {
        ++f_depth;
        put(nodes.opened, n, 1);
    }
    // Without a number the node weighs 1, except that a plain child directly under an NW node must
    // state its weight. A child that is itself F or NW may omit it.
    if (weight == MCAT_NO_WEIGHT) {
        int32_t parent = get_at_dl_tab(nodes.parent, n);
        if (kind == MCAT_WEIGHT_KIND_NONE && parent != MCAT_NO_PARENT && kind_of(parent) == MCAT_WEIGHT_KIND_NW) {
            fail(kUnweightedChild, p);
            return false;
        }
        weight = 1.0f;
    }
    put_weight(n, weight);
    return true;
}

// Handles ")": completes the operator's cells, undoes the depth it opened and makes its parent
// current again. outermost_closed is set before the text after the rule is checked, so a caller
// has to test the return value first.
bool rule_scanner::close_operator(bool *outermost_closed)
{
    // This catches a ")" that comes before any operator has been opened.
    if (current < 0 || eolstack(cx->node_stack)) {
        fail(kTooManyClosing, p);
        return false;
    }
    const uint32_t node = static_cast<uint32_t>(current);
    const int32_t code = get_at_dl_tab(nodes.code, node);
    // NOT stores no count: its evaluators take exactly one operand, so no other number may pass.
    if (code == static_cast<int32_t>(MCAT_OP_NOT) && get_at_dl_tab(nodes.operands, node) != 1) {
        fail(kNotOperands, p);
        return false;
    }
    if (code != static_cast<int32_t>(MCAT_OP_NOT)) {
        // The count sits one cell after the code, or two when a number lies between. For DIST_5
        // starting at cell 0 with two operands, cell 2 receives 2.
        uint32_t count_cell = static_cast<uint32_t>(get_at_dl_tab(nodes.first_cell, node)) +
                              (mcat_op_has_number(static_cast<uint32_t>(code)) ? 2 : 1);
        put(cx->cells, count_cell, get_at_dl_tab(nodes.operands, node));
    }
    const int32_t opened = get_at_dl_tab(nodes.opened, node);
    // Each depth is lowered by the node that raised it and by no other, which keeps the weight
    // checks of later siblings the same as if this subtree had not been there.
    if (opened == 1 && f_depth > 0)
        --f_depth;
    if (opened == 2 && nw_depth > 0)
        --nw_depth;
    pop_lstack(cx->node_stack);
    ++p;   // ")"
    skip_blanks();
    if (eolstack(cx->node_stack)) {
        *outermost_closed = true;
        current = -1;
        // A second ")" is the classic mistake and gets its own message; anything else
        // after the rule is extra text.
        if (here() == ')') {
            fail(kTooManyClosing, p);
            return false;
        }
        // A ':' may follow because it introduces the rule's concept; p is left on it for
        // parse_rule_mcatrules to read.
        if (here() != '\0' && here() != ':') {
            fail(kExtraCharacters, p);
            return false;
        }
        return true;
    }
    current = top_lstack(cx->node_stack);
    // The start of the next operand is checked here, so a trailing comma as in (AND,(OR,"a"),) is
    // reported as a missing operand.
    if (here() == ',') {
        ++p;
        skip_blanks();
        if (here() != '"' && here() != '(' && here() != '_') {
            fail(kMissingOperand, p);
            return false;
        }
    } else if (here() != '\0' && here() != ')' && here() != ':') {
        // The end of text and ':' get through the test above on purpose: the scan meets them next
        // and reports an unexpected end or a syntax error.
        fail(kMissingComma, p);
        return false;
    }
    return true;
}

// The field name after "_", into field_name; p ends on the character after it.
bool rule_scanner::parse_field_name()
{
    int fault = 0;
    const uint32_t n = scan_field_name_mcatrules(text + p, &fault);
    // A zero result counts as a memory failure only if there was something to copy, since an empty
    // name also copies nothing.
    if (strncpy_d_string(field_name, text + p, n) == 0 && n > 0)
        no_memory = true;
    // p moves on even when the name is faulty, so that the error offset points at the place where
    // the quote was expected.
    p += n;
    if (fault != 0) {
        fail(fault == 1 ? kAttributeQuote : kAttributeEnd, p);
        return false;
    }
    if (here() != ':' && here() != '>' && here() != '<') {
        fail(kExpectingFieldColon, p);
        return false;
    }
    return true;
}

// A term with a field of its own uses that one. Otherwise each name in the default list is
// registered and the term takes the field of the last: with "title, body" both are added and
// body's field is returned. Without a list the field is "all".
uint32_t rule_scanner::field_of_term(bool fielded)
{
    if (fielded)
        return checked_field(in_add_field_name(cx->fields, get_buff_d_string(field_name)));
    const char *list = cx->default_fields;
    if (list == nullptr || list[0] == '\0')
        return checked_field(in_add_field_name(cx->fields, "all"));
    uint32_t field = QV_NONE;
    for (const char *s = list;;) {
        // number_text serves here as the buffer for one name. Blanks and tabs are dropped wherever
        // they stand, and an empty name between two commas is passed over.
        clear_d_string(number_text);
        for (; *s != '\0' && *s != ','; ++s)
            if (*s != ' ' && *s != '\t')
                add_char(number_text, *s);
        if (last_c_d_string(number_text) != 0)
            field = checked_field(
                in_add_default_field_name(cx->fields, get_buff_d_string(number_text), cx->default_names));
        if (*s == '\0')
            break;
        ++s;
    }
    if (field == QV_NONE)   // a list of blanks and commas names no field
        field = checked_field(in_add_field_name(cx->fields, "all"));
    return field;
}

// After the closing quote: ":" concept [":" output ":"].
bool rule_scanner::parse_metadata(int32_t term, uint32_t index)
{
    // The concept runs to the next ':', as does the output after it. "tax":12:Money: gives concept
    // 12 and output Money, while "tax":12: followed by a comma or ")" gives the concept alone.
    ++p;   // ":"
    uint32_t start = p;
    while (here() != '\0' && here() != ':')
        ++p;
    put(cx->term_concepts, static_cast<uint32_t>(term), read_number_n(text + start, p - start, number_text));
    put(has_metadata, index, 1);
    any_metadata = true;
    if (here() != ':')
        return true;
    ++p;
    char c = here();
    if (c == ',' || c == ')' || c == '\0')
        return true;
    start = p;
    while (here() != '\0' && here() != ':')
        ++p;
    const uint32_t n = p - start;
    // Outputs lie end to end in one buffer, each with its terminator. With output_offset 10, Money
    // fills 10 to 14, its terminator goes to 15 and the next output starts at 16.
    const uint32_t offset = cx->output_offset;
    if (memcpy_pos_d_string(cx->outputs, offset, text + start, n) == 0)
        no_memory = true;
    put_byte(cx->outputs, offset + n, '\0');
    // The length must cover the terminator just written, and it is only ever raised, so a buffer
    // that is already longer keeps its length.
    if (last_c_d_string(cx->outputs) < offset + n + 1)
        set_last_char_pos_d_string(cx->outputs, offset + n + 1);
    cx->output_offset = offset + n + 1;
    put_byte(cx->has_outputs, static_cast<uint32_t>(term), 1);
    put(cx->output_offsets, static_cast<uint32_t>(term), static_cast<int32_t>(offset));
    if (here() == ':')
        ++p;
    return true;
}

// Two numberings meet here: term runs on from rule to rule through next_term, whereas index
// restarts at 0 in each rule. Concepts, position flags and outputs are stored by term;
// term_numbers and term_fields by index. Both counters move only at the end, so a term that fails
// uses up no number.
bool rule_scanner::parse_term()
{
    const int32_t term = cx->next_term;
    const uint32_t t = static_cast<uint32_t>(term);
    const uint32_t index = nb_terms;
    const bool fielded = here() == '_';
    clear_d_string(field_name);
    if (fielded) {
        ++p;
        if (!parse_field_name())
            return false;
    }
    const uint32_t field = field_of_term(fielded);
    // The defaults come before any branch, because existence tests and comparisons never reach
    // parse_metadata and would otherwise leave these entries unset.
    put(has_metadata, index, 0);
    put(cx->term_concepts, t, MCAT_NO_CONCEPT);
    put_byte(cx->report_positions, t, 1);
    put_byte(cx->has_outputs, t, 0);
    put(cx->output_offsets, t, MCAT_NO_OUTPUT);
    clear_d_string(term_text);

    // An existence test has the form _name:1 or _name:0 without quotes, and becomes an ordinary
    // term with a fixed text.
    if (fielded && here() == ':' && (at(p + 1) == '1' || at(p + 1) == '0')) {
        copy(term_text, at(p + 1) == '1' ? "FIELDEXIST" : "FIELDNOTEXIST");
        p += 2;
        put_byte(cx->report_positions, t, 0);
        put(has_metadata, index, 1);   // keeps its flag 0 whatever the rule holds
    } else if (fielded && (here() == '>' || here() == '<')) {
        // The comparison is kept as text: _price>10 becomes the term QVNUMGT10 in the field price.
        // Only digits and points may follow, so a sign or a blank is an error.
        copy(term_text, here() == '>' ? "QVNUMGT" : "QVNUMLT");
        ++p;
        while (here() != '\0' && here() != ',' && here() != ')') {
            if (!((here() >= '0' && here() <= '9') || here() == '.')) {
                fail(kExpectingNumber, p);
                return false;
            }
            add_char(term_text, here());
            ++p;
        }
    } else {
        if (fielded)
            ++p;   // ":"
        if (here() != '"') {
            fail(kExpectingQuotes, p);
            return false;
        }
        ++p;
        // The '@' of a macro reference is dropped, so _tmac:"@5" gives the text 5, which can then
        // be read as a rule number.
        if (fielded && strncmp(get_buff_d_string(field_name), "tmac", 4) == 0 && here() == '@')
            ++p;
        for (;;) {
            char c = here();
            if (c == '\0') {
                // The offset reported is the start of the expression, because the scan has run to
                // the end of the text and cannot tell which quote was left open.
                fail(kMissingCloseQuote, expression_start);
                return false;
            }
            if (c == '"') {
                // An escaped quote shows up as a backslash already stored before it. That
                // backslash is replaced by the quote and the loop goes on, so a\"b is read as a"b;
                // a backslash before any other character stays in the text.
                uint64_t n = last_c_d_string(term_text);
                if (n > 0 && get_buff_d_string(term_text)[n - 1] == '\\') {
                    set_last_char_pos_d_string(term_text, n - 1);
                    set_at_d_string(term_text, n - 1, '\0');
                    add_char(term_text, '"');
                    ++p;
                    continue;
                }
                break;
            }
            add_char(term_text, c);
            ++p;
        }
        ++p;   // the closing quote
        if (strstr(get_buff_d_string(term_text), "???") != nullptr) {
            fail(kUndefinedMacro, p);
            return false;
        }
        skip_blanks();
        // The end of text is left to the scan, which reports the unclosed rule.
        if (here() != ',' && here() != ':' && here() != ')' && here() != '\0') {
            fail(kSyntaxError, p);
            return false;
        }
        // The reference is recorded under cx->rule_number, which is why the rule number has to be
        // set before the scan starts. Negative numbers are not recorded.
        if (cx->fields != nullptr && field != QV_NONE && field == cx->fields->macro_field && cx->macros != nullptr) {
            const int32_t used = read_number(get_buff_d_string(term_text));
            if (used >= 0 && add_mcat_rule_macros(cx->macros, cx->rule_number, used) == 0)
                no_memory = true;
        }
        char *buff = get_buff_d_string(term_text);
        // A text such as abc[n]_U:7 carries a link: 7 is stored for this term in term_links and
        // the text is cut back to abc[n]. This must happen before the text is appended to
        // term_texts below.
        if (strstr(buff, "]_U:") != nullptr) {
            char *underscore = strchr(buff, '_');
            const char *after = underscore + 1;
            if (*after == 'U') {
                ++after;
                if (*after == ':')
                    ++after;
                add_elt_hash_long(cx->term_links, term, static_cast<uint32_t>(read_number(after)));
            }
            set_last_char_pos_d_string(term_text, static_cast<uint64_t>(underscore - buff));
            *underscore = '\0';
        }
        if (here() == ':' && !parse_metadata(term, index))
            return false;
    }

    // The cell, field and text are stored only when the whole term has been read, so a term that
    // fails leaves no half entry in the program.
    add_cell(term + MCAT_TERM_CELL_OFFSET);
    put(cx->term_numbers, index, term);
    put(cx->term_fields, index, static_cast<int32_t>(field));
    if (fast_strncat_d_string(cx->term_texts, get_buff_d_string(term_text), last_c_d_string(term_text)) == 0)
        no_memory = true;
    // The terminator is part of the buffer's length and separates the texts: terms "a" and "b"
    // give a, 0, b, 0, in the same order as term_numbers.
    add_char(cx->term_texts, '\0');
    count_operand();
    ++nb_terms;
    ++cx->next_term;
    return true;
}

// Runs until an error or until the outermost operator closes; failed tells the two apart.
void rule_scanner::scan()
{
    for (;;) {
        char c = here();
        if (c == '\0') {
            // The missing ")" could belong to any open operator, so the offset given is the start
            // of the expression.
            fail(kUnexpectedEnd, expression_start);
            return;
        }
        // Commas are merely skipped here. Where one is due is checked after an operator name, a
        // quoted term and an inner ")". Newlines are not skipped, so one between two operands is a
        // syntax error.
        if (c == ' ' || c == ',') {
            ++p;
        } else if (c == '(') {
            if (!parse_operator())
                return;
        } else if (c == ')') {
            bool closed = false;
            if (!close_operator(&closed) || closed)
                return;
        } else if (c == '"' || c == '_') {
            if (!parse_term())
                return;
        } else {
            fail(kSyntaxError, p);
            return;
        }
    }
}

}  // namespace

// Returns how many characters belong to the field name. It reads plainly until a backslash, after
// which an attribute with a quoted value may follow: title:"x" gives 5, and /doc/p\lang="en":"x"
// gives 16, up to and including the quote after en. At the end of the text it returns without a
// fault and leaves it to the caller to miss the ':'.
uint32_t scan_field_name_mcatrules(const char *text, int *fault)
{
    *fault = 0;
    // Names that begin with '/' may contain quotes, parentheses and angle brackets, which end any
    // other name.
    const bool path = text[0] == '/';
    bool attribute = false;
    uint32_t p = 0;
    for (;;) {
        const char c = text[p];
        if (c == '\0')
            break;
        if (attribute) {
            if (c == ':' || c == '<' || c == '>')
                break;
            if (c == '=') {
                ++p;
                if (text[p] != '"') {
                    *fault = 1;
                    return p;
                }
                ++p;
                while (text[p] != '"') {
                    if (text[p] == '\0') {
                        *fault = 2;
                        return p;
                    }
                    ++p;
                }
                return p + 1;
            }
        } else {
            if (c == ',')
                break;
            // A ':' ends the name only if a quoted text or an existence digit follows, so in
            // a:b:"x" the name is a:b.
            if (c == ':' && (text[p + 1] == '"' || text[p + 1] == '0' || text[p + 1] == '1'))
                break;
            if (!path && (c == '"' || c == '(' || c == ')' || c == '<' || c == '>'))
                break;
            if (c == '\\')
                attribute = true;
        }
        ++p;
    }
    return p;
}

int32_t read_number_mcatrules(const char *text) { return read_number(text); }

uint32_t get_operator_mcatrules(const char *text, uint32_t *name_length)
{
    const operator_name *op = nullptr;
    uint32_t n = find_operator(text, &op);
    if (name_length != nullptr)
        *name_length = n;
    // op is still null when nothing matched, so the length has to be tested before the code is
    // read.
    return n == 0 ? 0 : op->code;
}

// Parses a rule of the form R12:(OR,"a"):7, where the R and the final concept are optional. All
// paths run through the releases at the end, so borrowed scratch goes back to the pools after an
// error too.
int parse_rule_mcatrules(mcat_rule_parse_context *cx)
{
    rule_scanner s;
    s.cx = cx;
    s.text = cx->text != nullptr ? cx->text : "";
    clear_d_string(cx->message);
    // What belongs to one rule starts afresh, while next_term and output_offset are left alone:
    // term numbers and outputs continue from the rules parsed before with the same context.
    clear_dl_tab(cx->node_weight_kinds);
    set_last_char_pos_d_string(cx->term_texts, 0);
    clear_lstack(cx->node_stack);
    cx->rule_number = 0;
    cx->error_offset = 0;

    s.nodes.parent = get_dl_dl_engine(cx->dl_pool);
    s.nodes.operands = get_dl_dl_engine(cx->dl_pool);
    s.nodes.code = get_dl_dl_engine(cx->dl_pool);
    s.nodes.first_cell = get_dl_dl_engine(cx->dl_pool);
    s.nodes.opened = get_dl_dl_engine(cx->dl_pool);
    s.nodes.nw_run = get_dl_dl_engine(cx->dl_pool);
    s.has_metadata = get_dl_dl_engine(cx->dl_pool);
    s.field_name = get_ds_ds_engine(cx->ds_pool);
    s.term_text = get_ds_ds_engine(cx->ds_pool);
    s.number_text = get_ds_ds_engine(cx->ds_pool);
    const bool have_scratch = s.nodes.parent != nullptr && s.nodes.operands != nullptr && s.nodes.code != nullptr &&
                              s.nodes.first_cell != nullptr && s.nodes.opened != nullptr && s.nodes.nw_run != nullptr && s.has_metadata != nullptr && s.field_name != nullptr &&
                              s.term_text != nullptr && s.number_text != nullptr;

    bool scanned = false;
    if (have_scratch) {
        if (s.here() == 'R')
            ++s.p;
        const uint32_t number_start = s.p;
        while (s.here() != '\0' && s.here() != ':')
            ++s.p;
        // The value is kept in 64 bits until the range test has passed, so a large number is
        // refused rather than cut down to a valid one. The number later serves as an index into
        // rule_concepts.
        const int64_t number = strtol(s.text + number_start, nullptr, 10);
        if (s.here() != ':') {
            s.fail(kExpectingColonRule, s.p);
        } else if (number < 0 || number >= MCAT_RULE_NUMBER_LIMIT) {
            s.fail(kRuleNumberRange, number_start);
        } else {
            cx->rule_number = static_cast<int32_t>(number);
            ++s.p;
            s.expression_start = s.p;
            s.scan();
            scanned = true;
        }
    }

    // If a rule has terms 4 and 5 and only 5 has a concept, the flag of 4 drops to 0 and that of 5
    // stays 1. This has to wait for the end of the scan, since the metadata may come after terms
    // already read.
    if (scanned) {
        // Terms without metadata report their positions only while no term of the rule has some.
        if (s.any_metadata)
            for (uint32_t k = 0; k < s.nb_terms; ++k)
                if (get_at_dl_tab(s.has_metadata, k) == 0)
                    s.put_byte(cx->report_positions, static_cast<uint32_t>(get_at_dl_tab(cx->term_numbers, k)), 0);
        int32_t rule_concept = MCAT_NO_CONCEPT;
        // After a complete rule p stands on the ':' that close_operator accepted; the number after
        // it, up to the next ':' or the end, is the rule's concept.
        if (s.here() == ':') {
            uint32_t start = s.p + 1, end = start;
            while (s.at(end) != '\0' && s.at(end) != ':')
                ++end;
            rule_concept = read_number_n(s.text + start, end - start, s.number_text);
        }
        s.put(cx->rule_concepts, static_cast<uint32_t>(cx->rule_number), rule_concept);
    }

    cx->nb_cells = s.nb_cells;
    cx->nb_terms = s.nb_terms;
    // A count of 0 tells the caller that the rule has no weights at all, although the node tables
    // were filled with defaults.
    cx->nb_nodes = s.weight_seen ? s.nb_nodes : 0;
    cx->only_or = s.only_or ? 1 : 0;
    // A store that fails does not stop the scan, so the failure is brought into the result here,
    // even when the rule text itself was correct.
    if (s.no_memory)
        s.failed = true;
    if (!have_scratch) {
        s.failed = true;   // the pool has raised the memory error
        cx->error_offset = 0;
    }

    release_dl_dl_engine(cx->dl_pool, s.nodes.parent);
    release_dl_dl_engine(cx->dl_pool, s.nodes.operands);
    release_dl_dl_engine(cx->dl_pool, s.nodes.code);
    release_dl_dl_engine(cx->dl_pool, s.nodes.first_cell);
    release_dl_dl_engine(cx->dl_pool, s.nodes.opened);
    release_dl_dl_engine(cx->dl_pool, s.nodes.nw_run);
    release_dl_dl_engine(cx->dl_pool, s.has_metadata);
    release_ds_ds_engine(cx->ds_pool, s.field_name);
    release_ds_ds_engine(cx->ds_pool, s.term_text);
    release_ds_ds_engine(cx->ds_pool, s.number_text);
    // After an error the stack still holds the operators that were open.
    clear_lstack(cx->node_stack);
    return s.failed ? 0 : 1;
}

mcat_rule_parse_context *init_mcat_rule_parse_context()
{
    // The braces zero all members, so if an allocation below fails, the release function sees null
    // for whatever was not made.
    auto *cx = new (std::nothrow) mcat_rule_parse_context{};
    if (cx == nullptr)
        return nullptr;
    cx->node_stack = init_lstack(100);
    cx->dl_pool = init_dl_engine();
    cx->ds_pool = init_ds_engine();
    cx->term_links = init_hash_long(1000);
    cx->default_names = init_hash_string(100, 0);
    cx->cells = init_dl_tab(100);
    cx->term_numbers = init_dl_tab(100);
    cx->term_fields = init_dl_tab(100);
    cx->term_texts = init_d_string(100);
    cx->node_weights = init_df_tab(100);
    cx->node_weight_kinds = init_dl_tab(100);
    cx->term_concepts = init_dl_tab(100);
    cx->report_positions = init_d_string(100);
    cx->has_outputs = init_d_string(100);
    cx->output_offsets = init_dl_tab(100);
    cx->outputs = init_d_string(100);
    cx->rule_concepts = init_dl_tab(100);
    cx->message = init_d_string(100);
    if (cx->node_stack == nullptr || cx->dl_pool == nullptr || cx->ds_pool == nullptr || cx->term_links == nullptr ||
        cx->default_names == nullptr || cx->cells == nullptr || cx->term_numbers == nullptr ||
        cx->term_fields == nullptr || cx->term_texts == nullptr || cx->node_weights == nullptr ||
        cx->node_weight_kinds == nullptr || cx->term_concepts == nullptr || cx->report_positions == nullptr ||
        cx->has_outputs == nullptr || cx->output_offsets == nullptr || cx->outputs == nullptr ||
        cx->rule_concepts == nullptr || cx->message == nullptr) {
        free_mcat_rule_parse_context(cx);
        return nullptr;
    }
    return cx;
}

// Frees what init_mcat_rule_parse_context allocated. The rule text, default field list, fields and
// macro record are not created there and are not freed here; they stay with whoever set them.
void free_mcat_rule_parse_context(mcat_rule_parse_context *cx)
{
    if (cx == nullptr)
        return;
    free_lstack(cx->node_stack);
    rm_dl_engine(cx->dl_pool, 0);
    rm_ds_engine(cx->ds_pool, 0);
    free_hash_long(cx->term_links);
    free_hash_string(cx->default_names);
    free_dl_tab(cx->cells);
    free_dl_tab(cx->term_numbers);
    free_dl_tab(cx->term_fields);
    free_d_string(cx->term_texts);
    free_df_tab(cx->node_weights);
    free_dl_tab(cx->node_weight_kinds);
    free_dl_tab(cx->term_concepts);
    free_d_string(cx->report_positions);
    free_d_string(cx->has_outputs);
    free_dl_tab(cx->output_offsets);
    free_d_string(cx->outputs);
    free_dl_tab(cx->rule_concepts);
    free_d_string(cx->message);
    delete cx;
}
