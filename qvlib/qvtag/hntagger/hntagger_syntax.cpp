// Syntax classes: the file reader and the class lookup. The index is frozen once the file is
// read, so a loaded tagger shares it between threads without locks.
#include "qvtag/hntagger/hntagger_syntax.h"

#include <cstring>
#include <string>

#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/static_hash_long.h"

namespace {

// set_syntax_hntagger adds these to the tag alphabet, because get_pps_syntax_hntagger looks them
// up without adding and gives up if one is missing.
constexpr const char *kUnknownClasses[] = {"##", "WORD", "CAN"};   // the classes of an unknown symbol

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void clear_syntax_hntagger(hntagger *tagger)
{
    if (tagger == nullptr)
        return;
    rm_static_hash_long(tagger->syntax_index, 0);
    free_dl_tab(tagger->syntax_lists);
    tagger->syntax_index = nullptr;
    tagger->syntax_lists = nullptr;
}

// Each line is a name, blanks, then items parted by "/". All lists lie one after another in a
// single table, and the index maps the code of a name to its first cell. If the first line is "A
// b/c", b goes to cell 0, c to 1 and the closing QV_NONE to 2, so the next list starts at 3.
int set_syntax_hntagger(hntagger *tagger, const char *path)
{
    if (QV_FAILED(tagger != nullptr && path != nullptr))
        return 0;
    alph_o *tags = tagger->dictionary != nullptr ? tagger->dictionary->tag_alphabet : nullptr;
    if (QV_FAILED(tags != nullptr))
        return 0;
    // The old classes go before the file is opened, so a failed load does not bring them back.
    clear_syntax_hntagger(tagger);
    hash_long *index = init_hash_long(101);
    dl_tab *lists = init_dl_tab(100);
    // Frees the builders on every return. The index is freed even on success, since the tagger
    // keeps the frozen form instead.
    struct holder {
        hash_long *index;
        dl_tab *lists;
        ~holder()
        {
            free_hash_long(index);
            free_dl_tab(lists);
        }
    } held{index, lists};
    if (index == nullptr || lists == nullptr)
        return 0;
    for (const char *symbol : kUnknownClasses)
        if (inAddString_alph_o(tags, symbol) == QV_NONE)
            return 0;
    // Next free cell of the shared table. When a name is repeated, its earlier list stays in the
    // table but nothing points to it any more.
    uint32_t used = 0;
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
    } else {
        line_reader lines(in);
        std::string symbol;
        bool ok = true;
        while (ok && lines.next()) {
            const char *line = lines.text();
            if (*line == '\0')
                continue;
            const char *end = line;
            while (*end != '\0' && !is_blank(*end))
                end++;
            symbol.assign(line, end);
            const uint32_t name = inAddString_alph_o(tags, symbol.c_str());
            ok = name != QV_NONE;
            if (!ok)
                break;
            // A later line of the same name gives it its new list.
            if (get_info_hash_long(static_cast<int32_t>(name), index) == QV_NONE)
                ok = add_elt_hash_long(index, static_cast<int32_t>(name), used) != QV_NONE;
            else
                ok = chg_info_hash_long(index, static_cast<int32_t>(name), used) == 1;
            while (is_blank(*end))
                end++;
            // A trailing "/" adds no item, while "a//b" has an empty one in the middle. Blanks
            // after the first item has begun belong to the items.
            for (const char *item = end; ok && *item != '\0';) {
                const char *stop = std::strchr(item, '/');
                if (stop == nullptr)
                    stop = item + std::strlen(item);
                symbol.assign(item, stop);
                const uint32_t code = inAddString_alph_o(tags, symbol.c_str());
                ok = code != QV_NONE && set_at_dl_tab(lists, used, static_cast<int32_t>(code)) != nullptr;
                used++;
                item = *stop == '/' ? stop + 1 : stop;
            }
            // A name without items still gets this end mark, so its lookup yields an empty list
            // and does not run into the next one.
            ok = ok && set_at_dl_tab(lists, used++, static_cast<int32_t>(QV_NONE)) != nullptr;
        }
        fclose(in);
        if (!ok)
            return 0;
    }
    static_hash_long *frozen = hash_long_to_static_hash_long(index);
    if (frozen == nullptr)
        return 0;
    frozen->count = 1;
    tagger->syntax_index = frozen;
    tagger->syntax_lists = lists;
    // The tagger owns the lists from here on, and without this reset the holder would free them on
    // return.
    held.lists = nullptr;
    // A file that could not be opened gives 0, yet the tagger has received an empty index, so
    // symbols missing from the alphabet still get the unknown classes.
    return in != nullptr ? 1 : 0;
}

// Returns how many classes were written to list, with QV_END_OF_LIST behind them. 0 can mean a
// failure, a symbol without a list or an empty list.
int get_pps_syntax_hntagger(dl_tab *list, const char *name, const hntagger *tagger)
{
    // Written first so that the early returns below leave an empty list instead of old contents.
    if (list == nullptr || set_at_dl_tab(list, 0, static_cast<int32_t>(QV_END_OF_LIST)) == nullptr)
        return 0;
    if (name == nullptr || tagger == nullptr || tagger->dictionary == nullptr ||
        tagger->dictionary->tag_alphabet == nullptr)
        return 0;
    alph_o *tags = tagger->dictionary->tag_alphabet;
    const uint32_t code = inString_alph_o(tags, *name == '\0' ? "inc" : name, nullptr);
    const bool has_tables = tagger->syntax_index != nullptr && tagger->syntax_lists != nullptr;
    uint32_t n = 0;
    if (code != QV_NONE) {
        const uint32_t start = has_tables ? get_info_static_hash_long(static_cast<int32_t>(code), tagger->syntax_index)
                                          : QV_NONE;
        // A symbol that is in the alphabet but has no line in the file gets nothing. The unknown
        // classes are for names the alphabet lacks.
        if (start == QV_NONE)
            return 0;
        // The list ends at its QV_NONE; the bound guards a table read from elsewhere.
        const uint32_t size = tagger->syntax_lists->size;
        for (uint32_t i = start; i < size; i++) {
            const int32_t value = get_at_dl_tab(tagger->syntax_lists, i);
            if (static_cast<uint32_t>(value) == QV_NONE)
                break;
            if (set_at_dl_tab(list, n++, value) == nullptr)
                return 0;
        }
    } else {
        if (!has_tables)
            return 0;
        // All three codes are resolved before the first is stored, so a missing one leaves the
        // list empty, not half filled.
        uint32_t codes[3];
        for (int i = 0; i < 3; i++) {
            codes[i] = inString_alph_o(tags, kUnknownClasses[i], nullptr);
            if (codes[i] == QV_NONE)
                return 0;
        }
        for (uint32_t c : codes)
            if (set_at_dl_tab(list, n++, static_cast<int32_t>(c)) == nullptr)
                return 0;
    }
    if (set_at_dl_tab(list, n, static_cast<int32_t>(QV_END_OF_LIST)) == nullptr)
        return 0;
    return static_cast<int>(n);
}
