// quota_counter: document and megabyte counts against optional limits, under one lock.
#include "qvcrawler/quota_counter.h"

#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvmemd/mem.h"
#include "qvthread/qvrwlock.h"

// Counts documents and bytes and tells when an enabled limit is met. count_quota_counter adds to
// the counts whose limit is on, is_reached_quota_counter compares them with the limits, and
// write_quota_counter dumps the record. Each of these takes the record's lock once, so updates are
// seen whole, but counting and testing are two separate holds. Freeing takes no lock, so no other
// thread may still use the counter.
quota_counter *init_quota_counter()
{
    quota_counter *quota = static_cast<quota_counter *>(qv_alloc0(sizeof(quota_counter)));
    if (quota == nullptr)
        return nullptr;
    quota->lock = init_qvrwlock();
    if (quota->lock == nullptr) {
        qv_free(quota);
        return nullptr;
    }
    return quota;
}

void free_quota_counter(quota_counter *quota)
{
    if (quota == nullptr)
        return;
    free_qvrwlock(quota->lock);
    qv_free(quota);
}

void reset_quota_counter(quota_counter *quota)
{
    if (QV_FAILED(quota != nullptr))
        return;
    write_hold_qvrwlock hold(quota->lock);
    // Whole megabytes and remainder form one byte count, so both go to 0 under the same hold.
    quota->megabytes = 0;
    quota->remainder = 0;
    quota->files = 0;
}

namespace {

// The field is named by a pointer to member, so the flag setters share one null test and one hold.
void set_field(quota_counter *quota, int32_t quota_counter::*field, int32_t value)
{
    if (QV_FAILED(quota != nullptr))
        return;
    write_hold_qvrwlock hold(quota->lock);
    quota->*field = value;
}

int32_t get_field(quota_counter *quota, int32_t quota_counter::*field)
{
    if (QV_FAILED(quota != nullptr))
        return 0;
    read_hold_qvrwlock hold(quota->lock);
    return quota->*field;
}

}  // namespace

void set_mb_limit_quota_counter(quota_counter *quota, int32_t megabytes)
{
    if (QV_FAILED(quota != nullptr))
        return;
    write_hold_qvrwlock hold(quota->lock);
    // Limit and switch change under one hold: set apart, is_reached_quota_counter could test a
    // limit just enabled against its old value.
    quota->mb_enabled = 1;
    quota->mb_limit = megabytes;
}

void set_files_limit_quota_counter(quota_counter *quota, int32_t documents)
{
    if (QV_FAILED(quota != nullptr))
        return;
    write_hold_qvrwlock hold(quota->lock);
    quota->files_enabled = 1;
    quota->files_limit = documents;
}

void set_mb_enabled_quota_counter(quota_counter *quota, int32_t flag) { set_field(quota, &quota_counter::mb_enabled, flag); }
void set_files_enabled_quota_counter(quota_counter *quota, int32_t flag)
{
    set_field(quota, &quota_counter::files_enabled, flag);
}

int32_t is_mb_enabled_quota_counter(quota_counter *quota) { return get_field(quota, &quota_counter::mb_enabled); }
int32_t get_mb_count_quota_counter(quota_counter *quota) { return get_field(quota, &quota_counter::megabytes); }
int32_t get_remainder_quota_counter(quota_counter *quota) { return get_field(quota, &quota_counter::remainder); }
int32_t get_mb_limit_quota_counter(quota_counter *quota) { return get_field(quota, &quota_counter::mb_limit); }
int32_t is_files_enabled_quota_counter(quota_counter *quota) { return get_field(quota, &quota_counter::files_enabled); }
int32_t get_files_count_quota_counter(quota_counter *quota) { return get_field(quota, &quota_counter::files); }
int32_t get_files_limit_quota_counter(quota_counter *quota) { return get_field(quota, &quota_counter::files_limit); }

void count_quota_counter(quota_counter *quota, int32_t bytes)
{
    if (QV_FAILED(quota != nullptr))
        return;
    write_hold_qvrwlock hold(quota->lock);
    if (quota->files_enabled)
        quota->files++;
    if (quota->mb_enabled) {
        // 64 bits: a length near 2 GB plus the remainder must not wrap.
        const int64_t total = static_cast<int64_t>(bytes > 0 ? bytes : 0) + quota->remainder;
        // With 1000000 bytes left over, a document of 100000 makes 1100000: one megabyte more and
        // a remainder of 51424. A negative length adds no bytes.
        quota->megabytes += static_cast<int32_t>(total / QUOTA_COUNTER_MEGABYTE);
        quota->remainder = static_cast<int32_t>(total % QUOTA_COUNTER_MEGABYTE);
    }
}

int is_reached_quota_counter(quota_counter *quota)
{
    if (QV_FAILED(quota != nullptr))
        return 0;
    read_hold_qvrwlock hold(quota->lock);
    // Only whole megabytes are compared: 1048575 bytes do not reach a limit of 1. An enabled limit
    // of 0 is reached before anything is counted.
    return (quota->files_enabled && quota->files >= quota->files_limit) ||
                   (quota->mb_enabled && quota->megabytes >= quota->mb_limit)
               ? 1
               : 0;
}

int write_quota_counter(quota_counter *quota, FILE *stream)
{
    if (QV_FAILED(quota != nullptr && stream != nullptr))
        return 0;
    read_hold_qvrwlock hold(quota->lock);
    // The leading 1 is the dump's version. The order is the file format; a failed write stops
    // there and leaves a short record in the stream.
    const int32_t fields[] = {1,
                              quota->mb_enabled,
                              quota->megabytes,
                              quota->remainder,
                              quota->mb_limit,
                              quota->files_enabled,
                              quota->files,
                              quota->files_limit};
    for (int32_t value : fields)
        if (qv_write_int32_t(stream, value) != 1)
            return 0;
    return 1;
}
