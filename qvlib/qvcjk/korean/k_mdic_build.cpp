// k_mdic_build: the Korean dictionary builder's steps over its intermediate files.
#include "qvcjk/korean/k_mdic_build.h"

#include <cstring>

#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/lset.h"

#define K_BUILD_RAISE(function, ...)                                                                              \
    pup_throw_exception_format(QV_ERR_ERROR, "qvcjk/korean/k_mdic_build", __LINE__, (function), __VA_ARGS__)

namespace {

// Scratch of one code-number pass, released together.
struct decompose_scratch {
    uint8_t *jamo_to_byte = nullptr;
    uint16_t *byte_to_jamo = nullptr;
    hash_string *codes = nullptr;
    d_ustring *line = nullptr;
    d_ustring *jamo = nullptr;
    d_string *form = nullptr;
    d_string *lemma = nullptr;
    d_string *code = nullptr;

    ~decompose_scratch()
    {
        qv_free(jamo_to_byte);
        qv_free(byte_to_jamo);
        free_hash_string(codes);
        free_d_ustring(line);
        free_d_ustring(jamo);
        free_d_string(form);
        free_d_string(lemma);
        free_d_string(code);
    }
};

// The jamo byte code of units [begin, end) into out.
bool code_units(decompose_scratch &s, d_string *out, const uint16_t *begin, const uint16_t *end)
{
    clear_d_string(out);
    return decompose_n_str_korean(s.jamo, begin, static_cast<uint32_t>(end - begin)) &&
           simplify_onebyte_korean(out, s.jamo->buff, s.jamo_to_byte);
}

}  // namespace

int build_decompose_k_utkzo(FILE *dcp, FILE *code, FILE *stem_pairs, int32_t *counter)
{
    static const char function[] = "build_decompose_k_utkzo";
    decompose_scratch s;
    s.codes = init_hash_string(1000, 1);
    s.line = init_d_ustring(256);
    s.jamo = init_d_ustring(256);
    s.form = init_d_string(256);
    s.lemma = init_d_string(256);
    s.code = init_d_string(256);
    if (!create_jamo_to_byte_map(&s.jamo_to_byte, &s.byte_to_jamo) || s.codes == nullptr || s.line == nullptr ||
        s.jamo == nullptr || s.form == nullptr || s.lemma == nullptr || s.code == nullptr) {
        K_BUILD_RAISE(function, "Out of memory while coding the Korean stem pairs\n");
        return 0;
    }
    int32_t byte_order = 0;
    while (d_ustring_fgets(s.line, stem_pairs, &byte_order)) {
        const uint16_t *text = s.line->buff;
        const uint16_t *end = text + s.line->length;
        const uint16_t *comma = text;
        while (comma < end && *comma != ',')
            comma++;
        if (comma == end)
            continue;   // not a stem pair (a blank line)
        const uint16_t *lemma_end = comma + 1;
        while (lemma_end < end && *lemma_end != ' ')
            lemma_end++;
        if (!code_units(s, s.form, text, comma) || !code_units(s, s.lemma, comma + 1, lemma_end)) {
            K_BUILD_RAISE(function, "Out of memory while coding the Korean stem pairs\n");
            return 0;
        }
        const char *f = get_buff_d_string(s.form);
        const char *l = get_buff_d_string(s.lemma);
        const uint64_t nf = last_c_d_string(s.form);
        const uint64_t nl = last_c_d_string(s.lemma);
        uint64_t c = 0;
        while (c < nf && c < nl && f[c] == l[c])
            c++;
        char digits[24];
        const int nd = snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(nf - c));
        clear_d_string(s.code);
        if (!memcpy_d_string(s.code, digits, static_cast<uint64_t>(nd)) || !memcat_d_string(s.code, l + c, nl - c)) {
            K_BUILD_RAISE(function, "Out of memory while coding the Korean stem pairs\n");
            return 0;
        }
        const char *key = get_buff_d_string(s.code);
        if (key[0] == '\0') {
            K_BUILD_RAISE(function, "empty info");
            return 0;
        }
        uint32_t number = get_info_hash_string(key, s.codes);
        if (number == QV_NONE) {
            number = static_cast<uint32_t>(++*counter);
            if (add_elt_hash_string(s.codes, key, number) == QV_NONE) {
                K_BUILD_RAISE(function, "Out of memory while coding the Korean stem pairs\n");
                return 0;
            }
            if (fprintf(code, "%s\n", key) < 0) {
                K_BUILD_RAISE(function, "Unable to write the Korean code list\n");
                return 0;
            }
        }
        if (fprintf(dcp, "%s,%u\n", f, number) < 0) {
            K_BUILD_RAISE(function, "Unable to write the Korean coded forms\n");
            return 0;
        }
    }
    if (ferror(stem_pairs)) {
        K_BUILD_RAISE(function, "Unable to read the Korean stem pairs\n");
        return 0;
    }
    return 1;
}

int uniq_first_field_k_mdic(FILE *out, FILE *sorted)
{
    d_string *previous = init_d_string(256);
    d_string *line = init_d_string(256);
    int ok = previous != nullptr && line != nullptr;
    bool first = true;
    int c = 0;
    while (ok && c != EOF) {
        clear_d_string(line);
        while ((c = fgetc(sorted)) != EOF && c != '\n') {
            const char byte = static_cast<char>(c);
            if (!memcat_d_string(line, &byte, 1)) {
                ok = 0;
                break;
            }
        }
        if (!ok || (c == EOF && last_c_d_string(line) == 0))
            break;
        const char *text = get_buff_d_string(line);
        const char *comma = static_cast<const char *>(memchr(text, ',', last_c_d_string(line)));
        const uint64_t key = comma != nullptr ? static_cast<uint64_t>(comma - text) : last_c_d_string(line);
        if (!first && key == last_c_d_string(previous) && memcmp(text, get_buff_d_string(previous), key) == 0)
            continue;
        first = false;
        if (!ncpy_d_string(previous, text, key) || fwrite(text, 1, last_c_d_string(line), out) != last_c_d_string(line) ||
            fputc('\n', out) == EOF)
            ok = 0;
    }
    free_d_string(previous);
    free_d_string(line);
    if (!ok || ferror(sorted))
        K_BUILD_RAISE("uniq_first_field_k_mdic", "Unable to write the Korean coded form list\n");
    return ok && !ferror(sorted);
}

int add_freq_k_u_tokenizer_o(u_tokenizer_o *tokenizer, const char *path)
{
    static const char function[] = "add_freq_k_u_tokenizer_o";
    k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer);
    if (d == nullptr) {
        K_BUILD_RAISE(function, "The tokenizer is not a Korean dictionary tokenizer\n");
        return 0;
    }
    lset *set = init_lset(100000, 100000);
    dl_tab *table = init_dl_tab(100000);
    d_ustring *line = init_d_ustring(256);
    dl_tab *key = init_dl_tab(64);
    int ok = set != nullptr && table != nullptr && line != nullptr && key != nullptr;
    uint32_t count = 0;
    FILE *file = ok && path != nullptr ? fopen(path, "rb") : nullptr;
    if (file != nullptr) {
        int32_t byte_order = 0;
        while (ok && d_ustring_fgets(line, file, &byte_order)) {
            if (line->length == 0)
                continue;   // the read after the last line end
            const uint16_t *p = line->buff;
            const uint16_t *end = p + line->length;
            int32_t value = 0;
            for (; p < end && *p != ','; p++)
                value = static_cast<int32_t>(static_cast<uint32_t>(value) * 10u + *p - '0');
            if (p < end)
                p++;
            uint32_t n = 0;
            for (; p < end && *p != ','; p++)
                ok = ok && set_at_dl_tab(key, n++, *p) != nullptr;
            ok = ok && set_at_dl_tab(key, n, static_cast<int32_t>(QV_END_OF_LIST)) != nullptr;
            if (!ok)
                break;
            const uint32_t id = in_add_lset(set, get_pointer_dl_tab(key));
            ok = id != QV_NONE && set_at_dl_tab(table, id, value) != nullptr;
            if (ok && id + 1 > count)
                count = id + 1;
        }
        p_fclose(file);
    }
    free_d_ustring(line);
    free_dl_tab(key);
    if (!ok) {
        free_lset(set);
        free_dl_tab(table);
        K_BUILD_RAISE(function, "Out of memory while reading the Korean frequency list\n");
        return 0;
    }
    free_lset(d->freq_set);
    free_dl_tab(d->freqs);
    d->freq_set = set;
    d->freqs = table;
    d->nb_freqs = count;
    return 1;
}
