// Callback, file-list and memory collections: how each finds and parses its next source
// document; the stepping through field documents is the document for indexing's own.
#include "qvix/build/rux_coll_sources.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/build/ig_doc_parsers.h"
#include "qvix/build/preprocessor_plugin.h"
#include "qvix/index/rux.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/build/tqx_doc.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_doc.h"

namespace {

// The word bytes of the tokenizer a collection makes when given none: the apostrophe, the
// underscore, ASCII letters and digits, and the Latin-1 letters.
constexpr unsigned char kLatin1Letters[] = {
    0xE7, 0xF1, 0xD1, 0xC1, 0xC0, 0xC2, 0xC4, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xC9, 0xC8, 0xCA, 0xCB, 0xE9,
    0xE8, 0xEA, 0xEB, 0xCD, 0xCC, 0xCE, 0xCF, 0xEE, 0xED, 0xEC, 0xEF, 0xD3, 0xD2, 0xD4, 0xD6, 0xF3, 0xF2,
    0xF4, 0xF6, 0xF5, 0xF8, 0xDA, 0xD9, 0xDB, 0xDC, 0xFA, 0xF9, 0xFB, 0xFC, 0xFD, 0xFF, 0xDF, 0xE5, 0xE6};

// Spells the word bytes as one bracket expression and wraps the charset tokenizer built from it in
// a tokenizer_o. Null comes back when either step fails.
tokenizer_o *default_tokenizer()
{
    std::string set = "['_A-Za-z0-9";
    for (unsigned char letter : kLatin1Letters)
        set += static_cast<char>(letter);
    set += "]";
    charset_tkize *cs = init_from_regset_charset_tkize(set.c_str());
    if (cs == nullptr)
        return nullptr;
    tokenizer_o *tokenizer = charset_tkize_to_tokenizer_o(cs);
    // The charset record is still held here when wrapping it fails, so it has to be released
    // before null is returned.
    if (tokenizer == nullptr)
        rm_charset_tkize(cs, 0);
    return tokenizer;
}

// A collection record with its scratch and one use of the tokenizer (a made one if none).
rux_source_coll *new_coll(coll_context *context, tokenizer_o *tokenizer, sentence_tkzo *sentence_tokenizer,
                          rux_alph *alph)
{
    // The empty braces zero the counts, cursor, owner tag and pointers. The factories rely on this
    // and set only what their kind needs, and free_coll reads a null list as no file to close.
    auto *coll = new (std::nothrow) rux_source_coll{};
    if (coll == nullptr)
        return nullptr;
    coll->context = context;
    coll->sentence_tokenizer = sentence_tokenizer;
    coll->alph = alph;
    coll->url = init_d_string(100);
    coll->type = init_d_string(100);
    coll->content = init_d_string(100);
    coll->preprocessed = init_d_string(100);
    // A tokenizer made here takes no extra use, as the collection is its only holder. One handed
    // in is shared: a count of 0 goes to 1 for the caller and then to 2 for the collection, so the
    // release in free_coll leaves the caller's use in place.
    if (tokenizer == nullptr) {
        tokenizer = default_tokenizer();
    } else {
        // A new tokenizer counts 0 for its one holder: that use is made explicit first.
        if (tokenizer->count == 0)
            add_count_tokenizer_o(tokenizer);
        add_count_tokenizer_o(tokenizer);
    }
    coll->tokenizer = tokenizer;
    // The allocations are checked together, once all of them are stored in the record, so a single
    // release undoes whatever part succeeded, including the tokenizer use just taken. Owner 0
    // matches the zeroed tag of the new record.
    if (coll->url == nullptr || coll->type == nullptr || coll->content == nullptr || coll->preprocessed == nullptr ||
        coll->tokenizer == nullptr) {
        rm_ig_coll(coll, 0);
        return nullptr;
    }
    return coll;
}

// Shared release of the three kinds. Only the call that gives up the last use under the right
// owner tag gets past the first test; any other returns with the fields untouched.
void free_coll(rux_source_coll *coll, int32_t owner)
{
    if (coll == nullptr || !release_coll_object(&coll->use_count, coll->owner, owner))
        return;
    rm_tokenizer_o(coll->tokenizer, 0);
    // The list is null for callback and memory collections, and for a file list that could not be
    // opened.
    if (coll->list != nullptr)
        p_fclose_rux(coll->list);
    for (d_string *s : {coll->url, coll->type, coll->content, coll->preprocessed})
        free_d_string(s);
    delete coll;
}

// Valid only for a coll_o filled by wrap, which stores a rux_source_coll as its object. It is also
// the template argument from which the release and accessor slots are made.
rux_source_coll *coll_of(coll_o *coll)
{
    return static_cast<rux_source_coll *>(coll->object);
}

// Looks up the registered extension for a name, which may be a document type given by a callback
// or command, or a whole line of the file list. The result points into the context's own table, so
// it is borrowed and stays usable only while that table is unchanged. Null means the name is not
// registered.
const coll_extension *extension_of(const char *name, const coll_context *context)
{
    int32_t index = 0;
    if (!check_file_type_coll_context(&index, nullptr, name, context))
        return nullptr;
    return &context->extensions[static_cast<size_t>(index)];
}

// Callers give either a path with null text, and the parser opens the file itself, or text with a
// null path. An extension without a parser returns 0, the same as a failed parse, so callers skip
// the document in both cases.
int parse_text(ig_doc *doc, const coll_extension *extension, const char *path, const char *text)
{
    const auto parser = reinterpret_cast<ig_doc_parser>(extension->parser);
    if (parser == nullptr)
        return 0;
    return parser(doc, path, text, static_cast<const options_xml *>(extension->parser_options));
}

// Reader of the callback collection: 1 for a parsed document, 0 when the callback reports the end,
// -1 for a document that is skipped. The buffers are emptied first so that nothing of the previous
// document is left in them when the callback fills them.
int read_callback(ig_doc *doc, void *arg)
{
    auto *coll = static_cast<rux_source_coll *>(arg);
    clear_d_string(coll->url);
    clear_d_string(coll->type);
    clear_d_string(coll->content);
    if (coll->callback(coll->url, coll->type, coll->content, coll->user) == 0)
        return 0;
    coll->bytes += last_c_d_string(coll->content);
    const coll_extension *extension = extension_of(get_buff_d_string(coll->type), coll->context);
    // Plain text is taken into the parse whole; any other parse holds its own copy, and a
    // large text goes now, not beside the document's units.
    const int parsed = extension != nullptr
                           ? parse_taking_ig_doc(doc, reinterpret_cast<ig_doc_parser>(extension->parser), coll->content,
                                                 static_cast<const options_xml *>(extension->parser_options))
                           : 0;
    clear_d_string(coll->content);
    if (parsed == 0)
        return -1;
    set_url_ig_doc(doc, get_buff_d_string(coll->url));
    return 1;
}

int read_memory(ig_doc *doc, void *arg)
{
    auto *coll = static_cast<rux_source_coll *>(arg);
    if (coll->cursor >= coll->nb_docs)
        return 0;
    // The cursor moves on before anything can fail, so a bad document is not read twice. With two
    // documents and the first unparsable, the calls return -1, then 1, then 0.
    const auto i = static_cast<size_t>(coll->cursor++);
    coll->bytes += coll->contents[i].size();
    const coll_extension *extension = extension_of(coll->types[i].c_str(), coll->context);
    if (extension == nullptr || parse_text(doc, extension, nullptr, coll->contents[i].c_str()) == 0)
        return -1;
    set_url_ig_doc(doc, coll->urls[i].c_str());
    add_schemaless_field_ig_doc(doc);
    return 1;
}

// The next line of the list that names a file of a registered extension; null at the end.
// Lines of other extensions are counted as passed over; blank lines are not documents.
const coll_extension *next_listed_file(rux_source_coll *coll)
{
    char *line = nullptr;
    size_t room = 0;
    ssize_t n;
    const coll_extension *found = nullptr;
    // The match is tested before getline, so finding a file does not also consume the line after
    // it. One buffer serves all lines, grown by getline as needed.
    while (found == nullptr && (n = getline(&line, &room, coll->list)) >= 0) {
        // Strips line ends of either style: "a.xml\r\n" goes from 7 characters to 5. A carriage
        // return left in place would become part of the path.
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        if ((found = extension_of(line, coll->context)) != nullptr)
            strcpy_d_string(coll->url, line);
        else if (n > 0)
            note_rux_build_skips(&coll->skips, RUX_SKIP_EXTENSION, line);
    }
    // Freed once for the whole loop. The result outlives it because the path was copied into the
    // collection's url and the extension belongs to the context.
    free(line);
    return found;
}

// -1: the listed file is passed over for cause.
int pass_over(rux_source_coll *coll, int32_t cause, const char *path)
{
    note_rux_build_skips(&coll->skips, cause, path);
    return -1;
}

// Feeds the byte count only, so a failed stat adds 0 and does not stop the document from being
// read.
uint64_t file_size(const char *path)
{
    struct stat status {};
    return stat(path, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// One listed file into the document; 1, 0 at the end of the list, -1 when it is skipped.
int read_listed(ig_doc *doc, rux_source_coll *coll, bool plugins)
{
    const coll_extension *extension = next_listed_file(coll);
    if (extension == nullptr)
        return 0;
    // Borrowed from the url buffer that next_listed_file just filled. Nothing may write to that
    // buffer before this function returns, as the path is still needed for the skip report and the
    // document's URL.
    const char *path = get_buff_d_string(coll->url);
    int parsed;
    // A plugin works on the file's loaded content, while a preprocessor is given the path and
    // fills the buffer itself. With plugins off, an extension that has one falls through to its
    // preprocessor or to the direct parse.
    if (plugins && extension->plugin != nullptr) {
        if (load_filename_d_string_2(coll->content, path) == 0)
            return pass_over(coll, RUX_SKIP_UNREADABLE, path);
        coll->bytes += last_c_d_string(coll->content);
        if (apply_rux_doc_preprocessor_plugin(extension->plugin, extension->name.c_str(), coll->content,
                                              coll->preprocessed) == 0)
            return pass_over(coll, RUX_SKIP_UNPARSED, path);
        parsed = parse_text(doc, extension, nullptr, get_buff_d_string(coll->preprocessed));
    } else if (extension->preprocessor != nullptr) {
        clear_d_string(coll->preprocessed);
        coll->bytes += file_size(path);
        extension->preprocessor(coll->preprocessed, path, 0, extension->preprocessor_argument);
        parsed = parse_text(doc, extension, nullptr, get_buff_d_string(coll->preprocessed));
    } else {
        // The parser reports a file it cannot open as an error that ends the build; a list
        // naming a vanished file only loses that document.
        if (access(path, R_OK) != 0)
            return pass_over(coll, RUX_SKIP_UNREADABLE, path);
        coll->bytes += file_size(path);
        parsed = parse_text(doc, extension, path, nullptr);
    }
    if (parsed == 0)
        return pass_over(coll, RUX_SKIP_UNPARSED, path);
    set_url_ig_doc(doc, path);
    // Whether it held any text is known only once the walk has looked at its types.
    if (coll->skips.count[RUX_SKIP_EMPTY] < RUX_SKIP_NAMES_KEPT) {
        // Paths are appended in parsing order, which next_doc depends on when it names the files
        // that turned out to be empty.
        try {
            coll->parsed.emplace_back(path);
        } catch (const std::bad_alloc &) {
            // Only a name of the report is lost.
        }
    }
    return 1;
}

int read_file_list(ig_doc *doc, void *arg)
{
    return read_listed(doc, static_cast<rux_source_coll *>(arg), true);
}

// The argument shared by the three hooks of a line-document step. It lives on the stack of
// next_doc for one step; its doc stays null when the document is a plain ig_doc.
struct TqxWalk {
    rux_source_coll *coll;
    tqx_doc *doc;
};

// Reads a listed file without plugins, then takes the document's auth values from two elements of
// its parsed XML. Both element names must be configured; with only one of them set, neither value
// is filled in.
int read_file_list_lines(ig_doc *doc, void *arg)
{
    auto *walk = static_cast<TqxWalk *>(arg);
    const int read = read_listed(doc, walk->coll, false);
    const coll_context *context = walk->coll->context;
    if (read == 1 && !context->auth_field.empty() && !context->authtype_field.empty()) {
        // The preprocessed buffer can serve as scratch here because the parse that read from it
        // has already returned.
        d_string *scratch = walk->coll->preprocessed;
        get_element_data_doc_xml(scratch, doc->xml, context->auth_field.c_str());
        set_auth_ig_doc(doc, get_buff_d_string(scratch));
        get_element_data_doc_xml(scratch, doc->xml, context->authtype_field.c_str());
        // Decimal digits are read up to the first other character: "12abc" gives 12, and text with
        // no leading number gives 0.
        set_authtype_ig_doc(doc, static_cast<int32_t>(strtol(get_buff_d_string(scratch), nullptr, 10)));
    }
    return read;
}

void line_mode(ig_doc *, int32_t type, void *arg)
{
    set_line_mode_tqx_doc(static_cast<TqxWalk *>(arg)->doc, type);
}

// Line documents take the configuration's date function and no sort key.
void line_dates(ig_doc *doc, void *arg)
{
    line_dates_ig_doc(doc, static_cast<TqxWalk *>(arg)->coll->context);
}

bool set_up(ig_doc *doc, const rux_source_coll *coll)
{
    return set_up_for_collection_ig_doc(doc, coll->context, coll->alph, coll->sentence_tokenizer) != 0;
}

// The collection's line_documents switch picks the document type here, and next_doc later
// recognises it by the kind of the doc_o. If the set-up or the wrapping fails, the half-made
// document is released and null returned.
doc_o *init_doc(coll_o *coll)
{
    rux_source_coll *c = coll_of(coll);
    if (c->line_documents == 0) {
        ig_doc *doc = init_ig_doc(c->tokenizer);
        doc_o *object = doc != nullptr && set_up(doc, c) ? ig_doc_to_doc_o(doc) : nullptr;
        if (object == nullptr)
            rm_ig_doc(doc, 0);
        return object;
    }
    tqx_doc *doc = init_tqx_doc(c->tokenizer);
    // The set-up goes to the ig_doc inside the tqx_doc, the same inner document that next_doc
    // steps through.
    doc_o *object = doc != nullptr && set_up(doc->doc, c) ? tqx_doc_to_doc_o(doc) : nullptr;
    if (object == nullptr)
        rm_tqx_doc(doc, 0);
    return object;
}

// A step of the walk; the source documents of a file list that it parsed without finding
// text in any type are counted as passed over.
doc_o *next_doc(coll_o *coll, doc_o *doc, int (*reader)(ig_doc *, void *))
{
    rux_source_coll *c = coll_of(coll);
    if (QV_FAILED(doc != nullptr))
        return nullptr;
    ig_doc_source source;
    TqxWalk walk{c, nullptr};
    ig_doc *inner = static_cast<ig_doc *>(doc->object);
    // For a line document the reader passed in is not used: its hooks need the TqxWalk as their
    // argument, whereas the plain readers expect the collection itself. Only the file-list factory
    // sets line_documents, so reading from the list is right for this kind.
    if (doc->kind == QV_TQX_DOC_KIND) {
        walk.doc = static_cast<tqx_doc *>(doc->object);
        inner = walk.doc->doc;
        source.read_next = read_file_list_lines;
        source.before_unit = line_mode;
        source.after_parse = line_dates;
        source.arg = &walk;
    } else {
        source.read_next = reader;
        source.arg = c;
    }
    // The parse counter runs on across steps, so its value is kept to tell how many source
    // documents this step alone parses.
    const uint32_t parsed_before = inner->nb_parsed;
    // Cleared for each step so that index k below refers to the k-th file parsed in this step.
    c->parsed.clear();
    const bool found = next_unit_ig_doc(inner, c->context, &source) == 1;
    if (coll->kind == QV_IG_COLL_KIND) {
        // A unit found belongs to the last document parsed, if this step parsed any.
        const uint32_t parsed = inner->nb_parsed - parsed_before;
        // Files parsed before the one that yielded a unit had no text. Three parsed with a unit
        // found gives 2 empty; three parsed and the end reached gives 3; a further unit of an
        // already parsed document, with none parsed, gives 0.
        const uint32_t empty = found && parsed > 0 ? parsed - 1 : found ? 0 : parsed;
        // The count covers every empty file, but names are collected only while the report has
        // room for them, so an index past the collected paths is noted with an empty name.
        for (uint32_t k = 0; k < empty; k++)
            note_rux_build_skips(&c->skips, RUX_SKIP_EMPTY, k < c->parsed.size() ? c->parsed[k].c_str() : "");
    }
    return found ? doc : nullptr;
}

// The step of a collection that reads its documents with Read.
template <auto Read> doc_o *next_by(coll_o *coll, doc_o *doc)
{
    // The firstDoc and nextDoc slots have no parameter for a reader, so it is fixed at compile
    // time and each reader gets its own plain function.
    return next_doc(coll, doc, Read);
}

// Takes over the collection: when no coll_o can be made the record is freed here, which is why the
// factories return this result directly and do no clean-up of their own.
coll_o *wrap(rux_source_coll *c, int32_t kind, void (*release)(coll_o *, int32_t),
             doc_o *(*step)(coll_o *, doc_o *))
{
    coll_o *object = init_coll_o();
    if (object == nullptr) {
        free_coll(c, 0);
        return nullptr;
    }
    // Done only after the coll_o exists, so that the failure path above still sees the record with
    // its initial count and can free it outright.
    take_coll_object(&c->use_count, c->owner);
    object->kind = kind;
    object->object = c;
    object->rmO = release;
    object->initDoc_o = init_doc;
    object->rmDocO = rmDocO_coll_o;
    // Both slots hold the same step, because the inputs cannot be rewound: asking for the first
    // document after some were read simply continues with the next.
    object->firstDoc = step;
    object->nextDoc = step;
    object->getTokenizer = coll_object_field<coll_of, &rux_source_coll::tokenizer>;
    object->getContext = coll_object_field<coll_of, &rux_source_coll::context>;
    return object;
}

}  // namespace

void rm_callback_coll(rux_source_coll *coll, int32_t owner)
{
    free_coll(coll, owner);
}
void rm_ig_coll(rux_source_coll *coll, int32_t owner)
{
    free_coll(coll, owner);
}
void rm_mem_coll(rux_source_coll *coll, int32_t owner)
{
    free_coll(coll, owner);
}

// The kind is tested before the cast, since another kind of collection keeps a different record
// behind object. The result points into the collection and must not be used after its release.
const rux_build_skips *get_skips_rux_source_coll(const coll_o *coll)
{
    return coll != nullptr && coll->kind == QV_IG_COLL_KIND ? &static_cast<const rux_source_coll *>(coll->object)->skips
                                                             : nullptr;
}

uint64_t get_bytes_rux_source_coll(const coll_o *coll)
{
    if (coll == nullptr ||
        (coll->kind != QV_IG_COLL_KIND && coll->kind != QV_CALLBACK_COLL_KIND && coll->kind != QV_MEM_COLL_KIND))
        return 0;
    return static_cast<const rux_source_coll *>(coll->object)->bytes;
}

coll_o *create_coll_o_callback_coll(rux_builder *b)
{
    // The callback is required up front, as read_callback calls it without a test of its own.
    if (QV_FAILED(b != nullptr && b->configuration != nullptr && b->doc_callback != nullptr))
        return nullptr;
    rux_source_coll *c = new_coll(b->configuration, b->tokenizer, b->sent_tokenizer, b->alph);
    if (c == nullptr)
        return nullptr;
    c->callback = b->doc_callback;
    c->user = b->doc_callback_user;
    return wrap(c, QV_CALLBACK_COLL_KIND, coll_release_object<coll_of, free_coll>, next_by<read_callback>);
}

coll_o *create_coll_o_mem_coll(rux_builder *b)
{
    if (QV_FAILED(b != nullptr && b->configuration != nullptr))
        return nullptr;
    rux_source_coll *c = new_coll(b->configuration, b->tokenizer, b->sent_tokenizer, b->alph);
    if (c == nullptr)
        return nullptr;
    const rux_builder_server_command *command = b->command;
    // A builder without a command gives an empty collection, not a failure: the first read finds
    // the cursor already at the count and reports the end.
    c->nb_docs = command != nullptr ? static_cast<int32_t>(command->nb_docs) : 0;
    for (int32_t i = 0; i < c->nb_docs; i++) {
        const auto at = static_cast<uint32_t>(i);
        // The three lists grow together, one entry each per document, because read_memory uses a
        // single index for all of them.
        c->urls.emplace_back(get_at_d_strings(nullptr, command->urls, at));
        c->types.emplace_back(get_at_d_strings(nullptr, command->types, at));
        c->contents.emplace_back(get_at_d_strings(nullptr, command->contents, at));
    }
    return wrap(c, QV_MEM_COLL_KIND, coll_release_object<coll_of, free_coll>, next_by<read_memory>);
}

coll_o *create_coll_o_ig_coll(coll_context *context, tokenizer_o *tokenizer, sentence_tkzo *sentence_tokenizer,
                              rux_alph *alph, int32_t line_documents)
{
    if (QV_FAILED(context != nullptr))
        return nullptr;
    rux_source_coll *c = new_coll(context, tokenizer, sentence_tokenizer, alph);
    if (c == nullptr)
        return nullptr;
    c->line_documents = line_documents;
    c->list = fopen(context->file_list.c_str(), "r");
    // The error is raised before the release. The list is still null at this point, so free_coll
    // closes nothing. An opened list stays open, read line by line, until the last use of the
    // collection is given up.
    if (c->list == nullptr) {
        QV_RAISE(0, "Unable to open %s.", context->file_list.c_str());
        free_coll(c, 0);
        return nullptr;
    }
    return wrap(c, QV_IG_COLL_KIND, coll_release_object<coll_of, free_coll>, next_by<read_file_list>);
}
