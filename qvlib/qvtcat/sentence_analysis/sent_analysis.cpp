/*
 * Runs a categoriser over a text segment by segment and collects the categories it reports as
 * groups with values, which can then be written as XML. A sent_analysis supplies the categoriser
 * and the sentence tokenizer, while the engine carries the working objects and the lookup tables
 * of the current text. do_sent_analysis clears the result and those tables, then sends each
 * segment through analyse_segment to add_category, which fills the result. The context is separate
 * from that path: its tags are set by the caller, and to_xml_sent_analysis_result joins its data
 * values to a finished result.
 */
#include "qvtcat/sentence_analysis/sent_analysis.h"

#include <cstring>
#include <new>
#include <string_view>

#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/utkize.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"

sent_analysis *init_sent_analysis()
{
    return new (std::nothrow) sent_analysis;
}

// The use taken here is given back by free_sent_analysis, so the caller keeps its own use and must
// still release it. A null categoriser is stored as it is, and do_sent_analysis then returns 0.
void set_mco_sent_analysis(sent_analysis *sa, mcatobj *categoriser)
{
    if (sa == nullptr)
        return;
    if (categoriser != nullptr)
        inc_refcount_mcatobj(&categoriser->count);
    sa->categoriser = categoriser;
}

void set_sent_tkzo_sent_analysis(sent_analysis *sa, sentence_tkzo *tokenizer)
{
    if (sa == nullptr)
        return;
    if (tokenizer != nullptr)
        add_count_sentence_tkzo(tokenizer);
    sa->sentence_tokenizer = tokenizer;
}

void free_sent_analysis(sent_analysis *sa)
{
    if (sa == nullptr)
        return;
    if (sa->categoriser != nullptr)
        rm_mcatobj(sa->categoriser, 0);
    if (sa->sentence_tokenizer != nullptr)
        rm_sentence_tkzo(sa->sentence_tokenizer, 0);
    delete sa;
}

// ---------------------------------------------------------------- context

sent_analysis_context *init_sent_analysis_context()
{
    return new (std::nothrow) sent_analysis_context;
}

void free_sent_analysis_context(sent_analysis_context *context)
{
    // Deleting null does nothing, so no test is needed.
    delete context;
}

namespace {

// Resets the values without shrinking the vector: names[i] and values[i] must stay a pair.
void clear_values(sent_analysis_tags &tags)
{
    for (auto &value : tags.values)
        value.reset();
}

// Names, values and count grow together, since the other functions use one index for all three. A
// name given twice gets two entries, and set_value then fills both.
void add_tag(sent_analysis_tags &tags, const char *name)
{
    if (name == nullptr)
        return;
    tags.names.emplace_back(name);
    tags.values.emplace_back();
    tags.count++;
}

// Goes on after a match so that repeated names all get the value. The value is copied into the
// tag, so the caller's string may go afterwards.
uint32_t set_value(sent_analysis_tags &tags, const char *name, const char *value)
{
    uint32_t given = 0;
    for (uint32_t i = 0; i < tags.count; i++) {
        if (tags.names[i] != name)
            continue;
        if (value != nullptr)
            tags.values[i] = value;
        else
            tags.values[i].reset();
        given++;
    }
    return given;
}

} // namespace

// xml_mode is a setting like the tag names and is not touched, so a context can be reused for the
// next document without being configured again.
void clear_sent_analysis_context(sent_analysis_context *context)
{
    if (context == nullptr)
        return;
    clear_values(context->analysis);
    clear_values(context->data);
    clear_values(context->output);
    context->scratch.clear();
}

void set_analysis_tag_sent_analysis_context(sent_analysis_context *context, const char *name)
{
    if (context != nullptr)
        add_tag(context->analysis, name);
}

void set_data_tag_sent_analysis_context(sent_analysis_context *context, const char *name)
{
    if (context != nullptr)
        add_tag(context->data, name);
}

void set_output_tag_sent_analysis_context(sent_analysis_context *context, const char *name)
{
    if (context != nullptr)
        add_tag(context->output, name);
}

// The three lists are searched independently. A name standing once among the analysis tags and
// twice among the data tags returns 3, and 0 tells the caller that no tag has that name.
uint32_t set_tag_value_sent_analysis_context(sent_analysis_context *context, const char *name, const char *value)
{
    if (context == nullptr || name == nullptr)
        return 0;
    return set_value(context->analysis, name, value) + set_value(context->data, name, value) +
           set_value(context->output, name, value);
}

void set_xml_mode_sent_analysis_context(sent_analysis_context *context, int32_t mode)
{
    if (context != nullptr)
        context->xml_mode = mode;
}

int get_analysis_string_sent_analysis_context(d_string *output, const sent_analysis_context *context)
{
    if (output == nullptr)
        return 0;
    // Cleared before the context is looked at, so a null context gives an empty string and still
    // 1.
    clear_d_string(output);
    if (context == nullptr)
        return 1;
    // Present values "Hello" and "World" with an absent one between them give "Hello .", LF,
    // "World .", LF. After a failed append the output keeps what was written before it.
    for (const auto &value : context->analysis.values)
        if (value.has_value() && (memcat_d_string(output, value->data(), value->size()) == 0 ||
                                  fast_strcat_d_string(output, " .\n") == 0))
            return 0;
    return 1;
}

// ---------------------------------------------------------------- engine and result

sent_analysis_engine *init_sent_analysis_engine()
{
    auto *e = new (std::nothrow) sent_analysis_engine;
    if (e == nullptr)
        return nullptr;
    e->words = init_ltk_engine();
    e->engine = init_mcatobj_engine();
    e->result = init_mcatobj_result();
    e->context = init_mcatobj_context();
    e->input = init_mcatobj_input();
    // All parts are tried first and tested together. The members start as null in the header, so
    // the release function never sees an unset pointer.
    if (e->words == nullptr || e->engine == nullptr || e->result == nullptr || e->context == nullptr ||
        e->input == nullptr) {
        free_sent_analysis_engine(e);
        return nullptr;
    }
    return e;
}

void free_sent_analysis_engine(sent_analysis_engine *engine)
{
    if (engine == nullptr)
        return;
    rm_mcatobj_input(engine->input, 0);
    rm_mcatobj_context(engine->context, 0);
    rm_mcatobj_result(engine->result, 0);
    rm_mcatobj_engine(engine->engine, 0);
    rm_ltk_engine(engine->words, 0);
    delete engine;
}

sent_analysis_result *init_sent_analysis_result()
{
    auto *r = new (std::nothrow) sent_analysis_result;
    if (r == nullptr)
        return nullptr;
    r->groups = init_d_strings(100);
    r->values = init_d2_strings(16);
    r->value_counts = init_dl_tab(16);
    r->text = init_d_string(100);
    // As with the engine, one test covers the four parts, and a half-made result goes back through
    // its own release function.
    if (r->groups == nullptr || r->values == nullptr || r->value_counts == nullptr || r->text == nullptr) {
        free_sent_analysis_result(r);
        return nullptr;
    }
    return r;
}

void free_sent_analysis_result(sent_analysis_result *result)
{
    if (result == nullptr)
        return;
    rm_d_strings(result->groups, 0);
    free_d2_strings(result->values);
    free_dl_tab(result->value_counts);
    free_d_string(result->text);
    delete result;
}

void clear_sent_analysis_result(sent_analysis_result *result)
{
    if (result == nullptr)
        return;
    // Rows are emptied, not dropped, so a reused result keeps its room.
    clear_d_strings(result->groups);
    clear_d2_strings(result->values);
    clear_dl_tab(result->value_counts);
    result->group_count = 0;
    clear_d_string(result->text);
}

// ---------------------------------------------------------------- analysis

namespace {

// False when memory ran out.
bool add_category(sent_analysis_result *result, sent_analysis_engine *engine, const char *name)
{
    // The lookup covers the whole text, not just this segment, so a category matching in several
    // sentences is added once. A null name counts as nothing to add, not as a failure.
    if (name == nullptr || engine->reported.find(std::string_view(name)) != engine->reported.end())
        return true;
    engine->reported.emplace(name);
    // Only the first slash divides: "sport/ball/foot" gives group "sport" and value "ball/foot". A
    // name without a slash has already been put in reported, so its next appearance ends at the
    // first test.
    const char *slash = strchr(name, '/');
    if (slash == nullptr)
        return true;
    const std::string_view group(name, static_cast<size_t>(slash - name));
    // A group's number is its row in groups, values and value_counts alike, given in order of
    // first appearance.
    auto place = engine->group_index.find(group);
    if (place == engine->group_index.end()) {
        const uint32_t g = result->group_count;
        // The count first: a failed name then leaves groups and group count agreeing.
        if (set_at_dl_tab(result->value_counts, g, 0) == nullptr ||
            d_strings_add_str_with_length(result->groups, group.data(), static_cast<uint32_t>(group.size())) == 0)
            return false;
        // The index entry is made only after both tables took the new group, so a number found
        // there always has its row.
        place = engine->group_index.emplace(group, g).first;
        result->group_count++;
    }
    const uint32_t g = place->second;
    const int32_t count = get_at_dl_tab(result->value_counts, g);
    // The value goes into the first free place of the row, and the count is raised only
    // afterwards. If the store fails, the count still describes the values really present.
    if (set_at_d2_strings(result->values, g, static_cast<uint32_t>(count), slash + 1) == 0)
        return false;
    set_at_dl_tab(result->value_counts, g, count + 1);
    return true;
}

// Matches engine->segment and adds what comes back. The matcher is given the segment's own buffer,
// which stays unchanged until the next segment is assigned, after this call is over.
bool analyse_segment(sent_analysis_result *result, const sent_analysis *sa, sent_analysis_engine *engine)
{
    set_type_mcatobj_input(engine->input, "txt");
    set_string_mcatobj_input(engine->input, engine->segment.c_str());
    const int rows = match_mcatobj(engine->result, engine->input, sa->categoriser, engine->context, engine->engine);
    // A row count of zero or less leaves the loop unentered and is taken as no category found.
    for (int j = 0; j < rows; j++)
        if (!add_category(result, engine, get_external_stringid_mcatobj_result(j, engine->result)))
            return false;
    return true;
}

} // namespace

int do_sent_analysis(sent_analysis_result *result, const char *text, const void * /*reserved*/,
                     const sent_analysis *sa, sent_analysis_engine *engine)
{
    if (result == nullptr)
        return 0;
    // Comes before every other test, so even a refused call leaves nothing of an earlier text. For
    // the same reason text must not point into result->text, which is emptied here before it would
    // be copied.
    clear_sent_analysis_result(result);
    if (text == nullptr)
        return 0;
    if (strcpy_d_string(result->text, text) == 0)
        return -1;
    if (sa == nullptr || sa->categoriser == nullptr || sa->sentence_tokenizer == nullptr || engine == nullptr)
        return 0;
    sentence_token *t = get_token_sentence_tkzo(sa->sentence_tokenizer);
    if (t == nullptr)
        return 0;
    // Both tables belong to one text. Group numbers kept from an earlier text would point to rows
    // the cleared result no longer has, and names kept in reported would be passed over.
    engine->reported.clear();
    engine->group_index.clear();
    bool ok = true;
    // t is the token obtained for this text and is kept for the release at the end, while s is
    // what each step returns and becomes null when the sentences are used up.
    for (sentence_token *s = first_token_sentence_tkzo(t, text, sa->sentence_tokenizer, engine->words); s != nullptr;
         s = next_token_sentence_tkzo(t, text, sa->sentence_tokenizer, engine->words)) {
        const std::string_view sentence(get_buff_sentence_token(s));
        size_t from = 0;
        // "a;b" gives the segments "a" and "b". "a;" gives only "a", because from then equals the
        // size, whereas "a;;b" also sends the empty segment in the middle to the matcher.
        while (from < sentence.size()) {
            const size_t cut = sentence.find(';', from);
            const size_t end = cut == std::string_view::npos ? sentence.size() : cut;
            // Copied out of the sentence because the matcher is given a NUL-terminated string, and
            // a view ending at ";" has no NUL there.
            engine->segment.assign(sentence.substr(from, end - from));
            ok = analyse_segment(result, sa, engine);
            // The npos test must come before the step below: npos + 1 wraps to 0, and the sentence
            // would start again without end.
            if (!ok || cut == std::string_view::npos)
                break;
            from = cut + 1;
        }
        if (!ok)
            break;
    }
    // The loops are left by break and not by return, so the token is released after a failure too.
    rm_token_sentence_tkzo(t, sa->sentence_tokenizer, 0);
    return ok ? static_cast<int>(result->group_count) : -1;
}

// ---------------------------------------------------------------- XML form

namespace {

// The code point of the well-formed UTF-8 character at text and its width, or width 0.
uint32_t code_point(const char *text, size_t *width)
{
    *width = char_length_utkize(text);
    // Read as unsigned bytes, so that a lead byte above 0x7F is not sign-extended. For the bytes
    // C3 A9 the result is 3 << 6 | 0x29 = 0xE9.
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    switch (*width) {
    case 1: return p[0];
    case 2: return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    case 3: return (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    case 4: return (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    default: return 0;
    }
}

// The colon is left out: a namespace-aware reader refuses a prefix nobody declared.
bool is_name_start(uint32_t c)
{
    // The ranges have deliberate holes: 0xD7 and 0xF7, the multiplication and division signs, are
    // refused although their neighbours are letters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// Wider than is_name_start by digits, "-", "." and a few marks, which may follow but not begin a
// name: "a-1" passes and "1a" does not.
bool is_name_char(uint32_t c)
{
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

// Names come from category names and callers' tags, so they are checked before they
// become markup.
bool is_xml_name(const char *name)
{
    if (*name == '\0')
        return false;
    for (const char *p = name; *p != '\0';) {
        size_t width = 0;
        const uint32_t c = code_point(p, &width);
        // Width 0 must be refused before p moves on, since the loop would otherwise stay on the
        // same byte for ever.
        if (width == 0 || !(p == name ? is_name_start(c) : is_name_char(c)))
            return false;
        p += width;
    }
    return true;
}

// A "]]>" in the text would end the section early: it is split across two sections. Only
// XML characters may stand even in CDATA: other controls than TAB, LF and CR become blanks,
// bytes of no UTF-8 character and U+FFFE, U+FFFF the replacement character.
void append_cdata_text(std::string &out, const char *text)
{
    for (const char *p = text; *p != '\0';) {
        size_t width = 0;
        const uint32_t c = code_point(p, &width);
        // Looks back in the source, not in out, and the distance test keeps p[-2] inside the text.
        // For "a]]>b" the first section ends after "a]]" and the second begins with ">b".
        if (c == '>' && p - text >= 2 && p[-1] == ']' && p[-2] == ']')
            out.append("]]><![CDATA[");
        if (width == 0 || c == 0xFFFE || c == 0xFFFF) {
            out.append("\xEF\xBF\xBD");
            // A bad byte is stepped over alone, so each gives its own replacement character, while
            // U+FFFE and U+FFFF are stepped over by their full width.
            p += width == 0 ? 1 : width;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out.push_back(' ');
            p++;
        } else {
            out.append(p, width);
            p += width;
        }
    }
}

// Writes the name as it stands, so it must have passed is_xml_name. Each call needs its
// close_section, or both the CDATA section and the element stay open.
void open_section(std::string &out, std::string_view name)
{
    out.append("<").append(name).append(">\n<![CDATA[");
}

void close_section(std::string &out, std::string_view name)
{
    out.append("]]>\n</").append(name).append(">\n");
}

} // namespace

int to_xml_sent_analysis_result(d_string *output, const sent_analysis_result *result,
                                const sent_analysis_context *context)
{
    if (output == nullptr)
        return 0;
    clear_d_string(output);
    if (result == nullptr || context == nullptr)
        return 0;
    if (context->xml_mode == 0) {
        QV_RAISE(0, "%s", "text mode is not supported yet\n");
        return 0;
    }
    // All names are checked before any markup is built, so a bad one leaves the output empty and
    // not cut off halfway.
    for (uint32_t g = 0; g < result->group_count; g++)
        if (const char *group = get_at_d_strings(nullptr, result->groups, g); !is_xml_name(group)) {
            QV_RAISE(0, "Invalid XML tag name: %s", group);
            return 0;
        }
    // A tag without a value is not written below, so its name is not checked either. Analysis and
    // output tags play no part in the XML.
    for (uint32_t i = 0; i < context->data.count; i++)
        if (context->data.values[i].has_value() && !is_xml_name(context->data.names[i].c_str())) {
            QV_RAISE(0, "Invalid XML tag name: %s", context->data.names[i].c_str());
            return 0;
        }
    std::string out = "<qvdoc>\n";
    for (uint32_t g = 0; g < result->group_count; g++) {
        const std::string_view group = get_at_d_strings(nullptr, result->groups, g);
        open_section(out, group);
        const auto count = static_cast<uint32_t>(get_at_dl_tab(result->value_counts, g));
        // The count decides how far row g is read, as it is raised only for values that were
        // stored.
        for (uint32_t k = 0; k < count; k++) {
            // The "; " after each value also keeps a "]]" at the end of one value apart from a ">"
            // at the start of the next, a pair the look-back inside append_cdata_text could not
            // see.
            append_cdata_text(out, get_at_d2_strings(result->values, g, k));
            out.append("; ");
        }
        close_section(out, group);
    }
    for (uint32_t i = 0; i < context->data.count; i++) {
        if (!context->data.values[i].has_value())
            continue;
        open_section(out, context->data.names[i]);
        append_cdata_text(out, context->data.values[i]->c_str());
        close_section(out, context->data.names[i]);
    }
    out.append("</qvdoc>\n");
    // The document is built in a local string and handed over in a single append, so the output
    // grows at one place only.
    return memcat_d_string(output, out.data(), out.size()) != 0 ? 1 : 0;
}
