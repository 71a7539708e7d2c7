// qvcharlang: character sets and language identification. Start with
// chlangid/chlangid_identify.h (a document's encoding and language through a model). The
// modules, one concern each:
//   stat_language_id/stat_language_id.h  the byte-pair language identifier: per-language score tables named by a configuration
//   chlangid/unicode_script.h  script categories of UCS-2 code points, simplified/traditional Chinese, UTF-8 script identification
//   chlangid/chlangid.h      the identification model: identifier, tokenizers, character map, CJK information, byte tables
//   chlangid/chlangid_serialized.h  the model's memory images: in memory, in a file, in shared memory
//   chlangid/chlangid_context.h  the identification context (options), result (answers, reasons, segments) and engine
//   chlangid/chlangid_naming.h  declared charsets, the names answers take, the list of what is supported
//   chlangid/chlangid_text_stats.h  the byte counts that tell single-byte European text from other bytes; the Thai test
//   chlangid/chlangid_identify.h  encoding and language of a document into a result; the quoted charset; the ranking
//   chlangid/chlangid_two_string.h  the same into two strings, UTF-16 recognised by its zero bytes
//   chlangid/chlangid_earlier.h  the three earlier identification generations
//   chlangid/chlangid_diagnostics.h  word counts per language of a file; white-space squeezing
//   charset_ids.h            CJK encoding codes to the charset ids of the linguistic settings, and their labels
//   uni_alph.h               which code points of the first six blocks are letters; four-digit hexadecimal forms
//   eurochar_tab.h           byte letter tables of a single-byte set, from its mapping to Unicode, written as class lines
//   class_line.h             the class line of a class file: which bytes are word bytes, and their code points
//   word_lists.h             word lists cut out of a corpus, with their log, ASCII marks, byte histogram, code-point form
//   byte_pair_stats.h        byte-pair statistics of a corpus, double-byte pairs apart
//   english_marks.h          marks the words of a word list that an English dictionary knows
//   jp_word_histo.h          counts of listed Japanese words at even offsets of a corpus
//   tool_files.h             how the tools open inputs (regular files only) and outputs (in the caller's directory, no links)
#pragma once
