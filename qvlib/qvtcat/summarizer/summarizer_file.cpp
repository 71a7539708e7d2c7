// summarizer_file: the summariser's record in streams and its file. One writer for versions
// 6 and 7 and one reader for versions 1 to 7, in the same field order; each component goes
// through its own writer and reader behind its tag word.
#include "qvtcat/summarizer/summarizer_file.h"

#include <cstdio>

#include <sys/stat.h>

#include "qvcjk/u_segmenter_kinds.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/sys_calls.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

// Record layout (little-endian int32; "tagged" is the tag word then the component through
// its own writer, or 100000000 alone when it is absent):
//   2348738, version
//   the tokenizer (its write slot: kind tag and body)
//   [v7] concept-source kind: 0 and the concept matcher, or 1 and the concept extractor
//   [v1-6] the concept matcher
//   special-concept matcher     tagged 3402938                [v5-7]
//   tagger                      tagged 430238 wtagger | 430240 htagger   [v3-7]
//                               [v1, v2] the wtagger with no tag word
//   abbreviation dictionary     tagged 20398493               [v2-7]
//   Unicode tokenizer           its kind tag, then its write slot   [v4-7]
//   character map               tagged 29347938               [v4-7]
//   first-mention dictionary    tagged 20398493               [v5-7]
//   name matcher                tagged 3402938                [v6, v7]
//   name patterns               tagged 39287383               [v6, v7]

namespace {

constexpr const char kWhat[] = "summarizer";
constexpr const char kUnsupportedSegmenter[] = "utkzo file is not supported.\n";

// ---- writing

struct writer {
    FILE *file;
    qv_file_sink out;

    explicit writer(FILE *stream) : file(stream), out(stream) {}

    void record(int written) { out.ok = out.ok && written != 0; }
    // The tag and the component through its writer, or the absent word.
    template <class T, class Write> void tagged(int32_t tag, const T *item, Write write)
    {
        out.i32(item != nullptr ? tag : SUMMARIZER_ABSENT);
        if (item != nullptr && out.ok)
            record(write(file, item));
    }
};

int write_tokenizer_part(FILE *file, tokenizer_o *tokenizer)
{
    return write_tokenizer_o(tokenizer, file);
}

// Its kind tag went before it as the tag word; the write slot writes the body.
int write_segmenter_part(FILE *file, const u_tokenizer_o *segmenter)
{
    return segmenter->slots.write(file, const_cast<u_tokenizer_o *>(segmenter));
}

// What the layout cannot hold is refused before a byte is written: a file the reader could
// not take back is worse than none.
bool writable(const summarizer *s, int32_t version)
{
    if (s->tokenizer == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Summarizer without a tokenizer cannot be written.\n");
        return false;
    }
    if (version == SUMMARIZER_OLD_VERSION && s->concept_extractor != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Summarizer with a concept extractor cannot be written in version 6.\n");
        return false;
    }
    if (s->concept_matcher == nullptr && s->concept_extractor == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Summarizer without a concept source cannot be written.\n");
        return false;
    }
    const u_tokenizer_o *segmenter = s->u_tokenizer;
    if (segmenter != nullptr && (!is_dictionary_u_segmenter_kind(segmenter->type) || segmenter->slots.write == nullptr)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kUnsupportedSegmenter);
        return false;
    }
    return true;
}

bool write_layout(FILE *file, const summarizer *s, int32_t version)
{
    writer w(file);
    w.out.i32(SUMMARIZER_TYPE);
    w.out.i32(version);
    if (w.out.ok)
        w.record(write_tokenizer_part(file, s->tokenizer));
    if (version == SUMMARIZER_VERSION && s->concept_extractor != nullptr) {
        w.out.i32(SUMMARIZER_SOURCE_EXTRACTOR);
        if (w.out.ok)
            w.record(write_concepts(file, s->concept_extractor));
    } else {
        if (version == SUMMARIZER_VERSION)
            w.out.i32(SUMMARIZER_SOURCE_MATCHER);
        if (w.out.ok)
            w.record(write_clmatcher(file, s->concept_matcher));
    }
    w.tagged(SUMMARIZER_MATCHER_TAG, s->special_matcher, write_clmatcher);
    if (s->word_tagger != nullptr)
        w.tagged(SUMMARIZER_WTAGGER_TAG, s->word_tagger, write_wtagger);
    else
        w.tagged(SUMMARIZER_HTAGGER_TAG, s->pos_tagger, write_htagger);
    w.tagged(SUMMARIZER_CLASSIFIER_TAG, s->abbreviations, write_classifier);
    u_tokenizer_o *segmenter = s->u_tokenizer;
    w.tagged(segmenter != nullptr ? segmenter->type : SUMMARIZER_ABSENT, segmenter, write_segmenter_part);
    w.tagged(SUMMARIZER_CHMAP_TAG, s->character_map, write_chmap);
    w.tagged(SUMMARIZER_CLASSIFIER_TAG, s->first_mention, write_classifier);
    w.tagged(SUMMARIZER_MATCHER_TAG, s->name_matcher, write_clmatcher);
    w.tagged(SUMMARIZER_TX_DATA_TAG, s->name_patterns, write_tx_data);
    return w.out.ok && ferror(file) == 0;
}

int write_file(const char *path, const summarizer *s, int32_t version)
{
    if (QV_FAILED(path != nullptr && s != nullptr))
        return 0;
    if (!writable(s, version))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Can't open file %s for writing.\n", path);
        return 0;
    }
    // Only a partial regular file is removed: the path may name a device.
    qv_sys_stat_result status{};
    const bool regular = qv_sys_fstat(fileno(file), &status) == 0 && S_ISREG(status.mode);
    bool ok = write_file_type(file, 1, SUMMARIZER_TYPE) == 1 && write_layout(file, s, version);
    ok = p_fclose(file) == 0 && ok;
    if (!ok) {
        if (regular)
            remove(path);
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
        return 0;
    }
    return 1;
}

// ---- reading

// The summariser's use of a component just read. The extractor's reader hands it out with
// that use already taken (from its version 3 on); every other reader with none.
template <class T> void take_use(T *item)
{
    if constexpr (requires { item->top.count; })
        item->top.count++;
    else if constexpr (requires { item->ref_count; })
        item->ref_count++;
    else
        item->count++;
}
void take_use(concepts *extractor)
{
    if (extractor->ref_count == 0)
        use_concepts(extractor);
}

struct reader {
    qv_file_items items;
    FILE *file;

    explicit reader(FILE *stream) : items{stream, kWhat}, file(stream) {}

    bool word(int32_t *value) const { return items.word(value); }
    // The component its reader gives, with the summariser's use taken. A reader that fails
    // has said why; the rest of the stream cannot be trusted then, so the whole read stops.
    template <class T, class Read> bool object(T **place, Read read) const
    {
        T *item = read(file);
        if (item == nullptr)
            return false;
        take_use(item);
        *place = item;
        return true;
    }
    // The tag word, then the component when the word is its tag; any other word leaves it absent.
    template <class T, class Read> bool tagged(int32_t tag, T **place, Read read) const
    {
        int32_t found = 0;
        if (!word(&found))
            return false;
        return found != tag || object(place, read);
    }
};

bool read_concept_source(const reader &in, summarizer *s, int32_t version)
{
    int32_t kind = SUMMARIZER_SOURCE_MATCHER;
    if (version == SUMMARIZER_VERSION && !in.word(&kind))
        return false;
    if (kind == SUMMARIZER_SOURCE_MATCHER)
        return in.object(&s->concept_matcher, read_clmatcher);
    if (kind == SUMMARIZER_SOURCE_EXTRACTOR)
        return in.object(&s->concept_extractor, read_concepts);
    QV_RAISE(QV_ERR_ERROR, "Unknown concept source kind (%d)\n", kind);
    return false;
}

bool read_tagger(const reader &in, summarizer *s, int32_t version)
{
    if (version < 3)
        return in.object(&s->word_tagger, read_wtagger);
    int32_t tag = 0;
    if (!in.word(&tag))
        return false;
    if (tag == SUMMARIZER_WTAGGER_TAG)
        return in.object(&s->word_tagger, read_wtagger);
    if (tag == SUMMARIZER_HTAGGER_TAG)
        return in.object(&s->pos_tagger, read_htagger);
    return true;
}

bool read_segmenter(const reader &in, summarizer *s)
{
    int32_t tag = 0;
    if (!in.word(&tag))
        return false;
    if (tag == SUMMARIZER_ABSENT)
        return true;
    if (!is_dictionary_u_segmenter_kind(tag)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kUnsupportedSegmenter);
        return false;
    }
    return in.object(&s->u_tokenizer,
                     [tag](FILE *file) { return read_body_u_segmenter(file, static_cast<uint32_t>(tag)); });
}

// Which blocks each version holds after the concept source and the tagger.
bool read_components(const reader &in, summarizer *s, int32_t version)
{
    if (version >= 5 && !in.tagged(SUMMARIZER_MATCHER_TAG, &s->special_matcher, read_clmatcher))
        return false;
    if (!read_tagger(in, s, version))
        return false;
    if (version >= 2 && !in.tagged(SUMMARIZER_CLASSIFIER_TAG, &s->abbreviations, read_classifier))
        return false;
    if (version >= 4 &&
        (!read_segmenter(in, s) || !in.tagged(SUMMARIZER_CHMAP_TAG, &s->character_map, read_chmap)))
        return false;
    if (version >= 5 && !in.tagged(SUMMARIZER_CLASSIFIER_TAG, &s->first_mention, read_classifier))
        return false;
    if (version >= 6 && (!in.tagged(SUMMARIZER_MATCHER_TAG, &s->name_matcher, read_clmatcher) ||
                         !in.tagged(SUMMARIZER_TX_DATA_TAG, &s->name_patterns, read_tx_data)))
        return false;
    return true;
}

summarizer *read_up_to(FILE *file, int32_t newest)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    {
        qv_file_source head(file);   // a stream that ends early reads as 0: the wrong type
        head.i32(&type);
        if (type == SUMMARIZER_TYPE)
            head.i32(&version);
    }
    if (type != SUMMARIZER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (version < 1 || version > newest) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    summarizer *s = init_summarizer();
    if (s == nullptr)
        return nullptr;
    const reader in(file);
    // Each component holds its use from the moment it is read, so one release unwinds all.
    const bool ok = in.object(&s->tokenizer, universal_read_tokenizer_o) && read_concept_source(in, s, version) &&
                    read_components(in, s, version);
    if (!ok) {
        rm_summarizer(s, s->owner);
        return nullptr;
    }
    return s;
}

}  // namespace

int write_record_summarizer(FILE *file, const summarizer *s, int32_t version)
{
    if (QV_FAILED(file != nullptr && s != nullptr &&
                  (version == SUMMARIZER_VERSION || version == SUMMARIZER_OLD_VERSION)))
        return 0;
    return writable(s, version) && write_layout(file, s, version) ? 1 : 0;
}

summarizer *read_summarizer(FILE *file)
{
    return read_up_to(file, SUMMARIZER_VERSION);
}

summarizer *read_summarizer_old(FILE *file)
{
    return read_up_to(file, SUMMARIZER_OLD_VERSION);
}

int write_summarizer(const char *path, const summarizer *s)
{
    return write_file(path, s, SUMMARIZER_VERSION);
}

int write_summarizer_old(const char *path, const summarizer *s)
{
    return write_file(path, s, SUMMARIZER_OLD_VERSION);
}

summarizer *load_summarizer(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return nullptr;
    }
    if (read_file_type(file, nullptr) != SUMMARIZER_TYPE) {
        p_fclose(file);
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.\n", path);
        return nullptr;
    }
    summarizer *s = read_summarizer(file);
    p_fclose(file);   // the components' readers may have left shared-object cookies on it
    return s;
}
