// What the dictionaries that own their automata and info tables share.
#include "qvmrph/mdic_o/mdic_o_image_parts.h"

#include "qvmrph/mdic/mdic.h"
#include "qvstd/d_strings.h"

const image_nested_ops mdic_o_info_image_ops = nested_image_ops<d_strings, mem_d_strings, serialize_d_strings,
                                                                serialize_to_file_d_strings,
                                                                offset_pointers_d_strings_with_plmr>;

mdic *wrap_mdic_o(mdic_o *head, int32_t kind)
{
    if (QV_FAILED(head != nullptr))
        return nullptr;
    mdic *md = init_mdic();
    if (md == nullptr)
        return nullptr;
    md->lang_dic = head;
    // The count rises only once the wrapper exists, so a failed allocation leaves the head's count
    // as it was.
    head->count++;
    md->kind = kind;
    return md;
}

bool drop_use_mdic_o(mdic_o *head)
{
    // With a count of 2, two calls give true and lower it to 0; the third gives false and changes
    // nothing.
    if (head->count < 1)
        return false;
    head->count--;
    return true;
}

int write_image_file_mdic_o(const char *path, const void *d, uint64_t (*write)(FILE *file, const void *d))
{
    if (QV_FAILED(d != nullptr && path != nullptr))
        return 0;
    // The writer gives a byte count, with 0 for failure. It is reduced to 1 or 0 because a size
    // such as 4294967296 would become 0 if narrowed to a 32-bit int.
    return write_image_file(path, "w+b", false, [&](FILE *file) { return write(file, d) != 0 ? 1 : 0; });
}
