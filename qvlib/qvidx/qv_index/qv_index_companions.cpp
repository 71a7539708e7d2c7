// Calls of the legacy index record into the modules of its companions.
//
// Call points still open, to be filled when their modules join the library:
//   - tc Huffman table: init_hufftab(nb_terms) + read_hufftab(file, table), write_hufftab,
//     rm_hufftab. Until then an index whose tc lists are Huffman-coded is refused.
//   - document-id sets: load_fast_sets(path), free_fast_sets(sets). Until then .fas is
//     not read.
//   - word table with a number offset: read_i_alph_o(file). Until then .alph is read with
//     the general alphabet reader, which takes every kind save_index_qv_index writes.
#include "qvidx/qv_index/qv_index_companions.h"

#include "qvfs/alph/alph_dispatch.h"
#include "qvstd/pup_exception.h"

hufftab *read_tc_hufftab_qv_index(FILE *, uint32_t)
{
    QV_RAISE(QV_ERR_ERROR, "Huffman-coded term lists are not supported\n");
    return nullptr;
}

int write_tc_hufftab_qv_index(FILE *, hufftab *)
{
    QV_RAISE(QV_ERR_ERROR, "Huffman-coded term lists are not supported\n");
    return 0;
}

void release_hufftab_qv_index(hufftab *) {}

fast_sets *load_fast_sets_qv_index(const char *)
{
    return nullptr;
}

void release_fast_sets_qv_index(fast_sets *) {}

alph_o *read_word_table_qv_index(FILE *file)
{
    return fsz_read_alph_o(file);
}
