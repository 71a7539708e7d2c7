// near_dup_io: the signature record and the store file, the printed form and the XML
// fragment with its reading side. Readers check every count against the tables they read
// before trusting it.
#include <cstring>
#include <string>

#include "qvcl/near_dup.h"
#include "qvcl/near_dup_dictionary.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/bit_table.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/text_codecs.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/escape.h"

namespace {

constexpr uint32_t kSimHashBytes = DUPDOC_SIM_HASH_BITS / 8;
static const char kCorruptSignature[] = "Corrupt dupdoc signature: %s";

// The stream's word writer is signed, so the value passes through int32_t with its bits kept:
// 0xFFFFFFFF is written as -1, and read_u32 turns it back into 0xFFFFFFFF. The yes/no marks of
// both records go this way too, as 1 or 0.
bool write_u32(FILE *file, uint32_t value)
{
    return qv_write_int32_t(file, static_cast<int32_t>(value)) == 1;
}

// Raises nothing itself, so each caller words its own error. *value is overwritten even when the
// read fails, and means something only after a true result.
bool read_u32(FILE *file, uint32_t *value)
{
    int32_t word = 0;
    const int ok = qv_try_read_int32_t(file, &word);
    *value = static_cast<uint32_t>(word);
    return ok != 0;
}

}  // namespace

// ---------------------------------------------------------------- signature record

int write_dupdoc_signature(FILE *file, const dupdoc_signature *sig)
{
    // The hash and its counters travel as a pair: with just one of them present the mark is 0 and
    // neither is written. The units are not part of the record, so a signature read back has none
    // and its XML body carries no words.
    const bool with_hash = sig->sim_hash != nullptr && sig->sim_hash_counters != nullptr;
    // This order is the format: name, atom count, atoms, sizes, weights, mark.
    // read_dupdoc_signature reads in the same order, and the record has no version of its own, so
    // the two must change together.
    bool ok = write_d_string(file, sig->name) && write_u32(file, sig->nb_atoms) && write_dl_tab(file, sig->atoms) &&
              write_dl_tab(file, sig->sizes) && write_df_tab(file, sig->weights) && write_u32(file, with_hash);
    if (ok && with_hash)
        ok = write_d_bits(file, sig->sim_hash) && write_df_tab(file, sig->sim_hash_counters);
    return ok;
}

// The reads form one chain on ok: after the first failure nothing more is read, and the
// part-filled signature is released in one place at the end. On success it belongs to the caller.
dupdoc_signature *read_dupdoc_signature(FILE *file)
{
    // Zeroed memory matters here: after an early failure the release below must find null in the
    // fields not yet read.
    auto *sig = static_cast<dupdoc_signature *>(qv_alloc0(sizeof(dupdoc_signature)));
    if (sig == nullptr)
        return nullptr;
    uint32_t with_hash = 0;
    bool ok = (sig->name = read_d_string(file)) != nullptr;
    if (ok && !read_u32(file, &sig->nb_atoms)) {
        QV_RAISE(QV_ERR_ERROR, kCorruptSignature, "the stream ends inside the atom count");
        ok = false;
    }
    ok = ok && (sig->atoms = read_dl_tab(file)) != nullptr && (sig->sizes = read_dl_tab(file)) != nullptr &&
         (sig->weights = read_df_tab(file)) != nullptr;
    // Later loops run up to nb_atoms over all three tables, so the count must fit the smallest: 5
    // atoms with 5 sizes but only 4 weights are refused. Tables with more entries than atoms pass.
    if (ok && (sig->nb_atoms > sig->atoms->size || sig->nb_atoms > sig->sizes->size ||
               sig->nb_atoms > sig->weights->size)) {
        QV_RAISE(QV_ERR_ERROR, kCorruptSignature, "more atoms than its tables hold");
        ok = false;
    }
    if (ok && !read_u32(file, &with_hash)) {
        QV_RAISE(QV_ERR_ERROR, kCorruptSignature, "the stream ends before the sim-hash mark");
        ok = false;
    }
    // Mark 1 brings the hash and its counters, and 0 leaves both null. Another value is refused,
    // since nothing would tell what follows it in the stream.
    if (ok && with_hash == 1) {
        ok = (sig->sim_hash = read_d_bits(file)) != nullptr &&
             (sig->sim_hash_counters = read_df_tab(file)) != nullptr;
        if (ok && sig->sim_hash_counters->size < DUPDOC_SIM_HASH_BITS) {
            QV_RAISE(QV_ERR_ERROR, kCorruptSignature, "fewer than 64 sim-hash counters");
            ok = false;
        }
        // The bit reader adds a byte of its own; keep the stored count so a rewrite is equal.
        if (ok && sig->sim_hash->byte_count > 0)
            sig->sim_hash->byte_count--;
    } else if (ok && with_hash != 0) {
        QV_RAISE(QV_ERR_ERROR, kCorruptSignature, "unknown sim-hash mark");
        ok = false;
    }
    if (!ok) {
        rm_dupdoc_signature(sig);
        return nullptr;
    }
    return sig;
}

void print_dupdoc_signature(const dupdoc_signature *sig, FILE *file)
{
    fprintf(file, "Signature for document: %s\n\n", get_buff_d_string(sig->name));
    fprintf(file, "Atom        Size    Weight\n");
    fprintf(file, "--------    ----    ------\n");
    uint32_t raw = 0;
    float weighed = 0;
    for (uint32_t i = 0; i < sig->nb_atoms; i++) {
        uint32_t atom = 0, size = 0;
        float weight = 0;
        get_atom_dupdoc_signature(sig, i, &atom, &size, &weight);
        fprintf(file, "%08X    %4u    %6.4f\n", atom, size, static_cast<double>(weight));
        // Sizes 10 and 4 with weights 0.5 and 1 give 14 raw and 5 + 4 = 9 weighed. raw is a 32-bit
        // sum and wraps beyond that.
        raw += size;
        weighed += static_cast<float>(size) * weight;
    }
    fprintf(file, "\nNumber of atoms: %u\n", sig->nb_atoms);
    fprintf(file, "Total size: %u raw, %.4f weighed\n", raw, static_cast<double>(weighed));
}

// ---------------------------------------------------------------- XML fragment

char *dupdoc_sig_to_xml(d_string *out, const dupdoc_signature *sig, const char *link, const char *id,
                        d_string *scratch)
{
    // out is rebuilt from nothing, and the pointer returned at the end is its own buffer, so it
    // lasts only while out lives and stays unchanged. scratch loses its contents to the base64
    // text.
    clear_d_string(out);
    // Names, units and links are outside text: escaped so the fragment stays well formed.
    bool ok = strcpy_d_string(out, "<doc>\n<id>") && append_sgml_escaping(id != nullptr ? id : "", -1, 0, out) &&
              strcat_d_string(out, "</id>\n<body>\n");
    if (sig->units != nullptr)
        for (uint32_t i = 0; ok && i < sig->nb_units; i++)
            ok = append_sgml_escaping(get_at_d_strings(nullptr, sig->units, i), -1, 0, out) &&
                 fast_strcat_d_string(out, " ");
    // The final 0 is the byte-order mark, and the hex length of the base64 text follows it without
    // a space: a text of 16 characters starts as "010 ".
    ok = ok && fast_strcat_d_string(out, "\n</body>\n<sortedbody>\n0");
    if (ok) {
        // Little-endian words whatever the host, as the "0" mark says.
        std::string words(4 * static_cast<size_t>(sig->nb_atoms), '\0');
        for (uint32_t i = 0; i < sig->nb_atoms; i++)
            qv_encode_le(reinterpret_cast<unsigned char *>(&words[4 * i]),
                         static_cast<uint32_t>(get_at_dl_tab(sig->atoms, i)), 4);
        ok = qv_base64_encode(words.data(), words.size(), scratch) != nullptr &&
             append_sprintf_d_string(out, "%lx %s ", static_cast<unsigned long>(last_c_d_string(scratch)),
                                     get_buff_d_string(scratch)) > 0;
    }
    // One hex size per atom, in atom order. The space after each, the last included, is the end
    // that parse_dupdoc_atom_sizes requires of a number. Weights are not carried in the fragment.
    for (uint32_t i = 0; ok && i < sig->nb_atoms; i++)
        ok = append_sprintf_d_string(out, "%x ", static_cast<uint32_t>(get_at_dl_tab(sig->sizes, i))) > 0;
    ok = ok && fast_strcat_d_string(out, "\n</sortedbody>\n<link>") &&
         append_sgml_escaping(link != nullptr ? link : "", -1, 0, out) &&
         fast_strcat_d_string(out, "</link>\n</doc>\n");
    return ok ? get_buff_d_string(out) : nullptr;
}

// Replaces the atoms with the words in bytes. Each gets weight 1 and size 0, because the sizes
// come separately: parse_dupdoc_atom_sizes has to run after this, as it counts by nb_atoms.
int set_dupdoc_atoms_from_d_string(const d_string *bytes, dupdoc_signature *sig, int swap)
{
    const auto *data = reinterpret_cast<const unsigned char *>(get_buff_d_string(bytes));
    // Whole words only: 10 bytes give 2 atoms and the last 2 bytes are ignored.
    const auto n = static_cast<uint32_t>(last_c_d_string(bytes) / 4);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t word = static_cast<uint32_t>(qv_decode_le(data + 4 * i, 4));
        // Bytes 01 00 00 00 decode to 1, and with swap to 0x01000000, for words stored big-endian.
        if (swap)
            word = __builtin_bswap32(word);
        if (set_at_dl_tab(sig->atoms, i, static_cast<int32_t>(word)) == nullptr ||
            set_at_df_tab(sig->weights, i, 1.0f) == nullptr || set_at_dl_tab(sig->sizes, i, 0) == nullptr)
            return 0;
    }
    // Set last, so a failed store above leaves the old count, though some table entries may
    // already be overwritten.
    sig->nb_atoms = n;
    return 1;
}

// Reads up to nb_atoms lower-case hex numbers and returns how many bytes of text were used. For
// two atoms "1a 5 " gives sizes 26 and 5 and returns 5; "1a 5" lacks the end of its second number,
// so the sizes are 26 and 0 and the result is 3.
uint32_t parse_dupdoc_atom_sizes(const char *text, dupdoc_signature *sig)
{
    const char *p = text;
    for (uint32_t i = 0; i < sig->nb_atoms; i++) {
        uint32_t size = 0;
        const char *start = p;
        for (;; p++) {
            if (*p >= '0' && *p <= '9')
                size = size * 16 + static_cast<uint32_t>(*p - '0');
            else if (*p >= 'a' && *p <= 'f')
                size = size * 16 + static_cast<uint32_t>(*p - 'a' + 10);
            else
                break;
        }
        // A number needs its digits and an end; short text leaves the rest weightless.
        if (p == start || (*p != ' ' && *p != '\n')) {
            // The number at start is dropped along with those after it, and the result points back
            // to its first byte. Without this loop older sizes would survive in the table.
            for (uint32_t k = i; k < sig->nb_atoms; k++)
                set_at_dl_tab(sig->sizes, k, 0);
            return static_cast<uint32_t>(start - text);
        }
        set_at_dl_tab(sig->sizes, i, static_cast<int32_t>(size));
        while (*p == ' ' || *p == '\n')
            p++;
    }
    return static_cast<uint32_t>(p - text);
}

// ---------------------------------------------------------------- store file

int write_dupdoc(FILE *file, const dupdoc *store)
{
    if (store->tokenizer == nullptr)
        return 0;   // a store without its tokenizer could not be read back
    // The file header is written here, so read_dupdoc expects it too. The count precedes the
    // signatures because the reader has no other sign of where they end.
    bool ok = write_file_type(file, DUPDOC_VERSION, DUPDOC_FILE_TYPE) && write_u32(file, store->nb_signatures);
    for (uint32_t i = 0; ok && i < store->nb_signatures; i++)
        ok = write_dupdoc_signature(file, get_signature_dupdoc(store, i));
    ok = ok && write_tokenizer_o(store->tokenizer, file) && write_u32(file, store->dictionary != nullptr);
    if (ok && store->dictionary != nullptr)
        ok = write_dictionary_dupdoc(file, store->dictionary);
    return ok && write_u32(file, store->min_words) && write_u32(file, store->ngram_size) &&
           write_u32(file, store->sim_hash);
}

// Takes the stream from its file header on. Until the store exists errors return at once; after
// that they clear ok, the remaining reads are skipped, and the store is released whole at the end.
dupdoc *read_dupdoc(FILE *file)
{
    int32_t version = 0;
    if (read_file_type(file, &version) != DUPDOC_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "not a valid dupdoc stream\n");
        return nullptr;
    }
    if (version != DUPDOC_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "unknown dupdoc version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    uint32_t count = 0;
    if (!read_u32(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt dupdoc store: the stream ends inside the signature count");
        return nullptr;
    }
    // Each signature takes at least 24 bytes: refuse counts the stream cannot hold.
    if (!qv_check_remaining_bytes(file, uint64_t{count} * 24, "dupdoc store"))
        return nullptr;
    dupdoc *store = init_dupdoc();
    if (store == nullptr)
        return nullptr;
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; i++) {
        // A signature passes to the store only when adding it succeeds. On failure it is still
        // held here and is released here, while those added earlier go with the store.
        dupdoc_signature *sig = read_dupdoc_signature(file);
        ok = sig != nullptr && add_signature_to_dupdoc(store, sig);
        if (!ok)
            rm_dupdoc_signature(sig);
    }
    uint32_t with_dictionary = 0;
    ok = ok && (store->tokenizer = read_tokenizer_o(file)) != nullptr;
    // The store holds a counted reference to its tokenizer. The dictionary needs no such step,
    // since read_dictionary_dupdoc already takes the reference.
    if (ok)
        add_count_tokenizer_o(store->tokenizer);
    if (ok && !read_u32(file, &with_dictionary)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt dupdoc store: the stream ends before the dictionary mark");
        ok = false;
    }
    if (ok && with_dictionary == 1)
        ok = (store->dictionary = read_dictionary_dupdoc(file)) != nullptr;
    else if (ok && with_dictionary != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt dupdoc store: unknown dictionary mark");
        ok = false;
    }
    if (ok && !(read_u32(file, &store->min_words) && read_u32(file, &store->ngram_size) &&
                read_u32(file, &store->sim_hash))) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt dupdoc store: the stream ends inside the settings");
        ok = false;
    }
    if (!ok) {
        rm_dupdoc(store, store->owner);
        return nullptr;
    }
    return store;
}

dupdoc *load_dupdoc(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: unable to open file\n", path);
        return nullptr;
    }
    int32_t version = 0;
    dupdoc *store = nullptr;
    // The type is checked here first so that the error can name the path. That consumes the
    // header, which read_dupdoc reads again itself, hence the seek back to the start. If the seek
    // fails the result is null with no error raised here.
    if (read_file_type(file, &version) != DUPDOC_FILE_TYPE)
        QV_RAISE(QV_ERR_ERROR, "%s: not a valid dupdoc file\n", path);
    else if (fseek(file, 0, SEEK_SET) == 0)
        store = read_dupdoc(file);
    p_fclose(file);
    return store;
}
