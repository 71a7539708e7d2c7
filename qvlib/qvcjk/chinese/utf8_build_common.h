// utf8_build_common: the pieces that the UTF-8 Chinese dictionary builder and the Vietnamese
// tokenizer builder share: lines "key,info" cut at their last ',', info strings numbered in
// order of first sight, the numbered list "key,number" that becomes the words' automaton
// (types number + 1), and the minimal union of the automata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvstd/pup_exception.h"

struct build_workdir;
struct fso;

// Info strings by number; an equal string keeps the number it got first.
struct utf8_build_infos {
    std::unordered_map<std::string, uint32_t> ids;
    std::vector<std::string> infos;

    // The next number, whether or not the string was met: stored infos keep their numbers
    // even where two of them are equal (the first one is shared from then on).
    void add(const std::string &info);
    uint32_t id_of(const std::string &info);
};

// One line of a list buffer: [start, start + length) without its line end and trailing CRs;
// comma is the offset of its last ',' in the line, or length when it has none.
struct utf8_build_line {
    size_t start;
    size_t length;
    size_t comma;
};

// The offset of the last ',' of [line, line + length), or length when there is none.
size_t last_comma_utf8_build(const char *line, size_t length);
// The next non-empty line of buffer at or after *offset (moved past it): 1, or 0 at the end.
int next_utf8_build_line(const char *buffer, size_t size, size_t *offset, utf8_build_line *line);

// The whole content of a stream appended to out; false when it did not read.
bool read_all_utf8_build(FILE *file, std::string &out);
// The whole file at path (null or empty: none); false when it is missing or does not read.
bool read_list_utf8_build(const char *path, std::string &out);

// Hands each non-empty line of text to take as (key, info). A line without ',' or with an
// empty key raises message (code 0) with the line; then the walk stops with false when stop_on_fault, else
// the line is skipped. false too when take says so.
template <class Take>
bool for_each_utf8_build_entry(const std::string &text, const char *message, bool stop_on_fault, Take &&take)
{
    size_t offset = 0;
    utf8_build_line line;
    std::string key, info;
    while (next_utf8_build_line(text.data(), text.size(), &offset, &line) == 1) {
        // An empty key would be a word of no bytes, which no text can be cut into.
        if (line.comma == line.length || line.comma == 0) {
            const std::string whole(text, line.start, line.length);
            QV_RAISE(QV_ERR_ERROR, message, whole.c_str());
            if (stop_on_fault)
                return false;
            continue;
        }
        key.assign(text, line.start, line.comma);
        info.assign(text, line.start + line.comma + 1, line.length - line.comma - 1);
        if (!take(key, info))
            return false;
    }
    return true;
}

// Consecutive lines of one key grouped: their infos joined by ',' in line order. Each group,
// once finished, goes to the numbered list with the number of its joined infos.
struct utf8_build_groups {
    std::string key, infos;
    bool open = false;

    // The line's key and info: a new group when the key differs from the open one's.
    void add(const std::string &k, const std::string &info, utf8_build_infos &numbers, std::string &numbered);
    // The open group, if any, put into the numbered list.
    void finish(utf8_build_infos &numbers, std::string &numbered);
};

// Appends "key,number\n" as the numbered list reads it back: the last ',' ends the key, and
// a backslash in the key is escaped so that it stays itself.
void put_numbered_utf8_build(std::string &out, const std::string &key, uint32_t id);
// The lines of a numbered list with only the first line of each key kept.
std::string first_of_each_key_utf8_build(const std::string &numbered);
// Writes text to the file base of the working directory; false when it could not.
bool write_work_file_utf8_build(const build_workdir &work, const char *base, const std::string &text);

// f minimised, then its pruned copy; f is given back. Null when the copy could not be made.
fso *minimal_of_utf8_build(fso *f);
// The minimal union of a and b (either may be null, both are given back).
fso *united_of_utf8_build(fso *a, fso *b);
// The automaton of the numbered list file base of the working directory (types number + 1);
// null when it cannot be read or built.
fso *numbered_automaton_utf8_build(const build_workdir &work, const char *base);
// Gives every plain final state of a compiled expression (type 5) the type id + 1.
void type_finals_utf8_build(fso *f, uint32_t id);
