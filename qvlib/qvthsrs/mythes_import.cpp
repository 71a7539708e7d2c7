// mythes_import: the MyThes data file into thesaurus entries, their offsets and head words.
#include "qvthsrs/mythes_import.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

// Turns a MyThes data file into one merged entry per head word, and joins head words to positions
// line by line. The import reads a head line with its count, then that many meaning lines, and
// gathers their cleaned fields into one list. Its three outputs advance together, so the nth
// offset and the nth head belong to the nth entry. Errors are raised and answered with QV_NONE;
// what was already written stays in the outputs.
static const char write_error[] = "Write error while importing the thesaurus.";

// The related word of one field of a meaning line, or "" for a field to leave out.
static std::string related_word(std::string_view field)
{
    static const std::string_view cut[] = {" (generic term)", " (similar term)", " (related term)"};
    if (field.ends_with(" (antonym)"))
        return "";
    // At most one suffix is cut: "car (generic term)" becomes "car".
    for (std::string_view c : cut)
        if (field.ends_with(c)) {
            field.remove_suffix(c.size());
            break;
        }
    std::string word(field);
    // A comma or list mark inside a word would split or close the entry's list, so each becomes a
    // space: "a,b" gives "a b".
    for (char &c : word)
        if (c == ',' || c == MYTHES_LIST_START || c == MYTHES_LIST_END || c == '\r')
            c = ' ';
    return word;
}

uint32_t import_mythes(FILE *dat, FILE *entries, FILE *offsets, FILE *heads)
{
    line_reader lines(dat);
    uint64_t line_number = 0;
    uint64_t offset = 0;
    uint32_t written = 0;
    std::vector<std::string> related;
    std::string entry;
    auto malformed = [&]() {
        QV_RAISE(QV_ERR_ERROR, "Malformed thesaurus line %llu.", static_cast<unsigned long long>(line_number));
        return QV_NONE;
    };
    if (lines.next())
        line_number++;   // the encoding line
    while (lines.next()) {
        line_number++;
        if (lines.size() == 0)
            continue;
        std::string_view line(lines.text(), lines.size());
        // The last bar separates the count, so a head may itself contain bars: "a|b|2" is head
        // "a|b" with 2 meanings.
        const size_t bar = line.rfind('|');
        if (bar == std::string_view::npos || bar + 1 >= line.size())
            return malformed();
        char *end = nullptr;
        const std::string count_text(line.substr(bar + 1));
        const unsigned long meanings = strtoul(count_text.c_str(), &end, 10);
        // The whole remainder must be a number; "2x" is malformed.
        if (end == count_text.c_str() || *end != '\0')
            return malformed();
        const std::string head(line.substr(0, bar));
        related.clear();
        // The count comes from the file: each meaning is a line that must be there.
        for (unsigned long m = 0; m < meanings; m++) {
            if (!lines.next())
                return malformed();
            line_number++;
            std::string_view meaning(lines.text(), lines.size());
            // Text before the first bar is not taken as a word: "(noun)|car|auto" yields "car" and
            // "auto".
            size_t start = meaning.find('|');
            while (start != std::string_view::npos) {
                const size_t next = meaning.find('|', start + 1);
                const std::string word =
                    related_word(meaning.substr(start + 1, next == std::string_view::npos ? std::string_view::npos
                                                                                            : next - start - 1));
                // Compared after cleaning, so fields differing only in a cut suffix count once.
                // The list keeps first-seen order across all meanings.
                if (!word.empty() && word != head) {
                    bool seen = false;
                    for (const std::string &r : related)
                        if (r == word) {
                            seen = true;
                            break;
                        }
                    if (!seen)
                        related.push_back(word);
                }
                start = next;
            }
        }
        // A head without related words is left out of all three outputs, which keeps them aligned.
        if (related.empty())
            continue;
        entry = head;
        entry += MYTHES_LIST_START;
        for (size_t i = 0; i < related.size(); i++) {
            if (i > 0)
                entry += ',';
            entry += related[i];
        }
        entry += MYTHES_LIST_END;
        if (fwrite(entry.data(), 1, entry.size(), entries) != entry.size() ||
            fprintf(offsets, "%llu\n", static_cast<unsigned long long>(offset)) < 0 ||
            fprintf(heads, "%s\n", head.c_str()) < 0) {
            QV_RAISE(QV_ERR_ERROR, write_error);
            return QV_NONE;
        }
        // Entries are written back to back with no line break, so offsets are byte sums: after a
        // first entry of 12 bytes the second starts at 12.
        offset += entry.size();
        written++;
    }
    // Buffered output may fail only when flushed, so success is reported after this.
    if (fflush(entries) != 0 || fflush(offsets) != 0 || fflush(heads) != 0) {
        QV_RAISE(QV_ERR_ERROR, write_error);
        return QV_NONE;
    }
    return written;
}

uint32_t pair_heads_with_positions(FILE *out, FILE *heads, FILE *positions, char separator)
{
    line_reader head_lines(heads);
    line_reader position_lines(positions);
    uint32_t written = 0;
    for (;;) {
        const bool head = head_lines.next();
        bool position = position_lines.next();
        // Empty position lines are passed over, while an empty head line still takes a position.
        while (position && position_lines.size() == 0)
            position = position_lines.next();
        if (!head && !position)
            break;
        // Both inputs must end together; 3 heads with 2 positions fail on the third round, after
        // two lines were written.
        if (head != position) {
            QV_RAISE(QV_ERR_ERROR, "The head words and the positions do not pair up.");
            return QV_NONE;
        }
        if (fprintf(out, "%s%c%s\n", head_lines.text(), separator, position_lines.text()) < 0) {
            QV_RAISE(QV_ERR_ERROR, write_error);
            return QV_NONE;
        }
        written++;
    }
    if (fflush(out) != 0) {
        QV_RAISE(QV_ERR_ERROR, write_error);
        return QV_NONE;
    }
    return written;
}
