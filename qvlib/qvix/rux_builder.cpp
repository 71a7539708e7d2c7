// The live builder's record as the loaded index releases it.
#include "qvix/rux_builder.h"

#include "qvmemd/mem.h"

void rm_rux_builder(rux_builder *builder, int32_t owner)
{
    (void)owner;
    qv_free(builder);   // its members belong to the builder's own passes
}
