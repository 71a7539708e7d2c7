// word_lists: cutting the words of a corpus out with a class line, with the log of the cut,
// the ASCII-word marks and byte histogram, and the code-point form.
#include "qvcharlang/word_lists.h"

#include <cstring>

#include "qvcharlang/class_line.h"
#include "qvcharlang/tool_files.h"
#include "qvcharlang/uni_alph.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

static const char unable_to_create[] = "Unable to create %s.";
static const char unable_to_write[] = "Unable to write %s.";

static inline bool is_ascii_letter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Byte counts of the histogram variant.
struct word_byte_counts {
    uint64_t by_value[256];   // word bytes of each value
    uint64_t ascii_letters;   // word bytes that are ASCII letters
    uint64_t total;           // word bytes
};

// Closes a written file; 1 when every byte reached it, else raises and gives 0.
static int close_output(FILE *out, int ok, const char *name)
{
    ok = ok && fflush(out) == 0 && !ferror(out);
    ok = (fclose(out) == 0) && ok;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, unable_to_write, name);
    return ok;
}

// The walk of both plain variants; counts is null for create_word_list.
static int cut_words(d_string *words, const char *text, uint64_t length, const class_line &classes, FILE *log,
                     word_byte_counts *counts)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    uint64_t i = 0;
    while (i < length) {
        if (!classes.word_byte[bytes[i]]) {
            if (putc(bytes[i], log) == EOF)
                return 0;
            i++;
            continue;
        }
        const uint64_t start = i;
        bool all_letters = true;
        while (i < length && classes.word_byte[bytes[i]]) {
            all_letters = all_letters && is_ascii_letter(bytes[i]);
            if (counts != nullptr) {
                counts->by_value[bytes[i]]++;
                counts->ascii_letters += is_ascii_letter(bytes[i]);
                counts->total++;
            }
            i++;
        }
        const uint64_t run = i - start;
        if (fputs("\n<<", log) == EOF || fwrite(text + start, 1, run, log) != run || fputs(">>\n", log) == EOF)
            return 0;
        if (!memcat_d_string(words, text + start, run) ||
            (counts != nullptr && all_letters && !d_string_add_char(words, '#')) || !d_string_add_char(words, '\n'))
            return -1;
    }
    return 1;
}

// Histogram layout: per byte value "*%3d %7d (%.2f)\n" (word bytes) or " %3d %7d (%.2f)\n",
// then "ASCII ALPHA %10d\n" and "      TOTAL %10d\n".
static int write_histogram(FILE *out, const word_byte_counts &counts, const class_line &classes)
{
    for (unsigned k = 0; k < 256; k++) {
        // An empty text has no word byte: its shares are 0, not a division by nothing.
        const double share = counts.total == 0 ? 0.0 : double(counts.by_value[k]) * 100.0 / double(counts.total);
        if (fprintf(out, "%c%3d %7d (%.2f)\n", classes.word_byte[k] ? '*' : ' ', k,
                    static_cast<int>(counts.by_value[k]), share) < 0)
            return 0;
    }
    return fprintf(out, "ASCII ALPHA %10d\n", static_cast<int>(counts.ascii_letters)) >= 0 &&
           fprintf(out, "      TOTAL %10d\n", static_cast<int>(counts.total)) >= 0;
}

static int word_list_with_log(d_string *words, const char *text, uint64_t length, const char *class_path,
                              const char *out_dir, int histogram)
{
    if (words == nullptr || (text == nullptr && length != 0))
        return 0;
    clear_d_string(words);
    if (!d_string_adapt_size(words, length))
        return 0;
    class_line classes;
    if (!load_class_line(&classes, class_path, 0))
        return 0;
    FILE *log = create_file_in_dir_qvcharlang(out_dir, WORD_LIST_LOG_FILE);
    if (log == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable_to_create, WORD_LIST_LOG_FILE);
        return 0;
    }
    word_byte_counts counts{};
    const int cut = cut_words(words, text, length, classes, log, histogram ? &counts : nullptr);
    if (cut < 0) {   // memory ran out (reported by the allocator): the log is no answer
        fclose(log);
        return 0;
    }
    if (!close_output(log, cut == 1, WORD_LIST_LOG_FILE))
        return 0;
    if (!histogram)
        return 1;
    FILE *histo = create_file_in_dir_qvcharlang(out_dir, WORD_LIST_HISTO_FILE);
    if (histo == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable_to_create, WORD_LIST_HISTO_FILE);
        return 0;
    }
    return close_output(histo, write_histogram(histo, counts, classes), WORD_LIST_HISTO_FILE);
}

int create_word_list(d_string *words, const char *text, uint64_t length, const char *class_path,
                     const char *out_dir)
{
    return word_list_with_log(words, text, length, class_path, out_dir, 0);
}

int create_word_list_histogram(d_string *words, const char *text, uint64_t length, const char *class_path,
                               const char *out_dir)
{
    return word_list_with_log(words, text, length, class_path, out_dir, 1);
}

int create_word_list_unicode(d_string *words, const char *text, uint64_t length, const char *uclass_path)
{
    if (words == nullptr || (text == nullptr && length != 0))
        return 0;
    clear_d_string(words);
    class_line classes;
    if (!load_class_line(&classes, uclass_path, 1))
        return 0;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
    uint64_t i = 0;
    while (i < length) {
        if (!classes.word_byte[bytes[i]]) {
            i++;
            continue;
        }
        bool all_letters = true;
        for (; i < length && classes.word_byte[bytes[i]]; i++) {
            char hex[6];
            short_to_hexstring(hex, classes.codes[bytes[i]]);
            hex[4] = ' ';
            hex[5] = '\0';
            all_letters = all_letters && is_ascii_letter(bytes[i]);
            if (!memcat_d_string(words, hex, 5))
                return 0;
        }
        if ((all_letters && !d_string_add_char(words, '#')) || !d_string_add_char(words, '\n'))
            return 0;
    }
    return 1;
}
