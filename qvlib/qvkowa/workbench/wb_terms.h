// Terms of a rule-authoring project: the record of one term (its type, name and rule text)
// and the edits a front end makes to the project's term tree and definitions. Every edit
// that changes the tree or a definition clears the project's compiled flag. Names pass the
// workbench name check (wb_names.h) because each term is stored as Data/<name>.txt.
#pragma once

#include <cstdint>
#include <string>

struct lo_error;
struct lo_project;

struct lo_term {
    int32_t type = 0;     // LO_TERM_NONE ... LO_TERM_PREDICATE (wb_requests.h)
    std::string name;     // the name its tree nodes carry
    std::string def;      // its rule text
};

// Term life cycle. init_ gives null only without memory; free_ passes null.
lo_term *init_lo_term();
void free_lo_term(lo_term *term);
void clear_lo_term(lo_term *term);                      // type 0, name and definition emptied
// Access. Texts are borrowed until the term changes; null for a null term. Null sets "".
void set_name_lo_term(lo_term *term, const char *name);
const char *get_name_lo_term(const lo_term *term);
void set_def_lo_term(lo_term *term, const char *def);
const char *get_def_lo_term(const lo_term *term);
void set_type_lo_term(lo_term *term, int32_t type);
int32_t get_type_lo_term(const lo_term *term);          // 0 for null

// Project term operations: 1, or 0 with a message added to errors (may be null).
// New term under the node at the full tree path path (none or "": a new tree with this term
// as its root replaces the tree). A listed term standing nowhere in the tree is cleared and
// reused. Messages: "The term name should not be empty.", the name check's, "Can not find
// out parent term.", "The \"%s\" node has existed in \"%s\" branch.", "Can not create the
// node in the tree.".
int new_term_lo_project(lo_project *project, const char *name, const char *path, lo_error *errors);
// Removes the node of that name under the node at path, or with none or "" every node of
// that name; the term stays listed. Messages: "The term name should not be empty.", "The
// \"%s\" term does not existed.".
int del_term_lo_project(lo_project *project, const char *name, const char *path, lo_error *errors);
// Replaces a tree term's definition. Messages: "The term name should not be empty.", "The
// term defination should not be NULL.", "The \"%s\" term does not existed.".
int set_term_def_lo_project(lo_project *project, const char *name, const char *def, lo_error *errors);
// Copies a tree term's definition into out. Messages as for set, less the definition's.
int get_term_def_lo_project(std::string *out, lo_project *project, const char *name, lo_error *errors);
// The listed term of that name (borrowed, standing in the tree or not), or null.
lo_term *find_term_lo_project(const lo_project *project, const char *name);
// 1 when a node of the tree carries name, else 0.
int in_tree_lo_project(const lo_project *project, const char *name);
