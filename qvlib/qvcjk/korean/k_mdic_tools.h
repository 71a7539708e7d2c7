// k_mdic_tools: offline tools beside the Korean dictionary builder. The segment counter
// counts, over a corpus, how many tokens hold each dictionary segment and writes the
// frequency list add_freq_k_u_tokenizer_o (k_mdic_build.h) reads; the wrapper turns a Korean
// dictionary tokenizer file into a byte tokenizer file of the Chinese kind; the
// conjugation-part reader checks its configuration (nothing uses the table).
#pragma once

#include <cstdint>
#include <cstdio>

struct chmap;
struct d_ustring;
struct dl_tab;
struct lset;
struct u_tokenizer_o;
struct utoken;

constexpr uint32_t K_FREQ_KEY_UNITS = 20;        // a segment's first units form its key
constexpr uint32_t K_FREQ_TOKEN_ROOM = 1000;     // first room of one token's key set
constexpr uint32_t K_FREQ_CORPUS_ROOM = 1000000; // first room of the corpus's key set
inline constexpr char K_FREQ_FILE_NAME[] = "freq.txt";

// Counts of one corpus. Scratch is reused from token to token; one thread at a time.
struct k_freq_counter {
    u_tokenizer_o *tokenizer;   // a Korean dictionary tokenizer, borrowed
    const chmap *map;           // converts the corpus bytes, borrowed; null for UTF-8
    int32_t encoding;           // the corpus encoding (85 UTF-8)
    lset *keys;                 // every key counted, ids in order of first sight
    dl_tab *counts;             // per key id, the tokens that held it
    lset *token_keys;           // the keys of the current token, emptied per token
    utoken *token;              // the tokenizer's token
    d_ustring *text;            // the current line in UCS-2
    d_ustring *labels;          // analysis scratch: label text
    dl_tab *positions;          // analysis scratch: segment starts per analysis
    dl_tab *key;                // one key's units and its end value
};

// ---------------------------------------------------------------- segment counter
// A new counter over tokenizer (not held: it must outlive the counter) whose corpus key set
// starts with room ids; null when memory ran out.
k_freq_counter *init_k_freq_counter(u_tokenizer_o *tokenizer, const chmap *map, int32_t encoding, uint32_t room);
void rm_k_freq_counter(k_freq_counter *counter);   // null passes
// Every line of the bytes (ended by LF or by their end, so encodings whose LF is one byte)
// converted and tokenised; of each token, each segment of each analysis gives its first 20
// units as a key, counted once per token. A line that does not convert is skipped. 1, or 0
// when memory ran out.
int count_text_k_freq_counter(k_freq_counter *counter, const char *bytes, uint64_t length);
// The same over the stream's lines, up to its end. 1, or 0 when memory ran out.
int count_file_k_freq_counter(k_freq_counter *counter, FILE *file);
uint32_t nb_keys_k_freq_counter(const k_freq_counter *counter);   // distinct keys counted
// The token count of key (units ended by 0), 0 when it was never counted.
int32_t count_of_k_freq_counter(const k_freq_counter *counter, const uint16_t *key);
// The frequency list: per key id in order, the decimal count, ',', the key's units, ',' and
// LF, all UTF-16 high byte first, no byte-order mark. 1, or 0 on a write error.
int write_k_freq_counter(FILE *file, const k_freq_counter *counter);

// Counts the corpus files listed in list_path (bytes, one path a line, CR and LF dropped,
// empty lines skipped) with tokenizer, map and encoding, and when at least one key was
// counted writes work_dir/freq.txt (opened without following a link; work_dir required:
// nothing goes to the current directory). Each tenth listed file, from the first, writes
// its ordinal ("%d\n") on console when not null; a file that cannot be opened is skipped
// after the warning "Unable to open [%s]\n" (code 1). 1, or 0 after "Unable to open %s.\n"
// (the list), "No work directory for freq.txt\n", "Unable to open %s.\n" (freq.txt),
// "%s: write error\n" (a partial regular freq.txt removed) or when memory ran out.
int build_k_mdic_freq(const char *list_path, const chmap *map, u_tokenizer_o *tokenizer, int32_t encoding,
                      const char *work_dir, FILE *console);

// ---------------------------------------------------------------- Chinese-kind wrapper
// The Korean dictionary tokenizer file at utkzo_path as a tokenizer file of kind 544590807
// over UTF-8 text, with the character map loaded from chmap_path
// (wrap_u_tokenizer_file_chinese_tkzo). 1, or 0 after the map loader's error or the
// wrapper's ("Can't open tkzo to write\n").
int build_korean_tkzo_from_utkzo(const char *tkzo_path, const char *utkzo_path, const char *chmap_path);

// ---------------------------------------------------------------- conjugation parts
// Reads the Korean code table (read_ksc_tab) at code_table_path, then the configuration at
// config_path line by line: a line "VERB_PARTICLE=<path>[,...]" names a conjugation-part
// table. Such tables have no defined format, so only an empty one is accepted; any other
// raises "infinite loop!\n". 1, or 0 after "Unable to open %s." (the code table, the
// configuration or a named table), the code table reader's error or "infinite loop!\n".
int build_conj_parts(const char *config_path, const char *code_table_path);
