// english_marks: a word list copied with "@ " before the words an English dictionary knows.
#include "qvcharlang/english_marks.h"

#include <cctype>
#include <cstring>

#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

// 1 when the dictionary knows word as it is or with every byte lower-cased (C locale).
static int known_word(d_string *analyses, d_string *lower, const char *word, uint64_t length, const mdic *english)
{
    if (english == nullptr)
        return 0;
    // The word is tried as written first, so the lower-cased copy is made only on a miss; word
    // itself stays unchanged because the caller still prints it.
    if (lookup_word_mdic(analyses, word, english) > 0)
        return 1;
    if (!memcpy_d_string(lower, word, length))
        return 0;
    char *bytes = get_buff_d_string(lower);
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which bytes above 127 give where char is signed.
    for (uint64_t i = 0; i < length; i++)
        bytes[i] = static_cast<char>(tolower(static_cast<unsigned char>(bytes[i])));
    return lookup_word_mdic(analyses, bytes, english) > 0;
}

int add_english_info_to_wordlist(FILE *out, const char *word_list, uint64_t length, const mdic *english)
{
    // A null list of length 0 passes: the loop is skipped and only the flush decides the result.
    if (out == nullptr || (word_list == nullptr && length != 0))
        return 0;
    d_string *word = init_d_string(100);
    d_string *analyses = init_d_string(100);
    d_string *lower = init_d_string(100);
    int ok = word != nullptr && analyses != nullptr && lower != nullptr;
    uint64_t i = 0;
    while (ok && i < length) {
        const unsigned char c = static_cast<unsigned char>(word_list[i]);
        // Tested only before a word starts, so "12 Route66#\n" copies "12 ", then takes "Route66"
        // whole, digits included.
        if (c == ' ' || c == '\t' || isdigit(c)) {
            ok = putc(c, out) != EOF;
            i++;
            continue;
        }
        const char *line_end = static_cast<const char *>(memchr(word_list + i, '\n', length - i));
        if (line_end == nullptr)
            break;   // a last line without its line end is dropped
        uint64_t n = uint64_t(line_end - (word_list + i));
        // Just one '#' goes: "a##" becomes "a#", and a lone "#" leaves an empty word.
        if (n > 0 && word_list[i + n - 1] == '#')
            n--;
        ok = memcpy_d_string(word, word_list + i, n);
        if (!ok)
            break;
        const int known = known_word(analyses, lower, get_buff_d_string(word), n, english);
        ok = fputs(known ? "@ " : "  ", out) != EOF && fwrite(get_buff_d_string(word), 1, n, out) == n &&
             putc('\n', out) != EOF;
        // Counted from line_end, since n may have been shortened by the '#'.
        i = uint64_t(line_end - word_list) + 1;
    }
    const int memory_failed = word == nullptr || analyses == nullptr || lower == nullptr;
    free_d_string(word);
    free_d_string(analyses);
    free_d_string(lower);
    // Output is buffered, so a full disk may show only at this flush.
    if (ok)
        ok = fflush(out) == 0 && !ferror(out);
    if (!ok && !memory_failed)
        QV_RAISE(QV_ERR_ERROR, "Unable to write the word list.");
    return ok;
}
