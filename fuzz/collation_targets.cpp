// Readers of the collation table: the text of the default element table and the table's file.
// What a reader accepts builds keys and compares sample texts (the walk over each character's
// elements must stay inside the table) and is written back.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/collation/col_loc.h"
#include "qvcjk/collation/col_loc_key.h"
#include "qvstd/dl_tab.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Lines of the default table: a comment, a header, plain, variable and expanding entries, a
// contraction and a character outside the BMP.
const char kSampleText[] =
    "# allkeys-13.0.0.txt\n"
    "@version 13.0.0\n"
    "0020  ; [*0209.0020.0002] # SPACE\n"
    "0027  ; [*0316.0020.0002] # APOSTROPHE\n"
    "0061  ; [.1FA2.0020.0002] # LATIN SMALL LETTER A\n"
    "0041  ; [.1FA2.0020.0008] # LATIN CAPITAL LETTER A\n"
    "0065  ; [.2007.0020.0002] # LATIN SMALL LETTER E\n"
    "00E9  ; [.2007.0020.0002][.0000.0024.0002] # LATIN SMALL LETTER E WITH ACUTE\n"
    "00DF  ; [.21D2.0020.0004][.0000.0118.0004][.21D2.0020.0004] # LATIN SMALL LETTER SHARP S\n"
    "0301  ; [.0000.0024.0002] # COMBINING ACUTE ACCENT\n"
    "006C 00B7 ; [.20D6.0020.0002][.0000.0118.0002] # LATIN SMALL LETTER L WITH MIDDLE DOT\n"
    "1D400 ; [.1FA2.0005.0019] # MATHEMATICAL BOLD CAPITAL A\n";

void use_table(const col_loc *record)
{
    static const uint16_t a[] = {'a', 0xE9, 0xDF, 0x301, 0xFFFF, 0};
    static const uint16_t b[] = {'A', 'e', 0x301, 's', 0};
    dl_tab *key = init_dl_tab(8);
    if (key != nullptr) {
        get_key_uni_col_loc(key, a, record);
        get_key_col_loc(key, "a\xE9\xDF\xFF", record);
        free_dl_tab(key);
    }
    compare_uni_col_loc(a, b, record);
    compare_col_loc("\xE9" "a", "ea", record);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        write_col_loc(sink, record);
        fclose(sink);
    }
}

}  // namespace

QV_FUZZ_TARGET(collation_text)
{
    MemFile in(data, size);
    col_loc *record = read_unitab_col_loc(in.get(), "fuzz");
    if (record != nullptr)
        use_table(record);
    rm_col_loc(record);
    return 0;
}

QV_FUZZ_SEEDS(collation_text)
{
    sink.add(kSampleText);
    sink.add("0041 ; [.1FA2.0020.0008]\r\n0042\t[*0000.0000.0000.0000]\n0043 ; [.1\n");
}

QV_FUZZ_TARGET(collation_table)
{
    MemFile in(data, size);
    col_loc *record = read_col_loc(in.get());
    if (record != nullptr)
        use_table(record);
    rm_col_loc(record);
    return 0;
}

QV_FUZZ_SEEDS(collation_table)
{
    MemFile text(reinterpret_cast<const uint8_t *>(kSampleText), strlen(kSampleText));
    col_loc *record = read_unitab_col_loc(text.get(), "seed");
    if (record == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return write_col_loc(f, record) == 1; }));
    rm_col_loc(record);
}
