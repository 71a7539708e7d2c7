// Term records and the term edits of a project: the tree holds names, the project's term
// list holds each name once with its type and rule text.
#include "qvkowa/workbench/wb_terms.h"

#include <new>

#include "qvkowa/workbench/wb_names.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_requests.h"
#include "qvstd/d_string.h"
#include "zade/gtree.h"

namespace {

// Each edit checks its arguments first, reports a refusal through the error list and returns 0;
// only a completed edit clears the project's compiled flag and returns 1. Deleting a term takes
// away tree nodes but leaves its record in the list, where a later creation under the same name
// finds it again. Reading or changing a definition therefore needs both a list entry and a tree
// node. The index maps a name to a position in the term list, and nothing here removes or reorders
// entries, so positions stay valid.
constexpr char kEmptyName[] = "The term name should not be empty.";
constexpr char kNoTerm[] = "The \"%s\" term does not existed.";
constexpr char kNoDefinition[] = "The term defination should not be NULL.";

bool is_empty(const char *text) { return text == nullptr || *text == 0; }

// The listed term of that name standing in the tree, or null.
lo_term *tree_term(const lo_project *project, const char *name)
{
    // The list alone is not enough: after "A" is deleted its record is still found here, and only
    // the tree test makes it count as absent.
    lo_term *term = find_term_lo_project(project, name);
    return term != nullptr && in_tree_lo_project(project, name) ? term : nullptr;
}

// The listed term of that name, reused when it stands nowhere in the tree, or a new one.
lo_term *term_for_new_node(lo_project *project, const char *name)
{
    if (lo_term *term = find_term_lo_project(project, name); term != nullptr) {
        // A name that already stands elsewhere in the tree skips this reset, so its nodes share
        // one record with one type and definition.
        if (!in_tree_lo_project(project, name)) {
            // Without the reset the new node would show the rule text of the deleted term.
            // Clearing also empties the name, hence the assignment after it.
            clear_lo_term(term);
            set_name_lo_term(term, name);
        }
        return term;
    }
    lo_term *term = init_lo_term();
    if (term == nullptr)
        return nullptr;
    set_name_lo_term(term, name);
    // The size is read before the append, so it equals the position the term is about to take:
    // with 3 terms listed, the index gets 3 and the push fills terms[3].
    project->index.emplace(term->name, static_cast<uint32_t>(project->terms.size()));
    project->terms.push_back(term);
    return term;
}

}  // namespace

lo_term *init_lo_term() { return new (std::nothrow) lo_term(); }
void free_lo_term(lo_term *term) { delete term; }

void clear_lo_term(lo_term *term)
{
    if (term == nullptr)
        return;
    term->type = 0;
    term->name.clear();
    term->def.clear();
}

// Changes the record only. The project's index keeps its old key, so a term that is already listed
// must not be given a different name through this call.
void set_name_lo_term(lo_term *term, const char *name)
{
    if (term != nullptr)
        term->name = name != nullptr ? name : "";
}

const char *get_name_lo_term(const lo_term *term) { return term != nullptr ? term->name.c_str() : nullptr; }

// Does not touch the compiled flag; set_term_def_lo_project clears it after calling this.
void set_def_lo_term(lo_term *term, const char *def)
{
    if (term != nullptr)
        term->def = def != nullptr ? def : "";
}

const char *get_def_lo_term(const lo_term *term) { return term != nullptr ? term->def.c_str() : nullptr; }

void set_type_lo_term(lo_term *term, int32_t type)
{
    if (term != nullptr)
        term->type = type;
}

int32_t get_type_lo_term(const lo_term *term) { return term != nullptr ? term->type : 0; }

lo_term *find_term_lo_project(const lo_project *project, const char *name)
{
    if (project == nullptr || name == nullptr)
        return nullptr;
    auto found = project->index.find(name);
    return found == project->index.end() ? nullptr : project->terms[found->second];
}

int in_tree_lo_project(const lo_project *project, const char *name)
{
    if (project == nullptr || project->tree == nullptr || name == nullptr)
        return 0;
    // One search call is enough, since only the existence of a node matters and not how many carry
    // the name.
    int state = 1;
    return next_by_name_gtree(project->tree, nullptr, name, &state) != nullptr;
}

int new_term_lo_project(lo_project *project, const char *name, const char *path, lo_error *errors)
{
    if (project == nullptr)
        return 0;
    if (is_empty(name)) {
        add_lo_error(errors, kEmptyName);
        return 0;
    }
    // The name check is handed the error list and adds its own message, so none is added here.
    if (!check_name_lo(name, "term", errors, LO_TERM_SUFFIX))
        return 0;
    gtree *parent = nullptr;
    if (!is_empty(path)) {
        if ((parent = get_by_full_path_gtree(project->tree, path)) == nullptr) {
            add_lo_error(errors, "Can not find out parent term.");
            return 0;
        }
        // Only the children of this parent are compared; the same name may stand in another
        // branch.
        if (get_child_by_name_gtree(parent, name) != nullptr) {
            add_lo_error(errors, "The \"%s\" node has existed in \"%s\" branch.", name, path);
            return 0;
        }
    }
    // The term is settled before the tree changes, so a failure leaves the tree as it was.
    if (term_for_new_node(project, name) == nullptr) {
        add_lo_error(errors, "Can not create the node in the tree.");
        return 0;
    }
    // If this fails, a term that was just listed remains without a node, and the next attempt
    // under that name clears and reuses it.
    gtree *node = add_by_name_gtree(parent, name);
    if (node == nullptr) {
        add_lo_error(errors, "Can not create the node in the tree.");
        return 0;
    }
    // The old tree is freed only once its replacement exists. Its terms stay listed but no longer
    // count as present. If the new root's name stood in the old tree, its definition survives,
    // because the reuse test ran before the swap.
    if (parent == nullptr) {
        free_gtree(project->tree);
        project->tree = node;
    }
    project->compiled = 0;
    return 1;
}

int del_term_lo_project(lo_project *project, const char *name, const char *path, lo_error *errors)
{
    if (project == nullptr)
        return 0;
    if (is_empty(name)) {
        add_lo_error(errors, kEmptyName);
        return 0;
    }
    // This looks in the list and not in the tree, so a name whose nodes are already gone passes as
    // well.
    if (find_term_lo_project(project, name) == nullptr) {
        add_lo_error(errors, kNoTerm, name);
        return 0;
    }
    if (is_empty(path))
        project->tree = delete_by_name_gtree(project->tree, name);
    else
        project->tree = delete_by_path_gtree(project->tree, path, name);
    project->compiled = 0;
    return 1;
}

int set_term_def_lo_project(lo_project *project, const char *name, const char *def, lo_error *errors)
{
    if (project == nullptr)
        return 0;
    if (is_empty(name)) {
        add_lo_error(errors, kEmptyName);
        return 0;
    }
    // Null is refused here although the setter would turn it into ""; an empty text is accepted
    // and empties the definition.
    if (def == nullptr) {
        add_lo_error(errors, kNoDefinition);
        return 0;
    }
    lo_term *term = tree_term(project, name);
    if (term == nullptr) {
        add_lo_error(errors, kNoTerm, name);
        return 0;
    }
    set_def_lo_term(term, def);
    project->compiled = 0;
    return 1;
}

// Writes to out only on success and hands over a copy, which later edits of the term do not
// affect. The compiled flag stays as it is.
int get_term_def_lo_project(std::string *out, lo_project *project, const char *name, lo_error *errors)
{
    if (project == nullptr || out == nullptr)
        return 0;
    if (is_empty(name)) {
        add_lo_error(errors, kEmptyName);
        return 0;
    }
    const lo_term *term = tree_term(project, name);
    if (term == nullptr) {
        add_lo_error(errors, kNoTerm, name);
        return 0;
    }
    *out = term->def;
    return 1;
}
