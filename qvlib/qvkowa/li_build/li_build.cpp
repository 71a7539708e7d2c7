// li_build: the entry points that compile a rule project.
#include "qvkowa/li_build/li_build.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvkowa/li/eli.h"
#include "qvkowa/li/eli_file.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li_build/li_assemble.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_config.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_rule_file.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Turns rule projects into compiled or extended rule sets. A build opens its input and checks the
// grammar repository first, and only then creates a build_state, whose builder and engine are
// filled in a fixed order: extended sets, then settings, then rules. The filled pair goes to the
// assembler, and the pair is released when the build_state leaves scope, whether the build
// succeeded or not. Failures met along the way are sent through one reporting function that picks
// between the caller's callback and the exception handler. The classifier loader at the end stands
// apart: it uses its own classifier builder and engine and changes an existing rule set.
constexpr const char *kModule = "VXQV.qvkowa.li_build.li_build";

// The text is handed to the raise macro as an argument of "%s", so a percent sign in a path is not
// read as a format. The callback gets a pointer into the caller's string, which is often a
// temporary, so it has to copy the text if it wants to keep it.
void report(li_build_message message, const char *function, const std::string &text)
{
    if (message != nullptr)
        message(text.c_str());
    else
        QV_RAISE_AT(kModule, __LINE__, function, "%s", text.c_str());
}

// unique_ptr calls its deleter only for a non-null pointer, so a held_file made from a failed
// fopen never reaches fclose.
struct file_closer {
    void operator()(FILE *f) const { std::fclose(f); }
};
using held_file = std::unique_ptr<FILE, file_closer>;

// One build's builder and engine, released together whatever way the build ends.
struct build_state {
    // Either pointer can be null after construction, so callers test ok() before they touch the
    // builder.
    li_builder *builder = init_li_builder();
    li_builder_engine *engine = init_li_builder_engine();
    // Copying is forbidden because two copies would release the same builder and engine twice.
    build_state(const build_state &) = delete;
    build_state &operator=(const build_state &) = delete;
    build_state() = default;
    ~build_state()
    {
        rm_li_builder_engine(engine, 0);
        // rm_li_builder does nothing unless the number passed equals the builder's owner field, so
        // this 0 has to agree with it.
        rm_li_builder(builder, 0);
    }
    bool ok() const { return builder != nullptr && engine != nullptr; }
};

// Operator rules need the process-wide grammars: without them every such rule would be
// dropped and the build would look successful.
bool have_repository(li_build_message message, const char *function)
{
    // A repository that exists but lacks its grammar or its lexer counts as missing too.
    const li_repository *repository = get_li_repository();
    if (repository != nullptr && repository->grammar != nullptr && repository->lexer != nullptr)
        return true;
    report(message, function, "No li repository: create it with create_li_repository before building\n");
    return false;
}

// Gives an empty holder after reporting, so callers only have to return. A null path is treated
// like a file that cannot be opened.
held_file open_project(const char *path, li_build_message message, const char *function)
{
    // Binary mode hands the bytes over unchanged, so lines may still end in a carriage return,
    // which the line readers here strip themselves.
    held_file file(path != nullptr ? std::fopen(path, "rb") : nullptr);
    if (!file)
        report(message, function, std::string("Unable to open ") + (path != nullptr ? path : "(null)"));
    return file;
}

// Loads every set into the builder, the first poured in, the others merged. A set that
// cannot be loaded fails the build: its rules would silently be missing.
bool load_elis(build_state &s, uint32_t nb_elis, const char *const *paths, li_build_message message,
               const char *function)
{
    // Without sets the paths array is not looked at, so it may be null.
    if (nb_elis == 0)
        return true;
    if (paths == nullptr) {
        report(message, function, "Extended rule set paths missing\n");
        return false;
    }
    for (uint32_t i = 0; i < nb_elis; i++) {
        eli *set = paths[i] != nullptr ? load_eli(paths[i]) : nullptr;
        if (set == nullptr) {
            report(message, function,
                   std::string("Unable to load extended rule set ") + (paths[i] != nullptr ? paths[i] : "(null)") +
                       "\n");
            return false;
        }
        // The builder takes its use of the set before the contents are merged, so on a later
        // failure the set is given up together with the builder.
        add_included_eli_li_builder(s.builder, set);
        if (i == 0)
            populate_li_builder_from_eli(s.builder, set, s.engine);
        else
            update_li_builder_with_eli(s.builder, set, s.engine);
    }
    return true;
}

// The value of the section's "tokenizer:" line, when the section has one; the file is left
// at its start for the configuration reader.
std::string configured_tokenizer(FILE *file)
{
    std::string found;
    char line[4096];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // A blank line, a comment, an indented line or a rule keyword ends the section, so a
        // "tokenizer:" further down among the rules is not taken for a setting.
        if (line[0] == '\0' || line[0] == '\n' || line[0] == '\r' || line[0] == '#' || line[0] == ' ' ||
            line[0] == '\t' || starts_with_rule_keyword_li_builder(line) != 0)
            break;
        // The search goes on after a match, so the last "tokenizer:" line wins. With 10 characters
        // skipped and the line end removed, "tokenizer:en.tk\r\n" gives "en.tk".
        if (std::strncmp(line, "tokenizer:", 10) == 0) {
            found = line + 10;
            while (!found.empty() && (found.back() == '\n' || found.back() == '\r'))
                found.pop_back();
        }
    }
    // rewind also clears the end-of-file mark, which is set when the section ran to the end of the
    // file.
    std::rewind(file);
    return found;
}

// The configuration section then the rules. A tokenizer the section names but that cannot
// be loaded fails the build: every rule would be split without it.
bool read_project(FILE *file, const char *path, build_state &s, li_build_message message, const char *function)
{
    // The name is fetched separately because a null tokenizer in the builder cannot tell a section
    // that names none from one whose tokenizer failed to load.
    const std::string tokenizer = configured_tokenizer(file);
    read_config_li_builder(file, s.builder, s.engine);
    if (!tokenizer.empty() && get_tkzo_li_builder(s.builder) == nullptr) {
        report(message, function, "Unable to open tokenizer file " + tokenizer + "\n");
        return false;
    }
    // The file is not rewound here: the rule reader goes on from the position the configuration
    // reader left.
    return read_rules_li_builder(file, path, s.builder, s.engine) != 0;
}

// A trial load only: the object is released at once, and apply_params passes on the path, not this
// tokenizer. It lets a bad path fail before a builder is created.
bool tokenizer_loads(const li_build_params *p, li_build_message message, const char *function)
{
    if (p == nullptr || p->tokenizer == nullptr)
        return true;
    tokenizer_o *tk = universal_load_tokenizer_o(p->tokenizer);
    if (tk == nullptr) {
        report(message, function, std::string("Unable to open tokenizer file ") + p->tokenizer + "\n");
        return false;
    }
    rm_tokenizer_o(tk, 0);
    return true;
}

// A null record is replaced by one whose items are all null, so the call below can read the fields
// without testing p.
int apply_params(build_state &s, const li_build_params *p, li_build_message message)
{
    static const li_build_params none{};
    if (p == nullptr)
        p = &none;
    return add_config_params_li_builder(s.builder, p->tokenizer, p->sentence_tokenizer, p->tagger, p->u_tagger,
                                        p->case_mapping, p->concepts, p->tlp, p->tlp_context, p->para_config,
                                        p->default_fields, p->ignore_fields, p->build_mode, message);
}

li *assemble(build_state &s)
{
    return build_li_from_li_builder(s.builder, s.engine);
}

}  // namespace

li *build_from_config_li_with_callback(const char *path, li_build_message message)
{
    held_file file = open_project(path, message, "build_from_config_li");
    if (!file || !have_repository(message, "build_from_config_li"))
        return nullptr;
    build_state s;
    if (!s.ok())
        return nullptr;
    // Storing the callback lets code that is given only the builder reach it.
    s.builder->message = message;
    if (!read_project(file.get(), path, s, message, "build_from_config_li"))
        return nullptr;
    // The result is made before s is destroyed, so it must hold its own uses or copies of whatever
    // it takes from the builder.
    return assemble(s);
}

li *build_from_config_li(const char *path) { return build_from_config_li_with_callback(path, nullptr); }

li *build_from_config_li_params_r(const char *rule_path, const li_build_params *params, li_build_message message)
{
    held_file file(rule_path != nullptr ? std::fopen(rule_path, "rb") : nullptr);
    if (!file) {
        std::string text = std::string("Unable to open file ") + (rule_path != nullptr ? rule_path : "(null)");
        // The whole message is cut to 199 characters. The prefix takes 20 of them, so a path of up
        // to 179 characters appears in full.
        if (text.size() > 199)
            text.resize(199);
        report(message, "build_from_config_li_params", text);
        return nullptr;
    }
    if (!have_repository(message, "build_from_config_li_params") ||
        !tokenizer_loads(params, message, "build_from_config_li_params"))
        return nullptr;
    build_state s;
    // Parameters that are not accepted end the build before a rule is read.
    if (!s.ok() || apply_params(s, params, message) != 1)
        return nullptr;
    // The file is read as rules from its first byte, as this form has no configuration section.
    if (read_rules_li_builder(file.get(), rule_path, s.builder, s.engine) == 0)
        return nullptr;
    return assemble(s);
}

li *build_from_config_li_params_and_elis_r(const char *rule_path, const li_build_params *params, uint32_t nb_elis,
                                           const char *const *eli_paths, li_build_message message)
{
    // The name reaches the exception handler only; a message callback gets the text without it.
    const char *function = "build_from_config_li_params_and_elis";
    held_file file = open_project(rule_path, message, function);
    if (!file || !have_repository(message, function) || !tokenizer_loads(params, message, function))
        return nullptr;
    build_state s;
    if (!s.ok())
        return nullptr;
    s.builder->message = message;
    if (!load_elis(s, nb_elis, eli_paths, message, function))
        return nullptr;
    // The parameters come after the sets and before the rules, so the rules are read with both
    // already in the builder.
    apply_params(s, params, message);
    if (read_rules_li_builder(file.get(), rule_path, s.builder, s.engine) == 0)
        return nullptr;
    return assemble(s);
}

li *build_li(uint32_t nb_elis, const char *const *eli_paths, const char *path, li_build_message message)
{
    // Stays empty when path is null, and the project step further down is then skipped.
    held_file file;
    if (path != nullptr) {
        // Left out silently, a missing project would give a rule set without its rules.
        file = open_project(path, message, "build_li");
        if (!file)
            return nullptr;
    }
    if (!have_repository(message, "build_li"))
        return nullptr;
    build_state s;
    if (!s.ok())
        return nullptr;
    s.builder->message = message;
    if (!load_elis(s, nb_elis, eli_paths, message, "build_li"))
        return nullptr;
    if (file && !read_project(file.get(), path, s, message, "build_li"))
        return nullptr;
    return assemble(s);
}

namespace {

// with_params tells how the file is read: as rules alone with params applied first, or as a
// project with its own configuration section. It is a separate flag because params may be null in
// the parameter form as well.
eli *build_extended(uint32_t nb_elis, const char *const *eli_paths, const char *path, const li_build_params *params,
                    bool with_params, li_build_message message, const char *function)
{
    // Nothing to build from gives null without a message.
    if (nb_elis == 0 && path == nullptr)
        return nullptr;
    held_file file;
    if (path != nullptr) {
        file = open_project(path, message, function);
        if (!file)
            return nullptr;
    }
    if (!have_repository(message, function) || (with_params && !tokenizer_loads(params, message, function)))
        return nullptr;
    build_state s;
    if (!s.ok())
        return nullptr;
    // Set before the first set is loaded, so the loaders and the readers all run with it on.
    s.builder->extension_mode = 1;
    s.builder->message = message;
    if (!load_elis(s, nb_elis, eli_paths, message, function))
        return nullptr;
    if (with_params)
        apply_params(s, params, message);
    if (file) {
        const bool read = with_params ? read_rules_li_builder(file.get(), path, s.builder, s.engine) != 0
                                      : read_project(file.get(), path, s, message, function);
        if (!read)
            return nullptr;
    }
    return build_eli_from_li_builder(s.builder, s.engine);
}

}  // namespace

eli *build_eli(uint32_t nb_elis, const char *const *eli_paths, const char *path, li_build_message message)
{
    return build_extended(nb_elis, eli_paths, path, nullptr, false, message, "build_eli");
}

eli *build_eli_with_params_r(uint32_t nb_elis, const char *const *eli_paths, const char *rule_path,
                             const li_build_params *params, li_build_message message)
{
    return build_extended(nb_elis, eli_paths, rule_path, params, true, message, "build_eli_with_params");
}

// The host export vector and other callers pass R item by item.
#define LI_BUILD_PARAMS_RECORD                                                                                  \
    li_build_params{tokenizer,   sentence_tokenizer, tagger,         u_tagger,      case_mapping, concepts, tlp, \
                    tlp_context, para_config,        default_fields, ignore_fields, build_mode}

li *build_from_config_li_params(const char *rule_path, LI_BUILD_PARAMS_ARGS, li_build_message message)
{
    // The macro fills the record by position from parameters of the same names. All twelve items
    // have the same type, so a changed order in the record or in the macro would still compile and
    // put strings in the wrong fields.
    const li_build_params params = LI_BUILD_PARAMS_RECORD;
    return build_from_config_li_params_r(rule_path, &params, message);
}

li *build_from_config_li_params_and_elis(const char *rule_path, LI_BUILD_PARAMS_ARGS, uint32_t nb_elis,
                                         const char *const *eli_paths, li_build_message message)
{
    const li_build_params params = LI_BUILD_PARAMS_RECORD;
    return build_from_config_li_params_and_elis_r(rule_path, &params, nb_elis, eli_paths, message);
}

eli *build_eli_with_params(uint32_t nb_elis, const char *const *eli_paths, const char *rule_path, LI_BUILD_PARAMS_ARGS,
                           li_build_message message)
{
    const li_build_params params = LI_BUILD_PARAMS_RECORD;
    return build_eli_with_params_r(nb_elis, eli_paths, rule_path, &params, message);
}

int check_tkzo_for_li_filename(const char *path, li_build_message message)
{
    tokenizer_o *tk = path != nullptr ? universal_load_tokenizer_o(path) : nullptr;
    if (tk == nullptr) {
        report(message, "check_tkzo_for_li_filename",
               std::string("Unable to open tokenizer file ") + (path != nullptr ? path : "(null)") + "\n");
        return 0;
    }
    // The null second argument means that no builder takes part, only the tokenizer and the
    // callback. The result is kept in a local so the tokenizer can be released before returning.
    const int passed = check_tkzo_for_li(tk, nullptr, message, 1);
    rm_tokenizer_o(tk, 0);
    return passed;
}

int add_external_li_classifier_li(li *set, const char *path)
{
    if (set == nullptr)
        return 0;
    // Readers of a shared set may be matching with its secondary classifier right now.
    if (set->count > 1) {
        QV_RAISE_AT(kModule, __LINE__, "add_external_li_classifier_li",
                    "The rule set is shared: its classifier cannot be replaced\n");
        return 0;
    }
    held_file file(path != nullptr ? std::fopen(path, "rb") : nullptr);
    if (!file) {
        QV_RAISE_AT(kModule, __LINE__, "add_external_li_classifier_li", "Unable to open %s",
                    path != nullptr ? path : "(null)");
        return 0;
    }
    li_classifier_builder *cb = init_li_classifier_builder();
    li_classifier_builder_engine *ce = init_li_classifier_builder_engine();
    if (cb == nullptr || ce == nullptr) {
        rm_li_classifier_builder(cb, 0);
        rm_li_classifier_builder_engine(ce, 0);
        return 0;
    }
    // The file is read with the set's own tokenizer and alphabet, so the concept names in it share
    // the set's letters.
    if (tokenizer_o *tk = get_tkzo_li(set))
        set_tkzo_li_classifier_builder(cb, tk);
    if (set->alphabet != nullptr)
        set_labels_li_classifier_builder(cb, set->alphabet);

    // Both strings are scratch space reused for each line and belong to this function until they
    // are freed after the loop.
    d_string *name = init_d_string(64);
    d_string *text = init_d_string(256);
    std::string line;
    // Reading by character puts no limit on line length. ch holds the first character of the next
    // line, so "a\nb" gives "a" and then "b" even without a final newline.
    for (int ch = std::getc(file.get()); ch != EOF;) {
        line.clear();
        for (; ch != EOF && ch != '\n'; ch = std::getc(file.get()))
            line.push_back(static_cast<char>(ch));
        // Steps over the newline; without this the next pass would start on it, read an empty line
        // and never advance.
        if (ch == '\n')
            ch = std::getc(file.get());
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // The prefix is 23 characters long, and what follows it is passed on unchanged as the
        // concept name.
        if (line.rfind("CASE_INSENSITIVE_MATCH:", 0) == 0) {
            set_cis_match_concept_li_classifier_builder(cb, line.c_str() + 23);
            continue;
        }
        add_classifier_line_li_classifier_builder(cb, line.c_str(), name, text);
    }
    free_d_string(name);
    free_d_string(text);

    li_classifier *built = build_from_builder_li_classifier(cb, ce);
    rm_li_classifier_builder(cb, 0);
    rm_li_classifier_builder_engine(ce, 0);
    if (built != nullptr)
        built->count++;
    // The old classifier is given up only now, so the failure returns above leave the set as it
    // was.
    rm_li_classifier(set->secondary_classifier, 0);
    set->secondary_classifier = built;
    return 1;
}
