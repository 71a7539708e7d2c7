// summarizer_input: the document one summary run reads. The text is prepared when it is
// set: plain text unchanged, HTML through the fast HTML-to-text conversion, XML reduced to
// the content of chosen elements with every kept character at its offset in the given text,
// so that sentence positions are offsets into the document as it was given. Format, fields,
// weighted fields and ignore pairs are read at that moment: set them first.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct df_tab;
struct summarizer_engine;

// Formats of the given text.
constexpr int32_t SUMMARIZER_FORMAT_TEXT = 0;
constexpr int32_t SUMMARIZER_FORMAT_HTML = 1;
constexpr int32_t SUMMARIZER_FORMAT_XML = 2;

struct summarizer_input {
    int32_t count;                 // use count
    int32_t owner;                 // owner tag
    d_string *text;                // the prepared text that is summarised
    int32_t title_flag;            // a title was set
    d_string *title;               // its concepts count 1.5 times
    int32_t format;                // SUMMARIZER_FORMAT_*
    uint32_t nb_wts_fields;        // weighted fields in use
    d_strings *wts_field_names;    // XML element names
    df_tab *wts_field_weights;     // float multiplier per field
    d_strings *wts_field_texts;    // per field: its joined content, filled when the text is set
    int32_t fields_flag;           // only the listed fields are summarised (XML)
    uint32_t nb_fields;            // field names in use
    d_strings *field_names;        // XML element names whose content is summarised
    uint32_t nb_ignore_pairs;      // ignore pairs in use
    d_strings *ignore_pairs;       // start-element name, end-element name, alternating
    unsigned char *control_char;   // control-character table of the HTML conversion
    int32_t encoding;              // encoding id; 3 (ISO-8859-1) by default
};

// ---------------------------------------------------------------- life cycle
// New input: empty strings, text format, encoding 3. Null when memory ran out.
summarizer_input *init_summarizer_input();
// Nothing unless owner matches; above a use count of 1 lowers it; otherwise frees every
// member and the record. Null passes.
void rm_summarizer_input(summarizer_input *input, int32_t owner);
// Empties text and title and clears the title flag; fields, weighted fields and ignore
// pairs stay.
void clear_summarizer_input(summarizer_input *input);

// ---------------------------------------------------------------- settings
// "text"/"txt" -> 0, "html" -> 1, "xml" -> 2, comparing case-insensitively only the first
// 4, 3, 4 or 3 characters. 1; anything else raises "Illegal format.\n" and gives 0 with the
// input unchanged.
int set_format_summarizer_input(summarizer_input *input, const char *name);
// The id of an encoding name or alias. 1; an unknown name raises "Illegal encoding.\n" and
// gives 0 with the input unchanged.
int set_encoding_summarizer_input(summarizer_input *input, const char *name);
// Copies the title and sets the title flag. 1, or 0 without memory.
int set_title_summarizer_input(summarizer_input *input, const char *title);
// The field list becomes this one name; sets the fields flag and the XML format. 1 or 0.
int set_field_summarizer_input(summarizer_input *input, const char *name);
// Appends a field name; sets the fields flag and the XML format. 1 or 0.
int add_field_summarizer_input(summarizer_input *input, const char *name);
// Clears the fields flag and the field count.
void clear_fields_summarizer_input(summarizer_input *input);
// Appends a weighted field with its multiplier. 1 or 0.
int add_wts_field_summarizer_input(summarizer_input *input, const char *name, float weight);
// No weighted field any more.
void clear_wts_field_summarizer_input(summarizer_input *input);
// Appends an ignore pair: from "<start>" through the '>' of the next "</end>". 1 or 0.
int add_ignore_text_summarizer_input(summarizer_input *input, const char *start, const char *end);

// ---------------------------------------------------------------- text
// Prepares the NUL-terminated text by the input's format into its text. XML fills the
// weighted field texts; the other formats empty them, so that no field of an earlier
// document weighs this one. text may be the input's own text. Scratch comes from engine
// (may be null). 1, or 0 when input or text is null or memory ran out.
int set_text_summarizer_input(summarizer_input *input, const char *text, summarizer_engine *engine);
// Reads the file whole and sets it as the text. 1; 0 with the input unchanged when the
// file cannot be opened or read or is no regular file (a pipe is refused without waiting).
int set_file_summarizer_input(summarizer_input *input, const char *path, summarizer_engine *engine);
