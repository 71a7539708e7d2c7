// speller_core_build: the objects of a speller core made from words, and the English data
// folder. The paths of the main automaton are added exactly as user words are, so the
// suggestion search meets dictionary and user words in one shape.
#include "zedaziz/speller/speller_core_build.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zedaziz/speller/speller_core.h"

// ------------------------------------------------------------------ the coder

static char lower_ascii(char c)
{
    // Only the 26 ASCII capitals change. An accented ISO-8859-1 byte comes back as it is, and
    // raw_symbol then treats it as a letter outside a-z.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Expects a letter already lowered: a capital counts as no vowel.
static bool is_vowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// The symbol of the letter at i before doubled symbols are silenced.
static char raw_symbol(const char *word, uint32_t length, uint32_t i)
{
    const char c = lower_ascii(word[i]);
    // Past the last letter next is '\0', which matches no rule, so a final p stays 'p' and a final
    // c becomes 'k'. Nothing beyond length is read, so word needs no terminator here.
    const char next = i + 1 < length ? lower_ascii(word[i + 1]) : '\0';
    // This test must come first: from here on c is a plain a-z letter, so the default of the
    // switch can return it as its own symbol.
    if (c < 'a' || c > 'z')
        return SPELLER_SILENT_LETTER;
    if (is_vowel(c))
        return i == 0 ? 'a' : SPELLER_SILENT_LETTER;
    // At the start of a word h and w skip this line and reach the default below, so they are coded
    // as themselves: "what" gives "w--t".
    if ((c == 'h' || c == 'w') && i > 0)
        return SPELLER_SILENT_LETTER;
    switch (c) {
    case 'p': return next == 'h' ? 'f' : 'p';
    case 'c': return next == 'e' || next == 'i' || next == 'y' ? 's' : 'k';
    case 'g': case 'k': case 'q': return 'k';
    case 'b': return 'p';
    case 'd': return 't';
    case 'v': return 'f';
    case 'z': return 's';
    default: return c;
    }
}

void english_phonetic_code(const char *word, uint32_t length, char *code)
{
    // '\0' equals no symbol raw_symbol returns, so the first letter is never silenced as a double.
    char previous = '\0';   // the raw symbol of the letter before, silent or not
    for (uint32_t i = 0; i < length; i++) {
        const char symbol = raw_symbol(word, length, i);
        // The comparison uses raw symbols, not the codes written. In "back" the raw symbols are p,
        // -, k, k and the code is "p-k-". Comparing with the written code instead would let the
        // third of three equal symbols sound again. A silent letter between two equal symbols
        // keeps both: "cac" gives "k-k".
        code[i] = symbol != SPELLER_SILENT_LETTER && symbol == previous ? SPELLER_SILENT_LETTER : symbol;
        previous = symbol;
    }
}

// ------------------------------------------------------------------ the four objects

gene_map_fso *build_gene_map_speller_core(const char *const *words, uint32_t n, speller_phonetic_coder coder)
{
    // A null words is accepted only with n 0, which is what an empty vector's data() may pass.
    if (QV_FAILED(words != nullptr || n == 0) || QV_FAILED(coder != nullptr))
        return nullptr;
    gene_map *learned = init_gene_map();
    d_string *scratch = init_d_string(64);
    if (learned == nullptr || scratch == nullptr) {
        rm_gene_map(learned, 0);
        free_d_string(scratch);
        return nullptr;
    }
    // Set before any pair is added, so that the learning, the pruning and the compiling all work
    // with the coder's silent symbol as the deletion.
    learned->deletion = static_cast<uint8_t>(SPELLER_SILENT_LETTER);
    std::string code;
    bool ok = true;
    for (uint32_t w = 0; ok && w < n; w++) {
        const auto length = static_cast<uint32_t>(std::strlen(words[w]));
        if (length == 0)
            continue;
        // The coder writes exactly length bytes and no terminator. Sizing the string here gives it
        // that room, and c_str() supplies the NUL that add_mapping_to_set is handed. A coder must
        // therefore never write '\0' as a symbol, or the code would end early.
        code.assign(length, '\0');
        coder(words[w], length, code.data());
        // Any result but 1 stops the loop. The pruning and compiling are then skipped and the
        // function returns null, so a map learned from only part of the words never gets out.
        ok = add_mapping_to_set(learned, words[w], code.c_str(), scratch) == 1;
    }
    gene_map_fso *compiled = nullptr;
    if (ok) {
        prune_gene_map(learned);
        compiled = gene_map_to_gene_map_fso(learned);
    }
    free_d_string(scratch);
    // The learned map is only a working form and goes on success and failure alike; the compiled
    // map is what the caller receives and must release.
    rm_gene_map(learned, 0);
    return compiled;
}

fso *build_main_fso_speller_core(const char *const *words, uint32_t n, const gene_map_fso *map)
{
    if (QV_FAILED(words != nullptr || n == 0) || QV_FAILED(map != nullptr))
        return nullptr;
    tr_l143 *tr = init_tr_l143(100);
    fso *f = tr != nullptr ? tr_l143_to_fsobject(tr) : nullptr;
    if (f == nullptr) {
        // Without f, tr still has to be freed here. Once f exists, it is released through f alone,
        // as the failure path at the end does.
        free_tr_l143(tr);
        return nullptr;
    }
    d_string *code = init_d_string(64);
    d_string *scratch = init_d_string(64);
    // One cursor serves the insertion of all the words. It comes from f's own slots and must go
    // back through them, so it is freed before f can be released.
    void *cursor = f->slots.getTransX(f);
    bool ok = code != nullptr && scratch != nullptr && cursor != nullptr;
    std::vector<uint32_t> path;
    uint32_t labels[2];
    for (uint32_t w = 0; ok && w < n; w++) {
        const char *word = words[w];
        const size_t length = std::strlen(word);
        if (length == 0)
            continue;
        ok = apply_to_string_gene_map_fso(code, word, map, 1, scratch) == 1;
        // The map gives one symbol per letter; a word it cannot code is left out.
        if (!ok || last_c_d_string(code) != length) {
            // One such word fails the whole build, not just itself: ok becomes false, f is
            // released and null is returned. The message is for a code of the wrong length only;
            // when applying the map failed, ok is already false and no message is added here.
            if (ok)
                QV_RAISE(QV_ERR_ERROR, "The phonetic map gives no code of one symbol per letter for \"%s\"\n", word);
            ok = false;
            break;
        }
        const char *symbols = get_buff_d_string(code);
        // The path alternates letter and symbol. For "check" with the code "k--k-" it is c k h - e
        // - c k k - and then the end mark: two labels per letter, which is why the code must be as
        // long as the word. The casts go through unsigned char because a negative char would
        // otherwise widen to a huge label.
        path.clear();
        for (size_t i = 0; i < length; i++) {
            path.push_back(static_cast<unsigned char>(word[i]));
            path.push_back(static_cast<unsigned char>(symbols[i]));
        }
        path.push_back(QV_END_OF_LIST);
        add_path_tree_fso_buff(f, 0, path.data(), SPELLER_WORD_END, cursor, labels);
    }
    if (cursor != nullptr)
        f->slots.freeTransX(f, cursor);
    free_d_string(code);
    free_d_string(scratch);
    // Reached with ok false also when a buffer or the cursor could not be had, in which case the
    // loop never ran.
    if (!ok) {
        rm_fsobject(f);
        return nullptr;
    }
    // The word engine copies this epsilon onto the input so that both read '-' as silence.
    if (props *p = f->slots.props(f); p != nullptr && p->epsilon != nullptr)
        p->epsilon[1] = static_cast<unsigned char>(SPELLER_SILENT_LETTER);
    return f;
}

// The words as one minimal deterministic AT_L13; null when memory ran out.
static at_l13 *words_to_at_l13(const char *const *words, uint32_t n)
{
    at_l13 *a = init_at_l13(100);
    if (a == nullptr)
        return nullptr;
    // The new automaton needs its first state before any word is added, since each path below
    // starts from state 0.
    if (add_state_atl13(a) == 0) {
        free_at_l13(a);
        return nullptr;
    }
    for (uint32_t w = 0; w < n; w++)
        add_path_tree_atl13(a, 0, words[w], SPELLER_WORD_END);
    // The words go in as a tree, and this step reduces it. On failure the automaton is freed here,
    // so callers get either a reduced one or null.
    if (!gmnm_atl13(a, GMNM_ATL13_REDUCE, nullptr, nullptr)) {
        free_at_l13(a);
        return nullptr;
    }
    return a;
}

fso *build_checking_fso_speller_core(const char *const *words, uint32_t n)
{
    if (QV_FAILED(words != nullptr || n == 0))
        return nullptr;
    at_l13 *a = words_to_at_l13(words, n);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    // On success the fso holds the automaton, and releasing the fso is enough. Only a failed
    // conversion leaves it to be freed here.
    if (f == nullptr)
        free_at_l13(a);
    return f;
}

at_dir_13 *build_fcheck_speller_core(const char *const *words, uint32_t n)
{
    if (QV_FAILED(words != nullptr || n == 0))
        return nullptr;
    // Built from the words a second time, because the automaton made for the checking fso stays
    // inside that fso.
    at_l13 *a = words_to_at_l13(words, n);
    if (a == nullptr)
        return nullptr;
    at_dir_13 *d = at_l13_to_at_dir_13(a, nullptr, 0);
    // Unlike the fso, the at_dir_13 does not keep the automaton, so it is freed whether or not the
    // conversion worked.
    free_at_l13(a);
    return d;
}

// Builds the parts in order, stopping at the first failure; true when all asked for exist.
static bool build_parts(speller_core_parts &parts, const char *const *words, uint32_t n, speller_phonetic_coder coder,
                        bool with_checking)
{
    // The map comes first because the main automaton takes its second band from it. After a
    // failure the parts already made stay in parts, whose destructor releases them.
    parts.map = build_gene_map_speller_core(words, n, coder);
    parts.main_fso = parts.map != nullptr ? build_main_fso_speller_core(words, n, parts.map) : nullptr;
    // Two cases leave here: a failed map or main automaton gives false, and a core wanted without
    // checking gives true with checking and fcheck still null.
    if (parts.main_fso == nullptr || !with_checking)
        return parts.main_fso != nullptr;
    parts.checking = build_checking_fso_speller_core(words, n);
    parts.fcheck = parts.checking != nullptr ? build_fcheck_speller_core(words, n) : nullptr;
    return parts.fcheck != nullptr;
}

speller_core *build_speller_core(const char *const *words, uint32_t n, speller_phonetic_coder coder, int with_checking)
{
    speller_core_parts parts;
    // make_core empties parts when it succeeds, so the destructor then has nothing to release.
    // When building or making fails, the destructor releases what exists. checking_complete stays
    // 0, so the answer of fcheck is not marked final.
    return build_parts(parts, words, n, coder, with_checking != 0) ? parts.make_core() : nullptr;
}

// ------------------------------------------------------------------ the data folder

static bool data_word(const std::string &line)
{
    // The size is tested first, then every letter, so capitals, apostrophes, hyphens and accented
    // letters all rule a line out: "don't" is dropped, not shortened.
    if (line.size() < 2 || line.size() > SPELLER_DATA_MAX_LETTERS)
        return false;
    for (char c : line)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

// Writes text into dir/name; false after the error.
static bool save_text(const std::string &dir, const char *name, const std::string &text)
{
    const std::string path = dir + "/" + name;
    FILE *file = fopen(path.c_str(), "wb");
    bool ok = file != nullptr && fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here after
    // fwrite reported success. The file is closed even when the writing failed.
    if (file != nullptr && fclose(file) != 0)
        ok = false;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write file\n", path.c_str());
    return ok;
}

static bool save_map(const std::string &path, const gene_map_fso *map)
{
    FILE *file = fopen(path.c_str(), "wb");
    // The type header must precede the map, and a failure of either leaves ok false, but an opened
    // file is still closed below.
    bool ok = file != nullptr && write_file_type(file, 106, GENE_MAP_FSO_TYPE) && write_gene_map_fso(file, map);
    if (file != nullptr && p_fclose(file) != 0)
        ok = false;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write file\n", path.c_str());
    return ok;
}

// These names must match the files save_speller_data writes. They are bare, so
// load_with_init_file_speller_core finds them in the folder of core.ini and the folder can be
// moved.
static const char kCoreInit[] =
    "zip core.zip\n"
    "map core.map\n"
    "checking core.checking\n"
    "fcheck core.fcheck\n";

// One edit of cost 1 each; the first phase, always run.
static const char kCheapPhase[] =
    "# One replacement, insertion, deletion or transposition.\n"
    "1\t0\tmandatory\n"
    "1.0\t0\tinsert_cost\n"
    "1.0\t0\tdelete_cost\n"
    "0.0\t0\tidentity_cost\n"
    "0.0\t0\tidentity_spell_cost\n"
    "1.0\t0\ttranspose_cost\n"
    "1.0\t0\treplace_cost\n"
    "0.3\t0\tfirst_letter_to_upper_weight\n"
    "0.3\t0\tupper_to_lower_cost\n"
    "1\t0\tdo_insertion\n"
    "1\t0\tdo_deletion\n"
    "1\t0\tdo_identity\n"
    "1\t0\tdo_transposition\n"
    "1\t0\tdo_replacement\n"
    "1.5\t0\tthreshold\n"
    "20000\t0\tmaxstates\n";

// Words that sound alike: phonetic identity is cheap, letters cost more.
static const char kPhoneticPhase[] =
    "# Suggestions that sound like the word, rescored by sound.\n"
    "0\t0\tmandatory\n"
    "1.0\t0\tinsert_cost\n"
    "1.0\t0\tdelete_cost\n"
    "0.0\t0\tidentity_cost\n"
    "0.0\t0\tidentity_spell_cost\n"
    "0.2\t0\tidentity_phon_cost\n"
    "1.0\t0\treplace_cost\n"
    "0.3\t0\tfirst_letter_to_upper_weight\n"
    "0.3\t0\tupper_to_lower_cost\n"
    "1\t0\tdo_identity\n"
    "1\t0\tdo_replacement\n"
    "1\t0\tdo_phonetics\n"
    "1.0\t0\tphase_scale\n"
    "2.0\t0\tthreshold\n"
    "20000\t0\tmaxstates\n";

// Two words run together.
static const char kSpacePhase[] =
    "# A missing blank between two words.\n"
    "0\t0\tmandatory\n"
    "0.0\t0\tidentity_cost\n"
    "0.0\t0\tidentity_spell_cost\n"
    "0.5\t0\twhitespace_cost\n"
    "1\t0\tdo_identity\n"
    "1\t0\tdo_whitespaceinsertion\n"
    "1.0\t0\tthreshold\n"
    "20000\t0\tmaxstates\n";

// Ties the folder together: core.ini, the three phase files and the accent table must keep the
// names they are saved under in save_speller_data.
static const char kSpellerInit[] =
    "core_init core.ini\n"
    "max_suggestions 10\n"
    "global_threshold 3.0\n"
    "passe 0\tcheap.phase\n"
    "passe 1\tphonetic.phase\n"
    "passe 2\tspace.phase\n"
    "alphabet accents.alph\n";

// The ISO-8859-1 letters: each capital with its lower-case form, then its accented forms
// as (capital, lower case) pairs. Octal escapes keep the source ASCII.
static const char kAccents[] =
    "Aa \300\340\301\341\302\342\303\343\304\344\305\345\n"
    "Bb\nCc \307\347\nDd\n"
    "Ee \310\350\311\351\312\352\313\353\n"
    "Ff\nGg\nHh\n"
    "Ii \314\354\315\355\316\356\317\357\n"
    "Jj\nKk\nLl\nMm\n"
    "Nn \321\361\n"
    "Oo \322\362\323\363\324\364\325\365\326\366\330\370\n"
    "Pp\nQq\nRr\nSs\nTt\n"
    "Uu \331\371\332\372\333\373\334\374\n"
    "Vv\nWw\nXx\n"
    "Yy \335\375\n"
    "Zz\n"
    "\n";

int save_speller_data(const char *dir, FILE *list, uint32_t every)
{
    if (QV_FAILED(dir != nullptr) || QV_FAILED(list != nullptr) || QV_FAILED(every > 0))
        return 0;
    std::vector<std::string> kept;
    line_reader line(list);
    for (uint64_t i = 0; line.next(); i++)
        if (i % every == 0 && data_word(line.text()))
            kept.emplace_back(line.text(), line.size());
    std::vector<const char *> words;
    words.reserve(kept.size());
    // The pointers are taken only once kept is complete: a growing vector moves its strings, and
    // short ones store their letters inside the string object, so earlier pointers would dangle.
    for (const std::string &w : kept)
        words.push_back(w.c_str());
    const auto n = static_cast<uint32_t>(words.size());
    const std::string base(dir);

    speller_core_parts parts;
    // Everything is built before the first file is opened, so a failed build leaves dir untouched.
    // No core is made here; the parts are released when the function returns.
    bool ok = build_parts(parts, words.data(), n, english_phonetic_code, true);
    // From here on the first failure skips the remaining files, but those already written stay.
    // speller.ini, which leads to the others, comes last.
    ok = ok && save_fso((base + "/core.zip").c_str(), parts.main_fso) == 1;
    ok = ok && save_map(base + "/core.map", parts.map);
    ok = ok && save_fso((base + "/core.checking").c_str(), parts.checking) == 1;
    ok = ok && save_at_dir_13((base + "/core.fcheck").c_str(), parts.fcheck) == 1;
    ok = ok && save_text(base, "core.ini", kCoreInit);
    ok = ok && save_text(base, "cheap.phase", kCheapPhase);
    ok = ok && save_text(base, "phonetic.phase", kPhoneticPhase);
    ok = ok && save_text(base, "space.phase", kSpacePhase);
    // The array's size less its closing NUL is the length of the text, so the blank last line is
    // written and the NUL is not.
    ok = ok && save_text(base, "accents.alph", std::string(kAccents, sizeof kAccents - 1));
    ok = ok && save_text(base, "speller.ini", kSpellerInit);
    return ok ? 1 : 0;
}
