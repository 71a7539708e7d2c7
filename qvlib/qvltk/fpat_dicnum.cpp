// Phrase matchers from numbered dictionary files: the standard and translation forms, the
// question-mark class, and split builds joined into a union.
#include "qvltk/fpat_dicnum.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_build_support.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_temp_file.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/sys_calls.h"
#include "qvtkzo/regset.h"

namespace {

using qvltk_build::file_closer;
using qvltk_build::fso_holder;

// The first comma of a line ends its entry, so an entry holds no comma itself, while whatever
// follows, further commas included, belongs to the information. The dictionary builders below get
// the same character, so they cut the list files where split_entries does.
constexpr char DICNUM_SEPARATOR = ',';
constexpr uint32_t QUESTION_MARK = '?';

// The 51 Latin-1 letters that "?" stands for beside the ASCII ones.
constexpr char QUESTION_LATIN1[] =
    "\xE7\xF1\xD1\xC1\xC0\xC2\xC4\xE1\xE0\xE2\xE4\xE3\xC9\xC8\xCA\xCB\xE9\xE8\xEA\xEB\xCD\xCC\xCE\xCF\xEE\xED"
    "\xEC\xEF\xD3\xD2\xD4\xD6\xF3\xF2\xF4\xF6\xF5\xF8\xDA\xD9\xDB\xDC\xFA\xF9\xFB\xFC\xFD\xFF\xDF\xE5\xE6";
// 51 letters plus the terminating NUL. The assertion stops the build when the string is edited and
// the count given above no longer holds.
static_assert(sizeof(QUESTION_LATIN1) == 52);

// Every failure of these builds is reported under the name callers know them by.
void raise_unable_to_open(const char *path)
{
    // Callers still return their own failure value after this call and do not count on it leaving
    // the function.
    pup_throw_exception_format(QV_ERR_ERROR, __FILE__, __LINE__, "build_dicnum_fpat", "Unable to open %s.", path);
}

void raise_unable_to_write(const char *path)
{
    pup_throw_exception_format(QV_ERR_ERROR, __FILE__, __LINE__, "build_dicnum_fpat", "Unable to write %s.", path);
}

// The private temporary files of these builds, whose errors are raised under the name
// callers know them by.
struct temp_file : fpat_temp_file {
    temp_file() : fpat_temp_file("build_dicnum_fpat") {}
};

// out needs room for length + 1 bytes, because the terminator is written even for a length of
// zero.
void reverse_bytes(char *out, const char *entry, size_t length)
{
    for (size_t i = 0; i < length; i++)
        out[i] = entry[length - 1 - i];
    out[length] = '\0';
}

// Reads the input's "entry,information" lines into the entry file and the reversed-entry
// file (the latter followed by ",information" when with_info is set). Lines without a
// comma or with an empty entry give nothing.
bool split_entries(FILE *in, temp_file &entries, temp_file &reversed, bool with_info, bool lower, bool escape_aware)
{
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return false;
    std::string entry, back;
    while (d_string_fgets(line, in)) {
        const char *text = get_buff_d_string(line);
        const size_t length = last_c_d_string(line);
        // For "abc,12" the comma is found at offset 3: the entry list gets "abc" and the reversed
        // list "cba", followed by ",12" when with_info is set.
        const char *comma = static_cast<const char *>(std::memchr(text, DICNUM_SEPARATOR, length));
        if (comma == nullptr || comma == text)
            continue;
        entry.assign(text, comma);
        // Only the entry is lowered; the information is written later from the untouched line. The
        // cast to unsigned char is needed because tolower is undefined for negative values, which
        // Latin-1 letters have where char is signed.
        if (lower)
            for (char &c : entry)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Both reversing functions write a NUL after the last byte, hence the extra byte here,
        // which the resize below takes off again. Neither changes the length of the entry.
        back.assign(entry.size() + 1, '\0');
        if (escape_aware)
            reverse_entry_fpat(back.data(), entry.data(), entry.size());
        else
            reverse_bytes(back.data(), entry.data(), entry.size());
        back.resize(entry.size());
        std::fwrite(entry.data(), 1, entry.size(), entries.stream());
        std::fputc('\n', entries.stream());
        std::fwrite(back.data(), 1, back.size(), reversed.stream());
        // Writes from the comma itself to the end of the line, so the separator is already in
        // place: for "abc,12" that is 6 - 3 = 3 bytes, ",12".
        if (with_info)
            std::fwrite(comma, 1, length - static_cast<size_t>(comma - text), reversed.stream());
        std::fputc('\n', reversed.stream());
    }
    free_d_string(line);
    return true;
}

// The minimal dictionary of a temporary list file in the given line format; null after an error.
fso *dictionary_of(const char *path, uint32_t format)
{
    return dictionary_of_list_fpat(path, format);
}

}  // namespace

// Reads the list by path, so whoever wrote it has to close it first. The result belongs to the
// caller.
fso *dictionary_of_list_fpat(const char *path, uint32_t format)
{
    FILE *in = std::fopen(path, "r");
    if (in == nullptr) {
        raise_unable_to_open(path);
        return nullptr;
    }
    at_l13 *a = dicnum_aut(in, DICNUM_SEPARATOR, DICNUM_LINES_PER_BLOCK, format);
    p_fclose(in);
    if (a == nullptr)
        return nullptr;
    // On success the returned object holds a, so a is freed here only when the wrapping fails.
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

// Gives the bare at_l13 rather than a wrapped automaton, because numbered_dictionary_fpat needs
// that form; other callers wrap it themselves. The configuring object is removed whether or not
// the build worked.
at_l13 *built_dictionary_of_list_fpat(const char *path, uint32_t format, int save_memory)
{
    dicnum_builder *b = init_dicnum_builder();
    if (b == nullptr)
        return nullptr;
    set_sep_dicnum_builder(b, DICNUM_SEPARATOR);
    set_block_size_dicnum_builder(b, DICNUM_LINES_PER_BLOCK);
    set_fixed_type_dicnum_builder(b, format);
    set_save_ram_dicnum_builder(b, save_memory ? 1 : 0);
    at_l13 *a = set_file_dicnum_builder(b, path) ? dicnum_aut_new(b) : nullptr;
    rm_dicnum_builder(b, b->owner);
    return a;
}

namespace {

// The same through the configurable builder, which can stack its blocks in files.
at_l13 *built_dictionary_of(const char *path, int save_memory)
{
    return built_dictionary_of_list_fpat(path, DICT_WORD, save_memory);
}

// The question marks replaced, then determinised; with minimise, minimised and pruned too.
bool expand_questions(fso_holder &automaton, int insensitive, int final_flag)
{
    // Putting a whole class in place of one label can leave a state with several transitions on
    // the same byte: a state with both "?" and "a" ends up with two on "a". That is why
    // determinisation has to follow the replacement.
    if (!automaton.replace(subsitute_question_fso_fpat(automaton.f, insensitive)))
        return false;
    return automaton.replace(det_fsobject(nullptr, automaton.f, final_flag));
}

// Minimisation works on the held automaton in place, whereas pruning gives a new one that takes
// its place in the holder. False means that pruning gave nothing.
bool minimise_and_prune(fso_holder &automaton)
{
    gmnm_fso(automaton.f, 1, nullptr, nullptr, nullptr);
    return automaton.replace(prune_fso(automaton.f, PRUNE_INTO_RESULT));
}

// A matcher over forward with fail, both taken over (forward with one use).
fpat *matcher_of(fso *forward, dl_tab *fail, uint32_t fail_count)
{
    // When no matcher can be made, forward and fail are released here, so a caller has nothing
    // left to clean up after a null result.
    fpat *matcher = init_fpat();
    if (matcher == nullptr) {
        rm_fsobject(forward);
        free_dl_tab(fail);
        return nullptr;
    }
    forward->count++;
    matcher->forward = forward;
    matcher->fail = fail;
    matcher->fail_count = fail_count;
    return matcher;
}

// The forward automaton of dictionary (pruned; with questions expanded first) into a new
// matcher; null after an error.
fpat *forward_of(fso_holder &dictionary, bool questions, int insensitive)
{
    // The table gets room for two cells per state, counted before pruning and expansion: 100
    // states give 200. Above 2147483647 states doubling would overflow 32 bits, so the largest
    // value is used instead.
    const uint32_t n = dictionary.f->nb_states;
    dl_tab *fail = init_dl_tab(n > UINT32_MAX / 2 ? UINT32_MAX : 2 * n);
    if (fail == nullptr)
        return nullptr;
    bool ok = dictionary.replace(prune_fso(dictionary.f, PRUNE_INTO_RESULT));
    // Questions are expanded before the failure table is built, because that table describes the
    // states of the final automaton. Expanding later would renumber or add states behind its back.
    if (ok && questions)
        ok = expand_questions(dictionary, insensitive, 0) && minimise_and_prune(dictionary);
    uint32_t count = 0;
    fso *forward = ok ? build_forward_fso_fpat(fail, &count, dictionary.f) : nullptr;
    if (forward == nullptr) {
        free_dl_tab(fail);
        return nullptr;
    }
    return matcher_of(forward, fail, count);
}

// Callers keep this object alive while the dictionaries are built, since those are read from the
// paths of its two files.
struct dicnum_sources {
    temp_file entries;    // one entry a line
    temp_file reversed;   // the entries reversed (standard form: each with its ",information")
};

// Opens the input and writes the two list files; false after the open error.
bool make_sources(dicnum_sources &sources, const char *path, bool with_info, int insensitive, bool escape_aware)
{
    FILE *in = std::fopen(path, "r");
    if (in == nullptr) {
        raise_unable_to_open(path);
        return false;
    }
    // From here on the input is closed on every return, early failures included.
    file_closer closer{in};
    if (!sources.entries.make() || !sources.reversed.make())
        return false;
    if (!split_entries(in, sources.entries, sources.reversed, with_info, insensitive != 0, escape_aware))
        return false;
    // Closing flushes the buffered lines before the files are opened again by path. A failed close
    // counts as a failure, so a truncated list is not built from.
    return sources.entries.close() && sources.reversed.close();
}

}  // namespace

// The forward side is built first, then parked in a file while the reversed side and the
// information table are made, and loaded back last. This keeps the two large automata from being
// in memory together during the second build. Any failure removes the partly filled matcher and
// gives null.
fpat *build_translate_dicnum_fpat(const char *path, int save_memory, int insensitive, int escape_aware, int with_info)
{
    if (path == nullptr)
        return nullptr;
    dicnum_sources sources;
    if (!make_sources(sources, path, false, insensitive, escape_aware != 0))
        return nullptr;
    at_l13 *forward_dictionary = built_dictionary_of(sources.entries.path(), save_memory);
    // If the wrapping fails, the holder is empty and the bare dictionary is still ours, so it is
    // freed separately below.
    fso_holder dictionary{forward_dictionary != nullptr ? at_l13_to_fsobject(forward_dictionary) : nullptr};
    if (dictionary.f == nullptr) {
        free_at_l13(forward_dictionary);
        return nullptr;
    }
    fpat *matcher = forward_of(dictionary, false, insensitive);
    // The forward automaton is a separate object by now, so its source dictionary is dropped early
    // to make room for the next build.
    dictionary.replace(nullptr);
    if (matcher == nullptr)
        return nullptr;
    // The forward automaton waits in a file while the reversed side is built.
    temp_file saved;
    bool ok = saved.make() && saved.close() && save_fso(saved.path(), matcher->forward) == 1;
    rm_fsobject(matcher->forward);
    // Cleared so that the failure paths below do not hand rm_fpat a matcher that still points at
    // the released automaton.
    matcher->forward = nullptr;
    at_l13 *back = ok ? built_dictionary_of(sources.reversed.path(), save_memory) : nullptr;
    fso *reversed = numbered_dictionary_fpat(back);
    if (reversed == nullptr) {
        rm_fpat(matcher, matcher->top.owner);
        return nullptr;
    }
    reversed->count++;
    matcher->reversed = reversed;
    // The informations are read from the original input, because make_sources was told to leave
    // them out of the reversed list. The numbers of the reversed automaton give each one its
    // place, so this has to wait until that automaton exists.
    if (with_info != 0)
        matcher->info = insensitive ? build_dicnum_from_fs_fpat_info_insensitive(path, reversed, 1)
                                    : build_dicnum_from_fs_fpat_info(path, reversed, 1);
    // A wanted but missing information table leaves forward null, so the single check below covers
    // that failure and a failed load alike.
    matcher->forward = with_info == 0 || matcher->info != nullptr ? load_fsobject(saved.path()) : nullptr;
    if (matcher->forward == nullptr) {
        rm_fpat(matcher, matcher->top.owner);
        return nullptr;
    }
    matcher->forward->count++;
    matcher->case_insensitive = insensitive ? 1 : 0;
    return matcher;
}

// Takes the dictionary over: it is freed on success and on failure, and callers must not touch it
// afterwards. A null argument passes through as null, so a failed build can be handed straight in.
fso *numbered_dictionary_fpat(at_l13 *dictionary)
{
    if (dictionary == nullptr)
        return nullptr;
    tr_l143 *numbers = init_tr_l143(dictionary->nb_states);
    // Numbering needs acyclicity established; builders and minimisation may leave it unknown.
    if (numbers != nullptr && dictionary->props->acyclic != PROP_YES) {
        fso *view = at_l13_to_fsobject(dictionary);
        const bool acyclic = view != nullptr && is_acyclic_fso(view);
        // Only the wrapper made for the check is freed; the dictionary underneath is still needed
        // for the numbering.
        if (view != nullptr)
            free_fso_surface(&view);
        // The property is set only after the check has proved it. If the wrapper could not be
        // made, it stays as it was.
        if (acyclic)
            dictionary->props->acyclic = PROP_YES;
    }
    tr_d143 *compiled = numbers != nullptr && order_atl13_trl143(numbers, dictionary)
                            ? tr_l143_to_tr_d143(numbers, nullptr, 1)
                            : nullptr;
    // The compiled form stands on its own, so both the list form and the source dictionary can go
    // before it is wrapped.
    rm_tr_l143(numbers, 0);
    free_at_l13(dictionary);
    fso *numbered = compiled != nullptr ? tr_d143_to_fsobject(compiled) : nullptr;
    if (numbered == nullptr)
        rm_tr_d143(compiled, 0);
    return numbered;
}

// Takes the dictionary over whatever the outcome. The matcher's forward automaton is built as a
// new object, so the holder can drop the dictionary on return.
fpat *forward_matcher_of_dictionary_fpat(fso *dictionary, int question, int insensitive)
{
    if (dictionary == nullptr)
        return nullptr;
    fso_holder held{dictionary};
    return forward_of(held, question != 0, insensitive);
}

// Takes the dictionary over as well, but hands back what the holder ends up with; release() keeps
// that result from being dropped on return. Without questions insensitive has no effect, as it
// only chooses the class.
fso *reversed_of_dictionary_fpat(fso *dictionary, int question, int insensitive)
{
    if (dictionary == nullptr)
        return nullptr;
    fso_holder held{dictionary};
    bool ok = question == 0 || expand_questions(held, insensitive, 1);
    ok = ok && minimise_and_prune(held);
    return ok ? held.release() : nullptr;
}

// Works from the end and keeps the two-character escapes \c, \n and \r in reading order. The four
// characters a\nb become b\na, where a plain reversal would give bn\a and break the escape. The
// output is as long as the input, so out needs length + 1 bytes.
void reverse_entry_fpat(char *out, const char *entry, size_t length)
{
    size_t o = 0;
    for (size_t i = length; i > 0;) {
        const char c = entry[i - 1];
        // The test i >= 2 keeps the look at the preceding byte inside the entry when only its
        // first byte is left.
        if (i >= 2 && entry[i - 2] == '\\' && (c == 'c' || c == 'n' || c == 'r')) {
            out[o++] = '\\';
            out[o++] = c;
            i -= 2;
        } else {
            out[o++] = c;
            i--;
        }
    }
    out[o] = '\0';
}

// Marks the class in a table of 256 bytes. The insensitive form leaves out A-Z, matching entries
// whose ASCII capitals were lowered beforehand; the Latin-1 letters are the same in both forms.
// That makes 52 + 51 = 103 members, or 26 + 51 = 77 when insensitive.
int question_class_fpat(unsigned char *tab, int insensitive)
{
    const std::string text = std::string(insensitive ? "[a-z" : "[A-Za-z") + QUESTION_LATIN1 + "]";
    return set_tab_regset(tab, text.c_str());
}

// Builds a copy and leaves f to the caller. The copy is in general not deterministic, so it has to
// be determinised before it is used as a matcher's automaton.
fso *subsitute_question_fso_fpat(fso *f, int insensitive)
{
    if (f == nullptr)
        return nullptr;
    unsigned char members[256];
    question_class_fpat(members, insensitive);
    fso *out = init_fso_from_fso_model(f, 1);
    if (out == nullptr)
        return nullptr;
    // One label per tape. At least one cell is kept, so labels[0] exists even for a dimension of
    // zero.
    const uint32_t dim = f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1;
    std::vector<uint32_t> labels(dim == 0 ? 1 : dim);
    // All states are made before any transition, because a transition may lead to a
    // higher-numbered state. Targets are copied as plain numbers, so each new state must get the
    // number it has in f; anything else ends the copy.
    for (uint32_t s = 0; s < f->nb_states; s++)
        if (out->slots.addState(out) != s) {
            rm_fsobject(out);
            return nullptr;
        } else {
            out->slots.setStateType(out, s, f->slots.stateType(f, s));
        }
    fso_trans_iterator it(f);
    if (!it.ok()) {
        rm_fsobject(out);
        return nullptr;
    }
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, labels.data(), t);
            const uint32_t target = f->slots.arrStateX(f, t);
            if (labels[0] != QUESTION_MARK) {
                out->slots.addTrans(out, s, labels.data(), target);
                continue;
            }
            // Each member gets its own transition to the same target. Only the first label
            // changes, so labels on further tapes are carried over. "?" is not in the class, so
            // none of these transitions carries it.
            for (uint32_t byte = 0; byte < 256; byte++)
                if (members[byte] != 0) {
                    labels[0] = byte;
                    out->slots.addTrans(out, s, labels.data(), target);
                }
        }
    return out;
}

// Here the information travels as text inside the reversed automaton: the list line "cba,12" is
// compiled whole, and no information table is made. Escapes are kept readable in the reversed
// entries.
fpat *build_std_dicnum_fpat(const char *path, int question, int insensitive)
{
    if (path == nullptr)
        return nullptr;
    dicnum_sources sources;
    if (!make_sources(sources, path, true, insensitive, true))
        return nullptr;
    fso_holder dictionary{dictionary_of(sources.entries.path(), DICT_WORD)};
    if (dictionary.f == nullptr)
        return nullptr;
    fpat *matcher = forward_of(dictionary, question != 0, insensitive);
    dictionary.replace(nullptr);
    if (matcher == nullptr)
        return nullptr;
    fso_holder reversed{dictionary_of(sources.reversed.path(), DICT_WORD_NUMBER)};
    bool ok = reversed.f != nullptr;
    // The forward side was expanded too; both directions have to accept the same words for a match
    // found forwards to be read back.
    if (ok && question)
        ok = expand_questions(reversed, insensitive, 1);
    ok = ok && minimise_and_prune(reversed);
    if (!ok) {
        rm_fpat(matcher, matcher->top.owner);
        return nullptr;
    }
    // The holder gives the automaton up and the matcher's use is counted, so leaving the function
    // does not drop it.
    matcher->reversed = reversed.release();
    matcher->reversed->count++;
    matcher->case_insensitive = insensitive ? 1 : 0;
    return matcher;
}

fpat *build_ph_translate_dicnum_fpat(const char *path, int save_memory, int insensitive)
{
    return build_translate_dicnum_fpat(path, save_memory, insensitive, 1, 1);
}

// Reverses entries byte by byte, so an escape such as \n gets no special treatment, and keeps
// their case.
fpat *build_ph_dicnum_fpat(const char *path, int save_memory) { return build_translate_dicnum_fpat(path, save_memory, 0, 0, 1); }

// A question mark request wins over translation, because only the standard form expands the class.
// In that form save_memory has no effect.
fpat *build_dicnum_fpat(const char *path, int question, int translation, int save_memory)
{
    if (translation == 0 || question != 0)
        return build_std_dicnum_fpat(path, question, 0);
    return build_ph_translate_dicnum_fpat(path, save_memory, 0);
}

fpat *build_dicnum_fpat_insensitive(const char *path, int question, int translation, int save_memory)
{
    if (translation == 0 || question != 0)
        return build_std_dicnum_fpat(path, question, 1);
    return build_ph_translate_dicnum_fpat(path, save_memory, 1);
}

// Copies part_size bytes and then the rest of the line they stop in, so no line is split between
// parts. With lines "abcd,1" and a size of 10, the read stops after "abc" of the second line and
// the line read adds "d,1". Gives 1 after a full read, 0 when the input ran short (the last part),
// -1 when the file could not be opened or written.
int create_tmp_file(const char *part_path, FILE *input, uint64_t part_size, d_string *buffer, d_string *line)
{
    FILE *part = std::fopen(part_path, "w");
    if (part == nullptr)
        return -1;
    const uint64_t got = fread_d_string(buffer, part_size, input);
    const bool full = got == part_size;
    if (full && d_string_fgets(line, input))
        memcat_d_string(buffer, get_buff_d_string(line), last_c_d_string(line));
    std::fwrite(get_buff_d_string(buffer), 1, last_c_d_string(buffer), part);
    std::fputc('\n', part);
    // The error state has to be read before the close, which ends the stream; the close can still
    // fail on buffered bytes and is checked as well.
    const bool written = std::ferror(part) == 0;
    if (p_fclose(part) != 0 || !written)
        return -1;
    return full ? 1 : 0;
}

// Uses the files up: each one among the first count names is removed after its load, and also when
// memory runs out before any load.
fpat *make_multiple_fpat_from_array(d_strings *names, uint32_t count)
{
    if (names == nullptr || count == 0)
        return nullptr;
    if (count > get_nb_strings_d_strings(names))
        count = get_nb_strings_d_strings(names);
    fpat *matcher = init_fpat();
    // The count may have dropped to zero with an empty list, so at least one slot is asked for; a
    // null result then means only that memory ran out.
    auto **members = static_cast<fpat **>(qv_alloc0(sizeof(fpat *) * (count == 0 ? 1 : count)));
    if (matcher == nullptr || members == nullptr) {
        qv_free(members);
        rm_fpat(matcher, 0);
        for (uint32_t i = 0; i < count; i++)
            remove_file_gene(get_at_d_strings(nullptr, names, i));
        return nullptr;
    }
    matcher->member_count = count;
    matcher->members = members;
    for (uint32_t i = 0; i < count; i++) {
        const char *name = get_at_d_strings(nullptr, names, i);
        fpat *member = load_fpat(name);
        if (member != nullptr) {
            // The union holds exactly one use of each member.
            member->top.count = 2;
            rm_fpat(member, 0);
        }
        members[i] = member;
        remove_file_gene(name);
    }
    return matcher;
}

namespace {

// Removes the member files written so far: a split that stops keeps none of them.
void remove_all(d_strings *names)
{
    for (uint32_t i = 0; i < get_nb_strings_d_strings(names); i++)
        remove_file_gene(get_at_d_strings(nullptr, names, i));
}

// One part built and saved as a matcher file whose name is added to names; false after an
// error that stops the split (a part that gives no matcher is not one).
bool build_part(d_strings *names, const char *part_path, fpat_part_builder build, void *state)
{
    fpat *built = build(part_path, state);
    // A part without a usable entry may give no matcher; it is passed over and the split goes on.
    if (built == nullptr)
        return true;
    temp_file saved;
    bool ok = saved.make();
    if (ok && savef_fpat(saved.stream(), built) != 1) {
        raise_unable_to_write(saved.path());
        ok = false;
    }
    // The name is added only after the file was written and closed without error, so a listed file
    // is complete.
    ok = ok && saved.close() && d_strings_add_str(names, saved.path());
    rm_fpat(built, built->top.owner);
    if (!ok)
        return false;
    // From here the list of names answers for the file: it is removed after loading, or by
    // remove_all when the split stops.
    saved.keep();
    return true;
}

// Carries the options through the untyped state pointer to build_dicnum_part.
struct dicnum_part_options {
    int question, translation, save_memory, case_sensitive;
};

fpat *build_dicnum_part(const char *part_path, void *state)
{
    const auto *o = static_cast<const dicnum_part_options *>(state);
    return o->case_sensitive ? build_dicnum_fpat(part_path, o->question, o->translation, o->save_memory)
                             : build_dicnum_fpat_insensitive(part_path, o->question, o->translation, o->save_memory);
}

}  // namespace

// Cuts the input into parts at line ends, builds and saves a matcher for each, and joins the saved
// files only at the end, so just one part's matcher is in memory while building. An input that
// cannot be opened or is empty gives null without raising an error here.
fpat *build_multiple_parts_fpat(const char *path, uint32_t part_count, fpat_part_builder build, void *state)
{
    if (path == nullptr || part_count == 0 || build == nullptr)
        return nullptr;
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr)
        return nullptr;
    file_closer closer{in};
    qv_sys_stat_result status{};
    if (qv_sys_fstat(fileno(in), &status) != 0 || status.size <= 0)
        return nullptr;
    // A part of at least one byte, so that every part moves the input on.
    uint64_t part_size = static_cast<uint64_t>(status.size) / part_count;
    // part_count is a goal, not a promise, since parts run on to the end of a line. A single
    // five-byte line with part_count 5 gives a size of 1: the first part takes the whole line, the
    // second finds nothing, and the loop ends after two.
    if (part_size == 0)
        part_size = 1;
    d_strings *names = init_d_strings(16);
    d_string *buffer = init_d_string(1024);
    d_string *line = init_d_string(1024);
    bool ok = names != nullptr && buffer != nullptr && line != nullptr;
    while (ok) {
        temp_file part;
        // Made and closed at once, because only the name is needed; create_tmp_file opens it again
        // for writing.
        ok = part.make() && part.close();
        if (!ok)
            break;
        const int more = create_tmp_file(part.path(), in, part_size, buffer, line);
        if (more < 0) {
            raise_unable_to_open(part.path());
            ok = false;
            break;
        }
        ok = build_part(names, part.path(), build, state);
        // Tested after the build, so that the last, short part is still included.
        if (more == 0)
            break;
    }
    free_d_string(buffer);
    free_d_string(line);
    fpat *matcher = nullptr;
    // With no part built the list is empty, and the join gives null for a count of zero.
    if (ok)
        matcher = make_multiple_fpat_from_array(names, get_nb_strings_d_strings(names));
    else if (names != nullptr)
        remove_all(names);
    rm_d_strings(names, 0);
    return matcher;
}

fpat *build_multiple_dicnum_fpat(const char *path, int question, int translation, int save_memory,
                                 uint32_t part_count, int case_sensitive)
{
    // Lives on the stack, which is enough because the parts are all built before the call below
    // returns.
    dicnum_part_options options{question, translation, save_memory, case_sensitive};
    return build_multiple_parts_fpat(path, part_count, build_dicnum_part, &options);
}
