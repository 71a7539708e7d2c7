// itext_o: the shell of the thesaurus's text-and-index objects and its reading switchboard.
#include "qvthsrs/itext_o.h"

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvthsrs/kind_shell.h"
#include "qvthsrs/t_i_combo.h"

// Forwards each operation to a slot of the shell's kind, so callers need not know which kind they
// hold. Reading takes the tag first, then passes it to the hook stored here, or to the internal
// reader while the hook is null.
std::atomic<itext_o_read_hook> external_read_itext_o{nullptr};

itext_o *init_itext_o()
{
    return static_cast<itext_o *>(qv_alloc0(sizeof(itext_o)));
}

void free_itext_o_record(itext_o *text)
{
    qv_free(text);
}

void rm_itext_o(itext_o *text)
{
    rm_kind_shell(text);
}

uint32_t nb_positions_itext_o(itext_o *text, const char *word)
{
    return call_kind_slot(text, &itext_o_slots::nbPositions, word);
}

uint32_t positions_itext_o(itext_o *text, dl_tab *out, const char *word)
{
    return call_kind_slot(text, &itext_o_slots::positions, out, word);
}

uint32_t get_ds_at_pos_itext_o(itext_o *text, d_string *out, uint32_t position, uint32_t length)
{
    return call_kind_slot(text, &itext_o_slots::getDsAtPos, out, position, length);
}

itext_o *read_internal_itext_o(FILE *file, uint32_t tag)
{
    if (tag != ITEXT_O_T_I_COMBO) {
        QV_RAISE(QV_ERR_ERROR, "Unknown object type.");
        return nullptr;
    }
    // The constructor runs first because the body is loaded through the readO slot it fills. A
    // null shell passes through, and a failed read frees the shell.
    return fill_kind_shell(init_itext_o_t_i_combo(), file);
}

itext_o *read_itext_o(FILE *file)
{
    // A set hook receives every tag, 88347428 included; read_internal_itext_o is then not tried
    // afterwards.
    return read_tagged_kind_shell(file, external_read_itext_o, read_internal_itext_o);
}

int write_itext_o(FILE *file, itext_o *text)
{
    return call_kind_slot(text, &itext_o_slots::writeO, file);
}

int serialize_to_file_itext_o(FILE *, itext_o *)
{
    QV_RAISE(QV_ERR_ERROR, "NOT IMPLEMENTED");
    return 0;
}
