// mdic_alg: accent codes and the word-list filters of the prefix/accent codes.
#include "qvmrph/mdic/mdic_alg.h"

#include <cctype>
#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

namespace {

// Splits "word,root<c>rest" where c is one of stops: false when the line has no ',' or no
// stop after the root.
bool split_line(char *line, const char *stops, char **word, char **root, char *stop, char **rest)
{
    // Nothing is written into the line until both separators are found, so a false return leaves
    // it as it was. On success the three parts point into the line and last only as long as its
    // buffer.
    char *comma = strchr(line, ',');
    if (comma == nullptr)
        return false;
    char *end = comma + 1 + strcspn(comma + 1, stops);
    if (*end == '\0')
        return false;
    *comma = '\0';
    *word = line;
    *root = comma + 1;
    *stop = *end;
    *end = '\0';
    *rest = end + 1;
    return true;
}

} // namespace

unsigned char *load_conf_remove_accent_tab(const char *path)
{
    FILE *in = fopen(path, "rb");
    if (in == nullptr) {
        QV_RAISE(0, "%s: cannot open file\n", path);
        return nullptr;
    }
    // The zero fill matters: an entry of 0 means that the byte carries no accent. When two lines
    // begin with the same byte, the later one wins.
    unsigned char *table = static_cast<unsigned char *>(qv_alloc0(256));
    if (table != nullptr) {
        line_reader lines(in);
        while (lines.next())
            if (lines.size() >= 2)
                table[static_cast<unsigned char>(lines.text()[0])] = static_cast<unsigned char>(lines.text()[1]);
    }
    fclose(in);
    return table;
}

size_t spec_size_de_accent_morph(const char *word, const unsigned char *table)
{
    size_t accented = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(word); *p != 0; p++)
        if (table[*p] != 0)
            accented++;
    // Eleven bytes hold the ten digits of the largest 32-bit count and the letter itself; the last
    // byte is for the NUL. Two accented letters ask for 2 * 11 + 1 = 23.
    return accented * 11 + 1;
}

uint32_t de_accent_morph(char *out_word, char *out_spec, const char *word, const unsigned char *table)
{
    // Each accented letter becomes an item: the number of plain base letters passed since the
    // previous item, left out when 0, then the letter. With é mapped to e, "relevé" gives "releve"
    // and "2é", and "élevé" gives "eleve" and "é1é".
    const unsigned char *w = reinterpret_cast<const unsigned char *>(word);
    size_t from = 0;   // first position after the previous accented letter
    uint32_t accented = 0;
    char *spec = out_spec;
    size_t i = 0;
    for (; w[i] != 0; i++) {
        const unsigned char base = table[w[i]];
        if (base == 0) {
            out_word[i] = static_cast<char>(w[i]);
            continue;
        }
        uint32_t count = 0;
        for (size_t j = from; j < i; j++)
            if (w[j] == base)
                count++;
        if (count != 0)
            spec += snprintf(spec, 11, "%u", count);
        *spec++ = static_cast<char>(w[i]);
        out_word[i] = static_cast<char>(base);
        from = i + 1;
        accented++;
    }
    out_word[i] = '\0';
    *spec = '\0';
    return accented;
}

int accent_word_morph(char *text, size_t capacity, const char *spec, const unsigned char *table)
{
    size_t length = strlen(text);
    // Undoes de_accent_morph: "2é" on "releve" passes two e and replaces the third. pos only moves
    // forward, so the items must follow the order of the word.
    size_t pos = 0;
    int fitted = 1;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(spec);
    while (*s != 0 && *s != ',') {
        unsigned long count = 0;
        while (isdigit(*s) != 0)
            count = count * 10 + static_cast<unsigned long>(*s++ - '0');
        if (*s == 0 || *s == ',')
            break;   // a count without its letter
        const unsigned char accented = *s++;
        const unsigned char base = table[accented];
        bool replaced = false;
        // A base of 0 matches no byte before the terminator, so the scan ends at length. So does a
        // base that the text no longer holds, and such an item changes nothing.
        for (; pos < length; pos++) {
            if (static_cast<unsigned char>(text[pos]) != base)
                continue;
            if (count > 0) {
                count--;
                continue;
            }
            text[pos++] = static_cast<char>(accented);
            replaced = true;
            break;
        }
        // A letter without a base is added at the end, and only with room for the terminator.
        if (!replaced && base == 0) {
            if (length + 2 <= capacity) {
                text[length++] = static_cast<char>(accented);
                text[length] = '\0';
                pos = length;
            } else {
                fitted = 0;
            }
        }
    }
    return fitted;
}

int add_without_accents_morph(FILE *out, FILE *in, const char *table_path)
{
    unsigned char *table = load_conf_remove_accent_tab(table_path);
    if (table == nullptr)
        return 0;
    line_reader lines(in);
    std::string word_plain, word_spec, root_plain, root_spec;
    int ok = 1;
    while (ok && lines.next()) {
        char *word, *root, *rest, stop;
        if (!split_line(lines.text(), ":", &word, &root, &stop, &rest))
            continue;
        word_plain.assign(strlen(word) + 1, '\0');
        word_spec.assign(spec_size_de_accent_morph(word, table), '\0');
        // Only the number of accents counts for the word; its code is computed but not written.
        // The line "élevé,élevé:A" comes out as "eleve,eleve!é1é:A".
        if (de_accent_morph(word_plain.data(), word_spec.data(), word, table) == 0)
            continue;
        root_plain.assign(strlen(root) + 1, '\0');
        root_spec.assign(spec_size_de_accent_morph(root, table), '\0');
        const bool root_accented = de_accent_morph(root_plain.data(), root_spec.data(), root, table) != 0;
        if (root_accented)
            ok = fprintf(out, "%s,%s!%s:%s\n", word_plain.c_str(), root_plain.c_str(), root_spec.c_str(), rest) >= 0;
        else
            ok = fprintf(out, "%s,%s:%s\n", word_plain.c_str(), root_plain.c_str(), rest) >= 0;
    }
    qv_free(table);
    // Buffered output may fail only when it is flushed, so the last lines are known to be written
    // only after this test.
    return ok && fflush(out) == 0 && !ferror(out);
}

// Finds the longest run of letters common to both, then writes the letters to cut from the front
// of the word, the root's text before the run, '|', the letters to cut from the end and the root's
// text after it. For "gemacht" and "machen" the run is "mach" and the code "2|1en". With nothing
// in common, "went" and "go" give "|4go".
bool pref_suf_code_morph(std::string *code, const char *word, const char *root)
{
    const size_t I = strlen(word), J = strlen(root);
    size_t best = 0, Q = 0, V = 0;
    for (size_t i = 0; i < I; i++)
        for (size_t j = 0; j < J; j++) {
            if (word[i] != root[j])
                continue;
            size_t n = 0;
            while (i + n < I && j + n < J && word[i + n] == root[j + n])
                n++;
            // The strict comparison keeps the first of several equally long runs, so the same pair
            // gives the same code each time.
            if (n > best) {
                best = n;
                Q = i;
                V = j;
            }
        }
    const auto digit = [](char c) { return isdigit(static_cast<unsigned char>(c)) != 0; };
    code->clear();
    if (I == 0 || best == 0) {
        *code = "|" + std::to_string(I) + root;
        return !digit(root[0]);
    }
    // U and T are the ends of the run in the word and in the root. root[T] is the NUL when nothing
    // is left over, and root[0] is outside the run only when V > 0.
    const size_t U = Q + best, T = V + best;
    if (Q > 0)
        *code += std::to_string(Q);
    code->append(root, V);
    code->push_back('|');
    if (U < I)
        *code += std::to_string(I - U);
    code->append(root + T);
    // The compiler reads the digits at the start of each side as a count.
    return !(V > 0 && digit(root[0])) && !digit(root[T]);
}

int fact_pref_suf_morph(FILE *out, FILE *in)
{
    line_reader lines(in);
    std::string code;
    int ok = 1;
    while (ok && lines.next()) {
        char *word, *root, *rest, stop;
        // Stopping at '!' as well keeps an accent code out of the root: "eleve,eleve!é1é:A"
        // becomes "eleve,|!é1é:A", with the stop and the rest copied unchanged.
        if (!split_line(lines.text(), ":!", &word, &root, &stop, &rest))
            continue;
        if (!pref_suf_code_morph(&code, word, root)) {
            QV_RAISE(1, "%s: the root's remainder begins with a digit, line left out\n", word);
            continue;
        }
        ok = fprintf(out, "%s,%s%c%s\n", word, code.c_str(), stop, rest) >= 0;
    }
    return ok && fflush(out) == 0 && !ferror(out);
}
