// Extended rule sets from outside bytes: the first byte chooses the stream record (read_eli)
// or a file (load_eli); what reads is asked through its accessors, written again and poured
// into a fresh builder and merged into it. Seeds: the writer's record of a small set in both
// versions, the newest cut in half, and its file with the header.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/li/eli.h"
#include "qvkowa/li/eli_file.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/tests/eli_test_support.h"
#include "qvstd/d_string.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

void exercise(const eli *set)
{
    d_string *s = init_d_string(16);
    for (uint32_t i = 0; i <= get_nb_concepts_eli(set); i++)
        get_ith_concept_name_eli(s, i, set);
    for (uint32_t i = 0; i <= get_nb_predicates_eli(set); i++)
        get_ith_predicate_name_eli(s, i, set);
    free_d_string(s);
    bytes_written([set](FILE *f) { return write_version_eli(f, set, 2) == 1; });
    li_builder *builder = init_li_builder();
    li_builder_engine *engine = init_li_builder_engine();
    populate_li_builder_from_eli(builder, set, engine);
    update_li_builder_with_eli(builder, set, engine);
    rm_li_builder_engine(engine, 0);
    rm_li_builder(builder, 0);
}

}  // namespace

QV_FUZZ_TARGET(eli)
{
    register_zade_kinds();
    register_qvtkzo_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    eli *set = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_eli(in); }, [](const char *path) { return load_eli(path); });
    if (set != nullptr) {
        exercise(set);
        rm_eli(set, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(eli)
{
    register_zade_kinds();
    register_qvtkzo_kinds();
    eli *set = eli_test::sample();
    const std::string record = bytes_written([set](FILE *f) { return write_version_eli(f, set, 2) == 1; });
    sink.add(selected(0, record));
    sink.add(selected(0, record.substr(0, record.size() / 2)));
    sink.add(selected(1, bytes_written([set](FILE *f) { return savef_eli(f, set) == 1; })));
    rm_eli(set, 0);
    set = eli_test::sample({}, false);
    sink.add(selected(0, bytes_written([set](FILE *f) { return write_version_eli(f, set, 1) == 1; })));
    rm_eli(set, 0);
}
