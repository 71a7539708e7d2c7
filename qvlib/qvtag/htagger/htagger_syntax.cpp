// The pattern tagger's syntax classes: the class file reader and the member lookup. Class
// names and members share one alphabet, so a member's name cannot later name a class.
#include <cstring>
#include <string>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger_syntax.h"
#include "qvtag/htagger/htagger.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t kAlphabetRoom = 100;   // room for about 1000 letters
constexpr uint32_t kTableRoom = 100;
constexpr const char *kFirstLetters[] = {"##", "WORD", "CAN"};   // the word, its root
const char kInc[] = "inc";

void clear_syntax(htagger *t)
{
    if (t->syntax_alph != nullptr)
        rm_alph_o(t->syntax_alph, 0);
    free_dl_tab(t->class_starts);
    free_dl_tab(t->class_members);
    t->syntax_alph = nullptr;
    t->class_starts = nullptr;
    t->class_members = nullptr;
}

// One class line: name, blanks, then '/'-separated members taken as they are (no member
// list: one empty member). Only a refused allocation stops the reading.
bool add_class_line(htagger *t, const char *line, uint32_t *used, std::string &name)
{
    const char *end = line;
    while (*end != '\0' && *end != ' ')
        end++;
    name.assign(line, end);
    while (*end == ' ')
        end++;
    if (inString_alph_o(t->syntax_alph, name.c_str(), nullptr) != QV_NONE)
        QV_RAISE(QV_ERR_ERROR, "%s redefined.", name.c_str());
    const uint32_t letter = inAddString_alph_o(t->syntax_alph, name.c_str());
    if (letter == QV_NONE || set_at_dl_tab(t->class_starts, letter, static_cast<int32_t>(*used)) == nullptr)
        return false;
    for (const char *member = end;;) {
        const char *stop = strchr(member, '/');
        if (stop == nullptr)
            stop = member + strlen(member);
        name.assign(member, stop);
        const uint32_t m = inAddString_alph_o(t->syntax_alph, name.c_str());
        if (m == QV_NONE || set_at_dl_tab(t->class_members, *used, static_cast<int32_t>(m)) == nullptr)
            return false;
        ++*used;
        if (*stop == '\0')
            break;
        member = stop + 1;
    }
    return set_at_dl_tab(t->class_starts, letter + 1, static_cast<int32_t>(*used)) != nullptr;
}

}   // namespace

int set_syntax_htagger(htagger *t, const char *path)
{
    if (QV_FAILED(t != nullptr && path != nullptr))
        return 0;
    FILE *in = fopen(path, "r");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return 0;
    }
    clear_syntax(t);
    t->syntax_alph = new_alp_dic_d143_alph_o(kAlphabetRoom);
    t->class_starts = init_dl_tab(kTableRoom);
    t->class_members = init_dl_tab(kTableRoom);
    bool ok = t->syntax_alph != nullptr && t->class_starts != nullptr && t->class_members != nullptr;
    if (ok)
        t->syntax_alph->count++;
    for (const char *first : kFirstLetters)
        ok = ok && inAddString_alph_o(t->syntax_alph, first) != QV_NONE;
    line_reader lines(in);
    std::string name;
    uint32_t used = 0;
    while (ok && lines.next())
        if (*lines.text() != '\0')
            ok = add_class_line(t, lines.text(), &used, name);
    fclose(in);
    if (!ok) {
        clear_syntax(t);
        return 0;
    }
    return 1;
}

int get_pps_syntax_htagger(dl_tab *out, const char *name, const htagger *t)
{
    if (out == nullptr || t == nullptr)
        return 0;
    const char *wanted = name == nullptr || *name == '\0' ? kInc : name;
    if (t->hntagger != nullptr)
        return get_pps_syntax_hntagger(out, wanted, t->hntagger);
    uint32_t n = 0;
    const uint32_t letter =
        t->syntax_alph != nullptr ? inString_alph_o(t->syntax_alph, wanted, nullptr) : QV_NONE;
    if (letter != QV_NONE && t->class_starts != nullptr && t->class_members != nullptr) {
        // Both bounds come from the table (a file's, perhaps): clamp them to the members held.
        const uint32_t size = t->class_members->size;
        const auto from = static_cast<uint32_t>(get_at_dl_tab(t->class_starts, letter));
        const auto to = static_cast<uint32_t>(get_at_dl_tab(t->class_starts, letter + 1));
        for (uint32_t i = from; i < to && i < size; i++)
            if (set_at_dl_tab(out, n++, get_at_dl_tab(t->class_members, i)) == nullptr)
                return 0;
    }
    if (set_at_dl_tab(out, n, static_cast<int32_t>(HTAGGER_END_OF_CLASS)) == nullptr)
        return 0;
    return static_cast<int>(n);
}
