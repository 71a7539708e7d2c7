// Tree command files: a small line-oriented script that builds, edits and prints one named
// tree (dt_ntree), run from an open text stream with answers on standard output. A tool for
// exercising the named tree from text; no other part of the system feeds it.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_val;

// Command types.
constexpr uint32_t NTREE_NEW_TREE = 1;
constexpr uint32_t NTREE_ADD_CHILD = 2;
constexpr uint32_t NTREE_DISPLAY = 3;
constexpr uint32_t NTREE_REMOVE_CHILD = 4;
constexpr uint32_t NTREE_MV_CHILD = 5;
constexpr uint32_t NTREE_CHANGE_NODE_NAME = 6;

struct ntree_command {
    uint32_t count;        // reference count, 0 at creation
    uint32_t owner;        // owner tag, 0 at creation
    uint32_t type;         // NTREE_*, 0 until a keyword was recognised
    at_val *arguments;     // argument name -> text; each command sets every argument it uses
};

// Life cycle. init_ntree_command gives null when memory ran out.
ntree_command *init_ntree_command();
// Owner first: nothing unless owner matches; frees at a count below 2, else lowers it.
void rm_ntree_command(ntree_command *command, uint32_t owner);

// Parses one line (without its line end). 1 when well formed, with the type and arguments
// stored; 0 otherwise. The type is stored as soon as the keyword is recognised, even when
// the rest of the line is then found malformed. Keywords are matched as prefixes, in the
// order new_tree, display, add_child, remove_child, mv_child, change_node_name.
//   new_tree ...                        no arguments
//   display ...                         no arguments
//   add_child ..."name" id              "name", "id"
//   remove_child parent child           "parent", "child"
//   mv_child new_parent old_parent child   "new_parent", "old_parent", "child"
//   change_node_name id "old" "new"     "nodeid", "old_name", "new_name"
int parse_ntree_command(ntree_command *command, const char *line);

// Runs the script to the end of the stream. Empty lines and lines opening with "#" are
// skipped; a malformed line is answered "Cannot parse command.\n"; new_tree answers
// "OK:\n"; display prints the tree; the editing commands answer "OK:\n" when the tree
// changed as asked and "Failed:\n" when it refused. Before the first new_tree, commands
// other than new_tree are answered "No tree: new_tree first.\n".
void interprete_file(FILE *stream);
