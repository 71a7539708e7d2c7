// j_dic_build: compiles the Japanese tokenizer file (an spjmdic tokenizer, loaded by
// load_u_tokenizer_o) from text sources: a word list with parts of speech and conjugation
// classes, a forms file, a character map, an EUC table file, four classifier word lists and
// a Latin tokenizer. A fixed chain of text passes, each writing a named file in the work
// directory; intermediate text is EUC-JP (two bytes per character) until the automaton and
// the info strings are made. Every step reports failure through the error core (source
// "qvcjk/japanese/j_utkzo") and gives 0; nothing here ends the process.
#pragma once

#include <cstdint>

// Names of the intermediate files, relative to the work directory, in order of creation.
constexpr const char *J_DIC_ADDVERB = "/uniq_addverb_out.txt";
constexpr const char *J_DIC_MKCONJNV = "/mkconjnv_out.txt";
constexpr const char *J_DIC_JPDIC = "/jpdic_out.txt";
constexpr const char *J_DIC_UNIQ_JPDIC = "/uniq_jpdic_out.txt";
constexpr const char *J_DIC_CLUSTER_JPDIC = "/cluster_jpdic_out.txt";
constexpr const char *J_DIC_UNIQ_ENTRY = "/uniq_entry_jpdic_out.txt";
constexpr const char *J_DIC_AWK = "/awk_out.txt";
constexpr const char *J_DIC_INFOTYPE = "/uniq_infotype_out.txt";
constexpr const char *J_DIC_LINE_NUM = "/line_num_out.txt";
constexpr const char *J_DIC_INF_NUM = "/inf_num_out.txt";
constexpr const char *J_DIC_INF_NUM_UNI = "/jpdic01.uni";
constexpr const char *J_DIC_FSO = "/jpdic01.fso";
constexpr const char *J_DIC_DIR_FSO = "/jpdic02.fso";
constexpr const char *J_DIC_INFOTYPE_UNI = "/infotype.uni";
constexpr const char *J_DIC_JMD = "/jmd05.jmd";
constexpr const char *J_DIC_MKCONJNV_SRT = "/mkconjnv.srt";
constexpr const char *J_DIC_NORM_PRESORT = "/normalization_presort.txt";
constexpr const char *J_DIC_NORM_EUC = "/normalization.euc";
constexpr const char *J_DIC_FREQ_CL = "/freq.cl";
constexpr const char *J_DIC_COMPOUND_CL = "/compound.cl";
constexpr const char *J_DIC_FILTER_CL = "/filter.cl";
constexpr const char *J_DIC_NORMALIZATION_CL = "/normalization.cl";

constexpr int32_t J_DIC_CLASSIFIER_FILE_TAG = 20398493;   // after 106 in each .cl file
constexpr uint32_t J_DIC_HASH_BUCKETS = 1000000;          // buckets of the duplicate passes
constexpr uint32_t J_DIC_GROUPS_ROOM = 500000;            // groups the regrouping starts with

// The whole build. work_dir keeps every intermediate file; null or empty builds in a private
// temporary directory that is removed afterwards (also on failure). suru non-zero keeps a
// noun as the base form of its する forms and gives VSN stems the analysis "2;VSN|BS". A null
// latin_tokenizer leaves the dictionary without one. Every input is checked before the first
// pass. 1, or 0 after an error (a missing or malformed input, a write failure); the output
// file is then not written.
int build_japanese_utkzo(const char *output, const char *word_list, const char *forms, const char *chmap_file,
                         const char *euc_file, const char *freq_list, const char *compound_list,
                         const char *filter_list, const char *normalization_list, const char *latin_tokenizer,
                         const char *work_dir, int suru);

// The passes; each 1, or 0 after an error. Outputs are (re)created without following a link.
// Step 1: the well-formed word-list lines, each distinct one once.
int addverb_japanese_utkzo(const char *output, const char *input);
// Step 3: the dictionary lines of the forms file of the conjugation step.
int jpdic_japanese_utkzo(const char *output, const char *input, int suru);
int uniq_jpdic_japanese_utkzo(const char *output, const char *input);
int cluster_jpdic_japanese_utkzo(const char *output, const char *input);
int uniq_entry_jpdic_japanese_utkzo(const char *output, const char *input);
int awk_japanese_utkzo(const char *output, const char *input);
int uniq_infotype_japanese_utkzo(const char *output, const char *input);
int line_num_japanese_utkzo(const char *output, const char *input);
// The surface and info number of every entry of work_dir's grouped entries whose analyses
// are among the numbered info strings.
int inf_num_japanese_utkzo(const char *output, const char *numbered, const char *work_dir);
int make_base_fso_japanese_utkzo(const char *work_dir, const char *chmap_file);
int build_jmd_japanese_utkzo(const char *work_dir, const char *chmap_file, const char *euc_file);
int sort_mkconjnv_japanese_utkzo(const char *work_dir);
int makenormalization_japanese_utkzo(const char *work_dir);
int make_comp_fil_nor_japanese_utkzo(const char *output, const char *freq_list, const char *compound_list,
                                     const char *filter_list, const char *normalization_list,
                                     const char *latin_tokenizer, const char *work_dir);
