// The index sets of the whole-index targets: the collection, its builds by the -build run
// mode, the patch, and the runs that load, check, sort, unindex and query a set with one file
// replaced.
#include "index_sets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_support.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/maint/rux_patch_apply.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/index/rux_router.h"
#include "qvix/serve/rux_server_run.h"
#include "qvltk/parse_repository.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvrux/rux_build_mode.h"
#include "qvrux/rux_check_modes.h"
#include "qvrux/rux_rewrite_modes.h"
#include "qvrux/rux_io.h"
#include "qvrux/rux_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/plmr.h"
#include "qvtkzo/character_normalizer.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"
#include "zade/at_val.h"

namespace fs = std::filesystem;

namespace qv_fuzz {

namespace {

// Every field kind of a fields file: text fields, Boolean fields (lang also a text field, so
// that a patch may change it), an info field, integer fields, the URL, dates and end dates,
// access strings; body words also go to the wildcard expander.
const char kFields[] =
    "std:title:title\nstd:body:body\nstd:lang:lang\nbol:lang\nbol:site\ninfo:author\nint:year\nint:rank\nurl:link\n"
    "date:date\ntodate:until\nauthtype:at\nauth:au\nwildcard:body\n";

// A document is a row of plain C strings set by position, so the order here must stay that of the
// rows in kMainDocs and kLiveDocs. No pointer may be null, as xml_of joins them all as they are.
struct Doc {
    const char *link, *title, *body, *lang, *site, *author, *year, *rank, *date, *until, *au;
};

// Dates out of order in places, so that the date-sorted boundary falls inside the table.
const Doc kMainDocs[] = {
    {"http://ex.org/1", "Lighthouse keeper", "The keeper lit the lantern. Fog came in at night!", "en", "ex", "ann",
     "2001", "3", "20010105", "20011231", "u1"},
    {"http://ex.org/2", "Garden of beans", "A garden of beans and roses. The keeper watered it.", "fr", "ex", "bob",
     "2002", "1", "20020202", "20021231", "u2"},
    {"http://ex.org/3", "Ships at dawn", "Ships passed the lighthouse at dawn? Gulls followed the ships.", "en", "sea",
     "cid", "2003", "7", "20030303", "20031231", "u1"},
    {"http://ex.org/4", "Old harbour", "The harbour was quiet. A keeper of boats slept.", "de", "sea", "ann", "1999",
     "2", "19990909", "19991231", ""},
    {"http://ex.org/5", "Kitchen notes", "Beans boiled in the kitchen. Roses on the table! Fog outside.", "en", "ex",
     "dan", "2004", "9", "20040404", "20041231", "u3"},
    {"http://ex.org/6", "Mountain road", "The road climbed the mountain. Snow, fog and gulls.", "fr", "hill", "eve",
     "2005", "4", "20050505", "20051231", "u2"},
};

const Doc kLiveDocs[] = {
    {"http://ex.org/live/1", "Fresh news", "The lighthouse keeper retired. Gulls stayed.", "en", "news", "fay",
     "2010", "5", "20100101", "20101231", "u1"},
    {"http://ex.org/live/2", "Night market", "Lanterns and beans at the market? Fog again.", "fr", "news", "gus",
     "2011", "6", "20110202", "20111231", "u4"},
    {"http://ex.org/3", "Ships at dusk", "Ships came back to the harbour at dusk.", "en", "sea", "cid", "2012", "8",
     "20120303", "20121231", "u1"},
};

// The element names must stay those that kFields reads from. Texts go in without escaping, so a
// document text must not hold & or <.
std::string xml_of(const Doc &d)
{
    std::string x = "<doc><link>" + std::string(d.link) + "</link><title>" + d.title + "</title><body>" + d.body +
                    "</body><lang>" + d.lang + "</lang><site>" + d.site + "</site><author>" + d.author +
                    "</author><year>" + d.year + "</year><rank>" + d.rank + "</rank><date>" + d.date +
                    "</date><until>" + d.until + "</until>";
    // An empty au leaves out both access elements, not just the string: the fourth main document
    // has neither <at> nor <au>, while the others get <at>1</at> and their own string.
    if (*d.au != '\0')
        x += "<at>1</at><au>" + std::string(d.au) + "</au>";
    return x + "</doc>\n";
}

// Opening for output cuts the file to nothing first, so a replacement shorter than the built
// member leaves no tail of the old bytes behind. Binary mode keeps arbitrary fuzz bytes unchanged.
bool write_text(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string read_whole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The option map of a command line of _rux_mox (the program name is added).
at_val *options_of(const std::vector<std::string> &words)
{
    std::vector<std::string> line{"_rux_mox"};
    line.insert(line.end(), words.begin(), words.end());
    std::vector<char *> argv;
    // The pointers are taken only once line has all its words: a later insertion could move the
    // strings and leave argv pointing at freed memory. They are writable, as an argv is.
    for (std::string &w : line)
        argv.push_back(w.data());
    // The closing null is not counted in the argument count: two words give a line of three with
    // the program name, and an argv of four entries.
    argv.push_back(nullptr);
    at_val *options = init_at_val();
    // A zero from the parser means the line was refused. The half-filled map is released here, so
    // a caller has something to free only when it gets a non-null result.
    if (options != nullptr && parse_rux_args(options, static_cast<int>(line.size()), argv.data()) == 0) {
        rm_at_val(options, 0);
        return nullptr;
    }
    return options;
}

// One run mode over a command line; its exit status, or 1 when the options cannot be read.
template <class Mode> int run_mode(const std::vector<std::string> &words, Mode mode)
{
    at_val *options = options_of(words);
    if (options == nullptr)
        return 1;
    // The map goes as soon as the mode returns, so a mode given here may hand out its status but
    // nothing that points into the options.
    const int status = mode(options);
    rm_at_val(options, 0);
    return status;
}

// The first index a process loads installs its character normaliser for the whole process:
// dropped after every run, so that no input leaves one for the next.
void drop_character_normalizer()
{
    if (get_global_character_normalizer() != nullptr)
        set_global_character_normalizer(nullptr);
}

// The sets of the process; the directory goes with the process.
struct Sets {
    // Empty until the temporary directory exists, which tells the destructor whether there is
    // anything to remove.
    std::string root;
    std::vector<IndexVariant> variants;
    // Runs parallel to variants: pristine[v][m] holds the bytes of variants[v].members[m], and
    // both are indexed with the same pair of numbers.
    std::vector<std::vector<std::string>> pristine;   // per variant, per member

    // Copying is ruled out because the destructor deletes the directory: a copy going out of scope
    // would take the files away from the one still in use.
    Sets() = default;
    Sets(const Sets &) = delete;
    Sets &operator=(const Sets &) = delete;
    ~Sets()
    {
        if (!root.empty()) {
            // The overload with an error code reports a failed removal there instead of throwing,
            // which a destructor must not let escape.
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    }
};

// Writes three files from prefix: the character classes as text, the word tokenizer built from
// them, and the sentence tokenizer. The builds and the queries both name these files, so they must
// exist before the first build.
bool write_tokenizers(const std::string &prefix)
{
    std::string classes;
    // Every ASCII code from 1 to 127 that is not a letter or digit gets a line of its own, so a
    // space gives 3:0x20 and a full stop 3:0x2e. Letters, digits, zero and the bytes from 128 up
    // are not listed.
    for (int c = 1; c < 128; c++) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!word) {
            // The longest line is 3:0x7f with its newline, seven characters and the closing null,
            // so 16 bytes suffice.
            char line[16];
            snprintf(line, sizeof line, "3:0x%x\n", c);
            classes += line;
        }
    }
    if (!write_text(prefix + ".classes", classes))
        return false;
    // Each step takes the result of the one before, and a null stops the chain and leaves saved
    // false. The sentence tokenizer is still tried, and the function succeeds only if both were
    // written.
    utkize *record = build_utkize((prefix + ".classes").c_str());
    tokenizer_o *words = record != nullptr ? utkize_to_tokenizer_o(record) : nullptr;
    const bool saved = words != nullptr && save_tokenizer_o_utkize(words, (prefix + ".tkzo").c_str()) == 1;
    rm_tokenizer_o(words, 0);
    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".,!,?", ",");
    const bool sentenced = sentences != nullptr && save_sentence_tkzo((prefix + ".stkzo").c_str(), sentences) == 1;
    rm_sentence_tkzo(sentences, 0);
    return saved && sentenced;
}

// Document i goes to name followed by i, so the main collection is main0.xml to main5.xml, and
// name.list gives their paths one a line in array order. The list is written last, once every file
// it names is there.
bool write_collection(const std::string &dir, const char *name, const Doc *docs, size_t n)
{
    std::string list;
    for (size_t i = 0; i < n; i++) {
        const std::string path = dir + "/" + name + std::to_string(i) + ".xml";
        if (!write_text(path, xml_of(docs[i])))
            return false;
        list += path + "\n";
    }
    return write_text(dir + "/" + name + ".list", list);
}

// The -build command line of a collection into prefix, with extra options.
std::vector<std::string> build_words(const std::string &dir, const char *collection, const std::string &prefix,
                                     const std::vector<std::string> &extra)
{
    // The tokenizer and fields files named here are the same ones that query_tail in build_sets
    // passes to the queries, so that request words are cut and fields named as they were at build
    // time.
    std::vector<std::string> words = {"-build",  "-prefix",   prefix,           "-list", dir + "/" + collection + ".list",
                                      "-ext",    "xml",       "xml",            "-tkzo", dir + "/words.tkzo",
                                      "-fields", dir + "/all.fields", "-sent_tkzo", dir + "/words.stkzo",
                                      "-ccd",    "1",         "-ctx",           "2",     "-save_nb_doc_terms",
                                      "-date_field", "date", "-to_date_field", "until"};
    // Extra options go at the end, after all the common ones.
    words.insert(words.end(), extra.begin(), extra.end());
    return words;
}

// The patch of the main index: two documents deleted, Boolean values changed on two others;
// saved as P.pch with the word table it added to and that table's image. The table is saved
// as a copy, whose hash is sized by its words, so that the image stays a few kilobytes.
bool write_patch(const std::string &dir, const std::string &prefix)
{
    // The deletions take the second and sixth main documents, the updates the first and fifth. nl
    // is a language no document holds and de one the fourth already has, so the patch covers both
    // a new value and a known one.
    const std::string deletes = dir + "/delete.txt", updates = dir + "/update.txt";
    if (!write_text(deletes, "http://ex.org/2\nhttp://ex.org/6\n") ||
        !write_text(updates, "http://ex.org/1 <== lang:nl\nhttp://ex.org/5 <== lang:de\n"))
        return false;
    rux_loader *loader = init_rux_loader();
    if (loader == nullptr)
        return false;
    set_prefix_rux_loader(loader, prefix.c_str());
    rux *index = load_from_loader_rux(loader, nullptr, nullptr);
    // The patch is built before the word table is copied, because building it may add words to
    // index->alph. A copy taken earlier would lack the words the patch refers to.
    rux_patch *patch = index != nullptr ? build_rux_patch(index, deletes.c_str(), updates.c_str(), nullptr) : nullptr;
    rux_alph *words = patch != nullptr ? copy_rux_alph(index->alph) : nullptr;
    bool ok = words != nullptr && save_rux_patch(patch, (prefix + ".pch").c_str()) == 1 &&
              save_rux_alph(words, (prefix + ".alph").c_str()) == 1;
    rm_rux_alph(words, 0);
    rm_rux_patch(patch, 0);
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    drop_character_normalizer();
    // The conversion is given only the prefix and so works from the files on disk. It must come
    // after P.alph has been saved again, or the image would not match the patch.
    return ok && convert_to_mmapfile_rux_alph(prefix.c_str()) != 0;
}

// The files of prefix among the given extensions that the build wrote.
std::vector<std::string> present(const std::string &prefix, const std::vector<const char *> &extensions)
{
    std::vector<std::string> files;
    for (const char *e : extensions)
        if (fs::exists(prefix + e))
            files.push_back(prefix + e);
    return files;
}

// The steps depend on one another: kinds, directory, tokenizers and collections, then the builds,
// the patch and the reading of the bytes. A failure after the directory is made leaves root set,
// so that the directory is still removed at the end.
bool build_sets(Sets *s)
{
    register_qvltk_kinds();
    register_qvtkzo_kinds();
    register_qvix_kinds();
    const char *tmp = getenv("TMPDIR");
    // TMPDIR counts only when it is an absolute path; unset, empty or relative, it gives way to
    // /tmp. The paths made from it go into the list files and options, where a relative one would
    // depend on the working directory.
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/qvfuzz-index.XXXXXX";
    // mkdtemp puts the name it chose over the X characters in pattern itself, so pattern is the
    // real directory afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        return false;
    s->root = pattern;
    const std::string &dir = s->root;
    std::error_code made;
    // Errors are not looked at here: a missing subdirectory shows up when a build cannot write its
    // files into it.
    for (const char *sub : {"/full", "/live", "/over"})
        fs::create_directory(dir + sub, made);
    if (!write_tokenizers(dir + "/words") || !write_text(dir + "/all.fields", kFields) ||
        !write_collection(dir, "main", kMainDocs, std::size(kMainDocs)) ||
        !write_collection(dir, "live", kLiveDocs, std::size(kLiveDocs)))
        return false;

    rux_engine *engine = init_rux_engine();
    const std::string full = dir + "/full/p", live = dir + "/live/b", over = dir + "/over/b";
    const rux_io io = {stdin, stdout, isatty(fileno(stderr)) != 0 ? 1 : 0};
    // Standard output is put away for the length of one build only. Options that cannot be read
    // count as a failed build too, since run_mode then returns 1.
    auto build = [&](const std::vector<std::string> &words) {
        StdoutAway quiet;
        return run_mode(words, [&](const at_val *o) { return run_build_mode_rux(o, engine, &io); }) == 0;
    };
    // The order matters: the patch needs the main index, and the last build reads P.salph, the
    // image that write_patch leaves. The last two builds index the same live documents, the second
    // over the main index's word table.
    bool ok = engine != nullptr && build(build_words(dir, "main", full, {"-mmap", "1"})) && write_patch(dir, full) &&
              build(build_words(dir, "live", live, {"-chunk_only"})) &&
              build(build_words(dir, "live", over, {"-chunk_only", "-salph", full + ".salph"}));
    // Released before ok is tested, so that a failed build gives the engine back as well.
    rm_rux_engine(engine, 0);
    drop_character_normalizer();
    if (!ok)
        return false;

    // The .toc, .pch, .ccd and .ctx files stand in this list and the next, so one file on disk is
    // a member of several variants. This is why run_variant must put the bytes back before another
    // variant is loaded.
    const std::vector<const char *> main_files = {".idx", ".toc", ".alph", ".pch", ".ccd", ".ctx", ".expo"};
    const std::vector<const char *> image_files = {".sidx", ".salph", ".tkzo", ".toc", ".pch", ".ccd", ".ctx"};
    const std::vector<const char *> builder_files = {".bdr", ".0.cnk", ".alph", ".ccd", ".ctx", ".expo"};
    const std::vector<std::string> query_tail = {"-tkzo", dir + "/words.tkzo", "-fields", dir + "/all.fields"};
    auto with_tail = [&](std::vector<std::string> words) {
        words.insert(words.end(), query_tail.begin(), query_tail.end());
        return words;
    };
    // New variants go last: an input's first byte names its variant.
    s->variants = {
        {"full, level 0", with_tail({"-prefix", full}), present(full, main_files), true},
        {"full, level 1", with_tail({"-prefix", full, "-mmap", "1"}), present(full, main_files)},
        {"builder only", with_tail({"-builder_prefix", live}), present(live, builder_files)},
        {"main and builder, level 2", with_tail({"-main_builder_prefix", full, over, "-mmap", "2"}), {}},
        {"full, level 2", with_tail({"-prefix", full, "-mmap", "2", "-salph", full + ".salph"}),
         present(full, image_files)},
    };
    // Index 3 is the place of the main and builder entry above, whose members were left empty
    // because they come from two directories. The main index's files go first: with all of them
    // present, members 0 to 6 are those of full and 7 to 12 those of over, so a second input byte
    // of 7 picks over/b.bdr.
    IndexVariant &pair = s->variants[3];
    pair.members = present(full, image_files);
    for (const std::string &f : present(over, builder_files))
        pair.members.push_back(f);
    // The bytes are read only after every build and the patch, so P.alph and P.salph are kept in
    // their patched state, the one the variants are meant to load.
    for (const IndexVariant &v : s->variants) {
        s->pristine.emplace_back();
        for (const std::string &m : v.members)
            s->pristine.back().push_back(read_whole(m));
    }
    // Lets requests name an index by a short prefix such as full/p, which every_request relies on.
    set_index_root_rux(dir.c_str());
    return true;
}

Sets &sets()
{
    static Sets s;
    // The initialiser runs once per process, so a failed build is not tried again. Clearing the
    // variants makes the targets return early, while root stays set so that the destructor can
    // remove what was written.
    static const bool built = [] {
        quiet_errors();
        if (build_sets(&s))
            return true;
        fprintf(stderr, "index_sets: the index sets could not be built in %s\n", s.root.c_str());
        s.variants.clear();
        return false;
    }();
    (void)built;
    return s;
}

}  // namespace

const std::vector<IndexVariant> &index_variants()
{
    return sets().variants;
}

const std::string &index_root()
{
    return sets().root;
}

std::string pristine_member(size_t variant, size_t member)
{
    const Sets &s = sets();
    // The bounds are those of pristine, which is still empty when a build has failed, so any pair
    // of numbers then gives an empty string.
    if (variant >= s.pristine.size() || member >= s.pristine[variant].size())
        return "";
    return s.pristine[variant][member];
}

namespace {

// What the query mode makes once and every run shares: the request protocol (compiling its
// grammar costs far more than a run).
struct Serving {
    rux_protocol_o *protocol = nullptr;
};

const Serving &serving()
{
    static const Serving made = [] {
        Serving s;
        // The parse repository has to be there before the protocol's grammar is compiled. One that
        // the process already has is kept.
        if (get_parse_repository() == nullptr)
            create_parse_repository();
        s.protocol = get_protocol_o_rux_protocol();
        return s;
    }();
    return made;
}

// A builder-only index has no router of its own: as the query mode does, one over its word
// table and field names with the -tkzo tokenizer, which the builder takes too.
rux_router *builder_router(rux *index, const char *tokenizer_path)
{
    if (index->alph == nullptr || index->fields == nullptr)
        return nullptr;
    tokenizer_o *words = universal_load_tokenizer_o(tokenizer_path);
    if (words == nullptr)
        return nullptr;
    // The builder's own tokenizer is released before the new one takes its place. The new one then
    // has two holders, the builder and the router, and the added count lets each release it in its
    // own time.
    rm_tokenizer_o(index->builder->tokenizer, 0);
    index->builder->tokenizer = words;
    add_count_tokenizer_o(words);
    return create_from_component_rux_router(index->alph, index->fields, words);
}

// The query mode's load and standalone loop over the requests, with the shared protocol.
void answer(const std::vector<std::string> &words, FILE *requests)
{
    const Serving &s = serving();
    at_val *options = options_of(words);
    plmr *alph_pool = init_plmr(100), *index_pool = init_plmr(100);
    FILE *out = fopen("/dev/null", "w");
    // Each step runs only if the one before gave a result. A damaged set the loader refuses leaves
    // index null: no request is asked, but everything made so far is still released below.
    rux_loader *loader = options != nullptr && alph_pool != nullptr && index_pool != nullptr
                             ? make_rux_loader(options, alph_pool)
                             : nullptr;
    rux *index = loader != nullptr ? load_from_loader_rux(loader, index_pool, alph_pool) : nullptr;
    if (index != nullptr && s.protocol != nullptr && out != nullptr) {
        const std::string tokenizer = index_root() + "/words.tkzo";
        rux_router *router = index->builder != nullptr ? builder_router(index, tokenizer.c_str()) : get_router_rux(index);
        run_standalone_rux(verbose() ? stderr : out, requests, s.protocol, router, nullptr, index, 1, nullptr,
                           nullptr, nullptr, 0, 50, 0);
        // The router is released before the index, since one made by builder_router stands on the
        // index's word table and field names.
        rm_rux_router(router, 0);
    }
    // Released in the reverse of the order of making: the index before its loader, both before the
    // pools they were given, and the options last.
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    free_plmr(index_pool);
    free_plmr(alph_pool);
    if (out != nullptr)
        fclose(out);
    rm_at_val(options, 0);
    drop_character_normalizer();
}

}  // namespace

void run_variant(size_t variant, size_t member, const std::string &replacement, const std::string &requests)
{
    Sets &s = sets();
    if (variant >= s.variants.size())
        return;
    const IndexVariant &v = s.variants[variant];
    // A member number past the end, such as the SIZE_MAX that request_index passes, means the set
    // is used as built: nothing is written before the runs or after them.
    const bool replaced = member < v.members.size();
    std::string bytes = replacement;
    // The replacement is cut or filled up to the built length: with a built text of 300 bytes, an
    // input of 120 gets 180 zeros and one of 500 loses its last 200.
    if (replaced && v.ccd_keeps_length && v.members[member].ends_with(".ccd"))
        bytes.resize(s.pristine[variant][member].size(), '\0');
    if (replaced && !write_text(v.members[member], bytes))
        return;
    {
        // The run mode must come first, as v.options holds only the words after it. The status is
        // ignored, because a damaged set may well fail the check and is still sorted, unindexed
        // and queried afterwards.
        std::vector<std::string> check{"-check"};
        check.insert(check.end(), v.options.begin(), v.options.end());
        StdoutAway quiet;
        run_mode(check, run_check_mode_rux);
        drop_character_normalizer();
    }
    {
        // The rewrites read the stored data too: a sort into a scratch set, an unindexing to
        // nowhere (the output stream is put away).
        const std::string sorted = s.root + "/sorted";
        // The new prefix sends the sorted index to scratch files, so that the variant's own files
        // stay as they are for the unindexing and the query.
        std::vector<std::string> sort{"-sort", "-new_prefix", sorted};
        sort.insert(sort.end(), v.options.begin(), v.options.end());
        std::vector<std::string> unindex{"-unindex"};
        unindex.insert(unindex.end(), v.options.begin(), v.options.end());
        StdoutAway quiet;
        run_mode(sort, run_sort_mode_rux);
        drop_character_normalizer();
        run_mode(unindex, [](const at_val *o) { return run_unindex_mode_rux(o, nullptr); });
        drop_character_normalizer();
        // Goes through every file id, since which files the sort wrote depends on the input;
        // removing one that does not exist does nothing. Without this, a later run could meet the
        // sorted files of an earlier one.
        for (int32_t id = 0; id < RUX_FILE_COUNT; id++)
            std::remove(name_rux_index_file(sorted, static_cast<rux_index_file_id>(id)).c_str());
    }
    std::vector<std::string> query{"-query"};
    query.insert(query.end(), v.options.begin(), v.options.end());
    // The stream reads from the caller's string, which outlives it. If it cannot be opened, the
    // load is skipped along with the requests.
    MemFile in(reinterpret_cast<const uint8_t *>(requests.data()), requests.size());
    if (in.get() != nullptr)
        answer(query, in.get());
    // Comes last because the check, the rewrites and the query each read the member from disk.
    // Left damaged, it would spoil later inputs, also those of other variants that share the file.
    if (replaced)
        write_text(v.members[member], s.pristine[variant][member]);
}

rux_builder *make_builder_from_words(const std::vector<std::string> &words)
{
    at_val *options = options_of(words);
    if (options == nullptr)
        return nullptr;
    rux_builder *builder = make_rux_builder(nullptr, options);
    // The options are needed only while the builder is made. The builder itself passes to the
    // caller.
    rm_at_val(options, 0);
    return builder;
}

const std::string &every_request()
{
    // Built once and returned by reference. Every request must end in a newline and hold none
    // inside: the seeds of request_index are cut at newlines, and a last line without one would
    // make that loop start again from the beginning and never end.
    static const std::string lines = [] {
        const char *range = "FROM=0 TO=9 FROMDATE=0 TODATE=99999999";
        const std::vector<std::string> bsearch = {
            "^keeper^",
            "\"fog\"",
            "_title:^lighthouse^",
            "_body:\"beans roses\"",
            "_lang=^en^",
            "_site=\"sea\"",
            "^keep*^",
            "(AND, ^keeper^, ^fog^)",
            "(OR, ^gulls^, _lang=^fr^, ^nothing^)",
            "(NOT, ^keeper^)",
            "(AND, ^the^, (NOT, _site=^ex^))",
            "(MIN_2, ^fog^, ^gulls^, ^beans^)",
            "(MINOC_2, ^the^, ^keeper^)",
            "(DIST_3, ^keeper^, ^lantern^)",
            "(NOTDIST_2, ^the^, ^fog^)",
            "(ORD, ^ships^, ^dawn^)",
            "(ORDDIST_4, ^beans^, ^roses^)",
            "(START_2, ^the^)",
            "(END_3, ^night^)",
            "(SENT, ^fog^, ^night^)",
            "(NOTSENT, ^keeper^, ^fog^)",
            "(PAR, ^gulls^, ^ships^)",
            "(NOTPAR, ^the^, ^gulls^)",
            "(NOTIN, ^keeper^, ^lighthouse keeper^)",
            "(AND, (OR, ^fog^, ^snow^), (MIN_1, _title:^notes^, ^road^), (NOT, _lang=^de^))",
        };
        std::string out;
        // Each query is asked twice, with different sorting, Boolean display and sampling options,
        // so the 25 queries give 50 lines.
        for (const std::string &q : bsearch) {
            out += std::string("BSEARCH ") + range + " SORT=0 BLNDISP=1 QUERY={" + q + "} ENDRQ\n";
            out += std::string("BSEARCH ") + range + " SORT=2 BLNDISP=0 BTERM=\"lang\" QUERY={" + q + "} TIMESAMPLING ENDRQ\n";
        }
        // The phrase reaches the request with a backslash before each of its quotes, because it
        // stands inside the quotes of QUERY.
        for (const char *q : {"keeper", "fog beans", "\\\"lighthouse keeper\\\"", "ships -gulls", "keep*"})
            out += std::string("FSEARCH ") + range + " SORT=0 BLNDISP=1 TYPE=\"body\",\"title\" QUERY=\"" + q +
                   "\" ENDTYPE ENDRQ\n";
        out += std::string("FSEARCH ") + range +
               " SORT=1 NORMBOOL=lang:en,lang:fr|site:ex BLNDISP=1 BLNRTN=\"lang\",\"site\" BLNSORT=1,2 "
               "MAXBLN=5 TYPE=\"body\" QUERY=\"the\" ENDTYPE ENDRQ\n";
        out += std::string("FSEARCH INTCONSTR={year>2001} SORTEXPR={rank desc} ") + range +
               " SORT=0 STFD=year:1 BLNCONSTR={lang:en} BLNDISP=0 NBTERM=\"site\" TYPE=\"body\" "
               "SQUERY={fog +keeper} BTERM=\"lang\" WEIGHT=3 ENDTYPE TYPE=\"title\" QUERY=\"ships\" ENDTYPE ENDRQ\n";
        out += std::string("_FSEARCH INDEX_PREFIX=\"full/p\" CCD_DISP=1 CCD_LINE_WIDTH=40 CCD_MAX_LINES=2 ") + range +
               " SORT=0 BLNDISP=1 TYPE=\"body\" QUERY=\"keeper\" ENDTYPE ENDRQ\n";
        out += std::string("_BSEARCH INDEX_PREFIX=\"over/b\" ") + range +
               " SORT=0 BLNDISP=1 QUERY={(OR, ^gulls^, ^lighthouse^)} ENDRQ\n";
        out += std::string("BSEARCH ") + range +
               " SORT=0 BLNDISP=0 BTERM=\"lang\" QUERY={^the^} DUMP_FIELD=\"year\" DUMP_TERM=\"site\" ENDRQ\n";
        out += "MORE " + std::string("FSEARCH ") + range + " SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"fog\" ENDTYPE ENDRQ\n";
        out += "QASEARCH FROM_A=0 TO_A=5 FROM_D=0 TO_D=10 FIELDS=\"body,title\" QUERY={who kept the lighthouse} "
               "DATA_SOURCE=\"full/p\" ENDRQ\n";
        out += "ISEARCH TERMS=\"keeper,fog,lang:en\" ENDRQ\n";
        out += "CSEARCH MAX_ENTITIES=\"5\" SQUERY={keeper fog} CONCEPT_SET=\"__default\" ENDRQ\n";
        out += "RELDOC INDEX_PREFIX=\"full/p\" FROM=0 TO=9 FROMDATE=0 TODATE=99999999 "
               "BOOL_FIELD=\"site/3/OR/site,lang/1//lang\" QUERY_FIELD=\"link\" QUERY=\"http://ex.org/3\" "
               "TERMS_TO_IGNORE={_site:\"hill\"} ENDRQ\n";
        out += "PING ENDRQ\n";
        // This URL is in both collections, the next only in the live one, so between them the two
        // requests cover a document held on both sides and one that only a builder set has.
        out += "GETDOC http://ex.org/3\n";
        out += "GETDOC http://ex.org/live/1\n";
        return out;
    }();
    return lines;
}

}  // namespace qv_fuzz
