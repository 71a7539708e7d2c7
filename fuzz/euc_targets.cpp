// Readers of the EUC table: its stored file and its JIS X 0208 text table. What a reader
// accepts converts a sample both ways and is written back, so a key it let out of order or
// range would show.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/euc/euc.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

void use_table(const euc_table *table)
{
    const uint16_t units[] = {'a', 0x3042, 0x4E9C, 0xFF5E, 0};
    char bytes[2 * 4 + 1];
    uni2euc_str(bytes, sizeof bytes, units, table, 0);
    uint16_t back[sizeof bytes];
    euc2uni_str(back, sizeof bytes, bytes, table, 1);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        write_euc_table(sink, table);
        fclose(sink);
    }
}

const char kSampleTable[] = "0x82A0\t0x2422\t0x3042\n0x889F\t0x3021\t0x4E9C\n0x8160\t0x2141\t0x301C\n";

}  // namespace

QV_FUZZ_TARGET(euc_table)
{
    MemFile in(data, size);
    euc_table *table = read_euc_table(in.get());
    if (table != nullptr)
        use_table(table);
    rm_euc_table(table);
    return 0;
}

QV_FUZZ_SEEDS(euc_table)
{
    MemFile text(reinterpret_cast<const uint8_t *>(kSampleTable), strlen(kSampleTable));
    euc_table *table = build_euc_table(text.get());
    if (table == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return write_euc_table(f, table) == 1; }));
    rm_euc_table(table);
}

// Input: a text table; the table built from it converts the same input as EUC bytes.
QV_FUZZ_TARGET(euc_text_table)
{
    MemFile in(data, size);
    euc_table *table = build_euc_table(in.get());
    if (table == nullptr)
        return 0;
    use_table(table);
    const std::string text = qv_fuzz::text_of(data, size);
    std::basic_string<uint16_t> units(text.size() + 1, 0);
    euc2uni_str(units.data(), units.size(), text.c_str(), table, 0);
    std::string bytes(2 * units.size() + 1, '\0');
    uni2euc_str(bytes.data(), bytes.size(), units.c_str(), table, 0);
    rm_euc_table(table);
    return 0;
}

QV_FUZZ_SEEDS(euc_text_table)
{
    sink.add(kSampleTable);
    sink.add(std::string(kSampleTable) + "EOF");
    sink.add("# comment\n0x0000\t0xZZZZ\t0x1234\nshort\n\xA4\xA2\xA4");
}
