// The Japanese user dictionary: user words as proper nouns, united with a tokenizer's
// dictionary automaton.
#include "qvcjk/japanese/j_user_dic.h"

#include <cstring>
#include <optional>

#include "qvcjk/dic_walk.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_dic_files.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvuni/u_tokenizer.h"

// A macro rather than a function, so that __LINE__ is the line of the statement that raises the
// message.
#define J_USER_DIC_RAISE(code, function, ...)                                                                        \
    pup_throw_exception_format((code), "qvcjk/japanese/j_user_dic", __LINE__, (function), __VA_ARGS__)

namespace {

constexpr int32_t kEucJp = 75;   // the word list's encoding
constexpr const char *kBuild = "build_user_dictionary_japanese_utkzo";
constexpr const char *kWriteWords = "write_user_words_j_user_dic";

// The owned pieces of one run, given back in any state the run stops in.
struct user_dic_run {
    u_tokenizer_o *tokenizer = nullptr;
    chmap *map = nullptr;
    FILE *list = nullptr;
    FILE *words = nullptr;        // the temporary word list, read back after writing
    std::optional<j_dic_files::private_dir> dir;   // removed with its file after words is closed
    d_string *path = nullptr;
    fso *added = nullptr;         // the automaton of the user words

    // The body runs before the members are destroyed, so words is closed before dir takes its
    // directory away. Pointers stay null until the run reaches their step, which is why an early
    // return needs no clean-up of its own.
    ~user_dic_run()
    {
        rm_fsobject(added);
        if (words != nullptr)
            p_fclose(words);
        if (list != nullptr)
            p_fclose(list);
        free_d_string(path);
        if (map != nullptr)
            rm_chmap(map, map->top.owner);
        if (tokenizer != nullptr)
            tokenizer->slots.rm(tokenizer, tokenizer->owner);
    }
};

bool given(const char *path)
{
    return path != nullptr && path[0] != 0;
}

// The lengths are compared first, so a longer string that merely begins with text does not match:
// "0;NP|ROOT;X" differs from "0;NP|ROOT". The cast to unsigned char keeps a byte of 0x80 or more
// from turning negative before the comparison.
bool equals_ascii(const d_ustring *s, const char *text)
{
    const uint16_t *units = get_buff_d_ustring(s);
    const uint32_t length = last_c_d_ustring(s);
    if (length != strlen(text))
        return false;
    for (uint32_t i = 0; i < length; i++)
        if (units[i] != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

// The union of d's automaton and the user words, minimised, pruned and compiled into the
// direct-access form the dictionary files hold; a new fso (count 0), or null.
fso *united_dictionary(fso *dic, fso *added)
{
    // Each intermediate form is released as soon as the next one has been tried, so at most two of
    // them exist at a time. dic and added are not released here and stay with the caller.
    fso *united = union_fso(dic, added);
    if (united == nullptr)
        return nullptr;
    fso *pruned = gmnm_standard_fsobject(united);
    rm_fsobject(united);
    if (pruned == nullptr)
        return nullptr;
    mul_dir_4 *compiled = fso_to_mul_dir_4(pruned, 0);
    rm_fsobject(pruned);
    fso *result = compiled != nullptr ? mul_dir_4_to_fsobject(compiled) : nullptr;
    // A successful result takes compiled over; it is released here only when no automaton was made
    // from it.
    if (result == nullptr)
        rm_mul_dir_4(compiled, 0);
    return result;
}

// The tokenizer file form: 28394847 and the write slot, through an spjmdic shell over d
// whatever kind the input was read as.
int save_spjmdic(const char *output, j_mdic *d)
{
    u_tokenizer_o *shell = spjmdic_to_u_tokenizer_o(d);   // holds a use of d
    if (shell == nullptr)
        return 0;
    const int ok = save_u_tokenizer_o(output, shell);
    // Gives back the use of d taken with the shell, so d stays with the tokenizer it was loaded
    // in.
    shell->slots.rm(shell, shell->owner);
    return ok;
}

}   // namespace

bool replace_automaton_j_mdic(j_mdic *d, fso *dic)
{
    if (QV_FAILED(d != nullptr && dic != nullptr))
        return false;
    // The index is built before anything in d is touched, which is what leaves d unchanged on
    // failure. A null index is a failure only for an automaton that can be indexed; otherwise d
    // simply carries a null walk.
    dic_walk_index *walk = init_dic_walk_index(dic);
    if (walk == nullptr && dic_walk_indexable(dic))
        return false;
    free_dic_walk_index(d->walk);
    rm_fsobject(d->dic);
    d->walk = walk;
    d->dic = dic;
    // united_dictionary hands over an automaton with count 0, so this is its first use and d
    // becomes its holder.
    dic->count++;
    return true;
}

uint32_t proper_noun_code_j_mdic(const j_mdic *d)
{
    if (d == nullptr)
        return 0;
    // The first match wins. Adding one keeps 0 free for "not found": a match at index 4 gives code
    // 5.
    for (uint32_t k = 0; k < d->nb_infos; k++)
        if (d->infos[k] != nullptr && equals_ascii(d->infos[k], J_USER_DIC_PROPER_NOUN))
            return k + 1;
    return 0;
}

int user_word_line_j_user_dic(d_ustring *out, const char *line, size_t length, uint32_t code, const chmap *map)
{
    clear_d_ustring(out);
    size_t word = 0;
    while (word < length && line[word] != '\r' && line[word] != '\n' && line[word] != 0)
        word++;
    if (word == 0)
        return J_USER_LINE_EMPTY;
    // A byte search is enough before conversion: the bytes of a multibyte EUC-JP character are all
    // 0x80 or more, so a comma byte is a real comma and not half of a character.
    if (memchr(line, static_cast<int>(J_USER_DIC_SEPARATOR), word) != nullptr)
        return J_USER_LINE_SEPARATOR;
    if (touni_chmap(out, line, word, kEucJp, map) == 0) {
        clear_d_ustring(out);
        return J_USER_LINE_FAILED;
    }
    // A lone lead byte converts to nothing: an empty word would make the start state final.
    if (last_c_d_ustring(out) == 0)
        return J_USER_LINE_EMPTY;
    // The longest text is the separator, ten digits of a 32-bit number, a line feed and the
    // closing NUL, 13 bytes in all. Code 5 appends ",5" and a line feed to the word.
    char digits[16];
    snprintf(digits, sizeof digits, "%c%u\n", static_cast<char>(J_USER_DIC_SEPARATOR), code);
    if (strcat_ascii_d_ustring(out, digits) == 0) {
        clear_d_ustring(out);
        return J_USER_LINE_FAILED;
    }
    return J_USER_LINE_WORD;
}

int write_user_words_j_user_dic(FILE *out, FILE *list, uint32_t code, const chmap *map, uint32_t *words)
{
    if (words != nullptr)
        *words = 0;
    d_ustring *unit_line = init_d_ustring(100);
    if (unit_line == nullptr)
        return 0;
    line_reader lines(list);
    uint32_t number = 0, written = 0;
    int ok = 1;
    while (ok && lines.next()) {
        // Counts empty and left-out lines too, so the number in a message is the line's place in
        // the user's list.
        number++;
        const int made = user_word_line_j_user_dic(unit_line, lines.text(), lines.size(), code, map);
        if (made == J_USER_LINE_SEPARATOR) {
            // Only a warning: ok stays 1 and the next line is read, whereas a conversion or write
            // failure ends the loop.
            J_USER_DIC_RAISE(QV_ERR_WARNING, kWriteWords,
                             "Line %u of the user word list holds the separator ',' and is left out.\n", number);
        } else if (made == J_USER_LINE_FAILED) {
            J_USER_DIC_RAISE(QV_ERR_ERROR, kWriteWords, "Line %u of the user word list cannot be converted.\n",
                             number);
            ok = 0;
        } else if (made == J_USER_LINE_WORD) {
            const uint32_t n = last_c_d_ustring(unit_line);
            if (touni_file_chmap_cb(get_buff_d_ustring(unit_line), n, out) == 0xFFFF) {
                J_USER_DIC_RAISE(QV_ERR_ERROR, kWriteWords, "Write error in the temporary word list.\n");
                ok = 0;
            } else {
                written++;
            }
        }
    }
    // A read error may end the loop just as the end of the list does, so the stream has to be
    // asked which it was.
    if (ok && ferror(list)) {
        J_USER_DIC_RAISE(QV_ERR_ERROR, kWriteWords, "Read error in the user word list.\n");
        ok = 0;
    }
    // Buffered output may fail only now, and the caller reads this same stream back, which needs a
    // flush or a seek between writing and reading.
    if (ok && fflush(out) != 0) {
        J_USER_DIC_RAISE(QV_ERR_ERROR, kWriteWords, "Write error in the temporary word list.\n");
        ok = 0;
    }
    free_d_ustring(unit_line);
    // Set on failure as well, to the number of words written before the stop.
    if (words != nullptr)
        *words = written;
    return ok;
}

int build_user_dictionary_japanese_utkzo(const char *output, const char *word_list, const char *chmap_file,
                                         const char *input, const char *work_dir)
{
    user_dic_run run;
    run.tokenizer = load_u_tokenizer_o(input);
    if (run.tokenizer == nullptr)
        return 0;
    // The loaded tokenizer is ours alone until it is released: its dictionary may change.
    j_mdic *d = const_cast<j_mdic *>(get_j_mdic_u_tokenizer_o(run.tokenizer));
    if (d == nullptr || d->dic == nullptr) {
        J_USER_DIC_RAISE(QV_ERR_ERROR, kBuild, "The tokenizer in %s is not a Japanese dictionary tokenizer.\n", input);
        return 0;
    }
    // Tested before the character map is loaded, so a plain rewrite of the tokenizer needs no
    // chmap_file.
    if (!given(word_list))
        return save_spjmdic(output, d);

    run.map = load_chmap(chmap_file);
    if (run.map == nullptr)
        return 0;
    run.list = fopen(word_list, "rb");
    if (run.list == nullptr) {
        J_USER_DIC_RAISE(QV_ERR_ERROR, kBuild, "Unable to open %s.\n", word_list);
        return 0;
    }
    if ((run.path = init_d_string(256)) == nullptr)
        return 0;
    // A directory that could not be made leaves words null as well, so both failures end in the
    // one message below.
    const char *dir = run.dir.emplace(work_dir).path;
    run.words = dir != nullptr ? qv_fopen_new_in(dir, J_USER_DIC_TEMP_FILE, run.path, 1) : nullptr;
    if (run.words == nullptr) {
        J_USER_DIC_RAISE(QV_ERR_ERROR, kBuild, "Unable to create a temporary file in the current directory.\n");
        return 0;
    }

    const uint32_t code = proper_noun_code_j_mdic(d);
    if (code == 0) {
        J_USER_DIC_RAISE(QV_ERR_ERROR, kBuild, "Couldn't find the code number.\n");
        return 0;
    }
    qv_diag(QV_DIAG_PROGRESS, "Code %u\n", code);

    uint32_t words = 0;
    if (write_user_words_j_user_dic(run.words, run.list, code, run.map, &words) == 0)
        return 0;
    // With nothing to add, the union and the rebuilding are skipped and the old automaton is saved
    // as it is.
    if (words == 0)
        return save_spjmdic(output, d);
    // The stream still stands at the end of what was written; the automaton builder has to read
    // from the first word.
    if (fseek(run.words, 0, SEEK_SET) != 0) {
        J_USER_DIC_RAISE(QV_ERR_ERROR, kBuild, "Unable to open temporary file %s.\n", J_USER_DIC_TEMP_FILE);
        return 0;
    }
    run.added = dicnum_unicode_fso(run.words, J_USER_DIC_SEPARATOR, J_USER_DIC_BLOCK_LINES, WORDLIST_NUMBERED);
    fso *united = run.added != nullptr ? united_dictionary(d->dic, run.added) : nullptr;
    // On success d holds united. When the replacement fails d has taken no use of it, so it is
    // released here, and the old automaton stays in d until run gives the tokenizer back.
    if (united == nullptr || !replace_automaton_j_mdic(d, united)) {
        rm_fsobject(united);
        J_USER_DIC_RAISE(QV_ERR_ERROR, kBuild, "The user words could not be added to the dictionary.\n");
        return 0;
    }
    return save_spjmdic(output, d);
}
