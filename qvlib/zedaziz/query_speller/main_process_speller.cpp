// A speller turned into the main-process form a thread speller file holds: through a
// temporary stream, since only the stored layout of that form gives it.
#include "zedaziz/query_speller/main_process_speller.h"

#include <cstdint>
#include <cstdio>

#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_thread.h"

namespace {

constexpr int32_t kMainProcessTimeStamp = 20080427;   // the stored layout a main-process speller reads

}  // namespace

speller *as_main_process_speller(speller *sp)
{
    if (sp == nullptr)
        return nullptr;
    FILE *stored = tmpfile();
    const int32_t previous = get_qv_write_time_stamp();
    set_qv_write_time_stamp(kMainProcessTimeStamp);
    const int written = stored != nullptr ? write_speller(stored, sp) : 0;
    set_qv_write_time_stamp(previous);
    rm_speller(sp, 0);
    speller *shared = nullptr;
    if (written != 0) {
        rewind(stored);
        shared = read_main_process_speller(stored);
    }
    if (stored != nullptr)
        p_fclose(stored);
    return shared;
}
