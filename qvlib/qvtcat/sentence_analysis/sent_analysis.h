// Sentence analysis: a text is categorised sentence by sentence (each sentence cut at ";")
// and the categories found, named group "/" value, are gathered as a two-level list of
// groups and their values, which can be written as a small XML document.
//
// The object (categoriser and sentence tokenizer) and a configured context are read-only
// and shared; an engine and a result belong to one thread. The context's values must not
// change while another thread writes XML from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct d2_strings;
struct d_string;
struct d_strings;
struct dl_tab;
struct ltk_engine;
struct mcatobj;
struct mcatobj_context;
struct mcatobj_engine;
struct mcatobj_input;
struct mcatobj_result;
struct sentence_tkzo;

struct sent_analysis {
    mcatobj *categoriser = nullptr;           // one use held
    sentence_tkzo *sentence_tokenizer = nullptr;   // one use held
};

// Tag names are configuration; values are per document, one per name, absent until set.
struct sent_analysis_tags {
    std::vector<std::string> names;
    std::vector<std::optional<std::string>> values;
    uint32_t count = 0;
};

struct sent_analysis_context {
    sent_analysis_tags analysis;
    sent_analysis_tags data;
    sent_analysis_tags output;   // kept, read by no operation
    std::string scratch;
    int32_t xml_mode = 0;
};

struct sent_analysis_engine {
    ltk_engine *words = nullptr;
    mcatobj_engine *engine = nullptr;
    mcatobj_result *result = nullptr;
    mcatobj_context *context = nullptr;
    mcatobj_input *input = nullptr;
    // Scratch of one text, looked up by view so a name seen again costs no copy.
    struct text_hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, text_hash, std::equal_to<>> reported;
    std::unordered_map<std::string, uint32_t, text_hash, std::equal_to<>> group_index;
    std::string segment;
};

struct sent_analysis_result {
    d_strings *groups = nullptr;        // the group names in order of first appearance
    uint32_t group_count = 0;
    d2_strings *values = nullptr;       // row g < group_count: the values of group g in order
    dl_tab *value_counts = nullptr;     // per group, its number of values
    d_string *text = nullptr;           // a copy of the analysed text
};

sent_analysis *init_sent_analysis();
// Each stores the object and takes a use of it; one stored before keeps its use.
void set_mco_sent_analysis(sent_analysis *sa, mcatobj *categoriser);
void set_sent_tkzo_sent_analysis(sent_analysis *sa, sentence_tkzo *tokenizer);
// Releases both (owner 0) when set. Null passes.
void free_sent_analysis(sent_analysis *sa);

sent_analysis_context *init_sent_analysis_context();
void free_sent_analysis_context(sent_analysis_context *context);
// Empties the values and the scratch; names and counts stay.
void clear_sent_analysis_context(sent_analysis_context *context);
// Append a tag name to that list; a null name is ignored.
void set_analysis_tag_sent_analysis_context(sent_analysis_context *context, const char *name);
void set_data_tag_sent_analysis_context(sent_analysis_context *context, const char *name);
void set_output_tag_sent_analysis_context(sent_analysis_context *context, const char *name);
// The value of every analysis, data and output tag of that name (a null value makes it
// absent again); the number of tags it was given to.
uint32_t set_tag_value_sent_analysis_context(sent_analysis_context *context, const char *name, const char *value);
void set_xml_mode_sent_analysis_context(sent_analysis_context *context, int32_t mode);
// The present analysis values in order, each followed by " .\n"; output is cleared first.
// 1, or 0 when the output could not grow.
int get_analysis_string_sent_analysis_context(d_string *output, const sent_analysis_context *context);

// Null when a part could not be made (init_mcat not called, or memory ran out).
sent_analysis_engine *init_sent_analysis_engine();
void free_sent_analysis_engine(sent_analysis_engine *engine);

// Null when memory ran out.
sent_analysis_result *init_sent_analysis_result();
void free_sent_analysis_result(sent_analysis_result *result);
void clear_sent_analysis_result(sent_analysis_result *result);

// Analyses text into result: each reported category once, at its first matching segment,
// groups and values in order of first appearance. A category name without "/" carries no
// group and is passed over. reserved is ignored. The number of groups; 0 with the result
// only cleared (and holding the text) when an argument or the object's parts are missing;
// -1 when memory ran out (the result then holds what was found before).
int do_sent_analysis(sent_analysis_result *result, const char *text, const void *reserved, const sent_analysis *sa,
                     sent_analysis_engine *engine);

// The XML form: "<qvdoc>", a section per group holding its values each followed by "; ",
// a section per present data tag, "</qvdoc>". Names must be XML names without a colon (in
// well-formed UTF-8); "]]>" inside a value is split across two CDATA sections, control
// characters other than TAB, LF and CR become blanks and bytes of no UTF-8 character (and
// U+FFFE, U+FFFF) U+FFFD, so the output is always well formed. 1; 0 with
// output emptied after "text mode is not supported yet\n" (XML mode 0), "Invalid XML tag
// name: %s" or a failed growth.
int to_xml_sent_analysis_result(d_string *output, const sent_analysis_result *result,
                                const sent_analysis_context *context);
