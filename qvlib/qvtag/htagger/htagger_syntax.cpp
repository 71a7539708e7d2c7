// The syntax classes of the pattern tagger and of the taggers built over it: the class file
// reader and the member look-up. Class names and members share one alphabet, so a member's
// name cannot later name a class.
#include "qvtag/htagger/htagger_syntax.h"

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
// Entered before the first class line is read, so a file that uses one of these as a class name
// gets the redefined message.
constexpr const char *kFirstLetters[] = {"##", "WORD", "CAN"};   // the word, its root
const char kInc[] = "inc";

// One class line: name, blanks, then '/'-separated members taken as they are (no member
// list: one empty member). Only a refused allocation stops the reading.
bool add_class_line(const syntax_class_fields &f, const char *line, uint32_t *used, uint32_t *last,
                    std::string &name)
{
    const char *end = line;
    while (*end != '\0' && *end != ' ')
        end++;
    name.assign(line, end);
    while (*end == ' ')
        end++;
    // The look-up also finds members of earlier lines: after "A x/y", a line "x z" is reported
    // too, because x already has a letter.
    if (inString_alph_o(*f.alph, name.c_str(), nullptr) != QV_NONE)
        QV_RAISE(QV_ERR_ERROR, "%s redefined.", name.c_str());
    const uint32_t letter = inAddString_alph_o(*f.alph, name.c_str());
    // The start is stored before the members are added, while used still points at the first free
    // slot of members.
    if (letter == QV_NONE || set_at_dl_tab(*f.starts, letter, static_cast<int32_t>(*used)) == nullptr)
        return false;
    *last = letter;
    // Empty pieces count as members: "x//y" gives three, the middle one empty. Blanks after the
    // first member character are kept as part of the member.
    for (const char *member = end;;) {
        const char *stop = strchr(member, '/');
        if (stop == nullptr)
            stop = member + strlen(member);
        name.assign(member, stop);
        const uint32_t m = inAddString_alph_o(*f.alph, name.c_str());
        if (m == QV_NONE || set_at_dl_tab(*f.members, *used, static_cast<int32_t>(m)) == nullptr)
            return false;
        ++*used;
        if (*stop == '\0')
            break;
        member = stop + 1;
    }
    // The end bound goes in the slot after the class's letter. For a first line "A x/y" with
    // letter L, starts[L] is 0, x and y take members 0 and 1, and starts[L + 1] becomes 2, one
    // past the last member.
    return set_at_dl_tab(*f.starts, letter + 1, static_cast<int32_t>(*used)) != nullptr;
}

}   // namespace

// The struct is passed by value but holds addresses of the owner's fields, so the nulls written
// here reach the owner and a second call finds nothing left to release.
void clear_syntax_classes(syntax_class_fields f)
{
    if (*f.alph != nullptr)
        rm_alph_o(*f.alph, 0);
    free_dl_tab(*f.starts);
    free_dl_tab(*f.members);
    *f.alph = nullptr;
    *f.starts = nullptr;
    *f.members = nullptr;
}

int read_syntax_classes(syntax_class_fields f, const char *path, uint32_t alphabet_room, uint32_t *last_class)
{
    FILE *in = fopen(path, "r");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return 0;
    }
    clear_syntax_classes(f);
    *f.alph = new_alp_dic_d143_alph_o(alphabet_room);
    *f.starts = init_dl_tab(kTableRoom);
    *f.members = init_dl_tab(kTableRoom);
    bool ok = *f.alph != nullptr && *f.starts != nullptr && *f.members != nullptr;
    // The use taken here is the one that clear_syntax_classes gives back through rm_alph_o.
    if (ok)
        add_count_alph_o(*f.alph);
    for (const char *first : kFirstLetters)
        ok = ok && inAddString_alph_o(*f.alph, first) != QV_NONE;
    line_reader lines(in);
    std::string name;
    uint32_t used = 0;
    uint32_t last = QV_NONE;
    // Blank lines are skipped, so they neither define a class with an empty name nor change last.
    while (ok && lines.next())
        if (*lines.text() != '\0')
            ok = add_class_line(f, lines.text(), &used, &last, name);
    fclose(in);
    // A half-read file is dropped whole, so look-ups find no class instead of some with missing
    // members. *last_class is left untouched on this path.
    if (!ok) {
        clear_syntax_classes(f);
        return 0;
    }
    if (last_class != nullptr)
        *last_class = last;
    return 1;
}

int syntax_class_members(dl_tab *out, const char *name, alph_o *alph, const dl_tab *starts,
                         const dl_tab *members, int32_t end)
{
    const char *wanted = name == nullptr || *name == '\0' ? kInc : name;
    uint32_t n = 0;
    const uint32_t letter = alph != nullptr ? inString_alph_o(alph, wanted, nullptr) : QV_NONE;
    if (letter != QV_NONE && starts != nullptr && members != nullptr) {
        // Both bounds come from the table (a file's, perhaps): clamp them to the members held.
        const uint32_t size = members->size;
        // As unsigned values, a negative start lies beyond any real size and copies nothing, and a
        // negative end is cut off by size.
        const auto from = static_cast<uint32_t>(get_at_dl_tab(starts, letter));
        const auto to = static_cast<uint32_t>(get_at_dl_tab(starts, letter + 1));
        for (uint32_t i = from; i < to && i < size; i++)
            if (set_at_dl_tab(out, n++, get_at_dl_tab(members, i)) == nullptr)
                return 0;
    }
    // Written even when no member was found, so a reader can scan out up to the end value. Entries
    // left in out from an earlier use may follow it, since out is not cleared.
    if (set_at_dl_tab(out, n, end) == nullptr)
        return 0;
    return static_cast<int>(n);
}

namespace {

// Gives the addresses of the tagger's own fields, so the reader replaces the tables in place.
syntax_class_fields fields_of(htagger *t)
{
    return {&t->syntax_alph, &t->class_starts, &t->class_members};
}

}   // namespace

int set_syntax_htagger(htagger *t, const char *path)
{
    if (QV_FAILED(t != nullptr && path != nullptr))
        return 0;
    return read_syntax_classes(fields_of(t), path, kAlphabetRoom, nullptr);
}

int get_pps_syntax_htagger(dl_tab *out, const char *name, const htagger *t)
{
    if (out == nullptr || t == nullptr)
        return 0;
    // The default name is settled before the two forms part, so a wrapped tagger is asked for
    // "inc" as well.
    const char *wanted = name == nullptr || *name == '\0' ? kInc : name;
    if (t->hntagger != nullptr)
        return get_pps_syntax_hntagger(out, wanted, t->hntagger);
    return syntax_class_members(out, wanted, t->syntax_alph, t->class_starts, t->class_members,
                                static_cast<int32_t>(HTAGGER_END_OF_CLASS));
}
