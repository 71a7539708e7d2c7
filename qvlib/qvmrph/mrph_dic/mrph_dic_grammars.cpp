// mrph_dic_grammars: the path record and the table-driven tag-set grammars.
#include "qvmrph/mrph_dic/mrph_dic_grammars.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

// Builds label paths: a path starts empty with its end mark, grows as labels are pushed, and is
// cleared and refilled by each grammar, so one buffer can serve many specifications. The
// table-driven grammars pick the first row that matches the specification and write out that row's
// items, while edlaf chooses by leading characters. init must come before the first grammar call,
// and free ends the buffer's life. A grammar that fails leaves the path empty, though letters
// already added to the alphabet stay there.
int init_mrph_dic_path(mrph_dic_path *path)
{
    path->size = 0;
    path->capacity = MRPH_DIC_PATH_FIRST_CAPACITY;
    path->labels = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * path->capacity));
    if (path->labels == nullptr) {
        // The capacity must not claim words that were never obtained, since push decides from it
        // alone whether it may write.
        path->capacity = 0;
        return 0;
    }
    path->labels[0] = MRPH_DIC_PATH_END;
    return 1;
}

void free_mrph_dic_path(mrph_dic_path *path)
{
    qv_free(path->labels);
    path->labels = nullptr;
    path->size = 0;
    path->capacity = 0;
}

// The buffer and its capacity are kept, so refilling a cleared path allocates nothing until it
// outgrows its earlier size. The null test lets a path whose init failed, or one already freed, be
// cleared too.
void clear_mrph_dic_path(mrph_dic_path *path)
{
    path->size = 0;
    if (path->labels != nullptr)
        path->labels[0] = MRPH_DIC_PATH_END;
}

int push_mrph_dic_path(mrph_dic_path *path, uint32_t label)
{
    // One word stays free for the end mark.
    if (path->size + 1 >= path->capacity) {
        // Doubling a capacity of 0, as a failed init or a free leaves it, would give 0 again, so
        // growth starts from the first capacity. With 1000 words the 1000th push (size 999) grows
        // the buffer to 2000, because label and end mark would need words 999 and 1000.
        uint32_t capacity = path->capacity < MRPH_DIC_PATH_FIRST_CAPACITY ? MRPH_DIC_PATH_FIRST_CAPACITY
                                                                          : path->capacity * 2;
        // The doubling is done in 32 bits and can wrap: 4194304000 * 2 becomes 4093640704, which
        // is smaller than the old capacity and is caught here before the buffer could shrink.
        if (capacity <= path->capacity) {
            QV_RAISE(0, "A label path of %u labels cannot grow.\n", path->size);
            return 0;
        }
        auto *labels = static_cast<uint32_t *>(qv_realloc(path->labels, sizeof(uint32_t) * capacity));
        if (labels == nullptr)
            return 0;
        // The record changes only after the new buffer exists, so a failed growth leaves size and
        // capacity as they were.
        path->labels = labels;
        path->capacity = capacity;
    }
    path->labels[path->size++] = label;
    path->labels[path->size] = MRPH_DIC_PATH_END;
    return 1;
}

int push_string_mrph_dic_path(mrph_dic_path *path, alph_o *alph, const char *text)
{
    uint32_t label = inAddString_alph_o(alph, text);
    // A letter equal to the end mark would look like the end of the path to a reader that stops at
    // the mark, so it is refused like a failed addition.
    if (label == QV_NONE || label == MRPH_DIC_PATH_END) {
        QV_RAISE(0, "The label %s cannot be added to the alphabet.\n", text);
        return 0;
    }
    return push_mrph_dic_path(path, label);
}

namespace {

// One row of a set: the specifications that select it (space-separated) and its path, whose
// items are label texts or the markers @spec (the specification itself), @can and @word.
struct grammar_row {
    const char *specs;
    const char *path;
};

// A null specs ends a table; its path is the row "other" (null: the field adds nothing).
const grammar_row brown_rows[] = {
    {"vbz vbd vbn vbg", "@spec @can @word"},
    {"nns", "nns @can"},
    {"vb do doz dod bez bem ber bedz bed hv hvz hvd md nn np jj rb nr at ap ex in * pps ppss pp$ dts wps wdt cc",
     "@spec @word"},
    {nullptr, "@word"},
};

const grammar_row emd01_rows[] = {
    {"V3sg", "v3sg @can @word"},
    {"Vpt Vpt1s Vpt2s Vpt3s", "vbt @can @word"},
    {"Vpp", "vpp @can @word"},
    {"V Vpr1s Vpr2s", "vb @word"},
    {"Ving", "ving @can @word"},
    {"N Ns Nf Nm", "ns @word"},
    {"Npl Nfpl Nmpl", "pn @can @word"},
    {"PN", "np @can"},
    {"A Af", "adj @word"},
    {"Acomp", "acomp @word"},
    {"Asup", "asup @word"},
    {"Adv", "adv @word"},
    {"PossPro", "pospro @word"},
    {"C", "conj @word"},
    {"Dd Di", "det @word"},
    {"Int", "int @word"},
    {"Prep", "prep @word"},
    {"Pro Propl", "prop @word"},
    {"ProAcc", "proacc @word"},
    {"ProRefl", "proref @word"},
    {nullptr, "@word"},
};

const grammar_row emd06_rows[] = {
    {"V3sg", "V3sg @can @word"},
    {"Vpt", "Vpt @can @word"},
    {"Vpp", "Vpp @can @word"},
    {"V", "V @word"},
    {"Ving", "Ving @can @word"},
    {"Vpt1s Vpt2s Vpt3s Vpr1s Vpr2s V3sgn't Vn't Vpr2n't Vprn't Vprpn't Vpt1sn't Vpt2n't Vpt3sn't Vptn't",
     "@spec @can @word"},
    {"N Ns Nf Nm", "Ns @word"},
    {"Npl Nfpl Nmpl", "Npl @can @word"},
    {"PN", "PN @can"},
    {"A Af", "Adj @word"},
    {"Acomp", "Acomp @can @word"},
    {"Asup", "Asup @can @word"},
    {"Adv", "Adv @word"},
    {"PossPro", "PossPro @word"},
    {"C", "Conj @word"},
    {"Dd Di", "Det @word"},
    {"Int", "Int @word"},
    {"Prep", "Prep @word"},
    {"Pro Propl ProAcc ProRefl", "Pro @word"},
    {nullptr, "x @word"},
};

// Whether spec is one of the row's specifications; with suffixed, T also matches "T_...".
bool row_matches_grammar(const char *specs, const char *spec, bool suffixed)
{
    const char *item = specs;
    while (*item != '\0') {
        size_t length = strcspn(item, " ");
        // Equality over length characters proves that spec has at least that many, so spec[length]
        // can be read. It must then end the tag: item "Vpt" does not match "Vpt1s", where spec[3]
        // is '1'. With suffixed, item "V3sg" matches "V3sg_12", where spec[4] is '_'.
        if (strncmp(item, spec, length) == 0 && (spec[length] == '\0' || (suffixed && spec[length] == '_')))
            return true;
        item += length;
        while (*item == ' ')
            item++;
    }
    return false;
}

// Writes the row's path; suffix (or null) is appended to the first label's text.
int emit_row_grammar(mrph_dic_path *path, const char *items, const char *spec, const char *suffix, uint32_t can,
                     uint32_t word, alph_o *alph)
{
    char text[QV_RAISE_TEXT_SIZE];
    bool first = true;
    const char *item = items;
    while (*item != '\0') {
        size_t length = strcspn(item, " ");
        int ok = 1;
        // Items are not NUL-terminated inside the row, so the length is compared as well as the
        // text.
        if (length == 4 && strncmp(item, "@can", 4) == 0) {
            ok = push_mrph_dic_path(path, can);
        } else if (length == 5 && strncmp(item, "@word", 5) == 0) {
            ok = push_mrph_dic_path(path, word);
        } else {
            // A text label: the specification whole, or the row's tag with the suffix.
            bool whole = length == 5 && strncmp(item, "@spec", 5) == 0;
            const char *source = whole ? spec : item;
            size_t source_length = whole ? strlen(spec) : length;
            // Only the first label carries the suffix, and @spec never gets it because the whole
            // specification already contains it. For "V3sg_12" the row "V3sg @can @word" gives the
            // label "V3sg_12", then can and word.
            const char *tail = (first && suffix != nullptr && !whole) ? suffix : "";
            size_t tail_length = strlen(tail);
            // The sum leaves out the NUL, so equality with the buffer size is already one byte too
            // many.
            if (source_length + tail_length >= sizeof(text)) {
                QV_RAISE(0, "The specification %.64s... is too long for a label.\n", spec);
                clear_mrph_dic_path(path);
                return 0;
            }
            memcpy(text, source, source_length);
            // The extra byte copies the tail's NUL, which ends the label even when the tail is
            // empty.
            memcpy(text + source_length, tail, tail_length + 1);
            ok = push_string_mrph_dic_path(path, alph, text);
        }
        if (ok == 0) {
            // Labels pushed before the failure are dropped, so the caller cannot take half a
            // template for a whole one.
            clear_mrph_dic_path(path);
            return -1;
        }
        first = false;
        item += length;
        while (*item == ' ')
            item++;
    }
    return 1;
}

int run_table_grammar(const grammar_row *rows, mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word,
                      alph_o *alph, bool suffixed)
{
    clear_mrph_dic_path(path);
    const grammar_row *row = rows;
    // The row with null specs stops the search, so a table must end with one. Rows are tried from
    // the top and the first match wins.
    while (row->specs != nullptr && !row_matches_grammar(row->specs, spec, suffixed))
        row++;
    if (row->path == nullptr)
        return 1;
    // The suffix is taken from the specification, not from the matched item, so the last row gets
    // it too: with emd06_rows an unlisted "Foo_7" gives "x_7", word. Without suffixed, "V_3"
    // matches no row and gives plain "x", word.
    const char *suffix = suffixed ? strchr(spec, '_') : nullptr;
    return emit_row_grammar(path, row->path, spec, suffix, can, word, alph);
}

int default_grammar(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    clear_mrph_dic_path(path);
    if (push_string_mrph_dic_path(path, alph, "inc") == 0 || push_mrph_dic_path(path, word) == 0) {
        clear_mrph_dic_path(path);
        return -1;
    }
    return 1;
}

// edlaf's N row: "n", "inc", the text before the first ':', can, the character two places
// after that ':', word. A specification without them is refused rather than read past its end.
int edlaf_noun_grammar(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    const char *colon = strchr(spec, ':');
    // The order of the tests matters: colon[2] is read only once colon[1] is known not to be the
    // NUL. The path is still empty here because gram_edlaf_v1 cleared it before calling.
    if (colon == nullptr || colon[1] == '\0' || colon[2] == '\0') {
        QV_RAISE(0, "The noun specification %s needs a ':' followed by two characters.\n", spec);
        return 0;
    }
    size_t head_length = static_cast<size_t>(colon - spec);
    char text[QV_RAISE_TEXT_SIZE];
    if (head_length >= sizeof(text)) {
        QV_RAISE(0, "The specification %.64s... is too long for a label.\n", spec);
        return 0;
    }
    memcpy(text, spec, head_length);
    text[head_length] = '\0';
    char letter[2] = {colon[2], '\0'};
    // The short-circuit chain fixes the label order and stops at the first failure. As an example,
    // "NC:ms" gives "n", "inc", "NC", can, "s", word; the 'm' right after the colon is not used.
    if (push_string_mrph_dic_path(path, alph, "n") == 0 || push_string_mrph_dic_path(path, alph, "inc") == 0
        || push_string_mrph_dic_path(path, alph, text) == 0 || push_mrph_dic_path(path, can) == 0
        || push_string_mrph_dic_path(path, alph, letter) == 0 || push_mrph_dic_path(path, word) == 0) {
        clear_mrph_dic_path(path);
        return -1;
    }
    return 1;
}

}   // namespace

int gram_brown_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    return run_table_grammar(brown_rows, path, spec, can, word, alph, false);
}

int gram_edlaf_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    clear_mrph_dic_path(path);
    // Only the leading characters count; each test stops at the NUL.
    const char *items = nullptr;
    // The order of the tests decides overlapping cases: "DE..." must be tried before the general
    // 'D', or it would become "adv", and "CNR" becomes "conj" although its third character is 'R'.
    // A 'C' code that fits neither test, such as "CS", leaves items null.
    if (spec[0] == 'A')
        items = "adj @word";
    else if (spec[0] == 'C' && spec[1] == 'N')
        items = "conj @word";
    else if (spec[0] == 'C' && spec[1] != '\0' && spec[2] == 'R')
        items = "cr @word";
    else if (spec[0] == 'D' && spec[1] == 'E')
        items = "det @word";
    else if (spec[0] == 'D')
        items = "adv @word";
    else if (strncmp(spec, "INT", 3) == 0)
        items = "int @word";
    else if (strncmp(spec, "PRO", 3) == 0)
        items = "pro @word";
    else if (strncmp(spec, "PRE", 3) == 0)
        items = "pre @word";
    else if (spec[0] == 'V')
        items = "v @can @word";
    else if (spec[0] == 'X')
        items = "xin @word";
    else if (spec[0] == 'N')
        return edlaf_noun_grammar(path, spec, can, word, alph);
    if (items == nullptr)
        return 1;   // no path: the field adds nothing
    return emit_row_grammar(path, items, spec, nullptr, can, word, alph);
}

int gram_emd01_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    return run_table_grammar(emd01_rows, path, spec, can, word, alph, false);
}

int gram_emd06_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    return run_table_grammar(emd06_rows, path, spec, can, word, alph, false);
}

// Shares the rows of gram_emd06_v1, so a change to that table alters both sets.
int gram_emd06_weight_v1(mrph_dic_path *path, const char *spec, uint32_t can, uint32_t word, alph_o *alph)
{
    return run_table_grammar(emd06_rows, path, spec, can, word, alph, true);
}

int gram_default_brown_v1(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return default_grammar(path, word, alph);
}

int gram_default_edlaf_v1(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return default_grammar(path, word, alph);
}

int gram_default_emd01_v1(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return default_grammar(path, word, alph);
}

int gram_default_emd06_v1(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return default_grammar(path, word, alph);
}

int gram_default_emd06_weight_v1(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return default_grammar(path, word, alph);
}

// An empty line returns true with line empty, so callers must use the result, not the text, to
// detect the end. A last line without a newline is still delivered; the call after it returns
// false.
bool read_line_mrph_dic(FILE *in, std::string &line)
{
    line.clear();
    // An int is needed to tell EOF from a byte of value 255.
    int c;
    bool any = false;
    while ((c = getc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    // One '\r' at most is removed, and also from a last line that has no newline.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}
