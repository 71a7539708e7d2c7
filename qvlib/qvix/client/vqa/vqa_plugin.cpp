/*
 * Answers calculator questions such as "what is 2 + 2" or "convert 10 miles to km", and provides
 * the factory that makes the plug-ins by name. Both built-in constructors lead to one builder that
 * fills a plug-in's function slots, and the generic entry points check their arguments and call
 * through those slots. The plug-in holds the shared calculator, while an engine holds matchers and
 * text buffers and so serves one thread at a time. To answer, a question is cut down to its
 * expression, calculated, retried as a conversion if that fails, and added to the result with a
 * short source note.
 */
#include "qvix/client/vqa/vqa_plugin.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvltk/tcalc.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/pcre_matcher.h"

namespace {

// Both compiled caseless and dot-all ("(?is)").
constexpr const char *QUESTION_PATTERN =
    "(?is)^\\s*(?:convert|(?:what|how\\s+much)(?:s|\\s+is)(?:\\s+the\\s+(?:(?:value|result)\\s+of|answer\\s+to))?)"
    "\\s+(.*?)([[:punct:]])*$";
// The fallback for text without a lead phrase. The lazy group leaves trailing punctuation outside,
// together with blanks mixed into it: "2 + 2 ?" gives "2 + 2".
constexpr const char *EXPRESSION_PATTERN = "(?is)^\\s*(.*?)(?:\\s|[[:punct:]])*$";

using url_generator = void (*)(d_string *url);

struct tcalc_plugin_data {
    tcalc *calculator = nullptr;
    url_generator generate_url = nullptr;   // null for "tcalc"
};

// A matcher keeps the state of its last match, so each engine compiles its own pair and the
// plug-in stays read-only between threads.
struct tcalc_plugin_engine {
    tcalc_engine *calc = nullptr;
    pcre_matcher *question = nullptr;
    pcre_matcher *expression = nullptr;
    std::string text;
    std::string converted;   // a conversion question with "in" for its "to"
};

// Also called for an engine whose set-up stopped half-way, so members may be null here.
void free_engine_parts(tcalc_plugin_engine *e)
{
    free_tcalc_engine(e->calc);
    free_pcre_matcher(e->question);
    free_pcre_matcher(e->expression);
    delete e;
}

// Group 1 of the last match with each run of white space made one blank.
void collapsed_group(pcre_matcher *m, std::string *out)
{
    out->clear();
    const int32_t start = get_group_start_pcre_matcher(m, 1);
    const int32_t end = get_group_end_pcre_matcher(m, 1);
    // A group that took no part in the match leaves out empty, which the caller reads as "no
    // expression".
    if (start < 0 || end < start)
        return;
    bool in_blank = false;
    for (int32_t i = start; i < end; i++) {
        const char c = m->subject[i];
        if (c_is_space(static_cast<unsigned char>(c))) {
            if (!in_blank)
                out->push_back(' ');
            in_blank = true;
        } else {
            out->push_back(c);
            in_blank = false;
        }
    }
    // The trailing punctuation the pattern drops takes the closing parentheses of "2 * (3 +
    // 4)?" with it; give back those the expression still lacks, so it can be evaluated.
    long open = 0;
    // For "2 * (3 + 4)?" the group is "2 * (3 + 4", so open is 1 and the scan from the group's end
    // gives back one ")". Balanced text leaves open at 0 and gets nothing added.
    for (const char c : *out)
        open += c == '(' ? 1 : (c == ')' ? -1 : 0);
    for (uint32_t i = static_cast<uint32_t>(end); open > 0 && i < m->subject_length; i++)
        if (m->subject[i] == ')') {
            out->push_back(')');
            open--;
        }
}

// word must be in lower case, since only text is folded. This is a prefix test, and a NUL in text
// ends it before anything beyond is read.
bool same_caseless(const char *text, size_t length, const char *word)
{
    for (size_t i = 0; i < length; i++)
        if (text[i] == '\0' || std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A question that asked to convert: the question pattern took its "convert" branch.
bool asks_to_convert(const char *question)
{
    // Meaningful only after the question pattern has matched: the first word is then known to be
    // one of its lead words, and a prefix is enough to tell them apart.
    while (c_is_space(static_cast<unsigned char>(*question)))
        question++;
    return same_caseless(question, 7, "convert");
}

// People write "convert 10 miles to km"; the calculator converts with "in". The last word
// "to" that does not begin "to the power of" becomes "in"; false when there is none.
bool conversion_with_in(const std::string &x, std::string *out)
{
    constexpr const char *kPower = " the power of";
    // Searches from the end. Below i = 0 the index wraps to npos, which stops the loop; a text
    // under two characters starts there. "10 miles to km" is changed at i = 9 into "10 miles in
    // km".
    for (size_t i = x.size() >= 2 ? x.size() - 2 : std::string::npos; i != std::string::npos; i--) {
        // Requires a word border on both sides, so the "to" in "tons" or "photo" is left alone.
        if (!same_caseless(x.c_str() + i, 2, "to") || (i > 0 && is_word_char(x[i - 1])) ||
            (i + 2 < x.size() && is_word_char(x[i + 2])))
            continue;
        // The single blanks of kPower suffice because collapsed_group has already reduced each run
        // of white space to one.
        if (same_caseless(x.c_str() + i + 2, std::strlen(kPower), kPower))
            continue;
        *out = x.substr(0, i) + "in" + x.substr(i + 2);
        return true;
    }
    return false;
}

vqa_plugin *create_calc_plugin(url_generator generate_url)
{
    tcalc_plugin_data *data = new (std::nothrow) tcalc_plugin_data;
    vqa_plugin *plugin = _init_vqa_plugin();
    // The free slot is not set yet, so free_vqa_plugin would not reach data and it is deleted
    // separately. Once the slots are filled, that one call frees both, as in the calculator
    // failure below.
    if (data == nullptr || plugin == nullptr) {
        delete data;
        free_vqa_plugin(plugin);
        return nullptr;
    }
    plugin->data = data;
    plugin->free = free_tcalc_vqa_plugin;
    plugin->create_engine = create_engine_tcalc_vqa_plugin;
    plugin->free_engine = free_engine_tcalc_vqa_plugin;
    plugin->get_answer = get_answer_tcalc_vqa_plugin;
    data->generate_url = generate_url;
    data->calculator = init_tcalc();
    if (data->calculator == nullptr) {
        free_vqa_plugin(plugin);
        return nullptr;
    }
    return plugin;
}

}   // namespace

vqa_plugin_factory *init_vqa_plugin_factory()
{
    vqa_plugin_factory *factory = new (std::nothrow) vqa_plugin_factory;
    if (factory == nullptr)
        return nullptr;
    // Room for ten entries up front, not a limit.
    factory->names.reserve(10);
    factory->constructors.reserve(10);
    add_plugin_vqa_plugin_factory(factory, "tcalc", create_tcalc_vqa_plugin);
    add_plugin_vqa_plugin_factory(factory, "ozt-calc", create_ozt_calc_vqa_plugin);
    return factory;
}

void free_vqa_plugin_factory(vqa_plugin_factory *factory) { delete factory; }

void add_plugin_vqa_plugin_factory(vqa_plugin_factory *factory, const char *name, vqa_plugin_constructor constructor)
{
    if (factory == nullptr || name == nullptr || constructor == nullptr)
        return;
    // The lists run in parallel, a name and its constructor sharing one index, so both must grow
    // together.
    factory->names.emplace_back(name);
    factory->constructors.push_back(constructor);
}

vqa_plugin *instantiate_plugin_vqa_plugin_factory(const vqa_plugin_factory *factory, const char *name)
{
    if (factory == nullptr || name == nullptr)
        return nullptr;
    // The first entry with the name wins; adding the same name again does not replace it. Each
    // call makes a new plug-in, which the caller frees with free_vqa_plugin.
    for (size_t i = 0; i < factory->names.size(); i++)
        if (factory->names[i] == name)
            return factory->constructors[i]();
    return nullptr;
}

vqa_plugin *_init_vqa_plugin() { return new (std::nothrow) vqa_plugin{}; }

void free_vqa_plugin(vqa_plugin *plugin)
{
    if (plugin == nullptr)
        return;
    // The kind's own clean-up must come first, as it still reads plugin->data.
    if (plugin->free != nullptr)
        plugin->free(plugin);
    delete plugin;
}

void *create_engine_vqa_plugin(const vqa_plugin *plugin)
{
    return plugin != nullptr && plugin->create_engine != nullptr ? plugin->create_engine(plugin) : nullptr;
}

void free_engine_vqa_plugin(const vqa_plugin *plugin, void *engine)
{
    if (plugin != nullptr && engine != nullptr && plugin->free_engine != nullptr)
        plugin->free_engine(plugin, engine);
}

int get_answer_vqa_plugin(const vqa_plugin *plugin, void *engine, const qa_client_request *request,
                          qa_client_result *result)
{
    if (result == nullptr)
        return 0;
    // Cleared before the other checks, so answers to an earlier request do not linger even when
    // there is no plug-in to ask.
    clear_qa_client_result(result);
    if (plugin == nullptr || plugin->get_answer == nullptr)
        return 0;
    return plugin->get_answer(plugin, engine, request, result);
}

vqa_plugin *create_tcalc_vqa_plugin() { return create_calc_plugin(nullptr); }

vqa_plugin *create_ozt_calc_vqa_plugin() { return create_calc_plugin(generate_url_ozt_calc_vqa_plugin); }

void free_tcalc_vqa_plugin(vqa_plugin *plugin)
{
    if (plugin == nullptr)
        return;
    auto *data = static_cast<tcalc_plugin_data *>(plugin->data);
    if (data != nullptr)
        free_tcalc(data->calculator);
    delete data;
    plugin->data = nullptr;
}

void *create_engine_tcalc_vqa_plugin(const vqa_plugin *)
{
    auto *e = new (std::nothrow) tcalc_plugin_engine;
    if (e == nullptr)
        return nullptr;
    e->calc = init_tcalc_engine();
    e->question = init_pcre_matcher(QUESTION_PATTERN);
    e->expression = init_pcre_matcher(EXPRESSION_PATTERN);
    // A matcher can exist and still carry an error, so a null test alone would let an unusable
    // pattern through.
    if (e->calc == nullptr || e->question == nullptr || e->expression == nullptr ||
        has_error_pcre_matcher(e->question) || has_error_pcre_matcher(e->expression)) {
        free_engine_parts(e);
        return nullptr;
    }
    // Questions come from outside: bound the backtracking of the lazy groups.
    set_request_limits_pcre_matcher(e->question);
    set_request_limits_pcre_matcher(e->expression);
    return e;
}

void free_engine_tcalc_vqa_plugin(const vqa_plugin *, void *engine)
{
    if (engine != nullptr)
        free_engine_parts(static_cast<tcalc_plugin_engine *>(engine));
}

int get_answer_tcalc_vqa_plugin(const vqa_plugin *plugin, void *engine, const qa_client_request *request,
                                qa_client_result *result)
{
    if (plugin == nullptr || engine == nullptr || request == nullptr || result == nullptr)
        return 0;
    const auto *data = static_cast<const tcalc_plugin_data *>(plugin->data);
    auto *e = static_cast<tcalc_plugin_engine *>(engine);
    const char *question = get_question_qa_client_request(request);
    if (data == nullptr || question == nullptr)
        return 0;

    std::string &x = e->text;
    x.clear();
    bool explicit_question = false;
    bool conversion = false;
    // A lead phrase is enough: "what is 5" goes to the calculator without the operator test that
    // bare text must pass below. "what is ?" leaves the group empty and falls through to that
    // test.
    if (match_pcre_matcher(e->question, nullptr, question, 0) > 1) {
        collapsed_group(e->question, &x);
        explicit_question = !x.empty();
        conversion = explicit_question && asks_to_convert(question);
    }
    if (!explicit_question) {
        // The matcher borrows its subject, so the text it reads must outlive the match.
        const std::string current = x.empty() ? std::string(question) : x;
        x.clear();
        if (!current.empty() && match_pcre_matcher(e->expression, nullptr, current.c_str(),
                                                   static_cast<uint32_t>(current.size())) > 1)
            collapsed_group(e->expression, &x);
        // Without a lead phrase the text must use an explicit operator; otherwise ordinary text
        // would be tried as a calculation.
        explicit_question =
            !x.empty() && expression_uses_an_explicit_operator_tcalc(data->calculator, e->calc, x.c_str()) != 0;
    }
    if (!explicit_question)
        return 0;

    d_string *value = init_d_string(64);
    if (value == nullptr)
        return 0;
    int answered = 0;
    int32_t rc = calculate_tcalc(data->calculator, e->calc, x.c_str(), value);
    // Only after a failure, so a text the calculator reads as it stands keeps its answer.
    if (rc < 0 && conversion && conversion_with_in(x, &e->converted))
        rc = calculate_tcalc(data->calculator, e->calc, e->converted.c_str(), value);
    if (rc >= 0) {
        const char *v = get_buff_d_string(value);
        // Built from x, so a converted question is still shown with its own "to". For "2 + 2" and
        // the value 4 the first line is "CONTEXT=2 + 2 = 4".
        std::string info = "CONTEXT=" + x + " = " + v + "\nsource=Calculator\ntype=calculator";
        if (data->generate_url != nullptr) {
            d_string *url = init_d_string(64);
            // The URL is an extra: if its buffer cannot be allocated, the answer goes out without
            // that line.
            if (url != nullptr) {
                data->generate_url(url);
                info += "\nURL=";
                info += get_buff_d_string(url);
            }
            free_d_string(url);
        }
        const int32_t a = add_answer_qa_client_result(result, v, 6);
        // A negative index means no answer was added, so there is nothing to attach the note to
        // and the return value stays 0.
        if (a >= 0) {
            add_doc_to_answer_qa_client_result(result, static_cast<uint32_t>(a), 0, 0, info.c_str());
            answered = 1;
        }
    }
    // Freed last because v points into this buffer.
    free_d_string(value);
    return answered;
}

void generate_url_ozt_calc_vqa_plugin(d_string *url)
{
    if (url != nullptr)
        strcpy_d_string(url, VQA_OZT_CALC_URL);
}
