// Building the rule-based tagger's lexicon from its text files: dictionary lines
// "word,analysis" (analysis: entries "<cut><ending>:<TAG>" separated by ","), an optional
// tag mapping ("input<blanks>output" a line). The word automaton is compiled from a working
// file of "word,set" lines kept in a private temporary directory for the build alone.
#include <cctype>
#include <cstring>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "zade/alph_o.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kAlphabetRoom = 1000;        // the dictionary alphabet's unit: about 10000 strings
constexpr uint32_t kAnalysisBuckets = 1215497;  // analysis text -> set
constexpr uint32_t kDicnumBlock = 65536;
constexpr const char *kWorkFile = "tmp.hntagger_dic.txt";   // inside the private directory
constexpr int32_t kMaxCut = 1 << 30;            // a longer cut keeps the whole word anyway

// The order matches the special array in build_hntagger_dic, which pairs name and field by index:
// entry 0, ":inc", fills inc_tag and entry 8, ":newline", fills newline_tag. Reordering one list
// alone would silently swap codes.
const char *const kSpecialTags[] = {":inc", ":PN", ":sep", ":digit", ":file", ":url", ":date", ":time", ":newline"};

// One parsed entry of an analysis text.
struct parsed_entry {
    int32_t cut;
    // Points into the analysis text and is bounded by ending_length, not by a NUL; tag works the
    // same way. Both are valid only while that text is.
    const char *ending;
    size_t ending_length;
    const char *tag;
    size_t tag_length;
    // Set only in suffix mode, by a "1" right after the ";" that follows the tag.
    bool flag;
};

// Growable arrays of the sets being built.
struct dic_tables {
    dl_tab *set_start = nullptr;
    // tags, cuts and offsets run in parallel: slot e of each describes entry e, so every append
    // has to fill all three.
    dl_tab *tags = nullptr;
    dl_tab *cuts = nullptr;
    dl_tab *offsets = nullptr;
    d_string *texts = nullptr;
    d_string *flags = nullptr;
    uint32_t entries = 0;
    // Counted by hand because texts holds a NUL after each ending, so its length as a C string
    // would stop at the first one.
    uint64_t text_size = 0;

    // Tells only whether the initial allocations worked; growth can still fail later, which
    // add_set reports itself.
    bool made() const
    {
        return set_start != nullptr && tags != nullptr && cuts != nullptr && offsets != nullptr && texts != nullptr &&
               flags != nullptr;
    }
    ~dic_tables()
    {
        free_dl_tab(set_start);
        free_dl_tab(tags);
        free_dl_tab(cuts);
        free_dl_tab(offsets);
        free_d_string(texts);
        free_d_string(flags);
    }
};

// Parses the analysis text into entries; false for an entry without ":".
template <typename Sink> bool parse_analysis(const char *text, bool suffix_mode, Sink &&sink)
{
    // Hands the sink one entry at a time, left to right. "3y:NNS" gives cut 3, ending "y" and tag
    // "NNS", so "cities" loses "ies" and gains "y": "city". An empty text yields no entry and
    // returns true.
    const char *p = text;
    while (*p != 0) {
        parsed_entry e{};
        int64_t cut = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            // Testing before multiplying keeps cut below 2^30 whenever it grows, so the product
            // stays well inside 64 bits. Digits past the limit are still consumed but change
            // nothing, and the clamp below brings the value into int32 range.
            if (cut < kMaxCut)
                cut = cut * 10 + (*p - '0');
            p++;
        }
        e.cut = static_cast<int32_t>(cut < kMaxCut ? cut : kMaxCut);
        const char *colon = strchr(p, ':');
        if (colon == nullptr)
            return false;
        // The ending may be empty: ":NN" or "0:NN" cuts nothing and adds nothing, so the root is
        // the word itself.
        e.ending = p;
        e.ending_length = static_cast<size_t>(colon - p);
        p = colon + 1;
        e.tag = p;
        while (*p != 0 && *p != ';' && *p != ',')
            p++;
        e.tag_length = static_cast<size_t>(p - e.tag);
        // In "0:NN;1,2:VB;0" the first entry gets flag true and the second false. Whatever else
        // stands between ";" and the next comma is skipped.
        if (suffix_mode && *p == ';') {
            e.flag = p[1] == '1';
            const char *comma = strchr(p, ',');
            p = comma != nullptr ? comma + 1 : p + strlen(p);
        } else if (*p == ',') {
            p++;
        }
        // A sink that refuses an entry gives the same false as a syntax error, so a caller whose
        // sink can fail needs its own record of the reason, as add_set keeps in failed.
        if (!sink(e))
            return false;
    }
    return true;
}

// Adds the line's set; false when memory ran out.
bool add_set(hntagger_dic *dic, dic_tables &t, const char *analysis, d_string *symbol)
{
    bool failed = false;
    uint8_t last_flag = 0;
    // The start is the entry count before the set's own entries are appended. A first set of two
    // entries starts at 0, fills 0 and 1 and has its end marker at 2, so the next set starts at 3.
    set_at_dl_tab(t.set_start, dic->set_count, static_cast<int32_t>(t.entries));
    parse_analysis(analysis, dic->suffix_mode != 0, [&](const parsed_entry &e) {
        // The parser strips the colon, while the alphabet stores tags with it, so "NN" is looked
        // up as ":NN".
        if (!strcpy_d_string(symbol, ":") || !fast_strncat_d_string(symbol, e.tag, e.tag_length)) {
            failed = true;
            return false;
        }
        const uint32_t code = inAddString_alph_o(dic->tag_alphabet, get_buff_d_string(symbol));
        if (code == QV_NONE) {
            failed = true;
            return false;
        }
        // external_tags is later sized from max_tag, so the tag mapping can only be applied once
        // all sets have been added.
        if (code > dic->max_tag)
            dic->max_tag = code;
        // The offset stored is text_size before this ending is appended. With "y" as the first
        // ending its offset is 0, and after its NUL the next ending starts at 2.
        if (set_at_dl_tab(t.tags, t.entries, static_cast<int32_t>(code)) == nullptr ||
            set_at_dl_tab(t.cuts, t.entries, e.cut) == nullptr ||
            set_at_dl_tab(t.offsets, t.entries, static_cast<int32_t>(t.text_size)) == nullptr ||
            !fast_strncat_d_string(t.texts, e.ending, e.ending_length) || !d_string_add_char(t.texts, 0)) {
            failed = true;
            return false;
        }
        t.text_size += e.ending_length + 1;
        t.entries++;
        // Overwritten by each entry, so the flag of the last entry decides for the whole set.
        last_flag = e.flag ? 1 : 0;
        return true;
    });
    if (failed)
        return false;
    // The end marker takes a slot in all three arrays, with cut and offset 0 as filler, to keep
    // them aligned; it also counts in entries.
    if (set_at_dl_tab(t.tags, t.entries, static_cast<int32_t>(HNTAGGER_END_OF_SET)) == nullptr ||
        set_at_dl_tab(t.cuts, t.entries, 0) == nullptr || set_at_dl_tab(t.offsets, t.entries, 0) == nullptr ||
        set_at_d_string(t.flags, dic->set_count, last_flag) == nullptr)
        return false;
    t.entries++;
    // Raised last, because the old value is the number of the set just built and is used above as
    // the index for its start and flag.
    dic->set_count++;
    return true;
}

// Words may hold backslashes: the working file escapes them for the escaped line format.
bool write_work_line(FILE *out, const char *word, size_t n, bool reversed, uint32_t set)
{
    // Suffix mode writes the word back to front, byte by byte, so the automaton meets the last
    // byte first. The escaping backslash goes out before the byte it protects in either direction:
    // the word a\b becomes a\\b.
    for (size_t i = 0; i < n; i++) {
        const char c = reversed ? word[n - 1 - i] : word[i];
        if ((c == '\\' && fputc('\\', out) == EOF) || fputc(c, out) == EOF)
            return false;
    }
    return fprintf(out, ",%u\n", set) > 0;
}

// Allocates at least one element, so null means that memory ran out and not that the table was
// empty.
template <typename T> T *copy_array(const T *values, uint64_t n)
{
    auto *a = static_cast<T *>(qv_alloc(sizeof(T) * (n > 0 ? n : 1)));
    if (a != nullptr && n > 0)
        memcpy(a, values, sizeof(T) * n);
    return a;
}

// Copies the growable tables into blocks the dictionary owns; dic_tables still frees its own. On
// failure some fields may be null and others filled, and the caller disposes of the whole record.
bool freeze_tables(hntagger_dic *dic, const dic_tables &t)
{
    dic->entry_count = t.entries;
    dic->text_size = static_cast<uint32_t>(t.text_size);
    dic->set_start = copy_array(get_pointer_dl_tab(t.set_start), dic->set_count);
    dic->entry_tags = copy_array(get_pointer_dl_tab(t.tags), t.entries);
    dic->entry_cut = copy_array(get_pointer_dl_tab(t.cuts), t.entries);
    dic->entry_text_offset = copy_array(get_pointer_dl_tab(t.offsets), t.entries);
    dic->entry_texts = copy_array(get_buff_d_string(t.texts), t.text_size);
    if (dic->suffix_mode != 0)
        dic->suffix_ok_flags = copy_array(reinterpret_cast<const uint8_t *>(get_buff_d_string(t.flags)), dic->set_count);
    return dic->set_start != nullptr && dic->entry_tags != nullptr && dic->entry_cut != nullptr &&
           dic->entry_text_offset != nullptr && dic->entry_texts != nullptr &&
           (dic->suffix_mode == 0 || dic->suffix_ok_flags != nullptr);
}

// The word automaton of the working file: each word -> its set + 1.
fso *compile_words(const char *path, uint32_t set_count)
{
    dicnum_builder *b = init_dicnum_builder();
    if (b == nullptr)
        return nullptr;
    set_sep_dicnum_builder(b, ',');
    set_block_size_dicnum_builder(b, kDicnumBlock);
    set_fixed_type_dicnum_builder(b, DICT_WORD_LAST_SEP);
    at_l13 *tree = set_file_dicnum_builder(b, path) ? dicnum_aut_new(b) : nullptr;
    // The builder is dropped whether or not the tree was made; only the tree is needed from here
    // on.
    rm_dicnum_builder(b, b->owner);
    if (tree == nullptr)
        return nullptr;
    // The last argument becomes 1 once there are 65535 sets or more: 65534 sets give 65535 and
    // still 0. The values stored are set index + 1, so the largest possible one equals set_count.
    at_dir_13 *direct = at_l13_to_at_dir_13(tree, nullptr, set_count + 1 > 65535 ? 1 : 0);
    rm_at_l13(tree, tree->owner);
    if (direct == nullptr)
        return nullptr;
    fso *f = at_dir_13_to_fsobject(direct);
    // Only when wrapping fails is the direct automaton released here; otherwise it is left to the
    // returned fso.
    if (f == nullptr)
        rm_at_dir_13(direct, direct->owner);
    return f;
}

// Reads the words and their analyses; false when the build cannot go on.
bool read_dictionary(hntagger_dic *dic, FILE *in, FILE *work, dic_tables &t)
{
    // Keyed by the whole text after the first comma, so words with identical analyses share one
    // set. The match is textual: "0:NN,0:VB" and "0:VB,0:NN" make two sets.
    hash_string *known = init_hash_string(kAnalysisBuckets, 0);
    d_string *line = init_d_string(1000);
    d_string *symbol = init_d_string(100);
    bool ok = known != nullptr && line != nullptr && symbol != nullptr;
    while (ok && d_string_fgets(line, in)) {
        const char *text = get_buff_d_string(line);
        const char *comma = strchr(text, ',');
        // Lines without a comma are passed over without a message, as are those with an empty
        // analysis below.
        if (comma == nullptr)
            continue;
        const char *analysis = comma + 1;
        const size_t word_length = static_cast<size_t>(comma - text);
        uint32_t set = get_info_hash_string(analysis, known);
        if (set == QV_NONE) {
            if (analysis[0] == 0 || analysis[0] == ',')
                continue;
            // A dry run with a sink that accepts everything. Checking the full line first means a
            // bad last entry cannot leave half a set in the tables, and it lets add_set ignore the
            // parser's result.
            if (!parse_analysis(analysis, dic->suffix_mode != 0, [](const parsed_entry &) { return true; })) {
                qv_diag(QV_DIAG_ERROR, "Entry with incorrect syntax: %s\n", text);
                continue;
            }
            // Must be taken before add_set, which raises set_count.
            set = dic->set_count;
            if (!add_set(dic, t, analysis, symbol) || add_elt_hash_string(known, analysis, set) == QV_NONE) {
                ok = false;
                break;
            }
        }
        if (word_length == 0)
            continue;   // an empty word can never be looked up
        if (!write_work_line(work, text, word_length, dic->suffix_mode != 0, set))
            ok = false;
    }
    // A line that could not be read whole (no memory, a read error) must not pass for the end.
    if (ok && (ferror(in) || !feof(in)))
        ok = false;
    if (known != nullptr)
        free_hash_string(known);
    free_d_string(line);
    free_d_string(symbol);
    return ok;
}

// Runs on a finished dictionary and returns nothing: if the file cannot be opened the error is
// raised, but the dictionary stays usable with its internal tags.
void read_tag_mapping(hntagger_dic *dic, const char *path)
{
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return;
    }
    d_string *line = init_d_string(200);
    d_string *input = init_d_string(100);
    d_string *s1 = init_d_string(100);
    d_string *s2 = init_d_string(100);
    if (line != nullptr && input != nullptr && s1 != nullptr && s2 != nullptr) {
        while (d_string_fgets(line, in)) {
            const char *text = get_buff_d_string(line);
            const size_t name_length = strcspn(text, "\t ");
            // A line with no blank after the name has no output part and is ignored.
            if (text[name_length] == 0)
                continue;
            const char *output = text + name_length;
            while (*output == '\t' || *output == ' ')
                output++;
            strncpy_d_string(input, text, name_length);
            // The result is not used, so one unknown tag is reported and the remaining lines still
            // apply.
            add_tagmap_hntagger_dic(dic, get_buff_d_string(input), output, s1, s2);
        }
    }
    free_d_string(line);
    free_d_string(input);
    free_d_string(s1);
    free_d_string(s2);
    fclose(in);
}

}   // namespace

// Resolves the input to an existing code, then redirects that code in external_tags. Both names
// are completed in the scratch strings before anything changes, and "NN" and ":NN" mean the same
// tag.
int add_tagmap_hntagger_dic(hntagger_dic *dic, const char *input, const char *output, d_string *scratch1,
                            d_string *scratch2)
{
    if (dic == nullptr || input == nullptr || output == nullptr || scratch1 == nullptr || scratch2 == nullptr)
        return 0;
    if (!strcpy_d_string(scratch1, input[0] == ':' ? "" : ":") || !fast_strcat_d_string(scratch1, input) ||
        !strcpy_d_string(scratch2, output[0] == ':' ? "" : ":") || !fast_strcat_d_string(scratch2, output))
        return 0;
    const uint32_t code = inString_alph_o(dic->tag_alphabet, get_buff_d_string(scratch1), nullptr);
    // external_tags has max_tag + 1 slots, so a code above max_tag, such as that of an output name
    // added by an earlier call, has no slot to map.
    if (code == QV_NONE || code > dic->max_tag) {
        QV_RAISE(QV_ERR_ERROR, "Unknown input tag name in tag mapping: %s.\n", get_buff_d_string(scratch1));
        return 0;
    }
    // Created on the first mapping and filled with the identity, so tags that are not mapped keep
    // their own code.
    if (dic->external_tags == nullptr) {
        dic->external_tags = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * (dic->max_tag + 1)));
        if (dic->external_tags == nullptr)
            return 0;
        for (uint32_t i = 0; i <= dic->max_tag; i++)
            dic->external_tags[i] = static_cast<int32_t>(i);
    }
    // The output name may be new to the alphabet. With max_tag 40 it could get code 41, which is a
    // valid value in the table though not a valid index; max_mapped_tag records it while max_tag
    // stays 40.
    const uint32_t out = inAddString_alph_o(dic->tag_alphabet, get_buff_d_string(scratch2));
    if (out == QV_NONE)
        return 0;
    dic->external_tags[code] = static_cast<int32_t>(out);
    if (out > dic->max_mapped_tag)
        dic->max_mapped_tag = out;
    return 1;
}

hntagger_dic *build_hntagger_dic(const at_val *options, const char *temp_parent)
{
    const char *path = get_info_value_at_val("dic", options);
    if (path == nullptr)
        return nullptr;
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    d_string *dir = init_d_string(200);
    d_string *work_path = init_d_string(200);
    FILE *work = nullptr;
    // An empty directory string signals that no directory was made; the working file is then not
    // attempted.
    if (dir != nullptr && work_path != nullptr && qv_tempdir_in(temp_parent, dir)[0] != 0)
        work = qv_fopen_new_in(get_buff_d_string(dir), kWorkFile, work_path);
    if (work == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", kWorkFile);
        fclose(in);
        if (dir != nullptr)
            qv_remove_tempdir(get_buff_d_string(dir));
        free_d_string(dir);
        free_d_string(work_path);
        return nullptr;
    }

    hntagger_dic *dic = init_hntagger_dic();
    dic_tables t;
    t.set_start = init_dl_tab(100);
    t.tags = init_dl_tab(1000);
    t.cuts = init_dl_tab(1000);
    t.offsets = init_dl_tab(1000);
    t.texts = init_d_string(1000);
    t.flags = init_d_string(100);
    // The order of the tests matters: the alphabet is stored through dic, so dic must be known to
    // exist first.
    bool ok = dic != nullptr && t.made() && (dic->tag_alphabet = new_alp_dic_d143_alph_o(kAlphabetRoom)) != nullptr;
    if (ok) {
        // Takes the dictionary's own reference, the one rm_hntagger_dic gives back.
        add_count_alph_o(dic->tag_alphabet);
        int32_t *special[] = {&dic->inc_tag,  &dic->proper_noun_tag, &dic->sep_tag,  &dic->digit_tag,  &dic->file_tag,
                              &dic->url_tag,  &dic->date_tag,        &dic->time_tag, &dic->newline_tag};
        for (size_t i = 0; ok && i < 9; i++) {
            const uint32_t code = inAddString_alph_o(dic->tag_alphabet, kSpecialTags[i]);
            ok = code != QV_NONE;
            *special[i] = static_cast<int32_t>(code);
        }
        // Only the presence of the option counts, not its value. The mode must be set before
        // read_dictionary, which uses it for parsing flags and for reversing words.
        if (get_info_value_at_val("suffix_dic", options) != nullptr)
            dic->suffix_mode = 1;
    }
    ok = ok && read_dictionary(dic, in, work, t);
    fclose(in);
    // fclose stands first so that the file is closed even after a failure. Its result counts
    // because buffered lines may only reach the disk now, and compile_words reopens the file by
    // path.
    ok = fclose(work) == 0 && ok;
    ok = ok && freeze_tables(dic, t);
    if (ok) {
        dic->word_fso = compile_words(get_buff_d_string(work_path), dic->set_count);
        ok = dic->word_fso != nullptr;
    }
    // Done on success and failure alike, and only after the automaton has been compiled from the
    // file inside.
    qv_remove_tempdir(get_buff_d_string(dir));
    free_d_string(dir);
    free_d_string(work_path);
    if (!ok) {
        rm_hntagger_dic(dic, 0);
        return nullptr;
    }
    // Has to precede the mapping, which only ever raises this value; without a mapping the two
    // maxima stay equal.
    dic->max_mapped_tag = dic->max_tag;
    if (const char *mapping = get_info_value_at_val("tag_mapping", options); mapping != nullptr)
        read_tag_mapping(dic, mapping);
    return dic;
}
