// The attribute-combination filter: items found by a word-dictionary phrase matcher, their
// sorted numbers tested against an automaton of the listed combinations.
#include "qvix/client/vqa/vqa_fso_filter.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvcl/case_semantic_ext.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvix/client/vqa/vqa_word_text.h"
#include "qvix/index/rux.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build_wdic.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// Owned by the filter and freed by release. Threads share it while they judge texts, so whatever
// changes from text to text lives in fso_filter_engine.
struct fso_filter_data {
    fpat *items;                    // entry information: the item number
    fso *combinations;              // sorted item numbers, QV_END_OF_LIST
    tokenizer_o *tokenizer;
    // Null after init_fso_vqa_filter; only a filter file can bring one.
    case_semantic_ext *semantics;   // or null: byte lower-casing
};

struct fso_filter_engine {
    fpat_engine *matcher = nullptr;
    dl_tab *words = nullptr;
    dl_tab *chars = nullptr;
    dl_tab *infos = nullptr;
    d_string *lowered = nullptr;
    d_string *copy = nullptr;
    d_string *scratch = nullptr;
    d_string *info = nullptr;
    std::vector<uint32_t> numbers;

    bool ready() const
    {
        return matcher != nullptr && words != nullptr && chars != nullptr && infos != nullptr &&
               lowered != nullptr && copy != nullptr && scratch != nullptr && info != nullptr;
    }
    // Also runs on a partly filled engine, when create_engine_fso_vqa_filter finds ready() false
    // and deletes it.
    ~fso_filter_engine()
    {
        rm_fpat_engine(matcher, 0);
        free_dl_tab(words);
        free_dl_tab(chars);
        free_dl_tab(infos);
        free_d_string(lowered);
        free_d_string(copy);
        free_d_string(scratch);
        free_d_string(info);
    }
};

// Takes null, and also a record whose reading stopped halfway: qv_alloc0 leaves the pointers not
// yet read null.
void release(fso_filter_data *data)
{
    if (data == nullptr)
        return;
    rm_fpat(data->items, 0);
    rm_fsobject(data->combinations);
    rm_tokenizer_o(data->tokenizer, 0);
    rm_case_semantic_ext(data->semantics, 0);
    qv_free(data);
}

// The item's tokens that are words (not punctuation, not white space), lower-cased, each
// passed to add; false when the tokenizer cannot cut text.
template <typename Add>
bool word_tokens(tokenizer_o *tokenizer, const char *item, Add add)
{
    vqa_token_reader reader(tokenizer);
    if (!reader.usable())
        return false;
    const unsigned char *lower = get_std_tolower_tab();
    std::string word;
    for (const char *t = reader.first(item); t != nullptr; t = reader.next(item)) {
        // The first byte alone decides whether the whole token is dropped. It is held as unsigned
        // char because ispunct and isspace do not accept the negative values a plain char may have
        // above 127.
        const unsigned char first = reader.first_byte();
        if (first == 0 || ispunct(first) || isspace(first))
            continue;
        word.assign(t);
        for (char &c : word)
            c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
        // Words are handed over in lower case because should_accept_fso_vqa_filter lowers the text
        // before it matches.
        add(word);
    }
    return true;
}

// Calls item for every ":"-separated item of every line of the list; false when the list
// cannot be opened or read.
template <typename Line>
bool each_line(const char *path, Line line_fn)
{
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return false;
    }
    d_string *line = init_d_string(1024);
    bool ok = line != nullptr;
    while (ok && read_line_vqa(line, in) != 0)
        ok = line_fn(get_buff_d_string(line));
    // A 0 from read_line_vqa ends the loop, and ferror tells a read error from the normal end; it
    // must be asked before fclose.
    const bool failed = ferror(in) != 0;
    fclose(in);
    free_d_string(line);
    return ok && !failed;
}

// Cuts the line at each colon: in red:sports car the colon at 3 gives red, and the search resumes
// at 4 and gives sports car. An empty line or a double colon yields an empty item, which the
// callers skip. A false from item_fn stops at once.
template <typename Item>
bool each_item(const char *line, Item item_fn)
{
    std::string items(line);
    size_t from = 0;
    while (true) {
        const size_t colon = items.find(':', from);
        if (!item_fn(items.substr(from, colon == std::string::npos ? std::string::npos : colon - from)))
            return false;
        if (colon == std::string::npos)
            return true;
        from = colon + 1;
    }
}

// The dictionary's comma and escape bytes stand for themselves behind a backslash.
void append_escaped(std::string &out, const std::string &word)
{
    // The word a,b is written a\,b, so that the comma before the item number stays the only bare
    // one in the line.
    for (char c : word) {
        if (c == ',' || c == '\\')
            out += '\\';
        out += c;
    }
}

struct dictionary_writer {
    FILE *out;
    bool ok;
};

// Writes one entry, for example /sports/car/,1. The number travels with its key, so the order in
// which the table is enumerated does not matter. A failed write is kept in ok, which the caller
// reads afterwards.
int write_dictionary_line(const char *key, uint32_t, uint32_t info, void *user)
{
    auto *w = static_cast<dictionary_writer *>(user);
    if (fprintf(w->out, "%s,%u\n", key, info) < 0)
        w->ok = false;
    return w->ok ? 1 : 0;
}

// Takes built over: it is freed whether or not the minimised copy could be made, and the copy,
// possibly null, is the result.
fso *minimal(fso *built)
{
    fso *copy = gmnm_standard_fsobject(built);
    rm_fsobject(built);
    return copy;
}

// On null the data still belongs to the caller, who must release it; on success the filter's free
// slot does.
vqa_filter *filter_over(fso_filter_data *data)
{
    vqa_filter *filter = _init_vqa_filter(T_FSO_VQA_FILTER, 1);
    if (filter == nullptr)
        return nullptr;
    filter->data = data;
    filter->free = free_fso_vqa_filter;
    filter->create_engine = create_engine_fso_vqa_filter;
    filter->free_engine = free_engine_fso_vqa_filter;
    filter->should_accept = should_accept_fso_vqa_filter;
    filter->write = write_fso_vqa_filter;
    return filter;
}

}  // namespace

// Compares instead of subtracting, because a difference such as -2147483648 - 1 overflows int32.
int compare_ints_vqa(const void *a, const void *b)
{
    const int32_t x = *static_cast<const int32_t *>(a);
    const int32_t y = *static_cast<const int32_t *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// First pass over the list: distinct items are collected in a hash table, then dumped for
// build_sf_from_dic_fpat. A key is the item's lower-cased words, a slash before each and one at
// the end: with a tokenizer that cuts at spaces, Sports car becomes /sports/car/. The temporary
// file is opened only after the whole list was read, so an unreadable list creates none.
int transform_attribute_list_into_fpat_input(d_string *name, const char *path, tokenizer_o *tokenizer)
{
    if (QV_FAILED(name != nullptr) || QV_FAILED(path != nullptr) || QV_FAILED(tokenizer != nullptr))
        return 0;
    hash_string *keys = init_hash_string(1000, 0);
    if (keys == nullptr)
        return 0;
    bool ok = false;
    try {
        ok = each_line(path, [&](const char *line) {
            return each_item(line, [&](const std::string &item) {
                std::string key;
                if (!word_tokens(tokenizer, item.c_str(), [&](const std::string &word) {
                        key += '/';
                        append_escaped(key, word);
                    }))
                    return false;
                // An item of nothing but punctuation or white space has no words and gets no
                // number.
                if (key.empty())
                    return true;
                key += '/';
                // The number is the table's size before the insertion: red:sports car gives /red/
                // 0 and /sports/car/ 1, and a following blue:sports car adds only /blue/ with 2.
                if (get_info_hash_string(key.c_str(), keys) == QV_NONE &&
                    add_elt_hash_string(keys, key.c_str(), nb_elt_hash_string(keys)) == HASH_STRING_ADD_FAILED)
                    return false;
                return true;
            });
        });
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    FILE *out = nullptr;
    if (ok && qv_tempfile(name, &out, nullptr) != 0) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open a temporary file.");
        ok = false;
    }
    if (ok) {
        dictionary_writer w{out, true};
        enumerate_hash_string(keys, write_dictionary_line, &w);
        // fclose stands first so that it runs even after a failed write, and because buffered
        // output may fail only when it is flushed here.
        ok = fclose(out) == 0 && w.ok;
        if (!ok)
            remove(get_buff_d_string(name));
    }
    free_hash_string(keys);
    return ok ? 1 : 0;
}

// Second pass over the same list: a line becomes one path of item numbers. The tokenizer must cut
// as the one used for the dictionary did, or the words joined here may not be found in items.
fso *build_fso_for_attribute_list(const char *path, fpat *items, tokenizer_o *tokenizer)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(items != nullptr) || QV_FAILED(tokenizer != nullptr))
        return nullptr;
    at_l44 *table = init_at_l44(1000);
    fso *built = table != nullptr ? at_l44_to_fsobject(table) : nullptr;
    if (built == nullptr) {
        free_at_l44(table);
        return nullptr;
    }
    addState_fsobject(built);   // the start state, also for a list without combinations
    bool ok = false;
    try {
        std::vector<uint32_t> path_letters;
        ok = each_line(path, [&](const char *line) {
            path_letters.clear();
            const bool cut = each_item(line, [&](const std::string &item) {
                std::string joined;
                if (!word_tokens(tokenizer, item.c_str(), [&](const std::string &word) {
                        if (!joined.empty())
                            joined += '/';
                        joined += word;
                    }))
                    return false;
                int32_t number = 0;
                // The lookup key has slashes only between words, sports/car, unlike the
                // dictionary's /sports/car/. The lookup yields the matcher's entry number; the
                // item number is that entry's info, parsed from its decimal text.
                if (!joined.empty() && lookup_string_fpat(&number, nullptr, joined.c_str(), items) == 1) {
                    d_string *info = init_d_string(16);
                    if (info != nullptr && get_info_fpat(info, static_cast<uint32_t>(number), items) == 1)
                        path_letters.push_back(static_cast<uint32_t>(strtoul(get_buff_d_string(info), nullptr, 10)));
                    free_d_string(info);
                }
                return true;
            });
            if (!cut)
                return false;
            // A line without any known item adds no path, so the empty combination is not listed.
            if (path_letters.empty())
                return true;
            // Sorting makes the order in the line irrelevant: with red as 0 and sports car as 1,
            // both red:sports car and sports car:red give 0, 1, end. Repeats stay, so red:red
            // gives 0, 0, end. The end mark is appended after the sort so that it closes the path.
            std::sort(path_letters.begin(), path_letters.end());
            path_letters.push_back(QV_END_OF_LIST);
            add_path_tree_fso(built, 0, path_letters.data(), FSO_FINAL);
            return true;
        });
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    if (!ok) {
        rm_fsobject(built);
        return nullptr;
    }
    return minimal(built);
}

// The matcher comes before the automaton, whose paths are made of the numbers stored in it. Until
// the data record is filled the parts are freed one by one here; after that release frees them
// together.
vqa_filter *init_fso_vqa_filter(const char *list_path, const char *tokenizer_path)
{
    if (QV_FAILED(list_path != nullptr) || QV_FAILED(tokenizer_path != nullptr))
        return nullptr;
    tokenizer_o *tokenizer = universal_load_tokenizer_o_rux(tokenizer_path);
    if (QV_FAILED(tokenizer != NULL))
        return nullptr;
    d_string *name = init_d_string(256);
    fpat *items = nullptr;
    fso *combinations = nullptr;
    if (name != nullptr && transform_attribute_list_into_fpat_input(name, list_path, tokenizer) != 0) {
        items = build_sf_from_dic_fpat(get_buff_d_string(name), tokenizer, nullptr, 0, 0, 0);
        // The dictionary is needed only while the matcher is built, so it goes at once, whether or
        // not building worked.
        remove(get_buff_d_string(name));
        if (items != nullptr && (combinations = build_fso_for_attribute_list(list_path, items, tokenizer)) == nullptr) {
            rm_fpat(items, 0);
            items = nullptr;
        }
    }
    free_d_string(name);
    auto *data = items != nullptr ? static_cast<fso_filter_data *>(qv_alloc0(sizeof(fso_filter_data))) : nullptr;
    if (data == nullptr) {
        rm_fpat(items, 0);
        rm_fsobject(combinations);
        rm_tokenizer_o(tokenizer, 0);
        return nullptr;
    }
    *data = {items, combinations, tokenizer, nullptr};
    vqa_filter *filter = filter_over(data);
    if (filter == nullptr)
        release(data);
    return filter;
}

void free_fso_vqa_filter(vqa_filter *filter)
{
    release(static_cast<fso_filter_data *>(filter->data));
    filter->data = nullptr;
}

void *create_engine_fso_vqa_filter(const vqa_filter *)
{
    auto *engine = new (std::nothrow) fso_filter_engine;
    if (engine == nullptr)
        return nullptr;
    engine->matcher = init_fpat_engine();
    engine->words = init_dl_tab(100);
    engine->chars = init_dl_tab(100);
    engine->infos = init_dl_tab(50);
    engine->lowered = init_d_string(100);
    engine->copy = init_d_string(100);
    engine->scratch = init_d_string(100);
    engine->info = init_d_string(16);
    if (!engine->ready()) {
        delete engine;
        return nullptr;
    }
    return engine;
}

void free_engine_fso_vqa_filter(const vqa_filter *, void *engine)
{
    delete static_cast<fso_filter_engine *>(engine);
}

// Every item found counts, and words outside the list are ignored. With red as 0, sports car as 1
// and red:sports car the only line, the text "a sports car in red" gives 1, 0, sorted to 0, 1, and
// is accepted; "red" gives 0 and "red red sports car" gives 0, 0, 1, and both are rejected.
int should_accept_fso_vqa_filter(const vqa_filter *filter, const char *text, int32_t length, void *engine)
{
    const auto *data = static_cast<const fso_filter_data *>(filter->data);
    auto *e = static_cast<fso_filter_engine *>(engine);
    if (QV_FAILED(engine != NULL))
        return 0;
    if (lower_text_vqa(e->lowered, text, static_cast<uint64_t>(length), data->semantics, e->copy, e->scratch) == 0)
        return 0;
    const uint32_t found = match_word_string_fpat(e->words, e->chars, e->scratch, e->infos,
                                                  get_buff_d_string(e->lowered), FPAT_MATCH_NO_OVERLAP, data->items,
                                                  e->matcher);
    if (found == 0)
        return 0;
    try {
        e->numbers.clear();
        for (uint32_t k = 0; k < found; k++) {
            // infos holds entry numbers of the matcher, not item numbers. The translation must be
            // the one build_fso_for_attribute_list made, since the automaton knows only item
            // numbers.
            const int32_t entry = get_at_dl_tab(e->infos, k);
            if (entry < 0 || get_info_fpat(e->info, static_cast<uint32_t>(entry), data->items) != 1)
                continue;
            e->numbers.push_back(static_cast<uint32_t>(strtoul(get_buff_d_string(e->info), nullptr, 10)));
        }
        if (e->numbers.empty())
            return 0;
        std::sort(e->numbers.begin(), e->numbers.end());
        e->numbers.push_back(QV_END_OF_LIST);
    } catch (const std::bad_alloc &) {
        // Running out of memory counts as a rejection; numbers is cleared at the start of the next
        // text.
        return 0;
    }
    return isin_num_fso(data->combinations, e->numbers.data()) != QV_NONE ? 1 : 0;
}

// The parts must be written in the order in which _read_fso_vqa_filter reads them; a change of
// layout needs a new version number there and in filter_over.
int write_fso_vqa_filter(const vqa_filter *filter, FILE *file)
{
    const auto *data = static_cast<const fso_filter_data *>(filter->data);
    if (write_fpat(file, data->items) == 0 || write_fsobject(data->combinations, file) == 0 ||
        TOK_O_write_rux(data->tokenizer, file) == 0 ||
        qv_write_int32_t(file, data->semantics != nullptr ? 1 : 0) == 0)
        return 0;
    return data->semantics == nullptr || write_case_semantic_ext(file, data->semantics) != 0 ? 1 : 0;
}

vqa_filter *_read_fso_vqa_filter(FILE *file, uint32_t version)
{
    if (QV_FAILED(version == 1))
        return nullptr;
    auto *data = static_cast<fso_filter_data *>(qv_alloc0(sizeof(fso_filter_data)));
    if (data == nullptr)
        return nullptr;
    int32_t has_semantics = 0;
    // The chain stops at the first part that fails, and release then frees those already read.
    bool ok = (data->items = read_fpat(file)) != nullptr && (data->combinations = read_fsobject(file)) != nullptr &&
              (data->tokenizer = universal_read_tokenizer_o_rux(file)) != nullptr &&
              qv_try_read_int32_t(file, &has_semantics) != 0;
    // Only 0 and 1 are valid flags; a 2, for instance, refuses the whole filter.
    if (ok && has_semantics != 0)
        ok = has_semantics == 1 && (data->semantics = read_case_semantic_ext(file)) != nullptr;
    vqa_filter *filter = ok ? filter_over(data) : nullptr;
    if (filter == nullptr)
        release(data);
    return filter;
}

int register_fso_vqa_filter_kind()
{
    return register_vqa_filter_kind(T_FSO_VQA_FILTER, "T_FSO_VQA_FILTER", _read_fso_vqa_filter);
}
