// Linguistic categories: term-line parsing, category blocks and their Boolean rule.
#include "qvtcat/linguistic_rules/lgcat_records.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Parses term lines, gathers them by class into a category and writes that category as a nested
// Boolean rule. A line's leading mark picks one of six term lists, and its trailing suffix only
// sets flags for the expansion, which is done elsewhere. load_from_file_cat_lgcat reads header and
// term lines up to the end line and derives a divisor, from which to_boolean_cat_lgcat computes
// how many terms of a group must occur. The lists are reused from block to block, so the nb_
// counters, not the lists, say which entries are valid.
constexpr uint32_t kListSize = 16;   // entries a class list starts with

bool starts_with_any(std::string_view text, const char *const (&prefixes)[3])
{
    return text.starts_with(prefixes[0]) || text.starts_with(prefixes[1]) || text.starts_with(prefixes[2]);
}

// The loader skips these prefixes by fixed lengths (9, 6 and 4 characters), so a changed prefix
// needs its offset changed too.
constexpr const char *kCategory[3] = {"Category:", "CATEGORY:", "category:"};
constexpr const char *kRatio[3] = {"Ratio:", "RATIO:", "ratio:"};
constexpr const char *kMin[3] = {"Min:", "MIN:", "min:"};
constexpr const char *kEnd[3] = {"Endcategory", "ENDCATEGORY", "endcategory"};

// A header number: decimal as atol reads it, kept as its low 32 bits. strtoll saturates
// where atol's overflow is undefined.
uint32_t header_number(const char *text)
{
    // Leading spaces are skipped and reading stops at the first other character: " 25%" gives 25,
    // text without digits 0, and "-1" wraps to 4294967295.
    return static_cast<uint32_t>(std::strtoll(text, nullptr, 10));
}

// The divisor the counts use. One below 1 (a minimum above the std count gives 0, a ratio
// above 100 or read as a huge number a fraction, a caller's ratio a negative one) would ask
// for more terms than there are or for a count that is not finite: it counts as 1, every
// counted term.
double usable_divisor(double divisor)
{
    return divisor >= 1.0 ? divisor : 1.0;   // also NaN
}

// One MIN count: the ceiling of share as a 64-bit number, never below 1 (a MIN_0 would ask
// for no term).
int64_t min_count(double share)
{
    constexpr double kLargest = 9.0e18;   // below INT64_MAX, whose double rounds above it
    // Written as a negated test so that NaN also ends here. A share of 0.5 gives 1, one of 2.33
    // gives 3.
    if (!(share > 1.0))
        return 1;
    // Converting a double beyond the int64_t range is undefined, so large and infinite shares are
    // capped before the cast.
    return share < kLargest ? static_cast<int64_t>(std::ceil(share)) : static_cast<int64_t>(kLargest);
}

// Appends to a string it does not own and remembers the first failure: later calls do nothing, so
// the caller can write a whole rule and test ok() once.
class rule_writer {
  public:
    explicit rule_writer(d_string *out) : out_(out) {}
    void text(const char *s) { ok_ = ok_ && fast_strcat_d_string(out_, s) != 0; }
    void min(int64_t count)
    {
        // Opens a group that the caller has to close with ")" after its items.
        ok_ = ok_ && append_sprintf_d_string(out_, ",(MIN_%" PRId64, count) != 0;
    }
    // Field conditions and sub-rules go in as they are, words in quotes.
    void items(const dd_string *list, uint32_t from, uint32_t to)
    {
        for (uint32_t i = from; i < to; i++) {
            const char *term = get_at_dd_string(list, i);
            if (term == nullptr)
                term = "";
            // A term such as dog is written as ,"dog" while (OR,"a","b") goes in without quotes,
            // because quoting would turn the sub-rule into a literal phrase.
            const bool bare = term[0] == '_' || term[0] == '(';
            text(bare ? "," : ",\"");
            text(term);
            if (!bare)
                text("\"");
        }
    }
    bool ok() const { return ok_; }

  private:
    d_string *out_;
    bool ok_ = true;
};

// Writes the groups for std, star and star-star terms, each starting with a comma, so the caller
// must already have opened an enclosing "(OR".
void write_or_part(rule_writer &w, const cat_lgcat *cat)
{
    // Widened to 64 bits so that the sum of two 32-bit counts cannot wrap.
    const uint64_t s = cat->nb_std, st = cat->nb_star, ss = cat->nb_star_star;
    const double d = usable_divisor(cat->divisor);
    // With 4 std terms, 2 star terms and a divisor of 2, a is 6/2 = 3 and b is 6/4 rounded up = 2.
    // The result is a MIN_3 over the std terms, or a MIN_2 over the star terms plus a nested MIN_1
    // over the std terms.
    if (s >= 3 && st >= 2) {
        const int64_t a = min_count(static_cast<double>(s + st) / d);
        const int64_t b = min_count(static_cast<double>(s + st) / (2.0 * d));
        w.min(a);
        w.items(cat->std, 0, cat->nb_std);
        w.text(")");
        w.min(b);
        w.items(cat->star, 0, cat->nb_star);
        // Never MIN_0: the std share left beside the star terms asks for one term at least.
        w.min(a - b > 1 ? a - b : 1);
        w.items(cat->std, 0, cat->nb_std);
        w.text("))");
    } else if (s + st > 0) {
        // With too few terms for the split, both classes share one group: 5 std terms and a
        // divisor of 4 give 1.25, so MIN_2.
        w.min(min_count(static_cast<double>(s + st) / d));
        w.items(cat->std, 0, cat->nb_std);
        w.items(cat->star, 0, cat->nb_star);
        w.text(")");
    }
    if (ss > 0) {
        // Star-star terms need only a quarter of the usual share: 10 terms with a divisor of 2
        // give 1.25, so MIN_2 instead of MIN_5.
        w.min(min_count(static_cast<double>(ss) / d * 0.25));
        w.items(cat->star_star, 0, cat->nb_star_star);
        w.text(")");
    }
}

// Gives back the list together with the address of its counter, so that the caller can store an
// entry and count it without knowing the class.
dd_string *list_of_class(const line_lgcat *line, cat_lgcat *cat, uint32_t **count)
{
    if (line->is_std || line->is_question || line->is_raw) {
        *count = &cat->nb_std;
        return cat->std;
    }
    struct {
        int32_t flag;
        dd_string *list;
        uint32_t *count;
    } const classes[] = {
        {line->is_plus, cat->plus, &cat->nb_plus},
        {line->is_minus, cat->minus, &cat->nb_minus},
        {line->is_minus_minus, cat->minus_minus, &cat->nb_minus_minus},
        {line->is_star, cat->star, &cat->nb_star},
        {line->is_star_star, cat->star_star, &cat->nb_star_star},
    };
    for (const auto &c : classes)
        if (c.flag != 0) {
            *count = c.count;
            return c.list;
        }
    // An empty line ends here, as the parser gives it no class. *count is left unset, so the
    // caller tests the list first.
    return nullptr;
}

// The bound is the counter, not the list: after clear_cat_lgcat the list can still hold entries of
// an earlier block. An index past the end gives an empty string, and the return value is 0 either
// way.
int get_entry(d_string *out, uint32_t index, const dd_string *list, uint32_t count)
{
    const char *entry = index < count ? get_at_dd_string(list, index) : nullptr;
    strcpy_d_string(out, entry != nullptr ? entry : "");
    return 0;
}

}  // namespace

line_lgcat *init_line_lgcat()
{
    // Zeroed memory matters: if a string cannot be made, free_line_lgcat runs on the half-made
    // object and must find null, not garbage, in the rest.
    auto *line = static_cast<line_lgcat *>(qv_alloc0(sizeof(line_lgcat)));
    if (line == nullptr)
        return nullptr;
    for (d_string **s : {&line->line, &line->leading, &line->last_word, &line->term, &line->mark})
        if ((*s = init_d_string(32)) == nullptr) {
            free_line_lgcat(line);
            return nullptr;
        }
    return line;
}

void free_line_lgcat(line_lgcat *line)
{
    if (line == nullptr)
        return;
    for (d_string *s : {line->line, line->leading, line->last_word, line->term, line->mark})
        free_d_string(s);
    qv_free(line);
}

// Leaves line and mark alone; parse_line_lgcat resets these two itself.
void clear_line_lgcat(line_lgcat *line)
{
    line->morpho = line->noun = line->verb = line->thesaurus = 0;
    line->is_std = line->is_plus = line->is_minus = line->is_minus_minus = 0;
    line->is_star = line->is_star_star = line->is_question = line->is_raw = 0;
    clear_d_string(line->leading);
    clear_d_string(line->last_word);
    clear_d_string(line->term);
}

cat_lgcat *init_cat_lgcat()
{
    auto *cat = static_cast<cat_lgcat *>(qv_alloc0(sizeof(cat_lgcat)));
    if (cat == nullptr)
        return nullptr;
    cat->divisor = 1.0;
    bool ok = (cat->name = init_d_string(32)) != nullptr && (cat->raw_rule = init_d_string(32)) != nullptr;
    // After the first failure the remaining lists are not tried and stay null from the zeroed
    // allocation.
    for (dd_string **list : {&cat->std, &cat->plus, &cat->minus, &cat->minus_minus, &cat->star, &cat->star_star})
        ok = ok && (*list = init_dd_string(kListSize)) != nullptr;
    if (!ok) {
        free_cat_lgcat(cat);
        return nullptr;
    }
    return cat;
}

void free_cat_lgcat(cat_lgcat *cat)
{
    if (cat == nullptr)
        return;
    free_d_string(cat->name);
    free_d_string(cat->raw_rule);
    for (dd_string *list : {cat->std, cat->plus, cat->minus, cat->minus_minus, cat->star, cat->star_star})
        rm_dd_string(list, 0);
    qv_free(cat);
}

// Resets counters only; the old entries are overwritten as new terms arrive. The name and divisor
// also survive, which does no harm because the loader accepts a block only after it has seen its
// own headers for both.
void clear_cat_lgcat(cat_lgcat *cat)
{
    cat->nb_std = cat->nb_plus = cat->nb_minus = cat->nb_minus_minus = cat->nb_star = cat->nb_star_star = 0;
    cat->raw = 0;
    clear_d_string(cat->raw_rule);
}

// Splits a line into mark, term text and suffix, and the term again into its last word and what
// precedes it, since expansion varies only the last word. Returns 0 only when a string could not
// be stored.
int parse_line_lgcat(line_lgcat *line, const char *text, int default_expansion)
{
    clear_line_lgcat(line);
    clear_d_string(line->mark);
    if (strcpy_d_string(line->line, text) == 0)
        return 0;
    // A raw line is kept whole: marks and suffix characters inside it are not interpreted, and
    // leading and last_word stay empty.
    if (text[0] == '(') {
        line->is_raw = 1;
        return strcpy_d_string(line->term, text) != 0 ? 1 : 0;
    }
    // The two-character marks before their one-character prefixes.
    struct {
        const char *mark;
        int32_t line_lgcat::*flag;
    } static const marks[] = {
        {"**", &line_lgcat::is_star_star}, {"*", &line_lgcat::is_star},   {"+", &line_lgcat::is_plus},
        {"--", &line_lgcat::is_minus_minus}, {"-", &line_lgcat::is_minus}, {"?", &line_lgcat::is_question},
    };
    const char *at = text;
    bool marked = false;
    for (const auto &m : marks)
        if (std::string_view(text).starts_with(m.mark)) {
            line->*m.flag = 1;
            if (strcpy_d_string(line->mark, m.mark) == 0)
                return 0;
            at += std::strlen(m.mark);
            marked = true;
            break;
        }
    if (!marked && text[0] != '\0')
        line->is_std = 1;

    const size_t length = std::strcspn(at, "@!~");
    const char *split = nullptr;   // the last space or hyphen of the term text
    for (const char *p = at; p < at + length; p++)
        if (*p == ' ' || *p == '-')
            split = p;
    // The separator belongs to the leading part. In "big-red dogs@N" the term is 12 characters
    // long and its last separator is at index 7, so lead is 8: leading is "big-red " and last_word
    // "dogs". Without a separator the whole term is the last word.
    const uint64_t lead = split == nullptr ? 0 : static_cast<uint64_t>(split - at) + 1;
    if (ncpy_d_string(line->term, at, length) == 0 || ncpy_d_string(line->leading, at, lead) == 0 ||
        ncpy_d_string(line->last_word, at + lead, length - lead) == 0)
        return 0;

    const char suffix = at[length];
    if (suffix == '@') {
        // On "+" and "--" terms the "@" is cut off but asks for no forms.
        if (!line->is_plus && !line->is_minus_minus) {
            line->morpho = 1;
            // Reading one past the "@" stays inside the string, as the terminator is there at the
            // latest. Any letter but N or V leaves both flags 0, meaning forms of any part of
            // speech.
            const char pos = at[length + 1];
            line->noun = pos == 'N' || pos == 'n';
            line->verb = pos == 'V' || pos == 'v';
        }
    } else if (suffix == '~') {
        // Unlike "@", this suffix works with every mark.
        line->thesaurus = 1;
    } else if (suffix == '\0' && default_expansion != 0 && !line->is_plus) {
        // Applies only when the term runs to the end of the line, so "dog!" is the way to keep a
        // term as it is while default expansion is on.
        line->morpho = 1;
    }
    return 1;
}

int add_parsed_line_to_lgcat(const line_lgcat *line, cat_lgcat *cat)
{
    // The first raw line is kept as a possible whole rule and is also added to the std list below,
    // because only after the last line is it known whether it stood alone.
    if (line->is_raw && !cat->raw) {
        cat->raw = 1;
        if (strcpy_d_string(cat->raw_rule, get_buff_d_string(line->line)) == 0)
            return 0;
    }
    uint32_t *count = nullptr;
    dd_string *list = list_of_class(line, cat, &count);
    if (list == nullptr)
        return 1;
    const char *text = get_buff_d_string(line->is_raw ? line->line : line->term);
    // The counter moves only after the entry is stored, so a failed call leaves the category
    // consistent.
    if (set_at_dd_string(list, *count, text) == 0)
        return 0;
    (*count)++;
    return 1;
}

// Returns 1 for a complete block, 0 when none is left or the block lacks a name, an end line or
// both numbers, and -1 when a line could not be stored.
int load_from_file_cat_lgcat(cat_lgcat *cat, FILE *file, line_lgcat *line)
{
    clear_cat_lgcat(cat);
    bool named = false, ratio_seen = false, min_seen = false, ended = false, ok = true;
    uint32_t ratio = 0, minimum = 0, body_lines = 0;
    line_reader lines(file);
    while (!ended && lines.next()) {
        const char *text = lines.text();
        if (starts_with_any(text, kCategory)) {
            // After a failure the loop still reads on to the end line, but stores nothing more.
            ok = ok && strcpy_d_string(cat->name, text + 9) != 0;
            named = true;
        } else if (starts_with_any(text, kRatio)) {
            ratio = header_number(text + 6);
            ratio_seen = true;
        } else if (starts_with_any(text, kMin)) {
            minimum = header_number(text + 4);
            min_seen = true;
        } else if (starts_with_any(text, kEnd)) {
            ended = true;
        } else {
            // Suffix flags set by this parse have no effect, since adding a line looks only at its
            // class and text.
            ok = ok && parse_line_lgcat(line, text, 0) != 0 && add_parsed_line_to_lgcat(line, cat) != 0;
            // Empty lines count too, so a raw line with a blank one beside it is treated as a
            // term.
            body_lines++;
        }
    }
    // One raw line alone is the rule; beside other lines it is one more term.
    if (body_lines != 1)
        cat->raw = 0;
    if (!ok)
        return -1;   // a lost term line must not pass for the end of the blocks
    if (!named || !ended || !(ratio_seen || min_seen))
        return 0;
    if (ratio_seen) {
        // A ratio wins when both headers are present, whatever their order. "Ratio:20" gives a
        // divisor of 5.
        cat->divisor = 100.0 / (ratio == 0 ? 1 : ratio);
    } else if (minimum == 0) {
        // The share "std count / 0" has no meaning: refuse the block rather than guess one.
        QV_RAISE(QV_ERR_ERROR, "Minimum of 0 in category %s.\n", get_buff_d_string(cat->name));
        return 0;
    } else {
        // Computed after the loop because nb_std is final only then. The division is between
        // integers: 6 std terms and "Min:2" give 3, hence MIN_2. 3 terms and "Min:4" give 0, which
        // usable_divisor raises to 1, hence MIN_3.
        cat->divisor = static_cast<double>(cat->nb_std / minimum);
    }
    return 1;
}

// Uses the raw rule as it is, a plain OR when there are no plus or minus terms, and otherwise an
// AND of all conditions. Returns -1 when appending failed, leaving an incomplete rule in out.
int to_boolean_cat_lgcat(d_string *out, const cat_lgcat *cat)
{
    clear_d_string(out);
    rule_writer w(out);
    if (cat->raw) {
        w.text(get_buff_d_string(cat->raw_rule));
    } else if (cat->nb_plus + cat->nb_minus + cat->nb_minus_minus == 0) {
        w.text("(OR");
        write_or_part(w, cat);
        w.text(")");
    } else {
        w.text("(AND");
        w.items(cat->plus, 0, cat->nb_plus);
        // One NOT per term, so a single "--" term is enough to exclude: "+a" with "--b" gives
        // (AND,"a",(NOT,"b")).
        for (uint32_t i = 0; i < cat->nb_minus_minus; i++) {
            w.text(",(NOT");
            w.items(cat->minus_minus, i, i + 1);
            w.text(")");
        }
        if (cat->nb_minus > 0) {
            w.text(",(NOT");
            // "-" terms exclude only together: 3 of them with a divisor of 2 give 1.5, so
            // (NOT,(MIN_2,...)) takes effect from two of them on.
            w.min(min_count(cat->nb_minus / usable_divisor(cat->divisor)));
            w.items(cat->minus, 0, cat->nb_minus);
            w.text("))");
        }
        // Skipped without such terms, as an empty OR would otherwise become a further condition of
        // the AND.
        if (cat->nb_std + cat->nb_star + cat->nb_star_star > 0) {
            w.text(",(OR");
            write_or_part(w, cat);
            w.text(")");
        }
        w.text(")");
    }
    if (!w.ok())
        return -1;
    // 0 marks a rule made of plus and minus terms alone, or of no terms; the text in out is
    // complete all the same.
    return cat->raw || cat->nb_std + cat->nb_star + cat->nb_star_star > 0 ? 1 : 0;
}

int get_std_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat)
{
    return get_entry(out, index, cat->std, cat->nb_std);
}
int get_plus_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat)
{
    return get_entry(out, index, cat->plus, cat->nb_plus);
}
int get_minus_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat)
{
    return get_entry(out, index, cat->minus, cat->nb_minus);
}
// Entries come back without their mark: the line "--cat" is read here as "cat".
int get_minus_minus_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat)
{
    return get_entry(out, index, cat->minus_minus, cat->nb_minus_minus);
}
int get_star_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat)
{
    return get_entry(out, index, cat->star, cat->nb_star);
}
// As with the other lists, the index follows the order in which lines were added, because each new
// entry goes in at the current count.
int get_star_star_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat)
{
    return get_entry(out, index, cat->star_star, cat->nb_star_star);
}
