// k_mdic_build: the Korean dictionary builder's steps over its intermediate files.
#include "qvcjk/korean/k_mdic_build.h"

#include <cstring>
#include <string>

#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_verb_forms.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvuni/utf_convert.h"
#include "zade/hash_string.h"
#include "zade/lset.h"
#include "zade/tsort.h"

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

// A working-directory file closed with its stream cookie, whatever the path out.
struct work_file {
    FILE *file = nullptr;
    ~work_file()
    {
        if (file != nullptr)
            p_fclose(file);
    }
    bool close()
    {
        FILE *f = file;
        file = nullptr;
        return f != nullptr && p_fclose(f) == 0;
    }
};

FILE *open_named(const char *function, const char *dir, const std::string &base, const char *mode, std::string *path)
{
    d_string *full = init_d_string(256);
    FILE *f = full != nullptr ? qv_fopen_in(dir, base.c_str(), full, mode) : nullptr;
    const std::string name = full != nullptr && last_c_d_string(full) > 0 ? get_buff_d_string(full) : dir + ("/" + base);
    if (path != nullptr)
        *path = name;
    free_d_string(full);
    if (f == nullptr)
        K_BUILD_RAISE(function, "Unable to open %s.\n", name.c_str());
    return f;
}

// Copies the next lines of list (at most max, empty ones counted, not copied) to out, high
// byte first; the lines counted.
uint32_t copy_chunk(FILE *out, FILE *list, int32_t *byte_order, d_ustring *line, uint32_t max, bool *ok)
{
    uint32_t n = 0;
    while (n < max && d_ustring_fgets_strip(line, list, byte_order, 0)) {
        uint32_t length = line->length;
        if (length == 0 && feof(list))
            break;
        n++;
        while (length > 0 && (line->buff[length - 1] == '\n' || line->buff[length - 1] == '\r'))
            length--;
        for (uint32_t i = 0; i < length && *ok; i++)
            *ok = putunic_local(line->buff[i], out, 0) != 0xFFFF;
        if (length > 0 && *ok)
            *ok = putunic_local('\n', out, 0) != 0xFFFF;
    }
    return n;
}

// "form,dictionary form:label" in UTF-8 for each stem pair.
bool write_weights(FILE *out, FILE *stem_pairs, const char *label, d_ustring *line)
{
    int32_t byte_order = 0;
    char utf8[4];
    while (d_ustring_fgets(line, stem_pairs, &byte_order)) {
        const uint16_t *p = line->buff;
        const uint16_t *end = p + line->length;
        bool after_comma = false;
        for (; p < end && !(after_comma && *p == ' '); p++) {
            after_comma = after_comma || *p == ',';
            const int n = uni2utf8(utf8, *p);
            if (fwrite(utf8, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n))
                return false;
        }
        if (line->length > 0 && fprintf(out, ":%s\n", label) < 0)
            return false;
    }
    return !ferror(stem_pairs);
}

}  // namespace

const k_form_files K_VERB_FILES = {"vp.uni", "vp_tmp", "vp_stem_tmp", "korean.weights.vp", "VP", "vp_pt"};
const k_form_files K_ADJECTIVE_FILES = {"ap.uni", "adj_tmp", "adj_stem_tmp", "korean.weights.adj", "AD", "adj_pt"};

int build_form_chunks_k_mdic(const char *dir, const char *list, const char *endings, const k_form_files *names,
                             uint32_t chunk_lines, int32_t *counter, uint32_t *chunks, k_chunk_done done,
                             void *context)
{
    static const char function[] = "build_form_chunks_k_mdic";
    *chunks = 0;
    work_file in;
    in.file = fopen(list, "rb");
    if (in.file == nullptr) {
        K_BUILD_RAISE(function, "Unable to open %s.\n", list);
        return 0;
    }
    d_ustring *line = init_d_ustring(256);
    if (line == nullptr) {
        K_BUILD_RAISE(function, "Out of memory while reading %s\n", list);
        return 0;
    }
    const std::string coded = names->coded;
    // The code list grows chunk after chunk: one stream for the whole list.
    std::string code_path;
    work_file code;
    code.file = open_named(function, dir, coded + ".code", "wb", &code_path);
    int32_t byte_order = 0;
    int ok = code.file != nullptr;
    while (ok) {
        std::string path;
        work_file chunk;
        if ((chunk.file = open_named(function, dir, names->chunk, "w+b", &path)) == nullptr) {
            ok = 0;
            break;
        }
        bool written = true;
        const uint32_t n = copy_chunk(chunk.file, in.file, &byte_order, line, chunk_lines, &written);
        if (!written || ferror(in.file)) {
            K_BUILD_RAISE(function, written ? "Unable to read %s.\n" : "Unable to write %s.\n",
                          written ? list : path.c_str());
            ok = 0;
            break;
        }
        if (n == 0)
            break;
        if (ftell(chunk.file) == 0)
            continue;   // only empty lines
        rewind(chunk.file);
        const std::string number = std::to_string(*chunks);
        work_file ends, forms, pairs, weights, dcp;
        ok = (ends.file = fopen(endings, "rb")) != nullptr;
        if (!ok) {
            K_BUILD_RAISE(function, "Unable to open %s.\n", endings);
            break;
        }
        ok = (forms.file = open_named(function, dir, names->forms, "w+b", nullptr)) != nullptr &&
             (pairs.file = open_named(function, dir, names->stem_pairs, "w+b", nullptr)) != nullptr &&
             kor_combine_verb_part_file(forms.file, chunk.file, ends.file, pairs.file) != 0;
        ok = ok && (weights.file = open_named(function, dir, std::string(names->weights) + "." + number, "wb", &path));
        if (ok) {
            rewind(pairs.file);
            if (!write_weights(weights.file, pairs.file, names->label, line) || !weights.close()) {
                K_BUILD_RAISE(function, "Unable to write %s.\n", path.c_str());
                ok = 0;
            }
        }
        ok = ok && (dcp.file = open_named(function, dir, coded + ".dcp", "wb", &path)) != nullptr;
        if (ok) {
            rewind(pairs.file);
            ok = build_decompose_k_utkzo(dcp.file, code.file, pairs.file, counter);
            if (ok && (!dcp.close() || fflush(code.file) != 0)) {
                K_BUILD_RAISE(function, "Unable to write %s.\n", path.c_str());
                ok = 0;
            }
        }
        std::string dcp_path, sort_path;
        if (ok) {
            dcp_path = std::string(dir) + "/" + coded + ".dcp";
            sort_path = std::string(dir) + "/" + coded + ".sort";
            if (t_sort(dcp_path.c_str(), sort_path.c_str(), TSORT_MODE_BYTES, 0, 1, 10000000) == TSORT_FAILED) {
                K_BUILD_RAISE(function, "Unable to sort %s.\n", dcp_path.c_str());
                ok = 0;
            }
        }
        work_file sorted, uniq;
        ok = ok && (sorted.file = open_named(function, dir, coded + ".sort", "rb", nullptr)) != nullptr &&
             (uniq.file = open_named(function, dir, coded + ".uniq", "wb", &path)) != nullptr &&
             uniq_first_field_k_mdic(uniq.file, sorted.file) != 0;
        if (ok && !uniq.close()) {
            K_BUILD_RAISE(function, "Unable to write %s.\n", path.c_str());
            ok = 0;
        }
        if (ok && (!forms.close() || !pairs.close())) {
            K_BUILD_RAISE(function, "Unable to write %s.\n", names->forms);
            ok = 0;
        }
        ok = ok && (done == nullptr || done(context, *chunks, dir, names) != 0);
        if (ok)
            ++*chunks;
    }
    free_d_ustring(line);
    if (ok && !code.close()) {
        K_BUILD_RAISE(function, "Unable to write %s.\n", code_path.c_str());
        ok = 0;
    }
    return ok;
}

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
