// The identification model: construction from its configuration file, release, and the
// record inside binary files (versions 1 to 4) and in a model file of its own.
#include "qvcharlang/chlangid/chlangid.h"

#include <cctype>
#include <cstring>

#include "qvcharlang/chlangid/unicode_script.h"
#include "qvcharlang/stat_language_id/stat_language_id.h"
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvcl/chmap.h"
#include "qvltk/language_id/language_id.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/checksum.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/html_text.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kTruncated[] = "Truncated identification model\n";

unsigned char *identity_table()
{
    auto *table = static_cast<unsigned char *>(qv_alloc(CHLANGID_TABLE_BYTES));
    if (table != nullptr)
        for (uint32_t i = 0; i < CHLANGID_TABLE_BYTES; i++)
            table[i] = static_cast<unsigned char>(i);
    return table;
}

// Frees every part a built or read model owns, and the record; the model's hold on the
// script tables goes with it.
void free_chlangid(chlangid *model)
{
    qv_free(model->eu_char);
    qv_free(model->control_char);
    rm_language_id(model->eulid, model->top.owner);
    rm_tokenizer_o(model->tokenizer, 0);
    rm_tokenizer_o(model->utf8_tokenizer, 0);
    rm_chmap(model->map, 0);
    rm_stat_language_id(model->eucjk_stat, 0);
    rm_stat_language_id(model->eu_stat, 0);
    rm_cjk_dtcinfo(model->cjk);
    qv_free(model->tolower_tab);
    qv_free(model);
    rm_character_type_langid();
}

// ---- configuration

// The lower-casing table from the accented-letter table of a case-semantics file; the table
// stays as it was when the file does not load.
void load_case_semantic_tolower(chlangid *model, const char *path)
{
    case_semantic *cs = load_case_semantic(path);
    if (cs == nullptr)
        return;
    if (cs->table != nullptr)
        make_tolower_tab_acc_char(model->tolower_tab, cs->table);
    rm_case_semantic(cs, 0);
}

// Each key keeps the object of its latest line: the earlier one is released first, so a key
// given twice leaks nothing.
void apply_config_line(chlangid *model, const char *line)
{
    auto value_of = [line](const char *key) -> const char * {
        const size_t n = strlen(key);
        return strncmp(line, key, n) == 0 ? line + n : nullptr;
    };
    if (const char *path = value_of("CJK:")) {
        rm_cjk_dtcinfo(model->cjk);
        model->cjk = load_from_config_cjk_dtcinfo(path);
    } else if (const char *path = value_of("EUCJK:")) {
        rm_stat_language_id(model->eucjk_stat, 0);
        model->eucjk_stat = load_stat_language_id(path);
    } else if (const char *path = value_of("EU_STAT:")) {
        rm_stat_language_id(model->eu_stat, 0);
        model->eu_stat = load_stat_language_id(path);
    } else if (const char *path = value_of("EULID:")) {
        rm_language_id(model->eulid, model->top.owner);
        model->eulid = load_language_id(path);
    } else if (const char *path = value_of("TOKENIZER:")) {
        rm_tokenizer_o(model->tokenizer, 0);
        model->tokenizer = load_tokenizer_o(path);
    } else if (const char *path = value_of("UTF8_TOKENIZER:")) {
        rm_tokenizer_o(model->utf8_tokenizer, 0);
        model->utf8_tokenizer = load_tokenizer_o(path);
    } else if (const char *path = value_of("CHMAP:")) {
        rm_chmap(model->map, 0);
        model->map = load_chmap(path);
    } else if (const char *path = value_of("CASE_SEMANTIC:")) {
        load_case_semantic_tolower(model, path);
    }
}

// ---- record

int write_table(FILE *file, const unsigned char *table)
{
    static const unsigned char zeros[CHLANGID_TABLE_BYTES] = {};
    const unsigned char *bytes = table != nullptr ? table : zeros;
    return fwrite(bytes, 1, CHLANGID_TABLE_BYTES, file) == CHLANGID_TABLE_BYTES;
}

// A new 256-byte table from the stream, or null after the truncation error.
unsigned char *read_table(FILE *file)
{
    auto *table = static_cast<unsigned char *>(qv_alloc(CHLANGID_TABLE_BYTES));
    if (table == nullptr)
        return nullptr;
    if (fread(table, 1, CHLANGID_TABLE_BYTES, file) != CHLANGID_TABLE_BYTES) {
        QV_RAISE(QV_ERR_ERROR, kTruncated);
        qv_free(table);
        return nullptr;
    }
    return table;
}

// Reads a replacement for a table the model already holds.
int read_table_into(FILE *file, unsigned char **table)
{
    unsigned char *read = read_table(file);
    if (read == nullptr)
        return 0;
    qv_free(*table);
    *table = read;
    return 1;
}

int read_marker(FILE *file, int32_t *marker)
{
    if (qv_try_read_int32_t(file, marker))
        return 1;
    QV_RAISE(QV_ERR_ERROR, kTruncated);
    return 0;
}

// Items read by each version (see write_chlangid).
struct record_layout {
    bool tokenizer_marker;   // item 5
    bool utf8_and_chmap;     // items 7 to 10
    bool cjk_marker;         // item 13
    bool case_semantic;      // version 1: a case-semantics record in place of item 15
};

int read_layout(FILE *file, chlangid *model, const record_layout &layout)
{
    if (!qv_try_read_int32_t(file, &model->reserved)) {
        QV_RAISE(QV_ERR_ERROR, kTruncated);
        return 0;
    }
    if ((model->eulid = read_language_id(file)) == nullptr)
        return 0;
    int32_t marker = CHLANGID_PRESENT;
    if (layout.tokenizer_marker && !read_marker(file, &marker))
        return 0;
    if (marker != CHLANGID_ABSENT && (model->tokenizer = read_tokenizer_o(file)) == nullptr)
        return 0;
    if (layout.utf8_and_chmap) {
        if (!read_marker(file, &marker))
            return 0;
        if (marker != CHLANGID_ABSENT && (model->utf8_tokenizer = read_tokenizer_o(file)) == nullptr)
            return 0;
        if (!read_marker(file, &marker))
            return 0;
        if (marker == CHLANGID_CHMAP_PRESENT && (model->map = read_chmap(file)) == nullptr)
            return 0;
    }
    if ((model->eu_char = read_table(file)) == nullptr || (model->control_char = read_table(file)) == nullptr)
        return 0;
    marker = CHLANGID_PRESENT;
    if (layout.cjk_marker && !read_marker(file, &marker))
        return 0;
    if (marker != CHLANGID_ABSENT && (model->cjk = read_cjk_dtcinfo(file)) == nullptr)
        return 0;
    if (layout.case_semantic) {
        case_semantic *cs = read_case_semantic(file);
        if (cs == nullptr)
            return 0;
        if (cs->table != nullptr)
            make_tolower_tab_acc_char(model->tolower_tab, cs->table);
        rm_case_semantic(cs, 0);
        return 1;
    }
    return read_table_into(file, &model->tolower_tab);
}

}  // namespace

chlangid *init_chlangid()
{
    if (!init_character_type_langid())
        return nullptr;   // the allocator raised
    auto *model = static_cast<chlangid *>(qv_alloc0(sizeof(chlangid)));
    if (model == nullptr || (model->tolower_tab = identity_table()) == nullptr) {
        qv_free(model);
        rm_character_type_langid();
        return nullptr;
    }
    return model;
}

unsigned char *create_eu_char()
{
    auto *table = static_cast<unsigned char *>(qv_alloc0(CHLANGID_TABLE_BYTES));
    if (table != nullptr)
        for (int b = 0; b < 256; b++)
            table[b] = isalnum(b) || b == 9 || b == 32 ? 1 : 0;
    return table;
}

chlangid *load_config_chlangid(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "r") : nullptr;
    if (file == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, "chlangid", __LINE__, "load_chlangid", "Unable to open %s.\n",
                                   path != nullptr ? path : "(null)");
        return nullptr;
    }
    chlangid *model = init_chlangid();
    d_string *line = init_d_string(1000);
    if (model == nullptr || line == nullptr) {
        fclose(file);
        free_d_string(line);
        if (model != nullptr)
            free_chlangid(model);
        return nullptr;
    }
    while (d_string_fgets(line, file))
        apply_config_line(model, get_buff_d_string(line));
    fclose(file);
    free_d_string(line);
    model->eu_char = create_eu_char();
    model->control_char = create_control_char();
    if (model->eu_char == nullptr || model->control_char == nullptr) {
        free_chlangid(model);
        return nullptr;
    }
    return model;
}

void rm_chlangid(chlangid *model, int32_t owner)
{
    if (model == nullptr)
        return;
    if (model->top.count > 1) {
        if (static_cast<int32_t>(model->top.owner) == owner)
            model->top.count--;
        return;
    }
    if (model->top.owner == -1)
        return;   // a record over an image: free_mmap_chlangid or free_shmem_chlangid releases it
    free_chlangid(model);
}

// Record layout (little-endian), version 4:
//   int32   type code          23984738
//   int32   version            4
//   int32   reserved
//   record  word-list identifier (write_language_id)
//   int32   tokenizer marker   1 present, 100000000 absent;  then the tokenizer (write_tokenizer_o)
//   int32   UTF-8 tokenizer marker, then the tokenizer when present
//   int32   character-map marker 29347938 present, 100000000 absent; then write_chmap
//   256     eu_char
//   256     control_char
//   int32   CJK marker         1 present, 100000000 absent;  then write_cjk_dtcinfo
//   256     tolower_tab
// Version 3: no tokenizer or CJK marker (both always present). Version 2: neither the UTF-8
// tokenizer nor the character map, no markers. Version 1: as 2 with a case-semantics record
// in place of tolower_tab; it is read to its end and refused.
int write_chlangid(FILE *file, const chlangid *model)
{
    if (model == nullptr || model->eulid == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "An identification model without its language identifier cannot be written\n");
        return 0;
    }
    int ok = qv_write_int32_t(file, CHLANGID_TYPE) && qv_write_int32_t(file, CHLANGID_VERSION) &&
             qv_write_int32_t(file, model->reserved) && write_language_id(file, model->eulid);
    for (tokenizer_o *tk : {model->tokenizer, model->utf8_tokenizer}) {
        ok = ok && qv_write_int32_t(file, tk != nullptr ? CHLANGID_PRESENT : CHLANGID_ABSENT);
        ok = ok && (tk == nullptr || write_tokenizer_o(tk, file));
    }
    ok = ok && qv_write_int32_t(file, model->map != nullptr ? CHLANGID_CHMAP_PRESENT : CHLANGID_ABSENT);
    ok = ok && (model->map == nullptr || write_chmap(file, model->map));
    ok = ok && write_table(file, model->eu_char) && write_table(file, model->control_char);
    ok = ok && qv_write_int32_t(file, model->cjk != nullptr ? CHLANGID_PRESENT : CHLANGID_ABSENT);
    ok = ok && (model->cjk == nullptr || write_cjk_dtcinfo(file, model->cjk));
    ok = ok && write_table(file, model->tolower_tab);
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "Cannot write the identification model\n");
    return ok;
}

chlangid *read_chlangid(FILE *file)
{
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &type) || type != CHLANGID_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
        return nullptr;
    }
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &version) || version < 1 || version > 4) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    static const record_layout layouts[] = {
        {false, false, false, true},   // 1
        {false, false, false, false},  // 2
        {false, true, false, false},   // 3
        {true, true, true, false},     // 4
    };
    chlangid *model = init_chlangid();
    if (model == nullptr)
        return nullptr;
    if (!read_layout(file, model, layouts[version - 1])) {
        free_chlangid(model);
        return nullptr;
    }
    if (version == 1) {
        free_chlangid(model);
        QV_RAISE(QV_ERR_ERROR, "Using an old version of the data file.\n");
        return nullptr;
    }
    return model;
}

chlangid *load_chlangid(const char *path)
{
    if (path == nullptr)
        return nullptr;
    bool skip = false;
    if (qv_do_checksum) {
        const int check = qv_checksum_filename(path);
        if (check == QV_CHECKSUM_MISMATCH) {
            QV_RAISE(QV_ERR_ERROR, "Corrupted file: %s.\n", path);
            return nullptr;
        }
        skip = check == QV_CHECKSUM_MATCH;
    }
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s\n", path);
        return nullptr;
    }
    if (!qv_do_checksum) {
        int32_t first = 0;
        skip = qv_try_read_int32_t(file, &first) && first == CHLANGID_CHECKSUM_MARK;
        rewind(file);
    }
    if (skip && fseek(file, QV_CHECKSUM_HEADER_SIZE, SEEK_SET) != 0) {
        p_fclose(file);
        return nullptr;
    }
    int32_t version = 0;
    if (read_file_type(file, &version) != CHLANGID_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s\n", path);
        p_fclose(file);
        return nullptr;
    }
    chlangid *model = read_chlangid(file);
    p_fclose(file);   // the parts' lexers and alphabets registered the stream for cookies
    return model;
}

int save_chlangid(const chlangid *model, const char *path, int with_checksum)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path != nullptr ? path : "(null)");
        return 0;
    }
    int ok = write_file_type(file, 1, CHLANGID_TYPE) && write_chlangid(file, model);
    if (p_fclose(file) != 0)
        ok = 0;
    if (ok && with_checksum) {
        qv_make_checksum(path);
        ok = qv_checksum_filename(path) == QV_CHECKSUM_MATCH;
    }
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
        remove(path);   // never leave a model file that would read as another
    }
    return ok;
}
