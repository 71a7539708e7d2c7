// Building the synonym dictionary: two passes over the entry file (words, noise flags and
// canonical forms first, then the entry lists and the packed entries), then the key automaton.
#include "qvqa/syndic/syndic_build.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/lset.h"

namespace {

// Turns a text entry file, read twice through one handle, into a finished dictionary. The first
// pass fills the alphabet, the noise flags and the set of canonical forms with a count for each;
// build_syndic turns those counts into start positions, and the second pass packs the entries and
// files their numbers under their forms. Both passes must skip the same lines, because the tables
// of the second are sized by the counts of the first. The automaton comes last and is made from
// the packed entries, not from the text.
constexpr const char *kModule = "VXQV.qvqa.syndic.syndic";

struct file_closer {
    // A unique_ptr calls its deleter only for a non-null pointer, so fclose is never handed null.
    void operator()(FILE *f) const { std::fclose(f); }
};
using owned_file = std::unique_ptr<FILE, file_closer>;

// Frees the line buffer on every return path of a pass. Copying is deleted because two copies
// would free the same buffer.
struct line_reader {
    d_string *line = init_d_string(256);
    ~line_reader() { free_d_string(line); }
    line_reader() = default;
    line_reader(const line_reader &) = delete;
    line_reader &operator=(const line_reader &) = delete;
};

owned_file open_entries(const char *path)
{
    FILE *f = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr)
        QV_RAISE_AT(kModule, __LINE__, "build_syndic", "Unable to open %s.", path != nullptr ? path : "(null)");
    return owned_file(f);
}

// A read error ends a pass like the end of the file would: without this check an unreadable
// entry file (a directory, an I/O error) would build a dictionary missing entries.
bool read_whole(FILE *entries, const char *path)
{
    if (std::ferror(entries) == 0)
        return true;
    QV_RAISE_AT(kModule, __LINE__, "build_syndic", "Unable to read %s.", path);
    return false;
}

// Adds every word of text to the alphabet (a trailing link digit removed); a word that is
// new and whose token text is a noise word is flagged. 0 when the alphabet refused a word.
int add_words(syndic *dic, const char *text)
{
    held_token held(dic->tokenizer);
    token *t = held.get();
    if (t == nullptr)
        return 0;
    std::string word;
    for (token *at = first_token_tokenizer_o(dic->tokenizer, t, text); at != nullptr;
         at = next_token_tokenizer_o(dic->tokenizer, t, text)) {
        // Two spellings are in play: the alphabet gets the word without its last digit, while the
        // noise list is asked about the raw text. For "bank2" the letter is that of "bank" and the
        // noise lookup is for "bank2".
        const char *raw = get_buff_d_string(at->text);
        word = raw;
        // Only one digit goes: "route66" becomes "route6", and a token "7" becomes the empty
        // string, which is still added.
        if (!word.empty() && word.back() >= '0' && word.back() <= '9')
            word.pop_back();
        // Taken before the insertion, so that a returned letter at or above this count can be
        // recognised as a new word.
        const uint32_t before = nbStrings_alph_o(dic->words);
        const uint32_t letter = inAddString_alph_o(dic->words, word.c_str());
        if (letter == QV_NONE)
            return 0;
        if (dic->noise_flags.size() <= letter)
            dic->noise_flags.resize(static_cast<size_t>(letter) + 1, 0);
        if (letter >= before && dic->noise_words != nullptr && get_info_hash_string(raw, dic->noise_words) != QV_NONE)
            dic->noise_flags[letter] = 1;
    }
    return 1;
}

// Pass one: words, noise flags and canonical forms with their letters and entry counts.
int first_pass(syndic *dic, FILE *entries)
{
    line_reader reader;
    syndic_entry e;
    std::vector<int32_t> letters;
    if (reader.line == nullptr)
        return 0;
    while (d_string_fgets(reader.line, entries)) {
        if (!parse_syndic_entry(&e, get_buff_d_string(reader.line)))
            continue;
        if (!add_words(dic, e.key.c_str()) || !add_words(dic, e.canonical.c_str()))
            return 0;
        // Comes after add_words, which has already put the words of the form into the alphabet
        // passed here.
        tok_syn_entry(&letters, nullptr, e.canonical.c_str(), dic->tokenizer, dic->words);
        // The set's size before the insertion is the number a new form receives; a smaller number
        // means the form was met before.
        const uint32_t known = nb_elts_lset(dic->forms);
        const uint32_t form = in_add_lset(dic->forms, letters.data());
        if (form == QV_NONE)
            return 0;
        if (form == known) {
            // The position is recorded before the letters are appended, so it is the start of the
            // form. Two forms of 3 and 4 items get positions 0 and 3. A repeated form adds no
            // letters, only to its count.
            dic->form_letter_pos.push_back(static_cast<int32_t>(dic->form_letters.size()));
            dic->form_letters.insert(dic->form_letters.end(), letters.begin(), letters.end());
            dic->form_counts.push_back(1);
        } else {
            dic->form_counts[form]++;
        }
        dic->nb_entries++;
    }
    dic->nb_forms = static_cast<int32_t>(dic->form_counts.size());
    return 1;
}

// Pass two, in the same order: entry lists, offsets and packed entries.
int second_pass(syndic *dic, FILE *entries)
{
    // A working copy used as one write cursor per form; form_first itself must keep the start
    // positions.
    std::vector<int32_t> next = dic->form_first;
    dic->entry_lists.assign(static_cast<size_t>(dic->nb_entries), 0);
    line_reader reader;
    syndic_entry e;
    if (reader.line == nullptr)
        return 0;
    int32_t i = 0;
    while (i < dic->nb_entries && d_string_fgets(reader.line, entries)) {
        if (!parse_syndic_entry(&e, get_buff_d_string(reader.line)))
            continue;
        // The offset is the packed size before this entry is appended, hence the entry's first
        // byte.
        dic->entry_offsets.push_back(static_cast<int32_t>(dic->packed.size()));
        if (pack_syndic_entry(dic->packed, &e, dic, nullptr) == 0 || e.form < 0 || e.form >= dic->nb_forms)
            return 0;
        // With counts 2, 1, 3 the forms start at 0, 2, 3, so the second entry of form 0 lands in
        // slot 1. Within a form the entry numbers ascend, since entries arrive in file order.
        dic->entry_lists[static_cast<size_t>(next[static_cast<size_t>(e.form)]++)] = i;
        i++;
    }
    // Fewer entries than the first pass counted is a failure, as some slots would still hold their
    // initial zero.
    return i == dic->nb_entries;
}

}  // namespace

int build_fso_for_syndic(syndic *dic)
{
    if (dic == nullptr)
        return 0;
    // The old automaton goes first and the pointer is nulled, so each failure return below leaves
    // the dictionary without one.
    rm_fsobject(dic->automaton);
    dic->automaton = nullptr;
    at_l44 *trie = init_at_l44(64);
    if (trie == nullptr || add_state_at_l44(trie) == 0) {
        free_at_l44(trie);
        return 0;
    }
    // A key met again keeps its first entry, the one a tie would pick.
    std::set<std::vector<int32_t>> seen;
    syndic_entry e;
    std::vector<uint32_t> labels;
    for (int32_t i = 0; i < dic->nb_entries; i++) {
        if (!unpack_syndic_entry(&e, i, dic, nullptr)) {
            free_at_l44(trie);
            return 0;
        }
        // The last item of key_letters is a terminator, so a size below 2 means an empty key. The
        // size test runs first and keeps empty keys out of the set.
        if (e.key_letters.size() < 2 || !seen.insert(e.key_letters).second)
            continue;
        labels.assign(e.key_letters.begin(), e.key_letters.end());
        // The terminator is replaced by the trie's own end mark, which leaves the path as long as
        // key_letters.
        labels.back() = AT_L44_END_MARK;
        add_path_tree_at_l44(trie, 0, labels.data(), static_cast<uint32_t>(i + 1));
    }
    order_transitions_at_l44(trie);
    fso *editable = at_l44_to_fsobject(trie);
    if (editable == nullptr) {
        free_at_l44(trie);
        return 0;
    }
    mul_dir_4 *compact = fso_to_mul_dir_4(editable, 0);
    rm_fsobject(editable);
    fso *f = compact != nullptr ? mul_dir_4_to_fsobject(compact) : nullptr;
    if (f == nullptr) {
        rm_mul_dir_4(compact, 0);
        return 0;
    }
    // Counts the dictionary's own use of the automaton, as read_body does for one read from a
    // file.
    f->count++;
    dic->automaton = f;
    return 1;
}

syndic *build_syndic(concepts *extractor, const char *entry_path, const char *noise_path)
{
    tokenizer_o *inner = get_tokenizer_from_concepts(extractor);
    if (inner == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "build_syndic", "NOT SUPPORTED:lkfjas;dfjwopaesdk");
        return nullptr;
    }
    owned_file entries = open_entries(entry_path);
    if (entries == nullptr)
        return nullptr;
    syndic *dic = init_syndic();
    if (dic == nullptr)
        return nullptr;
    use_concepts(extractor);
    dic->extractor = extractor;
    syndic_tokenizer *wrapper = init_syndic_tokenizer(inner);
    dic->tokenizer = wrapper != nullptr ? syndic_tokenizer_to_tokenizer_o(wrapper) : nullptr;
    if (dic->tokenizer == nullptr && wrapper != nullptr)
        rm_syndic_tokenizer(wrapper, wrapper->owner);
    dic->words = new_alp_dic_d143_alph_o(1000);
    if (dic->words != nullptr)
        add_count_alph_o(dic->words);
    if (noise_path != nullptr)
        dic->noise_words = build_membership_from_file_hash_string(noise_path);
    dic->forms = init_lset(1024, 4096);
    // The parts are tested together so that any failure reaches the single cleanup below. A noise
    // list that was asked for but not built is a failure; a null noise path is not.
    bool ok = dic->tokenizer != nullptr && dic->words != nullptr && dic->forms != nullptr &&
              (noise_path == nullptr || dic->noise_words != nullptr);
    ok = ok && first_pass(dic, entries.get());
    ok = ok && read_whole(entries.get(), entry_path);
    if (ok) {
        // Running sum of the counts: 2, 1, 3 gives the start positions 0, 2, 3.
        int32_t running = 0;
        for (int32_t count : dic->form_counts) {
            dic->form_first.push_back(running);
            running += count;
        }
        // rewind also clears the stream's error indicator, so the read check of the first pass has
        // to come before it.
        std::rewind(entries.get());
        ok = second_pass(dic, entries.get());
        // read_whole stands on the left so that it runs, and reports a read error, even when the
        // second pass failed.
        ok = read_whole(entries.get(), entry_path) && ok;
    }
    ok = ok && build_fso_for_syndic(dic);
    // The set of forms serves only the first pass; it is released on success and on failure alike.
    free_lset(dic->forms);
    dic->forms = nullptr;
    if (!ok) {
        rm_syndic(dic, dic->owner);
        return nullptr;
    }
    // Brings the flags up to one per letter, the length the dictionary file stores; letters
    // without a flag so far count as not noise.
    const uint32_t letters = nbStrings_alph_o(dic->words);
    if (letters != QV_NONE && dic->noise_flags.size() < letters)
        dic->noise_flags.resize(letters, 0);
    return dic;
}
