// jp_word_histo: counting the words of a Japanese word list in a two-byte corpus.
#include "qvcharlang/jp_word_histo.h"

#include <cstring>
#include <string>

#include "qvcharlang/tool_files.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

// Looks at text in two-byte steps, so bytes that only match across two characters do not count:
// "bc" is found 0 times in "abcd" but once in "abbc". A word longer than the text gives 0 without
// a comparison.
uint64_t count_even_occurrences(const char *text, uint64_t length, const char *word, uint64_t word_length)
{
    // An empty word would match everywhere while at never advanced, so the loop would not end.
    if (word_length == 0)
        return 0;
    uint64_t count = 0;
    uint64_t at = 0;
    while (at + word_length <= length) {
        if (memcmp(text + at, word, word_length) == 0) {
            count++;
            at += word_length;   // non-overlapping: the next look starts after the match
        } else {
            at += 2;
        }
    }
    return count;
}

int jp_word_histo(const char *text, uint64_t length, const char *dir)
{
    if (text == nullptr && length != 0)
        return 0;
    // A null dir becomes "" because std::string cannot be built from a null pointer; the path is
    // then not opened, and the call ends as for a missing list.
    const std::string list_path = std::string(dir == nullptr ? "" : dir) + "/" + JP_WORD_LIST_FILE;
    FILE *list = dir == nullptr ? nullptr : open_regular_file_qvcharlang(list_path.c_str());
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Couldn't find a wordlist %s\n", JP_WORD_LIST_FILE);
        return 0;
    }
    FILE *out = create_file_in_dir_qvcharlang(dir, JP_WORD_HISTO_FILE);
    if (out == nullptr) {
        fclose(list);
        QV_RAISE(QV_ERR_ERROR, "Unable to create %s.", JP_WORD_HISTO_FILE);
        return 0;
    }
    int ok = 1;
    {
        // The inner block destroys the reader before fclose(list) closes its stream.
        line_reader lines(list);
        while (ok && lines.next()) {
            const char *comma = static_cast<const char *>(memchr(lines.text(), ',', lines.size()));
            // "abcd,7" gives n = 4; a line without a comma is a word as a whole.
            const uint64_t n = comma == nullptr ? lines.size() : uint64_t(comma - lines.text());
            if (n < JP_WORD_HISTO_SHORTEST)
                continue;
            const uint64_t count = count_even_occurrences(text, length, lines.text(), n);
            ok = fprintf(out, "%10d ", static_cast<int>(count)) >= 0 && fwrite(lines.text(), 1, n, out) == n &&
                 putc('\n', out) != EOF;
        }
        ok = ok && !ferror(list);
    }
    fclose(list);
    ok = ok && fflush(out) == 0 && !ferror(out);
    // fclose stands first so that the stream is closed even when ok is already 0.
    ok = fclose(out) == 0 && ok;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "Unable to write %s.", JP_WORD_HISTO_FILE);
    return ok;
}
