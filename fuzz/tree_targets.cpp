// Readers of stored trees: the string path tree's stream and the general tree's outline
// text. Whatever comes back is walked whole, so a bad link shows as a fault here.
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "zade/gtree.h"
#include "zade/stree.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

// ---------------------------------------------------------------- stree
QV_FUZZ_TARGET(stree)
{
    MemFile in(data, size);
    if (stree *tree = read_stree(in.get())) {
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            display_stree(sink, tree);
            fclose(sink);
        }
        // This goes by id and not by links, so a node that no link reaches is asked for too.
        for (uint32_t id = 0; id < tree->count; id++)
            (void)get_node_name_stree(tree, id);
        // Adding a path checks that a tree read from a stream can still grow, not only be read.
        add_path_stree(tree, "/fuzz/added");
        rm_stree(tree, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(stree)
{
    stree *tree = init_stree();
    // The paths include a shared first part, one without a leading slash, and names holding a
    // backslash or a space.
    for (const char *path : {"/science/physics/optics", "/science/biology", "/arts", "plain", "/a\\b/c d"})
        add_path_stree(tree, path);
    add_child_stree(tree, 0, "chemistry");
    sink.add(bytes_written([&](FILE *f) { return write_stree(f, tree) == 1; }));
    // The cleared tree gives a second seed, the stream of a tree with nothing added.
    clear_stree(tree);
    sink.add(bytes_written([&](FILE *f) { return write_stree(f, tree) == 1; }));
    rm_stree(tree, 0);
}

// ---------------------------------------------------------------- gtree outline
QV_FUZZ_TARGET(gtree_outline)
{
    MemFile in(data, size);
    if (gtree *root = read_gtree_path_list(in.get())) {
        d_string *out = init_d_string(64);
        to_xml_gtree(out, root);
        print_gtree(out, root);
        // The root's path is copied into a string of its own, apart from the buffer, and then
        // looked up again from the root.
        std::string path = full_path_gtree(out, root);
        (void)get_by_full_path_gtree(root, path.c_str());
        free_d_string(out);
        free_gtree(root);
    }
    return 0;
}

QV_FUZZ_SEEDS(gtree_outline)
{
    // The root starts as null and its address is passed, so the first path can create it. All
    // paths begin with /r, so they share one root.
    gtree *root = nullptr;
    // After C escaping, these hold an escaped slash, a doubled backslash and an empty name between
    // two slashes.
    for (const char *path : {"/r/a/b", "/r/a/c", "/r/x\\/y", "/r/back\\\\slash", "/r//empty"})
        add_by_full_path_gtree(&root, path);
    d_string *out = init_d_string(64);
    sink.add(to_xml_gtree(out, root));
    free_d_string(out);
    free_gtree(root);
    sink.add("<only>\n</only>\n");
}
