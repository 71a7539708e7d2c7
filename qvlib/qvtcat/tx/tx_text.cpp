// tx_text: working text, input string, word maps and the text automaton of a matching call.
#include "qvtcat/tx/tx_text.h"

#include <cstring>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_htagger/u_htagger_tag.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/hntagger/hntagger_syntax.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtcat/tx/word_lattice.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvuni/case_mapping.h"
#include "qvuni/u_tokenizer.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

// Only a word's first byte is compared with this code, so a word such as "`tis" is listed as well
// as a backquote standing alone.
constexpr char kBackquote = 96;
constexpr const char *kSeparatorText = "##";
// This and the next name are placeholders in a tagger's syntax alphabet: tagger_chain looks up
// their letters once and writes the word's surface form or root where they occur in a class list.
constexpr const char *kWordText = "WORD";
constexpr const char *kRootText = "CAN";

// Gives the encoding error message a printable name for its %s even when the library has no name
// for the id.
const char *encoding_name(int32_t id)
{
    const char *name = id_to_iso_char_qv_encoding(id);
    return name != nullptr ? name : "unknown";
}

// Scratch borrowed from a dt_engine, or owned for the call without one.
struct pooled_strings {
    dt_engine *pool;
    d_string *word;
    d_ustring *units;
    d_ustring *buffer;
    dl_tab *positions;
    // With a pool the four buffers are borrowed, without one they are allocated here. Each can
    // fail by itself, so ready() must be tested before the first use.
    explicit pooled_strings(dt_engine *p) : pool(p)
    {
        if (pool != nullptr) {
            word = get_ds_dt_engine(pool);
            units = get_us_dt_engine(pool);
            buffer = get_us_dt_engine(pool);
            positions = get_dl_dt_engine(pool);
        } else {
            word = init_d_string(100);
            units = init_d_ustring(100);
            buffer = init_d_ustring(100);
            positions = init_dl_tab(100);
        }
    }
    // The branch has to mirror the constructor's: a borrowed buffer goes back to its pool, an
    // owned one is freed. This works because pool is not changed in between.
    ~pooled_strings()
    {
        if (pool != nullptr) {
            release_ds_dt_engine(pool, word);
            release_us_dt_engine(pool, units);
            release_us_dt_engine(pool, buffer);
            release_dl_dt_engine(pool, positions);
        } else {
            free_d_string(word);
            free_d_ustring(units);
            free_d_ustring(buffer);
            free_dl_tab(positions);
        }
    }
    bool ready() const { return word != nullptr && units != nullptr && buffer != nullptr && positions != nullptr; }
    // A copy would hand the same four buffers back twice, so copying is disabled.
    pooled_strings(const pooled_strings &) = delete;
    pooled_strings &operator=(const pooled_strings &) = delete;
};

// count advances even when the store fails, so a caller has to stop at the first false instead of
// going on with the next word.
bool push_backquote(dl_tab *backquotes, uint32_t &count, uint32_t word)
{
    return set_at_dl_tab(backquotes, count++, static_cast<int32_t>(word)) != nullptr;
}

// The end mark goes at index count and is not counted itself: words 2 and 5 are stored as 2, 5,
// TX_LIST_END with count still 2. A null list means that the caller wants none, which is a
// success.
bool end_backquotes(dl_tab *backquotes, uint32_t count)
{
    return backquotes == nullptr || set_at_dl_tab(backquotes, count, static_cast<int32_t>(TX_LIST_END)) != nullptr;
}

// One transition from -> a new state labelled text; the new state, or QV_NONE when the
// alphabet refuses the text (nothing added) or the automaton could not grow.
uint32_t add_labelled_step(fso *f, uint32_t from, const char *text, alph_o *alphabet)
{
    // The label is found in or added to the alphabet before any state is made, so a refused text
    // leaves no unconnected state behind. Both values tested next count as a refusal.
    const uint32_t letter = inAddString_alph_o(alphabet, text);
    if (letter == QV_NONE || letter == 100000000)
        return QV_NONE;
    const uint32_t to = f->slots.addState(f);
    if (to == QV_NONE)
        return QV_NONE;
    uint32_t labels[2] = {letter, 0};
    f->slots.addTrans(f, from, labels, to);
    // Callers move on to this state only when it is not QV_NONE. After a refusal they stay where
    // they are, so the chain remains connected and merely lacks that label.
    return to;
}

// Where the words of a text automaton go: the result's sentence with their bytes in the
// working text, the backquote list and, with pps_info, their roots and tags.
class word_recorder {
public:
    // The pointers are borrowed and have to outlive the recorder. The scratch string comes from
    // the morphology engine's pool and may be null, which ready() reports.
    word_recorder(tx_result *result, const tx_text_call *call, const tx_data *data, const tx_context *context,
                  int32_t internal_encoding, const dl_tab *offset_map, dl_tab *backquotes, mrph_engine *m)
        : result_(result), call_(call), data_(data), context_(context), internal_encoding_(internal_encoding),
          offset_map_(offset_map), backquotes_(backquotes), m_(m), scratch_(get_ds_mrph_engine(m))
    {
    }
    ~word_recorder()
    {
        if (scratch_ != nullptr)
            release_ds_mrph_engine(m_, scratch_);
    }
    word_recorder(const word_recorder &) = delete;
    word_recorder &operator=(const word_recorder &) = delete;
    bool ready() const { return scratch_ != nullptr; }

    // Word j with its bytes in the input string. false when memory ran out.
    bool add(const char *word, int32_t start, int32_t end, uint32_t j, const char *root, const char *tag)
    {
        // Mapping comes first so that the sentence stores positions in the working text. The
        // word's own bytes stay in the input string's encoding.
        map_back(start, end, word);
        // SENT_INFO_FAILED_CASE is the one result that ends the recording; any other return value
        // counts as the word being stored.
        if (add_word2_si(result_->sentence, result_->tokenizer, data_->case_semantic, word, start, end,
                         static_cast<int32_t>(j), static_cast<int32_t>(j)) == SENT_INFO_FAILED_CASE)
            return false;
        if (word[0] == kBackquote && backquotes_ != nullptr && !push_backquote(backquotes_, nb_backquotes_, j))
            return false;
        // Plain chains pass null for root and tag, so they record neither even when pps_info is
        // set.
        if (context_->pps_info && root != nullptr && tag != nullptr)
            return add_pps_info_tx_result(result_, root, tag) == 1;
        return true;
    }
    // The backquote list ended and the last state final; false when memory ran out.
    bool finish(fso *f, uint32_t state)
    {
        // Must follow the last add(), because the end mark is placed after the backquotes counted
        // so far. When it cannot be stored, the automaton gets no final state and the builder
        // reports QV_NONE.
        if (!end_backquotes(backquotes_, nb_backquotes_))
            return false;
        f->slots.setStateType(f, state, static_cast<int32_t>(TX_TEXT_FINAL));
        return true;
    }

private:
    // The bytes of a converted word in the working text: its first byte through the offset
    // map, its last byte from its length back in the caller's encoding.
    void map_back(int32_t &start, int32_t &end, const char *word)
    {
        // Without a conversion the input string's positions are left as they are.
        if (!call_->converted || offset_map_ == nullptr)
            return;
        // A negative start is read as byte 0, since the offset map is indexed with an unsigned
        // number.
        const int32_t first = get_at_dl_tab(offset_map_, static_cast<uint32_t>(start < 0 ? 0 : start));
        // The length in the input string's encoding is the fallback for when the word cannot be
        // converted back.
        uint64_t length = strlen(word);
        if (map_chmap(scratch_, word, context_->encoding, internal_encoding_, data_->character_map) == 1)
            length = last_c_d_string(scratch_);
        start = first;
        // The end is inclusive. For example, a one-character word takes two bytes in UTF-8 but one
        // in ISO 8859-1: with its first byte mapped to 7 the converted length 1 gives the span 7
        // to 7, where the unconverted length 2 would give 7 to 8.
        end = first + static_cast<int32_t>(length) - 1;
    }

    tx_result *result_;
    const tx_text_call *call_;
    const tx_data *data_;
    const tx_context *context_;
    int32_t internal_encoding_;
    const dl_tab *offset_map_;
    dl_tab *backquotes_;
    mrph_engine *m_;
    d_string *scratch_;
    // Kept across the add() calls, as it is both the next free index in the list and the place of
    // the end mark.
    uint32_t nb_backquotes_ = 0;
};

// Chain of the plain tokens: "##" then the surface form for each word.
uint32_t untagged_chains(fso *f, tx_result *result, const char *input, const tx_text_call *call,
                         const tx_data *data, const tx_context *context, tx_engine *engine,
                         int32_t internal_encoding, const dl_tab *offset_map, dl_tab *backquotes)
{
    mrph_engine *m = engine->tag_engine->mrph_engine;
    // The tokens go into a borrowed sentence, not into the result's, because the recorder fills
    // the result's sentence itself, word by word and with mapped positions.
    sent_info *si = get_sent_info_mrph_engine(m, result->tokenizer);
    // Stays QV_NONE unless every word was recorded and finish() succeeded, so an error can be told
    // from a text of 0 words.
    uint32_t words = QV_NONE;
    {
        word_recorder recorder(result, call, data, context, internal_encoding, offset_map, backquotes, m);
        if (si != nullptr && recorder.ready()) {
            // Data without any tokenizer has no words.
            const uint32_t n = result->tokenizer != nullptr ? tokenize_to_sent_info(si, input, result->tokenizer) : 0;
            // State 0 was added by add_tagging_results_to_fso_tx before it called this function.
            uint32_t state = 0;
            bool ok = true;
            for (uint32_t j = 0; j < n && ok; j++) {
                const char *word = si_word(si, j);
                // The words "a" and "b" become 0 -##-> 1 -a-> 2 -##-> 3 -b-> 4, and finish() makes
                // state 4 final. A refused label leaves state unchanged, but the word is still
                // recorded, so word numbers do not shift.
                for (const char *label : {kSeparatorText, word}) {
                    const uint32_t next = add_labelled_step(f, state, label, call->alphabet);
                    if (next != QV_NONE)
                        state = next;
                }
                ok = recorder.add(word, si_start(si, j), si_end(si, j), j, nullptr, nullptr);
            }
            // With no words state is still 0, so state 0 becomes final and the function returns 0,
            // which is not an error.
            if (ok && recorder.finish(f, state))
                words = n;
        }
    }
    if (si != nullptr)
        release_sent_info_mrph_engine(m, si);
    return words;
}

// The word tagger's lattice: through its dictionary, tagged onto two bands with tagging.
uint32_t wtagger_lattice(fso *f, tx_result *result, const char *input, const tx_text_call *call,
                         const tx_data *data, const tx_context *context, tx_engine *engine, dl_tab *backquotes)
{
    wtagger *t = data->wtagger;
    mrph_engine *m = engine->tag_engine->mrph_engine;
    // Here the tokens go straight into the result's sentence and no word_recorder is involved, so
    // the positions are those in the input string, without mapping.
    const uint32_t n = tokenize_to_sent_info(result->sentence, input, result->tokenizer);
    if (t->dictionary == nullptr)
        return QV_NONE;
    // The tokens are classified against the dictionary before the sentence is turned into an
    // automaton; both the tagged and the untagged path below build from this one sentence.
    classify_tokens_wdic(result->sentence, result->tokenizer, t->dictionary);
    if (backquotes != nullptr)
        backquotes_of_sentence_tx(backquotes, result->sentence);
    alph_o *dictionary_alphabet = t->dictionary->mrph_dic != nullptr ? t->dictionary->mrph_dic->alph : nullptr;
    // Without tagging the dictionary lattice itself is the text automaton and is written directly
    // into f.
    if (!context->tagging) {
        if (sent_info_to_fso_wdic(f, result->sentence, t->dictionary, m) == nullptr)
            return QV_NONE;
        // Labels added later go into the engine's copy, never into the shared dictionary.
        if (f->slots.getAlph(f, 0) == dictionary_alphabet)
            f->slots.setAlph(f, 0, call->alphabet);
        return n;
    }
    // Tagging needs two automata: the dictionary lattice is built in this borrowed one, and the
    // tagger writes its result into f.
    fso *lattice = create_fso_for_lookup_wdic(t->dictionary, m, nullptr);
    if (lattice == nullptr)
        return QV_NONE;
    // The tagger runs only if the lattice was built. Either failure is kept in ok instead of
    // returned at once, so that the lattice still goes back to the pool below.
    bool ok = sent_info_to_fso_wdic(lattice, result->sentence, t->dictionary, m) != nullptr &&
              tag_fso_wtagger(f, lattice, t, engine->tag_engine) != static_cast<int32_t>(QV_NONE);
    if (lattice->slots.getAlph(lattice, 0) != dictionary_alphabet)
        lattice->slots.setAlph(lattice, 0, dictionary_alphabet);   // the pool finds it again next call
    release_fso_mrph_engine(m, lattice);
    return ok ? n : QV_NONE;
}

// What a tagger's syntax classes are read from: the alphabet of its class letters (which also
// holds "WORD" and "CAN") and its lookup of a tag's class list.
struct tagger_syntax {
    alph_o *alphabet;
    // A plain function pointer with an untyped tagger lets tagger_chain serve three unrelated
    // tagger types. The lambdas capture nothing, which is what allows them to convert to this
    // pointer.
    int (*classes)(dl_tab *list, const char *tag, const void *tagger);
    // Must point to the type that the classes function beside it casts back to, so the two are set
    // together in the syntax_of functions.
    const void *tagger;
};

tagger_syntax syntax_of_htagger(const htagger *t)
{
    return {t->syntax_alph,
            [](dl_tab *l, const char *tag, const void *p) { return get_pps_syntax_htagger(l, tag, static_cast<const htagger *>(p)); },
            t};
}

tagger_syntax syntax_of_hntagger(const hntagger *t)
{
    // Without a dictionary the alphabet is null; tagger_chain accepts that and then finds neither
    // placeholder letter.
    return {t->dictionary != nullptr ? t->dictionary->tag_alphabet : nullptr,
            [](dl_tab *l, const char *tag, const void *p) { return get_pps_syntax_hntagger(l, tag, static_cast<const hntagger *>(p)); },
            t};
}

// A segmenting tagger answers with its pattern tagger's classes when it has one.
tagger_syntax syntax_of_u_htagger(const u_htagger *t)
{
    // The alphabet has to belong to the same tagger as the class lists, because a letter number
    // has a meaning only in its own alphabet.
    return {t->htagger != nullptr ? t->htagger->syntax_alph : t->syntax_alph,
            [](dl_tab *l, const char *tag, const void *p) { return get_pps_syntax_uhtagger(l, tag, static_cast<const u_htagger *>(p)); },
            t};
}

// The word chains of a tagger's result, one word at a time: the syntax letters of the word's
// tag, "CAN" for its root, "WORD" for its surface form, other letters their text.
class tagger_chain {
public:
    tagger_chain(const tagger_syntax &syntax, mrph_engine *m)
        : syntax_(syntax), m_(m), root_(get_ds_mrph_engine(m)), tag_(get_ds_mrph_engine(m)),
          text_(get_ds_mrph_engine(m)), letters_(get_dl_mrph_engine(m))
    {
        alph_o *letters = syntax.alphabet;
        // The placeholders are looked up without being added, so the tagger's shared alphabet
        // stays unchanged. One that is missing leaves its letter at QV_NONE.
        word_letter_ = letters != nullptr ? inString_alph_o(letters, kWordText, nullptr) : QV_NONE;
        root_letter_ = letters != nullptr ? inString_alph_o(letters, kRootText, nullptr) : QV_NONE;
    }
    ~tagger_chain()
    {
        // Each buffer is tested separately, since the constructor may have obtained some of them
        // and not others.
        for (d_string *s : {root_, tag_, text_})
            if (s != nullptr)
                release_ds_mrph_engine(m_, s);
        if (letters_ != nullptr)
            release_dl_mrph_engine(m_, letters_);
    }
    tagger_chain(const tagger_chain &) = delete;
    tagger_chain &operator=(const tagger_chain &) = delete;
    // To be tested before add() or the buffer accessors are used: the four scratch objects come
    // from a pool and any of them may be null.
    bool ready() const { return root_ != nullptr && tag_ != nullptr && text_ != nullptr && letters_ != nullptr; }
    // The scratch the caller writes the word's root and tag into before add().
    d_string *root_buffer() { return root_; }
    d_string *tag_buffer() { return tag_; }

    // The chain of word (root and tag in their buffers; an empty root stands for the word)
    // from state; the state after it.
    uint32_t add(fso *f, uint32_t state, const char *word, alph_o *alphabet)
    {
        // The pointer is kept, not the text, so word() is valid only as long as the tagger's
        // result that owns the word. Null becomes an empty string, which lets callers read the
        // first byte without a test.
        word_ = word != nullptr ? word : "";
        // The word is copied into the root buffer itself, so root() called afterwards also returns
        // the word and the recorder stores it as the root.
        if (last_c_d_string(root_) == 0)
            strcpy_d_string(root_, word_);
        const int members = syntax_.classes(letters_, get_buff_d_string(tag_), syntax_.tagger);
        if (members <= 0) {
            // A tag without classes is a plain word: the separator, then the surface form.
            // Spelled out, since the separator's letter differs between the taggers'
            // alphabets (letter 0 is not "##" in all of them).
            for (const char *label : {kSeparatorText, word_}) {
                // A refused label is skipped and the next one starts from the same state, as in
                // the untagged chains.
                const uint32_t next = add_labelled_step(f, state, label, alphabet);
                if (next != QV_NONE)
                    state = next;
            }
            return state;
        }
        const auto count = static_cast<uint32_t>(members);
        for (uint32_t k = 0; k < count; k++) {
            // The list holds letters of the tagger's alphabet, while the automaton has another
            // one. Each letter is therefore turned into text here and looked up again in the
            // target alphabet by add_labelled_step.
            const auto letter = static_cast<uint32_t>(get_at_dl_tab(letters_, k));
            const char *text = nullptr;
            // The placeholders are tested before the general lookup; otherwise the literal labels
            // "CAN" and "WORD" would be written instead of the word's root and surface form.
            if (letter == root_letter_)
                text = get_buff_d_string(root_);
            else if (letter == word_letter_)
                text = word_;
            else if (syntax_.alphabet != nullptr && getDString_alph_o(syntax_.alphabet, text_, letter) == 1)
                text = get_buff_d_string(text_);
            // A letter without text adds no state, and the following letter continues from the
            // same place.
            if (text == nullptr)
                continue;
            // Each label makes one new state, so a tag with four classes, none skipped or refused,
            // lengthens the chain by four states in a row.
            const uint32_t next = add_labelled_step(f, state, text, alphabet);
            if (next != QV_NONE)
                state = next;
        }
        return state;
    }
    // This accessor and the two after it describe the word last passed to add(); root and tag lie
    // in buffers that are cleared before the next word is read.
    const char *word() const { return word_; }
    const char *tag() const { return get_buff_d_string(tag_); }
    const char *root() const { return get_buff_d_string(root_); }

private:
    tagger_syntax syntax_;
    mrph_engine *m_;
    d_string *root_;
    d_string *tag_;
    d_string *text_;
    dl_tab *letters_;
    uint32_t word_letter_ = QV_NONE;
    uint32_t root_letter_ = QV_NONE;
    const char *word_ = "";
};

// One tagged word as a tagger's result gives it.
struct tagged_word {
    // Borrowed from the tagger's result, so the chains must be finished before that result is
    // removed. start and end are its first and last byte in the tagged string.
    const char *word;
    int32_t start;
    int32_t end;
};

// The chains of the n words that read(j, root, tag) gives (filling the root and tag
// buffers), recorded into the result; the number of words, or QV_NONE after an error.
template <class Reader>
uint32_t tagged_chains(fso *f, uint32_t n, const tagger_syntax &syntax, Reader read, tx_result *result,
                       const tx_text_call *call, const tx_data *data, const tx_context *context, tx_engine *engine,
                       int32_t internal_encoding, const dl_tab *offset_map, dl_tab *backquotes)
{
    mrph_engine *m = engine->tag_engine->mrph_engine;
    tagger_chain chain(syntax, m);
    word_recorder recorder(result, call, data, context, internal_encoding, offset_map, backquotes, m);
    // Neither helper has written anything yet, so returning here leaves the automaton with just
    // its state 0 and the sentence without words.
    if (!chain.ready() || !recorder.ready())
        return QV_NONE;
    // Starts at the state that add_tagging_results_to_fso_tx has already added.
    uint32_t state = 0;
    for (uint32_t j = 0; j < n; j++) {
        // Both buffers are emptied for each word so that the root or tag of the word before cannot
        // remain when the reader fills nothing in.
        clear_d_string(chain.root_buffer());
        clear_d_string(chain.tag_buffer());
        const tagged_word w = read(j, chain.root_buffer(), chain.tag_buffer());
        state = chain.add(f, state, w.word, call->alphabet);
        // The word is taken from the chain rather than from w because a null word has become an
        // empty string there, and the recorder reads its first byte. This also has to come after
        // chain.add(), which fills in a missing root.
        if (!recorder.add(chain.word(), w.start, w.end, j, chain.root(), chain.tag()))
            return QV_NONE;
    }
    return recorder.finish(f, state) ? n : QV_NONE;
}

// copies text (null: empty) into out.
void set_text(d_string *out, const char *text)
{
    strcpy_d_string(out, text != nullptr ? text : "");
}

// Readers of word j of a finished tagger result, for the chain builders.
auto htagger_words(const htagger_result *tagged)
{
    // The closure keeps the result pointer, not a copy, so it must be used up before the result is
    // removed.
    return [tagged](uint32_t j, d_string *root, d_string *tag) {
        // A failed root lookup may not leave partial text behind: an empty root is the signal for
        // tagger_chain to use the word itself.
        if (get_root_htagger_result(root, tagged, j) != 1)
            clear_d_string(root);
        set_text(tag, get_tagname_htagger_result(tagged, j));
        return tagged_word{get_word_htagger_result(tagged, j), get_start_htagger_result(tagged, j),
                           get_end_htagger_result(tagged, j)};
    };
}

auto hntagger_words(const hntagger_result *tagged)
{
    // This tagger returns the root as a pointer, so a missing one arrives as null; set_text makes
    // it empty and tagger_chain then uses the word.
    return [tagged](uint32_t j, d_string *root, d_string *tag) {
        set_text(root, get_root_hntagger_result(tagged, j));
        set_text(tag, get_tagname_hntagger_result(tagged, j));
        return tagged_word{get_word_hntagger_result(tagged, j), get_start_hntagger_result(tagged, j),
                           get_end_hntagger_result(tagged, j)};
    };
}

// The engine's rule-tagger result, made when missing; its tokens go back through tk, which
// cuts them.
hntagger_result *hntagger_result_of(tx_engine *engine, const hntagger *tagger, tokenizer_o *tk)
{
    // An existing result is returned as it is, and tk then has no effect: the tokenizer is set
    // only at the moment the result is made.
    if (engine->hntagger_result == nullptr) {
        engine->hntagger_result = init_hntagger_result(tagger);
        if (engine->hntagger_result != nullptr && tk != nullptr)
            set_tkzo_hntagger_result(engine->hntagger_result, tk);
    }
    return engine->hntagger_result;
}

// The pattern tagger's words and their syntax letters.
uint32_t htagger_chains(fso *f, tx_result *result, const char *input, const tx_text_call *call,
                        const tx_data *data, const tx_context *context, tx_engine *engine,
                        int32_t internal_encoding, const dl_tab *offset_map, dl_tab *backquotes)
{
    const htagger *tagger = data->htagger;
    if (engine->htagger_result == nullptr) {
        // Its tokens go back through the tokenizer that cuts them: the result's.
        engine->htagger_result = init_htagger_result(tagger);
        if (engine->htagger_result != nullptr && result->tokenizer != nullptr)
            set_tkzo_htagger_result(engine->htagger_result, result->tokenizer);
    }
    htagger_result *tagged = engine->htagger_result;
    // Remains QV_NONE when no result could be made; the cleanup at the end runs in that case too.
    uint32_t words = QV_NONE;
    if (tagged != nullptr) {
        const uint32_t n = tag_string_htagger(tagged, input, nullptr, tagger, engine->htagger_engine,
                                              result->tokenizer, data->sentence_tokenizer);
        words = tagged_chains(
            f, n, syntax_of_htagger(tagger),
            htagger_words(tagged),
            result, call, data, context, engine, internal_encoding, offset_map, backquotes);
    }
    // Tagger results live for the call only.
    rm_htagger_result(engine->htagger_result, 0);
    // Cleared so that the next call makes a new result instead of using a removed one. The removal
    // has to come after tagged_chains, whose words point into the result.
    engine->htagger_result = nullptr;
    return words;
}

// The rule-based tagger's words, tagged with the data's sentence tokenizer.
uint32_t hntagger_chains(fso *f, tx_result *result, const char *input, const tx_text_call *call,
                         const tx_data *data, const tx_context *context, tx_engine *engine,
                         int32_t internal_encoding, const dl_tab *offset_map, dl_tab *backquotes)
{
    const hntagger *tagger = data->hntagger;
    // The result is made with the tokenizer that is also passed to the tagger below, so both work
    // on the same tokens.
    hntagger_result *tagged = hntagger_result_of(engine, tagger, result->tokenizer);
    uint32_t words = QV_NONE;
    if (tagged != nullptr) {
        const uint32_t n = tag_string_hntagger(tagged, input, tagger, engine->hntagger_engine, result->tokenizer,
                                               data->sentence_tokenizer);
        words = tagged_chains(
            f, n, syntax_of_hntagger(tagger),
            hntagger_words(tagged),
            result, call, data, context, engine, internal_encoding, offset_map, backquotes);
    }
    // Removed whether or not the chains were built, and only after tagged_chains has returned,
    // because the words and tags are read from this result.
    rm_hntagger_result(engine->hntagger_result, 0);
    engine->hntagger_result = nullptr;
    return words;
}

// The segmenting tagger's words in the context's encoding; an ambiguous word takes the first
// of its alternatives.
uint32_t u_htagger_chains(fso *f, tx_result *result, const char *input, const tx_text_call *call,
                          const tx_data *data, const tx_context *context, tx_engine *engine,
                          int32_t internal_encoding, const dl_tab *offset_map, dl_tab *backquotes)
{
    const u_htagger *tagger = data->u_htagger;
    if (engine->u_htagger_result == nullptr)
        engine->u_htagger_result = init_u_htagger_result(tagger);
    u_htagger_result *tagged = engine->u_htagger_result;
    uint32_t words = QV_NONE;
    if (tagged != nullptr) {
        // The tagger is given the caller's encoding directly; get_input_str_with_encoding sets no
        // internal encoding on account of this tagger.
        const uint32_t n = tag_string_u_htagger(tagged, input, context->encoding, tagger, engine->u_htagger_engine,
                                                nullptr);
        words = tagged_chains(
            f, n, syntax_of_u_htagger(tagger),
            [tagged](uint32_t j, d_string *root, d_string *tag) {
                if (get_root_u_htagger_result(root, tagged, j) != 1)
                    clear_d_string(root);
                // Both conditions must hold. If the alternatives cannot be fetched, the else
                // branch overwrites the tag buffer with the word's ordinary tag name.
                if (ambiguous_u_htagger_result(tagged, j) == 1 &&
                    get_ambiguous_u_htagger_result(tag, tagged, j, ' ') == 1) {
                    char *text = get_buff_d_string(tag);
                    char *blank = strchr(text, ' ');
                    // The alternatives are joined by blanks, so the text up to the first blank is
                    // the first tag. Without a blank the whole text is kept.
                    if (blank != nullptr) {
                        *blank = '\0';
                        // The string stores its length apart from the terminating zero, so both
                        // are changed together: "n v" becomes "n" with length 1.
                        set_last_char_pos_d_string(tag, static_cast<uint64_t>(blank - text));
                    }
                } else {
                    set_text(tag, get_tagname_u_htagger_result(tagged, j));
                }
                return tagged_word{get_word_u_htagger_result(tagged, j), get_start_u_htagger_result(tagged, j),
                                   get_end_u_htagger_result(tagged, j)};
            },
            result, call, data, context, engine, internal_encoding, offset_map, backquotes);
    }
    // The reader above takes word pointers out of this result, hence the removal after the chains
    // are complete.
    rm_u_htagger_result(engine->u_htagger_result, 0);
    engine->u_htagger_result = nullptr;
    return words;
}

// The chains of a finished tagger result over text_fso's band-0 alphabet from state 0 (made
// when missing), the last state final; each word also into sentence when given. The words.
template <class Reader>
uint32_t finished_chains(fso *f, uint32_t n, const tagger_syntax &syntax, Reader read, sent_info *sentence,
                         const case_semantic *cs, mrph_engine *m)
{
    // Labels go into the alphabet that the automaton already carries, as there is no call
    // structure here to supply one. Unlike tagged_chains, this function returns 0 on failure, the
    // same value as for a result without words.
    alph_o *alphabet = f->slots.getAlph(f, 0);
    // State 0 is added only to an automaton without states. If states already exist, the chain is
    // attached to the existing state 0.
    if (alphabet == nullptr || (f->nb_states == 0 && f->slots.addState(f) == QV_NONE))
        return 0;
    tagger_chain chain(syntax, m);
    if (!chain.ready())
        return 0;
    uint32_t state = 0;
    for (uint32_t j = 0; j < n; j++) {
        clear_d_string(chain.root_buffer());
        clear_d_string(chain.tag_buffer());
        const tagged_word w = read(j, chain.root_buffer(), chain.tag_buffer());
        state = chain.add(f, state, w.word, alphabet);
        // Positions are stored exactly as the tagger gave them, with no offset map, and neither
        // backquotes nor tags are recorded on this path.
        if (sentence != nullptr)
            add_word2_si(sentence, nullptr, cs, chain.word(), w.start, w.end, static_cast<int32_t>(j),
                         static_cast<int32_t>(j));
    }
    // With n equal to 0 this makes state 0 final, so the automaton then accepts the empty
    // sequence.
    f->slots.setStateType(f, state, static_cast<int32_t>(TX_TEXT_FINAL));
    return n;
}

// text from source into target with offsets (byte of out -> byte of text). The library
// maps positions from UTF-8 sources only; from any other source the offsets go through the
// UTF-16 units, whose first bytes a conversion back into the source gives.
bool convert_with_offsets(d_string *out, dl_tab *offsets, const char *text, int32_t target, int32_t source,
                          const chmap *map, dt_engine *pool)
{
    pooled_strings s(pool);
    // Three more number tables are needed besides the four buffers in s: as working space for the
    // direct conversion, or as the two maps of the detour through UTF-16.
    dl_tab *scratch[3] = {get_dl_dt_engine(pool), get_dl_dt_engine(pool), get_dl_dt_engine(pool)};
    bool ok = s.ready() && scratch[0] != nullptr && scratch[1] != nullptr && scratch[2] != nullptr;
    if (ok && source == QV_ENCODING_UTF8) {
        ok = map_map_chmap(out, offsets, scratch[0], text, target, source, map, scratch[1], scratch[2]) == 1;
    } else if (ok) {
        // After these two steps offsets maps each byte of out to a UTF-16 unit, not yet to a byte
        // of text.
        ok = touni_chmap(s.units, text, strlen(text), source, map) == 1 &&
             fromuni_map_chmap(out, offsets, get_buff_d_ustring(s.units), target, map) == 1;
        // With one byte per character the unit number equals the byte number, so the offsets are
        // already correct and the correction below is left out.
        const bool single_byte = source == QV_ENCODING_ISO8859_1 || get_byte_map_chmap(map, source) != nullptr;
        if (ok && !single_byte) {
            // First byte of each unit in the source, from the units written back.
            dl_tab *back_units = scratch[0];
            dl_tab *first_byte = scratch[1];
            // Converting the units back into the source encoding gives, for each source byte, the
            // unit it belongs to; the loop below inverts that table.
            ok = fromuni_map_chmap(s.word, back_units, get_buff_d_ustring(s.units), source, map) == 1;
            const uint64_t back = ok ? last_c_d_string(s.word) : 0;
            // Running from the last byte to the first makes the lowest byte of each unit the one
            // that stays. A two-byte character followed by a one-byte one gives units 0, 0, 1; the
            // loop stores 2 for unit 1, then 1 and finally 0 for unit 0.
            for (uint64_t b = back; ok && b-- > 0;)
                ok = set_at_dl_tab(first_byte, static_cast<uint32_t>(get_at_dl_tab(back_units, static_cast<uint32_t>(b))),
                                   static_cast<int32_t>(b)) != nullptr;
            const uint64_t n = ok ? last_c_d_string(out) : 0;
            // Replaces each unit number by its first source byte, in place. With first bytes 0 and
            // 2 for units 0 and 1, the offsets 0, 1 become 0, 2.
            for (uint64_t b = 0; b < n; b++)
                set_at_dl_tab(offsets, static_cast<uint32_t>(b),
                              get_at_dl_tab(first_byte, static_cast<uint32_t>(get_at_dl_tab(offsets, static_cast<uint32_t>(b)))));
        }
    }
    // Reached on success and on failure alike; the tables are tested one by one because any of
    // them may have been refused.
    for (dl_tab *t : scratch)
        if (t != nullptr)
            release_dl_dt_engine(pool, t);
    return ok;
}

}   // namespace

// ---------------------------------------------------------------- case

int keeps_case_tx(const tx_data *data)
{
    if (data->utf8_tokenizer != nullptr)
        return 1;
    const u_htagger *u = data->u_htagger;
    // A segmenting tagger keeps case unless its tokenizer is of the type TX_VIETNAMESE_SEGMENTER;
    // having no tokenizer counts as keeping it. Data with neither this tagger nor a UTF-8
    // tokenizer gives 0.
    return u != nullptr && (u->utkzo == nullptr || u->utkzo->type != TX_VIETNAMESE_SEGMENTER) ? 1 : 0;
}

int lower_text_tx(d_string *out, const char *text, const tx_data *data)
{
    // The first method that the data supports decides: the case table, then the UTF-8 case
    // mapping, then the standard conversion. Its failure is returned as 0 and the next method is
    // not tried. A case semantic without a table falls through to the second test.
    if (data->case_semantic != nullptr && data->case_semantic->table != nullptr)
        return tolower_all_brute_acc_char(out, text, data->case_semantic->table) == 1 ? 1 : 0;
    if (data->case_mapping != nullptr)
        return tolower_all_utf8_char_case_mapping(out, text, data->case_mapping) == 1 ? 1 : 0;
    return tolower_all_brute_std(out, text) == 1 ? 1 : 0;
}

// ---------------------------------------------------------------- input string

int segment_utf8_string(d_string *out, const char *text, int32_t encoding, u_tokenizer_o *tokenizer, const chmap *map,
                        dt_engine *pool)
{
    // Emptied before anything can fail, so out never keeps text from an earlier use when 0 is
    // returned.
    clear_d_string(out);
    pooled_strings s(pool);
    if (!s.ready() || touni_chmap(s.units, text, strlen(text), encoding, map) != 1)
        return 0;
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    if (token == nullptr)
        return 0;
    // The tokens are written as UTF-16 units into s.buffer, and s.positions receives a fixed-size
    // group of numbers for each token.
    const uint32_t n = split_words_u_tokenizer_o(s.buffer, s.positions, get_buff_d_ustring(s.units), tokenizer, token);
    // The token object is needed only for the split, and giving it back here spares the error
    // return in the loop from having to do so.
    rm_token_u_tokenizer_o(tokenizer, token, 0);
    const uint16_t *units = get_buff_d_ustring(s.buffer);
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t at = k * U_TOKENIZER_POSITIONS_PER_TOKEN;
        // Within a token's group, entry 2 is used as its start in s.buffer and entry 3 as its
        // length, both counted in UTF-16 units, not in bytes.
        const auto position = static_cast<uint32_t>(get_at_dl_tab(s.positions, at + 2));
        const auto length = static_cast<uint32_t>(get_at_dl_tab(s.positions, at + 3));
        // An empty token is dropped together with its blank, so it does not produce two blanks in
        // a row.
        if (length == 0)
            continue;
        // Each token is converted back by itself and followed by a blank, the last one too: "ab"
        // and "c" give "ab c " with a blank at the end.
        if (fromuni_map_chmap_with_len(s.word, nullptr, units + position, length, encoding, map) != 1 ||
            fast_strcat_d_string(out, get_buff_d_string(s.word)) != 1 || d_string_add_char(out, ' ') != 1) {
            // A partly built string is discarded, and the 0 makes get_input_str_with_encoding copy
            // the unsegmented text instead.
            clear_d_string(out);
            return 0;
        }
    }
    return 1;
}

int get_input_str_with_encoding(d_string *out, dl_tab *offset_map, int32_t *internal_encoding, const tx_data *data,
                                const tx_context *context, tx_engine *engine, const char *text)
{
    // Stays 0 when there is neither a pattern tagger nor a rule-based one. 0 means that no
    // particular encoding is required, which rules out a conversion below.
    int32_t internal = 0;
    if (data->htagger != nullptr)
        internal = get_internal_encoding_htagger(data->htagger);
    else if (data->hntagger != nullptr)
        internal = get_internal_encoding_hntagger(data->hntagger);
    // Written before any of the returns, so a caller that passes a pointer gets the value on every
    // path.
    if (internal_encoding != nullptr)
        *internal_encoding = internal;
    // This test comes before the encoding comparison: with a UTF-8 tokenizer the text is segmented
    // in the caller's encoding and offset_map is not touched.
    if (data->utf8_tokenizer != nullptr) {
        if (segment_utf8_string(out, text, context->encoding, data->utf8_tokenizer, data->character_map,
                                engine->dt_engine) == 1)
            return TX_INPUT_COPIED;
        return strcpy_d_string(out, text) == 1 ? TX_INPUT_COPIED : TX_INPUT_FAILED;
    }
    // Conversion is needed only when a tagger asks for an encoding and it differs from the
    // caller's.
    if (internal != 0 && internal != context->encoding) {
        if (data->character_map == nullptr) {
            QV_RAISE(QV_ERR_ERROR,
                     "Internal encoding (%s) not same as encoding set (%s). Include chmap.bin while building "
                     "concepts.\n",
                     encoding_name(internal), encoding_name(context->encoding));
        } else if (convert_with_offsets(out, offset_map, text, internal, context->encoding, data->character_map,
                                        engine->dt_engine)) {
            return TX_INPUT_CONVERTED;
        }
    }
    // Also the way out when there is no character map or the conversion failed: the text then goes
    // on in the caller's encoding. TX_INPUT_COPIED tells the caller that offset_map does not
    // describe this string.
    return strcpy_d_string(out, text) == 1 ? TX_INPUT_COPIED : TX_INPUT_FAILED;
}

// ---------------------------------------------------------------- word maps

uint32_t backquotes_of_sentence_tx(dl_tab *backquotes, const sent_info *si)
{
    uint32_t count = 0;
    // The words "`", "a" and "`b" give the list 0, 2, TX_LIST_END and the return value 2.
    for (uint32_t w = 0; w < si->nb_words; w++)
        if (si_word(si, w)[0] == kBackquote && !push_backquote(backquotes, count, w))
            return count;
    end_backquotes(backquotes, count);
    return count;
}

uint32_t tokenize_to_flat_string_maps(d_string *flat, dl_tab *word_of_byte, dl_tab *word_of_flat, dl_tab *word_offsets,
                                      dl_tab *backquotes, const char *input, tokenizer_o *tk, sent_info *scratch)
{
    // All the maps are derived from this one tokenization in scratch, so the word numbers in the
    // backquote list, the byte maps and the offsets agree with one another.
    const uint32_t n = tokenize_to_sent_info(scratch, input, tk);
    if (backquotes != nullptr)
        backquotes_of_sentence_tx(backquotes, scratch);
    // A failure here gives 0, the same value as an input without words, so a caller cannot tell
    // the two apart by the return value.
    if (sent_info_to_flat_string_map(flat, word_of_byte, word_of_flat, word_offsets, scratch, 0, nullptr) == nullptr)
        return 0;
    return n;
}

int word_maps_in_text_tx(dl_tab *text_word_of_byte, dl_tab *text_offsets, const dl_tab *word_of_byte,
                         const dl_tab *word_offsets, const dl_tab *offset_map, uint32_t input_length,
                         uint32_t text_length, uint32_t nb_words)
{
    // A byte of the text takes the word of the first input byte made from it, a byte no input
    // byte comes from (inside a character) the word before it.
    int32_t word = 0;
    // b moves forward only, which makes this a single pass over both strings. It relies on the
    // values in offset_map not decreasing from one input byte to the next.
    uint32_t b = 0;
    // Take a text of 4 bytes whose first character has 3, an input of 2 bytes, offset_map 0, 3 and
    // word_of_byte 0, 1. Text bytes 1 and 2 match no input byte and keep word 0, so the result is
    // 0, 0, 0, 1.
    for (uint32_t t = 0; t < text_length; t++) {
        while (b < input_length && get_at_dl_tab(offset_map, b) < static_cast<int32_t>(t))
            b++;
        if (b < input_length && get_at_dl_tab(offset_map, b) == static_cast<int32_t>(t))
            word = get_at_dl_tab(word_of_byte, b);
        if (set_at_dl_tab(text_word_of_byte, t, word) == nullptr)
            return 0;
    }
    for (uint32_t w = 0; w < nb_words; w++) {
        const auto first = static_cast<uint32_t>(get_at_dl_tab(word_offsets, 2 * w));
        const auto last = static_cast<uint32_t>(get_at_dl_tab(word_offsets, 2 * w + 1));
        // The word's last character ends where the next character of the text begins.
        const int32_t end = last + 1 < input_length ? get_at_dl_tab(offset_map, last + 1) - 1
                                                    : static_cast<int32_t>(text_length) - 1;
        if (set_at_dl_tab(text_offsets, 2 * w, get_at_dl_tab(offset_map, first)) == nullptr ||
            set_at_dl_tab(text_offsets, 2 * w + 1, end) == nullptr)
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- text automaton

uint32_t add_tagging_results_to_fso_tx(fso *text_fso, tx_result *result, const char *input, const tx_text_call *call,
                                       const tx_data *data, const tx_context *context, tx_engine *engine,
                                       int32_t internal_encoding, const dl_tab *offset_map, dl_tab *backquotes)
{
    // The sentence is refilled on the paths below, so words from an earlier text have to go first,
    // or the word numbers would not start at 0.
    clear_sent_info(result->sentence);
    // Comes before the first state is added: the word tagger's lattice is written by its own
    // builders, while the chain builders below need an existing state 0 to start from.
    if (data->wtagger != nullptr)
        return wtagger_lattice(text_fso, result, input, call, data, context, engine, backquotes);
    if (text_fso->slots.addState(text_fso) == QV_NONE)
        return QV_NONE;
    // The taggers are tried in a fixed order and the first one present is used. With tagging off,
    // or with no tagger, control reaches the plain chains at the end.
    if (context->tagging && data->htagger != nullptr)
        return htagger_chains(text_fso, result, input, call, data, context, engine, internal_encoding, offset_map,
                              backquotes);
    if (context->tagging && data->hntagger != nullptr)
        return hntagger_chains(text_fso, result, input, call, data, context, engine, internal_encoding, offset_map,
                               backquotes);
    if (context->tagging && data->u_htagger != nullptr) {
        // Without an alphabet the class letters could not be turned into labels, so this is tested
        // before the tagger is run.
        if (syntax_of_u_htagger(data->u_htagger).alphabet != nullptr)
            return u_htagger_chains(text_fso, result, input, call, data, context, engine, internal_encoding,
                                    offset_map, backquotes);
        QV_RAISE(QV_ERR_ERROR, "uhtagger included not suitable to handle to GRAMMAR concepts");
        // No tagged words: an empty text automaton, and matching goes on.
        if (!end_backquotes(backquotes, 0))
            return QV_NONE;
        // State 0 is both start and end here, and the return value 0 stands for no words, as
        // opposed to QV_NONE for an error.
        text_fso->slots.setStateType(text_fso, 0, static_cast<int32_t>(TX_TEXT_FINAL));
        return 0;
    }
    return untagged_chains(text_fso, result, input, call, data, context, engine, internal_encoding, offset_map,
                           backquotes);
}

int text_fso_word_maps_tx(dl_tab *word_of_state, dl_tab *state_of_word, fso *text_fso, uint32_t separator,
                          const sent_info *sentence, tag_engine *engine)
{
    mrph_engine *m = engine->mrph_engine;
    dl_tab *boundaries = get_dl_mrph_engine(m);
    dl_tab *degrees = get_dl_mrph_engine(m);
    lstack *stack = get_lstack_dt_engine(m->general_pool);
    int ok = 0;
    // state_to_word_pos_fso_buff runs only if all three working buffers were obtained, since the
    // conditions are tested from left to right.
    if (boundaries != nullptr && degrees != nullptr && stack != nullptr &&
        state_to_word_pos_fso_buff(word_of_state, boundaries, text_fso, separator, degrees, stack, engine) == 1) {
        ok = 1;
        // The first boundary met at each count is where that word begins.
        const uint32_t words = sentence->nb_words;
        // One entry more than there are words: for two words the entries are 0, 1 and 2, and entry
        // 2 is the state after the last word. QV_NONE marks an entry for which no boundary has
        // been met yet.
        for (uint32_t w = 0; w <= words && ok; w++)
            ok = set_at_dl_tab(state_of_word, w, static_cast<int32_t>(QV_NONE)) != nullptr ? 1 : 0;
        for (uint32_t i = 0; ok && i < boundaries->size; i++) {
            const int32_t state = get_at_dl_tab(boundaries, i);
            // The list may end before the table's size does, so the end mark must be recognized
            // before the value is used as a state number.
            if (state == WORD_BOUNDARY_END)
                break;
            const auto w = static_cast<uint32_t>(get_at_dl_tab(word_of_state, static_cast<uint32_t>(state)));
            // Several boundary states can carry the same word number; the test for QV_NONE keeps
            // the first and ignores the later ones. Numbers above the word count are ignored as
            // well.
            if (w <= words && get_at_dl_tab(state_of_word, w) == static_cast<int32_t>(QV_NONE))
                set_at_dl_tab(state_of_word, w, state);
        }
        // Runs after state_of_word has been filled and still reads boundaries, which is why the
        // buffers are given back only after this step.
        if (ok && add_simple_words(text_fso, boundaries, word_of_state, sentence, engine) == QV_NONE)
            ok = 0;
    }
    if (boundaries != nullptr)
        release_dl_mrph_engine(m, boundaries);
    if (degrees != nullptr)
        release_dl_mrph_engine(m, degrees);
    if (stack != nullptr)
        release_lstack_dt_engine(m->general_pool, stack);
    return ok;
}

// ---------------------------------------------------------------- semantic labels

uint32_t add_semantic_words_fso_tx(fso *text_fso, uint32_t n, const dl_tab *word_pairs, const d_string *labels,
                                   const dl_tab *state_of_word, const sent_info *sentence, tag_engine *engine)
{
    alph_o *alphabet = text_fso->slots.getAlph(text_fso, 0);
    d_string *label = get_ds_mrph_engine(engine->mrph_engine);
    if (alphabet == nullptr || label == nullptr) {
        // Only the label can need returning here; the alphabet belongs to the automaton.
        if (label != nullptr)
            release_ds_mrph_engine(engine->mrph_engine, label);
        return 0;
    }
    const char *lists = get_buff_d_string(labels);
    // labels holds one list per match, each ended by a zero byte, so its full length comes from
    // the stored size; strlen would stop after the first list.
    const uint64_t size = last_c_d_string(labels);
    uint64_t at = 0;
    uint32_t added = 0;
    for (uint32_t k = 0; k < n && at <= size; k++) {
        const char *list = lists + at;
        // Moved on before the tests that may skip this match, so that list k + 1 still goes with
        // pair k + 1. For the lists "A,B" and "C", at goes from 0 to 4 and then to 6.
        at += strlen(list) + 1;
        const auto first = static_cast<uint32_t>(get_at_dl_tab(word_pairs, 2 * k));
        const auto last = static_cast<uint32_t>(get_at_dl_tab(word_pairs, 2 * k + 1));
        // A pair that runs backwards or reaches past the sentence has no usable span and is
        // dropped along with its labels.
        if (first > last || last >= sentence->nb_words)
            continue;
        const auto from = static_cast<uint32_t>(get_at_dl_tab(state_of_word, first));
        // The state after the last word is the one where the next word begins, hence last + 1;
        // this is why state_of_word has one entry more than there are words.
        const auto to = static_cast<uint32_t>(get_at_dl_tab(state_of_word, last + 1));
        // Keeps addTrans to states that exist in the automaton when a map entry holds something
        // else.
        if (from >= text_fso->nb_states || to >= text_fso->nb_states)
            continue;
        // Each name in the list becomes its own transition between the same two states, so the
        // labels are parallel alternatives to the words they span.
        for (const char *p = list; *p != 0;) {
            const char *comma = strchr(p, ',');
            const size_t length = comma != nullptr ? static_cast<size_t>(comma - p) : strlen(p);
            // Empty names are passed over: "A,,B" yields the labels A and B and a count of 2.
            if (length > 0 && ncpy_d_string(label, p, length) == 1) {
                const uint32_t letter = inAddString_alph_o(alphabet, get_buff_d_string(label));
                if (letter != QV_NONE && letter != 100000000) {
                    uint32_t letters[2] = {letter, 0};
                    // The transition joins existing states and adds none, so the state numbers in
                    // state_of_word remain valid for the following matches.
                    text_fso->slots.addTrans(text_fso, from, letters, to);
                    added++;
                }
            }
            p += length;
            if (*p == ',')
                p++;
        }
    }
    release_ds_mrph_engine(engine->mrph_engine, label);
    return added;
}

uint32_t match_w_semdic_and_add_to_fso(fso *text_fso, const char *flat, char separator, const classifier *cl,
                                       int match_type, const dl_tab *state_of_word, const sent_info *sentence,
                                       tx_engine *engine)
{
    // A missing classifier or flat string is not an error; there are simply no matches and the
    // automaton stays as it is.
    if (cl == nullptr || flat == nullptr)
        return 0;
    mrph_engine *m = engine->tag_engine->mrph_engine;
    dl_tab *words = get_dl_mrph_engine(m);
    dl_tab *chars = get_dl_mrph_engine(m);
    d_string *infos = get_ds_mrph_engine(m);
    uint32_t n = 0;
    if (words != nullptr && chars != nullptr && infos != nullptr) {
        // Fills words with the first and last word of each match and infos with one
        // comma-separated label list per match, the layout that add_semantic_words_fso_tx reads.
        n = match_pattern_with_string_classifier(words, chars, infos, flat, separator, cl, match_type, 1,
                                                 engine->classifier_engine);
        add_semantic_words_fso_tx(text_fso, n, words, infos, state_of_word, sentence, engine->tag_engine);
    }
    if (words != nullptr)
        release_dl_mrph_engine(m, words);
    if (chars != nullptr)
        release_dl_mrph_engine(m, chars);
    if (infos != nullptr)
        release_ds_mrph_engine(m, infos);
    // This is the number of dictionary matches, not of transitions: a match with two labels counts
    // once, and one whose span was skipped still counts.
    return n;
}

// ---------------------------------------------------------------- category set

int get_mcat_match_hash_string(hash_string *categories, const tx_data *data, tx_input *input)
{
    // Cleared before the tests, so a return of 0 leaves an empty set and not the categories of an
    // earlier text.
    clear_hash_string(categories);
    if (data->classifier_mcatobj == nullptr || input == nullptr || input->mcat_input == nullptr)
        return 0;
    const char *text = input->text != nullptr ? get_buff_d_string(input->text) : "";
    // parsed guards the XML step, so that a structured text goes through the parser at most once
    // for this input.
    if (input->format == 1 && input->parsed == 0) {
        set_string_mcatobj_input(input->mcat_input, text);
        set_type_mcatobj_input(input->mcat_input, "xml");
        if (parse_doc_nxml(get_nxml_data_mcatobj_input(input->mcat_input), text,
                           get_nxml_engine_mcatobj_engine(input->mcat_engine)) != 1) {
            // When the text does not parse as XML, it is matched as plain text, and the type set
            // above has to be replaced.
            set_type_mcatobj_input(input->mcat_input, "txt");
            set_string_mcatobj_input(input->mcat_input, text);
        }
        input->parsed = 1;
    } else {
        set_type_mcatobj_input(input->mcat_input, "txt");
        set_string_mcatobj_input(input->mcat_input, text);
    }
    match_mcatobj(input->mcat_result, input->mcat_input, data->classifier_mcatobj, input->mcat_context,
                  input->mcat_engine);
    const int32_t rows = get_nb_rows_mcatobj_result(input->mcat_result);
    for (int32_t i = 0; i < rows; i++) {
        const char *name = get_external_stringid_mcatobj_result(i, input->mcat_result);
        // The row number is stored as the value of the name. Rows without a name are left out, and
        // a result with no rows still returns 1 with an empty set.
        if (name != nullptr)
            add_elt_hash_string(categories, name, static_cast<uint32_t>(i));
    }
    return 1;
}

// ---------------------------------------------------------------- taggers' chains

uint32_t add_tag_results_to_fso_tx(fso *text_fso, sent_info *sentence, const htagger_result *tagged,
                                   const tx_data *data, dt_engine *)
{
    // With no tagger in the data there is no syntax to write the tags with, so nothing is added
    // even if a finished result was passed in.
    if (text_fso == nullptr || tagged == nullptr || data->htagger == nullptr)
        return 0;
    // This form has no engine of its own: its scratch comes from a morphology pool made for it.
    mrph_engine *m = init_mrph_engine();
    if (m == nullptr)
        return 0;
    const uint32_t words = finished_chains(
        text_fso, nb_words_htagger_result(tagged), syntax_of_htagger(data->htagger),
        htagger_words(tagged),
        sentence, data->case_semantic, m);
    // The pool may go only after finished_chains has returned, because the chain inside it hands
    // its buffers back to this pool when it is destroyed.
    rm_mrph_engine(m, 0);
    return words;
}

uint32_t add_hntagger_results_to_fso_tx(fso *text_fso, const char *text, const hntagger *tagger, tx_engine *engine,
                                        tokenizer_o *tk)
{
    if (text_fso == nullptr || text == nullptr || tagger == nullptr || engine == nullptr)
        return 0;
    // The engine's result is made on first use and, unlike in hntagger_chains, is not removed
    // here: it stays with the engine for later use.
    hntagger_result *tagged = hntagger_result_of(engine, tagger, tk);
    if (tagged == nullptr)
        return 0;
    const uint32_t n = tag_string_hntagger(tagged, text, tagger, engine->hntagger_engine, tk, nullptr);
    // The null sentence means that the words are written into the automaton only, and the case
    // semantic, needed just for recording words, can be null with it.
    return finished_chains(
        text_fso, n, syntax_of_hntagger(tagger),
        hntagger_words(tagged),
        nullptr, nullptr, engine->tag_engine->mrph_engine);
}
