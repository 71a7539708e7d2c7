// unicode_db from its UnicodeData-layout text file, the hexadecimal helpers every Unicode
// text loader uses, and the utfqv1 byte form of UCS-2 text.
#include <algorithm>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_ustring.h"
#include "qvstd/pup_exception.h"
#include "qvuni/lltab.h"
#include "qvuni/unicode_db.h"

static const char incorrect_format_text[] = "Incorrect format in \"%.*s\".";

// ---------------------------------------------------------------- hexadecimal

int charex2_num(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int hexa3_to_decimal_n(const char *digits, uint64_t length, uint32_t *value)
{
    uint32_t result = 0;
    bool ok = length == 4;
    for (uint64_t i = 0; ok && i < 4; i++) {
        const int digit = charex2_num(static_cast<unsigned char>(digits[i]));
        ok = digit >= 0;
        result = result * 16 + static_cast<uint32_t>(digit);
    }
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, incorrect_format_text, static_cast<int>(length), digits);
        return 0;
    }
    *value = result;
    return 1;
}

// The same on a view.
static int hex4_value(std::string_view digits, uint32_t *value)
{
    return hexa3_to_decimal_n(digits.data(), digits.size(), value);
}

uint32_t hexa3_to_decimal(const char *s)
{
    if (QV_FAILED(s != nullptr))
        return 0;
    uint32_t value = 0;
    return hex4_value(s, &value) ? value : 0;
}

// ---------------------------------------------------------------- text loading

// Fields of one UnicodeData line; those past the end of the line are empty.
static constexpr size_t FIELDS = 15;

static void split_fields(std::string_view line, std::string_view (&fields)[FIELDS])
{
    for (std::string_view &field : fields)
        field = {};
    for (size_t i = 0; i < FIELDS; i++) {
        const size_t end = line.find(';');
        fields[i] = line.substr(0, end);
        if (end == std::string_view::npos)
            break;
        line.remove_prefix(end + 1);
    }
}

static bool all_digits(std::string_view text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

static bool hex_digit(char c)
{
    return charex2_num(static_cast<unsigned char>(c)) >= 0;
}

// A case field: its last four characters as a 16-bit mapping; 0 after a format error.
static uint16_t case_value(std::string_view field)
{
    uint32_t value = 0;
    if (!hex4_value(field.size() > 4 ? field.substr(field.size() - 4) : field, &value))
        return 0;
    return static_cast<uint16_t>(value);
}

// Builder state kept across the lines of one file.
struct text_loader {
    unicode_db *db;
    d_ustring *pool;          // decompositions as they are collected
    uint32_t previous_class;  // a malformed class field keeps the class of the line before
    uint32_t range_first;     // code point of a pending "<..., First>" line, or QV_NONE
};

// Field 5: groups of exactly four digits separated by single spaces, up to the first group
// of another length. 1, or 0 when memory ran out.
static int load_decomposition(text_loader *loader, uint32_t ch, std::string_view field)
{
    if (field.empty() || field[0] == '<')
        return 1;   // none, or a compatibility decomposition with its tag
    unicode_db *db = loader->db;
    const uint32_t start = loader->pool->length;
    uint32_t collected = 0, first = 0, second = 0;
    size_t position = 0;
    while (true) {
        size_t run = 0;
        while (position + run < field.size() && hex_digit(field[position + run]))
            run++;
        if (run != 4)
            break;
        uint32_t unit = 0;
        hex4_value(field.substr(position, 4), &unit);   // four digits: cannot fail
        if (!d_ustring_add_char(loader->pool, static_cast<uint16_t>(unit)))
            return 0;
        if (collected == 0)
            first = unit;
        else if (collected == 1)
            second = unit;
        collected++;
        position += 4;
        if (position < field.size() && field[position] == ' ')
            position++;
    }
    if (collected == 0)
        return 1;
    if (!d_ustring_add_char(loader->pool, 0) || !set_at_lltab(db->decomposition_index, ch, start))
        return 0;
    if (collected == 2) {
        db->pair_second_flags[second] = 1;
        if (!set_at_ddim_lltab(db->composition_table, first, second, ch))
            return 0;
    }
    return 1;
}

// A "<..., Last>" line closes the range its "<..., First>" line opened: every code point
// between them takes the first one's category, class and case mappings.
static void fill_range(unicode_db *db, uint32_t first, uint32_t last)
{
    const char *category = db->categories + first * UNICODE_DB_CATEGORY_WIDTH;
    for (uint32_t ch = first + 1; ch < last; ch++) {
        char *target = db->categories + ch * UNICODE_DB_CATEGORY_WIDTH;
        target[0] = category[0];
        target[1] = category[1];
        db->combining_classes[ch] = db->combining_classes[first];
        db->upper_case[ch] = db->upper_case[first];
        db->lower_case[ch] = db->lower_case[first];
        db->title_case[ch] = db->title_case[first];
    }
}

static bool ends_with(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// One line; 1, or 0 when memory ran out.
static int load_line(text_loader *loader, std::string_view line)
{
    std::string_view fields[FIELDS];
    split_fields(line, fields);
    uint32_t ch = 0;
    if (fields[0].size() != 4 || !hex4_value(fields[0], &ch)) {
        loader->range_first = QV_NONE;   // a range whose ends are not both here is not filled
        return 1;
    }
    unicode_db *db = loader->db;
    if (!fields[2].empty()) {
        char *category = db->categories + ch * UNICODE_DB_CATEGORY_WIDTH;
        category[0] = fields[2][0];
        category[1] = fields[2].size() > 1 ? fields[2][1] : 0;
    }
    const std::string_view class_field = fields[3];
    if (!class_field.empty() && class_field.size() <= 3 && all_digits(class_field)) {
        loader->previous_class = 0;
        for (char c : class_field)
            loader->previous_class = loader->previous_class * 10 + static_cast<uint32_t>(c - '0');
    }
    db->combining_classes[ch] = loader->previous_class;
    if (!load_decomposition(loader, ch, fields[5]))
        return 0;
    if (!fields[12].empty())
        db->upper_case[ch] = case_value(fields[12]);
    if (!fields[13].empty())
        db->lower_case[ch] = case_value(fields[13]);
    if (!fields[14].empty())
        db->title_case[ch] = case_value(fields[14]);

    const std::string_view name = fields[1];
    if (!name.empty() && name[0] == '<' && ends_with(name, ", First>")) {
        loader->range_first = ch;
    } else {
        if (loader->range_first != QV_NONE && ends_with(name, ", Last>") && loader->range_first < ch)
            fill_range(db, loader->range_first, ch);
        loader->range_first = QV_NONE;
    }
    return 1;
}

// Moves the collected decompositions into the database as an array of their exact length.
static int keep_pool(unicode_db *db, const d_ustring *pool)
{
    db->decomposition_pool_length = pool->length;
    if (pool->length == 0)
        return 1;
    db->decomposition_pool = static_cast<uint16_t *>(qv_alloc(uint64_t{pool->length} * sizeof(uint16_t)));
    if (db->decomposition_pool == nullptr)
        return 0;
    std::copy(pool->buff, pool->buff + pool->length, db->decomposition_pool);
    return 1;
}

unicode_db *load_from_txt_unicode_db(const char *path)
{
    unicode_db *db = init_unicode_db();
    if (db == nullptr)
        return nullptr;
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return db;
    }
    d_string *line = init_d_string(1024);
    text_loader loader{db, init_d_ustring(4096), 0, QV_NONE};
    int ok = line != nullptr && loader.pool != nullptr;
    while (ok && d_string_fgets(line, file))
        ok = load_line(&loader, std::string_view(line->buff, line->length));
    if (ok && ferror(file)) {
        QV_RAISE(QV_ERR_ERROR, "Unable to read %s.\n", path);
        ok = 0;
    }
    ok = ok && feof(file) && keep_pool(db, loader.pool);   // not at the end: a line could not grow
    fclose(file);
    free_d_string(line);
    free_d_ustring(loader.pool);
    if (!ok) {
        rm_unicode_db(db, db->owner);
        return nullptr;
    }
    return db;
}

// ---------------------------------------------------------------- utfqv1

char *ucs2_to_utfqv1(d_string *out, const uint16_t *s)
{
    static const char digits[] = "0123456789ABCDEF";
    clear_d_string(out);
    for (; *s != 0; s++) {
        const uint16_t unit = *s;
        // The backslash is escaped too, so that a text holding "\u" and four digits
        // comes back as it went in.
        if (unit < 256 && unit != '\\') {
            if (!d_string_add_char(out, unit))
                return nullptr;
            continue;
        }
        const char escaped[6] = {'\\', 'u', digits[unit >> 12], digits[(unit >> 8) & 0xF], digits[(unit >> 4) & 0xF],
                                 digits[unit & 0xF]};
        if (!memcat_d_string(out, escaped, sizeof escaped))
            return nullptr;
    }
    return get_buff_d_string(out);
}

uint16_t *utfqv1_to_ucs2(d_ustring *out, const char *bytes)
{
    clear_d_ustring(out);
    size_t i = 0;
    while (bytes[i] != 0) {
        if (bytes[i] == '\\' && bytes[i + 1] == 'u') {
            size_t digits = 0;
            uint32_t unit = 0;
            while (digits < 4 && charex2_num(static_cast<unsigned char>(bytes[i + 2 + digits])) >= 0) {
                unit = unit * 16 + static_cast<uint32_t>(charex2_num(static_cast<unsigned char>(bytes[i + 2 + digits])));
                digits++;
            }
            i += 2 + digits;
            if (digits < 4)
                continue;   // a short escape is dropped with its digits
            if (!d_ustring_add_char(out, static_cast<uint16_t>(unit)))
                return nullptr;
            continue;
        }
        if (!d_ustring_add_char(out, static_cast<unsigned char>(bytes[i])))
            return nullptr;
        i++;
    }
    return get_buff_d_ustring(out);
}
