// Tree command files: one command record reused from line to line, one current tree.
#include "zade/ntree_command.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/at_val.h"
#include "zade/dt_ntree.h"

static const char answer_ok[] = "OK:\n";
static const char answer_failed[] = "Failed:\n";
static const char answer_unparsed[] = "Cannot parse command.\n";
static const char answer_no_tree[] = "No tree: new_tree first.\n";

namespace {

struct keyword_row {
    const char *text;
    uint32_t type;
};

// Matched as prefixes, in this order.
constexpr keyword_row keywords[] = {
    {"new_tree", NTREE_NEW_TREE},         {"display", NTREE_DISPLAY},   {"add_child", NTREE_ADD_CHILD},
    {"remove_child", NTREE_REMOVE_CHILD}, {"mv_child", NTREE_MV_CHILD}, {"change_node_name", NTREE_CHANGE_NODE_NAME},
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char *skip_blanks(const char *p)
{
    while (is_blank(*p))
        p++;
    return p;
}

// Stores the bytes [begin, end) under name; false when memory ran out.
bool set_argument(at_val *arguments, const char *name, const char *begin, const char *end, d_string *scratch)
{
    return memcpy_d_string(scratch, begin, static_cast<uint64_t>(end - begin)) != 0 &&
           set_info_at_val(arguments, name, get_buff_d_string(scratch)) != 0;
}

// "One blank, then a token": the token's end, or null when the blank is missing.
const char *blank_then_token(const char *p, const char **begin)
{
    if (!is_blank(*p))
        return nullptr;
    *begin = ++p;
    while (*p != 0 && !is_blank(*p))
        p++;
    return p;
}

// Reads blank-led tokens into the named arguments in turn.
bool parse_tokens(ntree_command *command, const char *p, const char *const *names, int count, d_string *scratch)
{
    for (int i = 0; i < count; i++) {
        const char *begin = nullptr;
        p = blank_then_token(p, &begin);
        if (p == nullptr || !set_argument(command->arguments, names[i], begin, p, scratch))
            return false;
    }
    return true;
}

// Any characters, a quoted name (closing quote required), blanks, then the id to the end.
bool parse_add_child(ntree_command *command, const char *p, d_string *scratch)
{
    const char *open = strchr(p, '"');
    const char *close = open == nullptr ? nullptr : strchr(open + 1, '"');
    if (close == nullptr)
        return false;
    const char *id = skip_blanks(close + 1);
    return set_argument(command->arguments, "name", open + 1, close, scratch) &&
           set_argument(command->arguments, "id", id, id + strlen(id), scratch);
}

// One blank, the node id token, blanks, the quoted old name (its closing quote optional),
// blanks, the quoted new name (up to its quote or the end).
bool parse_change_node_name(ntree_command *command, const char *p, d_string *scratch)
{
    const char *id = nullptr;
    p = blank_then_token(p, &id);
    if (p == nullptr || !set_argument(command->arguments, "nodeid", id, p, scratch))
        return false;
    p = skip_blanks(p);
    if (*p != '"')
        return false;
    const char *old_name = ++p;
    while (*p != 0 && *p != '"')
        p++;
    if (!set_argument(command->arguments, "old_name", old_name, p, scratch))
        return false;
    if (*p == '"')
        p++;
    p = skip_blanks(p);
    if (*p != '"')
        return false;
    const char *new_name = ++p;
    while (*p != 0 && *p != '"')
        p++;
    return set_argument(command->arguments, "new_name", new_name, p, scratch);
}

// A leading decimal integer (blanks and a sign allowed; 0 when none), as an id: out-of-range
// and negative values become ids that name no node.
uint32_t numeric_argument(const ntree_command *command, const char *name)
{
    const char *text = get_info_value_at_val(name, command->arguments);
    if (text == nullptr)
        return 0;
    errno = 0;
    const long long value = strtoll(text, nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > UINT32_MAX)
        return QV_NONE;
    return static_cast<uint32_t>(value);
}

const char *text_argument(const ntree_command *command, const char *name)
{
    const char *text = get_info_value_at_val(name, command->arguments);
    return text == nullptr ? "" : text;
}

// Renames only an active node whose current name the old name begins with.
bool change_node_name(const ntree_command *command, dt_ntree *tree)
{
    const uint32_t id = numeric_argument(command, "nodeid");
    const char *new_name = text_argument(command, "new_name");
    dt_ntree_node *node = get_node_dt_ntree(id, tree);
    if (node == nullptr)
        return rename_node_dt_ntree(id, new_name, tree) == 1;   // reports the missing node
    // A removed node's paths are out of the indexes; renaming would file them again.
    if (is_active_node_dt_ntree(tree, id) == 0)
        return false;
    const char *current = get_name_dt_ntree_node(node);
    if (strncmp(text_argument(command, "old_name"), current, strlen(current)) != 0)
        return false;
    return rename_node_dt_ntree(id, new_name, tree) == 1;
}

// Carries out an editing command on the tree; true when the tree did what was asked.
bool run_edit(const ntree_command *command, dt_ntree *tree)
{
    switch (command->type) {
    case NTREE_ADD_CHILD: {
        dt_ntree_node *node = get_blank_node_dt_ntree(tree);
        return node != nullptr &&
               add_child_dt_ntree(tree, numeric_argument(command, "id"), text_argument(command, "name"), node) !=
                   QV_NONE;
    }
    case NTREE_REMOVE_CHILD:
        return remove_child_dt_ntree(tree, numeric_argument(command, "parent"), numeric_argument(command, "child")) ==
               1;
    case NTREE_MV_CHILD:
        return mv_child_dt_ntree(tree, numeric_argument(command, "new_parent"), numeric_argument(command, "old_parent"),
                                 numeric_argument(command, "child")) != QV_NONE;
    case NTREE_CHANGE_NODE_NAME:
        return change_node_name(command, tree);
    default:
        return false;
    }
}

// A fresh tree with its top node, or null (the memory handler was told).
dt_ntree *new_tree()
{
    dt_ntree *tree = init_dt_ntree();
    if (tree == nullptr)
        return nullptr;
    add_top_dt_ntree(tree);
    if (get_node_dt_ntree(0, tree) == nullptr) {
        rm_dt_ntree(tree, tree->owner);
        return nullptr;
    }
    return tree;
}

void run_command(const ntree_command *command, dt_ntree **tree)
{
    if (command->type == NTREE_NEW_TREE) {
        dt_ntree *fresh = new_tree();
        if (fresh == nullptr) {
            qv_diag_text(QV_DIAG_OUTPUT, answer_failed);
            return;
        }
        if (*tree != nullptr)
            rm_dt_ntree(*tree, (*tree)->owner);
        *tree = fresh;
        qv_diag_text(QV_DIAG_OUTPUT, answer_ok);
        return;
    }
    if (*tree == nullptr) {
        qv_diag_text(QV_DIAG_OUTPUT, answer_no_tree);
        return;
    }
    if (command->type == NTREE_DISPLAY) {
        display_dt_ntree(qv_diag_stream(QV_DIAG_OUTPUT), *tree, nullptr);
        return;
    }
    qv_diag_text(QV_DIAG_OUTPUT, run_edit(command, *tree) ? answer_ok : answer_failed);
}

}  // namespace

ntree_command *init_ntree_command()
{
    ntree_command *command = static_cast<ntree_command *>(qv_alloc0(sizeof(ntree_command)));
    if (command == nullptr)
        return nullptr;
    command->arguments = init_at_val();
    if (command->arguments == nullptr) {
        qv_free(command);
        return nullptr;
    }
    return command;
}

void rm_ntree_command(ntree_command *command, uint32_t owner)
{
    if (command == nullptr || command->owner != owner)
        return;
    if (command->count >= 2) {
        command->count--;
        return;
    }
    rm_at_val(command->arguments, command->arguments->owner);
    qv_free(command);
}

int parse_ntree_command(ntree_command *command, const char *line)
{
    if (QV_FAILED(command != nullptr && line != nullptr))
        return 0;
    const keyword_row *match = nullptr;
    for (const keyword_row &k : keywords)
        if (strncmp(line, k.text, strlen(k.text)) == 0) {
            match = &k;
            break;
        }
    if (match == nullptr)
        return 0;
    command->type = match->type;
    const char *rest = line + strlen(match->text);
    if (match->type == NTREE_NEW_TREE || match->type == NTREE_DISPLAY)
        return 1;
    d_string *scratch = init_d_string(64);
    if (scratch == nullptr)
        return 0;
    static const char *const remove_names[] = {"parent", "child"};
    static const char *const move_names[] = {"new_parent", "old_parent", "child"};
    bool parsed = false;
    switch (match->type) {
    case NTREE_ADD_CHILD:
        parsed = parse_add_child(command, rest, scratch);
        break;
    case NTREE_REMOVE_CHILD:
        parsed = parse_tokens(command, rest, remove_names, 2, scratch);
        break;
    case NTREE_MV_CHILD:
        parsed = parse_tokens(command, rest, move_names, 3, scratch);
        break;
    default:
        parsed = parse_change_node_name(command, rest, scratch);
        break;
    }
    free_d_string(scratch);
    return parsed ? 1 : 0;
}

void interprete_file(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return;
    d_string *line = init_d_string(100);
    ntree_command *command = init_ntree_command();
    dt_ntree *tree = nullptr;
    while (line != nullptr && command != nullptr && d_string_fgets(line, stream) == 1) {
        const char *text = get_buff_d_string(line);
        if (text[0] == 0 || text[0] == '#')
            continue;
        if (parse_ntree_command(command, text) == 0) {
            qv_diag_text(QV_DIAG_OUTPUT, answer_unparsed);
            continue;
        }
        run_command(command, &tree);
    }
    if (tree != nullptr)
        rm_dt_ntree(tree, tree->owner);
    rm_ntree_command(command, 0);
    free_d_string(line);
}
