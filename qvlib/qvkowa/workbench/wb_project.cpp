// Project folders, the taxonomy file, the rule configuration and the compilation of a
// rule-authoring project, and the model that forwards the workbench's operations to it.
#include "qvkowa/workbench/wb_project.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_file.h"
#include "qvkowa/li_build/li_build.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvkowa/workbench/wb_corpus.h"
#include "qvkowa/workbench/wb_corpus_files.h"
#include "qvkowa/workbench/wb_names.h"
#include "qvkowa/workbench/wb_requests.h"
#include "qvkowa/workbench/wb_terms.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/staged_file.h"
#include "zade/gtree.h"

namespace {

// Folders made by mkdir get this mode less the umask; the staged Data folder of a save is set to
// it outright by chmod.
constexpr unsigned kFolderMode = 0700;
constexpr char kTaxonomy[] = "Taxonomy.xml";

bool is_empty(const char *text) { return text == nullptr || *text == 0; }

// stat follows links, so a link to a folder counts as a folder here.
bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates path and its missing parents, each with mode: true when path is a folder after.
bool make_folders(const std::string &path)
{
    // The search starts at 1 to pass the leading "/", and a slash right after another is skipped:
    // "/a//b/c" makes "/a", then "/a//b", then the whole path. The results of mkdir are ignored
    // because a parent that already exists is reported as a failure too; the is_directory test at
    // the end decides.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (slash > 0 && path[slash - 1] != '/')
            mkdir(path.substr(0, slash).c_str(), kFolderMode);
    mkdir(path.c_str(), kFolderMode);
    return is_directory(path);
}

// The name as it can stand in a tree path, where "/" joins the steps; "" when memory runs out. The
// result is copied into a std::string before the d_string used to build it is freed.
std::string escape_name(const char *name)
{
    d_string *s = init_d_string(32);
    if (s == nullptr)
        return "";
    std::string escaped = escape_name_gtree(s, name);
    free_d_string(s);
    return escaped;
}

// The path of a node from escaped names, as BT and NT hold it; "" when memory runs out.
std::string full_path(const gtree *node)
{
    d_string *s = init_d_string(64);
    if (s == nullptr)
        return "";
    std::string path = full_path_gtree(s, node);
    free_d_string(s);
    return path;
}

// CDATA cannot hold "]]>": such a text goes in as two adjoining sections.
void append_cdata(std::string &out, const char *element, const std::string &text)
{
    out += "<";
    out += element;
    out += "><![CDATA[";
    for (size_t at = 0;;) {
        size_t end = text.find("]]>", at);
        if (end == std::string::npos) {
            out.append(text, at, std::string::npos);
            break;
        }
        // The cut falls after the two brackets: "a]]>b" has its match at 1, so "a]]" ends the
        // first section and the search goes on at 3, with ">b" opening the next. Neither section
        // then holds the closing mark, and the reader joins both again.
        out.append(text, at, end + 2 - at);
        out += "]]><![CDATA[";
        at = end + 2;
    }
    out += "]]></";
    out += element;
    out += ">\n";
}

// ---- Taxonomy.xml reader ------------------------------------------------------------------

struct taxonomy_reader {
    // Borrowed. The callbacks add nodes to its tree while the parse runs, so a fault late in the
    // file finds a tree already partly built.
    lo_project *project;
    std::string text;        // the characters of the current element, all its events joined
    std::string current;     // the term of the last ID
    // Holds for the Term being read: cleared at its start, set by a BT, and looked at when it
    // ends.
    bool term_has_bt = false;
    std::string lone_root;   // the first term written without a BT: the root of a lone-root tree
};

void start_element(void *user, const xmlChar *name, const xmlChar *, const xmlChar *, int, const xmlChar **, int,
                   int, const xmlChar **)
{
    auto *reader = static_cast<taxonomy_reader *>(user);
    // Dropping the text at each start and end tag keeps the line ends and indentation between
    // elements out of the next ID or BT.
    reader->text.clear();
    if (strcmp(reinterpret_cast<const char *>(name), "Term") == 0) {
        reader->current.clear();
        reader->term_has_bt = false;
    }
}

void end_element(void *user, const xmlChar *name, const xmlChar *, const xmlChar *)
{
    auto *reader = static_cast<taxonomy_reader *>(user);
    const char *element = reinterpret_cast<const char *>(name);
    // A BT uses the term of the last ID, so the ID must come before the BTs in its Term, as
    // taxonomy_text writes them.
    if (strcmp(element, "ID") == 0) {
        reader->current = reader->text;
    } else if (strcmp(element, "BT") == 0) {
        reader->term_has_bt = true;
        // The BT text is the parent's full path: ID "cat" with BT "animal" adds "animal/cat", if
        // escaping leaves "cat" unchanged. A term with several BTs gets a node under each parent.
        // The tree starts null, hence its address is passed. NT elements have no branch here,
        // since the BTs of the children give the same links.
        std::string path = reader->text + "/" + escape_name(reader->current.c_str());
        add_by_full_path_gtree(&reader->project->tree, path.c_str());
    } else if (strcmp(element, "Term") == 0) {
        // The root of a larger tree has no BT either and is kept here too; read_taxonomy uses it
        // only when no BT has made a tree.
        if (!reader->term_has_bt && !reader->current.empty() && reader->lone_root.empty())
            reader->lone_root = reader->current;
    }
    reader->text.clear();
}

void characters(void *user, const xmlChar *text, int length)
{
    // The parser may deliver one text in several pieces, and CDATA sections come through here as
    // well, so each piece is appended. The piece is not NUL-terminated; length bounds it.
    static_cast<taxonomy_reader *>(user)->text.append(reinterpret_cast<const char *>(text),
                                                       static_cast<size_t>(length));
}

void ignore_error(void *, xmlError *) {}
void ignore_message(void *, const char *, ...) {}

// Some faults (an undecodable byte, an encoder failure) reach no parser context and go to
// the thread's generic handler, which prints: silenced while one taxonomy is read.
struct quiet_generic_errors {
    // The member initialisers save the current handler and its context before the constructor body
    // replaces them; the destructor puts both back on every way out of read_taxonomy.
    xmlGenericErrorFunc handler = xmlGenericError;
    void *context = xmlGenericErrorContext;
    quiet_generic_errors() { xmlSetGenericErrorFunc(nullptr, ignore_message); }
    ~quiet_generic_errors() { xmlSetGenericErrorFunc(context, handler); }
    quiet_generic_errors(const quiet_generic_errors &) = delete;
    quiet_generic_errors &operator=(const quiet_generic_errors &) = delete;
};

// Reads the tree of P/Taxonomy.xml into the project: false when the file is missing or not
// well-formed (the project then has no tree: a damaged taxonomy is never half taken).
bool read_taxonomy(lo_project *project, const std::string &path)
{
    std::string content;
    // The parser takes an int length: a larger file is no taxonomy of ours.
    if (!read_whole_file_lo(&content, path.c_str()) || content.empty() || content.size() > static_cast<size_t>(INT_MAX))
        return false;
    // Callbacks not set below stay null. The magic number is needed for libxml2 to call the
    // namespace-aware element callbacks, which get the local name of an element without its
    // prefix.
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = start_element;
    handler.endElementNs = end_element;
    handler.characters = characters;
    handler.cdataBlock = characters;
    handler.serror = ignore_error;
    taxonomy_reader reader{project, {}, {}, false, {}};
    quiet_generic_errors quiet;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &reader, nullptr, 0, path.c_str());
    if (context == nullptr)
        return false;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // The whole file goes in as one chunk, the final 1 marking the end of input. The return value
    // is not needed: wellFormed holds the verdict and must be read before the context is freed.
    xmlParseChunk(context, content.data(), static_cast<int>(content.size()), 1);
    const bool well_formed = context->wellFormed != 0;
    // With no declaration callbacks the parser keeps a document type of the file's own in a
    // document it made itself, which the context does not free.
    if (context->myDoc != nullptr)
        xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
    // The callbacks ran for everything before the fault, so the nodes they added are thrown away
    // here.
    if (!well_formed) {
        free_gtree(project->tree);
        project->tree = nullptr;
        return false;
    }
    // A tree of one term has no BT to rebuild it from: its lone ID is the root.
    if (project->tree == nullptr && !reader.lone_root.empty())
        project->tree = add_by_name_gtree(nullptr, reader.lone_root.c_str());
    return true;
}

// Names from the file become file names: nodes whose names fail the check go, with their
// subtrees, before any term file is read for them.
void drop_unsafe_nodes(lo_project *project)
{
    // A deletion can free the node the walk stands on, so the walk starts over from the root after
    // each one and the loop ends with a full pass that finds nothing. The tree becomes null when
    // the root itself goes. With LO_TERM_SUFFIX at 4 + 7 = 11, a term name may have at most 255 -
    // 11 = 244 bytes.
    for (bool again = true; again && project->tree != nullptr;) {
        again = false;
        int state = 1;
        for (gtree *n = depth_first_next_gtree(project->tree, nullptr, &state); n != nullptr;
             n = depth_first_next_gtree(project->tree, n, &state)) {
            if (name_fault_lo(name_gtree(n), LO_TERM_SUFFIX) != nullptr) {
                // Copied first, as the node's own name may go away with the node during the
                // deletion.
                std::string name = name_gtree(n);
                project->tree = delete_by_name_gtree(project->tree, name.c_str());
                again = true;
                break;
            }
        }
    }
}

// Each term of the project still in the tree gives one Term element, however many nodes bear its
// name: every such node adds the BT of its parent and the NTs of its children. A root adds no BT,
// so a tree of one term is written as a lone ID, the case lone_root restores.
std::string taxonomy_text(const lo_project *project)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Taxonomy version=\"1.0\">\n";
    for (const lo_term *term : project->terms) {
        if (!in_tree_lo_project(project, term->name.c_str()))
            continue;
        out += "<Term>\n";
        append_cdata(out, "ID", term->name);
        int state = 1;
        for (gtree *n = next_by_name_gtree(project->tree, nullptr, term->name.c_str(), &state); n != nullptr;
             n = next_by_name_gtree(project->tree, n, term->name.c_str(), &state)) {
            if (parent_gtree(n) != nullptr)
                append_cdata(out, "BT", full_path(parent_gtree(n)));
            for (gtree *c = first_child_gtree(n); c != nullptr; c = next_sibling_gtree(c))
                append_cdata(out, "NT", full_path(c));
        }
        out += "</Term>\n";
    }
    out += "</Taxonomy>\n";
    return out;
}

// The suffix is ".config" for the rule configuration or ".li" for the compiled set;
// LO_PROJECT_SUFFIX reserves room for the longer one.
std::string build_file(const lo_project *project, const char *suffix)
{
    std::string b;
    get_build_dir_lo_project(&b, project);
    return b + "/" + project->name + suffix;
}

}  // namespace

// ---- Life cycle and access ----------------------------------------------------------------

lo_project *init_lo_project() { return new (std::nothrow) lo_project(); }

void free_lo_project(lo_project *project)
{
    if (project == nullptr)
        return;
    clear_lo_project(project);
    delete project;
}

// The project owns its terms and its tree, and both are freed here. The index holds positions in
// terms, so the two must be emptied together.
void clear_lo_project(lo_project *project)
{
    if (project == nullptr)
        return;
    project->name.clear();
    project->parent.clear();
    project->language.clear();
    for (lo_term *term : project->terms)
        free_lo_term(term);
    project->terms.clear();
    project->index.clear();
    free_gtree(project->tree);
    project->tree = nullptr;
    project->compiled = 0;
    project->config.clear();
}

const char *get_name_lo_project(const lo_project *project) { return project != nullptr ? project->name.c_str() : ""; }
gtree *get_top_node_lo_project(const lo_project *project) { return project != nullptr ? project->tree : nullptr; }
int is_compiled_lo_project(const lo_project *project) { return project != nullptr && project->compiled; }

void get_dir_lo_project(std::string *out, const lo_project *project)
{
    if (out == nullptr)
        return;
    out->clear();
    // The parent is joined to the name with nothing between, so it must end in "/": "/work/",
    // "demo" and "en" give "/work/demo/en", while "/work" would give "/workdemo/en".
    if (project != nullptr)
        *out = project->parent + project->name + "/" + project->language;
}

void get_build_dir_lo_project(std::string *out, const lo_project *project)
{
    get_dir_lo_project(out, project);
    if (out != nullptr && project != nullptr)
        *out += "/Build";
}

// ---- Folders and files --------------------------------------------------------------------

static int name_project(lo_project *project, const char *name, const char *parent, const char *language,
                        lo_error *errors)
{
    // Both names are checked before anything is cleared, so a refused name leaves the open project
    // as it was. The language gets no suffix, being only a folder name.
    if (project == nullptr || !check_name_lo(name, "project", errors, LO_PROJECT_SUFFIX) ||
        !check_name_lo(language, "language", errors))
        return 0;
    clear_lo_project(project);
    project->name = name;
    project->parent = parent != nullptr ? parent : "";
    project->language = language;
    return 1;
}

int new_project_lo_project(lo_project *project, const char *name, const char *parent, const char *language,
                           lo_error *errors)
{
    if (!name_project(project, name, parent, language, errors))
        return 0;
    std::string p, b;
    get_dir_lo_project(&p, project);
    get_build_dir_lo_project(&b, project);
    // A project of that name already there is not new: taking it would have the first save
    // empty its Data folder.
    if (is_directory(p))
        return 0;
    bool made = make_folders(p);
    // The call stands before "&& made" so that it runs even when an earlier folder failed.
    made = make_folders(p + "/Data") && made;
    made = make_folders(b) && made;
    return made ? 1 : 0;
}

int open_project_lo_project(lo_project *project, const char *name, const char *parent, const char *language,
                            lo_error *errors)
{
    if (!name_project(project, name, parent, language, errors))
        return 0;
    std::string p;
    get_dir_lo_project(&p, project);
    // The order matters: the tree is read first, then cleaned of names that cannot be file names,
    // and only then are those names turned into paths below Data.
    if (!read_taxonomy(project, p + "/" + kTaxonomy))
        return 0;
    drop_unsafe_nodes(project);
    int state = 1;
    for (gtree *n = depth_first_next_gtree(project->tree, nullptr, &state); n != nullptr;
         n = depth_first_next_gtree(project->tree, n, &state)) {
        const char *term_name = name_gtree(n);
        // A name can stand at several places in the tree but has one term and one definition file,
        // so later nodes of that name are passed over.
        if (find_term_lo_project(project, term_name) != nullptr)
            continue;
        lo_term *term = init_lo_term();
        if (term == nullptr)
            break;
        set_name_lo_term(term, term_name);
        std::string def;
        // Carriage returns are taken out, so a file with "a\r\nb" gives the definition "a\nb".
        if (read_whole_file_lo(&def, (p + "/Data/" + term->name + ".txt").c_str()))
            std::erase(def, '\r');
        term->def = def;   // empty when the file cannot be read
        // The size before push_back is the position the term is about to take, so the index entry
        // must be made first.
        project->index.emplace(term->name, static_cast<uint32_t>(project->terms.size()));
        project->terms.push_back(term);
    }
    // A well-formed file can still end without a tree, when it names no term or when the root
    // failed the name check; that counts as not opened.
    return project->tree != nullptr ? 1 : 0;
}

int save_project_lo_project(lo_project *project)
{
    // A project never named has empty strings, and its folder would come out as "/"; the check
    // stops that before any path is built.
    if (project == nullptr || name_fault_lo(project->name.c_str(), LO_PROJECT_SUFFIX) != nullptr)
        return 0;
    std::string p;
    get_dir_lo_project(&p, project);
    const std::string data = p + "/Data";
    const std::string taxonomy = p + "/" + kTaxonomy;

    qv_staged_file taxonomy_out;
    if (!taxonomy_out.open(taxonomy.c_str(), qv_staged_file::node::replace)) {
        QV_RAISE(QV_ERR_ERROR, "can't open Taxonomy.xml");
        return 0;
    }
    // The new Data folder is filled beside the old one, which stays whole until both files
    // of the project are ready to be put in place.
    std::string staged_data = data + ".new-XXXXXX";
    if (mkdtemp(staged_data.data()) == nullptr)
        return 0;
    chmod(staged_data.c_str(), kFolderMode);
    for (const lo_term *term : project->terms) {
        // Terms no longer in the tree get no file. As the whole folder is replaced, their old
        // definition files disappear with the old Data.
        if (!in_tree_lo_project(project, term->name.c_str()))
            continue;
        if (name_fault_lo(term->name.c_str(), LO_TERM_SUFFIX) != nullptr ||
            !write_whole_file_lo(staged_data + "/" + term->name + ".txt", term->def)) {
            remove_dir_inside_lo(staged_data.c_str(), p.c_str());
            return 0;
        }
    }
    const std::string text = taxonomy_text(project);
    // The taxonomy is written and finished before the folders are swapped, so a failed write shows
    // while the old Data is still in its place.
    if (fwrite(text.data(), 1, text.size(), taxonomy_out.stream()) != text.size() || !taxonomy_out.finish()) {
        taxonomy_out.discard();
        remove_dir_inside_lo(staged_data.c_str(), p.c_str());
        return 0;
    }
    std::string old_data = data + ".old-XXXXXX";
    if (mkdtemp(old_data.data()) == nullptr) {
        remove_dir_inside_lo(staged_data.c_str(), p.c_str());
        return 0;
    }
    // A folder can be renamed onto an empty one, so the folder mkdtemp just made serves as a
    // reserved name for the old Data. On a first save without a Data folder the rename fails and
    // the reserve is removed.
    const bool had_data = rename(data.c_str(), old_data.c_str()) == 0;
    if (!had_data)
        rmdir(old_data.c_str());
    // A rename onto a folder with entries fails, so a filled Data that could not be moved aside is
    // not overwritten; the save gives up and removes the staged folder.
    if (rename(staged_data.c_str(), data.c_str()) != 0) {
        if (had_data)
            rename(old_data.c_str(), data.c_str());
        remove_dir_inside_lo(staged_data.c_str(), p.c_str());
        return 0;
    }
    if (!taxonomy_out.place()) {
        // The old taxonomy stays: put the Data folder that goes with it back too.
        if (had_data && remove_dir_inside_lo(data.c_str(), p.c_str()))
            rename(old_data.c_str(), data.c_str());
        return 0;
    }
    // Only now, with the new Data and taxonomy both in place, is the old folder no longer needed
    // for going back. Failing to remove it does not fail the save.
    if (had_data)
        remove_dir_inside_lo(old_data.c_str(), p.c_str());
    return 1;
}

int create_li_configuration_lo_project(lo_project *project, const char *tokenizer, const char *concept_name)
{
    if (project == nullptr || (is_empty(tokenizer) && is_empty(concept_name)))
        return 0;
    // The concept extractor wins when both are given: tokenizer "t" and concept "c" start the file
    // with "concept:c". The definitions of the terms still in the tree follow in project order,
    // each after an empty line.
    std::string text = !is_empty(concept_name) ? std::string("concept:") + concept_name + "\n"
                                          : std::string("tokenizer:") + tokenizer + "\n";
    for (const lo_term *term : project->terms)
        if (in_tree_lo_project(project, term->name.c_str()))
            text += "\n" + term->def + "\n";
    if (!write_whole_file_lo(build_file(project, ".config"), text))
        return 0;
    // Another tokenizer or concept extractor makes a different rule set from the same terms.
    if (text != project->config)
        project->compiled = 0;
    project->config = text;
    return 1;
}

// Builds from the .config file on disk, not from the terms in memory, so
// create_li_configuration_lo_project has to run first. A project already marked compiled returns
// at once.
int compile_project_lo_project(lo_project *project)
{
    if (project == nullptr)
        return 0;
    if (project->compiled)
        return 1;
    // Both repositories are created on first use and found again by later compilations.
    if (get_parse_repository() == nullptr && !create_parse_repository())
        return 0;
    if (get_li_repository() == nullptr && !create_li_repository())
        return 0;
    li *set = build_from_config_li(build_file(project, ".config").c_str());
    if (set == nullptr)
        return 0;
    const int saved = save_li(build_file(project, ".li").c_str(), set);
    // The set is needed only for writing the .li file and is released whether or not that worked.
    // The compiled mark comes after the check, so a failed save is tried again by the next call.
    rm_li(set, 0);
    if (!saved)
        return 0;
    project->compiled = 1;
    return 1;
}

// ---- Model --------------------------------------------------------------------------------

lo_model *init_lo_model()
{
    // When the model itself gets no memory its initialisers do not run, so nothing is left over.
    // When only one part fails, free_lo_model releases the other, since both free functions accept
    // null.
    lo_model *model = new (std::nothrow) lo_model{init_lo_project(), init_lo_corpus()};
    if (model != nullptr && model->project != nullptr && model->corpus != nullptr)
        return model;
    free_lo_model(model);
    return nullptr;
}

void free_lo_model(lo_model *model)
{
    if (model == nullptr)
        return;
    free_lo_project(model->project);
    free_lo_corpus(model->corpus);
    delete model;
}

// init_lo_model never hands out a model lacking its project or corpus, so this and the calls below
// check only the model pointer.
gtree *get_top_node_lo_model(const lo_model *model) { return model != nullptr ? model->project->tree : nullptr; }

int new_project_lo_model(lo_model *model, const char *name, const char *parent, const char *language, lo_error *errors)
{
    if (model == nullptr)
        return 0;
    if (new_project_lo_project(model->project, name, parent, language, errors))
        return 1;
    // Comes after any line of the name check, so a bad name gives two errors: the reason, then
    // this one.
    add_lo_error(errors, "can't create project folders");
    return 0;
}

int open_project_lo_model(lo_model *model, const char *name, const char *parent, const char *language, lo_error *errors)
{
    if (model == nullptr)
        return 0;
    if (open_project_lo_project(model->project, name, parent, language, errors))
        return 1;
    add_lo_error(errors, "can't open project folders");
    return 0;
}

// The error list is left untouched here and in the configuration and compile calls below; the
// caller learns of a failure from the 0.
int save_project_lo_model(lo_model *model, lo_error *)
{
    return model != nullptr ? save_project_lo_project(model->project) : 0;
}

int create_li_configuration_lo_model(lo_model *model, const char *tokenizer, const char *concept_name, lo_error *)
{
    return model != nullptr ? create_li_configuration_lo_project(model->project, tokenizer, concept_name) : 0;
}

int compile_project_lo_model(lo_model *model, lo_error *)
{
    return model != nullptr ? compile_project_lo_project(model->project) : 0;
}

// The term calls hand the error list on to the project's functions and add no line of their own.
int new_term_lo_model(lo_model *model, const char *name, const char *path, lo_error *errors)
{
    return model != nullptr ? new_term_lo_project(model->project, name, path, errors) : 0;
}

int del_term_lo_model(lo_model *model, const char *name, const char *path, lo_error *errors)
{
    return model != nullptr ? del_term_lo_project(model->project, name, path, errors) : 0;
}

int set_term_def_lo_model(lo_model *model, const char *name, const char *def, lo_error *errors)
{
    return model != nullptr ? set_term_def_lo_project(model->project, name, def, errors) : 0;
}

int get_term_def_lo_model(std::string *out, lo_model *model, const char *name, lo_error *errors)
{
    // With a null model out is not touched, so the caller must look at the result before using it.
    return model != nullptr ? get_term_def_lo_project(out, model->project, name, errors) : 0;
}
