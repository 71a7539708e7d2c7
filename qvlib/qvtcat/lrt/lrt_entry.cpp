// One result-file entry: its typed parts, the tagged line it renders to and the reader of
// such a line. Text fields escape ":" and "\" only; positions are "[start-end]".
#include <charconv>
#include <new>

#include "qvtcat/lrt/lrt.h"
#include "qvtcat/lrt/lrt_line.h"

namespace {

// Parsing and rendering must agree on these tags: parse_lrt_file_entry_view tests the text after
// the file name against them, while get_raw_lrt_file_entry spells the same words out in its own
// literals, so a change here needs the same change there. The closing ":" is part of the tag, so
// "a:CONCEPT" with nothing behind it is no concept entry.
constexpr std::string_view kConcept = "CONCEPT:";
constexpr std::string_view kCategory = "CATEGORY:";
constexpr std::string_view kFact = "FACT:";
constexpr std::string_view kSentiment = "SENTIMENT_ANALYSIS:";
// Has no closing ":" because it is compared with the whole rest of the line: "a:FILE" is a file
// entry, "a:FILE:" and "a:FILES" are not.
constexpr std::string_view kFile = "FILE";

// Reads a text field from pos up to the next unescaped ":" (not consumed) or the end, into
// out (emptied first; its capacity is reused from entry to entry).
void read_field_into(std::string_view line, size_t &pos, std::string &out)
{
    out.clear();
    while (pos < line.size() && line[pos] != ':') {
        // Undoes exactly what append_escaped adds. A backslash counts as an escape only before ":"
        // or "\", so "a\:b" reads as "a:b", while "a\nb" with a literal backslash keeps all four
        // characters.
        if (line[pos] == '\\' && pos + 1 < line.size() && (line[pos + 1] == ':' || line[pos + 1] == '\\')) {
            out.push_back(line[pos + 1]);
            pos += 2;
            continue;
        }
        out.push_back(line[pos++]);   // a lone "\" stands for itself
    }
}

std::string read_field(std::string_view line, size_t &pos)
{
    std::string out;
    read_field_into(line, pos, out);
    return out;
}

void skip_colon(std::string_view line, size_t &pos)
{
    // A missing ":" is accepted, so a line that ends early yields empty fields instead of a
    // failure.
    if (pos < line.size() && line[pos] == ':')
        pos++;
}

bool read_number(std::string_view line, size_t &pos, uint32_t &value)
{
    const char *first = line.data() + pos, *last = line.data() + line.size();
    auto [end, ec] = std::from_chars(first, last, value);
    // A number past 32 bits fails here as well as a missing one. pos moves only on success, and no
    // sign or blank is accepted before the digits.
    if (ec != std::errc() || end == first)
        return false;
    pos += static_cast<size_t>(end - first);
    return true;
}

// "[start-end]" at pos: consumed when whole, else nothing is and both stay QV_NONE.
void read_positions(std::string_view line, size_t &pos, uint32_t &start, uint32_t &end)
{
    start = end = QV_NONE;
    // Works on a copy of pos, so that a bracket that turns out malformed, such as "[12-x]", leaves
    // the caller at the "[" to read it as ordinary text.
    size_t p = pos;
    uint32_t s = 0, e = 0;
    if (p >= line.size() || line[p] != '[')
        return;
    p++;
    if (!read_number(line, p, s) || p >= line.size() || line[p] != '-')
        return;
    p++;
    if (!read_number(line, p, e) || p >= line.size() || line[p] != ']')
        return;
    start = s;
    end = e;
    pos = p + 1;
}

// Matches (or, with slots, concept and text) until the end of the line.
void read_matches(lrt_file_entry *entry, std::string_view line, size_t pos, bool slots)
{
    // Each pass consumes at least one character, either field text or the ":" that ends an empty
    // field, so the loop ends on any input. Positions are optional: in "x:y:[3-5]" the first match
    // is "x" with QV_NONE for both offsets, because "y" does not begin a span, and the second is
    // "y" with 3 and 5.
    while (pos < line.size()) {
        lrt_match m;
        if (slots) {
            m.slot_concept = read_field(line, pos);
            skip_colon(line, pos);
        }
        m.text = read_field(line, pos);
        skip_colon(line, pos);
        read_positions(line, pos, m.start, m.end);
        // Steps over the ":" between two matches; left in place, it would read as an extra match
        // with an empty text.
        skip_colon(line, pos);
        entry->matches.push_back(std::move(m));
    }
}

// A line break inside a text would split the entry in two lines of the file: it is written
// as a space, the one change a text undergoes.
void append_escaped(std::string &out, std::string_view text)
{
    for (char c : text) {
        // The backslash is escaped too, since a text ending in "\" would otherwise turn the
        // separator after it into part of the text: "a\" is written "a\\" and then ":".
        if (c == ':' || c == '\\')
            out.push_back('\\');
        out.push_back(c == '\n' ? ' ' : c);
    }
}

void append_positions(std::string &out, uint32_t start, uint32_t end)
{
    // Ten digits are the most a 32-bit number needs. A QV_NONE offset is written as its plain
    // decimal value, which read_number takes back to the same value, so an unknown position
    // survives writing and reading.
    char buffer[32];
    auto r1 = std::to_chars(buffer, buffer + sizeof buffer, start);
    out += ":[";
    // Has to come before the second conversion, which reuses the same buffer.
    out.append(buffer, r1.ptr);
    auto r2 = std::to_chars(buffer, buffer + sizeof buffer, end);
    out.push_back('-');
    out.append(buffer, r2.ptr);
    out.push_back(']');
}

// A std::string must not be built from a null pointer; through this, null from a caller becomes
// the empty text.
const char *text_or_empty(const char *text) { return text != nullptr ? text : ""; }

const lrt_match *match_of(const lrt_file_entry *entry, int32_t type, uint32_t i)
{
    // The type test keeps the accessor families apart, as category, fact and sentiment entries
    // share one matches vector: asking a fact entry for category match 0 gives null, not its first
    // slot.
    if (entry == nullptr || entry->type != type || i >= entry->matches.size())
        return nullptr;
    return &entry->matches[i];
}

void add_match(lrt_file_entry *entry, int32_t type, const char *slot_concept, const char *text, uint32_t start,
               uint32_t end)
{
    if (entry == nullptr || entry->type != type)
        return;
    // Both texts are copied into the new match before the vector may grow, so they may point into
    // a match of the same entry.
    entry->matches.push_back({text_or_empty(slot_concept), text_or_empty(text), start, end});
}

} // namespace

std::string_view strip_line_end_lrt(std::string_view line)
{
    // Takes off every trailing "\r" and "\n", so "\n" and "\r\n" files give the same entries. The
    // result still points into the caller's text.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// Uses the same field reader as the full parse, so the name used for grouping equals the filename
// an entry parsed from that line gets.
std::string filename_of_line_lrt(std::string_view line)
{
    size_t pos = 0;
    return read_field(line, pos);
}

// Finds where the name ends without building a string. When escaped comes back false, the first
// bytes of the line are the name as they stand; when true, the caller has to unescape them, as
// loading does through filename_of_line_lrt. For "a\:b:FILE" the result is 4 with escaped true.
size_t filename_end_lrt(std::string_view line, bool &escaped)
{
    escaped = false;
    size_t pos = 0;
    while (pos < line.size() && line[pos] != ':') {
        if (line[pos] == '\\') {
            escaped = true;
            // Steps over the backslash, and the increment below over the character it precedes, so
            // an escaped ":" does not end the name.
            pos++;
        }
        pos++;
    }
    // A backslash at the very end carries pos one past the line, so the result is cut back to its
    // length.
    return pos < line.size() ? pos : line.size();
}

lrt_file_entry *init_lrt_file_entry()
{
    // Gives null when memory runs out instead of throwing; the caller owns the entry and returns
    // it through free_lrt_file_entry.
    return new (std::nothrow) lrt_file_entry();
}

void free_lrt_file_entry(lrt_file_entry *entry)
{
    delete entry;
}

// Resets what depends on the type, leaving type, filename and the rendered line alone. Name is
// shared by concepts, categories and fact predicates, so it must not carry over from one type to
// another.
static void drop_parts(lrt_file_entry *entry)
{
    entry->name.clear();
    entry->concept_text.clear();
    entry->concept_start = entry->concept_end = QV_NONE;
    entry->score = 0.0;
    entry->matches.clear();
}

void clear_lrt_file_entry(lrt_file_entry *entry)
{
    if (entry == nullptr)
        return;
    drop_parts(entry);
    entry->type = LRT_NONE;
    entry->filename.clear();
    entry->line.clear();
}

// Must come before the parts are set: it empties them even when the type stays the same, and the
// setters below ignore an entry of another type. The file name is kept.
void set_type_lrt_file_entry(lrt_file_entry *entry, int32_t type)
{
    if (entry == nullptr)
        return;
    drop_parts(entry);
    entry->type = type;
}

int32_t get_type_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr ? entry->type : LRT_NONE;
}

void set_filename_lrt_file_entry(lrt_file_entry *entry, const char *name)
{
    if (entry != nullptr)
        entry->filename = text_or_empty(name);
}

// The pointer is borrowed from the entry and lasts until the name is changed or the entry is
// cleared, parsed into or freed. Null means no entry; an entry without a name gives "".
const char *get_filename_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr ? entry->filename.c_str() : nullptr;
}

// Reads the file name, then picks the entry's form by the tag after it. A line with no known tag
// gives 0 but leaves the file name filled in and the type at LRT_NONE. The line must not point
// into the entry's own strings, as they are emptied before it is read.
int parse_lrt_file_entry_view(lrt_file_entry *entry, std::string_view line)
{
    if (entry == nullptr)
        return 0;
    clear_lrt_file_entry(entry);
    line = strip_line_end_lrt(line);
    size_t pos = 0;
    read_field_into(line, pos, entry->filename);
    skip_colon(line, pos);
    std::string_view rest = line.substr(pos);
    if (rest.starts_with(kConcept)) {
        // Set before the fields are read, because setting the type empties them.
        set_type_lrt_file_entry(entry, LRT_CONCEPT);
        pos += kConcept.size();
        read_field_into(line, pos, entry->name);
        skip_colon(line, pos);
        read_field_into(line, pos, entry->concept_text);
        skip_colon(line, pos);
        // Whatever follows the positions is ignored, as a concept entry holds a single match.
        read_positions(line, pos, entry->concept_start, entry->concept_end);
    } else if (rest.starts_with(kCategory)) {
        set_type_lrt_file_entry(entry, LRT_CATEGORY);
        pos += kCategory.size();
        read_field_into(line, pos, entry->name);
        skip_colon(line, pos);
        read_matches(entry, line, pos, false);
    } else if (rest.starts_with(kFact)) {
        set_type_lrt_file_entry(entry, LRT_FACT);
        pos += kFact.size();
        read_field_into(line, pos, entry->name);
        skip_colon(line, pos);
        read_matches(entry, line, pos, true);
    } else if (rest.starts_with(kSentiment)) {
        set_type_lrt_file_entry(entry, LRT_SENTIMENT_ANALYSIS);
        pos += kSentiment.size();
        // The score runs to the next ":"; what does not read as a number gives 0.0.
        size_t score_end = line.find(':', pos);
        if (score_end == std::string_view::npos)
            score_end = line.size();
        // Stays 0.0 when no number is read or it is out of range. Reading stops at the first
        // character that does not fit, so "1.5x" gives 1.5.
        double score = 0.0;
        std::from_chars(line.data() + pos, line.data() + score_end, score);
        entry->score = score;
        pos = score_end;
        skip_colon(line, pos);
        read_matches(entry, line, pos, false);
    } else if (rest == kFile) {
        set_type_lrt_file_entry(entry, LRT_FILE);
    } else {
        return 0;
    }
    return 1;
}

int parse_lrt_file_entry(lrt_file_entry *entry, const char *line)
{
    return parse_lrt_file_entry_view(entry, line != nullptr ? std::string_view(line) : std::string_view());
}

// Renders the entry into its own line buffer, so the pointer lasts until the next rendering, clear
// or parse. add_entry_lrt_file relies on this call to fill entry->line and on null to refuse an
// entry without a usable type.
const char *get_raw_lrt_file_entry(lrt_file_entry *entry)
{
    if (entry == nullptr || entry->type < LRT_CONCEPT || entry->type > LRT_FILE)
        return nullptr;
    std::string &out = entry->line;
    out.clear();
    append_escaped(out, entry->filename);
    switch (entry->type) {
    case LRT_CONCEPT:
        out += ":CONCEPT:";
        append_escaped(out, entry->name);
        out.push_back(':');
        append_escaped(out, entry->concept_text);
        append_positions(out, entry->concept_start, entry->concept_end);
        break;
    case LRT_CATEGORY:
    case LRT_SENTIMENT_ANALYSIS:
        if (entry->type == LRT_CATEGORY) {
            out += ":CATEGORY:";
            append_escaped(out, entry->name);
        } else {
            char buffer[400];   // "%f" of the largest double fits
            out += ":SENTIMENT_ANALYSIS:";
            // Always writes "." as the decimal point, whatever the locale, which is what the
            // parser expects. Six decimals are kept, so a score of 0.1234567 is written 0.123457
            // and reads back as that.
            auto r = std::to_chars(buffer, buffer + sizeof buffer, entry->score, std::chars_format::fixed, 6);
            out.append(buffer, r.ptr);
        }
        for (const lrt_match &m : entry->matches) {
            out.push_back(':');
            append_escaped(out, m.text);
            append_positions(out, m.start, m.end);
        }
        break;
    case LRT_FACT:
        out += ":FACT:";
        append_escaped(out, entry->name);
        for (const lrt_match &m : entry->matches) {
            // Each slot adds concept, text and positions, the order read_matches takes with slots
            // on: a slot "City", "Rome", 4, 7 gives ":City:Rome:[4-7]".
            out.push_back(':');
            append_escaped(out, m.slot_concept);
            out.push_back(':');
            append_escaped(out, m.text);
            append_positions(out, m.start, m.end);
        }
        break;
    // Only LRT_FILE is meant to arrive here, given the range test at the top; a type added within
    // that range needs its own case or it is written as a file entry.
    default:
        out += ":FILE";
        break;
    }
    return out.c_str();
}

// Concept entries.
const char *get_concept_lrt_file_entry(const lrt_file_entry *entry)
{
    // Null says the entry is missing or of another type, an empty string that the concept has no
    // name; the text getters of the other types keep the same distinction.
    return entry != nullptr && entry->type == LRT_CONCEPT ? entry->name.c_str() : nullptr;
}

void set_concept_lrt_file_entry(lrt_file_entry *entry, const char *name)
{
    if (entry != nullptr && entry->type == LRT_CONCEPT)
        entry->name = text_or_empty(name);
}

const char *get_concept_match_text_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr && entry->type == LRT_CONCEPT ? entry->concept_text.c_str() : nullptr;
}

void set_concept_match_text_lrt_file_entry(lrt_file_entry *entry, const char *text)
{
    if (entry != nullptr && entry->type == LRT_CONCEPT)
        entry->concept_text = text_or_empty(text);
}

uint32_t get_concept_start_position_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr && entry->type == LRT_CONCEPT ? entry->concept_start : QV_NONE;
}

void set_concept_start_position_lrt_file_entry(lrt_file_entry *entry, uint32_t position)
{
    // On an entry of another type the call does nothing and reports nothing. Start and end are
    // stored as given, without a check of their order.
    if (entry != nullptr && entry->type == LRT_CONCEPT)
        entry->concept_start = position;
}

uint32_t get_concept_end_position_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr && entry->type == LRT_CONCEPT ? entry->concept_end : QV_NONE;
}

void set_concept_end_position_lrt_file_entry(lrt_file_entry *entry, uint32_t position)
{
    if (entry != nullptr && entry->type == LRT_CONCEPT)
        entry->concept_end = position;
}

// Category entries.
const char *get_category_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr && entry->type == LRT_CATEGORY ? entry->name.c_str() : nullptr;
}

void set_category_lrt_file_entry(lrt_file_entry *entry, const char *category)
{
    if (entry != nullptr && entry->type == LRT_CATEGORY)
        entry->name = text_or_empty(category);
}

uint32_t get_category_number_of_matches_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr && entry->type == LRT_CATEGORY ? static_cast<uint32_t>(entry->matches.size()) : 0;
}

void add_category_match_lrt_file_entry(lrt_file_entry *entry, const char *text, uint32_t start, uint32_t end)
{
    // Categories have no slot concept; the null is stored as an empty string and the CATEGORY form
    // does not write it.
    add_match(entry, LRT_CATEGORY, nullptr, text, start, end);
}

const char *get_category_match_text_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_CATEGORY, i);
    // Borrowed from the match: adding another match may move the vector's elements, so the pointer
    // must not be kept across an add.
    return m != nullptr ? m->text.c_str() : nullptr;
}

uint32_t get_category_start_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_CATEGORY, i);
    // QV_NONE stands both for a match that does not exist and for one whose positions were not
    // read; the number of matches tells the two apart.
    return m != nullptr ? m->start : QV_NONE;
}

uint32_t get_category_end_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_CATEGORY, i);
    return m != nullptr ? m->end : QV_NONE;
}

// Fact entries.
const char *get_fact_predicate_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr && entry->type == LRT_FACT ? entry->name.c_str() : nullptr;
}

void set_fact_predicate_lrt_file_entry(lrt_file_entry *entry, const char *predicate)
{
    if (entry != nullptr && entry->type == LRT_FACT)
        entry->name = text_or_empty(predicate);
}

uint32_t get_fact_number_of_slots_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr && entry->type == LRT_FACT ? static_cast<uint32_t>(entry->matches.size()) : 0;
}

// Slots keep the order in which they are added, which is also their order in the rendered line and
// their index in the getters.
void add_fact_slot_lrt_file_entry(lrt_file_entry *entry, const char *slot_concept, const char *text, uint32_t start,
                                  uint32_t end)
{
    add_match(entry, LRT_FACT, slot_concept, text, start, end);
}

const char *get_fact_concept_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_FACT, i);
    return m != nullptr ? m->slot_concept.c_str() : nullptr;
}

const char *get_fact_match_text_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_FACT, i);
    return m != nullptr ? m->text.c_str() : nullptr;
}

uint32_t get_fact_start_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_FACT, i);
    return m != nullptr ? m->start : QV_NONE;
}

uint32_t get_fact_end_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_FACT, i);
    return m != nullptr ? m->end : QV_NONE;
}

// Sentiment entries.
double get_sentiment_analysis_score_lrt_file_entry(const lrt_file_entry *entry)
{
    // 0.0 is also a valid score, so only the entry's type tells a neutral sentiment from an entry
    // of another kind.
    return entry != nullptr && entry->type == LRT_SENTIMENT_ANALYSIS ? entry->score : 0.0;
}

void set_sentiment_analysis_score_lrt_file_entry(lrt_file_entry *entry, double score)
{
    if (entry != nullptr && entry->type == LRT_SENTIMENT_ANALYSIS)
        entry->score = score;
}

uint32_t get_sentiment_analysis_number_of_matches_lrt_file_entry(const lrt_file_entry *entry)
{
    return entry != nullptr && entry->type == LRT_SENTIMENT_ANALYSIS ? static_cast<uint32_t>(entry->matches.size())
                                                                     : 0;
}

void add_sentiment_analysis_match_lrt_file_entry(lrt_file_entry *entry, const char *text, uint32_t start,
                                                 uint32_t end)
{
    add_match(entry, LRT_SENTIMENT_ANALYSIS, nullptr, text, start, end);
}

const char *get_sentiment_analysis_match_text_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_SENTIMENT_ANALYSIS, i);
    return m != nullptr ? m->text.c_str() : nullptr;
}

uint32_t get_sentiment_analysis_start_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_SENTIMENT_ANALYSIS, i);
    return m != nullptr ? m->start : QV_NONE;
}

uint32_t get_sentiment_analysis_end_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i)
{
    const lrt_match *m = match_of(entry, LRT_SENTIMENT_ANALYSIS, i);
    return m != nullptr ? m->end : QV_NONE;
}
