// Fuzz targets of the multi-level hash table and the string map files, seeded by their
// writers, and of tree command scripts. Whatever a reader accepts must answer lookups and
// write itself back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "zade/mht.h"
#include "zade/ntree_command.h"
#include "zade/ss_map.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

QV_FUZZ_TARGET(mht)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    if (mht *table = read_mht(in.get())) {
        // An accepted table writes itself back and reads back to as many entries.
        const std::string again = bytes_written([&](FILE *f) { return write_mht(table, f) == 1; });
        MemFile copy(reinterpret_cast<const uint8_t *>(again.data()), again.size());
        mht *back = read_mht(copy.get());
        if (back == nullptr || nb_elt_mht(back) != nb_elt_mht(table))
            abort();
        (void)get_mht(table, "alpha");
        free_mht(back);
        free_mht(table);
    }
    return 0;
}

QV_FUZZ_SEEDS(mht)
{
    mht *table = init_mht();
    add_mht(table, "alpha", 1, 0);
    add_mht(table, "", 2, 0);
    add_mht(table, std::string(2100, 'x').c_str(), UINT64_MAX, 0);
    sink.add(bytes_written([&](FILE *f) { return write_mht(table, f) == 1; }));
    free_mht(table);
}

QV_FUZZ_TARGET(ss_map)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    if (ss_map *map = read_ss_map(in.get())) {
        d_string *out = init_d_string(16);
        (void)get_ss_map(map, "alpha", out);
        free_d_string(out);
        free_ss_map(map);
    }
    return 0;
}

QV_FUZZ_SEEDS(ss_map)
{
    ss_map *map = init_ss_map();
    set_ss_map(map, "alpha", "first");
    set_ss_map(map, "alpha", "second");
    set_ss_map(map, "beta", "");
    sink.add(bytes_written([&](FILE *f) { return write_ss_map(map, f) == 1; }));
    free_ss_map(map);
}

// Tree command scripts: any text runs to its end; the answers go to /dev/null.
QV_FUZZ_TARGET(ntree_command)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int sink = open("/dev/null", O_WRONLY);
    if (saved < 0 || sink < 0 || dup2(sink, STDOUT_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        if (sink >= 0)
            close(sink);
        return 0;
    }
    interprete_file(in.get());
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(sink);
    return 0;
}

QV_FUZZ_SEEDS(ntree_command)
{
    sink.add("new_tree\nadd_child \"news\" 0\nadd_child \"sports\" 1\n"
             "change_node_name 2 \"sports\" \"tennis\"\nmv_child 0 1 2\nremove_child 0 1\ndisplay\n");
    sink.add("# comment\n\nadd_child \"early\" 0\nnew_treeX\nremove_child  1\nmv_child 1 2\n");
}
