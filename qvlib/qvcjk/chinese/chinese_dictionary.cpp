// chinese_dictionary: the intermediate Chinese dictionary, its file, its builder from a word
// list and the spcmdic tokenizer file made from it.
#include "qvcjk/chinese/chinese_dictionary.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvcjk/chinese/build_workdir.h"
#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap_convert.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "zade/callback_heaps.h"

namespace {

// Keeps words in an automaton and their infos in a table indexed by id, and moves that pair
// between word list, file and tokenizer. build_chinese_dictionary sorts and merges a UTF-8 list
// and numbers its infos after those of a predefined dictionary. build_utkzo_chinese_dictionary
// unites both automata, joins both info tables and saves an spcmdic tokenizer. The ids are what
// ties words to infos, so each step must keep an info at its position, even where a slot is empty.
constexpr uint32_t kInfoRoom = 100;          // room of a new info string
constexpr uint32_t kWordListBlock = 65536;   // lines per block of the numbered word list
const char kDicnumName[] = "dicnum.txt";

void free_infos(dp_tab *infos)
{
    if (infos == nullptr)
        return;
    // The table's own size is used because nb_infos can run ahead of it: the builder sets the
    // count before it stores the strings.
    const uint32_t n = get_size_buff_dp_tab(infos);
    for (uint32_t k = 0; k < n; k++)
        free_d_ustring(static_cast<d_ustring *>(get_at_dp_tab(infos, k)));
    free_dp_tab(infos);
}

// A UCS-2 unit high byte first.
void put_unit(std::string &out, uint16_t unit)
{
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
}

// A new string holding the UTF-8 text widened through the map; null when it does not convert.
d_ustring *widen(const char *text, size_t length, const chmap *map)
{
    d_ustring *s = init_d_ustring(kInfoRoom);
    if (s == nullptr)
        return nullptr;
    // Empty text skips the conversion and gives an empty string, so an entry with nothing after
    // its comma still gets an info.
    if (length > 0 && touni_chmap(s, text, length, QV_ENCODING_UTF8, map) == 0) {
        free_d_ustring(s);
        return nullptr;
    }
    return s;
}

// A new automaton in the direct-access form the segmenters walk fastest; f stays.
fso *direct_access_of(fso *f)
{
    mul_dir_4 *d = fso_to_mul_dir_4(f, 0);
    if (d == nullptr)
        return nullptr;
    fso *g = mul_dir_4_to_fsobject(d);
    // On success the new automaton holds d; only when the wrapping fails is d still ours to
    // release.
    if (g == nullptr)
        rm_mul_dir_4(d, 0);
    return g;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

chinese_dictionary *init_chinese_dictionary()
{
    // The zeroed record has a null words, which lets rm_chinese_dictionary take a dictionary whose
    // automaton was not attached yet.
    auto *d = static_cast<chinese_dictionary *>(qv_alloc0(sizeof(chinese_dictionary)));
    if (d == nullptr)
        return nullptr;
    d->infos = init_dp_tab(0);
    if (d->infos == nullptr) {
        qv_free(d);
        return nullptr;
    }
    return d;
}

void rm_chinese_dictionary(chinese_dictionary *dictionary, int32_t owner)
{
    if (dictionary == nullptr)
        return;
    // The automaton is counted and may have other users, so owner matters for it alone; the infos
    // and the record are freed whatever owner is.
    if (dictionary->words != nullptr) {
        if (drop_shared_use(dictionary->words->count, dictionary->words->owner == owner))
            rm_fsobject(dictionary->words);
    }
    free_infos(dictionary->infos);
    qv_free(dictionary);
}

const d_ustring *get_info_chinese_dictionary(const chinese_dictionary *dictionary, uint32_t id)
{
    if (dictionary == nullptr || id >= dictionary->nb_infos)
        return nullptr;
    return static_cast<const d_ustring *>(get_at_dp_tab(dictionary->infos, id));
}

// ---------------------------------------------------------------- files

int write_chinese_dictionary(FILE *file, const chinese_dictionary *dictionary)
{
    if (QV_FAILED(file != nullptr && dictionary != nullptr && dictionary->words != nullptr))
        return 0;
    // The order is version, automaton, info count, then the strings. read_chinese_dictionary
    // consumes the version and read_chinese_dictionary_v1 the rest, so a change here needs the
    // same change there.
    if (qv_write_int32_t(file, CHINESE_DICTIONARY_VERSION) == 0 || write_fso_stream(file, dictionary->words) == 0 ||
        qv_write_int32_t(file, static_cast<int32_t>(dictionary->nb_infos)) == 0)
        return 0;
    d_ustring *empty = nullptr;
    int ok = 1;
    for (uint32_t k = 0; k < dictionary->nb_infos && ok != 0; k++) {
        const d_ustring *s = get_info_chinese_dictionary(dictionary, k);
        // An empty slot is written as an empty string so that later ids keep their positions: with
        // slots 0 to 2 empty, id 3 is still the fourth string. One shared empty string serves all
        // the gaps.
        if (s == nullptr) {
            if (empty == nullptr && (empty = init_d_ustring(1)) == nullptr)
                return 0;
            s = empty;
        }
        ok = write_d_ustring(file, s);
    }
    free_d_ustring(empty);
    return ok;
}

int save_chinese_dictionary(const char *path, const chinese_dictionary *dictionary)
{
    if (QV_FAILED(path != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "can't open %s", path);
        return 0;
    }
    int ok = write_chinese_dictionary(file, dictionary);
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write and the partial file is removed.
    if (p_fclose(file) != 0)
        ok = 0;
    if (ok == 0)
        remove(path);
    return ok;
}

chinese_dictionary *read_chinese_dictionary_v1(FILE *file)
{
    chinese_dictionary *d = init_chinese_dictionary();
    if (d == nullptr)
        return nullptr;
    d->words = read_fsobject(file);
    if (d->words == nullptr) {
        rm_chinese_dictionary(d, 0);
        return nullptr;
    }
    // This is the use that rm_chinese_dictionary gives back, on the error paths below as well.
    take_shared_use(d->words->count);
    const int32_t n = qv_read_int32_t(file);
    // The number alone cannot tell a short read from a real count, hence the end-of-file test.
    if (n < 0 || feof(file) != 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt Chinese dictionary: info count %d", n);
        rm_chinese_dictionary(d, 0);
        return nullptr;
    }
    // Each string is read before the table grows for it, so a false count meets the end of
    // the stream, not a huge allocation.
    for (int32_t k = 0; k < n; k++) {
        d_ustring *s = read_d_ustring(file);
        // A string that did not get into the table is freed on its own; those stored before it go
        // with the dictionary.
        if (s == nullptr || call_set_at_dp_tab(d->infos, static_cast<uint32_t>(k), s) == nullptr) {
            free_d_ustring(s);
            rm_chinese_dictionary(d, 0);
            return nullptr;
        }
        d->nb_infos = static_cast<uint32_t>(k) + 1;
    }
    return d;
}

chinese_dictionary *read_chinese_dictionary(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    // Another version number gives null without raising anything, unlike a file that cannot be
    // opened.
    if (qv_read_int32_t(file) != CHINESE_DICTIONARY_VERSION)
        return nullptr;
    return read_chinese_dictionary_v1(file);
}

chinese_dictionary *load_chinese_dictionary(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "can't open %s", path);
        return nullptr;
    }
    chinese_dictionary *d = read_chinese_dictionary(file);
    p_fclose(file);
    return d;
}

// ---------------------------------------------------------------- orders

int compare_chinese_dictionary_entry(const void *a, const void *b)
{
    // The array holds pointers to lines, hence the double indirection. Bytes compare as unsigned,
    // so those of a UTF-8 Chinese character sort after ASCII on every platform.
    const auto *x = reinterpret_cast<const unsigned char *>(*static_cast<const char *const *>(a));
    const auto *y = reinterpret_cast<const unsigned char *>(*static_cast<const char *const *>(b));
    for (;; x++, y++) {
        // The difference is tested before the end, so a shorter line sorts first: "ab" against
        // "abc" compares 0 with 'c' and gives -1.
        if (*x != *y)
            return *x < *y ? -1 : 1;
        if (*x == 0)
            return 0;
    }
}

namespace {

// The order of x and y at their first differing character (-1, 1), or 0 when one is a prefix
// of the other.
int order_at_difference(const d_ustring *x, const d_ustring *y)
{
    const uint32_t n = x->length < y->length ? x->length : y->length;
    for (uint32_t k = 0; k < n; k++)
        if (x->buff[k] != y->buff[k])
            return x->buff[k] < y->buff[k] ? -1 : 1;
    return 0;
}

}  // namespace

int compare_d_ustring(const void *a, const void *b)
{
    const d_ustring *x = *static_cast<const d_ustring *const *>(a);
    const d_ustring *y = *static_cast<const d_ustring *const *>(b);
    if (const int order = order_at_difference(x, y); order != 0)
        return order;
    // Here one string is a prefix of the other, or both are equal; the shorter comes first.
    if (x->length == y->length)
        return 0;
    return x->length < y->length ? -1 : 1;
}

int compare_d_ustring_with_pos(const void *a, const void *b)
{
    const d_ustring *x = *static_cast<const d_ustring *const *>(a);
    const d_ustring *y = *static_cast<const d_ustring *const *>(b);
    // Without a differing character the pair is never "before": equal strings and prefixes
    // of either side all give 1.
    const int order = order_at_difference(x, y);
    return order != 0 ? order : 1;
}

// ---------------------------------------------------------------- word lists

int split_chinese_dictionary_entry(const char *line, size_t length, size_t *word_end, size_t *info_start,
                                   size_t *info_end)
{
    // Only the first comma separates, so the info may hold more of them: "abc,n,v" gives word_end
    // 3, info_start 4 and info_end 7. Without a comma the three results are left unset.
    const void *comma = memchr(line, ',', length);
    if (comma == nullptr)
        return 0;
    *word_end = static_cast<size_t>(static_cast<const char *>(comma) - line);
    *info_start = *word_end + 1;
    // Stopping at '\r' keeps a Windows line end out of the info: "abc,n\r" ends it at 5. A comma
    // in last place gives an empty info.
    size_t end = *info_start;
    while (end < length && line[end] != '\r' && line[end] != '\n')
        end++;
    *info_end = end;
    return 1;
}

// ---------------------------------------------------------------- builders

chinese_dictionary *build_chinese_dictionary(const char *path, const char *work_dir,
                                             const chinese_dictionary *predefined, const chmap *map)
{
    d_string *text = init_d_string(4096);
    if (text == nullptr)
        return nullptr;
    if (path == nullptr || load_binary_filename_d_string(text, path) == 0) {
        free_d_string(text);
        QV_RAISE(QV_ERR_ERROR, "there is an error in the dictionary");
        return nullptr;
    }
    // Lines in place: each newline becomes the NUL that ends its line; the string's own NUL
    // ends a last line without a newline.
    char *bytes = get_buff_d_string(text);
    const size_t size = last_c_d_string(text);
    std::vector<char *> lines;
    // "a\n\nb" gives the lines "a", "" and "b"; the empty one is dropped in the merge below.
    for (size_t start = 0; start < size;) {
        const void *newline = memchr(bytes + start, '\n', size - start);
        const size_t end = newline != nullptr ? static_cast<size_t>(static_cast<const char *>(newline) - bytes) : size;
        bytes[end] = 0;
        lines.push_back(bytes + start);
        start = end + 1;
    }
    // The merge compares neighbours only, so it depends on this order to bring the lines of one
    // word together and identical lines next to each other.
    if (!lines.empty() && hsort(lines.data(), static_cast<uint32_t>(lines.size()), sizeof(char *),
                                compare_chinese_dictionary_entry, nullptr) == 0) {
        free_d_string(text);
        return nullptr;
    }

    // Merged entries in sorted order: word, info id.
    struct numbered {
        std::string word;
        uint32_t id;
    };
    std::vector<numbered> words;
    std::vector<std::string> new_infos;   // by id - first
    std::unordered_map<std::string, uint32_t> ids;
    // New ids start where the predefined ones end, so the two info tables can be joined without
    // renumbering.
    const uint32_t first = predefined != nullptr ? predefined->nb_infos : 0;
    std::string word, info;
    bool open = false;
    auto finish = [&]() {
        if (!open)
            return;
        // Words with the same info share one id, as emplace keeps the first. After 100 predefined
        // infos, "a,n", "b,n" and "c,v" get 100, 100 and 101.
        auto [it, added] = ids.emplace(info, first + static_cast<uint32_t>(new_infos.size()));
        if (added)
            new_infos.push_back(info);
        words.push_back({word, it->second});
        open = false;
    };
    const char *previous = nullptr;
    for (const char *line : lines) {
        // A repeated line must not add its info twice: "a,n" given two times yields "n", not
        // "n,n".
        if (previous != nullptr && strcmp(line, previous) == 0)
            continue;
        previous = line;
        const size_t length = strlen(line);
        if (length == 0 || (length == 1 && line[0] == '\r'))
            continue;
        size_t word_end, info_start, info_end;
        if (split_chinese_dictionary_entry(line, length, &word_end, &info_start, &info_end) == 0) {
            QV_RAISE(QV_ERR_ERROR, "the entry does not contains a ,");
            continue;
        }
        // Further lines of a word extend its info: "a,n" and "a,v" give "n,v". open is tested
        // because word starts out empty and would otherwise match a line that begins with a comma.
        if (open && word.size() == word_end && memcmp(word.data(), line, word_end) == 0) {
            info.push_back(',');
            info.append(line + info_start, info_end - info_start);
            continue;
        }
        // The previous word must be stored before word and info are overwritten.
        finish();
        word.assign(line, word_end);
        info.assign(line + info_start, info_end - info_start);
        open = true;
    }
    // No later line closes the last word, so it is stored here.
    finish();
    // The lines point into text, so it can go only now; words and new_infos hold copies.
    free_d_string(text);

    // The numbered list, UCS-2 high byte first. A word's number is its id + 1, so that its
    // final type (number + 1) is the c_mdic's entry value id + 2.
    std::string listing;
    d_ustring *wide = init_d_ustring(kInfoRoom);
    if (wide == nullptr)
        return nullptr;
    for (const numbered &w : words) {
        // A dropped word leaves its info in new_infos, so the ids of the others do not move.
        if (w.word.empty() || touni_chmap(wide, w.word.data(), w.word.size(), QV_ENCODING_UTF8, map) == 0 ||
            wide->length == 0)
            continue;
        for (uint32_t k = 0; k < wide->length; k++)
            put_unit(listing, wide->buff[k]);
        // U+4E2D with id 100 becomes the units 4E2D, 002C, 0031, 0030, 0031, 000A: the number is
        // written as decimal digits, one unit each.
        put_unit(listing, ',');
        for (char c : std::to_string(w.id + 1))
            put_unit(listing, static_cast<uint16_t>(c));
        put_unit(listing, '\n');
    }
    free_d_ustring(wide);

    build_workdir work;
    if (open_build_workdir(&work, work_dir) == 0)
        return nullptr;
    chinese_dictionary *d = nullptr;
    FILE *file = open_file_build_workdir(&work, kDicnumName, nullptr, "w+b");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "can't open working directory");
    } else {
        fso *automaton = nullptr;
        // The same stream is written and then read, so it must be flushed and rewound in between.
        if (fwrite(listing.data(), 1, listing.size(), file) == listing.size() && fflush(file) == 0) {
            rewind(file);
            automaton = dicnum_unicode_fso(file, ',', kWordListBlock, WORDLIST_NUMBERED);
        }
        p_fclose(file);
        d = automaton != nullptr ? init_chinese_dictionary() : nullptr;
        if (d == nullptr) {
            rm_fsobject(automaton);
        } else {
            d->words = automaton;
            take_shared_use(automaton->count);
            // The count covers the predefined ids too, although their slots stay empty here: 500
            // predefined and 20 new infos give 520, with strings only from 500 on.
            d->nb_infos = first + static_cast<uint32_t>(new_infos.size());
            for (uint32_t k = 0; k < new_infos.size() && d != nullptr; k++) {
                d_ustring *s = widen(new_infos[k].data(), new_infos[k].size(), map);
                if (s == nullptr || call_set_at_dp_tab(d->infos, first + k, s) == nullptr) {
                    // The string is not in the table yet and needs its own release. Setting d to
                    // null ends the loop and becomes the result, after the working directory is
                    // closed.
                    free_d_ustring(s);
                    rm_chinese_dictionary(d, 0);
                    d = nullptr;
                }
            }
        }
    }
    close_build_workdir(&work);
    return d;
}

int build_utkzo_chinese_dictionary(const char *output, const char *predefined_path, const char *word_list,
                                   const char *work_dir, const char *english_path, const chmap *map)
{
    if (predefined_path == nullptr || predefined_path[0] == 0) {
        QV_RAISE(QV_ERR_ERROR, "can't build without predef dictionary\n");
        return 0;
    }
    if (QV_FAILED(output != nullptr && english_path != nullptr))
        return 0;
    chinese_dictionary *predefined = load_chinese_dictionary(predefined_path);
    if (predefined == nullptr)
        return 0;
    chinese_dictionary *added = nullptr;
    fso *united = nullptr;   // the union with the new words, when a word list is given
    uint32_t total = predefined->nb_infos;
    bool ok = true;
    if (word_list != nullptr && word_list[0] != 0) {
        added = build_chinese_dictionary(word_list, work_dir, predefined, map);
        ok = added != nullptr && (united = union_fso(added->words, predefined->words)) != nullptr;
        if (ok)
            total = added->nb_infos;
    }
    // The info strings, the predefined ones first (build_c_mdic copies them).
    std::vector<d_ustring *> infos;
    // The ids below predefined->nb_infos are empty slots in added, so each range is taken from the
    // dictionary that fills it.
    for (uint32_t k = 0; ok && k < total; k++) {
        const d_ustring *s = k < predefined->nb_infos ? get_info_chinese_dictionary(predefined, k)
                                                      : get_info_chinese_dictionary(added, k);
        // An empty string stands for an id the predefined build did not give.
        if (s == nullptr || (k < predefined->nb_infos && s->length == 0)) {
            // write_chinese_dictionary stores empty slots as empty strings, so a dictionary that
            // was itself built on top of another's infos is refused as the predefined one. New ids
            // may be empty: a line "a," gives such an info.
            QV_RAISE(QV_ERR_ERROR, "predef dictionary info wrong\n");
            ok = false;
            break;
        }
        // The pointers are borrowed, so both dictionaries must live until build_c_mdic has copied
        // the strings.
        infos.push_back(const_cast<d_ustring *>(s));
    }
    int written = 0;
    fso *automaton = ok ? direct_access_of(united != nullptr ? united : predefined->words) : nullptr;
    // The direct-access automaton is separate from its source, so the union is no longer needed.
    rm_fsobject(united);
    c_mdic *dic = automaton != nullptr ? build_c_mdic(automaton, infos.data(), total) : nullptr;
    if (dic == nullptr) {
        // When build_c_mdic fails, the automaton still belongs to this function.
        rm_fsobject(automaton);
    } else {
        u_tokenizer_o *tk = nullptr;
        if (tokenizer_o *english = load_tokenizer_o(english_path)) {
            // The English tokenizer goes in first, because spcmdic_to_u_tokenizer_o sets the
            // glue-dashes flag on the one it finds in the dictionary.
            add_engl_info_c_mdic(dic, english);
            tk = spcmdic_to_u_tokenizer_o(dic);
        }
        if (tk != nullptr) {
            written = save_u_tokenizer_o(output, tk);
            // The shell took a use of dic, so releasing the shell releases the dictionary with it.
            rm_u_tokenizer_o(tk, tk->owner);
        } else {
            // No shell took a use, either because the English tokenizer did not load or because
            // memory ran out, so dic is released directly and the result stays 0.
            rm_c_mdic(dic, dic->owner);
        }
    }
    rm_chinese_dictionary(added, 0);
    rm_chinese_dictionary(predefined, 0);
    return written;
}
