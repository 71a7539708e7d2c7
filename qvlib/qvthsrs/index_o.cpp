// index_o: the shell of the word position indexes, its reading switchboard and its tools.
#include "qvthsrs/index_o.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/kind_shell.h"

// Forwards each query, write and release to the function that a kind has put in the shell's slots,
// so callers need not know which kind they hold. Reading goes the other way: a tag from the stream
// picks the reader, which starts from a shell with its slots filled and then loads the body.
// Saving puts a file header before what the write slot produces, while read_index_o starts at the
// tag, so its caller must have consumed that header.
std::atomic<index_o_read_hook> external_read_index_o{nullptr};

index_o *init_index_o()
{
    return static_cast<index_o *>(qv_alloc0(sizeof(index_o)));
}

void free_index_o_record(index_o *index)
{
    qv_free(index);
}

void rm_index_o(index_o *index)
{
    rm_kind_shell(index);
}

int has_position_index_o(index_o *index, const char *word)
{
    return call_kind_slot(index, &index_o_slots::hasPosition, word);
}

uint32_t nb_positions_index_o(index_o *index, const char *word)
{
    return call_kind_slot(index, &index_o_slots::nbPositions, word);
}

uint32_t positions_index_o(index_o *index, dl_tab *out, const char *word)
{
    return call_kind_slot(index, &index_o_slots::positions, out, word);
}

index_o *read_internal_index_o(FILE *file, uint32_t tag)
{
    if (tag != INDEX_O_INDEX_PF) {
        QV_RAISE(QV_ERR_ERROR,
                 "Unknown object type: the link between read_fsobject andfso->read might be missing. You should "
                 "probably update thefunction read_fsobject");
        return nullptr;
    }
    return fill_kind_shell(init_index_o_index_pf(), file);
}

index_o *read_index_o(FILE *file)
{
    return read_tagged_kind_shell(file, external_read_index_o, read_internal_index_o);
}

int save_index_o(const char *path, index_o *index)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open %s in write mode.", path);
        return 0;
    }
    const int written = write_file_type(file, INDEX_O_FILE_VERSION, INDEX_O_FILE_TYPE) &&
                        call_kind_slot(index, &index_o_slots::writeO, file);
    // The file is closed even when writing failed, and the result counts because buffered bytes
    // may first fail to reach the disk here.
    const int closed = p_fclose(file) == 0;
    return written && closed ? 1 : 0;
}

void lookup_word_index_o(FILE *out, FILE *in, index_o *index)
{
    dl_tab *found = init_dl_tab(8);
    if (found == nullptr)
        return;
    line_reader lines(in);
    while (lines.next()) {
        if (lines.size() == 0)
            continue;
        // One table serves every word and is written from index 0, so entries from n on may be
        // left over from an earlier word.
        const uint32_t n = positions_index_o(index, found, lines.text());
        if (n == 0) {
            fputs("OUT\n", out);
            continue;
        }
        for (uint32_t i = 0; i < n; i++)
            fprintf(out, "%d ", get_at_dl_tab(found, i));
        fputs("\n", out);
    }
    free_dl_tab(found);
}
