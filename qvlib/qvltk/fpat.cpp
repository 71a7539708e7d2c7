// Life cycles of the phrase matcher and of its scratch object.
#include "qvltk/fpat.h"

#include "qvmemd/mem.h"

namespace {

// Both records release the same way: by use count, the owner tag guarding the decrement.
template <typename Record> void release_record(Record *record, int32_t owner)
{
    if (record == nullptr)
        return;
    if (record->count >= 2) {
        if (owner == record->owner)
            record->count--;
        return;
    }
    qv_free(record);
}

}  // namespace

fpat *init_fpat() { return static_cast<fpat *>(qv_alloc0(sizeof(fpat))); }
void rm_fpat(fpat *matcher, int32_t owner) { release_record(matcher, owner); }
fpat_engine *init_fpat_engine() { return static_cast<fpat_engine *>(qv_alloc0(sizeof(fpat_engine))); }
void rm_fpat_engine(fpat_engine *engine, int32_t owner) { release_record(engine, owner); }
