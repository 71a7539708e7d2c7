// k_mdic_build: the Korean dictionary builder's steps over its intermediate files.
#include "qvcjk/korean/k_mdic_build.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/chinese/build_workdir.h"
#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_verb_forms.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/at_l13_union.h"
#include "qvfs/algo/at_l44_minimise.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "qvuni/utf_convert.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/lset.h"
#include "zade/tsort.h"

// Builds the Korean dictionary tokenizer in passes that hand their results on through files in a
// working directory. Verb and adjective lists are cut into chunks. Each chunk is combined with the
// endings, its forms are coded as numbered edits leading to the dictionary form, and merge_chunk
// unites its automata with the earlier ones. build_in joins these with the pattern and the label
// automata in one k_mdic, wraps it in a tokenizer, adds frequencies and stem codes and saves it.
// Steps reopen each other's files by name, so a written file has to be closed before the next step
// reads it.
#define K_BUILD_RAISE(function, ...)                                                                              \
    pup_throw_exception_format(QV_ERR_ERROR, "qvcjk/korean/k_mdic_build", __LINE__, (function), __VA_ARGS__)

namespace {

// Scratch of one code-number pass, released together.
struct decompose_scratch {
    // The two tables are made as a pair by create_jamo_to_byte_map; coding a word reads
    // jamo_to_byte.
    uint8_t *jamo_to_byte = nullptr;
    uint16_t *byte_to_jamo = nullptr;
    // Code string to code number, for one call of build_decompose_k_utkzo. The next chunk starts
    // with an empty table, so a code that comes back there gets a new number and one more line in
    // the code list.
    hash_string *codes = nullptr;
    d_ustring *line = nullptr;
    d_ustring *jamo = nullptr;
    d_string *form = nullptr;
    d_string *lemma = nullptr;
    d_string *code = nullptr;

    // Runs on each return of the pass, so the error exits there need no release of their own.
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
    // Emptied first, so that a failed decomposition leaves no code of an earlier word in out.
    clear_d_string(out);
    // Two stages: the syllables are split into jamo in the shared s.jamo, then each word's jamo
    // are turned into bytes in out. Form and lemma therefore need separate out strings but can
    // share s.jamo.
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
    // Forgets the stream before closing it, so the destructor cannot close it a second time. The
    // result matters after writing: buffered bytes may reach the disk only here, and a full disk
    // then shows up as a failed close. A null file counts as failure.
    bool close()
    {
        FILE *f = file;
        file = nullptr;
        return f != nullptr && p_fclose(f) == 0;
    }
};

// Opens base inside dir. On failure the error is raised here and null comes back, so callers test
// the result without raising again. A non-null path receives the name in both cases, for the
// caller's later messages.
FILE *open_named(const char *function, const char *dir, const std::string &base, const char *mode, std::string *path)
{
    d_string *full = init_d_string(256);
    FILE *f = full != nullptr ? qv_fopen_in(dir, base.c_str(), full, mode) : nullptr;
    // When the joined name is not available, dir/base is put together here so that the message
    // still names the file. The text is copied, which lets full be released before the message is
    // made.
    const std::string name = full != nullptr && last_c_d_string(full) > 0 ? get_buff_d_string(full) : dir + ("/" + base);
    if (path != nullptr)
        *path = name;
    free_d_string(full);
    if (f == nullptr)
        K_BUILD_RAISE(function, "Unable to open %s.\n", name.c_str());
    return f;
}

// Copies the next lines of list (at most max, empty ones counted, not copied) to out, high
// byte first; the lines counted. A line the buffer could not hold sets *no_memory.
uint32_t copy_chunk(FILE *out, FILE *list, int32_t *byte_order, d_ustring *line, uint32_t max, bool *ok,
                    bool *no_memory)
{
    // Counts empty lines too, since the caller takes a count of 0 as the end of the list; a chunk
    // of blank lines in the middle must not look like that end.
    uint32_t n = 0;
    while (n < max) {
        if (!d_ustring_fgets_strip(line, list, byte_order, 0)) {
            // The reader stops early, neither at the end nor in error, when a line cannot grow.
            *no_memory = !feof(list) && !ferror(list);
            break;
        }
        uint32_t length = line->length;
        // After a final line end the reader can deliver one more, empty line at the end of the
        // file. It is not a line of the list and is not counted.
        if (length == 0 && feof(list))
            break;
        n++;
        // The line end is cut whichever of "\n" and "\r\n" the list uses; the chunk then gets a
        // plain "\n" for each line that has text left.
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
    // Starts at 0 for each file, since stem_pairs is read here from its beginning; the caller
    // rewinds it first.
    int32_t byte_order = 0;
    // One 16-bit unit takes at most three bytes in UTF-8.
    char utf8[4];
    while (d_ustring_fgets(line, stem_pairs, &byte_order)) {
        const uint16_t *p = line->buff;
        const uint16_t *end = p + line->length;
        bool after_comma = false;
        // Copies up to the first space after the comma and drops the rest. With the label VP the
        // line "ab,cd xy" becomes "ab,cd:VP"; a space before the comma is copied like other text.
        for (; p < end && !(after_comma && *p == ' '); p++) {
            after_comma = after_comma || *p == ',';
            const int n = uni2utf8(utf8, *p);
            if (fwrite(utf8, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n))
                return false;
        }
        if (line->length > 0 && fprintf(out, ":%s\n", label) < 0)
            return false;
    }
    return feof(stem_pairs) && !ferror(stem_pairs);   // not at the end: a line could not grow
}

}  // namespace

// Names of the working files of one word class, of which some are bases that get a suffix later,
// such as ".code" or ".uniq". Both classes are built in the same directory, and attach_stems reads
// the code lists after both are done, so the verb and adjective names must stay different.
const k_form_files K_VERB_FILES = {"vp.uni", "vp_tmp", "vp_stem_tmp", "korean.weights.vp", "VP", "vp_pt",
                                   "vp", "vp_stem.fso"};
const k_form_files K_ADJECTIVE_FILES = {"ap.uni", "adj_tmp", "adj_stem_tmp", "korean.weights.adj", "AD", "adj_pt",
                                        "ap", "adj_stem.fso"};

// Runs the form steps for chunk_lines lines of the list at a time: combine with the endings, write
// the weights, code, sort, reduce, then call done. *chunks counts the chunks that went through;
// *counter goes on from chunk to chunk, so code numbers stay unique over the whole list. Returns 0
// at the first failure. An empty list gives 1 with *chunks at 0.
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
    // Kept outside the loop, because the list is one stream read over many chunks and the reader's
    // byte order has to carry over from one chunk to the next.
    int32_t byte_order = 0;
    int ok = code.file != nullptr;
    while (ok) {
        std::string path;
        work_file chunk;
        // "w+b" empties the file, so each chunk replaces the one before it under the same name.
        if ((chunk.file = open_named(function, dir, names->chunk, "w+b", &path)) == nullptr) {
            ok = 0;
            break;
        }
        bool written = true;
        bool no_memory = false;
        const uint32_t n = copy_chunk(chunk.file, in.file, &byte_order, line, chunk_lines, &written, &no_memory);
        if (no_memory) {
            K_BUILD_RAISE(function, "Out of memory while reading %s\n", list);
            ok = 0;
            break;
        }
        if (!written || ferror(in.file)) {
            K_BUILD_RAISE(function, written ? "Unable to read %s.\n" : "Unable to write %s.\n",
                          written ? list : path.c_str());
            ok = 0;
            break;
        }
        // The end of the list. With 2500 lines and chunks of 1000 the counts are 1000, 1000, 500
        // and then 0, which leaves the loop with ok still set.
        if (n == 0)
            break;
        // The chunk file is empty although lines were counted. *chunks is not raised, so the
        // numbers given to the weights files have no gap.
        if (ftell(chunk.file) == 0)
            continue;   // only empty lines
        // The chunk was just written through this stream; going back to the start lets the same
        // stream be read.
        rewind(chunk.file);
        // Of the files written per chunk only the weights carry the chunk number, so these stay
        // side by side while the others are overwritten.
        const std::string number = std::to_string(*chunks);
        work_file ends, forms, pairs, weights, dcp;
        // Opened anew for each chunk, because the endings are combined with every chunk and have
        // to be read from their start.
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
            // The stem pairs are read twice after being written, here for the weights and below
            // for the codes, and each reading needs its own rewind.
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
            // The sort opens the coded forms by name, so they must be completely on disk first.
            // The code list stays open for later chunks; flushing it makes a write error show in
            // the chunk that caused it.
            if (ok && (!dcp.close() || fflush(code.file) != 0)) {
                K_BUILD_RAISE(function, "Unable to write %s.\n", path.c_str());
                ok = 0;
            }
        }
        std::string dcp_path, sort_path;
        if (ok) {
            dcp_path = std::string(dir) + "/" + coded + ".dcp";
            sort_path = std::string(dir) + "/" + coded + ".sort";
            // Sorting brings the lines of one form together, which uniq_first_field_k_mdic relies
            // on: it compares a line only with the last one kept.
            if (t_sort(dcp_path.c_str(), sort_path.c_str(), TSORT_MODE_BYTES, 0, 1, 10000000) == TSORT_FAILED) {
                K_BUILD_RAISE(function, "Unable to sort %s.\n", dcp_path.c_str());
                ok = 0;
            }
        }
        work_file sorted, uniq;
        ok = ok && (sorted.file = open_named(function, dir, coded + ".sort", "rb", nullptr)) != nullptr &&
             (uniq.file = open_named(function, dir, coded + ".uniq", "wb", &path)) != nullptr &&
             uniq_first_field_k_mdic(uniq.file, sorted.file) != 0;
        // Closed before done runs, since merge_chunk opens the ".uniq" file by name.
        if (ok && !uniq.close()) {
            K_BUILD_RAISE(function, "Unable to write %s.\n", path.c_str());
            ok = 0;
        }
        // The same holds for the forms, which done reads again by name. The pairs are closed here
        // as well to learn whether their last bytes were written.
        if (ok && (!forms.close() || !pairs.close())) {
            K_BUILD_RAISE(function, "Unable to write %s.\n", names->forms);
            ok = 0;
        }
        // done may be null, and the chunk then counts as finished. It sees the number before the
        // increment, so the first chunk is 0; merge_chunk chooses its file names by that.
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

// Codes how to get from a form to its lemma: the number of bytes to drop from the form's end, then
// the bytes to append. Form "abcd" and lemma "abxy" share "ab", which gives "2xy"; equal strings
// give "0". Many pairs share one code, which keeps the code list short. Returns 0 when out could
// not grow.
int code_string_k_mdic(d_string *out, const char *form, uint64_t form_length, const char *lemma,
                       uint64_t lemma_length)
{
    // Length of the common prefix, bounded by the shorter string, so form_length - c below cannot
    // go under zero.
    uint64_t c = 0;
    while (c < form_length && c < lemma_length && form[c] == lemma[c])
        c++;
    char digits[24];
    const int nd = snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(form_length - c));
    clear_d_string(out);
    return memcpy_d_string(out, digits, static_cast<uint64_t>(nd)) && memcat_d_string(out, lemma + c, lemma_length - c)
               ? 1 : 0;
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
    // The tables are requested first and the strings tested afterwards, so one message covers each
    // allocation that failed.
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
        // The lemma ends at the first space or at the end of the line, the same cut that
        // write_weights makes.
        const uint16_t *lemma_end = comma + 1;
        while (lemma_end < end && *lemma_end != ' ')
            lemma_end++;
        if (!code_units(s, s.form, text, comma) || !code_units(s, s.lemma, comma + 1, lemma_end)) {
            K_BUILD_RAISE(function, "Out of memory while coding the Korean stem pairs\n");
            return 0;
        }
        // Points into s.form, which is not changed again until the next line is read, so it is
        // still valid when the coded form is written below.
        const char *f = get_buff_d_string(s.form);
        if (!code_string_k_mdic(s.code, f, last_c_d_string(s.form), get_buff_d_string(s.lemma),
                                last_c_d_string(s.lemma))) {
            K_BUILD_RAISE(function, "Out of memory while coding the Korean stem pairs\n");
            return 0;
        }
        const char *key = get_buff_d_string(s.code);
        // The code starts with a decimal number, at least "0", so an empty key means that the
        // coding went wrong.
        if (key[0] == '\0') {
            K_BUILD_RAISE(function, "empty info");
            return 0;
        }
        // QV_NONE stands for a code not yet in the table. Number and list line are made together
        // in this branch; raising the counter without writing a line would shift each later number
        // against the list.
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
    if (!feof(stem_pairs)) {   // the reader stopped at a line it could not hold
        K_BUILD_RAISE(function, "Out of memory while coding the Korean stem pairs\n");
        return 0;
    }
    return 1;
}

// Keeps the first line of each run whose text before the comma is equal, so a form with several
// codes keeps the one that sorts first. "ab,3", "ab,7", "abc,1" become "ab,3" and "abc,1". The
// input must be sorted, or equal keys that are apart both stay.
int uniq_first_field_k_mdic(FILE *out, FILE *sorted)
{
    d_string *previous = init_d_string(256);
    d_string *line = init_d_string(256);
    int ok = previous != nullptr && line != nullptr;
    // Until a line is kept, previous is empty and would match an empty key; this flag keeps such a
    // first line from being dropped.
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
        // Nothing after the last line end is not a line. A last line without a line end has text
        // and is still handled, and the loop then ends on c.
        if (!ok || (c == EOF && last_c_d_string(line) == 0))
            break;
        const char *text = get_buff_d_string(line);
        const char *comma = static_cast<const char *>(memchr(text, ',', last_c_d_string(line)));
        // Without a comma the whole line is the key.
        const uint64_t key = comma != nullptr ? static_cast<uint64_t>(comma - text) : last_c_d_string(line);
        // Lengths are compared first, so "ab" does not match the beginning of "abc", and memcmp
        // stays inside both strings.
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

// Reads lines "count,word" into a new set and table and puts them into the tokenizer's dictionary
// only when the whole file was read. A failure leaves the former frequencies in place. A path that
// is null or cannot be opened gives an empty list and the result 1.
int add_freq_k_u_tokenizer_o(u_tokenizer_o *tokenizer, const char *path)
{
    static const char function[] = "add_freq_k_u_tokenizer_o";
    // The record stays the tokenizer's; it is changed in place and not released here.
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
    // A null file skips the reading, and the empty set and table are installed at the end.
    FILE *file = ok && path != nullptr ? fopen(path, "rb") : nullptr;
    if (file != nullptr) {
        int32_t byte_order = 0;
        while (ok && d_ustring_fgets(line, file, &byte_order)) {
            if (line->length == 0)
                continue;   // the read after the last line end
            const uint16_t *p = line->buff;
            const uint16_t *end = p + line->length;
            // A count too large for the table stays at the largest one rather than wrapping.
            int64_t value = 0;
            // Clamped after each digit, so value * 10 stays far inside 64 bits. For "2147483650"
            // the first nine digits give 214748365; the tenth would give 2147483650, which becomes
            // 2147483647.
            for (; p < end && *p != ','; p++)
                value = std::clamp<int64_t>(value * 10 + *p - '0', INT32_MIN, INT32_MAX);
            if (p < end)
                p++;
            uint32_t n = 0;
            // The word is the text up to the next comma, stored one code unit per entry; what
            // follows that comma is ignored.
            for (; p < end && *p != ','; p++)
                ok = ok && set_at_dl_tab(key, n++, *p) != nullptr;
            // The end mark is written again for each line, because key is reused and may hold the
            // rest of a longer word behind it.
            ok = ok && set_at_dl_tab(key, n, static_cast<int32_t>(QV_END_OF_LIST)) != nullptr;
            if (!ok)
                break;
            // The set turns the word into an index, and the count is stored at that same index of
            // the table. The two belong together and have to be replaced together.
            const uint32_t id = in_add_lset(set, get_pointer_dl_tab(key));
            ok = id != QV_NONE && set_at_dl_tab(table, id, static_cast<int32_t>(value)) != nullptr;
            // One more than the largest index used, which covers the table whatever order the
            // indexes come in.
            if (ok && id + 1 > count)
                count = id + 1;
        }
        // Stopped before the end: a line the buffer could not hold, or a read error.
        const bool read_error = ferror(file) != 0;
        ok = ok && feof(file) && !read_error;
        p_fclose(file);
        // The flag was taken before the file was closed, as the stream cannot be asked afterwards.
        // A read error has a message of its own, apart from the memory error below.
        if (read_error) {
            free_d_ustring(line);
            free_dl_tab(key);
            free_lset(set);
            free_dl_tab(table);
            K_BUILD_RAISE(function, "Unable to read %s.\n", path);
            return 0;
        }
    }
    free_d_ustring(line);
    free_dl_tab(key);
    if (!ok) {
        free_lset(set);
        free_dl_tab(table);
        K_BUILD_RAISE(function, "Out of memory while reading the Korean frequency list\n");
        return 0;
    }
    // From here nothing can fail. The old set and table go first, then the new ones pass to the
    // record, which owns them from now on.
    free_lset(d->freq_set);
    free_dl_tab(d->freqs);
    d->freq_set = set;
    d->freqs = table;
    d->nb_freqs = count;
    return 1;
}

// ---------------------------------------------------------------------------------------
// The whole build.

namespace {

constexpr uint32_t kListBlock = 65536;        // lines per block of the list-automaton builders
constexpr uint32_t kPatternAlphabetRoom = 1000;
constexpr uint32_t kChunkLines = 1000;        // verb and adjective lines per chunk
constexpr int32_t kFileHeader = 106;
constexpr int32_t kAtL13FileType = 24;

const char kBuild[] = "build_korean_utkzo";

// An automaton released at the end of its scope unless taken.
struct held_fso {
    fso *f = nullptr;
    ~held_fso() { reset(nullptr); }
    // Releases the held automaton before storing g, so g must not be the one already held.
    void reset(fso *g)
    {
        if (f != nullptr)
            rm_fsobject(f);
        f = g;
    }
    // Hands the automaton to the caller, who has to release it; the destructor then finds nothing.
    fso *take()
    {
        fso *g = f;
        f = nullptr;
        return g;
    }
};

// Writes the work file base through write (the whole content); an error names the file.
template <class Write> bool write_work_file(const build_workdir &work, const std::string &base, Write write)
{
    std::string path;
    work_file out;
    if ((out.file = open_named(kBuild, get_buff_d_string(work.dir), base, "wb", &path)) == nullptr)
        return false;
    // The result is kept until the stream is closed: the close comes first in the test below, so
    // the file is closed also when write failed, and either failure gives the same message.
    const bool ok = write(out.file);
    if (!out.close() || !ok) {
        K_BUILD_RAISE(kBuild, "Unable to write %s.\n", path.c_str());
        return false;
    }
    return true;
}

// Header 106, 543, then the automaton.
bool save_work_fso(const build_workdir &work, const std::string &base, fso *f)
{
    return write_work_file(work, base, [f](FILE *file) { return save_fso_std(file, f) == 1; });
}

// Header 106, 24, then the automaton.
bool save_work_at_l13(const build_workdir &work, const std::string &base, const at_l13 *a)
{
    return write_work_file(work, base, [a](FILE *file) {
        return qv_write_int32_t(file, kFileHeader) == 1 && qv_write_int32_t(file, kAtL13FileType) == 1 &&
               write_at_l13(file, a) == 1;
    });
}

// f in the direct-access form; f is given back. Null when it could not be compiled.
fso *direct_access_of(fso *f)
{
    // f is released whether or not the compilation worked, so a caller must overwrite its own
    // pointer with the result and not release it again.
    mul_dir_4 *m = fso_to_mul_dir_4(f, 0);
    rm_fsobject(f);
    fso *g = m != nullptr ? mul_dir_4_to_fsobject(m) : nullptr;
    // m is released here when no automaton could be made around it; otherwise it belongs to the
    // returned object.
    if (g == nullptr && m != nullptr)
        rm_mul_dir_4(m, m->owner);
    return g;
}

// Step 1: the label sequences of the pattern list over a string alphabet, minimal, pruned
// and in the direct-access form, saved as pattern.fso.
fso *pattern_automaton(const build_workdir &work, const char *path)
{
    FILE *in = path != nullptr ? fopen(path, "rb") : nullptr;
    if (in == nullptr) {
        K_BUILD_RAISE(kBuild, "I can't open pattern file.\n");
        return nullptr;
    }
    // The labels of the pattern are strings, so the automaton works over an alphabet that numbers
    // them. The extra use taken below keeps the alphabet alive until this function drops it, even
    // when building the list automaton fails.
    alph_o *labels = new_alp_dic_d143_alph_o(kPatternAlphabetRoom);
    at_l44 *a = nullptr;
    if (labels != nullptr) {
        add_count_alph_o(labels);   // ours while building
        a = dicnc_at_l44(in, kListBlock, '/', ',', WORDLIST_PLAIN, labels);
    }
    p_fclose(in);
    fso *f = nullptr;
    if (a != nullptr) {
        // Minimised while still a plain list automaton, before it is wrapped. The wrapper takes
        // over a, which is why a is freed only when wrapping fails.
        gmnm_at_l44(a, 1, nullptr, nullptr, nullptr);
        if ((f = at_l44_to_fsobject(a)) == nullptr)
            free_at_l44(a);
    }
    if (labels != nullptr)
        rm_alph_o(labels, 0);
    held_fso pattern;
    if (f != nullptr) {
        // Pruning makes a new automaton, so f is released separately afterwards.
        pattern.reset(prune_fso(f, PRUNE_INTO_RESULT));
        rm_fsobject(f);
    }
    // Assigned directly and not through reset, because direct_access_of has already released the
    // old automaton and reset would release it again.
    if (pattern.f == nullptr || (pattern.f = direct_access_of(pattern.f)) == nullptr) {
        K_BUILD_RAISE(kBuild, "The pattern automaton of %s could not be built.\n", path);
        return nullptr;
    }
    return save_work_fso(work, "pattern.fso", pattern.f) ? pattern.take() : nullptr;
}

// Step 2 for one label: its word list's automaton (direct-access form, saved as
// "<label>.fso") and its lines appended to weights as "word,word:label".
fso *label_automaton(const build_workdir &work, const char *path, const char *label, FILE *weights,
                     const std::string &weights_path, d_ustring *line)
{
    work_file in;
    if ((in.file = fopen(path, "rb")) == nullptr) {
        K_BUILD_RAISE(kBuild, "Unable to open %s.\n", path);
        return nullptr;
    }
    held_fso words;
    // Here too the direct-access form replaces the held pointer by plain assignment in the test
    // below, as its source is already gone.
    words.reset(dicnum_unicode_fso(in.file, u',', kListBlock, WORDLIST_PLAIN));
    if (words.f == nullptr || (words.f = direct_access_of(words.f)) == nullptr) {
        K_BUILD_RAISE(kBuild, "The word automaton of %s could not be built.\n", path);
        return nullptr;
    }
    if (!save_work_fso(work, std::string(label) + ".fso", words.f))
        return nullptr;
    // The list is read twice: the first reading made the automaton, the second writes the weights.
    // The byte order starts again at 0 because this reading begins at the start of the file.
    rewind(in.file);
    int32_t byte_order = 0;
    std::string utf8;
    char bytes[4];
    bool ok = true;
    while (ok && d_ustring_fgets(line, in.file, &byte_order)) {
        uint32_t length = line->length;
        while (length > 0 && (line->buff[length - 1] == '\r' || line->buff[length - 1] == '\n'))
            length--;
        if (length == 0)
            continue;
        utf8.clear();
        // uni2utf8 fills bytes while the arguments are evaluated, so append already sees the
        // finished bytes.
        for (uint32_t i = 0; i < length; i++)
            utf8.append(bytes, static_cast<size_t>(uni2utf8(bytes, line->buff[i])));
        // The word stands on both sides, being its own dictionary form: "ab" under the label NN
        // gives "ab,ab:NN".
        ok = fprintf(weights, "%s,%s:%s\n", utf8.c_str(), utf8.c_str(), label) >= 0;
    }
    if (ferror(in.file)) {
        K_BUILD_RAISE(kBuild, "Unable to read %s.\n", path);
        return nullptr;
    }
    if (ok && !feof(in.file)) {   // the reader stopped at a line it could not hold
        K_BUILD_RAISE(kBuild, "Out of memory while reading %s\n", path);
        return nullptr;
    }
    // The weights stream is shared by all labels and stays open; flushing reports a write error at
    // the label that met it.
    if (!ok || fflush(weights) != 0) {
        K_BUILD_RAISE(kBuild, "Unable to write %s.\n", weights_path.c_str());
        return nullptr;
    }
    return words.take();
}

// The automata of one word class, merged chunk after chunk (steps 3b, 3g and 3h).
struct form_merge {
    // Borrowed; the working directory has to outlive the merge.
    const build_workdir *work;
    fso *forms = nullptr;       // every generated form so far
    at_l13 *coded = nullptr;    // every coded form with its code number + 1 as final type
    // Releases what was not handed on. build_word_class sets a member to null when it passes the
    // automaton to another owner.
    ~form_merge()
    {
        if (forms != nullptr)
            rm_fsobject(forms);
        free_at_l13(coded);
    }
};

// The first chunk's automata are the merged ones; a later chunk's are united with them.
int merge_chunk(void *context, uint32_t chunk, const char *dir, const k_form_files *names)
{
    // Called through the done pointer of build_form_chunks_k_mdic, after the chunk's forms and
    // ".uniq" file have been closed. Returns 0 on failure, which stops the remaining chunks.
    auto *m = static_cast<form_merge *>(context);
    const std::string automaton = names->automaton;
    const std::string coded = names->coded;
    std::string path;
    held_fso forms;
    {
        work_file in;
        if ((in.file = open_named(kBuild, dir, names->forms, "rb", &path)) == nullptr)
            return 0;
        forms.reset(dicnum_unicode_fso(in.file, u',', kListBlock, WORDLIST_PLAIN));
    }
    if (forms.f == nullptr) {
        K_BUILD_RAISE(kBuild, "The form automaton of %s could not be built.\n", path.c_str());
        return 0;
    }
    // Chunk 0 is saved under the final name, since it is the whole result so far. Later chunks go
    // to "_tmp" files, and the united automata then overwrite the final ones.
    if (!save_work_fso(*m->work, automaton + (chunk == 0 ? ".fso" : "_tmp.fso"), forms.f))
        return 0;
    at_l13 *codes = nullptr;
    {
        work_file in;
        if ((in.file = open_named(kBuild, dir, coded + ".uniq", "rb", &path)) == nullptr)
            return 0;
        codes = dicnum_aut(in.file, ',', kListBlock, DICT_WORD_NUMBER);
    }
    if (codes == nullptr) {
        K_BUILD_RAISE(kBuild, "The coded-form automaton of %s could not be built.\n", path.c_str());
        return 0;
    }
    if (!save_work_at_l13(*m->work, coded + (chunk == 0 ? ".at" : "_tmp.at"), codes)) {
        free_at_l13(codes);
        return 0;
    }
    // True for the first chunk alone: both automata pass to m and no union is made.
    if (m->forms == nullptr) {
        m->forms = forms.take();
        m->coded = codes;
        return 1;
    }
    // Forms of two chunks may meet: the union is made deterministic and minimal again.
    held_fso merged;
    merged.reset(union_fso(m->forms, forms.f));
    if (merged.f != nullptr) {
        held_fso det;
        // Determinising, minimising and pruning each need the result of the step before. The union
        // in merged is released when the pruned automaton replaces it, and det at the end of this
        // block.
        det.reset(det_fsobject(nullptr, merged.f, 0));
        if (det.f != nullptr) {
            gmnm_fso(det.f, 1, nullptr, nullptr, nullptr);
            merged.reset(prune_fso(det.f, PRUNE_INTO_RESULT));
        } else {
            merged.reset(nullptr);
        }
    }
    // Where two chunks code one form alike, the earlier chunk's number stands.
    at_l13 *united = union_l13(m->coded, codes);
    free_at_l13(codes);
    // Both unions must exist before m gives up its former pair. On failure m still holds that
    // pair, and its destructor releases it.
    if (merged.f == nullptr || united == nullptr) {
        free_at_l13(united);
        K_BUILD_RAISE(kBuild, "Out of memory while merging the %s forms\n", names->label);
        return 0;
    }
    // The replaced automata are released only now, since both unions were read from them.
    rm_fsobject(m->forms);
    m->forms = merged.take();
    free_at_l13(m->coded);
    m->coded = united;
    return save_work_fso(*m->work, automaton + ".fso", m->forms) && save_work_at_l13(*m->work, coded + ".at", m->coded)
               ? 1 : 0;
}

// The automata of one word class after its last chunk (step 4): the forms in the
// direct-access form, the coded forms in topological order and the compact form. Both null
// for an empty list.
struct word_class {
    fso *forms = nullptr;
    fso *stems = nullptr;
    ~word_class()
    {
        if (forms != nullptr)
            rm_fsobject(forms);
        if (stems != nullptr)
            rm_fsobject(stems);
    }
};

// Runs all chunks of one list through merge_chunk, then brings the two merged automata into the
// forms used at run time. *out gets them as they are made, so after a failure its destructor
// releases what is there. A list without usable lines gives true and leaves both null.
bool build_word_class(word_class *out, const build_workdir &work, const char *list, const char *endings,
                      const k_form_files *names, uint32_t chunk_lines, int32_t *counter)
{
    form_merge m;
    m.work = &work;
    uint32_t chunks = 0;
    if (build_form_chunks_k_mdic(get_buff_d_string(work.dir), list, endings, names, chunk_lines, counter, &chunks,
                                 merge_chunk, &m) == 0)
        return false;
    if (m.forms == nullptr)
        return true;
    // m.forms is given up by this call even when it fails, so it is set to null on both ways out;
    // otherwise the destructor of m would release it again.
    if ((out->forms = direct_access_of(m.forms)) == nullptr) {
        m.forms = nullptr;
        K_BUILD_RAISE(kBuild, "The %s form automaton could not be compiled.\n", names->label);
        return false;
    }
    m.forms = nullptr;
    if (!save_work_fso(work, std::string(names->automaton) + ".fso", out->forms))
        return false;
    fso *coded = at_l13_to_fsobject(m.coded);
    if (coded == nullptr) {
        K_BUILD_RAISE(kBuild, "Out of memory while compiling the %s stems\n", names->label);
        return false;
    }
    // The wrapper now owns the list automaton. Had the wrapping failed, m would still hold it and
    // release it.
    m.coded = nullptr;
    int acyclic = 0;
    // The states are put in topological order before the compact form is built from them. Each
    // source is released as soon as the next form exists or has failed.
    fso *ordered = reorder_topo_sort_fso(nullptr, coded, &acyclic);
    rm_fsobject(coded);
    mul_hf *compact = ordered != nullptr ? fso_to_mul_hf(ordered) : nullptr;
    if (ordered != nullptr)
        rm_fsobject(ordered);
    // The compact automaton passes to the wrapper on success and is released here otherwise.
    if (compact == nullptr || (out->stems = mul_hf_to_fsobject(compact)) == nullptr) {
        if (compact != nullptr)
            rm_mul_hf(compact, compact->owner);
        K_BUILD_RAISE(kBuild, "The %s stem automaton could not be compiled.\n", names->label);
        return false;
    }
    return save_work_fso(work, names->stems, out->stems);
}

// Step 8 for one word class: the code list read back (line v at offsets[v], each line
// ended by a 0 byte, offset 0 the empty code) beside the stem automaton.
bool attach_stems(k_stem_dic *stems, fso *&dic, const build_workdir &work, const k_form_files *names)
{
    // The class had an empty list; the record then simply has no stems of this kind.
    if (dic == nullptr)
        return true;
    std::string path;
    work_file in;
    if ((in.file = open_named(kBuild, get_buff_d_string(work.dir), std::string(names->coded) + ".code", "rb",
                              &path)) == nullptr)
        return false;
    // Entry 0 is the empty code, so code number v, counted from 1, finds line v of the list at
    // offsets[v]. The file lines "2xy" and "0" give offsets 0, 1, 5, three codes and seven bytes
    // in total.
    std::string codes(1, '\0');
    std::vector<int32_t> offsets{0};
    bool line_open = false;
    for (int c; (c = getc(in.file)) != EOF;) {
        // The offset is noted at the first byte of a line, so a final line end does not start one
        // more, empty entry.
        if (!line_open) {
            offsets.push_back(static_cast<int32_t>(codes.size()));
            line_open = true;
        }
        if (c == '\n') {
            codes.push_back('\0');
            line_open = false;
        } else {
            codes.push_back(static_cast<char>(c));
        }
    }
    // A last line without a line end still gets its 0 byte.
    if (line_open)
        codes.push_back('\0');
    // Offsets are signed 32-bit numbers, so a longer text could not be addressed and is refused
    // before anything reaches the record.
    if (ferror(in.file) || codes.size() > INT32_MAX) {
        K_BUILD_RAISE(kBuild, "Unable to read %s.\n", path.c_str());
        return false;
    }
    stems->offsets = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * offsets.size()));
    stems->codes = static_cast<char *>(qv_alloc(codes.size()));
    if (stems->offsets == nullptr || stems->codes == nullptr) {
        // Both pointers go back to null, so the record never holds just one of the two arrays.
        qv_free(stems->offsets);
        qv_free(stems->codes);
        stems->offsets = nullptr;
        stems->codes = nullptr;
        return false;
    }
    memcpy(stems->offsets, offsets.data(), sizeof(int32_t) * offsets.size());
    memcpy(stems->codes, codes.data(), codes.size());
    stems->nb_codes = static_cast<uint32_t>(offsets.size());
    stems->nb_code_bytes = static_cast<uint32_t>(codes.size());
    // The record's use is the automaton's only one.
    stems->dic = dic;
    dic->count++;
    // dic refers to the caller's pointer; setting it to null completes the handover and keeps the
    // word_class destructor away. On an earlier failure the caller still owns the automaton.
    dic = nullptr;
    return true;
}

// A label names a file of the working directory: it stays inside it.
bool label_names_a_file(const char *label)
{
    // label_automaton saves to the label with ".fso" added, so a label such as "a/b" would lead
    // into another directory. An empty label is refused too.
    return label[0] != 0 && strchr(label, '/') == nullptr && strcmp(label, ".") != 0 && strcmp(label, "..") != 0;
}

// The whole build in a working directory that is already open: pattern, labels, verbs, adjectives,
// record, tokenizer, frequencies, stems, output. Each automaton has one holder at a time and
// passes from the local holders to the record, then with the record to the tokenizer, so an early
// return releases exactly what is still held locally.
int build_in(const build_workdir &work, const char *output, const d_strings *word_lists, const d_strings *label_names,
             uint32_t n, const char *verbs, const char *verb_endings, const char *adjectives,
             const char *adjective_endings, const char *pattern_path, const char *frequencies, const char *latin,
             uint32_t chunk_lines)
{
    held_fso pattern;
    if ((pattern.f = pattern_automaton(work, pattern_path)) == nullptr)
        return 0;

    std::vector<fso *> automata;
    std::vector<std::string> names;
    // Releases the automata still in the list on an early return. Null entries are normal: a
    // failed label, an empty word class, or automata that the record has taken over.
    struct release_all {
        std::vector<fso *> &list;
        ~release_all()
        {
            for (fso *f : list)
                if (f != nullptr)
                    rm_fsobject(f);
        }
    } release{automata};
    {
        // This block ends the life of the weights stream and the line buffer before the verb and
        // adjective lists are begun.
        std::string weights_path;
        work_file weights;
        if ((weights.file = open_named(kBuild, get_buff_d_string(work.dir), "korean.weights", "wb", &weights_path)) ==
            nullptr)
            return 0;
        d_ustring *line = init_d_ustring(256);
        if (line == nullptr)
            return 0;
        bool ok = true;
        for (uint32_t k = 0; ok && k < n; k++) {
            const char *label = get_at_d_strings(nullptr, label_names, k);
            if (!label_names_a_file(label)) {
                K_BUILD_RAISE(kBuild, "The label \"%s\" cannot name a file.\n", label);
                ok = false;
                break;
            }
            fso *f = label_automaton(work, get_at_d_strings(nullptr, word_lists, k), label, weights.file, weights_path,
                                     line);
            ok = f != nullptr;
            // Stored even when null, so automata and names keep the same length and the same index
            // means the same label.
            automata.push_back(f);
            names.emplace_back(label);
        }
        free_d_ustring(line);
        if (!ok)
            return 0;
        if (!weights.close()) {
            K_BUILD_RAISE(kBuild, "Unable to write %s.\n", weights_path.c_str());
            return 0;
        }
    }

    word_class verb_class, adjective_class;
    // Each class numbers its codes from 1 on its own, matching its own code list.
    int32_t verb_counter = 0;
    int32_t adjective_counter = 0;
    if (!build_word_class(&verb_class, work, verbs, verb_endings, &K_VERB_FILES, chunk_lines, &verb_counter) ||
        !build_word_class(&adjective_class, work, adjectives, adjective_endings, &K_ADJECTIVE_FILES, chunk_lines,
                          &adjective_counter))
        return 0;

    // Step 6: the label automata, then the verb and adjective forms.
    automata.push_back(verb_class.forms);
    verb_class.forms = nullptr;
    automata.push_back(adjective_class.forms);
    adjective_class.forms = nullptr;
    names.emplace_back(K_VERB_FILES.label);
    names.emplace_back(K_ADJECTIVE_FILES.label);
    // The pointers lead into the strings of names, so names must be complete before this and must
    // not grow until build_k_mdic has returned.
    std::vector<const char *> name_list;
    for (const std::string &name : names)
        name_list.push_back(name.c_str());
    k_mdic *d = build_k_mdic(static_cast<uint32_t>(automata.size()), automata.data(), name_list.data(), pattern.f);
    if (d == nullptr)
        return 0;
    // The record's uses are the automata's only ones now.
    for (fso *&f : automata)
        f = nullptr;
    // The pattern belongs to the record now; the returned pointer is dropped on purpose.
    pattern.take();
    // The Latin tokenizer is optional: a null or empty path leaves it out, but a path that is
    // given and cannot be loaded ends the build.
    if (latin != nullptr && latin[0] != 0) {
        if ((d->latin_tkzo = load_tokenizer_o(latin)) == nullptr) {
            K_BUILD_RAISE(kBuild, "Unable to open %s.\n", latin);
            rm_k_mdic(d);
            return 0;
        }
        // Registers the record's own use of the tokenizer it now points to.
        take_shared_use(d->latin_tkzo->count);
    }
    // Written before frequencies and stems are attached, so this working file shows the record
    // without them.
    if (!write_work_file(work, "korean.kmd", [d](FILE *file) { return save_k_mdic(file, d) == 1; })) {
        rm_k_mdic(d);
        return 0;
    }

    // Step 7.
    u_tokenizer_o *tokenizer = spkmdic_to_u_tokenizer_o(d);
    if (tokenizer == nullptr) {
        rm_k_mdic(d);
        return 0;
    }
    int ok = 1;
    if (frequencies != nullptr && frequencies[0] != 0) {
        // A list named but not there is an error here, not the empty list it is to the loader.
        FILE *probe = fopen(frequencies, "rb");
        if (probe == nullptr) {
            K_BUILD_RAISE(kBuild, "Unable to open %s.\n", frequencies);
            ok = 0;
        } else {
            p_fclose(probe);
            ok = add_freq_k_u_tokenizer_o(tokenizer, frequencies);
        }
    }

    // Step 8: the lemmatisation reads the coded forms through the jamo tables.
    if (ok && (verb_class.stems != nullptr || adjective_class.stems != nullptr)) {
        // Tables already in the record are kept. Without any stems this step is skipped and no
        // tables are made for it.
        ok = d->jamo_to_byte != nullptr || create_jamo_to_byte_map(&d->jamo_to_byte, &d->byte_to_jamo);
        ok = ok && attach_stems(&d->verbs, verb_class.stems, work, &K_VERB_FILES) &&
             attach_stems(&d->adjectives, adjective_class.stems, work, &K_ADJECTIVE_FILES);
    }
    // Step 9.
    ok = ok && save_u_tokenizer_o(output, tokenizer);
    // Released after a failure as well as after saving; d and what was attached to it go with the
    // tokenizer. Stems that were not attached are released by their word_class.
    rm_u_tokenizer_o(tokenizer, tokenizer->owner);
    return ok;
}

}  // namespace

// Checks the arguments and opens the working directory around build_in. Label i belongs to word
// list i for i below n; longer lists are accepted and the rest ignored. With n at 0 both lists may
// be null. A chunk size of 0 is taken as 1, since copy_chunk would otherwise count 0 lines and a
// full list would pass for an empty one.
int build_korean_utkzo_in_chunks(const char *output, const d_strings *word_lists, const d_strings *label_names,
                                 uint32_t n, const char *verbs, const char *verb_endings, const char *adjectives,
                                 const char *adjective_endings, const char *pattern, const char *frequencies,
                                 const char *latin, const char *work_dir, uint32_t chunk_lines)
{
    if (QV_FAILED(output != nullptr && verbs != nullptr && verb_endings != nullptr && adjectives != nullptr &&
                  adjective_endings != nullptr))
        return 0;
    if (n > 0 && (word_lists == nullptr || label_names == nullptr || get_nb_strings_d_strings(word_lists) < n ||
                  get_nb_strings_d_strings(label_names) < n)) {
        K_BUILD_RAISE(kBuild, "Fewer word lists or labels than %u\n", n);
        return 0;
    }
    build_workdir work;
    if (open_build_workdir(&work, work_dir) == 0)
        return 0;
    const int ok = build_in(work, output, word_lists, label_names, n, verbs, verb_endings, adjectives,
                            adjective_endings, pattern, frequencies, latin, chunk_lines > 0 ? chunk_lines : 1);
    // Closed whether the build worked or not, and only after build_in has returned, when its
    // streams into the directory are closed.
    close_build_workdir(&work);
    return ok;
}

// The same build with the default chunk size of 1000 lines.
int build_korean_utkzo(const char *output, const d_strings *word_lists, const d_strings *label_names, uint32_t n,
                       const char *verbs, const char *verb_endings, const char *adjectives,
                       const char *adjective_endings, const char *pattern, const char *frequencies,
                       const char *latin, const char *work_dir)
{
    return build_korean_utkzo_in_chunks(output, word_lists, label_names, n, verbs, verb_endings, adjectives,
                                        adjective_endings, pattern, frequencies, latin, work_dir, kChunkLines);
}
