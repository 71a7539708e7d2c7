// The qv_index object of <prefix>.idx: the kind descriptor, the writer of version 3 and the
// readers of versions 1 to 3, and the older readers that open the lists' paths at once.
#include <cstdint>
#include <cstdio>

#include "qvcl/clmatcher.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_companions.h"
#include "qvidx/qv_index/qv_index_tables.h"
#include "qvidx/qv_index/qv_index_type_change.h"
#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

#include <string>

namespace {
const char idx_module[] = "qvidx/qv_index/qv_index";
const char idx_what[] = "index object";

// "[module,line,function] error 0.\n" ahead of the message, the form callers match.
#define IDX_RAISE(function, ...) QV_RAISE_AT(idx_module, __LINE__, (function), __VA_ARGS__)


// Aux objects nest inside their main object; a real index holds one or two levels, and a
// forged file must not recurse until the stack runs out.
constexpr uint32_t max_aux_depth = 32;

// How an object is read: by the loaders (versions 1 to 3, paths named by the loader) or by
// the old reader (version 1 only, its paths opened at once).
struct read_mode {
    // Passed unchanged to nested aux objects, so an aux must meet the same version limit as its
    // main object.
    bool old;
    // Name reported in raised errors; a failure inside a nested aux therefore still names the
    // entry point that started the read.
    const char *function;
};

int word(FILE *file, int32_t *value)
{
    return read_word_qv_index(file, value, idx_what);
}

int table(FILE *file, uint64_t n, dl_tab **out)
{
    // n is 64-bit so that a size computed from file values arrives here without wrapping. A
    // max_term of 4294967295 gives n = 4294967296, which is refused; narrowed to 32 bits first it
    // would pass as 0 entries.
    if (n > UINT32_MAX - 1) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %llu entries announced", idx_what, static_cast<unsigned long long>(n));
        return 0;
    }
    return read_table_qv_index(file, static_cast<uint32_t>(n), out, idx_what);
}

FILE *open_list(const char *path, const char *function)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        IDX_RAISE(function, "%s: cannot open file\n", path);
    return file;
}

// Declared ahead because read_body and read_object call each other: an aux index is a complete
// object, with its own type and version words, inside its main one.
qv_index *read_object(FILE *file, const read_mode &mode, alph_o *outer_alph, uint32_t depth);

// Steps after the kind, shared by every version; 1, or 0 after raising.
int read_body(FILE *file, qv_index *index, int32_t version, const read_mode &mode, alph_o *outer_alph,
              uint32_t depth)
{
    // Each part is stored in index as soon as it is read, and a failure returns 0 without cleaning
    // up: read_object then hands the partly filled index to rm_qv_index. The order of the reads is
    // the file layout, so no step can move.
    int32_t value = 0;
    if (!word(file, &value))
        return 0;
    index->header_word = static_cast<uint32_t>(value);

    // The tokenizer reader must match the version, because the document table starts right where
    // the tokenizer's bytes end.
    index->tokenizer = version == 1 ? read_tokenizer_o(file) : read_cl_tokenizer_o(file);
    if (index->tokenizer == nullptr)
        return 0;   // the tokenizer's body is unread: nothing after it can be trusted
    add_count_tokenizer_o(index->tokenizer);

    index->docs = read_qv_index_docs(file);
    if (index->docs == nullptr) {
        IDX_RAISE(mode.function, "Corrupt document table\n");
        return 0;
    }
    index->docs->use_count++;

    int32_t nb_terms = 0, alph_size = 0;
    if (!word(file, &nb_terms) || !word(file, &alph_size))
        return 0;
    index->nb_terms = static_cast<uint32_t>(nb_terms);
    index->alph_size = static_cast<uint32_t>(alph_size);

    // Version 1 has no marker word. The preset value sends it into the word table branch, so a
    // version 1 object must carry a word table; later versions overwrite the preset with the word
    // from the file.
    int32_t marker = QV_INDEX_ALPH_MARK;
    if (version != 1 && !word(file, &marker))
        return 0;
    if (marker == QV_INDEX_ALPH_MARK) {
        // A fresh table gets count 1 because this index is its first holder. When the reader
        // returns the outer table itself, a reference is added instead: setting 1 there would lose
        // the one held by the main index.
        index->alph = read_i_alph_o(file);
        if (index->alph == nullptr)
            return 0;
        // An aux index written with its main one shares the word table through the cookies.
        if (index->alph == outer_alph)
            add_count_alph_o(index->alph);
        else
            index->alph->count = 1;
    } else if (static_cast<uint32_t>(marker) != QV_NONE) {
        IDX_RAISE(mode.function, "Corrupt word table marker (%u)\n", static_cast<uint32_t>(marker));
        return 0;
    }

    int32_t max_term = 0;
    if (!word(file, &max_term))
        return 0;
    index->max_term = static_cast<uint32_t>(max_term);
    // Entries run from 0 to max_term, hence one more than max_term; the sum is made in 64 bits so
    // that table() can refuse the largest value.
    const uint64_t terms = uint64_t{index->max_term} + 1;
    if (!table(file, terms, &index->ft) || !table(file, terms, &index->tdpos) || !table(file, terms, &index->lastdoc))
        return 0;

    int32_t width = 0, in_file = 0, size = 0;
    if (!word(file, &width) || !word(file, &in_file) || !word(file, &size))
        return 0;
    index->td_width = static_cast<uint32_t>(width);
    index->td_in_file = static_cast<uint32_t>(in_file);
    index->td_size = static_cast<uint32_t>(size);
    // The flag selects what comes next in the file: a path string, or the td words themselves. An
    // inline table with td_size 1000 and td_width 3 takes 3000 words, multiplied in 64 bits.
    if (index->td_in_file != 0) {
        char *path = nullptr;
        if (!read_cstring_qv_index(file, &path, idx_what))
            return 0;
        // The string has to be consumed in every case to reach the next field, but it is kept just
        // for version 3 and for the old reader. Otherwise it is freed and td_path stays as
        // init_qv_index left it.
        if (version == 3 || mode.old)
            index->td_path = path;
        else
            qv_free(path);
        // td_path is set at this point, since the branch above keeps the path whenever mode.old is
        // true.
        if (mode.old)
            index->td_file = open_list(index->td_path, mode.function);
    } else if (!table(file, uint64_t{index->td_size} * index->td_width, &index->td)) {
        return 0;
    }

    int32_t tocc_in_file = 0, tocc_size = 0;
    if (!word(file, &tocc_in_file) || !word(file, &tocc_size))
        return 0;
    index->tocc_in_file = static_cast<uint32_t>(tocc_in_file);
    index->tocc_size = static_cast<uint32_t>(tocc_size);
    // In version 1 the aux flag exists only after a .tocc path. With an inline tocc, or with a 0
    // in place of the path, the object ends right there and no further word may be read.
    bool v1_aux_follows = false;
    if (index->tocc_in_file == 0) {
        if (!table(file, index->tocc_size, &index->tocc))
            return 0;
    } else {
        int32_t has_path = 0;
        if (!word(file, &has_path))
            return 0;
        // A 0 here is valid input: the occurrences are in a file whose path was not recorded.
        if (has_path != 0) {
            char *path = nullptr;
            if (!read_cstring_qv_index(file, &path, idx_what))
                return 0;
            // Unlike the .td path, this one is dropped for version 3 as well.
            if (mode.old) {
                index->tocc_path = path;
                index->tocc_file = open_list(path, mode.function);
            } else {
                qv_free(path);   // the loaders name the file themselves
            }
            v1_aux_follows = version == 1;
        }
    }

    if (version != 1 || v1_aux_follows) {
        int32_t has_aux = 0;
        if (!word(file, &has_aux))
            return 0;
        if (has_aux != 0) {
            // The main object has depth 0, so 32 nested levels are accepted; the error comes when
            // the object at depth 32 announces one more.
            if (depth >= max_aux_depth) {
                IDX_RAISE(mode.function, "Aux index objects nested deeper than %u levels\n", max_aux_depth);
                return 0;
            }
            // This index's own word table becomes the outer table of the aux, which lets the
            // nested read recognise a shared table and count it instead of resetting its count.
            index->aux = read_object(file, mode, index->alph, depth + 1);
            if (index->aux == nullptr)
                return 0;
            index->aux->count = 1;   // the reference the record holds
            // Set once the aux is attached, and to 1 whatever nonzero word the file held;
            // write_qv_index needs both the flag and the pointer.
            index->has_aux = 1;
        }
    }
    // A version 1 object ends here. Reading on would consume bytes that belong to whatever follows
    // it, and the tc, tcx and docft fields keep their initial values.
    if (version == 1)
        return 1;

    int32_t flag = 0;
    if (!word(file, &flag))
        return 0;
    index->has_tc = static_cast<uint32_t>(flag);
    // The tc and tcx tables have nb_terms entries, whereas ft, tdpos, lastdoc and docft have
    // max_term + 1. The two sizes are separate words in the file and must not be exchanged.
    if (index->has_tc != 0) {
        int32_t huffman = 0;
        if (!table(file, index->nb_terms, &index->tc_len) || !table(file, index->nb_terms, &index->tc_pos) ||
            !word(file, &huffman))
            return 0;
        index->tc_huffman = static_cast<uint32_t>(huffman);
        // The Huffman table is stored only behind a nonzero word, and its reader needs nb_terms to
        // be known already.
        if (index->tc_huffman != 0) {
            index->tc_hufftab = read_tc_hufftab_qv_index(file, index->nb_terms);
            if (index->tc_hufftab == nullptr)
                return 0;
        }
    }
    // Version 2 stops before the tcx and docft flags, which version 3 added to the end of the
    // layout.
    if (version == 2)
        return 1;

    if (!word(file, &flag))
        return 0;
    index->has_tcx = static_cast<uint32_t>(flag);
    if (index->has_tcx != 0 &&
        (!table(file, index->nb_terms, &index->tcx_len) || !table(file, index->nb_terms, &index->tcx_pos)))
        return 0;
    if (!word(file, &flag))
        return 0;
    index->has_docft = static_cast<uint32_t>(flag);
    if (index->has_docft != 0 && !table(file, terms, &index->docft))
        return 0;
    return 1;
}

qv_index *read_object(FILE *file, const read_mode &mode, alph_o *outer_alph, uint32_t depth)
{
    // Type and version are checked before anything is allocated, so a rejected header leaves
    // nothing to release. After init_qv_index, each failure goes through rm_qv_index. The
    // reference count is the caller's business: read_body sets it to 1 for an aux, while the
    // public readers return the index as it was initialised.
    int32_t type = 0, version = 0;
    if (!word(file, &type))
        return nullptr;
    if (type != QV_INDEX_TYPE) {
        IDX_RAISE(mode.function, "Unknown object type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!word(file, &version))
        return nullptr;
    // The comparison is signed, so a stored -1 fails the lower bound; the message then shows it as
    // 4294967295.
    if (mode.old ? version != 1 : (version < 1 || version > QV_INDEX_VERSION)) {
        IDX_RAISE(mode.function, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    qv_index *index = init_qv_index();
    if (index == nullptr)
        return nullptr;
    index->index_type = read_index_type(file);
    if (index->index_type == nullptr) {
        rm_qv_index(index, 0);
        return nullptr;
    }
    // Counted before the body is read, so that the index already holds its kind if read_body fails
    // and the index is removed.
    index->index_type->count++;
    if (!read_body(file, index, version, mode, outer_alph, depth)) {
        rm_qv_index(index, 0);
        return nullptr;
    }
    return index;
}

// An index without a tokenizer still needs one in the file, because read_body refuses an object
// whose tokenizer cannot be read. A Latin-1 word tokenizer is built for this write alone; the
// index itself is not changed.
int write_tokenizer(FILE *file, tokenizer_o *tokenizer)
{
    if (tokenizer != nullptr)
        return write_tokenizer_o(tokenizer, file) == 1;
    tokenizer_o *fallback = init_latin1_word_tokenizer_o(0);
    if (fallback == nullptr)
        return 0;
    // Temporary reference, paired with the rm_tokenizer_o below whether or not the write
    // succeeded.
    add_count_tokenizer_o(fallback);
    const int ok = write_tokenizer_o(fallback, file) == 1;
    rm_tokenizer_o(fallback, 0);
    return ok;
}

// The cast keeps the bit pattern: 4294967295 is stored as -1, and the readers cast it back to the
// same unsigned value.
int put(FILE *file, uint32_t value)
{
    return qv_write_int32_t(file, static_cast<int32_t>(value)) == 1;
}

int write_docs(FILE *file, qv_index_docs *docs)
{
    if (docs != nullptr)
        return write_qv_index_docs(file, docs) == 1;
    qv_index_docs *empty = init_qv_index_docs(0);   // every index file holds a table
    if (empty == nullptr)
        return 0;
    const int ok = write_qv_index_docs(file, empty) == 1;
    // The temporary table is released under the owner that it records itself.
    rm_qv_index_docs(empty, empty->owner);
    return ok;
}
}  // namespace

// Same call and argument as the fallback in write_tokenizer. If only one of them changed, an index
// saved without a tokenizer would come back with something other than this default.
tokenizer_o *default_tokenizer_qv_index()
{
    return init_latin1_word_tokenizer_o(0);
}

// Kind layout (little-endian int32): 887234, version 2, six kind values, keep_texts,
// docs_per_text_file. Version 1 holds five kind values (the last five).
int write_index_type(FILE *file, const index_type *kind)
{
    // Version 2 is written whatever version the kind was read from, so rewriting a version 1 kind
    // converts it.
    if (!put(file, INDEX_TYPE_TYPE) || !put(file, INDEX_TYPE_VERSION))
        return 0;
    for (uint32_t value : kind->kind_values)
        if (!put(file, value))
            return 0;
    return put(file, kind->keep_texts) && put(file, kind->docs_per_text_file);
}

index_type *read_index_type(FILE *file)
{
    static const char function[] = "read_index_type";
    int32_t type = 0, version = 0;
    if (!word(file, &type))
        return nullptr;
    if (type != INDEX_TYPE_TYPE) {
        IDX_RAISE(function, "Incorrect object type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!word(file, &version))
        return nullptr;
    if (version != 1 && version != 2) {
        IDX_RAISE(function, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    index_type *kind = init_index_type();
    if (kind == nullptr)
        return nullptr;
    int32_t value = 0;
    // Version 1 lacks the first kind value, so reading starts at slot 1 and slot 0 keeps what
    // init_index_type put there; the five stored values land in slots 1 to 5.
    for (uint32_t i = version == 1 ? 1 : 0; i < INDEX_TYPE_NB_KIND_VALUES; ++i) {
        if (!word(file, &value)) {
            rm_index_type(kind, 0);
            return nullptr;
        }
        kind->kind_values[i] = static_cast<uint32_t>(value);
    }
    int32_t keep = 0, per_file = 0;
    if (!word(file, &keep) || !word(file, &per_file)) {
        rm_index_type(kind, 0);
        return nullptr;
    }
    kind->keep_texts = static_cast<uint32_t>(keep);
    kind->docs_per_text_file = static_cast<uint32_t>(per_file);
    // Returned without a reference added; read_object takes one when it attaches the kind to an
    // index.
    return kind;
}

// Object layout, version 3 (little-endian int32; tables back to back; strings NUL-ended):
//   298338, 3; the kind; header_word; the tokenizer (its write slot, kind tag first); the
//   document table; nb_terms, alph_size; 8533 + word table, or QV_NONE; max_term, then
//   ft, tdpos, lastdoc (max_term + 1 each); td_width, td_in_file, td_size, then the .td path
//   or td (td_size x td_width); tocc_in_file, tocc_size, then tocc, or 1 + .tocc path, or 0;
//   has_aux [+ aux object]; has_tc [+ tc_len, tc_pos (nb_terms each), tc_huffman
//   [+ hufftab]]; has_tcx [+ tcx_len, tcx_pos]; has_docft [+ docft (max_term + 1)].
int write_qv_index(FILE *file, qv_index *index)
{
    const uint32_t terms = index->max_term + 1;
    // The flag written to the file comes from this test and not from has_aux alone: a set flag
    // without an object is written as 0, otherwise a reader would look for an aux that is not
    // there.
    const bool aux = index->aux != nullptr && index->has_aux != 0;
    if (!put(file, QV_INDEX_TYPE) || !put(file, QV_INDEX_VERSION))
        return 0;
    if (index->index_type != nullptr) {
        if (!write_index_type(file, index->index_type))
            return 0;
    } else {
        // The layout has no way to say that a kind is absent, so a value-initialised one fills its
        // place.
        index_type none{};
        if (!write_index_type(file, &none))
            return 0;
    }
    if (!put(file, index->header_word) || !write_tokenizer(file, index->tokenizer) || !write_docs(file, index->docs) ||
        !put(file, index->nb_terms) || !put(file, index->alph_size))
        return 0;
    // A missing word table is written as QV_NONE, which read_body accepts and turns back into a
    // null alph.
    if (index->alph != nullptr) {
        if (!put(file, QV_INDEX_ALPH_MARK) || write_alph_o(file, index->alph) != 1)
            return 0;
    } else if (!put(file, QV_NONE)) {
        return 0;
    }
    if (!put(file, index->max_term) || !write_table_qv_index(file, terms, index->ft) ||
        !write_table_qv_index(file, terms, index->tdpos) || !write_table_qv_index(file, terms, index->lastdoc) ||
        !put(file, index->td_width) || !put(file, index->td_in_file) || !put(file, index->td_size))
        return 0;
    // This choice and the ones below must mirror read_body field by field; a word added on one
    // side alone shifts everything after it.
    if (index->td_in_file != 0) {
        if (!write_cstring_qv_index(file, index->td_path))
            return 0;
    } else if (!write_table_qv_index(file, index->td_size * index->td_width, index->td)) {
        return 0;
    }
    if (!put(file, index->tocc_in_file) || !put(file, index->tocc_size))
        return 0;
    // Three outcomes: the table itself, 1 and a path, or a lone 0 when the list is in a file but
    // no path is known.
    if (index->tocc_in_file == 0) {
        if (!write_table_qv_index(file, index->tocc_size, index->tocc))
            return 0;
    } else if (index->tocc_path != nullptr) {
        if (!put(file, 1) || !write_cstring_qv_index(file, index->tocc_path))
            return 0;
    } else if (!put(file, 0)) {
        return 0;
    }
    // The aux is written as a whole object of its own. Its word table goes through write_alph_o
    // again, even when it is the same table as the main one's.
    if (!put(file, aux ? 1 : 0) || (aux && !write_qv_index(file, index->aux)))
        return 0;
    if (!put(file, index->has_tc))
        return 0;
    if (index->has_tc != 0 &&
        (!write_table_qv_index(file, index->nb_terms, index->tc_len) ||
         !write_table_qv_index(file, index->nb_terms, index->tc_pos) || !put(file, index->tc_huffman) ||
         (index->tc_huffman != 0 && !write_tc_hufftab_qv_index(file, index->tc_hufftab))))
        return 0;
    if (!put(file, index->has_tcx))
        return 0;
    if (index->has_tcx != 0 && (!write_table_qv_index(file, index->nb_terms, index->tcx_len) ||
                                !write_table_qv_index(file, index->nb_terms, index->tcx_pos)))
        return 0;
    return put(file, index->has_docft) && (index->has_docft == 0 || write_table_qv_index(file, terms, index->docft));
}

// Expects the file to stand at the object's type word. The null outer table means that a word
// table read at the top level is treated as new.
qv_index *read_idx_qv_index(FILE *file)
{
    return read_object(file, read_mode{false, "read_idx_qv_index"}, nullptr, 0);
}

// Errors from here carry the name "read_qv_index", without the suffix.
qv_index *read_qv_index_old(FILE *file)
{
    return read_object(file, read_mode{true, "read_qv_index"}, nullptr, 0);
}

qv_index *load_qv_index_old(const char *path)
{
    static const char function[] = "load_qv_index";
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        IDX_RAISE(function, "%s: cannot open file\n", path);
        return nullptr;
    }
    // read_object reads the type word again, so this check relies on read_file_type leaving the
    // file at the start of the object.
    const int32_t type = read_file_type(file, nullptr);
    if (type != QV_INDEX_TYPE) {
        p_fclose(file);
        IDX_RAISE(function, "%s: unknown file type (%u)\n", path, static_cast<uint32_t>(type));
        return nullptr;
    }
    qv_index *index = read_qv_index_old(file);
    p_fclose(file);
    return index;
}

qv_index *load_with_type_modif_qv_index_old(const char *prefix)
{
    const std::string base(prefix);
    qv_index *index = load_qv_index_old((base + ".idx").c_str());
    // The index is returned whatever becomes of the .modif step. A prefix "a/b" reads a/b.idx
    // first, then applies a/b.modif to the loaded index.
    if (index != nullptr)
        load_type_change_qv_index_type(index, (base + ".modif").c_str());
    return index;
}
