// k_mdic_tools: the segment counter, the Chinese-kind wrapper and the conjugation-part
// reader of the Korean dictionary builder.
#include "qvcjk/korean/k_mdic_tools.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/chinese_tokenizer/tkzo_wrap.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/cjk_code_tab.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvuni/u_tokenizer.h"
#include "zade/lset.h"

// Macros rather than functions, so that __LINE__ and __func__ name the place that raises. The
// second one fixes the code to QV_ERR_ERROR and reports under another module name.
#define K_TOOLS_RAISE(code, ...)                                                                                  \
    pup_throw_exception_format((code), "qvcjk/korean/k_mdic_tools", __LINE__, __func__, __VA_ARGS__)
#define K_CONJ_RAISE(...) pup_throw_exception_format(QV_ERR_ERROR, "qvcjk/k_tools/k_tools", __LINE__, __func__, __VA_ARGS__)

namespace {

const char kUnableToOpen[] = "Unable to open %s.\n";
const char kConjUnableToOpen[] = "Unable to open %s.";
const char kVerbParticle[] = "VERB_PARTICLE=";

// Reads the next line of the stream into line (LF dropped); false at the end.
bool next_line(FILE *file, std::string &line)
{
    line.clear();
    int c;
    // c is an int so that a 0xFF byte in the text is not taken for EOF.
    while ((c = getc(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    // An empty line still counts as a line, and so does a last line without LF. "a\n" gives one
    // line, not a second empty one.
    return c != EOF || !line.empty();
}

void drop_cr(std::string &line)
{
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
}

// Counts the keys of one token's analyses, each key once. false when memory ran out.
bool count_token(k_freq_counter *c, utoken *token)
{
    // Fills positions with all analyses of the token, one after the other. The labels are filled
    // too but not read here.
    const uint32_t analyses = analyze_korean_token_utkzo(c->positions, c->labels, token, c->tokenizer);
    if (analyses == 0)
        return true;
    clear_lset(c->token_keys);
    const uint16_t *units = get_buff_d_ustring(token->text);
    const int64_t length = last_c_d_ustring(token->text);
    const int32_t *p = get_pointer_dl_tab(c->positions);
    const uint32_t size = c->positions->size;
    int32_t *key = get_pointer_dl_tab(c->key);
    // Per analysis: the segment starts, the token length, then the end value.
    uint32_t i = 0;
    // With a token of 4 units and the positions 0 2 4 END 0 4 END, the first analysis gives the
    // segments [0,2) and [2,4), and the inner loop stops at i = 2 because the next value is END.
    // Adding 2 puts i at 4, the first start of the second analysis, which gives [0,4).
    for (uint32_t a = 0; a < analyses && i < size; a++) {
        for (; i + 1 < size && p[i + 1] != static_cast<int32_t>(QV_END_OF_LIST); i++) {
            const int64_t start = p[i];
            const int64_t end = p[i + 1];
            // A pair that is negative, empty, reversed or past the token's text is passed over, so
            // the copy below reads inside units only.
            if (start < 0 || end <= start || end > length)
                continue;
            // Longer segments are cut, so those that agree in their first K_FREQ_KEY_UNITS units
            // share one key and one count.
            const uint32_t n = end - start < K_FREQ_KEY_UNITS ? static_cast<uint32_t>(end - start) : K_FREQ_KEY_UNITS;
            for (uint32_t k = 0; k < n; k++)
                key[k] = units[start + k];
            key[n] = static_cast<int32_t>(QV_END_OF_LIST);
            // The size before the insertion tells a new key from a known one. With 3 keys held, a
            // returned 1 is a repeat, while a new key gets 3, which is not below known. QV_NONE
            // has to be tested before that comparison.
            const uint32_t known = nb_elts_lset(c->token_keys);
            const uint32_t mine = in_add_lset(c->token_keys, key);
            if (mine == QV_NONE)
                return false;
            if (mine < known)
                continue;   // this token has counted the key already
            // The id in keys is also the index in counts, so the two must grow together. The sum
            // relies on a key without a count yet reading as 0.
            const uint32_t id = in_add_lset(c->keys, key);
            if (id == QV_NONE || set_at_dl_tab(c->counts, id, get_at_dl_tab(c->counts, id) + 1) == nullptr)
                return false;
        }
        i += 2;   // past the token length and the end value
    }
    return true;
}

// The tokenizer and the converter end a text early when memory runs out, without saying so:
// a refused allocation on the way makes the line fail, so a short count is never a success.
bool count_line(k_freq_counter *c, const char *bytes, uint64_t length)
{
    const uint64_t refused = qv_refused_allocations();
    if (length == 0 || touni_chmap(c->text, bytes, length, c->encoding, c->map) == 0)
        return qv_refused_allocations() == refused;   // nothing to cut, or a line the map cannot convert
    const uint16_t *text = get_buff_d_ustring(c->text);
    // The one token object of the counter is reused for each step, and count_token leaves c->text
    // alone, so the text pointer stays good through the loop.
    for (utoken *t = first_token_u_tokenizer_o(c->tokenizer, c->token, text); t != nullptr;
         t = next_token_u_tokenizer_o(c->tokenizer, c->token, text))
        if (!count_token(c, t))
            return false;
    return qv_refused_allocations() == refused;
}

// Appends one UTF-16 unit, high byte first whatever the machine's byte order: 0xAC00 becomes AC
// 00.
void append16(std::string &out, uint16_t unit)
{
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
}

// Reads the code table, which must be there even though nothing looks into it yet.
bool check_code_table(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        K_CONJ_RAISE(kConjUnableToOpen, path != nullptr ? path : "(null)");
        return false;
    }
    // The table is read only to prove that it can be read, then released. When reading fails,
    // nothing is raised here and the caller just gets false.
    ksc_tab *table = read_ksc_tab(file);
    p_fclose(file);
    if (table == nullptr)
        return false;
    rm_ksc_tab(table);
    return true;
}

// The conjugation-part table at path: its format is not defined, so only an empty one reads.
bool read_conj_parts(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        K_CONJ_RAISE(kConjUnableToOpen, path);
        return false;
    }
    const bool empty = getc(file) == EOF;
    p_fclose(file);
    if (!empty)
        K_CONJ_RAISE("infinite loop!\n");
    return empty;
}

}  // namespace

// The tokenizer and the map are borrowed: they must outlive the counter, which never frees them. A
// null tokenizer leaves no token, so the result is null.
k_freq_counter *init_k_freq_counter(u_tokenizer_o *tokenizer, const chmap *map, int32_t encoding, uint32_t room)
{
    // Zeroed memory lets rm_k_freq_counter run on a half-built counter, since what was not reached
    // is still null.
    k_freq_counter *c = static_cast<k_freq_counter *>(qv_alloc0(sizeof(k_freq_counter)));
    if (c == nullptr)
        return nullptr;
    c->tokenizer = tokenizer;
    c->map = map;
    c->encoding = encoding;
    const uint32_t first = room > 0 ? room : 1;
    c->keys = init_lset(first, first * 4);
    c->counts = init_dl_tab(first);
    c->token_keys = init_lset(K_FREQ_TOKEN_ROOM, K_FREQ_TOKEN_ROOM * 4);
    c->token = tokenizer != nullptr ? get_token_u_tokenizer_o(tokenizer) : nullptr;
    c->text = init_d_ustring(256);
    c->labels = init_d_ustring(64);
    c->positions = init_dl_tab(64);
    c->key = init_dl_tab(K_FREQ_KEY_UNITS + 1);   // never grows: a key is cut to its first units
    if (c->keys == nullptr || c->counts == nullptr || c->token_keys == nullptr || c->token == nullptr ||
        c->text == nullptr || c->labels == nullptr || c->positions == nullptr || c->key == nullptr) {
        rm_k_freq_counter(c);
        return nullptr;
    }
    return c;
}

void rm_k_freq_counter(k_freq_counter *counter)
{
    if (counter == nullptr)
        return;
    // The token goes back through its tokenizer, so the counter must be removed before the
    // tokenizer is. The test also keeps the owner from being read through a null token after a
    // failed init.
    if (counter->token != nullptr)
        rm_token_u_tokenizer_o(counter->tokenizer, counter->token, counter->token->owner);
    free_lset(counter->keys);
    free_dl_tab(counter->counts);
    free_lset(counter->token_keys);
    free_d_ustring(counter->text);
    free_d_ustring(counter->labels);
    free_dl_tab(counter->positions);
    free_dl_tab(counter->key);
    qv_free(counter);
}

// Counts add to those already held. After a failure the tokens counted before it stay in, so the
// counter then holds a partial result.
int count_text_k_freq_counter(k_freq_counter *counter, const char *bytes, uint64_t length)
{
    if (counter == nullptr || bytes == nullptr)
        return 0;
    uint64_t start = 0;
    while (start < length) {
        // "ab\ncd" gives the lines [0,2) and [3,5): the LF belongs to neither, and the last line
        // ends at length when no LF follows.
        const void *lf = memchr(bytes + start, '\n', length - start);
        const uint64_t end = lf != nullptr ? static_cast<uint64_t>(static_cast<const char *>(lf) - bytes) : length;
        if (!count_line(counter, bytes + start, end - start))
            return 0;
        start = end + 1;
    }
    return 1;
}

// Reads from the stream's current position to its end and leaves closing to the caller.
int count_file_k_freq_counter(k_freq_counter *counter, FILE *file)
{
    if (counter == nullptr || file == nullptr)
        return 0;
    std::string line;
    while (next_line(file, line))
        if (!count_line(counter, line.data(), line.size()))
            return 0;
    return 1;
}

uint32_t nb_keys_k_freq_counter(const k_freq_counter *counter)
{
    return counter != nullptr ? nb_elts_lset(counter->keys) : 0;
}

// The key ends at its first zero unit and is compared whole. One longer than K_FREQ_KEY_UNITS
// gives 0, because stored keys are cut to that length.
int32_t count_of_k_freq_counter(const k_freq_counter *counter, const uint16_t *key)
{
    if (counter == nullptr || key == nullptr)
        return 0;
    std::vector<int32_t> sequence;
    for (const uint16_t *u = key; *u != 0; u++)
        sequence.push_back(*u);
    sequence.push_back(static_cast<int32_t>(QV_END_OF_LIST));
    const uint32_t id = in_lset(counter->keys, sequence.data());
    return id != QV_NONE ? get_at_dl_tab(counter->counts, id) : 0;
}

// Lines come out in the order the keys were first met, with no byte order mark. The key AC00
// counted 12 times is written as 00 31 00 32 00 2C AC 00 00 2C 00 0A.
int write_k_freq_counter(FILE *file, const k_freq_counter *counter)
{
    if (file == nullptr || counter == nullptr)
        return 0;
    std::string line;
    char number[16];
    const uint32_t n = nb_elts_lset(counter->keys);
    for (uint32_t id = 0; id < n; id++) {
        line.clear();
        snprintf(number, sizeof number, "%d,", get_at_dl_tab(counter->counts, id));
        for (const char *d = number; *d != '\0'; d++)
            append16(line, static_cast<uint8_t>(*d));
        for (const int32_t *u = elt_lset(counter->keys, id); *u != static_cast<int32_t>(QV_END_OF_LIST); u++)
            append16(line, static_cast<uint16_t>(*u));
        append16(line, ',');
        append16(line, '\n');
        if (fwrite(line.data(), 1, line.size(), file) != line.size())
            return 0;
    }
    // Flushing brings out write errors still hidden in the stream's buffer.
    return fflush(file) == 0 ? 1 : 0;
}

int build_k_mdic_freq(const char *list_path, const chmap *map, u_tokenizer_o *tokenizer, int32_t encoding,
                      const char *work_dir, FILE *console)
{
    if (work_dir == nullptr || work_dir[0] == '\0') {
        K_TOOLS_RAISE(QV_ERR_ERROR, "No work directory for freq.txt\n");
        return 0;
    }
    FILE *list = list_path != nullptr ? fopen(list_path, "rb") : nullptr;
    if (list == nullptr) {
        K_TOOLS_RAISE(QV_ERR_ERROR, kUnableToOpen, list_path != nullptr ? list_path : "(null)");
        return 0;
    }
    k_freq_counter *counter = init_k_freq_counter(tokenizer, map, encoding, K_FREQ_CORPUS_ROOM);
    bool ok = counter != nullptr;
    std::string path;
    for (int32_t ordinal = 0; ok && next_line(list, path);) {
        drop_cr(path);
        if (path.empty())
            continue;
        // Progress is shown at 0, 10, 20 and so on. Blank lines do not advance the number, but
        // files that fail to open do.
        if (console != nullptr && ordinal % 10 == 0)
            fprintf(console, "%d\n", ordinal);
        ordinal++;
        FILE *corpus = fopen(path.c_str(), "rb");
        // A corpus file that cannot be opened costs only a warning and the rest is still counted,
        // whereas a counting failure ends the loop.
        if (corpus == nullptr) {
            K_TOOLS_RAISE(QV_ERR_WARNING, "Unable to open [%s]\n", path.c_str());
            continue;
        }
        ok = count_file_k_freq_counter(counter, corpus) != 0;
        p_fclose(corpus);
    }
    p_fclose(list);
    // With no key counted, no list is written, one already in the directory stays as it was, and
    // the result is still 1.
    if (ok && nb_keys_k_freq_counter(counter) > 0) {
        d_string *full = init_d_string(256);
        FILE *out = full != nullptr ? qv_fopen_in(work_dir, K_FREQ_FILE_NAME, full, "wb") : nullptr;
        if (out == nullptr) {
            if (full != nullptr)
                K_TOOLS_RAISE(QV_ERR_ERROR, kUnableToOpen, get_buff_d_string(full));
            ok = false;
        } else {
            const bool written = write_k_freq_counter(out, counter) != 0;
            // The file's kind must be asked before the close, as the descriptor is gone
            // afterwards.
            struct stat status {};
            const bool regular = fstat(fileno(out), &status) == 0 && S_ISREG(status.st_mode);
            // The close comes first in the condition so that it runs even when the write has
            // failed.
            if (p_fclose(out) != 0 || !written) {
                // A cut list would load as a shorter one: leave none (but never remove a device).
                if (regular)
                    remove(get_buff_d_string(full));
                K_TOOLS_RAISE(QV_ERR_ERROR, "%s: write error\n", get_buff_d_string(full));
                ok = false;
            }
        }
        free_d_string(full);
    }
    rm_k_freq_counter(counter);
    return ok ? 1 : 0;
}

// The map is needed only while the wrapper file is written, and is released whether or not that
// worked.
int build_korean_tkzo_from_utkzo(const char *tkzo_path, const char *utkzo_path, const char *chmap_path)
{
    chmap *map = load_chmap(chmap_path);
    if (map == nullptr)
        return 0;
    const int written = wrap_u_tokenizer_file_chinese_tkzo(tkzo_path, utkzo_path, map);
    rm_chmap(map, 0);
    return written;
}

// The code table is checked before the configuration is opened, so its error comes first when both
// are bad. A configuration without a matching line succeeds.
int build_conj_parts(const char *config_path, const char *code_table_path)
{
    if (!check_code_table(code_table_path))
        return 0;
    FILE *config = config_path != nullptr ? fopen(config_path, "rb") : nullptr;
    if (config == nullptr) {
        K_CONJ_RAISE(kConjUnableToOpen, config_path != nullptr ? config_path : "(null)");
        return 0;
    }
    bool ok = true;
    std::string line;
    while (ok && next_line(config, line)) {
        drop_cr(line);
        // The sizeof counts the closing NUL, hence the 1 taken off. The name must start the line,
        // with no blanks before it.
        if (line.compare(0, sizeof kVerbParticle - 1, kVerbParticle) != 0)
            continue;
        const size_t begin = sizeof kVerbParticle - 1;
        const size_t comma = line.find(',', begin);
        // "VERB_PARTICLE=a.txt,rest" has begin 14 and comma 19, so the path is the 5 characters
        // "a.txt". Without a comma the rest of the line is the path. The first failure ends the
        // loop.
        ok = read_conj_parts(line.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin).c_str());
    }
    p_fclose(config);
    return ok ? 1 : 0;
}
