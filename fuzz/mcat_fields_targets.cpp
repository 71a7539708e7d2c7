// The rule set's field manager record read from outside bytes. Seeds come from the writer in
// every dated version over small managers; whatever the reader accepts must name every slot,
// take new fields and write itself back into bytes it reads again.
#include <string>

#include "fuzz_support.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Kind 0 has the named field, the default fields and the extra settings; kind 1 leaves out "title"
// and kind 2 leaves out the defaults "body" and "abstract". The caller owns the result, which is
// null when the manager could not be made.
mcat_field_manager *sample(int kind)
{
    mcat_field_manager *m = init_field_manager();
    hash_string *scratch = init_hash_string(31, 0);
    // If only the scratch string failed, the manager is returned without fields and still gives
    // seeds.
    if (m == nullptr || scratch == nullptr) {
        free_hash_string(scratch);
        return m;
    }
    if (kind != 1)
        in_add_field_name(m, "title");
    if (kind != 2) {
        in_add_default_field_name(m, "body", scratch);
        in_add_default_field_name(m, "abstract", scratch);
    }
    if (kind == 0) {
        in_add_field_name(m, "tmac");
        in_add_field_name(m, "author/name");
        add_ignore_fields_field_manager(m, "script,style");
        set_anchor_individual_field_instances(m, 1);
        m->has_longest_match = 1;
        set_at_dl_tab(m->longest_match, 0, 1);
    }
    free_hash_string(scratch);
    return m;
}

}  // namespace

QV_FUZZ_TARGET(mcat_field_manager)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    mcat_field_manager *m = read_mcat_field_manager(in.get());
    if (m == nullptr)
        return 0;
    // Counted before the additions below, so the loop covers the record as it was read.
    const uint32_t slots = nb_slots_mcat_field_manager(m);
    // The bound is inclusive: with 2 slots it asks for 0, 1 and 2, so the number equal to the slot
    // count is looked up too.
    for (uint32_t field = 0; field <= slots; field++)
        (void)get_field_name_mcat_field_manager(field, m);
    (void)in_add_field_name(m, "title");
    (void)in_add_field_name(m, "a-new-field");
    (void)in_add_default_field_name(m, "body", nullptr);
    // Written after the additions, so the second read also covers a manager that grew after
    // loading.
    const std::string again = bytes_written([&](FILE *f) { return write_mcat_field_manager(f, m) == 1; });
    qv_fuzz::reread_or_trap(again, read_mcat_field_manager, rm_mcat_field_manager);
    rm_mcat_field_manager(m, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcat_field_manager)
{
    qv_fuzz::quiet_errors();
    // The write stamp is shared state that the writer calls below run under, so its value is kept
    // for restoring.
    const int32_t previous = get_qv_write_time_stamp();
    for (int kind = 0; kind < 3; kind++) {
        mcat_field_manager *m = sample(kind);
        // Five stamps over three kinds give up to 15 seeds; the last two stamps are one day apart.
        for (int32_t date : {0, 20070817, 20070215, 20061115, 20061114}) {
            set_qv_write_time_stamp(date);
            if (m != nullptr)
                sink.add(bytes_written([&](FILE *f) { return write_mcat_field_manager(f, m) == 1; }));
        }
        rm_mcat_field_manager(m, 0);
    }
    // Without this, later writes in the process would run under the last stamp, 20061114.
    set_qv_write_time_stamp(previous);
}
