// phrase_matcher: life cycle, user phrases, query blanking and matching with the merge of
// main and user matches, and the record and its file.
#include "qvcl/phrase_matcher.h"

#include <cstring>
#include <string>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// The default word characters: a bracket expression of the ASCII letters and digits and
// 52 accented Latin-1 letters (62 bytes).
constexpr char kDefaultWordClass[] = "[A-Za-z0-9"
                                     "\xe7\xf1\xd1\xc1\xc0\xc2\xc4\xe1\xe0\xe2\xe4\xe3\xc9\xc8\xca\xcb\xe9\xe8"
                                     "\xea\xeb\xcd\xcc\xce\xcf\xee\xed\xec\xef\xd3\xd2\xd4\xd6\xf3\xf2\xf4\xf6"
                                     "\xf5\xf8\xda\xd9\xdb\xdc\xfa\xf9\xfb\xfc\xfd\xff\xdf\xe5\xe6"
                                     "]";
// sizeof counts the closing zero byte, hence the minus 1: 10 bytes up to the 9, 51 escaped bytes
// and the closing bracket make 62. An edit that loses or adds a byte stops the build.
static_assert(sizeof kDefaultWordClass - 1 == 62);

// The matches of one clmatcher, in scratch tables of its own.
struct MatchList {
    dl_tab *words = init_dl_tab(PHRASE_MATCHER_TABLE_ROOM);
    dl_tab *chars = init_dl_tab(PHRASE_MATCHER_TABLE_ROOM);
    d_string *infos = init_d_string(PHRASE_MATCHER_TABLE_ROOM);
    uint32_t n = 0;
    // Runs on every way out of match_query_phrase_matcher, including the one where only some of
    // the tables could be made.
    ~MatchList()
    {
        free_dl_tab(words);
        free_dl_tab(chars);
        free_d_string(infos);
    }
    MatchList() = default;
    // A copy would hold the same three pointers and free them a second time.
    MatchList(const MatchList &) = delete;
    MatchList &operator=(const MatchList &) = delete;
    bool ready() const { return words != nullptr && chars != nullptr && infos != nullptr; }
};

// Copies match i of list (its info at *info, moved past it) to slot k of the caller's tables.
bool copy_match(dl_tab *word_bounds, dl_tab *char_bounds, d_string *infos, uint32_t k, const MatchList &list,
                uint32_t i, const char *info)
{
    // Bounds lie in pairs, first at 2 * k and last at 2 * k + 1, so match 3 uses slots 6 and 7.
    // The info is appended, not stored by index, so calls must come with k rising from 0. Its zero
    // byte goes along as the separator: "NY" adds 3 bytes.
    return set_at_dl_tab(word_bounds, 2 * k, get_at_dl_tab(list.words, 2 * i)) != nullptr &&
           set_at_dl_tab(word_bounds, 2 * k + 1, get_at_dl_tab(list.words, 2 * i + 1)) != nullptr &&
           set_at_dl_tab(char_bounds, 2 * k, get_at_dl_tab(list.chars, 2 * i)) != nullptr &&
           set_at_dl_tab(char_bounds, 2 * k + 1, get_at_dl_tab(list.chars, 2 * i + 1)) != nullptr &&
           memcat_d_string(infos, info, strlen(info) + 1);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

phrase_matcher *init_phrase_matcher()
{
    return static_cast<phrase_matcher *>(qv_alloc0(sizeof(phrase_matcher)));
}

phrase_matcher *build_phrase_matcher(tokenizer_o *tokenizer, classifier *cl, case_semantic *cs)
{
    if (tokenizer == nullptr || cl == nullptr)
        return nullptr;
    phrase_matcher *pm = init_phrase_matcher();
    if (pm == nullptr)
        return nullptr;
    // build_clmatcher fails only before it takes any reference.
    clmatcher *main = build_clmatcher(tokenizer, cl, nullptr);
    if (main == nullptr) {
        // The record holds no parts yet, so freeing its memory is enough; tokenizer, cl and cs
        // remain as the caller passed them.
        qv_free(pm);
        return nullptr;
    }
    // This is the phrase matcher's own reference to main, given back in rm_phrase_matcher. The
    // count of pm itself stays 0, for the holder to raise.
    main->count++;
    pm->main = main;
    pm->case_semantics = cs;
    if (cs != nullptr)
        cs->count++;
    return pm;
}

int add_user_phrase_matcher(phrase_matcher *pm, const char *path)
{
    if (pm == nullptr || path == nullptr)
        return 0;
    // Opened only to find out whether the file can be read, so that a bad path gets this message
    // before the classifier is built.
    FILE *probe = fopen(path, "rb");
    if (probe == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return 0;
    }
    fclose(probe);
    classifier *cl = build_classifier_with_exact_strings(path, '/', ',', 1);
    if (cl == nullptr)
        return 0;
    // User phrases must be cut into tokens as the main ones are, because
    // match_query_phrase_matcher compares the token numbers of both lists.
    tokenizer_o *tokenizer = pm->main != nullptr ? pm->main->tokenizer : nullptr;
    case_semantic *cs = pm->main != nullptr ? pm->main->case_semantics : nullptr;
    tokenizer_o *own = nullptr;   // the default word characters, when there is no main matcher
    if (tokenizer == nullptr) {
        charset_tkize *words = init_from_regset_charset_tkize(kDefaultWordClass);
        own = words != nullptr ? charset_tkize_to_tokenizer_o(words) : nullptr;
        if (own == nullptr) {
            rm_charset_tkize(words, 0);
            rm_classifier(cl, 0);
            return 0;
        }
        tokenizer = own;
    }
    // The new matcher is complete before the old one is touched, so each failure up to here leaves
    // the earlier user phrases in use.
    clmatcher *user = build_clmatcher(tokenizer, cl, cs);
    if (user == nullptr) {
        rm_classifier(cl, 0);
        // own is null when the tokenizer was borrowed from main, so only a tokenizer made here is
        // given up.
        rm_tokenizer_o(own, 0);
        return 0;
    }
    user->count++;
    if (pm->user != nullptr)
        rm_clmatcher(pm->user, pm->user->owner);
    pm->user = user;
    return 1;
}

void rm_phrase_matcher(phrase_matcher *pm, int32_t owner)
{
    if (pm == nullptr || owner != pm->owner)
        return;
    // Counts 0 and 1 both go on to the release, so a matcher nobody has counted yet can be removed
    // with one call, as read_phrase_matcher does after an error.
    if (pm->count > 1) {
        pm->count--;
        return;
    }
    rm_clmatcher(pm->main, owner);
    rm_clmatcher(pm->user, owner);
    rm_case_semantic(pm->case_semantics, owner);
    qv_free(pm);
}

// ---------------------------------------------------------------- matching

int blank_query_syntax_phrase_matcher(char *out, const char *query)
{
    const size_t n = strlen(query);
    // out may be query itself, which is how match_query_phrase_matcher calls it. Otherwise out
    // needs room for the text and its zero byte.
    if (out != query)
        memcpy(out, query, n + 1);
    // Bytes are replaced one for one, so positions in the blanked text are also positions in the
    // given one. For example, "e-mail box" becomes "e", six spaces and "box": the hyphen counts as
    // an operator wherever it stands.
    for (size_t i = 0; i < n; i++) {
        const char c = out[i];
        if (c == '"') {
            // Up to and with the closing quote; an unclosed quote blanks the rest.
            out[i] = ' ';
            for (i++; i < n && out[i] != '"'; i++)
                out[i] = ' ';
            if (i < n)
                out[i] = ' ';
        } else if (c == '+' || c == '-') {
            out[i] = ' ';
            for (i++; i < n && out[i] >= 'a' && out[i] <= 'z'; i++)
                out[i] = ' ';
            // out[i] ends the run: it stays and is not looked at as syntax (the loop steps over it).
        }
    }
    // Something can be left because the byte ending a run is skipped: in "+-a" the plus is
    // blanked, the minus ends its empty run and stays, and the result is 0. An empty query gives
    // 1.
    return strpbrk(out, "+-\"") == nullptr;
}

uint32_t match_query_phrase_matcher(dl_tab *word_bounds, dl_tab *char_bounds, d_string *infos, const char *query,
                                    const phrase_matcher *pm)
{
    if (word_bounds == nullptr || char_bounds == nullptr || infos == nullptr || query == nullptr || pm == nullptr)
        return 0;
    std::string copy(query);
    // Lower-casing has to come before blanking, which takes only 'a' to 'z' after an operator:
    // "+foo" vanishes whole, but from "+Foo" only the plus would go and "Foo" would be matched.
    if (pm->case_semantics != nullptr && pm->case_semantics->table != nullptr)
        tolower_all_brute_str_acc_char(copy.data(), copy.c_str(), pm->case_semantics->table);
    if (!blank_query_syntax_phrase_matcher(copy.data(), copy.c_str()))
        return 0;
    // Without user phrases there is nothing to merge, so the matches go straight into the caller's
    // tables.
    if (pm->user == nullptr)
        return pm->main != nullptr ? match_string_clmatcher(word_bounds, char_bounds, infos, copy.c_str(), 1, pm->main)
                                   : 0;

    // Each matcher fills tables of its own, since the merge writes to the caller's tables while
    // still reading both lists.
    MatchList main, user;
    if (!main.ready() || !user.ready())
        return 0;
    if (pm->main != nullptr)
        main.n = match_string_clmatcher(main.words, main.chars, main.infos, copy.c_str(), 1, pm->main);
    user.n = match_string_clmatcher(user.words, user.chars, user.infos, copy.c_str(), 1, pm->user);

    // copy_match appends, so infos left from an earlier call would otherwise stand before the new
    // ones. The bound tables are written by index and need no clearing.
    clear_d_string(infos);
    // Infos have no index, only their order, so each cursor must advance with its list: main_info
    // with i and user_info with j, for dropped matches as well as copied ones.
    clmatcher_info_cursor main_info(main.infos), user_info(user.infos);
    uint32_t i = 0, j = 0, k = 0;
    bool ok = true;
    // An ordinary two-list merge, which counts on both lists being ordered by first token. Only
    // equal starts compete: main tokens 0-1 and user tokens 0-2 leave just the user's, while main
    // 0-2 and user 1-1 overlap and both stay.
    while (ok && (i < main.n || j < user.n)) {
        bool take_user;
        bool drop_other = false;
        if (i >= main.n) {
            take_user = true;
        } else if (j >= user.n) {
            take_user = false;
        } else {
            const int32_t main_first = get_at_dl_tab(main.words, 2 * i), user_first = get_at_dl_tab(user.words, 2 * j);
            if (main_first != user_first) {
                take_user = user_first < main_first;
            } else {
                // Same start: the longer one, and at equal length the user's.
                take_user = get_at_dl_tab(user.words, 2 * j + 1) >= get_at_dl_tab(main.words, 2 * i + 1);
                drop_other = true;
            }
        }
        if (take_user) {
            ok = copy_match(word_bounds, char_bounds, infos, k++, user, j++, user_info.current());
            user_info.advance();
        } else {
            ok = copy_match(word_bounds, char_bounds, infos, k++, main, i++, main_info.current());
            main_info.advance();
        }
        // The loser at an equal start is stepped over together with its info. Left in place, it
        // would be copied in the next round as a second match at that start.
        if (drop_other) {
            if (take_user) {
                i++;
                main_info.advance();
            } else {
                j++;
                user_info.advance();
            }
        }
    }
    // After a failed copy the result is 0, though the caller's tables may already hold some
    // matches.
    return ok ? k : 0;
}

// ---------------------------------------------------------------- files

int write_phrase_matcher(FILE *file, const phrase_matcher *pm)
{
    if (file == nullptr || pm == nullptr)
        return 0;
    if (pm->main == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "A phrase matcher without main phrases has no file form.");
        return 0;
    }
    const bool cs = pm->case_semantics != nullptr;
    // The slot after the main matcher is written either way, with QV_NONE when there are no case
    // semantics, because a version 2 reader expects a tag there.
    return qv_write_int32_t(file, PHRASE_MATCHER_TYPE) && qv_write_int32_t(file, PHRASE_MATCHER_VERSION) &&
           write_clmatcher(file, pm->main) &&
           qv_write_int32_t(file, cs ? PHRASE_MATCHER_CASE_TAG : static_cast<int32_t>(QV_NONE)) &&
           (!cs || write_case_semantic(file, pm->case_semantics));
}

// Starts at the record's own type word, not at a file header; load_phrase_matcher reads the header
// before calling this.
phrase_matcher *read_phrase_matcher(FILE *file)
{
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != PHRASE_MATCHER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Incorrect file type.");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) ||
        (version != PHRASE_MATCHER_VERSION && version != PHRASE_MATCHER_VERSION_1)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown version.");
        return nullptr;
    }
    phrase_matcher *pm = init_phrase_matcher();
    if (pm == nullptr)
        return nullptr;
    bool ok = (pm->main = read_clmatcher(file)) != nullptr;
    // Counted as soon as it is read, so that rm_phrase_matcher gives back exactly one reference,
    // after an error further down as well as in normal use.
    if (ok)
        pm->main->count++;
    // A version 1 record has ended by now. Reading a tag would run into whatever follows it, so
    // its case semantics stay null.
    if (ok && version == PHRASE_MATCHER_VERSION) {
        int32_t tag = 0;
        if (!qv_try_read_int32_t(file, &tag) ||
            (tag != PHRASE_MATCHER_CASE_TAG && tag != static_cast<int32_t>(QV_NONE))) {
            QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt phrase matcher: bad case-semantics slot");
            ok = false;
        } else if (tag == PHRASE_MATCHER_CASE_TAG) {
            ok = (pm->case_semantics = read_case_semantic(file)) != nullptr;
            if (ok)
                pm->case_semantics->count++;
        }
    }
    if (!ok) {
        // The count is still 0 and the owner is the record's own, so this releases the parts read
        // so far and frees the record.
        rm_phrase_matcher(pm, pm->owner);
        return nullptr;
    }
    return pm;
}

phrase_matcher *load_phrase_matcher(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "(null)");
        return nullptr;
    }
    phrase_matcher *pm = nullptr;
    // This consumes the header and the record follows directly, with its type once more, so there
    // is no seek back to the start.
    if (read_file_type(file, nullptr) != PHRASE_MATCHER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
    else
        pm = read_phrase_matcher(file);
    p_fclose(file);
    return pm;
}
