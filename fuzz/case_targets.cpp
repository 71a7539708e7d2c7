// Readers of the case tables: accented-letter tables (alphabet text, binary record from
// a stream or memory, memory image) and case semantics (text form, binary record, binary
// file, memory image). Whatever loads is used through its look-ups and conversions.
#include <string>

#include "fuzz_support.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// Single-byte Latin-1 text, not UTF-8: \xC9 and \xE9 are the É and é that the sample words below
// also use. It ends in a blank line, which separates it from the rules when rules_semantic joins
// the two.
const char kAlphabet[] = "Aa \xC0\xE0 \xC1\xE1\nEe \xC9\xE9\xC8\xE8\nSs\xDF\nPp\nRr\nIi\n\xDE \xD0\xF0\n\n";
// The third rule leaves its bracket open and the fourth names no list, so the text reader meets
// more than complete rules.
const char kRules[] = "# rules\n"
                      "FIRST_WORD START_UPPER: [START_UPPER][LOWER,PN]; PN\n"
                      "ANY_WORD UPPER: [UPPER][START_UPPER,LOWER];\n"
                      "LOWER: [LOWER\n"
                      "DIGIT:; PN\n";

// Runs on tables from every reader and from the mapped image, and leaves the table to its caller.
// Nothing is compared; a bad table shows through the accesses it causes.
void use_table(const accentuated_char *table)
{
    // Covers the empty word, all capitals, one leading capital, accented letters at both ends, and
    // a digit, a sign and the highest byte value. In "\xC9t" the escape stops at t only because t
    // is no hex digit; a digit or a letter from a to f there would be taken into it.
    const char *words[] = {"", "PARIS", "Paris", "\xC9t\xE9", "a1-\xFF"};
    // The conversions receive no buffer size, so the words must stay short: the longest has 5
    // bytes and a terminator, against 16 here.
    char buffer[16];
    d_string *out = init_d_string(16);
    for (const char *word : words) {
        (void)all_upper_acc_char(word, table);
        (void)has_accentuated_upper(word, table);
        tolower_all_brute_str_acc_char(buffer, word, table);
        toupper_brute_str_acc_char(buffer, word, table);
        strip_accents_str_acc_char(buffer, word, table);
        tolower_after_first_acc_char(out, word, table);
        // Tries all nine source and target pairs, including those where both types are the same.
        for (int source = 0; source < 3; source++)
            for (int target = 0; target < 3; target++)
                change_type_accentuated_char(out, target, word, source, table);
    }
    // One entry for each of the 256 byte values.
    unsigned char tab[256];
    make_tolower_tab_acc_char(tab, table);
    free_d_string(out);
}

void use_semantic(const case_semantic *cs)
{
    d_string *out = init_d_string(16);
    dl_tab *marks = init_dl_tab(4);
    // The same out and marks serve every word and both flag values, so each call starts with what
    // the last one left in them.
    for (const char *word : {"", "PARIS", "Paris", "paris", "\xC9t\xE9"}) {
        (void)get_case_str_case_semantic(word, cs);
        variants_case(out, marks, word, 1, cs);
        variants_case(out, marks, word, 0, cs);
    }
    // A list carries no length, only its end mark. The walk reads up to that mark, so a loaded
    // list without one would be read past its end. Null lists are skipped.
    for (int c = 0; c < CASE_STR_CLASSES; c++)
        for (int other = 0; other < 2; other++)
            if (const int32_t *list = get_case_directions_case_semantic(cs, c, other))
                while (*list != CASE_STR_END_SEQUENCE)
                    list++;
    // The accent table is optional in a case semantic, hence the test.
    if (cs->table != nullptr)
        use_table(cs->table);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        display_case_semantic(sink, cs);
        fclose(sink);
    }
    free_dl_tab(marks);
    free_d_string(out);
}

// Builds the table through the text reader itself, and the caller must release it. The size leaves
// out the literal's terminating null, which is not part of the text.
accentuated_char *alphabet_table()
{
    MemFile in(reinterpret_cast<const uint8_t *>(kAlphabet), sizeof kAlphabet - 1);
    return read_from_alphabet_file(in.get());
}

// The heading comes first, then the alphabet, then the rules. The text is declared before the
// stream over it, so it outlives the stream.
case_semantic *rules_semantic()
{
    const std::string text = std::string("CASE_STANDARD\n") + kAlphabet + kRules;
    MemFile in(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    return read_from_txt_file_case_semantic(in.get());
}

// These values are the tags the seeds carry, and the last enumerator is the number of readers
// handed to select_reader. Reordering them changes which reader a saved input reaches.
enum AccentReader : unsigned { ACCENT_TEXT, ACCENT_BODY, ACCENT_MEMORY, ACCENT_READERS };
enum CaseReader : unsigned { CASE_TEXT, CASE_BODY, CASE_FILE, CASE_READERS };
enum ImageKind : unsigned { IMAGE_ACCENT, IMAGE_CASE, IMAGE_KINDS };

}  // namespace

// ---------------------------------------------------------------- accented-letter tables
QV_FUZZ_TARGET(accent_char)
{
    Selected s;
    if (!select_reader(data, size, ACCENT_READERS, &s))
        return 0;
    accentuated_char *table = nullptr;
    if (s.which == ACCENT_MEMORY) {
        // The memory reader takes the address of the pointer and an end one past the last byte, so
        // a copy is passed and s.data stays unchanged.
        const unsigned char *position = s.data;
        table = mem_read_accentuated_char(&position, s.data + s.size);
    } else {
        MemFile in(s.data, s.size);
        table = s.which == ACCENT_TEXT ? read_from_alphabet_file(in.get()) : read_accentuated_char(in.get());
    }
    if (table != nullptr) {
        use_table(table);
        rm_accentuated_char(table, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(accent_char)
{
    sink.add(selected(ACCENT_TEXT, kAlphabet));
    accentuated_char *table = alphabet_table();
    // The stream and memory readers take the same binary record, so one written body seeds both
    // under different tags.
    const std::string body = bytes_written([&](FILE *f) { return write_accentuated_char(f, table) == 1; });
    sink.add(selected(ACCENT_BODY, body));
    sink.add(selected(ACCENT_MEMORY, body));
    rm_accentuated_char(table, 0);
}

// ---------------------------------------------------------------- case semantics
QV_FUZZ_TARGET(case_semantic)
{
    Selected s;
    if (!select_reader(data, size, CASE_READERS, &s))
        return 0;
    case_semantic *cs = nullptr;
    if (s.which == CASE_FILE) {
        TempFile file(s.data, s.size);
        cs = load_case_semantic(file.path());
    } else {
        MemFile in(s.data, s.size);
        cs = s.which == CASE_TEXT ? read_from_txt_file_case_semantic(in.get()) : read_case_semantic(in.get());
    }
    if (cs != nullptr) {
        use_semantic(cs);
        rm_case_semantic(cs, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(case_semantic)
{
    // This seed has another heading than rules_semantic, so both headings occur among the seeds.
    sink.add(selected(CASE_TEXT, std::string("CASE_LOWER_AMBIGUOUS\n") + kAlphabet + kRules));
    case_semantic *cs = rules_semantic();
    // The stamp is a setting outside the semantic being written, so it is saved here and put back
    // after the loop; otherwise later writers would run with the last seed's value.
    const int32_t date = get_qv_write_time_stamp();
    for (int32_t seed_date : {0, 20040830}) {   // versions 3 and 2
        set_qv_write_time_stamp(seed_date);
        sink.add(selected(CASE_BODY, bytes_written([&](FILE *f) { return write_case_semantic(f, cs) == 1; })));
        // The file form is the body with a type header before it. The body is written only if the
        // header was.
        sink.add(selected(CASE_FILE, bytes_written([&](FILE *f) {
                              return write_file_type(f, 1, CASE_SEMANTIC_TYPE) && write_case_semantic(f, cs) == 1;
                          })));
    }
    set_qv_write_time_stamp(date);
    rm_case_semantic(cs, 0);
}

// ---------------------------------------------------------------- memory images
QV_FUZZ_TARGET(case_image)
{
    // Objects rebuilt inside the map are released with -1, whereas those the readers and builders
    // return take 0.
    return qv_fuzz::read_mapped_image(data, size, IMAGE_KINDS, [](unsigned which, void *map, const image_extent *extent) {
        if (which == IMAGE_ACCENT) {
            if (accentuated_char *table = offset_pointers_accentuated_char(map, extent)) {
                use_table(table);
                rm_accentuated_char(table, -1);
            }
        } else if (case_semantic *cs = offset_pointers_case_semantic(map, extent)) {
            use_semantic(cs);
            rm_case_semantic(cs, -1);
        }
    });
}

QV_FUZZ_SEEDS(case_image)
{
    accentuated_char *table = alphabet_table();
    // The serializers succeed with any positive result, unlike the record writers above, which
    // return 1.
    sink.add(selected(IMAGE_ACCENT, bytes_written([&](FILE *f) { return serialize_to_file_accentuated_char(f, table) > 0; })));
    rm_accentuated_char(table, 0);
    case_semantic *cs = rules_semantic();
    sink.add(selected(IMAGE_CASE, bytes_written([&](FILE *f) { return serialize_to_file_case_semantic(f, cs) > 0; })));
    rm_case_semantic(cs, 0);
}
