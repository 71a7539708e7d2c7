// A generated identification corpus with the answer expected for every document, and the
// model it is identified with: word lists of the Debian dictionaries (wamerican, wngerman,
// wfrench, wspanish, witalian) in ISO-8859-1 and UTF-8, small lists of our own for the
// Cyrillic, Greek, Hebrew, Arabic and Thai scripts in their single-byte encodings and in
// UTF-8, character-class tokenizers and the CJK tables enumerated through glibc iconv.
// Shared by the corpus test and the benchmark; no test framework here, so both can use it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcl/chmap.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/language_id_words.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/japanese_encoding/tests/cjk_table_files.h"

namespace chlangid_corpus {

// ---------------------------------------------------------------- bytes and conversions

// text (UTF-8) in an iconv encoding; empty when iconv refuses any of it.
inline std::string encode(const std::string &utf8, const char *encoding)
{
    bool ok = false;
    std::string out = jp_test::iconv_convert(utf8, "UTF-8", encoding, &ok);
    return ok ? out : std::string();
}

inline void write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

// UTF-16 bytes of a UTF-8 text, without a byte-order mark.
inline std::string utf16_of(const std::string &utf8, bool big_endian)
{
    return encode(utf8, big_endian ? "UTF-16BE" : "UTF-16LE");
}

// ---------------------------------------------------------------- word lists

// The words of a Debian list that a text of ours may use: lower-case letters only (ASCII, or
// when latin is set the ISO-8859-1 letters à-ÿ too, never two of those in a row so that the
// ISO-8859-1 form holds no byte pair that reads as UTF-8), 3 to 14 letters, every step-th.
inline std::vector<std::string> dictionary_words(const char *list, bool latin, size_t step)
{
    std::vector<std::string> words;
    std::ifstream in(std::string("/usr/share/dict/") + list);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        size_t letters = 0;
        bool ok = true, previous_high = false;
        for (size_t i = 0; i < line.size() && ok; i++) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c >= 'a' && c <= 'z') {
                previous_high = false;
            } else if (latin && c == 0xC3 && i + 1 < line.size() &&
                       static_cast<unsigned char>(line[i + 1]) >= 0xA0 &&
                       static_cast<unsigned char>(line[i + 1]) <= 0xBF && !previous_high) {
                previous_high = true;   // à-ÿ (U+00E0-U+00FF)
                i++;
            } else {
                ok = false;
            }
            letters++;
        }
        if (!ok || letters < 3 || letters > 14)
            continue;
        if (n++ % step == 0)
            words.push_back(line);
    }
    return words;
}

// ISO-8859-1 bytes of a word of dictionary_words (only U+00E0-U+00FF beyond ASCII), without
// an iconv descriptor per word.
inline std::string latin1_of(const std::string &utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); i++)
        if (static_cast<unsigned char>(utf8[i]) == 0xC3 && i + 1 < utf8.size())
            out += static_cast<char>(static_cast<unsigned char>(utf8[++i]) + 0x40);
        else
            out += utf8[i];
    return out;
}

// A language of the model in its own script: its name and number, the UTF-8 number, the
// single-byte forms (iconv encoding and language number) and its words (UTF-8).
struct script_language {
    const char *name;
    int32_t utf8_number;
    std::vector<std::pair<const char *, int32_t>> forms;
    std::vector<std::string> words;
};

// Common words of our own for the languages no Debian list covers. The lists share no word,
// so a text of one never counts for another.
inline const std::vector<script_language> &script_languages()
{
    static const std::vector<script_language> languages = {
        {"RUSSIAN", 165, {{"CP1251", 15}, {"ISO-8859-5", 141}, {"KOI8-R", 142}},
         {"это", "был", "который", "только", "сказал", "когда", "очень", "тоже", "потому", "сейчас", "человек",
          "время", "жизнь", "говорить", "город", "работа", "москва", "хорошо", "спасибо", "сегодня", "здесь",
          "нужно", "можно", "теперь", "всегда", "никогда", "почему", "первый", "большой", "новый", "русский",
          "язык", "страна", "вопрос", "ответ", "дом", "улица", "книга", "друг", "слово", "день", "ночь", "утро",
          "лето", "зима", "осень", "деньги", "школа", "письмо", "машина", "быстро", "медленно", "красивый",
          "мысль", "окно", "стол", "вода", "молоко", "чай", "мы", "вы", "они", "была", "были", "этот"}},
        {"UKRAINIAN", 282, {{"CP1251", 132}, {"KOI8-U", 131}, {"ISO-8859-5", 147}},
         {"це", "був", "який", "тільки", "сказав", "коли", "дуже", "також", "тому", "зараз", "людина", "час",
          "життя", "говорити", "місто", "київ", "добре", "дякую", "сьогодні", "вчора", "тут", "треба", "можна",
          "тепер", "завжди", "ніколи", "чому", "перший", "великий", "українська", "мова", "країна", "питання",
          "відповідь", "вулиця", "книжка", "ніч", "ранок", "вечір", "літо", "осінь", "гроші", "дитина",
          "вчитель", "лист", "швидко", "повільно", "гарний", "сильний", "думка", "вікно", "стіл", "хліб", "їжа",
          "їхати", "її", "ґанок", "ми", "ви", "вони", "була", "були", "цей"}},
        {"BULGARIAN", 190, {{"CP1251", 40}},
         {"това", "беше", "само", "каза", "когато", "много", "също", "защото", "сега", "човек", "живот",
          "говоря", "град", "софия", "благодаря", "днес", "утре", "тук", "трябва", "може", "винаги", "никога",
          "защо", "първи", "голям", "нов", "български", "език", "държава", "въпрос", "отговор", "къща",
          "приятел", "дума", "нощ", "сутрин", "лято", "пролет", "есен", "пари", "дете", "училище", "учител",
          "писмо", "кола", "бързо", "бавно", "красив", "силен", "мисъл", "прозорец", "маса", "хляб", "мляко",
          "чаша", "ние", "вие", "те", "бяхме", "бяха", "този"}},
        {"GREEK", 171, {{"CP1253", 21}},
         {"και", "είναι", "που", "στην", "για", "από", "δεν", "θα", "της", "των", "ένα", "μια", "αυτό",
          "όταν", "πολύ", "σήμερα", "αύριο", "χθες", "καλημέρα", "ευχαριστώ", "σπίτι", "νερό", "ψωμί",
          "δρόμος", "πόλη", "χώρα", "γλώσσα", "ελληνικά", "άνθρωπος", "χρόνος", "ζωή", "δουλειά", "φίλος",
          "βιβλίο", "σχολείο", "δάσκαλος", "θάλασσα", "ήλιος", "ουρανός", "καλός", "μεγάλος", "μικρός",
          "νέος", "παλιός", "τώρα", "πάντα", "ποτέ", "γιατί", "ερώτηση", "απάντηση", "εμείς", "εσείς"}},
        {"HEBREW", 172, {{"CP1255", 22}},
         {"של", "את", "על", "הוא", "היא", "זה", "לא", "כי", "עם", "גם", "אני", "אתה", "מה", "יש", "אין",
          "היום", "מחר", "אתמול", "בית", "מים", "לחם", "רחוב", "עיר", "ארץ", "שפה", "עברית", "אדם", "זמן",
          "חיים", "עבודה", "חבר", "ספר", "מורה", "ים", "שמש", "שמים", "טוב", "גדול", "קטן", "חדש", "ישן",
          "עכשיו", "תמיד", "למה", "שאלה", "תשובה", "תודה", "שלום", "ירושלים", "אנחנו", "הם"}},
        {"ARABIC", 178, {{"CP1256", 28}},
         {"في", "من", "على", "إلى", "هذا", "هذه", "التي", "الذي", "كان", "كانت", "مع", "عن", "لا", "ما",
          "هو", "هي", "اليوم", "غدا", "أمس", "بيت", "ماء", "خبز", "شارع", "مدينة", "بلد", "لغة", "العربية",
          "إنسان", "وقت", "حياة", "عمل", "صديق", "كتاب", "مدرسة", "معلم", "بحر", "شمس", "سماء", "جميل",
          "كبير", "صغير", "جديد", "قديم", "الآن", "دائما", "أبدا", "لماذا", "سؤال", "جواب", "شكرا", "سلام",
          "قلب", "كلمة", "قال", "نحن"}},
        {"THAI", 273, {{"TIS-620", 123}},
         {"ผม", "คุณ", "เขา", "ที่", "ใน", "ของ", "เป็น", "ได้", "จะ",
          "ไป", "วันนี้", "พรุ่งนี้", "เมื่อวาน", "บ้าน", "น้ำ", "ข้าว", "ถนน", "เมือง", "ประเทศ",
          "ภาษา", "ไทย", "คน", "ชีวิต", "งาน", "เพื่อน", "หนังสือ", "โรงเรียน", "ครู", "ทะเล",
          "ท้องฟ้า", "ใหญ่", "เล็ก", "เก่า", "ตอนนี้", "ทำไม", "คำถาม", "คำตอบ",
          "ขอบคุณ", "สวัสดี", "กรุงเทพ"}},
    };
    return languages;
}

// A language of a Debian list: name, number (ISO-8859-1 form; N + 150 the UTF-8 form), list.
struct dictionary_language {
    const char *name;
    int32_t number;
    const char *list;
    bool latin;   // the list has letters beyond ASCII
};

inline const std::vector<dictionary_language> &dictionary_languages()
{
    static const std::vector<dictionary_language> languages = {
        {"ENGLISH", 2, "american-english", false}, {"FRENCH", 3, "french", true}, {"SPANISH", 4, "spanish", true},
        {"GERMAN", 5, "ngerman", true},             {"ITALIAN", 12, "italian", true},
    };
    return languages;
}

// Every word list of the model: one (language number, words as that form's bytes) per form.
struct model_lists {
    std::vector<std::pair<int32_t, std::vector<std::string>>> forms;
    std::map<std::string, std::vector<std::string>> exclusive;   // UTF-8 words only one dictionary language lists
};

// The words of each dictionary language (every step-th of its list) in both forms, and the
// script languages in theirs.
inline model_lists make_model_lists(size_t step)
{
    model_lists lists;
    std::map<std::string, std::vector<std::string>> by_language;
    std::map<std::string, int> seen;   // word -> number of dictionary languages listing it
    for (const dictionary_language &l : dictionary_languages()) {
        std::vector<std::string> words = dictionary_words(l.list, l.latin, step);
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        for (const std::string &w : words)
            seen[w]++;
        by_language[l.name] = words;
    }
    for (const dictionary_language &l : dictionary_languages()) {
        const std::vector<std::string> &words = by_language[l.name];
        std::vector<std::string> latin1;
        for (const std::string &w : words) {
            latin1.push_back(latin1_of(w));
            if (seen[w] == 1)
                lists.exclusive[l.name].push_back(w);
        }
        lists.forms.push_back({l.number, latin1});
        lists.forms.push_back({l.number + 150, words});
    }
    for (const script_language &l : script_languages()) {
        for (const auto &[encoding, number] : l.forms) {
            std::vector<std::string> bytes;
            for (const std::string &w : l.words)
                bytes.push_back(encode(w, encoding));
            lists.forms.push_back({number, bytes});
        }
        lists.forms.push_back({l.utf8_number, l.words});
    }
    return lists;
}

// ---------------------------------------------------------------- the model

// The word-list identifier over the lists (automata released again); null on failure.
inline language_id *build_corpus_identifier(const model_lists &lists)
{
    return lid_words::build_identifier(lists.forms);
}

// Class of the letters of both word tokenizers: ASCII letters and every byte from 0x80, so
// that a word of any single-byte script or of UTF-8 is one token.
constexpr const char kWordClass[] = "[a-zA-Z\x80-\xFF]";

// Writes every part file of the model but the character map into dir (an existing folder) and
// its configuration "corpus.cfg"; the configuration's path, or empty when a part failed.
inline std::string write_model_parts(const std::string &dir, const model_lists &lists)
{
    if (register_qvltk_kinds() != 1)
        return {};
    language_id *lid = build_corpus_identifier(lists);
    if (lid == nullptr)
        return {};
    const int saved = save_language_id((dir + "/words.lid").c_str(), lid);
    rm_language_id(lid, 0);
    if (saved != 1)
        return {};
    for (const char *name : {"words.tkzo", "utf8.tkzo"}) {
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(kWordClass));
        if (tk == nullptr)
            return {};
        const int ok = save_tokenizer_o((dir + "/" + name).c_str(), tk);
        rm_tokenizer_o(tk, tk->owner);
        if (ok != 1)
            return {};
    }
    mkdir((dir + "/cjk").c_str(), 0755);
    if (!cjk_files::write_table_files(dir + "/cjk"))
        return {};
    const std::string config = dir + "/corpus.cfg";
    write_file(config, "# corpus model\nEULID:" + dir + "/words.lid\nTOKENIZER:" + dir + "/words.tkzo\nUTF8_TOKENIZER:" +
                           dir + "/utf8.tkzo\nCJK:" + dir + "/cjk\n");
    return config;
}

// The model of the corpus, its parts written into dir; null when a part failed. Its character
// map is built in place: the script step decodes UTF-8 alone, and a map holding no table of
// its own kinds has no file form.
inline chlangid *load_corpus_model(const std::string &dir, const model_lists &lists)
{
    const std::string config = write_model_parts(dir, lists);
    if (config.empty())
        return nullptr;
    chlangid *model = load_config_chlangid(config.c_str());
    if (model == nullptr)
        return nullptr;
    write_file(dir + "/map.cfg", "# UTF-8 needs no table\n");
    model->map = build_chmap((dir + "/map.cfg").c_str());
    if (model->map == nullptr) {
        rm_chlangid(model, 0);
        return nullptr;
    }
    return model;
}

// ---------------------------------------------------------------- the corpus

// How a document goes to the identification.
enum class passing {
    nul_terminated,   // as a C string (the stored bytes hold no zero byte, or end at one)
    with_length,      // with its length: it holds zero bytes
};

// One document and the answers expected of it.
struct corpus_case {
    corpus_case() = default;
    corpus_case(std::string name_, std::string bytes_, std::string utf8_)
        : name(std::move(name_)), bytes(std::move(bytes_)), utf8(std::move(utf8_))
    {
    }
    std::string name;
    std::string bytes;          // the document as stored
    std::string utf8;           // its text in UTF-8, as the language peers read it; empty for none
    bool html = false;
    passing pass = passing::nul_terminated;
    // langid_chlangid: result count, language and encoding of answer 0, reason when no answer.
    int32_t count = 1;
    std::string language;
    std::string encoding;
    int32_t reason = 0;
    // find_char_and_lang_chlangid, when two_string is set: its result and the two names.
    bool two_string = false;
    int two_result = 1;
    std::string two_language;
    std::string two_encoding;
};

// What the document really is, whatever the identification is expected to say: the language
// code the language peers give ("" for none) and the encoding, as canonical_encoding names it.
struct corpus_truth {
    std::string language;
    std::string encoding;
};
inline corpus_truth truth_of(const corpus_case &c)
{
    static const std::pair<const char *, const char *> languages[] = {
        {"english", "en"}, {"french", "fr"},   {"spanish", "es"},  {"german", "de"},   {"italian", "it"},
        {"russian", "ru"}, {"ukrainian", "uk"}, {"bulgarian", "bg"}, {"greek", "el"},  {"hebrew", "he"},
        {"arabic", "ar"},  {"thai", "th"},      {"japanese", "ja"}, {"kana", "ja"},    {"chinese", "zh"},
        {"korean", "ko"},
    };
    static const std::pair<const char *, const char *> encodings[] = {
        {"utf16be", "UTF-16BE"}, {"utf16le", "UTF-16LE"}, {"-ascii", "ASCII"},   {"cp1252", "CP1252"},
        {"latin1", "ISO-8859-1"}, {"iso-8859-1", "ISO-8859-1"}, {"utf8-declared-english", "ASCII"}, {"utf8", "UTF-8"}, {"cp1251", "CP1251"},
        {"windows-1251", "CP1251"}, {"koi8r", "KOI8-R"}, {"koi8u", "KOI8-U"}, {"iso8859-5", "ISO-8859-5"},
        {"cp1253", "CP1253"},    {"cp1255", "CP1255"},    {"cp1256", "CP1256"},  {"windows-1256", "CP1256"},
        {"iso8859-6", "ISO-8859-6"}, {"tis620", "TIS-620"}, {"tis-620", "TIS-620"}, {"shift-jis", "SHIFT_JIS"},
        {"euc-jp", "EUC-JP"},    {"iso-2022-jp", "ISO-2022-JP"}, {"gb2312", "GB2312"}, {"big5-declared", "ASCII"},
        {"big5", "BIG5"},        {"euc-kr", "EUC-KR"},    {"iso-2022-kr", "ISO-2022-KR"},
    };
    corpus_truth t;
    for (const auto &[key, code] : languages)
        if (c.name.find(key) != std::string::npos) {
            t.language = code;
            break;
        }
    if (c.name.find("over-latin") != std::string::npos)
        t.language = "en";
    for (const auto &[key, name] : encodings)
        if (c.name.find(key) != std::string::npos) {
            t.encoding = name;
            break;
        }
    return t;
}

// Fourteen tokens of Latin letters that no list holds.
inline std::string unknown_latin_words() { return "qzx vvk wwq jjx kkz qqv xxj zzk vvq wwj kkx jjq qzv vxk"; }

// A text of n words drawn from words, a full stop after every eighth.
inline std::string words_text(std::mt19937 &random, const std::vector<std::string> &words, size_t n)
{
    std::string text;
    for (size_t i = 0; i < n && !words.empty(); i++) {
        text += words[random() % words.size()];
        text += (i % 8 == 7) ? ". " : " ";
    }
    return text;
}

// Words of a list with (want_accent) or without a letter beyond ASCII.
inline std::vector<std::string> words_with_accent(const std::vector<std::string> &words, bool want_accent)
{
    std::vector<std::string> out;
    for (const std::string &w : words) {
        const bool accent = std::any_of(w.begin(), w.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (accent == want_accent)
            out.push_back(w);
    }
    return out;
}

// A text of a dictionary language: n words, every third one with an accented letter.
inline std::string dictionary_text(std::mt19937 &random, const model_lists &lists, const char *language, size_t n)
{
    const std::vector<std::string> &exclusive = lists.exclusive.at(language);
    const std::vector<std::string> plain = words_with_accent(exclusive, false);
    const std::vector<std::string> accented = words_with_accent(exclusive, true);
    std::string text;
    for (size_t i = 0; i < n; i++) {
        const std::vector<std::string> &pool = (i % 3 == 2 && !accented.empty()) ? accented : plain;
        text += pool[random() % pool.size()];
        text += (i % 8 == 7) ? ". " : " ";
    }
    return text;
}

inline const script_language &script_of(const char *name)
{
    for (const script_language &l : script_languages())
        if (std::string(l.name) == name)
            return l;
    return script_languages().front();
}

// Sentences of the CJK cases (UTF-8).
inline const char *japanese_sentence(int variant)
{
    static const char *const sentences[] = {
        "これはテストです。カタカナとひらがなの文章をシフトジスで書きました。",
        "きょうはいいてんきです。わたしはがっこうへいきました。テレビとラジオをききます。",
        "あしたはともだちとえきでまちあわせをします。コーヒーとケーキをたのみました。",
    };
    return sentences[variant % 3];
}
inline const char *japanese_jis_sentence() { return "これはテストです。日本語の文章をジスで書きました。"; }
inline const char *korean_sentence() { return "한국어 문장입니다. 이것은 시험입니다."; }
inline const char *simplified_sentence()
{
    return "我们今天在这里说话，这个国家的经济发展很快。学习汉语对我们来说很有意思，"
           "电脑和网络让生活变得更方便。";
}
inline const char *traditional_sentence()
{
    return "我們今天在這裡說話，這個國家的經濟發展很快。學習漢語對我們來說很有意思，"
           "電腦和網絡讓生活變得更方便。";
}
// Katakana and hiragana only: as UTF-16 no byte is 0 and every unit's high byte is 0x30.
inline const char *kana_sentence() { return "テレビトラジオヲキキマスカコーヒートケーキヲタノミマシタソレハタノシイデス"; }

// A text of n words of a script language in one of its encodings (null: UTF-8), with the
// same text in UTF-8 beside it; words the encoding cannot hold are left out.
struct encoded_text {
    std::string bytes;
    std::string utf8;
};
inline encoded_text script_text(std::mt19937 &random, const script_language &language, const char *encoding, size_t n)
{
    std::vector<std::string> pool;
    for (const std::string &w : language.words)
        if (encoding == nullptr || !encode(w, encoding).empty())
            pool.push_back(w);
    encoded_text text;
    text.utf8 = words_text(random, pool, n);
    text.bytes = encoding == nullptr ? text.utf8 : encode(text.utf8, encoding);
    return text;
}

// The corpus: every case once per variant (variant v draws other words; variant 0 is the one
// the test reads). lists are the model's, whose exclusive words the texts of the Debian
// languages use.
inline std::vector<corpus_case> make_corpus(const model_lists &lists, int variants)
{
    std::vector<corpus_case> corpus;
    for (int v = 0; v < variants; v++) {
        std::mt19937 random(1000 + static_cast<unsigned>(v));
        const auto add = [&](corpus_case c) {
            if (variants > 1)
                c.name += "#" + std::to_string(v);
            corpus.push_back(std::move(c));
        };
        const auto expect = [](corpus_case c, const char *language, const char *encoding) {
            c.language = language;
            c.encoding = encoding;
            return c;
        };
        const auto also_two = [](corpus_case c, const char *language, const char *encoding, int result = 1) {
            c.two_string = true;
            c.two_language = language;
            c.two_encoding = encoding;
            c.two_result = result;
            return c;
        };

        // Languages of the Debian lists: the identifier finds the form; the byte test of the
        // naming tells ASCII, ISO-8859-1, CP1252 and UTF-8 apart.
        for (const dictionary_language &l : dictionary_languages()) {
            const std::string utf8 = dictionary_text(random, lists, l.name, 24);
            const std::string lower = [&] {
                std::string n = l.name;
                for (char &c : n)
                    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
                return n;
            }();
            if (!l.latin) {
                add(also_two(expect({lower + "-ascii", utf8, utf8}, l.name, "ASCII"), l.name, "ASCII"));
                // A CP1252 quote pair (0x93 0x94) around a word; an em dash in UTF-8.
                const std::string quoted = utf8 + "\u201C " + utf8.substr(0, utf8.find(' ')) + " \u201D";
                add(expect({lower + "-cp1252", encode(quoted, "CP1252"), quoted}, l.name, "CP1252"));
                const std::string dashed = utf8 + "\xE2\x80\x94 " + utf8.substr(0, utf8.find(' '));
                add(expect({lower + "-utf8-dash", dashed, dashed}, l.name, "UTF-8"));
                continue;
            }
            add(also_two(expect({lower + "-latin1", encode(utf8, "ISO-8859-1"), utf8}, l.name, "Latin1"), l.name,
                         "Latin1"));
            add(also_two(expect({lower + "-utf8", utf8, utf8}, l.name, "UTF-8"), l.name, "UTF-8"));
        }

        // Cyrillic: the single-byte forms are the identifier's; UTF-8 is the script step's.
        struct cyrillic_form {
            const char *language, *encoding, *name, *expected_encoding;
        };
        const cyrillic_form cyrillic[] = {
            {"RUSSIAN", "CP1251", "russian-cp1251", "CP1251"},       {"RUSSIAN", "KOI8-R", "russian-koi8r", "KOI8R"},
            {"RUSSIAN", "ISO-8859-5", "russian-iso8859-5", "ISO8859-5"},
            {"UKRAINIAN", "CP1251", "ukrainian-cp1251", "CP1251"},   {"UKRAINIAN", "KOI8-U", "ukrainian-koi8u", "KOI8U"},
            {"UKRAINIAN", "ISO-8859-5", "ukrainian-iso8859-5", "ISO8859-5"},
        };
        for (const cyrillic_form &f : cyrillic) {
            const encoded_text t = script_text(random, script_of(f.language), f.encoding, 24);
            add(also_two(expect({f.name, t.bytes, t.utf8}, f.language, f.expected_encoding), f.language,
                         f.expected_encoding));
        }
        for (const char *language : {"RUSSIAN", "UKRAINIAN"}) {
            const encoded_text t = script_text(random, script_of(language), nullptr, 24);
            add(also_two(expect({std::string(language) == "RUSSIAN" ? "russian-utf8" : "ukrainian-utf8", t.bytes, t.utf8},
                                language, "UTF-8"),
                         language, "UTF-8"));
        }
        {
            // The script step calls UTF-8 Bulgarian RUSSIAN and the identification believes it;
            // the two-string form asks the word identifier, which knows BULGARIAN.
            const encoded_text t = script_text(random, script_of("BULGARIAN"), nullptr, 24);
            add(also_two(expect({"bulgarian-utf8", t.bytes, t.utf8}, "RUSSIAN", "UTF-8"), "BULGARIAN", "UTF-8"));
            // BULGARIAN keeps the CJK step on; the detection finds nothing, and the naming
            // gives its single-byte form CP1251 (a byte test would take its pairs of Cyrillic
            // letters for UTF-8).
            const encoded_text b = script_text(random, script_of("BULGARIAN"), "CP1251", 24);
            add(also_two(expect({"bulgarian-cp1251", b.bytes, b.utf8}, "BULGARIAN", "CP1251"), "BULGARIAN", "CP1251"));
        }

        // Greek, Hebrew, Arabic, Thai: single-byte forms and UTF-8.
        {
            const encoded_text g = script_text(random, script_of("GREEK"), "CP1253", 24);
            add(also_two(expect({"greek-cp1253", g.bytes, g.utf8}, "GREEK", "Greek"), "GREEK", "Greek"));
            const encoded_text h = script_text(random, script_of("HEBREW"), "CP1255", 24);
            add(also_two(expect({"hebrew-cp1255", h.bytes, h.utf8}, "HEBREW", "Hebrew"), "HEBREW", "Hebrew"));
            const encoded_text a = script_text(random, script_of("ARABIC"), "CP1256", 24);
            add(also_two(expect({"arabic-cp1256", a.bytes, a.utf8}, "ARABIC", "CP1256"), "ARABIC", "CP1256"));
            // ISO-8859-6 has no list: its bytes all lie in 0xC1..0xEA, which makes it ARABIC.
            const encoded_text i = script_text(random, script_of("ARABIC"), "ISO-8859-6", 24);
            add(also_two(expect({"arabic-iso8859-6", i.bytes, i.utf8}, "ARABIC", "ISO8859-6"), "ARABIC", "ISO8859-6"));
            const encoded_text t = script_text(random, script_of("THAI"), "TIS-620", 24);
            add(also_two(expect({"thai-tis620", t.bytes, t.utf8}, "THAI", "CP874"), "THAI", "CP874"));
            // Thai words the identifier does not know: the Thai byte test decides.
            const script_language unknown_thai = {"THAI", 273, {}, {"นก", "ปลา", "ช้าง", "ควาย", "ไก่", "เป็ด", "กบ", "งู", "ลิง", "ปู", "กุ้ง", "ต้นไม้", "ดอกไม้", "ภูเขา", "จาน", "ช้อน", "ประตู"}};
            const encoded_text u = script_text(random, unknown_thai, "TIS-620", 24);
            add(also_two(expect({"thai-tis620-unknown-words", u.bytes, u.utf8}, "THAI", "CP874"), "THAI", "CP874"));
            for (const char *language : {"GREEK", "HEBREW", "ARABIC", "THAI"}) {
                const encoded_text x = script_text(random, script_of(language), nullptr, 24);
                std::string name = language;
                for (char &c : name)
                    c = static_cast<char>(c + 32);
                add(also_two(expect({name + "-utf8", x.bytes, x.utf8}, language, "UTF-8"), language, "UTF-8"));
            }
        }

        // CJK in UTF-8: the script step.
        add(also_two(expect({"japanese-utf8", japanese_sentence(v), japanese_sentence(v)}, "JAPANESE", "UTF-8"),
                     "JAPANESE", "UTF-8"));
        add(also_two(expect({"chinese-utf8-simplified", simplified_sentence(), simplified_sentence()},
                            "CHINESE (SIMPLIFIED)", "UTF-8"),
                     "CHINESE (SIMPLIFIED)", "UTF-8"));
        add(also_two(expect({"chinese-utf8-traditional", traditional_sentence(), traditional_sentence()},
                            "CHINESE (TRADITIONAL)", "UTF-8"),
                     "CHINESE (TRADITIONAL)", "UTF-8"));
        add(also_two(expect({"korean-utf8", korean_sentence(), korean_sentence()}, "KOREAN", "UTF-8"), "KOREAN",
                     "UTF-8"));
        // CJK multi-byte forms: the CJK detection.
        struct cjk_form {
            const char *name;
            std::string utf8;
            const char *encoding, *language, *expected_encoding;
        };
        const cjk_form cjk[] = {
            {"japanese-shift-jis", japanese_sentence(v), "SHIFT_JIS", "JAPANESE", "SJS"},
            {"japanese-euc-jp", japanese_sentence(v), "EUC-JP", "JAPANESE", "EUC-JP"},
            {"japanese-iso-2022-jp", japanese_jis_sentence(), "ISO-2022-JP", "JAPANESE", "JIS"},
            // Every GB2312 code of the text is a Big5 code as well, so no pair tells the two
            // apart and the encoding stays undetermined; the UTF-16 reading then takes the
            // pairs B0xx-D5xx for Hangul syllables.
            {"chinese-gb2312", simplified_sentence(), "EUC-CN", "KOREAN", "Unicode"},
            {"chinese-big5", traditional_sentence(), "BIG5", "CHINESE", "BIG5"},
            {"korean-euc-kr", korean_sentence(), "EUC-KR", "KOREAN", "EUC-KR"},
            {"korean-iso-2022-kr", korean_sentence(), "ISO-2022-KR", "KOREAN", "KSC"},
        };
        for (const cjk_form &f : cjk)
            add(expect({f.name, encode(f.utf8, f.encoding), f.utf8}, f.language, f.expected_encoding));

        // HTML pages: a declared CJK, Thai, Turkish or Arabic charset is believed; a declared
        // UTF-8 is the reported encoding; any other declaration is not read.
        const std::string head = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
        const std::string body = "\"></head><body><p>";
        const std::string tail = "</p></body></html>";
        const std::string english = dictionary_text(random, lists, "ENGLISH", 24);
        const std::string german = dictionary_text(random, lists, "GERMAN", 24);
        const auto page = [&](const char *name, const std::string &charset, const std::string &text, const std::string &utf8) {
            corpus_case c{name, head + charset + body + text + tail, utf8};
            c.html = true;
            return c;
        };
        add(also_two(expect(page("html-big5-declared-over-latin", "big5", english, english), "CHINESE", "BIG5"),
                     "CHINESE", "BIG5"));
        add(expect(page("html-utf8-declared-english", "utf-8", english, english), "ENGLISH", "UTF-8"));
        add(expect(page("html-utf8-declared-german", "UTF-8", german, german), "GERMAN", "UTF-8"));
        {
            // A declared UTF-8 names no language: words of no list give no answer.
            corpus_case c = page("html-utf8-declared-unknown-words", "utf-8", unknown_latin_words(), unknown_latin_words());
            c.count = 0;
            c.reason = 1;
            add(c);
        }
        {
            const encoded_text r = script_text(random, script_of("RUSSIAN"), "CP1251", 24);
            add(expect(page("html-windows-1251-russian", "windows-1251", r.bytes, r.utf8), "RUSSIAN", "CP1251"));
            const encoded_text a = script_text(random, script_of("ARABIC"), "CP1256", 24);
            add(expect(page("html-windows-1256-arabic", "windows-1256", a.bytes, a.utf8), "ARABIC", "CP1256"));
            const encoded_text t = script_text(random, script_of("THAI"), "TIS-620", 24);
            add(expect(page("html-tis-620-thai", "TIS-620", t.bytes, t.utf8), "THAI", "TIS-620"));
            add(expect(page("html-shift-jis-japanese", "Shift_JIS", encode(japanese_sentence(v), "SHIFT_JIS"),
                            japanese_sentence(v)),
                       "JAPANESE", "SJS"));
            const std::string latin = encode(german, "ISO-8859-1");
            add(expect(page("html-iso-8859-1-german", "ISO-8859-1", latin, german), "GERMAN", "Latin1"));
        }

        // UTF-16 without a byte-order mark.
        {
            corpus_case kana{"utf16be-kana", utf16_of(kana_sentence(), true), kana_sentence()};
            add(expect(kana, "JAPANESE", "Unicode"));
            const std::string text = dictionary_text(random, lists, "ENGLISH", 24);
            corpus_case le{"utf16le-english", utf16_of(text, false), text};
            le.pass = passing::with_length;
            le.count = 0;
            le.reason = 1;
            add(also_two(le, "ENGLISH", "UTF-16LE"));
            corpus_case be{"utf16be-english", utf16_of(text, true), text};
            be.pass = passing::with_length;
            be.count = 0;
            be.reason = 1;
            add(also_two(be, "ENGLISH", "UTF-16BE"));
        }

        // Nothing to identify.
        {
            corpus_case empty{"empty", "", ""};
            empty.count = 0;
            empty.reason = 1;
            add(also_two(empty, "Unknown", "Unknown", 0));
            corpus_case marks{"punctuation-only", "... !!! ??? ;;; *** +++ ### ... !!!", ""};
            marks.count = 0;
            marks.reason = 1;
            add(also_two(marks, "Unknown", "Unknown", 0));
        }
    }
    return corpus;
}

// The UTF-8 language and encoding names peers give are normalised through these.
struct encoding_alias {
    const char *peer;
    const char *canonical;
};
inline std::string canonical_encoding(const std::string &name)
{
    static const encoding_alias aliases[] = {
        {"WINDOWS-1251", "CP1251"}, {"CP1251", "CP1251"},         {"KOI8-R", "KOI8-R"},     {"KOI8R", "KOI8-R"},
        {"KOI8-U", "KOI8-U"},       {"KOI8U", "KOI8-U"},          {"ISO-8859-5", "ISO-8859-5"},
        {"ISO8859-5", "ISO-8859-5"}, {"ISO_8859-5", "ISO-8859-5"}, {"WINDOWS-1253", "CP1253"},
        {"CP1253", "CP1253"},       {"GREEK", "CP1253"},          {"ISO-8859-7", "CP1253"}, {"WINDOWS-1255", "CP1255"},
        {"CP1255", "CP1255"},       {"HEBREW", "CP1255"},         {"ISO-8859-8", "CP1255"}, {"WINDOWS-1256", "CP1256"},
        {"CP1256", "CP1256"},       {"ISO-8859-6", "ISO-8859-6"}, {"ISO8859-6", "ISO-8859-6"},
        {"TIS-620", "TIS-620"},     {"CP874", "TIS-620"},         {"WINDOWS-874", "TIS-620"}, {"ISO-8859-11", "TIS-620"},
        {"SHIFT_JIS", "SHIFT_JIS"}, {"SJS", "SHIFT_JIS"},         {"SJIS", "SHIFT_JIS"},    {"CP932", "SHIFT_JIS"},
        {"EUC-JP", "EUC-JP"},       {"ISO-2022-JP", "ISO-2022-JP"}, {"JIS", "ISO-2022-JP"}, {"GB", "GB2312"},
        {"GB2312", "GB2312"},       {"GB18030", "GB2312"},        {"EUC-CN", "GB2312"},     {"GBK", "GB2312"},
        {"BIG5", "BIG5"},           {"BIG5-HKSCS", "BIG5"},       {"EUC-KR", "EUC-KR"},     {"UHC", "EUC-KR"},
        {"CP949", "EUC-KR"},        {"KSC", "ISO-2022-KR"},       {"ISO-2022-KR", "ISO-2022-KR"},
        {"UTF-8", "UTF-8"},         {"UTF8", "UTF-8"},            {"ASCII", "ASCII"},       {"US-ASCII", "ASCII"},
        {"ANSI_X3.4-1968", "ASCII"}, {"LATIN1", "ISO-8859-1"},    {"ISO-8859-1", "ISO-8859-1"},
        {"ISO-8859-15", "ISO-8859-1"}, {"CP1252", "CP1252"},      {"WINDOWS-1252", "CP1252"}, {"UTF-16LE", "UTF-16LE"},
        {"UTF-16BE", "UTF-16BE"},   {"UNICODE", "UTF-16"},        {"UTF-16", "UTF-16"},
    };
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (const encoding_alias &a : aliases)
        if (upper == a.peer)
            return a.canonical;
    return upper;
}

}  // namespace chlangid_corpus
