// Parses of questions against dictionary entries, and sets of them.
#include "qvqa/syndic/syndic_parse.h"

#include <new>

#include "qvqa/syndic/syndic.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"

namespace {

// Stores a parse as parallel columns, each with a dictionary letter, the letters that realize it,
// optional texts for those, and two flags. Columns are written as numbers;
// expand_strings_syndic_parse spells them out on demand, and strings_made tells whether that
// spelling still matches. Clearing a parse or a set only resets its count, so storage is reused
// and anything past the count is stale. The getters check their indexes and answer with a neutral
// value when out of range.
bool valid_column(int32_t column, const syndic_parse *p)
{
    return p != nullptr && column >= 0 && column < p->nb_columns;
}

// Gives "?" for a negative or absent letter, and when the alphabet cannot spell it. The buffer
// belongs to the caller and is reused from call to call; the result is a separate string.
std::string spell(int32_t letter, const syndic *dic, d_string *buffer)
{
    if (dic == nullptr || dic->words == nullptr || letter < 0 || letter == SYNDIC_ABSENT)
        return "?";
    if (getDString_alph_o(dic->words, buffer, static_cast<uint32_t>(letter)) != 1)
        return "?";
    return get_buff_d_string(buffer);
}

}  // namespace

syndic_parse *init_syndic_parse()
{
    syndic_parse *p = new (std::nothrow) syndic_parse();
    if (p == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
    return p;
}

void rm_syndic_parse(syndic_parse *p, int32_t owner)
{
    if (p == nullptr || p->owner != owner)
        return;
    if (p->count > 1) {
        p->count--;
        return;
    }
    delete p;
}

void clear_syndic_parse(syndic_parse *p)
{
    // The column vectors keep their old contents; set_column_at_syndic_parse overwrites them as
    // columns come back into use.
    p->nb_columns = 0;
    p->strings_made = 0;
}

void set_column_at_syndic_parse(syndic_parse *p, int32_t column, int32_t letter, int32_t n, const int32_t *letters,
                                int emit, int noise)
{
    if (column < 0)
        return;
    // Columns may be set in any order. The five vectors are resized together and never shrink, so
    // their size can exceed nb_columns.
    if (column >= p->nb_columns) {
        size_t size = static_cast<size_t>(column) + 1;
        if (p->letters.size() < size) {
            p->letters.resize(size);
            p->realizations.resize(size);
            p->realization_texts.resize(size);
            p->emit.resize(size);
            p->noise.resize(size);
        }
        // Columns skipped over are reset, as they may hold data from before a clear. With 2
        // columns in use, setting column 5 makes 2, 3 and 4 absent and leaves 6 in use.
        for (int32_t c = p->nb_columns; c < column; c++) {
            p->letters[c] = SYNDIC_ABSENT;
            p->realizations[c].clear();
            p->realization_texts[c].clear();
            p->emit[c] = 0;
            p->noise[c] = 0;
        }
        p->nb_columns = column + 1;
    }
    p->letters[column] = letter;
    // A null pointer or a count of zero or less gives an empty list of realizations.
    p->realizations[column].assign(letters, letters + (letters != nullptr && n > 0 ? n : 0));
    // Old texts belonged to the old realizations. A caller must therefore set the column first and
    // its realization texts afterwards.
    p->realization_texts[column].clear();
    p->emit[column] = static_cast<uint8_t>(emit);
    p->noise[column] = static_cast<uint8_t>(noise);
    p->strings_made = 0;
}

void set_realization_text_at_syndic_parse(syndic_parse *p, int32_t column, int32_t k, const char *text)
{
    // A text can only be attached to a realization that already exists; anything else is ignored.
    if (!valid_column(column, p) || k < 0 || static_cast<size_t>(k) >= p->realizations[column].size() ||
        text == nullptr)
        return;
    std::vector<std::string> &texts = p->realization_texts[column];
    // The list of texts grows only as far as needed, so it may be shorter than the realizations
    // and readers must check its size.
    if (texts.size() <= static_cast<size_t>(k))
        texts.resize(static_cast<size_t>(k) + 1);
    texts[k] = text;
    p->strings_made = 0;
}

void cp_column_at_syndic_parse(syndic_parse *dst, int32_t column, int32_t letter, const syndic_parse *src,
                               int32_t source)
{
    if (!valid_column(source, src))
        return;
    const std::vector<int32_t> &r = src->realizations[source];
    set_column_at_syndic_parse(dst, column, letter, static_cast<int32_t>(r.size()), r.data(), src->emit[source],
                               src->noise[source]);
    // Has to follow the call above, which clears the texts of the target column. A negative column
    // was ignored there and must not be indexed here.
    if (column >= 0)
        dst->realization_texts[column] = src->realization_texts[source];
}

void cp_syndic_parse(syndic_parse *dst, const syndic_parse *src)
{
    // dst and src must be different parses, since this would otherwise empty the source before it
    // is copied.
    clear_syndic_parse(dst);
    for (int32_t c = 0; c < src->nb_columns; c++)
        cp_column_at_syndic_parse(dst, c, src->letters[c], src, c);
}

int expand_strings_syndic_parse(syndic_parse *p, const syndic *dic, syndic_engine *)
{
    // The spelling is kept until a column or a text changes; passing another dictionary does not
    // by itself cause a new one.
    if (p->strings_made)
        return 1;
    d_string *buffer = init_d_string(64);
    if (buffer == nullptr)
        return 0;
    p->words.assign(static_cast<size_t>(p->nb_columns), std::string());
    p->realization_strings.assign(static_cast<size_t>(p->nb_columns), {});
    for (int32_t c = 0; c < p->nb_columns; c++) {
        p->words[c] = spell(p->letters[c], dic, buffer);
        const std::vector<std::string> &texts = p->realization_texts[c];
        for (size_t k = 0; k < p->realizations[c].size(); k++) {
            const int32_t letter = p->realizations[c][k];
            // A stored text is used only for an absent letter. Letters 7 and SYNDIC_ABSENT with
            // texts "" and "foo" give the alphabet's spelling of 7, then "foo".
            if (letter == SYNDIC_ABSENT && k < texts.size() && !texts[k].empty())
                p->realization_strings[c].push_back(texts[k]);
            else
                p->realization_strings[c].push_back(spell(letter, dic, buffer));
        }
    }
    free_d_string(buffer);
    p->strings_made = 1;
    return 1;
}

int32_t get_word_at_syndic_parse(int32_t column, const syndic_parse *p)
{
    return valid_column(column, p) ? p->letters[column] : SYNDIC_ABSENT;
}

int32_t get_nb_realizations_at_syndic_parse(int32_t column, const syndic_parse *p)
{
    return valid_column(column, p) ? static_cast<int32_t>(p->realizations[column].size()) : 0;
}

int32_t get_realization_at_syndic_parse(int32_t column, int32_t k, const syndic_parse *p)
{
    if (!valid_column(column, p) || k < 0 || k >= get_nb_realizations_at_syndic_parse(column, p))
        return SYNDIC_ABSENT;
    return p->realizations[column][k];
}

int is_emit_at_syndic_parse(int32_t column, const syndic_parse *p)
{
    return valid_column(column, p) ? p->emit[column] : 0;
}

int is_noise_at_syndic_parse(int32_t column, const syndic_parse *p)
{
    return valid_column(column, p) ? p->noise[column] : 0;
}

void display_syndic_parse(FILE *file, syndic_parse *p, const syndic *dic, syndic_engine *engine)
{
    expand_strings_syndic_parse(p, dic, engine);
    std::fprintf(file, "SYNDIC_PARSE: %d WORDS.\n", p->nb_columns);
    for (int32_t c = 0; c < p->nb_columns; c++) {
        std::fprintf(file, "%s(", p->words[c].c_str());
        for (size_t k = 0; k < p->realization_strings[c].size(); k++)
            std::fprintf(file, "%s%s", k > 0 ? " " : "", p->realization_strings[c][k].c_str());
        std::fputs(",", file);
        std::fputs(p->emit[c] ? "1," : "0,", file);
        // The last figure is 1 for a column that is not noise, so an emitted ordinary word ends in
        // 1,1 and an emitted noise word in 1,0.
        std::fputs(p->noise[c] ? "0) " : "1) ", file);
    }
    std::fputs("\n", file);
}

syndic_parse_set *init_syndic_parse_set()
{
    syndic_parse_set *s = new (std::nothrow) syndic_parse_set();
    if (s == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
    return s;
}

void rm_syndic_parse_set(syndic_parse_set *s, int32_t owner)
{
    if (s == nullptr || s->owner != owner)
        return;
    // Only a count above 1 is lowered; at 0 or 1 the set is deleted.
    if (s->count > 1) {
        s->count--;
        return;
    }
    delete s;
}

void clear_syndic_parse_set(syndic_parse_set *s)
{
    // The parses stay allocated for the next round, and max_parses keeps its value.
    s->nb_parses = 0;
}

void add_parse_set(syndic_parse_set *s, const syndic_parse *p, const syndic *, syndic_engine *)
{
    // A parse is allocated only when each existing one is in use: after 3 additions and a clear,
    // the next 3 reuse the old ones and the fourth allocates.
    if (s->nb_parses == static_cast<int32_t>(s->parses.size())) {
        syndic_parse *fresh = new (std::nothrow) syndic_parse();
        if (fresh == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Out of memory.");
            return;
        }
        s->parses.emplace_back(fresh);
    }
    cp_syndic_parse(s->parses[s->nb_parses].get(), p);
    s->nb_parses++;
    // Remembers the largest number of parses held at once, across clears.
    if (s->nb_parses > s->max_parses)
        s->max_parses = s->nb_parses;
}

const syndic_parse *get_at_syndic_parse_set(syndic_parse *out, int32_t k, const syndic_parse_set *s)
{
    if (s == nullptr || k < 0 || k >= s->nb_parses)
        return nullptr;
    if (out != nullptr)
        cp_syndic_parse(out, s->parses[k].get());
    // The set keeps ownership. The pointer survives the set's growth, but after a clear the next
    // additions overwrite the parse behind it; pass out to get a copy that lasts.
    return s->parses[k].get();
}
