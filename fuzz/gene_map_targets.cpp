// Readers of generalisation maps: the learned map's file, the compiled map's file and the
// compiled map's memory image mapped from a file. What is read rewrites a few words, and
// the learned map is compiled and written again, so a table or an automaton that lets
// an application leave its arrays would show.
#include <sys/mman.h>

#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/gene_map.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

const char *const kWords[] = {"", "cat", "tac", "knee", "abcab", "\x01\xff"};

template <typename Map, typename Apply>
void rewrite_words(const Map *g, Apply apply)
{
    d_string *out = init_d_string(16);
    if (out == nullptr)
        return;
    for (const char *w : kWords)
        for (int keep : {0, 1})
            (void)apply(out, w, g, keep, nullptr);
    free_d_string(out);
}

gene_map *sample_gene_map()
{
    const std::string pairs = "cat kat\ncot kot\nab ax\ncb cy\nknee 0nee\n";
    MemFile in(reinterpret_cast<const uint8_t *>(pairs.data()), pairs.size());
    return generalize_map_file(in.get(), '0');
}

}  // namespace

QV_FUZZ_TARGET(gene_map)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (gene_map *g = read_gene_map(in.get())) {
            rewrite_words(g, apply_to_string_gene_map);
            if (gene_map_fso *compiled = gene_map_to_gene_map_fso(g)) {
                rewrite_words(compiled, apply_to_string_gene_map_fso);
                rm_gene_map_fso(compiled, 0);
            }
            rm_gene_map(g, 0);
        }
    } else if (gene_map_fso *g = read_gene_map_fso(in.get())) {
        rewrite_words(g, apply_to_string_gene_map_fso);
        (void)bytes_written([&](FILE *file) { return write_gene_map_fso(file, g) == 1; });
        rm_gene_map_fso(g, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(gene_map)
{
    gene_map *g = sample_gene_map();
    sink.add(selected(0, bytes_written([&](FILE *file) { return write_gene_map(file, g) == 1; })));
    gene_map_fso *compiled = gene_map_to_gene_map_fso(g);
    sink.add(selected(1, bytes_written([&](FILE *file) { return write_gene_map_fso(file, compiled) == 1; })));
    rm_gene_map_fso(compiled, 0);
    rm_gene_map(g, 0);
}

// The compiled map's image mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(gene_map_image)
{
    TempFile file(data, size);
    uint64_t length = 0;
    void *map = get_mmap_file(file.path(), &length);
    if (map == nullptr)
        return 0;
    const image_extent extent = image_extent_of(map, length, 0, file.path());
    if (gene_map_fso *g = offset_pointers_gene_map_fso(map, &extent)) {
        rewrite_words(g, apply_to_string_gene_map_fso);
        rm_gene_map_fso(g, 0);
    }
    munmap(map, length);
    return 0;
}

QV_FUZZ_SEEDS(gene_map_image)
{
    gene_map *g = sample_gene_map();
    gene_map_fso *compiled = gene_map_to_gene_map_fso(g);
    sink.add(bytes_written([&](FILE *file) { return serialize_to_file_gene_map_fso(file, compiled) > 0; }));
    rm_gene_map_fso(compiled, 0);
    rm_gene_map(g, 0);
}
