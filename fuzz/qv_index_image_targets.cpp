// The legacy index's memory image: any bytes mapped read-only and relocated, or loaded by
// the file loader; what relocates is read by term and by document within its counts. And
// type-change (.modif) lines applied to a small document table. Seeds are the direct
// writer's image of a small index and a few change lines.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_serialized.h"
#include "qvidx/qv_index/qv_index_type_change.h"
#include "qvidx/tests/qv_index_image_sample.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/g_hash_long.h"

using qv_fuzz::bytes_written;

namespace {

void register_kinds()
{
    static const bool done = [] {
        register_qvtkzo_kinds();
        return true;
    }();
    (void)done;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_image)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    if (s.which == 1) {
        qv_fuzz::TempFile file(s.data, s.size);
        if (qv_index *x = get_mmap_qv_index(file.path()); x != nullptr) {
            qv_index_image_sample::touch_tables(x);
            free_mmap_qv_index(x);
        }
        return 0;
    }
    return qv_fuzz::read_mapped_image(data, size, 2, [](unsigned, void *map, const image_extent *extent) {
        qv_index *x = offset_pointers_qv_index(static_cast<const qv_index *>(map), extent);
        if (x == nullptr)
            return;
        qv_index_image_sample::touch_tables(x);
        rm_offset_qv_index(x);
    });
}

QV_FUZZ_SEEDS(qv_index_image)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    for (bool tokenizer : {false, true}) {
        qv_index_image_sample::SampleIndex sample(tokenizer);
        const std::string image =
            bytes_written([&](FILE *f) { return serialize_to_file_qv_index(f, &sample.index) > 0; });
        for (unsigned reader : {0u, 1u})
            sink.add(qv_fuzz::selected(reader, image));
    }
}

QV_FUZZ_TARGET(qv_index_modif)
{
    qv_fuzz::quiet_errors();
    qv_index_image_sample::SampleIndex sample(false);
    sample.index.has_aux = 0;
    qv_fuzz::MemFile in(data, size);
    read_type_change_qv_index_type(&sample.index, in.get());
    return 0;
}

QV_FUZZ_SEEDS(qv_index_modif)
{
    sink.add("1234\t0\t1\t1\n7\t1\t2\t0\n");
    sink.add("# comment\n99\t1\n5\t0\t0\t1\r\n");
}
