// Readers of the identification tools' outside files: the byte-pair identifier's configuration
// and score tables, the single-byte mapping files with the class lines written from them, the
// word lists the English marks walk, and the Japanese word list with the corpus it counts in.
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcharlang/class_line.h"
#include "qvcharlang/english_marks.h"
#include "qvcharlang/eurochar_tab.h"
#include "qvcharlang/jp_word_histo.h"
#include "qvcharlang/stat_language_id/stat_language_id.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"

using qv_fuzz::TempFile;

namespace {

// The mapping reader reports each stray character: keep the sink quiet while it runs.
class QuietDiagnostics {
  public:
    QuietDiagnostics() : previous_(get_qv_diag_sink())
    {
        if (!qv_fuzz::verbose())
            set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    }
    ~QuietDiagnostics() { set_qv_diag_sink(previous_); }
    QuietDiagnostics(const QuietDiagnostics &) = delete;
    QuietDiagnostics &operator=(const QuietDiagnostics &) = delete;

  private:
    qv_diag_sink previous_;
};

const char TABLE_MARK[] = "$T";   // in a configuration, stands for the path of the fuzzed table

std::string table_of(double first, double second, uint32_t count)
{
    std::string bytes;
    for (uint32_t i = 0; i < count; i++) {
        const double d = i % 2 == 0 ? first : second;
        uint64_t bits;
        memcpy(&bits, &d, sizeof bits);
        for (int b = 0; b < 8; b++)
            bytes += static_cast<char>((bits >> (8 * b)) & 0xFF);
    }
    return bytes;
}

std::string with_table(const std::string &table, const std::string &config)
{
    const size_t n = table.size() < 65535 ? table.size() : 65535;
    return std::string(1, static_cast<char>(n & 0xFF)) + static_cast<char>(n >> 8) + table.substr(0, n) + config;
}

}  // namespace

// Input: a 16-bit little-endian table length, that many table bytes, then the configuration
// text, in which every "$T" names the table's temporary file. The record loaded scores a text.
QV_FUZZ_TARGET(stat_language_id)
{
    qv_fuzz::quiet_errors();
    if (size < 2)
        return 0;
    size_t table_size = data[0] | (size_t(data[1]) << 8);
    if (table_size > size - 2)
        table_size = size - 2;
    TempFile table(data + 2, table_size);
    if (!table.ok())
        return 0;
    std::string config(reinterpret_cast<const char *>(data + 2 + table_size), size - 2 - table_size);
    for (size_t at = config.find(TABLE_MARK); at != std::string::npos;
         at = config.find(TABLE_MARK, at + strlen(table.path())))
        config.replace(at, strlen(TABLE_MARK), table.path());
    TempFile config_file(reinterpret_cast<const uint8_t *>(config.data()), config.size());
    if (!config_file.ok())
        return 0;
    stat_language_id *sli = load_stat_language_id(config_file.path());
    if (sli == nullptr)
        return 0;
    d_string *name = init_d_string(10);
    if (name != nullptr) {
        const char text[] = "a text to score\t\xe9\xff\x80";
        (void)lang_find_stat_language_id(name, text, sizeof text - 1, sli);
        (void)lang_find_stat_language_id(name, config.data(), config.size(), sli);
        free_d_string(name);
    }
    rm_stat_language_id(sli, 0);
    return 0;
}

QV_FUZZ_SEEDS(stat_language_id)
{
    const std::string full = table_of(0.5, -1.25, STAT_LANGUAGE_ID_PAIRS / 64);
    sink.add(with_table(full, "english=$T\ngerman=$T\r\n=$T\nno sign\n"));
    sink.add(with_table(table_of(0.0, 0.0, 3), "short=$T\nmissing=/nonexistent/table\nlast=$T"));
    sink.add(with_table("1234567", "seven=$T\n"));
}

// Input: a mapping file. Both builders read it; the class line written from it is read back.
QV_FUZZ_TARGET(eurochar_mapping)
{
    qv_fuzz::quiet_errors();
    QuietDiagnostics quiet;
    TempFile mapping(data, size);
    if (!mapping.ok())
        return 0;
    eurochar_tab *tab = create_eurochar_tab(nullptr, mapping.path());
    rm_eurochar_tab(tab);
    FILE *out = tmpfile();
    if (out == nullptr)
        return 0;
    eurochar_utab *utab = create_eurochar_utab(out, mapping.path());
    if (utab != nullptr) {
        char line[256 * 5 + 1];
        rewind(out);
        const size_t got = fread(line, 1, sizeof line, out);
        class_line classes;
        parse_class_line(&classes, line, got, 1);
        for (unsigned byte = 0; byte < 256; byte++)
            if (classes.codes[byte] != utab->codes[byte] || classes.word_byte[byte] != utab->flags[byte])
                __builtin_trap();   // the written line must read back to the table
    }
    rm_eurochar_utab(utab);
    fclose(out);
    class_line classes;
    parse_class_line(&classes, reinterpret_cast<const char *>(data), size, 0);
    parse_class_line(&classes, reinterpret_cast<const char *>(data), size, 1);
    return 0;
}

QV_FUZZ_SEEDS(eurochar_mapping)
{
    sink.add("# Latin-1\n0x41\t0x0041\t#LATIN CAPITAL LETTER A\n0xC4\t0x00C4\n0xD7\t0x00D7\n0x81\t\t#UNDEFINED\n");
    sink.add("0xe4\t0x00e4\r\n0xD0\t0x0041\t0x0414\nab 0x4");
    sink.add(std::string(256, '1') + "\n");
}

// Input: a word list, marked without a dictionary (every word unknown) into a sink.
QV_FUZZ_TARGET(english_marks)
{
    qv_fuzz::quiet_errors();
    FILE *sink = fopen("/dev/null", "w");
    if (sink == nullptr)
        return 0;
    add_english_info_to_wordlist(sink, reinterpret_cast<const char *>(data), size, nullptr);
    fclose(sink);
    return 0;
}

QV_FUZZ_SEEDS(english_marks)
{
    sink.add("house\n12 walk\nxyz#\n");
    sink.add("\t 3 House#\n#\n\nlast line without end");
    sink.add(std::string("a\0b\n", 4));
}

// Input: a 16-bit little-endian list length, that many bytes of the word list (written as the
// list file of a fresh folder), then the corpus the words are counted in.
QV_FUZZ_TARGET(jp_word_histo)
{
    qv_fuzz::quiet_errors();
    if (size < 2)
        return 0;
    size_t list_size = data[0] | (size_t(data[1]) << 8);
    if (list_size > size - 2)
        list_size = size - 2;
    const char *tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvjphXXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return 0;
    const std::string list_path = folder + "/" + JP_WORD_LIST_FILE;
    FILE *list = fopen(list_path.c_str(), "wb");
    const bool written = list != nullptr && fwrite(data + 2, 1, list_size, list) == list_size;
    if (list != nullptr && fclose(list) == 0 && written)
        jp_word_histo(reinterpret_cast<const char *>(data + 2 + list_size), size - 2 - list_size, folder.c_str());
    nftw(folder.c_str(), [](const char *p, const struct stat *, int, FTW *) { return remove(p); }, 8,
         FTW_DEPTH | FTW_PHYS);
    return 0;
}

QV_FUZZ_SEEDS(jp_word_histo)
{
    const std::string list = "abcd\nefgh\nijkl,2\nab\n,\n";
    sink.add(std::string{static_cast<char>(list.size()), '\0'} + list + "abcdabcdijkl");
    const std::string kana = "\xA4\xA2\xA4\xA4,1\n\xA4\xA2\n";
    sink.add(std::string{static_cast<char>(kana.size()), '\0'} + kana + "\xA4\xA2\xA4\xA4\xA4\xA2\xA4\xA4x");
    sink.add(std::string("\xFF\xFF") + "word\r\nno end");
}
