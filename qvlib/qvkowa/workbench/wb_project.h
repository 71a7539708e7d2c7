// A rule-authoring project: a folder P = D N "/" L (parent folder D, name N, language L)
// holding the term tree as Taxonomy.xml, one rule text per term in P/Data and the build
// folder P/Build with the rule configuration N.config, the compiled rule set N.li and the
// last test result N.lrt. The project is edited in memory (wb_terms.h), saved on request
// and compiled lazily. The model pairs the open project with the open corpus (wb_corpus.h)
// and forwards each operation, adding a message of its own where one fails.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct gtree;
struct lo_corpus;
struct lo_error;
struct lo_term;

struct lo_project {
    std::string name;                                  // N (a checked name)
    std::string parent;                                // D, ending with its separator
    std::string language;                              // L (a checked name)
    std::vector<lo_term *> terms;                      // in order of creation; owned
    std::unordered_map<std::string, uint32_t> index;   // term name -> position in terms
    gtree *tree = nullptr;                             // nodes named by term names; none until a root
    int32_t compiled = 0;                              // 1 after a compilation, 0 after any change
    std::string config;                                // text of the last configuration written
};

struct lo_model {
    lo_project *project;   // the open project
    lo_corpus *corpus;     // the open corpus
};

// Project life cycle. init_ gives null only without memory; free_ passes null.
lo_project *init_lo_project();
void free_lo_project(lo_project *project);
void clear_lo_project(lo_project *project);   // strings and terms emptied, tree freed, flag 0

// Access; texts borrowed until the project changes ("" or null for a null project).
const char *get_name_lo_project(const lo_project *project);
gtree *get_top_node_lo_project(const lo_project *project);            // borrowed; null when no tree
void get_dir_lo_project(std::string *out, const lo_project *project);        // P
void get_build_dir_lo_project(std::string *out, const lo_project *project);  // P "/Build"
int is_compiled_lo_project(const lo_project *project);                       // the compiled flag

// Folders and files. Names (N, L) pass the name check first: when one fails, its message
// goes to errors (may be null) and the result is 0 with nothing touched on disk.
// Clears the project, names it and creates P, P/Data and P/Build (mode 0700, P with its
// missing parents): 1 when all three exist.
int new_project_lo_project(lo_project *project, const char *name, const char *parent, const char *language,
                           lo_error *errors);
// Clears the project, names it and reads P/Taxonomy.xml and the term files: 1 when a tree
// was read (a taxonomy of a lone root term gives that root), else 0.
int open_project_lo_project(lo_project *project, const char *name, const char *parent, const char *language,
                            lo_error *errors);
// Writes the Data folder and Taxonomy.xml under temporary names in P and renames them into
// place, so a failed save leaves the previous files whole: 1; 0 when a term file or the
// taxonomy could not be written whole; 0 after raising "can't open Taxonomy.xml" (code 0)
// when the taxonomy cannot be created.
int save_project_lo_project(lo_project *project);
// Writes B/N.config: "concept:%s\n" (when a concept name is given) or "tokenizer:%s\n",
// then "\n%s\n" per tree term's definition in creation order. A text that differs from the
// last one written clears the compiled flag. 1; 0 with both names missing or empty, or when
// the file cannot be written.
int create_li_configuration_lo_project(lo_project *project, const char *tokenizer, const char *concept_name);
// Compiles B/N.config into B/N.li (file header then the rule set): 1 at once while the
// compiled flag is set; 1 after a compilation, which sets the flag; 0 when the
// configuration does not compile or N.li cannot be written.
int compile_project_lo_project(lo_project *project);

// Model. init_ gives null only without memory; free_ passes null.
lo_model *init_lo_model();
void free_lo_model(lo_model *model);
gtree *get_top_node_lo_model(const lo_model *model);   // borrowed; null for a null model
// Forwarders: 0 for a null model; the project operation's messages go to errors (save,
// configuration and compilation add none).
// 0 with "can't create project folders" added.
int new_project_lo_model(lo_model *model, const char *name, const char *parent, const char *language,
                         lo_error *errors);
// 0 with "can't open project folders" added.
int open_project_lo_model(lo_model *model, const char *name, const char *parent, const char *language,
                          lo_error *errors);
int save_project_lo_model(lo_model *model, lo_error *errors);
int create_li_configuration_lo_model(lo_model *model, const char *tokenizer, const char *concept_name, lo_error *errors);
int compile_project_lo_model(lo_model *model, lo_error *errors);
int new_term_lo_model(lo_model *model, const char *name, const char *path, lo_error *errors);
int del_term_lo_model(lo_model *model, const char *name, const char *path, lo_error *errors);
int set_term_def_lo_model(lo_model *model, const char *name, const char *def, lo_error *errors);
int get_term_def_lo_model(std::string *out, lo_model *model, const char *name, lo_error *errors);
