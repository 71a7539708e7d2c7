// li_config: the configuration section of a rule project, its parameter form and the
// tokenizer self-test.
#include "qvkowa/li_build/li_config.h"
#include "qvkowa/li_build/li_rule_file.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qvcjk/dtagger/tagger_o_tkzo.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_file.h"
#include "qvcl/clmatcher.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li_build.li_config";

// Longest message of the parameter form, as its callers have always received it.
constexpr size_t kParamMessageSize = 200;

// ---------------------------------------------------------------- resources

// A loaded resource with the loader's use, held for one scope. Loaders differ (some give a
// use count of 0, some of 1): the holder counts one use of its own either way, so that
// whoever the resource is given to takes a use of their own, and the holder's goes back at
// the end of the scope: a resource nobody took is freed, one given away stays.
template <typename T, auto Count, void (*Release)(T *, int32_t)> class held {
  public:
    held() = default;
    explicit held(T *resource) : p_(resource)
    {
        if (p_ != nullptr && p_->*Count == 0)
            p_->*Count = 1;
    }
    ~held() { reset(); }
    held(const held &) = delete;
    held &operator=(const held &) = delete;
    held &operator=(held &&other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    T *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    void reset()
    {
        if (p_ != nullptr)
            Release(p_, 0);
        p_ = nullptr;
    }
    T *p_ = nullptr;
};

using held_tokenizer = held<tokenizer_o, &tokenizer_o::count, rm_tokenizer_o>;
using held_tagger = held<htagger, &htagger::count, rm_htagger>;
using held_u_tagger = held<u_htagger, &u_htagger::use_count, rm_u_htagger>;
using held_case_semantic = held<case_semantic, &case_semantic::count, rm_case_semantic>;
using held_case_mapping = held<case_mapping, &case_mapping::count, rm_case_mapping>;
using held_sentence_tokenizer = held<sentence_tkzo, &sentence_tkzo::count, rm_sentence_tkzo>;
using held_tlp = held<language_pkg, &language_pkg::ref_count, rm_language_pkg>;
using held_tlp_context = held<language_pkg_context, &language_pkg_context::ref_count, rm_language_pkg_context>;
using held_synonyms = held<clmatcher, &clmatcher::count, rm_clmatcher>;
using held_concepts = held<concepts, &concepts::ref_count, rm_concepts>;

// Each setter of the classifier builder takes a use and overwrites what it held: the use
// of the resource it replaces goes back here, after the new one is taken (the same
// resource again stays held).
void give_tokenizer(li_classifier_builder *c, tokenizer_o *tk)
{
    tokenizer_o *old = c->tokenizer;
    set_tkzo_li_classifier_builder(c, tk);
    rm_tokenizer_o(old, 0);
}

void give_tagger(li_classifier_builder *c, htagger *t)
{
    htagger *old = c->tagger;
    set_tagger_li_classifier_builder(c, t);
    if (old != nullptr)
        rm_htagger(old, 0);
}

void give_u_tagger(li_classifier_builder *c, u_htagger *t)
{
    u_htagger *old = c->u_tagger;
    set_uhtagger_li_classifier_builder(c, t);
    if (old != nullptr)
        rm_u_htagger(old, 0);
}

void give_case_semantic(li_classifier_builder *c, case_semantic *s)
{
    case_semantic *old = c->semantic;
    set_case_semantic_li_classifier_builder(c, s);
    if (old != nullptr)
        rm_case_semantic(old, 0);
}

void give_case_mapping(li_classifier_builder *c, case_mapping *m)
{
    case_mapping *old = c->mapping;
    set_case_mapping_li_classifier_builder(c, m);
    if (old != nullptr)
        rm_case_mapping(old, 0);
}

void give_sentence_tokenizer(li_classifier_builder *c, sentence_tkzo *st)
{
    sentence_tkzo *old = c->sentence_tokenizer;
    set_sentence_stkzo_li_classifier_builder(c, st);
    if (old != nullptr)
        rm_sentence_tkzo(old, 0);
}

void give_paragraph_config(li_classifier_builder *c, const char *config)
{
    sentence_tkzo *old = c->paragraph_tokenizer;
    set_para_stkzo_li_classifier_builder(c, config);
    if (old != nullptr)
        rm_sentence_tkzo(old, 0);
}

// The package and a memory engine of its own for the expansions.
void give_tlp(li_builder *b, language_pkg *pkg)
{
    set_tlp_li_builder(b, pkg);
    b->tlp_memory = init_language_pkg_mem_engine(pkg);
}

void give_tlp_context(li_builder *b, language_pkg_context *context)
{
    context->ref_count++;
    if (b->tlp_context != nullptr)
        rm_language_pkg_context(b->tlp_context, 0);
    b->tlp_context = context;
}

uint32_t debug_level_of(const char *mode, uint32_t level)
{
    if (std::strcmp(mode, "debug") == 0 || std::strcmp(mode, "debug=shallow") == 0)
        return 1;
    if (std::strcmp(mode, "debug=deep") == 0)
        return 2;
    return level;
}

// The name always begins with the key, which the matcher strips before splitting.
void register_default_fields(li_builder *b)
{
    d_string *list = init_d_string(64);
    get_default_field_name_li_builder(list, b);
    const std::string name = std::string("default_fields:") + get_buff_d_string(list);
    add_field_names_to_li_builder(b, name.c_str(), &b->default_fields_id);
    free_d_string(list);
}

void register_ignore_fields(li_builder *b)
{
    d_string *name = init_d_string(64);
    get_ignore_field_name_li_builder(name, b);
    add_field_names_to_li_builder(b, get_buff_d_string(name), &b->ignore_fields_id);
    free_d_string(name);
}

// ---------------------------------------------------------------- the configuration section

// What the section names for after it, and what it loaded that the later steps use (the
// classifier builder holds their uses).
struct config_state {
    std::string tokenizer_path, concepts_path, sentence_path, para;
    bool has_tokenizer = false, has_concepts = false, has_sentence = false, has_para = false;
    held_tagger tagger;
    held_u_tagger u_tagger;
};

using key_action = void (*)(li_builder *b, config_state &s, const char *value);

struct config_key {
    std::string_view key;
    key_action apply;
};

void remember(std::string &path, bool &given, const char *value)
{
    path = value;
    given = true;
}

// Tested in this order; the first key that is a prefix of the line applies.
const config_key kConfigKeys[] = {
    {"tokenizer:",
     [](li_builder *, config_state &s, const char *v) {
         remember(s.tokenizer_path, s.has_tokenizer, v);
     }},
    {"concept:",
     [](li_builder *, config_state &s, const char *v) {
         remember(s.concepts_path, s.has_concepts, v);
     }},
    {"sentence_tokenizer:",
     [](li_builder *, config_state &s, const char *v) {
         remember(s.sentence_path, s.has_sentence, v);
     }},
    {"tagger:",
     [](li_builder *b, config_state &s, const char *v) {
         if (held_tagger t(load_htagger(v)); t) {
             give_tagger(b->classifier, t.get());
             s.tagger = std::move(t);
         }
     }},
    {"uhtagger:",
     [](li_builder *b, config_state &s, const char *v) {
         if (held_u_tagger t(load_u_htagger(v)); t) {
             give_u_tagger(b->classifier, t.get());
             s.u_tagger = std::move(t);
         }
     }},
    {"PARA:",
     [](li_builder *, config_state &s, const char *v) {
         remember(s.para, s.has_para, v);
     }},
    {"CASE_SEMANTIC:",
     [](li_builder *b, config_state &, const char *v) {
         if (held_case_semantic cs(load_from_txt_file_case_semantic(v)); cs)
             give_case_semantic(b->classifier, cs.get());
     }},
    {"CASE_MAPPING:",
     [](li_builder *b, config_state &, const char *v) {
         if (held_case_mapping cm(load_case_mapping(v)); cm)
             give_case_mapping(b->classifier, cm.get());
     }},
    {"tags_to_expand:",
     [](li_builder *b, config_state &, const char *v) {
         if (held_tlp_context c(load_txt_language_pkg_context(v)); c)
             give_tlp_context(b, c.get());
     }},
    {"tlp:",
     [](li_builder *b, config_state &, const char *v) {
         if (held_tlp pkg(load_language_pkg(v)); pkg)
             give_tlp(b, pkg.get());
     }},
    // Only the value is split: with the key in the first name, "a" would not match
    // "default_fields:a" and a second line would append a field named after the key.
    {"default_fields:",
     [](li_builder *b, config_state &, const char *v) {
         if (v[0] == 0)
             return;
         add_field_name_default_fields_li_builder(b, v);
         register_default_fields(b);
     }},
    {"ignore_fields:",
     [](li_builder *b, config_state &, const char *v) {
         add_field_name_ignore_fields_li_builder(b, v);
         register_ignore_fields(b);
     }},
    {"build-mode:",
     [](li_builder *b, config_state &, const char *v) {
         b->debug_level = debug_level_of(v, b->debug_level);
         initialize_ruleids_builder(b);
     }},
    {"synonym_list:",
     [](li_builder *b, config_state &, const char *v) {
         if (held_synonyms m(load_clmatcher(v)); m)
             set_synonym_list_li_builder(b, m.get());
     }},
};

// One line, whole, without its line-end characters; false at the end of the file.
bool read_line(FILE *file, std::string &line)
{
    line.clear();
    int ch = std::getc(file);
    if (ch == EOF)
        return false;
    for (; ch != EOF && ch != '\n'; ch = std::getc(file))
        line.push_back(static_cast<char>(ch));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return true;
}

bool ends_section(const std::string &line)
{
    return line.empty() || line[0] == '#' || std::isspace(static_cast<unsigned char>(line[0])) != 0;
}

// A message of the reader: to the builder's callback, else through the diagnostics sink
// as the user's output.
void report_output(const li_builder *b, const std::string &text)
{
    if (b->message != nullptr)
        b->message(text.c_str());
    else
        qv_diag_text(QV_DIAG_OUTPUT, text.c_str());
}

void report_unknown_line(const li_builder *b, const std::string &line)
{
    const std::string text = "Unknown configuration line ignored: " + line + "\n";
    if (b->message != nullptr)
        b->message(text.c_str());
    else
        QV_RAISE(QV_ERR_WARNING, "[%s,%d,%s] warning.\n%s", kModule, __LINE__, "read_config_li_builder", text.c_str());
}

// 1 when the line was a configuration key, 0 when it was not.
int apply_line(li_builder *b, config_state &s, const std::string &line)
{
    for (const config_key &k : kConfigKeys)
        if (line.compare(0, k.key.size(), k.key) == 0) {
            k.apply(b, s, line.c_str() + k.key.size());
            return 1;
        }
    return 0;
}

// The steps after the section: the tokenizer, the concept extractor, the sentence and
// paragraph tokenizers. Self-test failures are reported and never stop the reader.
void load_after_section(li_builder *b, const config_state &s)
{
    li_classifier_builder *c = b->classifier;
    held_tokenizer chosen;
    tagger_o *u_tagger_form = s.u_tagger ? get_tagger_o_u_htagger(s.u_tagger.get()) : nullptr;
    if (u_tagger_form != nullptr) {
        chosen = held_tokenizer(to_tokenizer_o_tagger_o(u_tagger_form));
        if (chosen) {
            give_tokenizer(c, chosen.get());
            check_tkzo_for_li(chosen.get(), b, nullptr, 0);
        }
    } else if (s.has_tokenizer) {
        chosen = held_tokenizer(universal_load_tokenizer_o(s.tokenizer_path.c_str()));
        if (chosen) {
            give_tokenizer(c, chosen.get());
            check_tkzo_for_li(chosen.get(), b, nullptr, 0);
            if (s.tagger)
                set_tkzo_htagger(s.tagger.get(), chosen.get());
        }
    }

    if (s.has_concepts) {
        held_concepts extractor(load_concepts(s.concepts_path.c_str()));
        if (!extractor) {
            report_output(b, "Unable to open concept file " + s.concepts_path + "\n");
        } else {
            if (chosen) {
                set_tkzo_concepts(extractor.get(), chosen.get());
            } else if (tokenizer_o *own = get_tokenizer_from_concepts(extractor.get()); own != nullptr) {
                check_tkzo_for_li(own, b, nullptr, 0);
                give_tokenizer(c, own);
            }
            if (s.tagger)
                set_htagger_concepts(extractor.get(), s.tagger.get());
            set_concepts_li_builder(b, extractor.get());
        }
    }

    if (s.has_sentence) {
        held_sentence_tokenizer st(load_sentence_tkzo(s.sentence_path.c_str()));
        if (!st)
            report_output(b, "Unable to open sentence_tokenizer file " + s.sentence_path + "\n");
        b->own_sentence_tokenizer = 1;
        give_sentence_tokenizer(c, st.get());
    }

    if (s.has_para)
        give_paragraph_config(c, s.para.c_str());
}

// Reads the section and loads what it names. A rule line that ended the section goes to
// rule_line, or without one the file goes back to its start for the rule reader.
void read_section(FILE *file, li_builder *b, std::string *rule_line)
{
    if (rule_line != nullptr)
        rule_line->clear();
    config_state state;
    std::string line;
    for (;;) {
        const long start = rule_line == nullptr ? std::ftell(file) : 0;
        if (!read_line(file, line) || ends_section(line))
            break;
        if (apply_line(b, state, line) != 0)
            continue;
        // Rules right after the settings, with no separating line, are the rule section.
        if (starts_with_rule_keyword_li_builder(line.c_str()) != 0) {
            if (rule_line != nullptr)
                *rule_line = std::move(line);
            else if (start < 0 || std::fseek(file, start, SEEK_SET) != 0)
                QV_RAISE_AT(kModule, __LINE__, "read_config_li_builder",
                            "Unable to return to the first rule line: %s\n", line.c_str());
            break;
        }
        report_unknown_line(b, line);
    }
    load_after_section(b, state);
}

// ---------------------------------------------------------------- the self-test

struct self_test {
    const char *text;
    uint32_t expected;
    const char *failure;
};

constexpr self_test kBraceTest = {"_per{ab}", 3, "Tokenizer doesn't tokenize _per{ab} correctly"};
constexpr self_test kStemmingTests[] = {
    {"book@N", 1, "Tokenizer doesn't tokenize book@N correctly for stemming rules "},
    {"book@", 1, "Tokenizer doesn't tokenize book@ correctly for stemming rules "},
};
constexpr self_test kTaggingTest = {":N :Npl :V3sg :PUNC", 4,
                                    "Tokenizer doesn't tokenize correctly to handle taggging rules "};

// The number of tokens of the text, or 0 when there is no first token (or no token record
// to cut into). A tokenizer that gives more tokens than the text has bytes is wrong
// already: counting stops there.
uint32_t count_tokens(tokenizer_o *tk, token *t, const char *text)
{
    if (t == nullptr)
        return 0;
    const uint32_t limit = static_cast<uint32_t>(std::strlen(text)) + 1;
    if (first_token_tokenizer_o(tk, t, text) == nullptr)
        return 0;
    uint32_t n = 1;
    while (n <= limit && next_token_tokenizer_o(tk, t, text) != nullptr)
        n++;
    return n;
}

void report_failure(const li_builder *b, li_config_message message, const char *text)
{
    if (b != nullptr && b->message != nullptr)
        b->message(text);
    else if (message != nullptr)
        message(text);
    else
        QV_RAISE_AT(kModule, __LINE__, "check_tkzo_for_li", "%s", text);
}

bool run_test(tokenizer_o *tk, token *t, const self_test &test, const li_builder *b, li_config_message message)
{
    if (count_tokens(tk, t, test.text) == test.expected)
        return true;
    report_failure(b, message, test.failure);
    return false;
}

// The parameter form's messages: cut to the size they always had, then to the callback,
// else raised.
void report_param(li_config_message message, const char *prefix, const char *path)
{
    char text[kParamMessageSize];
    std::snprintf(text, sizeof text, "%s%s", prefix, path);
    if (message != nullptr)
        message(text);
    else
        pup_exeption(QV_ERR_ERROR, text);
}

}  // namespace


int read_config_lines_li_builder(FILE *file, li_builder *b, li_builder_engine *, std::string *rule_line)
{
    if (file == nullptr || b == nullptr || rule_line == nullptr)
        return 0;
    read_section(file, b, rule_line);
    return 1;
}

int read_config_li_builder(FILE *file, li_builder *b, li_builder_engine *)
{
    if (file == nullptr || b == nullptr)
        return 0;
    read_section(file, b, nullptr);
    return 1;
}

int add_config_params_li_builder(li_builder *b, const char *tokenizer_path, const char *sentence_tokenizer_path,
                                 const char *tagger_path, const char *u_tagger_path, const char *case_mapping_path,
                                 const char *concepts_path, const char *tlp_path, const char *tlp_context_path,
                                 const char *para_config, const char *default_fields, const char *ignore_fields,
                                 const char *build_mode, li_config_message message)
{
    if (b == nullptr)
        return 0;
    li_classifier_builder *c = b->classifier;
    b->message = message;

    // A tokenizer that fails the self-test would compile rules the matcher never meets.
    held_tokenizer tokenizer;
    if (tokenizer_path != nullptr) {
        held_tokenizer tk(universal_load_tokenizer_o(tokenizer_path));
        if (tk && check_tkzo_for_li(tk.get(), b, message, 0) != 0) {
            give_tokenizer(c, tk.get());
            tokenizer = std::move(tk);
        }
    }

    if (sentence_tokenizer_path != nullptr) {
        held_sentence_tokenizer st(load_sentence_tkzo(sentence_tokenizer_path));
        if (!st) {
            report_param(message, "Unable to open sentence_tokenizer file ", sentence_tokenizer_path);
            return 0;
        }
        b->own_sentence_tokenizer = 1;
        give_sentence_tokenizer(c, st.get());
    }

    held_tagger tagger;
    if (tagger_path != nullptr)
        if ((tagger = held_tagger(load_htagger(tagger_path))))
            give_tagger(c, tagger.get());
    if (u_tagger_path != nullptr)
        if (held_u_tagger u(load_u_htagger(u_tagger_path)); u)
            give_u_tagger(c, u.get());
    if (case_mapping_path != nullptr)
        if (held_case_mapping cm(load_case_mapping(case_mapping_path)); cm)
            give_case_mapping(c, cm.get());

    if (concepts_path != nullptr) {
        held_concepts extractor(load_concepts(concepts_path));
        if (!extractor) {
            report_param(message, "Unable to open concepts file ", concepts_path);
            return 0;
        }
        if (tokenizer) {
            set_tkzo_concepts(extractor.get(), tokenizer.get());
        } else if (tokenizer_o *own = get_tokenizer_from_concepts(extractor.get()); own != nullptr) {
            if (check_tkzo_for_li(own, b, message, 0) != 0)
                give_tokenizer(c, own);
        }
        if (tagger)
            set_htagger_concepts(extractor.get(), tagger.get());
        set_concepts_li_builder(b, extractor.get());
    }

    if (tlp_path != nullptr && tlp_context_path != nullptr) {
        if (held_tlp pkg(load_language_pkg(tlp_path)); pkg) {
            give_tlp(b, pkg.get());
            if (held_tlp_context context(load_txt_language_pkg_context(tlp_context_path)); context)
                give_tlp_context(b, context.get());
        }
    }

    if (para_config != nullptr)
        give_paragraph_config(c, para_config);

    if (default_fields != nullptr) {
        const std::string name = std::string("default_fields:") + default_fields;
        add_field_names_to_li_builder(b, name.c_str(), &b->default_fields_id);
    }
    if (ignore_fields != nullptr)
        add_field_names_to_li_builder(b, ignore_fields, &b->ignore_fields_id);

    if (build_mode != nullptr) {
        b->debug_level = debug_level_of(build_mode, b->debug_level);
        if (b->debug_level == 1 || b->debug_level == 2)
            initialize_ruleids_builder(b);
    }
    return 1;
}

int check_tkzo_for_li(tokenizer_o *tk, li_builder *b, li_config_message message, int force)
{
    if (tk == nullptr)
        return 0;
    // A tokenizer that cannot cut text fails every test that runs, and is reported as such:
    // otherwise the parameter form would refuse it without a word.
    std::optional<held_token> held;
    if (tk->slots.first_token != nullptr && tk->slots.next_token != nullptr && tk->slots.getToken != nullptr &&
        tk->slots.rmToken != nullptr)
        held.emplace(tk);
    token *t = held ? held->get() : nullptr;
    bool passed = run_test(tk, t, kBraceTest, b, message);
    if (force != 0 || (b != nullptr && b->tlp != nullptr))
        for (const self_test &test : kStemmingTests)
            passed = run_test(tk, t, test, b, message) && passed;
    const li_classifier_builder *c = b != nullptr ? b->classifier : nullptr;
    if (force != 0 || (c != nullptr && (c->tagger != nullptr || c->u_tagger != nullptr)))
        passed = run_test(tk, t, kTaggingTest, b, message) && passed;
    return passed ? 1 : 0;
}
