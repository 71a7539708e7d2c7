// t_i_combo: a text and an index joined, its file form and its itext_o kind.
#include "qvthsrs/t_i_combo.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/shared_uses.h"
#include "qvthsrs/hf_text_file.h"
#include "qvthsrs/kind_shell.h"

// Joins one text and one index in a use-counted record and puts that record behind the itext_o
// slots, where the *_tic functions unwrap it and pass each call to the half that can answer it.
// Joining takes a use of both halves, and the last release gives both back. On a stream the tag
// and the version come first, then the text, then the index, and reading must keep that order.
t_i_combo *init_t_i_combo()
{
    return static_cast<t_i_combo *>(qv_alloc0(sizeof(t_i_combo)));
}

t_i_combo *text_o_and_index_o_to_t_i_combo(text_o *text, index_o *index)
{
    t_i_combo *combo = init_t_i_combo();
    if (combo == nullptr)
        return nullptr;
    combo->text = text;
    combo->index = index;
    // The uses are taken only once the record exists, so a null return leaves both counts as the
    // caller had them.
    take_shared_use(text->count);
    take_shared_use(index->count);
    return combo;
}

void rm_t_i_combo(t_i_combo *combo)
{
    // A new record has count 0 and is freed by its first release, just as one with count 1; from
    // count 2 the release only lowers it to 1.
    if (combo == nullptr || !drop_shared_use(combo->count, true))
        return;
    rm_text_o(combo->text);
    rm_index_o(combo->index);
    qv_free(combo);
}

int write_t_i_combo(FILE *file, const t_i_combo *combo)
{
    // The chain stops at the first write that fails, so the index is never written after a broken
    // text.
    return qv_write_int32_t(file, static_cast<int32_t>(ITEXT_O_T_I_COMBO)) && qv_write_int32_t(file, T_I_COMBO_VERSION) &&
           call_kind_slot(combo->text, &text_o_slots::writeO, file) &&
           call_kind_slot(combo->index, &index_o_slots::writeO, file);
}

t_i_combo *read_t_i_combo(FILE *file)
{
    if (static_cast<uint32_t>(qv_read_int32_t(file)) != ITEXT_O_T_I_COMBO) {
        QV_RAISE(QV_ERR_ERROR, "Unknown type.");
        return nullptr;
    }
    if (qv_read_int32_t(file) != T_I_COMBO_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect version.");
        return nullptr;
    }
    text_o *text = read_text_o(file);
    if (text == nullptr)
        return nullptr;
    index_o *index = read_index_o(file);
    if (index == nullptr) {
        // An on-file text took the caller's stream: give it back before the text goes.
        if (text->kind == TEXT_O_HF_TEXT_FILE)
            release_stream_hf_text_file(static_cast<hf_text_file *>(text->object));
        rm_text_o(text);
        return nullptr;
    }
    // The new record takes its own uses of both halves, so on success nothing is released here.
    t_i_combo *combo = text_o_and_index_o_to_t_i_combo(text, index);
    if (combo == nullptr) {
        rm_text_o(text);
        rm_index_o(index);
    }
    return combo;
}

// ---------------------------------------------------------------- the itext_o kind

static const itext_o_slots t_i_combo_slots = {
    .writeO = writeO_tic,
    .readO = readO_tic,
    .rmO = rmO_tic,
    .unusedSlot = nullptr,
    .nbPositions = nbPositionsO_tic,
    .positions = positionsO_tic,
    .getDsAtPos = getDsAtPosO_tic,
    .mem = nullptr,
    .offset_pointers = nullptr,
    .serialize = nullptr,
};

itext_o *init_itext_o_t_i_combo()
{
    return init_kind_shell<itext_o>(ITEXT_O_T_I_COMBO, t_i_combo_slots);
}

itext_o *t_i_combo_to_itext_o(t_i_combo *combo)
{
    return wrap_kind_shell<itext_o>(ITEXT_O_T_I_COMBO, t_i_combo_slots, combo);
}

itext_o *text_o_and_index_o_to_itext_o(text_o *text, index_o *index)
{
    // The shell first: a combination made after it never has uses to give back.
    itext_o *shell = init_itext_o_t_i_combo();
    if (shell == nullptr)
        return nullptr;
    t_i_combo *combo = text_o_and_index_o_to_t_i_combo(text, index);
    if (combo == nullptr) {
        // The shell has no object yet, so freeing the record alone is enough.
        qv_free(shell);
        return nullptr;
    }
    shell->object = combo;
    // Raises the new combination from 0 to 1: the shell's own use, which rmO_tic later gives back.
    take_shared_use(combo->count);
    return shell;
}

int writeO_tic(itext_o *text, FILE *file)
{
    // read_t_i_combo consumes the second tag itself, so whoever calls readO_tic must already have
    // read the first.
    return qv_write_int32_t(file, static_cast<int32_t>(ITEXT_O_T_I_COMBO)) &&
           write_t_i_combo(file, static_cast<const t_i_combo *>(text->object));
}

void *readO_tic(itext_o *text, FILE *file)
{
    return read_into_kind_shell(text, ITEXT_O_T_I_COMBO, read_t_i_combo(file));
}

void rmO_tic(itext_o *text)
{
    drop_kind_shell(text, rm_t_i_combo);
}

uint32_t nbPositionsO_tic(itext_o *text, const char *word)
{
    return nb_positions_index_o(static_cast<t_i_combo *>(text->object)->index, word);
}

uint32_t positionsO_tic(itext_o *text, dl_tab *out, const char *word)
{
    return positions_index_o(static_cast<t_i_combo *>(text->object)->index, out, word);
}

uint32_t getDsAtPosO_tic(itext_o *text, d_string *out, uint32_t position, uint32_t length)
{
    // The position is in the text kind's own unit, a bit position for a Huffman-coded text and a
    // byte offset for a plain file, so the index must hold positions made for this very text.
    return get_ds_at_text_o(static_cast<t_i_combo *>(text->object)->text, out, position, length);
}
