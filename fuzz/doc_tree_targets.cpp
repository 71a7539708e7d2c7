// The document tree's XML form and the document bundle over the fuzzer's bytes: what is read
// is written again, and that text must read back into the same tree. Seeds are generated
// trees written by the tree's and the bundle's writers.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvix/build/doc_bundle.h"
#include "qvix/build/mem_doc_tree.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_string.h"

namespace {

// Each target and seed maker calls this first. The null checks keep repositories made by an
// earlier run, so they are created once per process and shared by later inputs.
void ensure_repositories()
{
    qv_fuzz::quiet_errors();
    if (get_parse_repository() == nullptr)
        create_parse_repository();
    if (get_nxml_repository() == nullptr)
        create_nxml_repository();
}

// An empty result means the tree could not be written, and the mem_doc_tree target then skips its
// comparison.
std::string xml_of(idoc *doc)
{
    d_string *out = init_d_string(256);
    std::string text;
    if (out != nullptr && save_to_string_idoc(doc, out) == 0)
        text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// Every getter and walk over the tree.
uint64_t walk(const idoc *doc)
{
    // The values are summed only so that each read has a use. The total means nothing and the
    // caller drops it.
    uint64_t seen = get_date_idoc(doc) + get_to_date_idoc(doc);
    for (istandardfield *f = get_first_istandardfield_idoc(doc); f != nullptr; f = get_next_istandardfield(f)) {
        seen += get_name_istandardfield(f)[0];
        for (isentence *s = get_first_isentence_istandardfield(f); s != nullptr;
             s = get_next_in_istandardfield_isentence(s))
            seen++;
        // Words are reached straight from the field here, not through its sentences, so the
        // field-wide links are followed as well. A word without alternatives adds nothing to the
        // sum.
        for (iword *w = get_first_iword_istandardfield(f); w != nullptr; w = get_next_in_istandardfield_iword(w))
            for (ialternative *a = get_first_ialternative_iword(w); a != nullptr; a = get_next_ialternative(a))
                seen += get_text_ialternative(a)[0] + get_text_iword(w)[0];
    }
    for (ibooleanfield *b = get_first_ibooleanfield_idoc(doc); b != nullptr; b = get_next_ibooleanfield(b))
        seen += get_value_ibooleanfield(b)[0];
    for (iinfofield *i = get_first_iinfofield_idoc(doc); i != nullptr; i = get_next_iinfofield(i))
        seen += get_value_iinfofield(i)[0];
    return seen;
}

// A generated tree over a small vocabulary with the markup characters.
idoc *generated_doc(uint32_t seed)
{
    // The list mixes characters that XML must escape, an empty string, a two-byte UTF-8 letter and
    // a text with a space.
    static const char *const texts[] = {"a", "&", "<b>", "\"q\"", "", "caf\xc3\xa9", "x y"};
    // The engine depends only on seed, so a given number gives the same tree on each run with the
    // same standard library.
    std::mt19937 random(seed);
    // Gives a number from 0 to n - 1. n must be at least 1, since 0 - 1 would wrap to the largest
    // unsigned value.
    auto below = [&random](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    auto text = [&] { return texts[below(sizeof texts / sizeof texts[0])]; };
    idoc *doc = init_idoc();
    if (doc == nullptr)
        return nullptr;
    set_url_idoc(doc, text());
    if (below(2) == 0)
        set_date_idoc(doc, random());
    if (below(2) == 0)
        set_to_date_idoc(doc, below(1000));
    // below(3) gives 0, 1 or 2, so some trees have no standard field at all.
    for (uint32_t f = below(3); f > 0; f--) {
        istandardfield *field = add_istandardfield_idoc(doc, text());
        for (uint32_t w = below(6); w > 0; w--) {
            // About one word in three gets a new sentence opened before it. The first word of a
            // field may therefore be added with no sentence started by hand.
            if (below(3) == 0)
                add_isentence_istandardfield(field);
            iword *word = add_iword_istandardfield(field, text());
            if (below(3) == 0)
                add_ialternative_iword(word, text());
        }
    }
    if (below(2) == 0)
        add_ibooleanfield_idoc(doc, text(), text());
    if (below(2) == 0)
        add_iinfofield_idoc(doc, text(), text());
    return doc;
}

// ---------------------------------------------------------------- bundle events into trees

struct Rebuilt {
    // Trees in the order their start events came. Nothing here frees them; trees_of hands the
    // pointers on to its caller.
    std::vector<idoc *> docs;
    idoc *last() { return docs.empty() ? nullptr : docs.back(); }
    // Each step goes to the last child of the level above, or gives null when that level is empty.
    // New nodes are therefore added at the end of the newest branch.
    istandardfield *field() { return last() != nullptr ? last()->last_std : nullptr; }
    iparagraph *paragraph() { return field() != nullptr ? field()->last : nullptr; }
    isentence *sentence() { return paragraph() != nullptr ? paragraph()->last : nullptr; }
    iword *word() { return sentence() != nullptr ? sentence()->last : nullptr; }
};
Rebuilt *rebuilt_of(void *user) { return static_cast<Rebuilt *>(user); }

// The callbacks capture nothing, so they can be passed as plain function pointers, and their state
// arrives through the user pointer. Events must come from the outside in, as each one adds to the
// newest node of the level above.
void set_rebuilding_callbacks(docbundle_reader *r)
{
    set_start_doc_callback_docbundle_reader(r, [](const char *url, void *u) {
        idoc *doc = init_idoc();
        if (doc == nullptr)
            return;
        rebuilt_of(u)->docs.push_back(doc);
        set_url_idoc(doc, url);
    });
    // The event carries 64 bits and the tree takes 32, so only the low half is kept: 4294967297
    // would be stored as 1.
    set_date_callback_docbundle_reader(
        r, [](int64_t v, void *u) { set_date_idoc(rebuilt_of(u)->last(), static_cast<uint32_t>(v)); });
    set_to_date_callback_docbundle_reader(
        r, [](int64_t v, void *u) { set_to_date_idoc(rebuilt_of(u)->last(), static_cast<uint32_t>(v)); });
    set_start_standard_field_callback_docbundle_reader(
        r, [](const char *name, void *u) { add_istandardfield_idoc(rebuilt_of(u)->last(), name); });
    set_start_paragraph_callback_docbundle_reader(
        r, [](void *u) { add_iparagraph_istandardfield(rebuilt_of(u)->field()); });
    set_start_sentence_callback_docbundle_reader(r,
                                                 [](void *u) { add_isentence_iparagraph(rebuilt_of(u)->paragraph()); });
    set_word_callback_docbundle_reader(
        r, [](const char *t, void *u) { add_iword_isentence(rebuilt_of(u)->sentence(), t); });
    // An alternative belongs to the word reported last, so it has to follow that word before the
    // next one comes.
    set_alternative_word_callback_docbundle_reader(
        r, [](const char *t, void *u) { add_ialternative_iword(rebuilt_of(u)->word(), t); });
    set_boolean_field_callback_docbundle_reader(
        r, [](const char *n, const char *v, void *u) { add_ibooleanfield_idoc(rebuilt_of(u)->last(), n, v); });
    set_info_field_callback_docbundle_reader(
        r, [](const char *n, const char *v, void *u) { add_iinfofield_idoc(rebuilt_of(u)->last(), n, v); });
}

// A tree as writer calls, Boolean fields before the std fields and info fields after them.
void write_doc(docbundle_writer *w, const idoc *doc)
{
    start_doc_docbundle_writer(w, get_url_idoc(doc));
    // IDOC_NO_DATE marks a missing date. Leaving the call out keeps a tree without a date from
    // gaining one in the bundle.
    if (get_date_idoc(doc) != IDOC_NO_DATE)
        set_date_docbundle_writer(w, get_date_idoc(doc));
    if (get_to_date_idoc(doc) != IDOC_NO_DATE)
        set_to_date_docbundle_writer(w, get_to_date_idoc(doc));
    for (ibooleanfield *b = get_first_ibooleanfield_idoc(doc); b != nullptr; b = get_next_ibooleanfield(b))
        add_boolean_field_docbundle_writer(w, get_name_ibooleanfield(b), get_value_ibooleanfield(b));
    for (istandardfield *f = get_first_istandardfield_idoc(doc); f != nullptr; f = get_next_istandardfield(f)) {
        start_standard_field_docbundle_writer(w, get_name_istandardfield(f));
        // Paragraphs, sentences and words are walked level by level, so that each start call is
        // matched by its end call around its own content.
        for (iparagraph *p = get_first_iparagraph_istandardfield(f); p != nullptr; p = get_next_iparagraph(p)) {
            start_paragraph_docbundle_writer(w);
            for (isentence *s = get_first_isentence_iparagraph(p); s != nullptr;
                 s = get_next_in_iparagraph_isentence(s)) {
                start_sentence_docbundle_writer(w);
                for (iword *word = get_first_iword_isentence(s); word != nullptr;
                     word = get_next_in_isentence_iword(word)) {
                    add_word_docbundle_writer(w, get_text_iword(word));
                    // Alternatives are written right after their word, which is where the
                    // rebuilding callbacks expect them.
                    for (ialternative *a = get_first_ialternative_iword(word); a != nullptr;
                         a = get_next_ialternative(a))
                        add_alternative_word_docbundle_writer(w, get_text_ialternative(a));
                }
                end_sentence_docbundle_writer(w);
            }
            end_paragraph_docbundle_writer(w);
        }
        end_standard_field_docbundle_writer(w);
    }
    for (iinfofield *i = get_first_iinfofield_idoc(doc); i != nullptr; i = get_next_iinfofield(i))
        add_info_field_docbundle_writer(w, get_name_iinfofield(i), get_value_iinfofield(i));
    end_doc_docbundle_writer(w);
}

// The bundle of the trees, as the writer makes it; empty when a call failed.
std::string bundle_of(const std::vector<idoc *> &docs)
{
    std::string bytes;
    FILE *file = tmpfile();
    docbundle_writer *writer = init_docbundle_writer();
    if (file != nullptr && writer != nullptr && open_stream_docbundle_writer(writer, file) == 0) {
        for (const idoc *doc : docs)
            write_doc(writer, doc);
        // The bytes are taken only when the close reports success, so a bundle that failed at the
        // end comes back empty. The stream still belongs to this function, which rewinds it here
        // and closes it below.
        if (close_file_docbundle_writer(writer) == 0) {
            rewind(file);
            char chunk[4096];
            size_t n;
            while ((n = fread(chunk, 1, sizeof chunk, file)) > 0)
                bytes.append(chunk, n);
        }
    }
    free_docbundle_writer(writer);
    if (file != nullptr)
        fclose(file);
    return bytes;
}

// The trees the reader's events build from the text, each as its XML form; false when the
// parse failed.
bool trees_of(const std::string &text, std::vector<idoc *> &docs)
{
    docbundle_reader *reader = init_docbundle_reader();
    if (reader == nullptr)
        return false;
    Rebuilt rebuilt;
    set_rebuilding_callbacks(reader);
    set_user_data_docbundle_reader(reader, &rebuilt);
    // The text is passed as a C string, so reading ends at its first NUL. rebuilt must outlive
    // this call, since the callbacks write into it.
    const bool parsed = read_string_docbundle_reader(reader, text.c_str()) == 0;
    free_docbundle_reader(reader);
    // The trees are handed over even after a failed parse, so the caller owns and must free
    // whatever was built before the error.
    docs = rebuilt.docs;
    return parsed;
}

// Clearing the list after the frees leaves no pointers to released trees behind.
void free_docs(std::vector<idoc *> &docs)
{
    for (idoc *doc : docs)
        free_idoc(doc);
    docs.clear();
}

}   // namespace

QV_FUZZ_TARGET(mem_doc_tree)
{
    ensure_repositories();
    const std::string text = qv_fuzz::text_of(data, size);
    idoc *doc = init_idoc();
    if (doc == nullptr)
        return 0;
    // The result is not checked, so whatever tree a failed load leaves is still walked and
    // written.
    load_from_string_idoc(doc, text.c_str());
    walk(doc);
    // What was read, written and read again, writes the same text.
    const std::string written = xml_of(doc);
    idoc *back = init_idoc();
    if (back != nullptr && !written.empty()) {
        // The text this writer made must load, and writing the reloaded tree must give the same
        // bytes. The load comes first because the comparison needs its tree.
        if (load_from_string_idoc(back, written.c_str()) != 0 || xml_of(back) != written)
            abort();
    }
    // Removing every field from the front gives the nodes back for the next load.
    while (get_first_istandardfield_idoc(doc) != nullptr)
        remove_istandardfield(get_first_istandardfield_idoc(doc));
    // The same document is filled a second time after its standard fields were removed, which puts
    // the released nodes to use again.
    load_from_string_idoc(doc, written.c_str());
    free_idoc(back);
    free_idoc(doc);
    return 0;
}

// Twelve fixed seeds give the same starting trees on each run, and each tree is freed once its XML
// form is in the sink.
QV_FUZZ_SEEDS(mem_doc_tree)
{
    ensure_repositories();
    for (uint32_t seed = 1; seed <= 12; seed++) {
        idoc *doc = generated_doc(seed);
        sink.add(xml_of(doc));
        free_idoc(doc);
    }
}

QV_FUZZ_TARGET(doc_bundle)
{
    ensure_repositories();
    const std::string text = qv_fuzz::text_of(data, size);
    std::vector<idoc *> first;
    // A failed parse is accepted here, since the input is outside text. The trees built before the
    // error still go through the round trip.
    trees_of(text, first);
    // The trees read, written as a bundle and read again, are the same trees.
    const std::string bundle = bundle_of(first);
    std::vector<idoc *> second;
    if (!bundle.empty()) {
        // The bundle comes from the writer, so failing to parse it is an error. The sizes are
        // compared first because the loop below uses one index for both lists.
        if (!trees_of(bundle, second) || second.size() != first.size())
            abort();
        // Trees are compared by their XML form, so a difference counts only if it shows in that
        // text.
        for (size_t i = 0; i < first.size(); i++)
            if (xml_of(first[i]) != xml_of(second[i]))
                abort();
    }
    free_docs(first);
    free_docs(second);
    return 0;
}

QV_FUZZ_SEEDS(doc_bundle)
{
    ensure_repositories();
    for (uint32_t seed = 1; seed <= 8; seed++) {
        std::vector<idoc *> docs;
        // seed % 3 + 1 trees go into each bundle: seed 3 gives one and seed 2 gives three,
        // generated from 14, 15 and 16. As k stays below 7, no two bundles share a generator
        // number.
        for (uint32_t k = 0; k <= seed % 3; k++)
            docs.push_back(generated_doc(seed * 7 + k));
        sink.add(bundle_of(docs));
        free_docs(docs);
    }
}
