// itext_o: the shell of the thesaurus's text-and-index objects and its reading switchboard.
#include "qvthsrs/itext_o.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvthsrs/t_i_combo.h"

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
    if (text != nullptr && text->slots.rmO != nullptr)
        text->slots.rmO(text);
}

uint32_t nb_positions_itext_o(itext_o *text, const char *word)
{
    return text != nullptr && text->slots.nbPositions != nullptr ? text->slots.nbPositions(text, word) : 0;
}

uint32_t positions_itext_o(itext_o *text, dl_tab *out, const char *word)
{
    return text != nullptr && text->slots.positions != nullptr ? text->slots.positions(text, out, word) : 0;
}

uint32_t get_ds_at_pos_itext_o(itext_o *text, d_string *out, uint32_t position, uint32_t length)
{
    return text != nullptr && text->slots.getDsAtPos != nullptr ? text->slots.getDsAtPos(text, out, position, length)
                                                                : 0;
}

itext_o *read_internal_itext_o(FILE *file, uint32_t tag)
{
    if (tag != ITEXT_O_T_I_COMBO) {
        QV_RAISE(QV_ERR_ERROR, "Unknown object type.");
        return nullptr;
    }
    itext_o *text = init_itext_o_t_i_combo();
    if (text == nullptr)
        return nullptr;
    if (text->slots.readO(text, file) == nullptr) {
        free_itext_o_record(text);
        return nullptr;
    }
    return text;
}

itext_o *read_itext_o(FILE *file)
{
    const uint32_t tag = static_cast<uint32_t>(qv_read_int32_t(file));
    const itext_o_read_hook hook = external_read_itext_o.load(std::memory_order_acquire);
    if (hook != nullptr)
        return hook(file, tag);
    return read_internal_itext_o(file, tag);
}

int write_itext_o(FILE *file, itext_o *text)
{
    return text != nullptr && text->slots.writeO != nullptr ? text->slots.writeO(text, file) : 0;
}

int serialize_to_file_itext_o(FILE *, itext_o *)
{
    QV_RAISE(QV_ERR_ERROR, "NOT IMPLEMENTED");
    return 0;
}
