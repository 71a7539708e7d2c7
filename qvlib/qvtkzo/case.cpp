// Case semantics: life cycle, the text form, look-ups, case variants and the listing; and
// the standard Latin-1 case tables. The binary record and the memory image live in
// case_io.cpp.
#include "qvtkzo/case.h"

#include <array>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/accent_char.h"

static const char unable_to_open_text[] = "Unable to open %s.";

// ---------------------------------------------------------------- life cycle

case_semantic *init_case_semantic()
{
    auto *cs = static_cast<case_semantic *>(qv_alloc0(sizeof(case_semantic)));
    if (cs == nullptr)
        return nullptr;
    cs->tags = static_cast<char **>(qv_alloc0(CASE_STR_CLASSES * sizeof(char *)));
    cs->codes = static_cast<int32_t *>(qv_alloc(CASE_STR_CLASSES * sizeof(int32_t)));
    if (cs->tags == nullptr || cs->codes == nullptr) {
        qv_free(cs->tags);
        qv_free(cs->codes);
        qv_free(cs);
        return nullptr;
    }
    for (int c = 0; c < CASE_STR_CLASSES; c++)
        cs->codes[c] = CASE_SEMANTIC_NO_CODE;
    return cs;
}

void rm_case_semantic(case_semantic *cs, int32_t owner)
{
    if (cs == nullptr)
        return;
    if (cs->count > 1) {
        if (owner == cs->owner)
            cs->count--;
        return;
    }
    rm_accentuated_char(cs->table, 0);
    if (cs->owner != CASE_SEMANTIC_MAPPED_OWNER) {
        qv_free(cs->other_index);
        qv_free(cs->other_data);
        qv_free(cs->first_index);
        qv_free(cs->first_data);
        for (int c = 0; cs->tags != nullptr && c < CASE_STR_CLASSES; c++)
            qv_free(cs->tags[c]);
        qv_free(cs->codes);
    } else if (cs->region != nullptr) {
        return;   // the tag block and the header go with the region
    }
    qv_free(cs->tags);
    qv_free(cs);
}

// ---------------------------------------------------------------- text form

namespace {

// A growable list of class numbers on the system allocator.
struct class_list {
    int32_t *values = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;
    bool set = false;   // a rule line gave it

    bool push(int32_t value)
    {
        if (size == capacity) {
            const uint32_t grown = capacity == 0 ? 16 : 2 * capacity;
            auto *more = static_cast<int32_t *>(qv_realloc(values, uint64_t{grown} * 4));
            if (more == nullptr)
                return false;
            values = more;
            capacity = grown;
        }
        values[size++] = value;
        return true;
    }
    void clear() { size = 0; }
};

struct keyword {
    const char *text;
    int32_t value;
};
// Compared as prefixes in this order: START_UPPER before UPPER.
constexpr keyword kInputClasses[] = {{"START_UPPER", 1}, {"UPPER", 0}, {"LOWER", 2}, {"DIGIT", 3}};
constexpr keyword kListClasses[] = {{"START_UPPER", 1}, {"UPPER", 0}, {"LOWER", 2}, {"PN", 6}};
constexpr int INPUT_CLASSES = 4;

template <size_t N> const keyword *prefix_of(const char *text, const keyword (&words)[N])
{
    for (const keyword &word : words)
        if (strncmp(text, word.text, strlen(word.text)) == 0)
            return &word;
    return nullptr;
}

bool starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

const char *skip_blanks(const char *p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

struct rule_reader {
    class_list lists[2][INPUT_CLASSES];   // [first position][input class]
    const char *tags[INPUT_CLASSES] = {};
    int32_t input = 0;                    // the previous rule line's input class

    ~rule_reader()
    {
        for (auto &position : lists)
            for (class_list &list : position)
                qv_free(list.values);
    }

    // One rule line (NUL-terminated); false when memory ran out.
    bool take(const char *p)
    {
        int first = 0;
        if (starts_with(p, "FIRST_WORD")) {
            first = 1;
            p += strlen("FIRST_WORD");
        } else if (starts_with(p, "ANY_WORD")) {
            p += strlen("ANY_WORD");
        }
        p = skip_blanks(p);
        if (const keyword *word = prefix_of(p, kInputClasses); word != nullptr) {
            input = word->value;
            p += strlen(word->text);
            if (*p != '\0')
                p++;   // the separator, whatever it is
        }
        class_list &list = lists[first][input];
        list.clear();
        list.set = true;
        if (*p != ';' && *p != '\0') {
            if (const char *open = strchr(p, '['); open != nullptr) {
                p = open;
                if (!take_alternatives(list, &p))
                    return false;
            }
        }
        if (!list.push(CASE_STR_END_SEQUENCE))
            return false;
        if (tags[input] == nullptr) {
            const char *semicolon = strchr(p, ';');
            tags[input] = semicolon != nullptr && starts_with(skip_blanks(semicolon + 1), "PN") ? "PN" : "inc";
        }
        return true;
    }

    // "[name,name][name]..." from *p on; *p ends at the ";" or the end of the line.
    static bool take_alternatives(class_list &list, const char **at)
    {
        const char *p = *at;
        while (*p == '[') {
            p++;
            while (*p != '\0' && *p != ']') {
                if (const keyword *word = prefix_of(p, kListClasses); word != nullptr && !list.push(word->value))
                    return false;
                while (*p != '\0' && *p != ',' && *p != ']')
                    p++;
                if (*p == ',')
                    p++;
            }
            if (*p == ']')
                p++;
            if (!list.push(CASE_STR_END_SUBSEQUENCE))
                return false;
            while (*p != '\0' && *p != '[' && *p != ';')
                p++;
        }
        *at = p;
        return true;
    }

    // Packs one position's lists, 8 alone for a class no line named; false when memory ran out.
    bool pack(int first, int32_t **index, int32_t **data, uint32_t *size) const
    {
        uint64_t total = 0;
        for (int c = 0; c < CASE_STR_CLASSES; c++)
            total += c < INPUT_CLASSES && lists[first][c].set ? lists[first][c].size : 1;
        *index = static_cast<int32_t *>(qv_alloc(CASE_STR_CLASSES * 4));
        *data = static_cast<int32_t *>(qv_alloc(total * 4));
        if (*index == nullptr || *data == nullptr)
            return false;
        uint32_t at = 0;
        for (int c = 0; c < CASE_STR_CLASSES; c++) {
            (*index)[c] = static_cast<int32_t>(at);
            if (c < INPUT_CLASSES && lists[first][c].set) {
                memcpy(*data + at, lists[first][c].values, uint64_t{lists[first][c].size} * 4);
                at += lists[first][c].size;
            } else {
                (*data)[at++] = CASE_STR_END_SEQUENCE;
            }
        }
        *size = at;
        return true;
    }
};

constexpr const char *kCaseTypeNames[] = {"CASE_INVARIANT", "CASE_STANDARD", "CASE_LOWER_AMBIGUOUS"};

}  // namespace

case_semantic *read_from_txt_file_case_semantic(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    case_semantic *cs = init_case_semantic();
    d_string *line = init_d_string(256);
    rule_reader rules;
    bool ok = cs != nullptr && line != nullptr;
    if (ok) {
        if (!d_string_fgets(line, file))
            ok = feof(file) != 0;   // else a read error, or the line could not grow
        for (int32_t type = 0; ok && type < 3; type++)
            if (strcmp(line->buff, kCaseTypeNames[type]) == 0 && strlen(line->buff) == line->length)
                cs->case_type = type;
    }
    if (ok) {
        cs->table = read_from_alphabet_file(file);
        ok = cs->table != nullptr;
    }
    if (ok)
        cs->table->count++;
    while (ok) {
        if (!d_string_fgets(line, file)) {
            ok = feof(file) != 0;
            break;
        }
        pup_chop(line->buff);
        if (line->buff[0] == '\0' || line->buff[0] == '#')
            continue;
        ok = rules.take(line->buff);
    }
    ok = ok && rules.pack(0, &cs->other_index, &cs->other_data, &cs->other_size) &&
         rules.pack(1, &cs->first_index, &cs->first_data, &cs->first_size);
    for (int c = 0; ok && c < INPUT_CLASSES; c++)
        if (rules.tags[c] != nullptr) {
            const uint64_t bytes = strlen(rules.tags[c]) + 1;
            if ((cs->tags[c] = static_cast<char *>(qv_alloc(bytes))) != nullptr)
                memcpy(cs->tags[c], rules.tags[c], bytes);
            ok = cs->tags[c] != nullptr;
        }
    free_d_string(line);
    if (!ok) {
        rm_case_semantic(cs, 0);
        return nullptr;
    }
    return cs;
}

case_semantic *load_from_txt_file_case_semantic(const char *path)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open_text, path);
        return nullptr;
    }
    case_semantic *cs = read_from_txt_file_case_semantic(file);
    fclose(file);
    return cs;
}

int write_to_txt_file_case_semantic(FILE *file, const case_semantic *cs)
{
    if (QV_FAILED(file != nullptr && cs != nullptr))
        return 0;
    if (cs->case_type >= 0 && cs->case_type < 3 && fprintf(file, "%s\n", kCaseTypeNames[cs->case_type]) < 0)
        return 0;
    if (cs->table == nullptr)
        return fputc('\n', file) != EOF ? 1 : 0;   // an empty alphabet section
    return write_to_alphabet_file_accentuated_char(file, cs->table);
}

// ---------------------------------------------------------------- look-ups

int get_case_str_case_semantic(const char *word, const case_semantic *cs)
{
    const accentuated_char *table = cs->table;
    if (table == nullptr)
        return *word == '\0' ? CASE_STR_UPPER : CASE_STR_LOWER;
    if (all_upper_acc_char(word, table))
        return CASE_STR_UPPER;
    return isupper_acc_char(static_cast<unsigned char>(word[0]), table) ? CASE_STR_FIRST_UPPER : CASE_STR_LOWER;
}

const int32_t *get_case_directions_case_semantic(const case_semantic *cs, int case_class, int other_position)
{
    if (case_class < 0 || case_class >= CASE_STR_CLASSES)
        return nullptr;
    const int32_t *index = other_position ? cs->other_index : cs->first_index;
    const int32_t *data = other_position ? cs->other_data : cs->first_data;
    if (index == nullptr || data == nullptr)
        return nullptr;
    return data + index[case_class];
}

namespace {

enum class variant { word, lowered, lowered_after_first, first_lowered, first_raised, raised };

void make_variant(char *to, const char *word, uint64_t n, variant kind, const accentuated_char *table)
{
    memcpy(to, word, n + 1);
    if (n == 0)
        return;
    switch (kind) {
    case variant::word:
        break;
    case variant::lowered:
        tolower_all_brute_str_acc_char(to, word, table);
        break;
    case variant::lowered_after_first:
        tolower_all_brute_str_acc_char(to + 1, word + 1, table);
        break;
    case variant::first_lowered:
        to[0] = static_cast<char>(tolower_char_brute_acc_char(static_cast<unsigned char>(word[0]), table));
        break;
    case variant::first_raised:
        to[0] = static_cast<char>(table->upper_accent[static_cast<unsigned char>(word[0])]);
        break;
    case variant::raised:   // the accent-preserving table, the mode left alone
        for (uint64_t i = 0; i < n; i++)
            to[i] = static_cast<char>(table->upper_accent[static_cast<unsigned char>(word[i])]);
        break;
    }
}

}  // namespace

int variants_case(d_string *out, dl_tab *marks, const char *word, int first_position, const case_semantic *cs)
{
    struct plan {
        variant kind;
        int32_t mark;
    };
    static constexpr plan kWord[] = {{variant::word, 0}};
    static constexpr plan kAllUpper[] = {{variant::word, 0}, {variant::lowered, 1}, {variant::lowered_after_first, 1}};
    static constexpr plan kFirstUpper[] = {{variant::word, 0}, {variant::first_lowered, 0}};
    static constexpr plan kNoUpper[] = {{variant::word, 0}, {variant::first_raised, 1}, {variant::raised, 1}};

    const accentuated_char *table = cs->table;
    const plan *chosen = kWord;
    int count = 1;
    auto choose = [&](const plan *p, int n) {
        chosen = p;
        count = n;
    };
    if (cs->case_type < CASE_INVARIANT || cs->case_type > CASE_LOWER_AMBIGUOUS)
        return 0;
    if (cs->case_type != CASE_INVARIANT && table != nullptr) {
        const bool first_upper = isupper_acc_char(static_cast<unsigned char>(word[0]), table) != 0 && word[0] != '\0';
        if (cs->case_type == CASE_LOWER_AMBIGUOUS && all_lower_acc_char(word, table))
            choose(kNoUpper, 3);
        else if (all_upper_acc_char(word, table))
            choose(kAllUpper, 3);
        else if (first_upper && (first_position || cs->case_type == CASE_LOWER_AMBIGUOUS))
            choose(kFirstUpper, 2);
    }
    const uint64_t n = strlen(word);
    const uint64_t bytes = static_cast<uint64_t>(count) * (n + 1);
    clear_d_string(out);
    if (out->capacity < bytes + 1 && !d_string_adjust_size(out, bytes + 1))
        return 0;
    for (int k = 0; k < count; k++) {
        make_variant(out->buff + static_cast<uint64_t>(k) * (n + 1), word, n, chosen[k].kind, table);
        if (marks != nullptr && set_at_dl_tab(marks, static_cast<uint32_t>(k), chosen[k].mark) == nullptr)
            return 0;
    }
    out->buff[bytes] = '\0';
    set_last_char_pos_d_string(out, bytes);
    return count;
}

char *case_str_type_to_str(char *buffer, int case_class)
{
    static constexpr const char *kNames[CASE_STR_CLASSES] = {
        "CASE_STR_UPPER", "CASE_STR_FIRST_UPPER", "CASE_STR_LOWER",      "CASE_STR_DIGIT",
        "CASE_STR_SLASH", nullptr,                "CASE_STR_PN",         "CASE_STR_UNKNOWN",
        "CASE_STR_END_SEQUENCE", "CASE_STR_END_SUBSEQUENCE"};
    if (case_class < 0 || case_class >= CASE_STR_CLASSES || kNames[case_class] == nullptr)
        return nullptr;
    strcpy(buffer, kNames[case_class]);
    return buffer;
}

namespace {

// One list, an alternative a line; nothing for the empty list. The walk stops at the end
// of the data whatever it holds.
void display_list(FILE *file, const int32_t *list, const int32_t *data_end)
{
    if (list == nullptr)
        return;
    char name[25];
    for (const int32_t *at = list; at < data_end && *at != CASE_STR_END_SEQUENCE; at++) {
        if (*at == CASE_STR_END_SUBSEQUENCE) {
            fputc('\n', file);
            continue;
        }
        const char *text = case_str_type_to_str(name, *at);
        fprintf(file, "%s ", text != nullptr ? text : "");
    }
}

}  // namespace

void display_case_semantic(FILE *file, const case_semantic *cs)
{
    const bool known = cs->case_type >= 0 && cs->case_type < 3;
    fprintf(file, "CASE_SEMANTIC:\nCASE_TYPE: %s\nLookup order:\n", known ? kCaseTypeNames[cs->case_type] : "");
    char name[25];
    for (int c = 0; c < CASE_STR_CLASSES; c++) {
        const char *text = case_str_type_to_str(name, c);
        fprintf(file, "Word in first position for case %s:\n", text != nullptr ? text : "");
        display_list(file, get_case_directions_case_semantic(cs, c, 0), cs->first_data + cs->first_size);
        fprintf(file, "Word other positions for case %s:\n", text != nullptr ? text : "");
        display_list(file, get_case_directions_case_semantic(cs, c, 1), cs->other_data + cs->other_size);
        fputc('\n', file);
    }
}

void display_case_semantic_std(const case_semantic *cs)
{
    display_case_semantic(qv_diag_stream(QV_DIAG_OUTPUT), cs);
}

// ---------------------------------------------------------------- standard case tables

namespace {

// Both tables move 0xC0-0xDF up by 32, the upper-casing one too: index terms built with
// them depend on that, so it stays as it is.
constexpr std::array<unsigned char, 256> make_std_tab(unsigned char from, unsigned char to)
{
    std::array<unsigned char, 256> tab{};
    for (unsigned c = 0; c < 256; c++)
        tab[c] = static_cast<unsigned char>(c);
    for (unsigned c = 0; c < 26; c++)
        tab[from + c] = static_cast<unsigned char>(to + c);
    for (unsigned c = 0xC0; c <= 0xDF; c++)
        tab[c] = static_cast<unsigned char>(c + 32);
    return tab;
}

constexpr std::array<unsigned char, 256> std_tolower_tab = make_std_tab('A', 'a');
constexpr std::array<unsigned char, 256> std_toupper_tab = make_std_tab('a', 'A');

int map_into(d_string *out, const char *word, const unsigned char *tab)
{
    const uint64_t n = strlen(word);
    clear_d_string(out);
    if (out->capacity < n + 1 && !d_string_adjust_size(out, n + 1))
        return 0;
    tolower_all_brute_str_direct(out->buff, word, tab);
    set_last_char_pos_d_string(out, n);
    return 1;
}

}  // namespace

const unsigned char *get_std_tolower_tab()
{
    return std_tolower_tab.data();
}

const unsigned char *get_std_toupper_tab()
{
    return std_toupper_tab.data();
}

int tolower_all_brute_std(d_string *out, const char *word)
{
    return map_into(out, word, std_tolower_tab.data());
}

int toupper_all_brute_std(d_string *out, const char *word)
{
    return map_into(out, word, std_toupper_tab.data());
}

void tolower_all_brute_str_direct(char *destination, const char *source, const unsigned char *tab)
{
    for (; *source != '\0'; source++, destination++)
        *destination = static_cast<char>(tab[static_cast<unsigned char>(*source)]);
    *destination = '\0';
}

void toupper_all_brute_str_direct(char *destination, const char *source, const unsigned char *tab)
{
    tolower_all_brute_str_direct(destination, source, tab);
}

void tolower_str(char *destination, const char *source)
{
    tolower_all_brute_str_direct(destination, source, std_tolower_tab.data());
}

int strcmp_i(const char *a, const char *b)
{
    const auto *x = reinterpret_cast<const unsigned char *>(a);
    const auto *y = reinterpret_cast<const unsigned char *>(b);
    for (; *x != 0 && *y != 0; x++, y++) {
        const unsigned char p = std_tolower_tab[*x], q = std_tolower_tab[*y];
        if (p != q)
            return p < q ? -1 : 1;
    }
    if (*x == 0 && *y == 0)
        return 0;
    return *x != 0 ? 1 : -1;
}
