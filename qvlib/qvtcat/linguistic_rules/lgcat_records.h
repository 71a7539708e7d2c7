// Linguistic categories: blocks of marked term lines (plain, required, excluded, important,
// weak) with a ratio or minimum, parsed line by line and turned into one Boolean rule of
// the categorisation-rule language. The converters (lgcat_convert.h) and the category
// directory tree build on these records; they expand nothing themselves.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dd_string;

// One parsed term line. At most one class flag is set; an empty line sets none.
struct line_lgcat {
    int32_t morpho;          // 1: expand the last word into its forms ("@")
    int32_t noun;            // 1: nouns only ("@N")
    int32_t verb;            // 1: verbs only ("@V")
    int32_t thesaurus;       // 1: expand the last word through the thesaurus ("~")
    int32_t is_std;          // no mark
    int32_t is_plus;         // "+": required
    int32_t is_minus;        // "-": excluded as a group
    int32_t is_minus_minus;  // "--": excluded one by one
    int32_t is_star;         // "*": important
    int32_t is_star_star;    // "**": weak, counted apart
    int32_t is_question;     // "?": counted as std
    int32_t is_raw;          // the line begins with "(": a Boolean rule taken whole
    d_string *line;          // the whole line
    d_string *leading;       // the term text up to and including its last space or hyphen
    d_string *last_word;     // the rest of the term text: what expansions replace
    d_string *term;          // the term text (for a raw rule: the whole line)
    d_string *mark;          // "", "*", "**", "+", "-", "--" or "?"
};

// One category. Entry i of a list is the term text of the i-th term of that class.
struct cat_lgcat {
    uint32_t nb_std;
    uint32_t nb_plus;
    uint32_t nb_minus;
    uint32_t nb_minus_minus;
    uint32_t nb_star;
    uint32_t nb_star_star;
    double divisor;          // from the ratio (100 / r) or the minimum (std count / m)
    int32_t raw;             // 1: the category is the one raw rule below
    d_string *name;          // kept until the next category line
    d_string *raw_rule;      // the first raw line
    dd_string *std, *plus, *minus, *minus_minus, *star, *star_star;   // in the order of the counts
};

// Life cycle. init_ gives null when memory ran out; free_ passes null.
line_lgcat *init_line_lgcat();
void free_line_lgcat(line_lgcat *line);
void clear_line_lgcat(line_lgcat *line);   // flags zero; leading part, last word, term text empty
cat_lgcat *init_cat_lgcat();
void free_cat_lgcat(cat_lgcat *cat);
// Counts and the raw flag zero, the raw rule empty; the lists keep their storage and the
// name stays.
void clear_cat_lgcat(cat_lgcat *cat);

// Lines. parse_ fills the record from text (default_expansion: a line without suffix is
// expanded as if it ended in "@", plus terms excepted) and gives 1, or 0 only when memory
// ran out. add_ appends the
// record's term to its class in cat (a raw line also becomes the raw rule when it is the
// first); an empty line adds nothing. 1, or 0 when memory ran out.
int parse_line_lgcat(line_lgcat *line, const char *text, int default_expansion);
int add_parsed_line_to_lgcat(const line_lgcat *line, cat_lgcat *cat);

// Reads one block from file: header lines "Category:", "Ratio:", "Min:" (each also all
// upper- or lower-case) and term lines, up to "Endcategory" or the end of the file. 1 when
// the block had a name, a ratio or minimum and its end line (the divisor then set), else 0.
// A minimum of 0 that would give the divisor is refused: "Minimum of 0 in category %s.\n"
// (code 0) and 0. -1 when memory ran out keeping a line. line is scratch.
int load_from_file_cat_lgcat(cat_lgcat *cat, FILE *file, line_lgcat *line);

// The category's Boolean rule into out (emptied first). 1, or 0 for a category without a
// counted term (std, star, star-star) that is not a raw rule; the text is written in both
// cases. A divisor below 1 counts as 1 and no MIN count is below 1, so every count is
// finite. -1 when memory ran out.
int to_boolean_cat_lgcat(d_string *out, const cat_lgcat *cat);

// Entry index of one class's list copied into out ("" past the end); 0.
int get_std_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat);
int get_plus_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat);
int get_minus_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat);
int get_minus_minus_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat);
int get_star_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat);
int get_star_star_cat_lgcat(d_string *out, uint32_t index, const cat_lgcat *cat);
