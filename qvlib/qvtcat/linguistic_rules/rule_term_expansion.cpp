/*
 * Rewrites rule text in one pass from left to right, holding positions and views into the input
 * and appending to the output string. The expansion finds each quoted term, splits off its marker
 * and the tail behind it, picks the language resources, asks the morphology for the forms of the
 * last word and writes them as one OR, with field, leading words, suffix and tail repeated around
 * each form. The case helpers read the pattern of the written word and lay it over each form. The
 * clean-up is independent of the expansion and uses a small quote and escape state machine. Memory
 * failures are gathered in a flag that turns later appends into no-ops.
 */
#include "qvtcat/linguistic_rules/rule_term_expansion.h"

#include <array>
#include <string>
#include <cstring>
#include <string_view>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvuni/unicode_db.h"
#include "qvuni/utf_convert.h"
#include "zade/hash_string.h"

using std::string_view;

namespace {

constexpr size_t npos = string_view::npos;

bool ascii_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
// The byte tables count the Latin-1 capitals as upper case when deciding.
bool byte_upper(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF); }

// Scratch strings: borrowed from the caller's pool, or made here and freed at the end.
struct scratch_strings {
    static constexpr size_t count = 5;
    std::array<d_string *, count> s{};
    ds_engine *pool;
    explicit scratch_strings(ds_engine *p) : pool(p)
    {
        // The array starts as all nulls and a failed request leaves its null in place, so ok() can
        // report it and the destructor can still give back the strings that were obtained.
        for (d_string *&one : s)
            one = pool != nullptr ? get_ds_ds_engine(pool) : init_d_string(100);
    }
    ~scratch_strings()
    {
        for (d_string *one : s) {
            if (one == nullptr)
                continue;
            // The string goes back the way it came: the pool pointer set in the constructor also
            // decides here between releasing and freeing.
            if (pool != nullptr)
                release_ds_ds_engine(pool, one);
            else
                free_d_string(one);
        }
    }
    bool ok() const
    {
        for (d_string *one : s)
            if (one == nullptr)
                return false;
        return true;
    }
};

// Borrows the string's buffer, so the view holds only until that string is next written.
string_view view(const d_string *s) { return string_view(get_buff_d_string(s), last_c_d_string(s)); }

bool set(d_string *s, string_view text) { return ncpy_d_string(s, text.data(), text.size()) != 0; }

// The marker after "@" at text[at]: its flags and where its closing quote is, or false when
// the shape is not there.
struct marker {
    char pos = 0;          // 'N', 'V', 'A' or 0
    string_view language;  // two letters, or empty
    bool case_following = false;
    bool carried_q = false;
    size_t quote = 0;      // the closing quote
};

// Reads the parts in a fixed order: letter, language, "_C", "_Q", closing quote. In run@N:fr_C"
// with at = 3 the letter is at 4, the language at 6 and 7, the suffix at 8 and the quote at 10.
// "_C_Q" is accepted but "_Q_C" is not, since "_C" is looked for first. p stays at or below
// text.size(), which the substr calls need in order not to throw.
bool read_marker(string_view text, size_t at, marker &m)
{
    size_t p = at + 1;
    m = marker{};
    if (p < text.size()) {
        // Clearing bit 0x20 folds ASCII lower case to upper case, so "@n" (0x6E becomes 0x4E)
        // reads as "@N".
        const char c = static_cast<char>(text[p] & ~0x20);
        if (c == 'N' || c == 'V' || c == 'A') {
            m.pos = c;
            p++;
        }
    }
    if (p < text.size() && text[p] == ':') {
        // Both language letters must be there before the closing quote: @:f" is refused, @:fr"
        // gives "fr".
        if (p + 2 >= text.size() || text[p + 1] == '"' || text[p + 2] == '"')
            return false;
        m.language = text.substr(p + 1, 2);
        p += 3;
    }
    bool c_seen = false;
    bool q_seen = false;
    if (text.substr(p, 2) == "_C") {
        c_seen = true;
        p += 2;
    }
    if (text.substr(p, 2) == "_Q") {
        q_seen = true;
        p += 2;
    }
    if (p >= text.size() || text[p] != '"')
        return false;
    // With both suffixes only the case-following one takes effect.
    m.case_following = c_seen;
    m.carried_q = q_seen && !c_seen;
    m.quote = p;
    return true;
}

// Where the tail that starts with the colon at text[from] ends (one past it): through the
// next colon followed by ",", "(" or the end, else the end of the text.
size_t tail_end(string_view text, size_t from)
{
    for (size_t q = from + 1; q < text.size(); q++)
        if (text[q] == ':' && (q + 1 == text.size() || text[q + 1] == ',' || text[q + 1] == '('))
            return q + 1;
    return text.size();
}

struct resources {
    const language_pkg *pkg = nullptr;
    language_pkg_context *context = nullptr;
    language_pkg_mem_engine *engine = nullptr;
    // A partial set counts as nothing found, because the expansion uses all three together.
    bool found() const { return pkg != nullptr && context != nullptr && engine != nullptr; }
};

resources at_index(const dp_tab *pkgs, const dp_tab *contexts, const dp_tab *engines, uint32_t index)
{
    resources r;
    if (pkgs == nullptr || contexts == nullptr || engines == nullptr)
        return r;
    r.pkg = static_cast<const language_pkg *>(get_at_dp_tab(pkgs, index));
    r.context = static_cast<language_pkg_context *>(get_at_dp_tab(contexts, index));
    r.engine = static_cast<language_pkg_mem_engine *>(get_at_dp_tab(engines, index));
    return r;
}

// The case-following form of form after the pattern of word, into cased.
struct case_follower {
    const unicode_db *db;
    std::vector<uint16_t> units;

    // Gives the codes of get_case_type_unicode_word: "ab" is 0, "AB" is 1, "Ab" is 2. Without a
    // database it looks at the first two bytes, a missing one counting as 0.
    int word_type(string_view word)
    {
        if (db != nullptr) {
            // The view is not terminated, hence the copy. One unit per byte plus the terminator is
            // enough room, since a UTF-8 character takes at least as many bytes as it gives units.
            const std::string copy(word);
            units.assign(copy.size() + 1, 0);
            utf8_to_ucs2_string(units.data(), copy.c_str());
            return get_case_type_unicode_word(units.data(), db);
        }
        const unsigned char b0 = word.size() > 0 ? static_cast<unsigned char>(word[0]) : 0;
        const unsigned char b1 = word.size() > 1 ? static_cast<unsigned char>(word[1]) : 0;
        if (!ascii_lower(b0) && !ascii_lower(b1))
            return 1;
        if (!byte_upper(b0) && !byte_upper(b1))
            return 0;
        return 2;
    }

    // Type 0 copies the form untouched, type 1 raises all of it, and type 2 raises the first
    // character and lowers the rest: "RUNS" with type 2 becomes "Runs".
    bool apply(d_string *cased, string_view form, int type)
    {
        if (type == 0 || form.empty())
            return set(cased, form);
        if (db != nullptr) {
            const std::string copy(form);
            units.assign(copy.size() + 1, 0);
            const uint64_t n = utf8_to_ucs2_string(units.data(), copy.c_str());
            for (uint64_t i = 0; i < n; i++) {
                const uint16_t to = type == 1 || i == 0 ? uni_toupper_char(units[i], db)
                                                        : uni_tolower_char(units[i], db);
                // A mapping result of 0 leaves the character as it was; storing it would put a
                // terminator inside the form.
                if (to != 0)
                    units[i] = to;
            }
            return ucs2_to_utf8_d_string_with_len(cased, units.data(), n) != nullptr;
        }
        if (!set(cased, form))
            return false;
        // Bytes outside ASCII are left alone: mapping them one by one would break UTF-8.
        char *b = get_buff_d_string(cased);
        for (size_t i = 0; i < form.size(); i++) {
            const unsigned char c = static_cast<unsigned char>(b[i]);
            const bool up = type == 1 || i == 0;
            if (up && ascii_lower(c))
                b[i] = static_cast<char>(c - 32);
            else if (!up && c >= 'A' && c <= 'Z')
                b[i] = static_cast<char>(c + 32);
        }
        return true;
    }
};

}  // namespace

int get_case_type_unicode_word(const uint16_t *word, const unicode_db *db)
{
    // The order of the tests matters: word[1] is read only once word[0] is known not to be the
    // terminator.
    if (word == nullptr || word[0] == 0 || word[1] == 0)
        return 2;
    auto upper = [db](uint16_t c) { return db != nullptr ? uni_isupper(c, db) != 0 : c >= 'A' && c <= 'Z'; };
    auto lower = [db](uint16_t c) { return db != nullptr ? uni_islower(c, db) != 0 : c >= 'a' && c <= 'z'; };
    if (upper(word[0]) && upper(word[1]))
        return 1;
    if (lower(word[0]) && lower(word[1]))
        return 0;
    return 2;
}

// With the forms "car" and "cars", (AND,_t:"red car@") becomes (AND,(OR,_t:"red car",_t:"red
// cars")). A null rule succeeds with an empty result.
int get_boolean_rule_morpho_expansions(d_string *out, const char *rule, const hash_string *languages,
                                       const dp_tab *pkgs, const dp_tab *contexts, const dp_tab *engines,
                                       ds_engine *strings, int explicit_only, int noun,
                                       const language_pkg *default_pkg, language_pkg_context *default_context,
                                       language_pkg_mem_engine *default_engine, const unicode_db *db)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (rule == nullptr)
        return 1;
    scratch_strings scratch(strings);
    if (!scratch.ok())
        return 0;
    d_string *prefix = scratch.s[0];
    d_string *language = scratch.s[1];
    d_string *forms = scratch.s[2];
    d_string *word = scratch.s[3];
    d_string *cased = scratch.s[4];
    case_follower follow{db, {}};

    const string_view text(rule);
    const size_t n = text.size();
    bool ok = true;
    // Once an append fails, ok stays false and later calls add nothing, so a run of puts needs no
    // checks in between.
    auto put = [&](string_view part) {
        if (ok && !part.empty() && memcat_d_string(out, part.data(), part.size()) == 0)
            ok = false;
    };
    size_t pos = 0;
    bool held = false;
    // Each round copies the text before one term and then handles that term. pos is the next
    // unread byte, and held says that a field name was read but not yet written.
    while (ok) {
        // Copy up to the next quote, reading field prefixes after commas.
        while (pos < n && text[pos] != '"') {
            const char c = text[pos++];
            put(string_view(&c, 1));
            if (c != ',')
                continue;
            const size_t start = pos;
            while (pos < n && (text[pos] == '\r' || text[pos] == '\n'))
                pos++;
            put(text.substr(start, pos - start));
            if (pos >= n || text[pos] != '_')
                continue;
            const size_t colon = text.find(':', pos);
            if (colon == npos) {   // no field name end: the rest is copied as it is
                put(text.substr(pos));
                pos = n;
                break;
            }
            const string_view field = text.substr(pos, colon + 1 - pos);
            pos = colon + 1;
            if (pos < n && text[pos] == '"') {
                // The field name is kept back because it must stand before each form inside the
                // OR, not once before the "(OR".
                ok = ok && set(prefix, field);
                held = true;
            } else {
                // A field-existence term, or a condition this pass does not rewrite.
                put(field);
            }
        }
        if (pos >= n || !ok)
            break;
        // The term, after its opening quote.
        const size_t start = ++pos;
        size_t last_space = npos;
        bool had_at = false;
        bool has_marker = false;
        marker m;
        size_t term_end = npos;   // one past the term text
        size_t close = npos;      // the closing quote
        for (size_t p = start; p < n; p++) {
            // A quote behind a backslash belongs to the term and does not close it.
            if (text[p] == '"' && (p == start || text[p - 1] != '\\')) {
                term_end = close = p;
                break;
            }
            if (text[p] == ' ' && p > start)
                last_space = p;
            if (text[p] == '@' && p > start && !had_at) {
                had_at = true;
                if (read_marker(text, p, m)) {
                    has_marker = true;
                    term_end = p;
                    close = m.quote;
                    break;
                }
            }
        }
        if (start < n && text[start] == '@')
            had_at = true;
        // The view into prefix stays good for this whole round, as prefix is next written when a
        // later field is read. Since the name was kept back, the branches below have to write it
        // themselves.
        const string_view field = held ? view(prefix) : string_view();
        held = false;
        if (close == npos) {   // no closing quote: what is left is kept as written
            put(field);
            put(text.substr(start - 1));
            break;
        }
        const string_view term = text.substr(start, term_end - start);
        pos = close + 1;
        string_view tail;
        // A tail is looked for only behind a term with an "@"; after other terms a colon is
        // ordinary text for the next round to copy.
        if (had_at && pos < n && text[pos] == ':') {
            const size_t end = tail_end(text, pos);
            tail = text.substr(pos, end - pos);
            pos = end;
        }
        const string_view suffix = m.case_following ? "_C" : m.carried_q ? "_Q" : "";

        resources r;
        bool chosen = false;
        if (has_marker && !m.language.empty() && languages != nullptr) {
            ok = ok && set(language, m.language);
            const uint32_t index = get_info_hash_string(get_buff_d_string(language), languages);
            if (index != QV_NONE) {
                r = at_index(pkgs, contexts, engines, index);
                // A language listed in languages settles the choice even when its table entries
                // are null: the term is then copied, with no fallback. An unlisted language falls
                // through to the defaults and then to "en".
                chosen = true;
            }
        }
        if (!chosen && default_pkg != nullptr && default_context != nullptr && default_engine != nullptr) {
            r = resources{default_pkg, default_context, default_engine};
        } else if (!chosen && languages != nullptr) {
            const uint32_t index = get_info_hash_string("en", languages);
            if (index != QV_NONE)
                r = at_index(pkgs, contexts, engines, index);
        }
        // The marker's "@", letter and language are not written back, only its suffix: "run@V_C"
        // comes out here as "run_C".
        if (!r.found() || text[start] == '@' || (explicit_only != 0 && !has_marker)) {
            put(field);
            put("\"");
            put(term);
            put(suffix);
            put("\"");
            put(tail);
            continue;
        }

        // A nonzero noun overrides the marker's own letter, so "@V" is then expanded as nouns.
        const char letter = m.pos == 'N' || noun != 0 ? 'N' : m.pos;
        // Set anew for each expanded term, so that one term's restriction does not carry over to
        // the next. The context keeps the last setting after the call.
        r.context->use_tag_initial = letter != 0 ? 1 : 0;
        if (letter != 0)
            r.context->tag_initial = letter;
        // Only the last word is expanded. For "red car" with start = 1 the last space is at 4, so
        // head is the first 3 bytes, "red", and last begins at offset 4, "car".
        const bool split = last_space != npos && last_space < term_end;
        const string_view head = split ? term.substr(0, last_space - start) : string_view();
        const string_view last = split ? term.substr(last_space - start + 1) : term;
        ok = ok && set(word, last);
        if (!ok)
            break;
        uint32_t count = generate_morpho_equivalent_language_pkg(forms, get_buff_d_string(word), r.context, r.pkg,
                                                                 r.engine);
        const int type = m.case_following ? follow.word_type(last) : 0;
        put("(OR");
        const char *next = get_buff_d_string(forms);
        // forms holds count strings one behind the other, each with its terminator, hence the step
        // of size + 1. With no forms the loop runs once with the word itself, so the OR is not
        // left empty.
        for (uint32_t i = 0; i < (count == 0 ? 1u : count) && ok; i++) {
            const string_view form = count == 0 ? last : string_view(next);
            if (count != 0)
                next += form.size() + 1;
            ok = ok && follow.apply(cased, form, type);
            put(",");
            put(field);
            put("\"");
            if (split) {
                put(head);
                put(" ");
            }
            put(view(cased));
            put(suffix);
            put("\"");
            put(tail);
        }
        put(")");
    }
    return ok ? 1 : 0;
}

namespace {

constexpr std::array<string_view, 10> boolean_openers = {"(AND", "(OR", "(NOT", "(MIN", "(DIST",
                                                         "(START", "(END", "(SENT", "(PAR", "(ORD"};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

// Leading white space is dropped before the kind of text is decided, and the operators are matched
// in upper case only. The result is false for empty output and also when an append fails.
bool clean_up_rules(d_string *out, const char *text)
{
    if (out == nullptr)
        return false;
    clear_d_string(out);
    if (text == nullptr)
        return false;
    string_view t(text);
    size_t i = 0;
    while (i < t.size() && blank(t[i]))
        i++;
    t = t.substr(i);
    bool is_boolean = false;
    // The longer operators (MINOC, NOTIN, ORDDIST...) all begin with one of these.
    for (string_view opener : boolean_openers)
        if (t.substr(0, opener.size()) == opener)
            is_boolean = true;
    bool ok = true;
    auto put = [&](char c) { ok = ok && d_string_add_char(out, c) != 0; };
    if (is_boolean) {
        bool quoted = false;
        bool escaped = false;
        for (size_t p = 0; p < t.size() && ok; p++) {
            const char c = t[p];
            // Drops the comma together with the empty term: (OR,"a","","b") becomes (OR,"a","b").
            // The step of 2 and the loop's own increment pass the three characters.
            if (!quoted && !escaped && c == ',' && t.substr(p + 1, 2) == "\"\"") {
                p += 2;
                continue;
            }
            if (c == '"' && !escaped)
                quoted = !quoted;
            // A backslash that is itself escaped does not escape what follows, so a term ending in
            // two backslashes is still closed by its quote.
            escaped = c == '\\' && !escaped;
            // The closing quote has already switched quoted off, so it is tested by itself. Line
            // breaks inside a term become spaces, which keeps its words apart.
            if (quoted || c == '"')
                put(c == '\r' || c == '\n' ? ' ' : c);
            else if (!blank(c))
                put(c);
        }
    } else {
        for (size_t p = 0; p < t.size() && ok;) {
            if (t[p] != '\r' && t[p] != '\n') {
                put(t[p++]);
                continue;
            }
            // Takes the whole run of breaks, blank lines and the next line's indentation, and
            // writes one LF only if text follows: "a", two line breaks, "  b" and a final break
            // give "a", LF, "b". Spaces before a break are kept.
            while (p < t.size() && blank(t[p]))
                p++;
            if (p < t.size())
                put('\n');
        }
    }
    return ok && last_c_d_string(out) != 0;
}
