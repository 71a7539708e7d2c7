/*
 * Handles XML input for rule matching: it parses a document, turns its fields into plain text with
 * the XML place of each character, and runs classifiers and concept extractors over those texts.
 * Two states carry the data: an xml_state hung on the lattice (document, XPath) and a
 * li_field_store hung on the engine (field texts, results, ignored places). The document must be
 * parsed first. Computing the field offsets also collects the default-field texts, which the
 * field-based matching then reads. That matching only stores its results, and the final apply step
 * turns them into items with the help of the saved places.
 */
#include "qvkowa/li/li_xmlparse.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_field_store.h"
#include "qvkowa/li/li_match_classifier.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_fields.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/nxml_xpath.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/lei/lei_d.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li_xmlparse";
constexpr const char *kFunction = "UNKNOWN_FUNCTION_NAME";
// Words reserved for the span table, two to a span, so 50 spans fit before it has to grow.
constexpr uint32_t kSpanRoom = 100;
constexpr size_t kDefaultFieldsPrefix = 15;   // "default_fields:"
constexpr const char *kSeparator = ".";
constexpr int32_t kFieldLatticeOwner = 1;   // the store's scratch lattice

// The document side of XML input, hung on the lattice.
struct xml_state {
    // Made by the first parse and refilled by later ones, so its address stays the same for the
    // life of this state.
    nxml_doc *doc = nullptr;
    nxml_engine *engine = nullptr;
    nxml_xpath *xpath = nullptr;
    nxml_xpath_engine *xpath_engine = nullptr;
    // Set on its own by set_xml_input_li: a parsed document alone does not make the lattice XML
    // input.
    int is_xml = 0;
    bool xpath_parsed = false;   // the last XPath parsed: its selection may be read
};

// Runs as the lattice's clear_xml hook. The XPath, which is bound to the document, goes before the
// document. The pointer is nulled at the end, so a second call returns at once and state_of can
// build a fresh state.
void free_xml_state(ti *lattice)
{
    auto *s = static_cast<xml_state *>(lattice->xml_doc);
    if (s == nullptr)
        return;
    if (s->xpath != nullptr)
        rm_nxml_xpath(s->xpath, s->xpath->owner);
    if (s->xpath_engine != nullptr)
        rm_nxml_xpath_engine(s->xpath_engine, s->xpath_engine->owner);
    if (s->doc != nullptr)
        rm_nxml_doc(s->doc, s->doc->owner);
    if (s->engine != nullptr)
        rm_nxml_engine(s->engine, s->engine->owner);
    delete s;
    lattice->xml_doc = nullptr;
}

// With make false this only looks up, and gives null when the lattice has no XML state. With make
// true it can still give null, when memory runs out, so callers test the result either way.
xml_state *state_of(ti *lattice, bool make)
{
    if (lattice->xml_doc == nullptr && make) {
        lattice->xml_doc = new (std::nothrow) xml_state();
        lattice->clear_xml = free_xml_state;
    }
    return static_cast<xml_state *>(lattice->xml_doc);
}

// The field store's release, installed on first use.
void clear_store(li_engine *engine)
{
    // Empties the results of a match but keeps the default and field text slots: only their
    // counters return to 0, so later matches reuse the strings' storage. The keys must go together
    // with nb_field_texts, since keys[i] names field_texts[i]. The scratch lattice stays too, as
    // only free_store drops it.
    auto *store = static_cast<li_field_store *>(engine->xml_fields);
    if (store == nullptr)
        return;
    for (li_field_run &run : store->runs)
        rm_li_classifier_results(run.results);
    store->runs.clear();
    for (li_field_extraction &x : store->extractions)
        if (x.result != nullptr)
            rm_concepts_result(x.result, x.result->owner);
    store->extractions.clear();
    store->nb_default_texts = 0;
    store->nb_field_texts = 0;
    store->keys.clear();
    store->ignored_ready = false;
}

void free_store(li_engine *engine)
{
    // The classifier and concept results are released through their own functions before the store
    // that lists them is deleted.
    clear_store(engine);
    auto *store = static_cast<li_field_store *>(engine->xml_fields);
    // The lattice is released with the set it was last synchronised with and with the owner tag it
    // was given when made.
    if (store != nullptr && store->field_lattice != nullptr)
        rm_ti(store->field_lattice, store->field_set, kFieldLatticeOwner);
    delete store;
    engine->xml_fields = nullptr;
}

// A field's text joined by ".", with the XML position of each character; empty when the
// document has nothing under the name.
void extract_field(li_field_text *out, nxml_doc *doc, const char *name, dt_ntree_node *element, dt_engine *pool,
                   const std::vector<uint8_t> *ignored = nullptr)
{
    // Cleared before anything can fail, so a caller reusing a slot sees an empty field, not the
    // previous text, on each failure path.
    out->text.clear();
    out->positions.clear();
    d_string *text = get_ds_dt_engine(pool);
    dl_tab *positions = get_dl_dt_engine(pool);
    // Either borrow may fail alone; the one that succeeded goes back to the pool.
    if (text == nullptr || positions == nullptr) {
        if (text != nullptr)
            release_ds_dt_engine(pool, text);
        if (positions != nullptr)
            release_dl_dt_engine(pool, positions);
        return;
    }
    uint32_t nb_positions = 0;
    // An element takes precedence over the name, which may then be null; without an element the
    // name must be set, because it is compared with "all".
    int found = element != nullptr
                    ? get_xpath_element_data_with_char_pos_nxml(text, doc, element, nullptr, nullptr, &nb_positions,
                                                                positions, nullptr, nullptr, nullptr, nullptr,
                                                                nullptr, nullptr, kSeparator)
                    : get_field_data_with_char_pos_and_separator_nxml(text, doc, name, nullptr, nullptr, nullptr,
                                                                      nullptr, &nb_positions, positions, nullptr,
                                                                      nullptr, strcmp(name, "all") == 0 ? 1 : 0,
                                                                      kSeparator);
    if (found != 0) {
        const char *bytes = get_buff_d_string(text);
        const uint32_t n = static_cast<uint32_t>(last_c_d_string(text));
        out->text.reserve(n);
        out->positions.reserve(n);
        for (uint32_t i = 0; i < n; i++) {
            // A character beyond the reported positions gets place 0, so that text and positions
            // keep equal lengths. Callers rely on this when they pass the text's size as the
            // length of the positions.
            const uint32_t p = i < nb_positions ? static_cast<uint32_t>(get_at_dl_tab(positions, i)) : 0;
            // The separators next to an ignored field share its characters' places, so they
            // go with it.
            if (ignored != nullptr && p < ignored->size() && (*ignored)[p] != 0)
                continue;
            // Bytes "ab.cd" at places 10, 11, 20, 20, 21 with 20 and 21 ignored leave "ab" at 10,
            // 11: the separator shares place 20 and disappears with the field.
            out->text.push_back(bytes[i]);
            out->positions.push_back(p);
        }
    }
    release_ds_dt_engine(pool, text);
    release_dl_dt_engine(pool, positions);
}

// Appends the first and last place of a field, both inclusive. pair_position counts pairs, not
// words: with 2 pairs present and places 10, 11, 20, the table grows to 6 words, words 4 and 5
// become 10 and 20, and the count becomes 3. An empty field still adds a pair, 0 and 0, so the
// pairs stay in step with the caller's occurrence count.
void push_span(ti *lattice, const li_field_text &field, uint32_t *pair_position)
{
    uint32_t first = 0, last = 0;
    if (!field.positions.empty()) {
        first = field.positions.front();
        last = field.positions.back();
    }
    lattice->field_spans.resize(2 * (static_cast<size_t>(*pair_position) + 1));
    lattice->field_spans[2 * *pair_position] = first;
    lattice->field_spans[2 * *pair_position + 1] = last;
    ++*pair_position;
}

// Hands out the next slot, adding one only when the slots left from earlier matches are used up. A
// reused slot still holds its old text until extract_field overwrites it. Callers finish with the
// reference before they ask for another slot.
li_field_text &next_default_text(li_field_store *store)
{
    if (store->nb_default_texts == store->default_texts.size())
        store->default_texts.emplace_back();
    return store->default_texts[store->nb_default_texts++];
}

// The engine's field text under key, extracted and stored when not yet there.
const li_field_text *field_text_by_key(li_field_store *store, const std::string &key, nxml_doc *doc,
                                       const char *name, dt_ntree_node *element, dt_engine *pool,
                                       const std::vector<uint8_t> *ignored)
{
    // Searches only the slots in use: field_texts may be longer than keys, because slots outlive
    // clear_store while keys do not.
    for (uint32_t i = 0; i < store->nb_field_texts; i++)
        if (store->keys[i] == key)
            return &store->field_texts[i];
    if (store->nb_field_texts == store->field_texts.size())
        store->field_texts.emplace_back();
    // The key is recorded whatever the extraction gives, so a field that turns out empty is not
    // extracted again in the same match.
    store->keys.push_back(key);
    li_field_text &text = store->field_texts[store->nb_field_texts++];
    extract_field(&text, doc, name, element, pool, ignored);
    return &text;
}

// The blanks the field walk passes over.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Keeps what stands before the first backslash, or the whole string when there is none. A name
// that starts with a backslash gives an empty string, which the callers skip.
std::string base_name(const char *field)
{
    return std::string(field, strcspn(field, "\\"));
}

// Every concept extractor of the set over one field text, each extraction stored.
void extract_field_concepts(li_engine *engine, li_field_store *store, const li *set, const li_field_text &field)
{
    // Each extractor gets its own result and context. A missing extractor is passed over, so a set
    // without a main one still runs its extensions.
    auto run = [&](const concepts *extractor) {
        if (extractor == nullptr || engine->concepts_eng == nullptr)
            return;
        concepts_result *result = init_concepts_result(extractor);
        // The context comes from the extractor's saved one when there is one, otherwise it is a
        // new one; in both cases it is given up below once the extraction is done.
        concepts_context *context = extractor->saved_context != nullptr ? get_saved_concepts_context(extractor)
                                                                        : init_concepts_context();
        if (result == nullptr || context == nullptr) {
            if (result != nullptr)
                rm_concepts_result(result, result->owner);
            if (context != nullptr)
                rm_concepts_context(context, context->owner);
            return;
        }
        extract_concepts(result, field.text.c_str(), extractor, context, engine->concepts_eng);
        rm_concepts_context(context, context->owner);
        // From here the store owns the result, and clear_store releases it. The places go along
        // because the apply step needs them to map the concepts back to the document.
        store->extractions.push_back({result, extractor, field.positions});
    };
    run(set->extractor);
    for (uint32_t i = 0; i < set->nb_extension_extractors; i++)
        run(set->extension_extractors[i]);
}

// The scratch lattice field texts are tokenized in, kept by the store: its own alphabet set
// over the rule set's, so field words never reach the chunk's lattice. Under its own owner
// tag the alphabet set holds exactly the one use of the rule set's alphabet it takes.
ti *field_lattice_of(li_field_store *store, const li *set)
{
    if (store->field_lattice == nullptr) {
        store->field_lattice = init_ti();
        if (store->field_lattice == nullptr)
            return nullptr;
        set_threadid_ti(store->field_lattice, kFieldLatticeOwner);
        // No set counts as synchronised yet, which makes the test below take in the alphabet of
        // the first one.
        store->field_set = nullptr;
    }
    ti *l = store->field_lattice;
    if (store->field_set != set && set->alphabet != nullptr) {
        // 0 also tells that the primary alphabet was replaced: only the wrong kind of
        // alphabet (raised there) leaves the lattice unusable.
        sync_alph_ti(l, set->alphabet);
        // The outcome is checked on the lattice itself, and field_set is updated only after this
        // check, so a failed synchronisation is tried again at the next call.
        if (l->alphabet == nullptr || primary_of_alph_set_lei(l->alphabet) != set->alphabet)
            return nullptr;
        store->field_set = set;
    }
    // Each call wipes the words of the previous field, so a caller must take what it needs from
    // the lattice before the next field is matched.
    clear_ti(l);
    return l->alphabet == nullptr ? nullptr : l;
}

// The XML places of the characters of the fields the options ignore (those of the set's
// ignore-fields entry the options' table holds), once per match.
const std::vector<uint8_t> *ignored_places(li_field_store *store, nxml_doc *doc, dt_engine *pool,
                                           const li_context *options, const li *set)
{
    // The table is built by the first caller and then returned as it is, whatever options and set
    // later callers pass. Parsing a document or clearing the store makes the next call rebuild it.
    if (store->ignored_ready)
        return &store->ignored;
    store->ignored.clear();
    // Marked ready before the work, so an entry that is missing or matches nothing is remembered
    // as an empty table too.
    store->ignored_ready = true;
    const char *entry = set != nullptr ? get_ith_fieldname_li(set->ignore_fields_index, set) : nullptr;
    if (entry == nullptr)
        return &store->ignored;
    // Without a table of the options' own, every field of the entry is ignored: the match
    // never fills the shared options itself, so threads may share them.
    const hash_string *wanted = options != nullptr ? options->ignore_fields : nullptr;
    const std::string names(entry);
    li_field_text field;
    // The last name sets at to size + 1, which ends the loop. For "a,,b" (size 4), at goes 0, 2,
    // 3, 5 and the names are "a", an empty one that is skipped, and "b".
    for (size_t at = 0; at <= names.size();) {
        size_t comma = names.find(',', at);
        if (comma == std::string::npos)
            comma = names.size();
        const std::string name = names.substr(at, comma - at);
        at = comma + 1;
        if (name.empty() || (wanted != nullptr && get_info_hash_string(name.c_str(), wanted) == QV_NONE))
            continue;
        // Extracted without an ignore table, since this is the table being built.
        extract_field(&field, doc, name.c_str(), nullptr, pool);
        for (uint32_t p : field.positions) {
            // The table reaches only as far as the highest ignored place: places 7 and 9 give 10
            // entries with 1 at 7 and 9. Readers must take a place past the end as not ignored, as
            // extract_field does.
            if (p >= store->ignored.size())
                store->ignored.resize(static_cast<size_t>(p) + 1, 0);
            store->ignored[p] = 1;
        }
    }
    return &store->ignored;
}

}  // namespace

// Makes the store on first use and installs the hooks through which the engine can empty or free
// it without knowing its type. Gives null when memory runs out.
li_field_store *field_store_li(li_engine *engine)
{
    if (engine->xml_fields == nullptr) {
        engine->xml_fields = new (std::nothrow) li_field_store();
        engine->clear_xml_fields = clear_store;
        engine->free_xml_fields = free_store;
    }
    return static_cast<li_field_store *>(engine->xml_fields);
}

// Null until parse_xmldoc_li has made a document. The lattice's state keeps ownership.
nxml_doc *get_xml_doc_li(const ti *lattice)
{
    const auto *s = static_cast<const xml_state *>(lattice->xml_doc);
    return s == nullptr ? nullptr : s->doc;
}

// Switching XML off on a lattice without XML state creates nothing, since is_xml_input_li already
// answers 0 there. An existing document is kept.
void set_xml_input_li(ti *lattice, int is_xml)
{
    xml_state *s = state_of(lattice, is_xml != 0);
    if (s != nullptr)
        s->is_xml = is_xml != 0 ? 1 : 0;
}

int is_xml_input_li(const ti *lattice)
{
    const auto *s = static_cast<const xml_state *>(lattice->xml_doc);
    return s != nullptr && s->is_xml != 0 ? 1 : 0;
}

// Gives 1 only when the text parsed and the document has a top element. The document and its
// engine are made once and reused by later calls on the same lattice.
int parse_xmldoc_li(const char *text, const li_context *, li_engine *engine, const li *)
{
    if (text == nullptr || engine == nullptr || engine->lattice == nullptr)
        return 0;
    xml_state *s = state_of(engine->lattice, true);
    if (s == nullptr)
        return 0;
    // The use count goes up only when the document is made, not at each parse.
    if (s->doc == nullptr && (s->doc = init_nxml_doc()) != nullptr)
        s->doc->count++;
    if (s->engine == nullptr)
        s->engine = init_nxml_engine();
    if (s->doc == nullptr || s->engine == nullptr)
        return 0;
    // The same object is emptied and refilled, so an XPath already bound to it needs no new
    // binding.
    clear_nxml_doc(s->doc);
    if (li_field_store *store = field_store_li(engine); store != nullptr)
        store->ignored_ready = false;   // places of the new document
    return parse_doc_nxml(s->doc, text, s->engine) != 0 && get_top_element_nxml_doc(s->doc) != nullptr ? 1 : 0;
}

// Builds the text of the "all" field without the ignored fields, plus two maps on the lattice:
// text_to_doc_pos from character to XML place, and field_to_text_pos from place back to character.
// Gives 0 when no text is left.
int get_xml_text_to_match_li(std::string *out, li_engine *engine, const li_context *options, const li *set)
{
    out->clear();
    ti *lattice = engine->lattice;
    nxml_doc *doc = get_xml_doc_li(lattice);
    li_field_store *store = field_store_li(engine);
    if (doc == nullptr || store == nullptr)
        return 0;
    // The scratch text is overwritten by the next field that is not a default one, which is why
    // text and places are copied out below.
    li_field_text &all = store->scratch;
    extract_field(&all, doc, "all", nullptr, engine->pool, ignored_places(store, doc, engine->pool, options, set));
    out->assign(all.text);
    lattice->text_to_doc_pos.assign(all.positions.begin(), all.positions.end());
    uint32_t most = 0;
    for (uint32_t p : all.positions)
        most = p > most ? p : most;
    // One entry for each place from 0 to the highest, TI_NONE meaning that no character stands
    // there. The fill must come first, as the mapping function writes only some entries and tests
    // the last for TI_NONE.
    lattice->field_to_text_pos.assign(static_cast<size_t>(most) + 1, TI_NONE);
    set_xml_pos_to_all_field_pos_li(lattice->field_to_text_pos.data(), static_cast<uint32_t>(all.positions.size()),
                                    all.positions.data());
    // A one-letter text shares its place with the blanks and separators around it and is
    // reached and left by a jump, so the map leaves it out or names a blank before it: its
    // letter then could not be found again. Such a place takes its first non-blank character.
    uint32_t *reverse = lattice->field_to_text_pos.data();
    // Text "a x" at places 3, 8, 8: the mapping leaves place 3 unset and gives place 8 index 1,
    // the blank. This loop sets place 3 to 0 and place 8 to 2, the letter x. An entry that already
    // names a non-blank character is left alone.
    for (uint32_t i = 0; i < all.text.size(); i++) {
        const uint32_t p = all.positions[i];
        if (is_blank(all.text[i]))
            continue;
        if (reverse[p] == TI_NONE || is_blank(all.text[reverse[p]]))
            reverse[p] = i;
    }
    return out->empty() ? 0 : 1;
}

// The caller provides reverse with an entry for every place that occurs, filled with TI_NONE.
// Places 0, 1, 2, 2, 3 give 0, 1, 3, 4: place 2 is first closed at index 2 by its repeat, then
// moved to 3 by the step to place 3. Places 0, 1, 1, 9 give place 1 index 1, the first of its run,
// because a jump closes nothing.
void set_xml_pos_to_all_field_pos_li(uint32_t *reverse, uint32_t length, const uint32_t *positions)
{
    if (length == 0)
        return;
    // Separators take the place of a neighbouring character: a place is closed by the
    // character before the next place, or by the first of a run that repeats it.
    uint32_t a = positions[0];
    uint32_t first_of_a = 0;
    // Set by a step of exactly one and cleared by the first repeat, so further repeats do not move
    // the entry. A jump leaves it as it was.
    bool stepped = false;
    for (uint32_t i = 1; i < length; i++) {
        const uint32_t p = positions[i];
        if (p == a + 1) {
            reverse[a] = i - 1;
            stepped = true;
        } else if (p == a && stepped) {
            reverse[a] = i - 1;
            stepped = false;
        }
        // Only a higher place becomes the current one; a character whose place goes backwards
        // changes nothing.
        if (p > a) {
            a = p;
            first_of_a = i;
        }
    }
    // The text's last place has no next one to close it.
    if (reverse[a] == TI_NONE)
        reverse[a] = first_of_a;
}

// A result of 1 means that the XPath was tried, not that it parsed: callers must also check
// xpath_parsed before they read the selection. Each call discards the previous selection.
int parse_str_nxml_xpath_li(const char *xpath, ti *lattice)
{
    xml_state *s = state_of(lattice, false);
    if (s == nullptr || s->doc == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, kFunction, " ti->nxml_doc is not set.\n");
        return 0;
    }
    if (s->xpath == nullptr)
        s->xpath = init_nxml_xpath();
    if (s->xpath_engine == nullptr)
        s->xpath_engine = init_nxml_xpath_engine();
    // Reset before the early return below, so a failed setup cannot leave an older selection
    // marked as readable.
    s->xpath_parsed = false;
    if (s->xpath == nullptr || s->xpath_engine == nullptr || xpath == nullptr)
        return 0;
    if (s->xpath->doc != s->doc)
        set_nxml_doc_nxml_xpath(s->xpath, s->doc);
    clear_nxml_xpath(s->xpath);
    clear_nxml_xpath_engine(s->xpath_engine);
    // A text that does not parse leaves what its first steps selected: nothing may read it.
    s->xpath_parsed = parse_str_nxml_xpath(s->xpath, xpath, s->xpath_engine) == 1;
    return 1;
}

// Adds the spans of one name to the lattice. Every path returns 1, so what was found shows only in
// occurrences and pair_position, which advance together. Texts of the default entry are kept in
// the store for match_field_based_li_classifiers_li; others go to the scratch text and serve only
// for their span.
int update_offsets_for_field(uint32_t *occurrences, uint32_t *pair_position, li_engine *engine, uint32_t field_index,
                             const char *field_name, uint32_t default_fields_index, const li_context *options,
                             const li *set)
{
    ti *lattice = engine->lattice;
    nxml_doc *doc = get_xml_doc_li(lattice);
    li_field_store *store = field_store_li(engine);
    if (doc == nullptr || store == nullptr || field_name == nullptr)
        return 1;
    const std::string name = base_name(field_name);
    if (name.empty())
        return 1;
    const bool is_default = field_index == default_fields_index;
    const std::vector<uint8_t> *ignored = ignored_places(store, doc, engine->pool, options, set);
    if (is_field_exists_nxml(doc, name.c_str(), nullptr, nullptr) != 0) {
        li_field_text &field = is_default ? next_default_text(store) : store->scratch;
        extract_field(&field, doc, name.c_str(), nullptr, engine->pool, ignored);
        // The full name is kept, with what follows a backslash; only the lookup uses the shortened
        // one.
        field.name = field_name;
        push_span(lattice, field, pair_position);
        ++*occurrences;
        return 1;
    }
    // Not a field of the document: an XPath, one span per element found.
    if (parse_str_nxml_xpath_li(name.c_str(), lattice) == 0)
        return 1;
    xml_state *s = state_of(lattice, false);
    // No elements are read unless the XPath parsed and selected something.
    const uint32_t n = !s->xpath_parsed || s->xpath->current == nullptr ? 0 : get_nxml_xpath_nb_elems(s->xpath);
    d_string *element_name = get_ds_dt_engine(engine->pool);
    for (uint32_t i = 0; i < n; i++) {
        dt_ntree_node *element = get_ith_elem_xpath(s->xpath, i);
        if (element == nullptr)
            continue;
        li_field_text &field = is_default ? next_default_text(store) : store->scratch;
        extract_field(&field, doc, nullptr, element, engine->pool, ignored);
        field.name = field_name;
        // A default text found by XPath takes its element's name, and keeps the XPath as its name
        // when the element's cannot be had.
        if (is_default && element_name != nullptr) {
            clear_d_string(element_name);
            if (get_element_name_nxml_element(element_name, element) != 0)
                field.name = get_buff_d_string(element_name);
        }
        push_span(lattice, field, pair_position);
        ++*occurrences;
    }
    if (element_name != nullptr)
        release_ds_dt_engine(engine->pool, element_name);
    return 1;
}

// Gives each field-name entry i a run of pairs in field_spans, starting at field_first_span[i] and
// field_span_count[i] long. Entries with 2, 0 and 3 spans start at 0, 2 and 2, so the third owns
// pairs 2 to 4, words 4 to 9. This must run before the field-based matching, which takes the
// default texts collected here; their counter returns to 0 in clear_store.
int compute_offsets_xml_fields_li(li_engine *engine, const li_context *options, const li *set)
{
    ti *lattice = engine->lattice;
    lattice->field_spans.clear();
    lattice->field_spans.reserve(kSpanRoom);
    lattice->field_first_span.assign(set->nb_field_names, 0);
    lattice->field_span_count.assign(set->nb_field_names, 0);
    uint32_t pair_position = 0;
    for (uint32_t i = 0; i < set->nb_field_names; i++) {
        // Set before the skips, so a skipped entry still has a valid, empty run.
        lattice->field_first_span[i] = pair_position;
        if (i == set->ignore_fields_index)
            continue;
        const char *entry = get_ith_fieldname_li(i, set);
        if (entry == nullptr)
            continue;
        // Steps over the prefix by length without comparing it; the bounded length stops at the
        // terminator, so a shorter entry becomes an empty list and is not read past its end.
        if (i == set->default_fields_index)
            entry += strnlen(entry, kDefaultFieldsPrefix);
        std::string names(entry);
        size_t at = 0;
        while (at <= names.size()) {
            size_t comma = names.find(',', at);
            if (comma == std::string::npos)
                comma = names.size();
            const std::string name = names.substr(at, comma - at);
            uint32_t occurrences = 0;
            if (!name.empty())
                update_offsets_for_field(&occurrences, &pair_position, engine, i, name.c_str(),
                                         set->default_fields_index, options, set);
            // One entry can list several names, and one XPath can find several elements, so the
            // counts add up over the whole list.
            lattice->field_span_count[i] += occurrences;
            at = comma + 1;
        }
    }
    lattice->nb_xml_fields = set->nb_field_names;
    return 1;
}

// Tokenizes one field text in the scratch lattice and stores a run for each classifier applied. A
// given classifier runs alone; null stands for the set's main, secondary and extension
// classifiers. positions must hold nb_chars entries. Gives 0 when the lattice or a result object
// cannot be had.
int match_li_field_classifier(li_engine *engine, const char *field_text, uint32_t nb_chars, const uint32_t *positions,
                              const li_classifier *classifier, const li *set)
{
    li_field_store *store = field_store_li(engine);
    if (store == nullptr || field_text == nullptr)
        return 0;
    ti *l = field_lattice_of(store, set);
    if (l == nullptr)
        return 0;
    set_input_string_ti(l, field_text);
    tokenize_ti(l, set, nullptr);
    // Fills the store's flat texts and maps that the extraction below reads; they describe this
    // field only, so the runs must follow before another field is flattened.
    flatten_for_classifier_li(store, l, set);
    const uint32_t nb_words = l->nb_words;
    auto run = [&](const li_classifier *c) {
        // An absent classifier counts as success, so a set need not have a main or secondary one.
        if (c == nullptr)
            return 1;
        li_classifier_results *results = init_li_classifier_results();
        if (results == nullptr)
            return 0;
        extract_li_classifier(results, l->text.c_str(), l->lower_text.c_str(), store->flat.c_str(),
                              store->flat_map.data(), store->char_to_token.data(), store->lower_flat.c_str(),
                              store->lower_flat_map.data(), store->starts.data(), store->ends.data(),
                              store->sentences.data(), nb_words, c, engine->pool);
        // The run keeps its own copy of the places, because the caller's may sit in a slot that is
        // reused before the results are applied.
        std::vector<uint32_t> copy(positions, positions + nb_chars);
        store->runs.push_back({results, c, std::move(copy), nb_chars});
        return 1;
    };
    if (classifier != nullptr)
        return run(classifier);
    // The single & evaluates both sides, so a failure in one classifier does not keep the other
    // from running.
    int ok = run(set->main_classifier) & run(set->secondary_classifier);
    for (uint32_t i = 0; i < set->nb_extension_classifiers; i++)
        ok &= run(set->extension_classifiers[i]);
    return ok;
}

// Runs the set's general classifiers over the default texts, then each field classifier over its
// own field, with the concept extractors after each. Results of single fields are not checked: one
// that cannot be matched does not stop the others, and the function returns 1.
int match_field_based_li_classifiers_li(li_engine *engine, const li_context *options, const li *set)
{
    li_field_store *store = field_store_li(engine);
    ti *lattice = engine->lattice;
    nxml_doc *doc = get_xml_doc_li(lattice);
    if (store == nullptr || doc == nullptr)
        return 1;
    const std::vector<uint8_t> *ignored = ignored_places(store, doc, engine->pool, options, set);
    if (set->default_fields_index != QV_NONE) {
        for (uint32_t i = 0; i < store->nb_default_texts; i++) {
            const li_field_text &field = store->default_texts[i];
            match_li_field_classifier(engine, field.text.c_str(), static_cast<uint32_t>(field.text.size()),
                                      field.positions.data(), nullptr, set);
            extract_field_concepts(engine, store, set, field);
        }
    }
    for (uint32_t k = 0; k < set->nb_field_classifiers; k++) {
        const li_classifier *classifier = set->field_classifiers[k];
        // field_classifier_ids runs parallel to field_classifiers and holds the index of the
        // field-name entry each classifier belongs to.
        const char *entry = get_ith_fieldname_li(set->field_classifier_ids[k], set);
        if (classifier == nullptr || entry == nullptr)
            continue;
        const std::string name = base_name(entry);
        if (name.empty())
            continue;
        if (is_field_exists_nxml(doc, name.c_str(), nullptr, nullptr) != 0) {
            // The key is the entry as written, so classifiers on the same entry share one
            // extraction, while entries that differ only after the backslash each get their own.
            const li_field_text *field = field_text_by_key(store, entry, doc, name.c_str(), nullptr, engine->pool,
                                                                  ignored);
            match_li_field_classifier(engine, field->text.c_str(), static_cast<uint32_t>(field->text.size()),
                                      field->positions.data(), classifier, set);
            extract_field_concepts(engine, store, set, *field);
            continue;
        }
        if (parse_str_nxml_xpath_li(name.c_str(), lattice) == 0)
            continue;
        xml_state *s = state_of(lattice, false);
        const uint32_t n = !s->xpath_parsed || s->xpath->current == nullptr ? 0 : get_nxml_xpath_nb_elems(s->xpath);
        for (uint32_t i = 0; i < n; i++) {
            dt_ntree_node *element = get_ith_elem_xpath(s->xpath, i);
            if (element == nullptr)
                continue;
            // The element number keeps the texts of one XPath apart: entry "//p" gives its third
            // element the key "//p_x23z_2".
            const std::string key = std::string(entry) + "_x23z_" + std::to_string(i);
            const li_field_text *field = field_text_by_key(store, key, doc, nullptr, element, engine->pool, ignored);
            match_li_field_classifier(engine, field->text.c_str(), static_cast<uint32_t>(field->text.size()),
                                      field->positions.data(), classifier, set);
            extract_field_concepts(engine, store, set, *field);
        }
    }
    return 1;
}

// Turns the stored runs and extractions into items. The store is read directly, so none is created
// here: without a store, for a lattice other than the engine's own, or without XML input there is
// nothing to apply and the result is 1. The stored results stay in place until clear_store.
int apply_field_based_li_classifier_results_li(ti *lattice, const li *set, const li_context *options,
                                               li_engine *engine)
{
    li_field_store *store = static_cast<li_field_store *>(engine->xml_fields);
    if (store == nullptr || lattice != engine->lattice || !is_xml_input_li(lattice))
        return 1;
    const li_info_errors errors{kModule, kFunction, "[1011] info id does not match with classifier id \n",
                                "[1013] info id does not match with classifier id \n", 0};
    for (const li_field_run &run : store->runs) {
        // The map only borrows the run's places. With places 40, 41, 45, character 2 of the field
        // text stands at XML place 45.
        const li_field_span_map map{run.positions.data(), run.nb_chars};
        add_classifier_items_li(engine, set, run.classifier, run.results, &map, &errors);
    }
    if (set->extractor == nullptr && set->nb_extension_extractors == 0)
        return 1;
    for (const li_field_extraction &x : store->extractions) {
        const li_field_span_map map{x.positions.data(), static_cast<uint32_t>(x.positions.size())};
        add_concept_items_li(engine, set, options, x.result, &map, x.extractor, nullptr);
    }
    return 1;
}
