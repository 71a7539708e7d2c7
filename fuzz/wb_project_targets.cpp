// Workbench projects from outside bytes: the bytes are the project's Taxonomy.xml, read into
// a project whose Data folder holds "a.txt" (and a file beside the project that a "../"
// name would reach). Every term read must pass the name check and never carry the outside
// file's text, and a project that opened must save and read back to the same tree. Seeds:
// taxonomies saved by the project itself (a lone root, a term under two parents, "]]>" in
// a name), a truncated one, one naming a file outside and one whose entity names it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/workbench/wb_names.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_terms.h"
#include "qvstd/d_string.h"
#include "zade/gtree.h"

namespace {

constexpr char kOutsideText[] = "outside text";

// parent/"p"/"en" with its Data and Build folders, Data/a.txt and parent/outside.txt; made
// once, removed at exit.
struct project_folder {
    std::string parent;
    project_folder()
    {
        char pattern[] = "/tmp/qv_fuzz_wb_project_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        parent = std::string(pattern) + "/";
        lo_project *project = init_lo_project();
        if (project != nullptr && new_project_lo_project(project, "p", parent.c_str(), "en", nullptr)) {
            qv_fuzz::write_file_bytes(parent + "p/en/Data/a.txt", "CLASSIFIER:A:a");
            qv_fuzz::write_file_bytes(parent + "outside.txt", kOutsideText);
        }
        free_lo_project(project);
    }
    ~project_folder()
    {
        if (!parent.empty())
            remove_dir_inside_lo((parent + "p").c_str(), parent.c_str());
        unlink((parent + "outside.txt").c_str());
        rmdir(parent.c_str());
    }
};

const std::string &folder()
{
    static const project_folder made;
    return made.parent;
}

// The tree as sorted full paths: children come back in another order after a reload.
std::vector<std::string> tree_paths(const lo_project *project)
{
    std::vector<std::string> paths;
    d_string *s = init_d_string(64);
    if (s == nullptr)
        return paths;
    int state = 1;
    for (gtree *n = depth_first_next_gtree(project->tree, nullptr, &state); n != nullptr;
         n = depth_first_next_gtree(project->tree, n, &state))
        paths.emplace_back(full_path_gtree(s, n));
    free_d_string(s);
    std::sort(paths.begin(), paths.end());
    return paths;
}

int open_p(lo_project *project) { return open_project_lo_project(project, "p", folder().c_str(), "en", nullptr); }

}  // namespace

QV_FUZZ_TARGET(wb_project)
{
    qv_fuzz::quiet_errors();
    const std::string &parent = folder();
    if (parent.empty())
        return 0;
    qv_fuzz::write_file_bytes(parent + "p/en/Taxonomy.xml", qv_fuzz::text_of(data, size));
    qv_fuzz::write_file_bytes(parent + "p/en/Data/a.txt", "CLASSIFIER:A:a");
    lo_project *project = init_lo_project();
    if (project == nullptr)
        return 0;
    const int opened = open_p(project);
    for (const lo_term *term : project->terms)
        if (name_fault_lo(term->name.c_str(), LO_TERM_SUFFIX) != nullptr || term->def == kOutsideText)
            __builtin_trap();   // a name that leaves the project, or a file read from outside it
    if (opened && save_project_lo_project(project)) {
        const std::vector<std::string> paths = tree_paths(project);
        if (!open_p(project) || tree_paths(project) != paths)
            __builtin_trap();
    }
    free_lo_project(project);
    return 0;
}

QV_FUZZ_SEEDS(wb_project)
{
    const std::string &parent = folder();
    if (parent.empty())
        return;
    lo_project *project = init_lo_project();
    if (project == nullptr)
        return;
    const std::string taxonomy = parent + "p/en/Taxonomy.xml";
    if (new_project_lo_project(project, "p", parent.c_str(), "en", nullptr)) {
        new_term_lo_project(project, "a", nullptr, nullptr);
        if (save_project_lo_project(project))
            sink.add(qv_fuzz::read_file_bytes(taxonomy));
        new_term_lo_project(project, "x", "/a", nullptr);
        new_term_lo_project(project, "y", "/a", nullptr);
        new_term_lo_project(project, "z]]>w", "/a/x", nullptr);
        new_term_lo_project(project, "z]]>w", "/a/y", nullptr);
        if (save_project_lo_project(project)) {
            const std::string saved = qv_fuzz::read_file_bytes(taxonomy);
            sink.add(saved);
            sink.add(saved.substr(0, saved.size() / 2));
        }
    }
    free_lo_project(project);
    // A document type of the file's own, with an entity naming the outside file.
    sink.add("<!DOCTYPE Taxonomy [<!ENTITY o SYSTEM \"" + parent + "outside.txt\">]>\n"
             "<Taxonomy><Term><ID>a</ID><BT>/r</BT></Term><Term><ID>&o;</ID><BT>/r</BT></Term></Taxonomy>");
    sink.add("<Taxonomy><Term><ID>../../outside</ID><BT>/a</BT></Term><Term><ID>b</ID><BT>/a/c</BT></Term></Taxonomy>");
}
