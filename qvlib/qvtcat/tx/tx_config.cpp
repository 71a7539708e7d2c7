// Pattern-data configuration lines: every line is tested against the keys in one fixed order
// and the first key it begins with decides; values are taken as they stand.
#include "qvtcat/tx/tx_config.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "qvstd/line_reader.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tx/tx_data.h"

namespace {

// Numbers as atol reads them: leading blanks, a sign, then digits; none gives 0. Values
// that do not fit saturate instead of wrapping.
long long number_tx_config(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        i++;
    bool negative = false;
    // Only one sign is taken, and reading stops at the first byte that is not a digit: "12abc"
    // gives 12, "+-5" gives 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // The bound leaves room for one more digit, so value * 10 + 9 cannot overflow. Once value has
    // reached it, later digits are passed over: "12345678901234567890" stops at
    // 123456789012345678, still far outside the 32-bit ranges the callers test for.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        if (value < LLONG_MAX / 100)
            value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// Counts and levels as unsigned fields: negative values give 0, huge ones saturate.
uint32_t count_tx_config(std::string_view text)
{
    // Both tests run on the 64-bit value, before the cast could cut it: "-5" gives 0 and
    // "5000000000" gives 4294967295.
    const long long v = number_tx_config(text);
    return v < 0 ? 0 : (v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v));
}

// The signed counterpart, for fields that may be negative: "-7" stays -7, and "3000000000" becomes
// 2147483647.
int32_t int_tx_config(std::string_view text)
{
    const long long v = number_tx_config(text);
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

// The value after key when line begins with it (a prefix test).
bool key_tx_config(std::string_view line, std::string_view key, std::string_view *value)
{
    // substr stops at the end of the line, so a line shorter than the key compares unequal instead
    // of being read past its end. On a mismatch *value is left as it was; on a match it is a view
    // into the line, not a copy.
    if (line.substr(0, key.size()) != key)
        return false;
    *value = line.substr(key.size());
    return true;
}

// Accepts the long or the short spelling of a key, the long one first; *value is set by whichever
// matches.
bool keys_tx_config(std::string_view line, std::string_view key, std::string_view short_key, std::string_view *value)
{
    return key_tx_config(line, key, value) || key_tx_config(line, short_key, value);
}

// Carries the state that one line leaves for the next: a block line opens a pattern, and the block
// keys after it apply to that pattern until another block line comes. current points into
// config->patterns, which is possible because map nodes stay in place when other patterns are
// added. current_number has a meaning only while current is not null.
struct reader_tx_config {
    tx_config *config;
    tx_config_pattern *current = nullptr;   // the open block, or none
    uint32_t current_number = 0;

    // Steps without a block carry pattern 0, which is also a real pattern number, so kind has to
    // be looked at before pattern is used.
    void step(tx_config_load kind, std::string_view path, uint32_t pattern = 0)
    {
        config->steps.push_back({kind, std::string(path), pattern});
    }

    // "PATTERN_<n>=<type>": the block of pattern n becomes the current one. Without "=" no
    // block is open; numbers that no pattern id can carry open none either.
    void block(std::string_view rest)
    {
        // The old block is closed before anything is tested, so after a malformed block line the
        // following LEVEL= or NAME= lines are dropped instead of changing the previous pattern.
        current = nullptr;
        const size_t equal = rest.find('=');
        if (equal == std::string_view::npos)
            return;
        const std::string_view word = rest.substr(equal + 1);
        const int32_t type = pattern_type_of_word_tx_config(word.data(), word.size());
        // For "PATTERN_3=REGEX" rest is "3=REGEX", which gives type TX_PATTERN_REGEX and number 3.
        // The count is per line and is taken before the number is checked, so repeated blocks and
        // blocks with a refused number are counted too.
        if (type == TX_PATTERN_CLASSIFIER || type == TX_PATTERN_ICLASSIFIER || type == TX_PATTERN_REGEX ||
            type == TX_PATTERN_IREGEX)
            config->type_blocks[type]++;
        const long long number = number_tx_config(rest.substr(0, equal));
        if (number < 0 || number >= static_cast<long long>(QV_NONE))
            return;
        current_number = static_cast<uint32_t>(number);
        // A number seen before finds its existing record: the type is replaced, while name, text,
        // level and the other fields keep their earlier values until a line sets them again.
        current = &config->patterns[current_number];
        current->type = type;
    }

    void text(std::string_view value)
    {
        // The type decides whether a text file makes sense here; for other types the line is
        // dropped without a trace. The block line must therefore come before its TEXT= line.
        const int32_t t = current->type;
        if (t != TX_PATTERN_GRAMMAR && t != TX_PATTERN_CLASSIFIER && t != TX_PATTERN_ICLASSIFIER &&
            t != TX_PATTERN_REGEX && t != TX_PATTERN_IREGEX)
            return;
        // The pattern keeps only its last text, but config->texts gains an entry for each line, so
        // a word or expression file named earlier in the same block stays listed. Grammars are
        // left out of that list and are reached only through the pattern.
        current->has_text = true;
        current->text.assign(value);
        if (t != TX_PATTERN_GRAMMAR)
            config->texts.emplace_back(current->text, current_number);
    }

    // The block lines (LEVEL= to ROOT=): true when line was one, whether a block is open or not.
    bool pattern_line(std::string_view line)
    {
        // Each key is recognised first and the open block is tested inside the branch. A block key
        // without a block is thus consumed here and does not go on to the keys that line() tries
        // afterwards.
        std::string_view v;
        if (key_tx_config(line, "LEVEL=", &v)) {
            if (current != nullptr)
                current->level = count_tx_config(v);
        } else if (keys_tx_config(line, "PRIORITY=", "PR=", &v)) {
            if (current != nullptr) {
                current->priority = int_tx_config(v);
                config->has_priorities = true;
            }
        } else if (keys_tx_config(line, "MATCHER=", "MC=", &v)) {
            // The step is tied to the open block's number, and a matcher path under a block of
            // another type is ignored. NORMALIZER= below follows the same rule.
            if (current != nullptr && current->type == TX_PATTERN_MATCHER)
                step(tx_config_load::matcher, v, current_number);
        } else if (key_tx_config(line, "NORMALIZER=", &v)) {
            if (current != nullptr && current->type == TX_PATTERN_NORMALIZER)
                step(tx_config_load::normalizer, v, current_number);
        } else if (keys_tx_config(line, "TEXT=", "TT=", &v)) {
            if (current != nullptr)
                text(v);
        } else if (key_tx_config(line, "NAME=", &v)) {
            if (current != nullptr) {
                // A second NAME= in one block moves the offsets to the new name; the bytes of the
                // first stay in the buffer, since other patterns' offsets count from its start.
                add_name_tx_config(config, std::string(v), &current->full_name_offset, &current->name_offset);
                current->has_name = true;
            }
        } else if (key_tx_config(line, "ROOT=", &v)) {
            if (current != nullptr) {
                current->has_root = true;
                current->root.assign(v);
            }
        } else {
            return false;
        }
        return true;
    }

    void line(std::string_view line)
    {
        // Only a "#" in the very first column makes a comment; after a blank it is an ordinary
        // line that is matched against the keys.
        if (!line.empty() && line[0] == '#')
            return;
        std::string_view v;
        tx_config *c = config;
        // These two take effect and let the line go on to the keys after them, none of
        // which can match it.
        if (key_tx_config(line, "PARAGRAPH_FPAT=", &v))
            c->paragraph_fpat.assign(v);
        // This key has no "=", so whatever follows it on the line is ignored.
        if (key_tx_config(line, "INDIVIDUAL_ANCHORS", &v))
            c->individual_anchors = 1;
        if (key_tx_config(line, "TAGGER=", &v)) {
            step(tx_config_load::tagger, v);
        } else if (key_tx_config(line, "LEXSYNTAX=", &v)) {
            step(tx_config_load::lex_syntax, v);
        } else if (key_tx_config(line, "CASE_SEMANTIC=", &v)) {
            // Each such line adds its own load step, while the remembered path is overwritten.
            // With two lines both loads are asked for, and the path is that of the second. The
            // other keys that keep both a step and a path work alike.
            step(tx_config_load::case_semantic, v);
            c->case_semantic_path.assign(v);
            c->has_case_semantic = true;
        } else if (key_tx_config(line, "CASE_MAPPING=", &v)) {
            step(tx_config_load::case_mapping, v);
            c->case_mapping_path.assign(v);
            c->has_case_mapping = true;
        } else if (keys_tx_config(line, "NB_PATTERNS=", "NBP=", &v)) {
            c->nb_patterns = count_tx_config(v);
        } else if (keys_tx_config(line, "NB_LEVELS=", "NBL=", &v)) {
            c->nb_levels = count_tx_config(v);
        } else if (keys_tx_config(line, "NB_SEMANTIC_DICTIONARIES=", "NSD=", &v)) {
            // The count follows from the lines themselves.
        } else if (keys_tx_config(line, "SEMANTIC_DICTIONARY=", "SD=", &v)) {
            c->semantic_dictionaries.emplace_back(v);
        } else if (keys_tx_config(line, "PATTERN_", "P_", &v)) {
            block(v);
        } else if (pattern_line(line)) {
        } else if (line == "NO_ANALYSIS") {
        } else if (key_tx_config(line, "PRECOMPILED_DATA=", &v)) {
            c->precompiled_data.assign(v);
            c->has_precompiled = true;
        } else if (key_tx_config(line, "PRECOMPILED_PATTERNS=", &v)) {
            c->precompiled_patterns.assign(v);
        } else if (key_tx_config(line, "CHARACTER_MAP=", &v)) {
            step(tx_config_load::character_map, v);
        } else if (key_tx_config(line, "UTF8_TOKENIZER=", &v)) {
            step(tx_config_load::utf8_tokenizer, v);
        } else if (key_tx_config(line, "TOKENIZER=", &v)) {
            step(tx_config_load::tokenizer, v);
            c->tokenizer_path.assign(v);
            c->has_tokenizer = true;
        } else if (key_tx_config(line, "FULL_FPAT=", &v)) {
            c->full_fpat = int_tx_config(v);
        } else if (key_tx_config(line, "SENT_TOK=", &v)) {
            step(tx_config_load::sentence_tokenizer, v);
            c->sentence_tokenizer_path.assign(v);
            c->has_sentence_tokenizer = true;
        }
    }
};

}   // namespace

// The whole word must match, in upper case: "CL" is a classifier, but "cl" or "CL " with a
// trailing blank gives TX_PATTERN_NONE.
int32_t pattern_type_of_word_tx_config(const char *word, size_t length)
{
    static const struct {
        const char *word;
        int32_t type;
    } kWords[] = {
        {"MATCHER", TX_PATTERN_MATCHER},         {"MC", TX_PATTERN_MATCHER},
        {"GRAMMAR", TX_PATTERN_GRAMMAR},         {"GR", TX_PATTERN_GRAMMAR},
        {"CLASSIFIER", TX_PATTERN_CLASSIFIER},   {"CL", TX_PATTERN_CLASSIFIER},
        {"NORMALIZER", TX_PATTERN_NORMALIZER},   {"REGEX", TX_PATTERN_REGEX},
        {"REG", TX_PATTERN_REGEX},               {"ICLASSIFIER", TX_PATTERN_ICLASSIFIER},
        {"ICL", TX_PATTERN_ICLASSIFIER},         {"IREGEX", TX_PATTERN_IREGEX},
    };
    const std::string_view w(word, length);
    for (const auto &k : kWords)
        if (w == k.word)
            return k.type;
    return TX_PATTERN_NONE;
}

std::vector<std::string> split_precompiled_names_tx_config(const std::string &value)
{
    // For "a, b," the loop yields "a", "b" and "". After the last comma from equals value.size(),
    // which substr accepts and answers with an empty string; skipping blanks stops at the same
    // bound, so from never goes beyond it.
    std::vector<std::string> names;
    size_t from = 0;
    for (;;) {
        const size_t comma = value.find(',', from);
        names.push_back(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            return names;
        from = comma + 1;
        while (from < value.size() && value[from] == ' ')
            from++;
    }
}

void add_name_tx_config(tx_config *config, const std::string &name, uint32_t *full_offset, uint32_t *short_offset)
{
    // Offsets are handed out instead of pointers because the buffer may move as it grows. With 6
    // bytes already stored, "lib/date" gets full offset 6 and short offset 6 + 3 + 1 = 10. at must
    // be taken before the append, and a name ending in "/" gets a short offset that lands on its
    // NUL, an empty name.
    const size_t at = config->names.size();
    const size_t slash = name.rfind('/');
    *full_offset = static_cast<uint32_t>(at);
    *short_offset = static_cast<uint32_t>(slash == std::string::npos ? at : at + slash + 1);
    config->names += name;
    config->names.push_back('\0');
}

int read_tx_config(tx_config *config, FILE *file)
{
    // One reader serves the whole file, since the open block has to survive from line to line. The
    // lines are passed as views, and whatever is kept from them is copied into config.
    reader_tx_config reader{config};
    line_reader lines(file);
    try {
        while (lines.next())
            reader.line(std::string_view(lines.text(), lines.size()));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}
