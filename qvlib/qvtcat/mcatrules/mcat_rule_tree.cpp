// Rule trees: a state machine over the expression, one node per operator and term.
#include "qvtcat/mcatrules/mcat_rule_tree.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatrules/mcat_opcodes.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"
#include "zade/dt_ntree.h"

namespace {

// Reads a rule expression into a tree of named nodes, and can then flatten and print it. The
// parser loops over these states: START checks for the first "(", OPERATOR reads "(" and a name,
// AFTER_OPERAND takes "," or ")", and OPERAND looks at the next byte and picks STRING, MACRO or
// OPERATOR without consuming it. A tree_reader keeps the operator that takes new nodes, which
// moves down when an operator opens and up when one closes. The simplifier and the printer work
// from the "type" and "content" stored on the nodes.
enum tree_state { START = 0, AFTER_OPERAND = 1, OPERAND = 2, STRING = 3, OPERATOR = 4, MACRO = 5 };

const char kMacroPrefix[] = "_tmac:";

// Shared by all states of one parse. It borrows its three pointers; the parser frees the scratch
// string itself. Since current starts at 0, the top node, the first operator is hung under the
// top.
struct tree_reader {
    dt_ntree *tree;
    d_string *message;
    d_string *scratch;
    uint32_t counter = 0;
    uint32_t current = 0;   // the operator that takes new nodes

    // A new node under the current operator; null without memory.
    dt_ntree_node *add_node(const char *type, const char *content)
    {
        dt_ntree_node *node = get_blank_node_dt_ntree(tree);
        if (node == nullptr)
            return nullptr;
        // Overwrites scratch, so a caller must not keep text there across this call; the parser
        // writes the argval into it only afterwards.
        sprintf_d_string(scratch, "node%u", counter++);
        uint32_t id = add_child_dt_ntree(tree, current, get_buff_d_string(scratch), node);
        if (id == QV_NONE)
            return nullptr;
        set_info_dt_ntree_node(node, "type", type);
        set_info_dt_ntree_node(node, "content", content);
        return node;
    }

    int fail(const char *what, const char *rest)
    {
        // The 0 returned below becomes the parser's result, so setting the message and failing are
        // one step.
        strcpy_d_string(message, what);
        strcat_d_string(message, rest);
        return 0;
    }
};

// 1 when the text holds a blank or a hyphen after its first character.
bool is_phrase(const char *text, size_t n)
{
    for (size_t i = 1; i < n; ++i)
        if (text[i] == ' ' || text[i] == '-')
            return true;
    return false;
}

}  // namespace

const char *skip_spaces_mcatrules(const char *cursor)
{
    while (*cursor == ' ' || *cursor == '\t')
        ++cursor;
    return cursor;
}

int get_ops_mcatrules(d_string *name, int32_t *number, const char **cursor)
{
    *number = 0;
    const char *at = *cursor;
    uint32_t n = 0;
    const uint32_t code = get_operator_mcatrules(at, &n);
    if (code == 0)
        return 0;
    // For a numbered operator n counts the "_" as well, so it is cut off the name: "MIN_2," has n
    // = 4, gives "MIN" and 2, and leaves the cursor on the comma.
    const bool numbered = mcat_op_has_number(code);
    strncpy_d_string(name, at, numbered ? n - 1 : n);
    if (!numbered) {
        *cursor = at + n;
        return 1;
    }
    // Without digits strtol gives 0. A value beyond 32 bits is held at the nearest limit instead
    // of wrapping.
    long value = strtol(at + n, nullptr, 10);
    *number = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
    const char *comma = strchr(at + n, ',');
    *cursor = comma != nullptr ? comma : at + strlen(at);
    return 1;
}

int parse_rule_dt_ntree_mcatrules(dt_ntree *tree, const char *text, d_string *message)
{
    // The old tree is gone even when the parse then fails, and a failed parse leaves the nodes
    // read so far in the tree.
    clear_dt_ntree(tree);
    add_top_dt_ntree(tree);
    clear_d_string(message);
    d_string *scratch = init_d_string(64);
    d_string *name = init_d_string(16);
    d_string *content = init_d_string(64);
    // Running out of memory returns 0 with an empty message, which tells it from a syntax error.
    if (scratch == nullptr || name == nullptr || content == nullptr) {
        free_d_string(scratch);
        free_d_string(name);
        free_d_string(content);
        return 0;
    }
    tree_reader r{tree, message, scratch};
    int result = 1;
    tree_state state = START;
    uint32_t depth = 0;   // operators open
    const char *p = text;
    for (;;) {
        p = skip_spaces_mcatrules(p);
        // Empty or blank text ends here too, giving 1 and a tree with only its top node.
        if (*p == '\0')
            break;   // open operators are accepted
        if (state == START) {
            if (*p != '(') {
                result = r.fail("missing starting parenthesis at ", p);
                break;
            }
            // The "(" is not consumed, because OPERATOR checks and passes it just as it does for a
            // nested operator.
            state = OPERATOR;
        } else if (state == OPERATOR) {
            if (*p != '(') {
                result = r.fail("missing open parenthesis at ", p);
                break;
            }
            // Reading goes on in at, so p still points to the "(" for the nesting message and
            // moves only once the node is in the tree.
            const char *at = skip_spaces_mcatrules(p + 1);
            int32_t number = 0;
            if (get_ops_mcatrules(name, &number, &at) == 0) {
                result = r.fail("unknown operator at ", at);
                break;
            }
            // Each node keeps its whole path, so memory grows with the square of the depth:
            // an outside rule may not nest without bound.
            if (++depth > MCAT_RULE_TREE_MAX_DEPTH) {
                result = r.fail("too deeply nested operator at ", p);
                break;
            }
            dt_ntree_node *node = r.add_node("op", get_buff_d_string(name));
            if (node == nullptr) {
                result = 0;
                break;
            }
            sprintf_d_string(scratch, "%d", number);
            set_info_dt_ntree_node(node, "argval", get_buff_d_string(scratch));
            // Operands now go under this operator until its ")" moves current back to the parent.
            r.current = get_id_dt_ntree_node(node);
            p = at;
            state = AFTER_OPERAND;
        } else if (state == AFTER_OPERAND) {
            if (*p == ',') {
                ++p;
                state = OPERAND;
            } else if (*p == ')') {
                ++p;
                --depth;
                r.current = get_parent_dt_ntree(r.current, tree);
                // Back at the top node the outermost operator is closed, so only blanks may
                // follow: (AND,"a"),"b" fails and reports ,"b".
                if (r.current == QV_NONE || r.current == 0) {
                    r.current = 0;
                    const char *rest = skip_spaces_mcatrules(p);
                    if (*rest != '\0')
                        result = r.fail("more closing than opening parenthesis at: ", rest);
                    break;
                }
            } else {
                result = r.fail("unknown state at ", p);
                break;
            }
        } else if (state == OPERAND) {
            if (*p == '"') {
                state = STRING;
            } else if (*p == '(') {
                state = OPERATOR;
            } else if (strncmp(p, kMacroPrefix, sizeof kMacroPrefix - 1) == 0) {
                state = MACRO;
            } else {
                result = r.fail("invalid operand at ", p);
                break;
            }
        } else if (state == STRING || state == MACRO) {
            const char *start = p + 1;   // past the opening quote
            if (state == MACRO) {
                // The opening quote of a macro name is optional but the closing one is not:
                // _tmac:"abc" and _tmac:abc" both give abc.
                start = p + sizeof kMacroPrefix - 1;
                if (*start == '"')
                    ++start;
            }
            const char *end = strchr(start, '"');
            if (end == nullptr) {
                result = r.fail("missing quote at ", p);
                break;
            }
            strncpy_d_string(content, start, static_cast<uint64_t>(end - start));
            dt_ntree_node *node = r.add_node(state == STRING ? "simple" : "macro", get_buff_d_string(content));
            if (node == nullptr) {
                result = 0;
                break;
            }
            // A macro is never marked as a phrase, even when its name holds a blank.
            const bool phrase = state == STRING && is_phrase(start, static_cast<size_t>(end - start));
            set_info_dt_ntree_node(node, "is_phrase", phrase ? "1" : "0");
            p = end + 1;
            state = AFTER_OPERAND;
        }
    }
    free_d_string(scratch);
    free_d_string(name);
    free_d_string(content);
    return result;
}

int simplify_tree_rule_mcatrules(dt_ntree *tree)
{
    d_string *value = init_d_string(16);
    if (value == nullptr)
        return 0;
    // Both reads use the same string, so the type must be compared before the content overwrites
    // it.
    auto is_or = [&](dt_ntree_node *node) {
        return node != nullptr && get_info_dt_ntree_node(value, "type", node) == 1 &&
               strcmp(get_buff_d_string(value), "op") == 0 && get_info_dt_ntree_node(value, "content", node) == 1 &&
               strcmp(get_buff_d_string(value), "OR") == 0;
    };
    // A merge changes the child lists being walked, so both loops stop after one and the scan
    // restarts from id 0. Three ORs nested in each other take two merging rounds and a last one
    // that finds nothing.
    bool changed = true;
    while (changed) {
        changed = false;
        for (uint32_t id = 0; id < tree->next_id && !changed; ++id) {
            if (!is_active_node_dt_ntree(tree, id) || !is_or(get_node_dt_ntree(id, tree)))
                continue;
            const uint32_t n = nb_children_dt_ntree(id, tree);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t inner = get_childid_dt_ntree(id, i, tree);
                if (!is_or(get_node_dt_ntree(inner, tree)))
                    continue;
                // Child 0 is taken each time because a move shortens the inner list; a rising
                // index would skip children.
                while (nb_children_dt_ntree(inner, tree) > 0)
                    if (mv_child_dt_ntree(tree, id, inner, get_childid_dt_ntree(inner, 0, tree)) == QV_NONE)
                        break;
                remove_child_dt_ntree(tree, id, inner);
                changed = true;
                break;
            }
        }
    }
    free_d_string(value);
    return 1;
}

int simplify_rule_mcatrules(dt_ntree *)
{
    return 1;
}

void display_node_mcatrules(FILE *file, dt_ntree_node *node)
{
    d_string *value = init_d_string(32);
    if (value == nullptr || node == nullptr) {
        free_d_string(value);
        return;
    }
    if (get_info_dt_ntree_node(value, "type", node) == 1) {
        // Both tests are made before the content is read into the same string.
        const bool op = strcmp(get_buff_d_string(value), "op") == 0;
        const bool simple = strcmp(get_buff_d_string(value), "simple") == 0;
        if ((op || simple) && get_info_dt_ntree_node(value, "content", node) == 1) {
            if (op)
                fputs(get_buff_d_string(value), file);
            else
                fprintf(file, "\"%s\"", get_buff_d_string(value));
        }
    }
    free_d_string(value);
}
