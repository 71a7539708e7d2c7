// u_segmenter_kinds: the table of segmenter kinds by tag and the read of a kind's body.
#include "qvcjk/u_segmenter_kinds.h"

#include "qvuni/u_tokenizer.h"

// Filled at start-up by the segmenter libraries; read without a lock afterwards.
static constinit kind_registry<u_segmenter_reader, u_segmenter_relocator> registered_segmenters({
    .unknown = "utkzo type not supported.\n",
    .duplicate = "Segmenter kind %u is already registered.",
    .full = "Too many segmenter kinds.",
});

int register_u_segmenter_kind(const u_segmenter_kind &kind)
{
    return registered_segmenters.add(kind);
}

const u_segmenter_kind *find_u_segmenter_kind(uint32_t tag)
{
    return registered_segmenters.find(tag);
}

std::span<const u_segmenter_kind> u_segmenter_kinds()
{
    return registered_segmenters.rows();
}

u_tokenizer_o *read_body_u_segmenter(FILE *file, uint32_t tag)
{
    const u_segmenter_kind *kind = registered_segmenters.find_reader(tag);
    if (kind == nullptr)
        return nullptr;   // "utkzo type not supported.\n" raised
    return kind->reader(file);
}
