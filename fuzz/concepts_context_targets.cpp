// Concept extraction options from outside bytes: the binary record, and the hierarchy and
// field configuration files. Seeds come from the record's writer over small options and
// from hand-written hierarchy lines. A record read must write back into bytes that read
// again; every branch of a stored or loaded hierarchy must activate and end, cycles and
// offsets past the children included.
#include <string>

#include "fuzz_support.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts_context.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

int activate_every_node(const char *key, uint32_t, uint32_t, void *user)
{
    auto *o = static_cast<concepts_context *>(user);
    const std::string name(key);   // the activation may add to another table, never to this one
    (void)activate_branch_concepts_context(o, name.c_str(), 1);
    (void)is_concept_active_concepts_context(o, name.c_str());
    return 1;
}

void walk_hierarchy(concepts_context *o)
{
    if (o->hierarchy_nodes != nullptr && o->active_concepts != nullptr)
        enumerate_hash_string(o->hierarchy_nodes, activate_every_node, o);
}

std::string record_bytes(const concepts_context *o, int32_t date)
{
    const int32_t previous = get_qv_write_time_stamp();
    set_qv_write_time_stamp(date);
    std::string bytes = bytes_written([&](FILE *f) { return write_concepts_context(f, o) == 1; });
    set_qv_write_time_stamp(previous);
    return bytes;
}

}  // namespace

QV_FUZZ_TARGET(concepts_context)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    concepts_context *o = read_concepts_context(in.get());
    if (o == nullptr)
        return 0;
    walk_hierarchy(o);
    const std::string again = bytes_written([&](FILE *f) { return write_concepts_context(f, o) == 1; });
    qv_fuzz::reread_or_trap(again, read_concepts_context, rm_concepts_context);
    concepts_context *copy = copy_concepts_context(o);
    restore_concepts_context(copy, o);   // a stored fields table may come without its id mapping
    rm_concepts_context(copy, 0);
    rm_concepts_context(o, 0);
    return 0;
}

QV_FUZZ_SEEDS(concepts_context)
{
    qv_fuzz::quiet_errors();
    concepts_context *o = init_concepts_context();
    if (o == nullptr)
        return;
    sink.add(record_bytes(o, 0));
    set_format_concepts_context(o, "xml");
    activate_all_concepts_context(o, 0);
    activate_concepts_context(o, "PERSON", 1);
    set_priority_concepts_context(o, "PLACE", 3);
    set_field_concepts_context(o, "title");
    map_meta_top_concepts_context(o, "PERSON", "people");
    set_relevancy_cutoff_concepts_context(o, "PERSON", 2.5f);
    o->reserved_string = strdup_d_string("kept");
    qv_fuzz::TempFile tree(reinterpret_cast<const uint8_t *>("NODE=a:b,c\nNODE=b:d,a\n"), 22);
    if (tree.ok())
        set_hierarchy_concepts_context(o, tree.path());
    for (int32_t date : {0, 20070101, 20050101})
        sink.add(record_bytes(o, date));
    rm_concepts_context(o, 0);
}

QV_FUZZ_TARGET(concepts_context_files)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size);
    concepts_context *o = init_concepts_context();
    if (o == nullptr || !file.ok()) {
        rm_concepts_context(o, 0);
        return 0;
    }
    if (set_hierarchy_concepts_context(o, file.path()))
        walk_hierarchy(o);
    (void)set_config_concepts_context(o, file.path());
    rm_concepts_context(o, 0);
    return 0;
}

QV_FUZZ_SEEDS(concepts_context_files)
{
    sink.add("# tree\nNODE=a:b,c\nNODE=b:d\nNODE=c:a\n");
    sink.add("NODE=x:\nNODE=y\nNODE=:z,,\nzone:FIELDS=title,body,:more\n");
    sink.add("f:FIELDS=a\r\nNODE=a:a\n");
}
