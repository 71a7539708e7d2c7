// The concept-type table: its stored form, and its build from a concept file (whose parent
// links may close cycles), seeded by sample concept files and the tables built from them.
// Whatever is accepted must answer every lookup, write itself back and read back the same.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/index/rux_concept_types.h"
#include "qvstd/qv_defs.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

const char *const kConceptFiles[] = {
    "place:city\ncity:capital\n",
    "place:city\nplace:river\r\nriver:delta\nperson:actor\n",
    "city:capital\nplace:city\nplace\n:x\ny:\n",
    "place:city\nregion:city\n",
    "place:city\ncity:place\n",
    "world:place\nplace:city\ncity:town\ntown:city\n",
};

std::string stored(const rux_concept_types *table)
{
    return bytes_written([&](FILE *f) { return write_rux_concept_types(f, table) == 1; });
}

void check(const rux_concept_types *table, bool built)
{
    for (uint32_t id = 0; id <= table->nb_types; id++) {
        const char *name = get_concept_type_rux_concept_types(table, id);
        const char *full = get_full_concept_type_rux_concept_types(table, id);
        if ((name == nullptr) != (id == table->nb_types) || (full == nullptr) != (name == nullptr))
            abort();
        if (name == nullptr)
            continue;
        const uint32_t by_name = get_concept_type_id_rux_concept_types(table, name);
        const uint32_t by_full = get_full_concept_type_id_rux_concept_types(table, full);
        // A name holding "/" can give two types one full name; the index then keeps one.
        if (built && id > 0 && (by_name != id || by_full == QV_NONE ||
                                std::string(get_full_concept_type_rux_concept_types(table, by_full)) != full))
            abort();
    }
    for (uint32_t word = 0; word <= table->nb_words; word++)
        if (get_word_type_rux_concept_types(table, word) >= table->nb_types)
            abort();
    const std::string again = stored(table);
    MemFile in(reinterpret_cast<const uint8_t *>(again.data()), again.size());
    rux_concept_types *back = read_rux_concept_types(in.get());
    if (back == nullptr || stored(back) != again)
        abort();
    rm_rux_concept_types(back, 0);
}

}  // namespace

QV_FUZZ_TARGET(rux_concept_types)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    rux_concept_types *table = nullptr;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        table = read_rux_concept_types(in.get());
    } else {
        qv_fuzz::TempFile concepts(s.data, s.size);
        table = build_rux_concept_types(concepts.path(), "");   // no word table: words untyped
    }
    if (table == nullptr)
        return 0;
    check(table, s.which == 1);
    rm_rux_concept_types(table, 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_concept_types)
{
    for (const char *text : kConceptFiles) {
        const std::string concepts = text;
        sink.add(qv_fuzz::selected(1, concepts));
        qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(concepts.data()), concepts.size());
        if (rux_concept_types *table = build_rux_concept_types(file.path(), "")) {
            sink.add(qv_fuzz::selected(0, stored(table)));
            rm_rux_concept_types(table, 0);
        }
    }
    rux_concept_types *empty = init_rux_concept_types();
    sink.add(qv_fuzz::selected(0, stored(empty)));
    rm_rux_concept_types(empty, 0);
}
