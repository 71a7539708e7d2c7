// Calls of the legacy index record into the modules of its companions.
#include "qvidx/qv_index/qv_index_companions.h"

#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvidx/qv_index/fast_sets.h"
#include "qvidx/qv_index/hufftab.h"

// The stored table serves decoding only; its size comes from the stream, so nb_terms (the
// capacity the builders give a new table) is not needed to read it.
hufftab *read_tc_hufftab_qv_index(FILE *file, uint32_t)
{
    return read_hufftab(file);
}

int write_tc_hufftab_qv_index(FILE *file, hufftab *table)
{
    return table != nullptr && write_hufftab(file, table) == 1;
}

void release_hufftab_qv_index(hufftab *table)
{
    rm_hufftab(table);
}

fast_sets *load_fast_sets_qv_index(const char *path)
{
    return load_fast_sets(path);
}

void release_fast_sets_qv_index(fast_sets *sets)
{
    free_fast_sets(sets);
}

alph_o *read_word_table_qv_index(FILE *file)
{
    return read_i_alph_o(file);
}
