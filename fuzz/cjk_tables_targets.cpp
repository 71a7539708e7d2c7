// Readers of the CJK tables: code table text (into the Unicode table and the language maps),
// the language maps' binary file and memory image, and the escape dictionary; and the
// charset declarations read from outside HTML. What a reader
// accepts is detected over, written back and imaged, so a cell it let out of range would show.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/mem_image.h"
#include "zade/hash_string.h"
#include "zade/japanese_encoding/cjk_detect.h"
#include "zade/japanese_encoding/cjkcharset.h"
#include "zade/japanese_encoding/cjklang.h"
#include "zade/static_hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

const char kSampleText[] = "\xB0\xA1 \x88\x9F\x1B$B$3\x1B(B\xA4\xA2\xA5\xA2" "a\xB0";

void detect_sample(const cjk_langmap_tab *tables, const static_hash_string *escapes)
{
    d_ustring *text = init_d_ustring(64);
    if (text == nullptr)
        return;
    for (const char *p = kSampleText; *p != 0; p++)
        d_ustring_add_char(text, static_cast<unsigned char>(*p));
    int32_t encoding = 0;
    get_lang(&encoding, text, tables, escapes, 0);
    free_d_ustring(text);
}

void use_tables(const cjk_langmap_tab *tables)
{
    detect_sample(tables, nullptr);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        write_cjk_langmap_tab(sink, tables);
        fclose(sink);
    }
}

// Tables holding a few rows only, as an image may, with some cells set.
cjk_langmap_tab *sample_sparse_tables()
{
    cjk_langmap_tab *full = init_cjk_langmap_tab();
    if (full == nullptr)
        return nullptr;
    full->lang_of_pair[0xB0][0xA1] = 6;
    full->frequent_lang_of_pair[0xB0][0xA1] = 2;
    full->korean_encoding[0xB0][0xA1] = 9;
    for (int32_t **rows : {full->lang_of_pair, full->frequent_lang_of_pair, full->korean_encoding})
        for (uint32_t i = 0; i < 256; i++)
            if (i != 0xB0 && i != 0x88) {
                qv_free(rows[i]);
                rows[i] = nullptr;
            }
    for (int32_t ***rows : {&full->chinese_encoding, &full->japanese_encoding}) {
        for (uint32_t i = 0; i < 256; i++)
            qv_free((*rows)[i]);
        qv_free(*rows);
        *rows = nullptr;
    }
    return full;
}

}  // namespace

// The first byte chooses: 0 the Unicode table, 1 a Chinese, 2 a Japanese, 3 a Korean language map.
QV_FUZZ_TARGET(cjk_code_table)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 4, &s))
        return 0;
    const char *bytes = reinterpret_cast<const char *>(s.data);
    if (s.which == 0) {
        cjk_to_uni_tab *table = init_cjk_to_uni_tab_from_bytes(bytes, s.size, "fuzz");
        rm_cjk_to_uni_tab(table);
        return 0;
    }
    cjk_langmap_tab *tables = init_cjk_langmap_tab();
    if (tables == nullptr)
        return 0;
    MemFile in(s.data, s.size);
    const int32_t language = static_cast<int32_t>(s.which) - 1;
    if (read_chartab(tables, in.get(), language, language == 0 ? 4 : language == 1 ? 0 : 9, "fuzz"))
        use_tables(tables);
    rm_cjk_langmaptab(tables);
    return 0;
}

QV_FUZZ_SEEDS(cjk_code_table)
{
    const std::string tables[] = {
        "# sample\n0x8140\t0x3000\n0x41\t0x0041\n0xb0a1\t0xac00\n",
        "JIS0208\n0x3021\t0x4E9C\n0x2422\t0x3042\n",
        "GB2312\n0x3021\t0x554A\n",
    };
    for (const std::string &table : tables)
        for (char which : {'\0', '\1', '\2', '\3'})
            sink.add(std::string(1, which) + table);
}

QV_FUZZ_TARGET(cjk_langmap)
{
    MemFile in(data, size);
    cjk_langmap_tab *tables = read_cjk_langmap_tab(in.get());
    if (tables != nullptr)
        use_tables(tables);
    rm_cjk_langmaptab(tables);
    return 0;
}

QV_FUZZ_SEEDS(cjk_langmap)
{
    cjk_langmap_tab *tables = init_cjk_langmap_tab();
    if (tables == nullptr)
        return;
    tables->lang_of_pair[0xB0][0xA1] = 6;
    tables->japanese_encoding[0x88][0x9F] = 0;
    sink.add(bytes_written([&](FILE *f) { return write_cjk_langmap_tab(f, tables) == 1; }));
    rm_cjk_langmaptab(tables);
}

// The image mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(cjk_langmap_image)
{
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (cjk_langmap_tab *tables = offset_pointers_cjk_langmap_tab(static_cast<const cjk_langmap_tab *>(map), extent)) {
            use_tables(tables);
            rm_relocated_cjk_langmap_tab(tables);
        }
    });
}

QV_FUZZ_SEEDS(cjk_langmap_image)
{
    cjk_langmap_tab *tables = sample_sparse_tables();
    if (tables == nullptr)
        return;
    sink.add(std::string(1, '\0') +
             bytes_written([&](FILE *f) { return serialize_to_file_cjk_langmap_tab(f, tables) > 0; }));
    rm_cjk_langmaptab(tables);   // absent rows and arrays are null, which it skips
}

QV_FUZZ_TARGET(cjk_escapes)
{
    hash_string *hash = init_hash_string(CJK_ESCAPE_HASH_SIZE, 0);
    if (hash == nullptr)
        return 0;
    read_hash_escstr_bytes(hash, reinterpret_cast<const char *>(data), size, "fuzz");
    static_hash_string *escapes = hash_string_to_static_hash_string(hash);
    free_hash_string(hash);
    cjk_langmap_tab *tables = init_cjk_langmap_tab();
    if (tables != nullptr && escapes != nullptr)
        detect_sample(tables, escapes);
    rm_cjk_langmaptab(tables);
    free_static_hash_string(escapes);
    return 0;
}

QV_FUZZ_SEEDS(cjk_escapes)
{
    sink.add("1,$B\n1,$@\n1,(J\n2,$)C\n0,$)A\n0,$)G\n");
    sink.add("1,$B\n3,bad\n\n2,");
}

// Input: HTML whose charset declaration the three readers look for, up to its first NUL for
// the one that takes C text.
QV_FUZZ_TARGET(cjk_declared_charset)
{
    const std::string html = qv_fuzz::text_of(data, size);
    char value[CJK_CHARSET_VALUE_LIMIT + 1];
    get_charset_value_html(value, html.data(), html.size());
    d_string *bytes = init_d_string(size);
    if (bytes != nullptr && memcpy_d_string(bytes, html.data(), html.size()))
        get_charset(bytes);
    free_d_string(bytes);
    int32_t language = 0, encoding = 0;
    check_charset_lang_html(&language, &encoding, html.c_str());
    return 0;
}

QV_FUZZ_SEEDS(cjk_declared_charset)
{
    sink.add("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">");
    sink.add("<meta charset=ks_c_5601-1987>");
    sink.add("charset=euc-kr; CHARSET=BIG5");
    sink.add("charset=   x-euc-jp>");
    sink.add(std::string("charset=gb_2312-80\0charset=big5", 31));
    sink.add("charset=" + std::string(200, 'A'));
    sink.add("CHARSET=");
}
