// index_qa_alph: the class seeding of a QA build's alphabet. The initialisation file is read
// twice: the first pass gives every token its class, the second resolves what needs the whole
// file (skip numbers, compound components, lower-case forms of unknown words) and traces
// each line through the diagnostic hook.
#include "qvidx/index_qa/index_qa_alph.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "qvidx/index_qa/index_qa.h"
#include "qvidx/index_qa/index_qa_build_struct.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

namespace {
// The line with its line end, as it stood in the file (cut to the longest line accepted).
const char bad_line[] = "Bad alph_qa init line %.998s\n";

// Skip numbers stay below this so that a skip code never reads as a compound code.
constexpr uint32_t max_skip_number = INDEX_MAP_COMPOUND - INDEX_MAP_SKIP - 1;

// One row of the table that turns a class name, as spelled in the initialisation file, into its
// code.
struct class_name {
    const char *name;
    uint32_t code;
};
// Only the base codes. For skips and compounds the second pass adds the skip number or the list
// position to them.
const class_name class_names[] = {
    {"INDEX_MAP_STOPWORD", INDEX_MAP_STOPWORD},
    {"INDEX_MAP_PUNCTUATION", INDEX_MAP_PUNCTUATION},
    {"INDEX_MAP_FINAL_PUNCTUATION", INDEX_MAP_FINAL_PUNCTUATION},
    {"INDEX_MAP_CONCEPT", INDEX_MAP_CONCEPT},
    {"INDEX_MAP_CONTENT", INDEX_MAP_CONTENT},
    {"INDEX_MAP_UNKNOWN", INDEX_MAP_UNKNOWN},
    {"INDEX_MAP_SKIP", INDEX_MAP_SKIP},
    {"INDEX_MAP_COMPOUND", INDEX_MAP_COMPOUND},
};

// Exact and case-sensitive. INDEX_QA_NO_WORD is not a code of the table, so it can stand for an
// unknown name.
uint32_t code_of_class(std::string_view name)
{
    for (const class_name &c : class_names)
        if (name == c.name)
            return c.code;
    return INDEX_QA_NO_WORD;
}

// The white-space separated fields of a line, each NUL-closed in fields_text; false when the
// line is too long, holds a NUL, has a field too long or more than max fields.
bool split_fields(const line_reader &lines, std::string &fields_text, std::vector<const char *> &fields,
                  size_t max)
{
    // The pointers in fields lead into fields_text and hold only until the next call with the same
    // string. After false, fields is empty.
    fields.clear();
    // strlen stops at the first NUL, so a length that differs from the line's own shows a NUL
    // inside the line, which would otherwise cut a field short unnoticed.
    if (lines.size() > INDEX_QA_INIT_LINE_MAX || strlen(lines.text()) != lines.size())
        return false;
    fields_text.assign(lines.text(), lines.size());
    char *at = fields_text.data();
    char *end = at + fields_text.size();
    std::vector<size_t> starts;
    // White space is overwritten with NULs, which closes the field before it. "cat
    // INDEX_MAP_UNKNOWN" with two blanks gives starts 0 and 5. A blank line gives no fields and
    // still returns true; both passes then refuse it for having fewer than two.
    while (at < end) {
        // The cast is needed because isspace is undefined for negative values, which bytes above
        // 127 would be where char is signed.
        while (at < end && isspace(static_cast<unsigned char>(*at)))
            *at++ = '\0';
        // White space at the end of the line, its line end included, must not start an empty
        // field.
        if (at == end)
            break;
        char *start = at;
        while (at < end && !isspace(static_cast<unsigned char>(*at)))
            at++;
        // Tested before the field is stored, so exactly max fields pass and one more refuses the
        // line.
        if (static_cast<size_t>(at - start) > INDEX_QA_INIT_FIELD_MAX || starts.size() == max)
            return false;
        starts.push_back(static_cast<size_t>(start - fields_text.data()));
    }
    for (size_t s : starts)
        fields.push_back(fields_text.c_str() + s);
    return true;
}

// Returns false so that a pass can raise and stop in one statement.
bool refuse(const line_reader &lines)
{
    QV_RAISE(QV_ERR_ERROR, bad_line, lines.text());
    return false;
}

// The table holds signed entries, and map_of casts them back. The class codes are far below 2^31,
// so they come back unchanged. False when the table could not take the entry.
bool set_map(index_qa_build_struct *build, uint32_t word, uint32_t code)
{
    return set_at_dl_tab(build->word_map, word, static_cast<int32_t>(code)) != nullptr;
}

uint32_t map_of(const index_qa_build_struct *build, uint32_t word)
{
    return static_cast<uint32_t>(get_at_dl_tab(build->word_map, word));
}

// Leading decimal digits from the token's fifth byte on; false past max_skip_number.
bool skip_number(const char *token, uint32_t *number)
{
    *number = 0;
    // A shorter token would put token + 4 past its closing NUL. One of exactly four bytes lands on
    // the NUL and gives 0.
    if (strlen(token) < 4)
        return true;
    // "SKIP12" gives 12 and "SKIP7x" gives 7. The limit is 1989, so SKIP1989 becomes code
    // 100001999, just below the compound codes, and SKIP1990 is refused. Testing after each digit
    // also keeps the product from overflowing on a long run of digits.
    for (const char *p = token + 4; isdigit(static_cast<unsigned char>(*p)); p++) {
        *number = *number * 10 + static_cast<uint32_t>(*p - '0');
        if (*number > max_skip_number)
            return false;
    }
    return true;
}

// First pass: every token and its class; the highest number, or false after raising.
bool first_pass(FILE *file, index_qa_build_struct *build, int64_t *highest)
{
    // Words are numbered and classed before anything refers to them, so a compound or a
    // capitalised word may stand in the file ahead of the words it needs. Fields after the second
    // are not looked at here.
    line_reader lines(file);
    std::string text;
    std::vector<const char *> fields;
    while (lines.next()) {
        // A token and its class name are the least a line must have.
        if (!split_fields(lines, text, fields, INDEX_QA_INIT_FIELDS_MAX) || fields.size() < 2)
            return refuse(lines);
        const uint32_t code = code_of_class(fields[1]);
        if (code == INDEX_QA_NO_WORD)
            return refuse(lines);
        const uint32_t n = in_add_word_index_qa_build_struct(build, fields[0]);
        // A token given on several lines keeps the class of the last one. The adding call and the
        // map have no line to blame, so their failure returns without the bad line message.
        if (n == INDEX_QA_NO_WORD || !set_map(build, n, code))
            return false;
        if (n > *highest)
            *highest = n;
    }
    return true;
}

// Goes through the same lines again, with all their tokens already numbered and classed. The skip,
// compound and unknown branches replace the bare class code by the final map entry; other classes
// stay as the first pass set them. New words can still appear here, as compound components or
// lower-case forms, and *highest follows them.
bool second_pass(FILE *file, index_qa_build_struct *build, int64_t *highest)
{
    line_reader lines(file);
    std::string text;
    std::vector<const char *> fields;
    while (lines.next()) {
        if (!split_fields(lines, text, fields, INDEX_QA_INIT_FIELDS_MAX) || fields.size() < 2)
            return refuse(lines);
        const char *token = fields[0];
        const uint32_t n = in_add_word_index_qa_build_struct(build, token);
        if (n == INDEX_QA_NO_WORD)
            return false;
        // The branch is chosen by the code in the map, not by the class name on this line.
        const uint32_t c = map_of(build, n);
        if (c == INDEX_MAP_SKIP) {
            uint32_t number = 0;
            if (!skip_number(token, &number))
                return refuse(lines);
            // The number is folded into the code: SKIP12 is stored as 100000010 + 12 = 100000022.
            if (!set_map(build, n, c + number))
                return false;
            qv_diag(QV_DIAG_PROGRESS, "%u\t%s\t%u %u\n", n, token, c + number, number);
        } else if (c == INDEX_MAP_COMPOUND) {
            // Must come before the components are appended, as the code records where their list
            // starts. If the compounds table holds 5 entries, a compound of two parts gets code
            // 100002005, its parts go to entries 5 and 6, the end mark to 7, and the count becomes
            // 8.
            if (!set_map(build, n, INDEX_MAP_COMPOUND + build->nb_compound_entries))
                return false;
            std::string trace;
            // Fields 0 and 1 are the token and its class. A compound line with nothing after them
            // stores an empty list, just the end mark.
            for (size_t i = 2; i < fields.size(); i++) {
                const uint32_t part = in_add_word_index_qa_build_struct(build, fields[i]);
                if (part == INDEX_QA_NO_WORD ||
                    set_at_dl_tab(build->compounds, build->nb_compound_entries, static_cast<int32_t>(part)) == nullptr)
                    return false;
                build->nb_compound_entries++;
                // A number above the highest so far belongs to a word that no line has classed, so
                // it gets a class here. Other components keep the entry they have.
                if (part > *highest) {
                    *highest = part;
                    if (!set_map(build, part, INDEX_MAP_UNKNOWN))
                        return false;
                }
                trace += " " + std::to_string(part);
            }
            // The code holds only the start of the list, not its length, so this mark is what ends
            // it. INDEX_QA_NO_WORD cannot be mistaken for a component, because a part with that
            // value was turned away above.
            if (set_at_dl_tab(build->compounds, build->nb_compound_entries, static_cast<int32_t>(INDEX_QA_NO_WORD)) ==
                nullptr)
                return false;
            build->nb_compound_entries++;
            qv_diag(QV_DIAG_PROGRESS, "COMPOUND %s\n", lines.text());
            qv_diag(QV_DIAG_PROGRESS, "%u\t%s\t%u%s\n", n, token, map_of(build, n), trace.c_str());
        } else if (c == INDEX_MAP_UNKNOWN) {
            qv_diag(QV_DIAG_PROGRESS, "%u\t%s\t", n, token);
            // Lower-cased in a copy, since token points into text and is not to change. The
            // conversion goes byte by byte, with tolower under the current C locale.
            std::string lower(token);
            for (char &b : lower)
                b = static_cast<char>(tolower(static_cast<unsigned char>(b)));
            const uint32_t l = in_add_word_index_qa_build_struct(build, lower.c_str());
            // The entry becomes a word number instead of a class. A token already in lower case
            // finds itself, so l equals n and the word maps to itself.
            if (l == INDEX_QA_NO_WORD || !set_map(build, n, l))
                return false;
            // A lower-case form met for the first time is mapped to itself, which makes it an
            // indexed word. With *highest at 40, "Cat" numbered 12 and a new "cat" numbered 41,
            // entries 12 and 41 both hold 41. A form that has a line of its own keeps that line's
            // class: if "the" is a stop word, "The" leads to the stop word code.
            if (l > *highest) {
                if (!set_map(build, l, l))
                    return false;
                *highest = l;
                qv_diag(QV_DIAG_PROGRESS, "%u\t%s\t%u\n", l, lower.c_str(), map_of(build, l));
            }
            qv_diag(QV_DIAG_PROGRESS, "%s\t%u\t%lld\n", lower.c_str(), map_of(build, n),
                    static_cast<long long>(*highest));
        } else {
            qv_diag(QV_DIAG_PROGRESS, "%u\t%s\t%u\n", n, token, c);
        }
    }
    return true;
}

// The built-in lists.
static const char *const stop_words[] = {
    "I", "a", "able", "about", "abroad", "across", "actually", "after", "again", "against", "ago",
    "ahead", "almost", "alone", "along", "already", "also", "although", "always", "am", "among",
    "an", "and", "another", "any", "anyone", "anything", "anywhere", "apart", "are", "around", "as",
    "at", "available", "aware", "away", "badly", "barely", "be", "been", "being", "because",
    "before", "below", "between", "beyond", "big", "bigger", "biggest", "both", "but", "by", "can",
    "cannot", "certain", "certainly", "civil", "clearly", "closely", "completely", "could", "de",
    "deeply", "did", "do", "does", "doesn't", "doing", "done", "don't", "during", "each",
    "effectively", "either", "else", "elsewhere", "entirely", "especially", "eventually", "ever",
    "every", "everybody", "everyone", "everything", "exactly", "expensive", "extremely", "faster",
    "finally", "for", "from", "fully", "generally", "had", "hadn't", "has", "hasn't", "have",
    "haven't", "having", "he", "her", "herself", "him", "himself", "his", "however", "i", "in",
    "indeed", "instead", "into", "is", "isn't", "it", "itself", "largely", "likely", "mainly", "me",
    "merely", "more", "mostly", "much", "my", "myself", "nearly", "neither", "never", "newly",
    "non", "nor", "not", "obvious", "of", "often", "on", "only", "onto", "or", "other", "others",
    "otherwise", "our", "overall", "overseas", "particularly", "partly", "per", "perhaps", "quite",
    "rather", "really", "roughly", "same", "she", "should", "since", "slightly", "slowly", "some",
    "someone", "sometimes", "something", "somewhere", "soon", "such", "sure", "than", "that", "the",
    "their", "there", "these", "them", "themselves", "therefore", "they", "thing", "this", "though",
    "through", "throughout", "thus", "to", "too", "toward", "under", "unless", "unlikely", "until",
    "up", "upon", "us", "usual", "usually", "various", "very", "was", "we", "weak", "were", "what",
    "whatever", "when", "where", "whether", "which", "who", "whom", "whose", "with", "would", "yet",
    "you", "younger", "your", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "10", "11", "12",
    "13", "14", "15", "16", "17", "18", "19", "20", "30", "40", "50", "60", "70", "80", "90", "100",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "first",
    "second", "third", "fourth", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
    "sunday", "today", "yesterday", "tomorrow", "hundred", "according", "january", "february",
    "march", "april", "june", "july", "august", "september", "october", "november", "december",
    "best", "better", "can't", "didn't", "enough", "even", "few", "here", "how", "if", "its",
    "large", "largest", "last", "later", "less", "let", "local", "many", "men", "may", "might",
    "month", "months", "mr.", "mrs.", "ms", "must", "no", "nothing", "now", "once", "out",
    "outside", "over", "own", "past", "people", "place", "point", "points", "probably", "real",
    "recent", "recently", "'s", "several", "so", "st", "then", "things", "those", "together",
    "tonight", "week", "weeks", "well", "we're", "while", "why", "within", "without",
};
// The labels of the plain form. The closing underscore is part of the word that is added.
static const char *const concept_labels[] = {
    "NHUM_", "OCCUPATION_", "ORG_", "LOC_", "LOCATION_", "DATE_", "SNP_", "ADDRESS_", "PHONE_",
    "URL_", "FILENAME_", "SSN_", "CITY_", "STATE_", "REGION_", "LAKE_", "RIVER_", "COUNTRY_",
    "CONTINENT_", "CURRENCY_", "MONEY_AMOUNT_", "MEASURE_", "NUM_", "TIME_", "DAY_", "YEAR_",
    "TIMESPAN_", "NOUNPHRASE_", "VERBGROUP_", "COMP_", "PCOMP_", "UNIV_", "MUSICAL_GROUP_",
    "PUBLICATION_", "INDUSTRY_", "TICKER_", "EVENT_", "CONFERENCE_", "FESTIVAL_", "PERSON_",
    "US_PRESIDENT_", "PRESIDENT_", "POLITICAL_PERSON_", "POLITICAL_FIGURE_", "US_SENATOR_",
    "US_STATE_SENATOR_", "US_REPRESENTATIVE_", "US_STATE_REPRESENTATIVE_", "US_GOVERNOR_",
    "ENTERTAINMENT_FIGURE_", "MOVIE_ACTOR_", "MUSICIAN_", "COMPOSER_", "SPORT_FIGURE_",
    "BASEBALL_PLAYER_", "BASEBALL_TEAM_", "BASKETBALL_PLAYER_", "BASKETBALL_TEAM_",
    "FOOTBALL_PLAYER_", "FOOTBALL_TEAM_", "HOCKEY_PLAYER_", "HOCKEY_TEAM_", "SOCCER_PLAYER_",
    "SOCCER_TEAM_", "TENNIS_PLAYER_", "GOLF_PLAYER_", "AUTHOR_", "POSITION_", "PRODUCT_",
    "COMPUTER_", "SOFTWARE_", "CAR_", "SPORT_", "BOOK_", "MAGAZINE_", "MOVIE_", "ANIMAL_",
    "MEDICAL_CONDITION_", "DISEASE_", "COMPANY_MERGER_AQ_", "IPO_", "BANKRUPTCY_",
    "PRODUCT_LAUNCH_", "COMPANY_PRODUCT_", "ALLIANCES_", "STOCK_SPLIT_", "MANAGEMENT_EVENT_",
    "JOB_POSITION_",
};
// Used in place of the list above, not in addition to it, so a label wanted in both forms has to
// stand in both lists.
static const char *const concept_labels_ves[] = {
    "NHUM_", "OCCUPATION_", "TITLE_", "MILITARY_RANK_", "RELATIVE_", "DOCTOR_", "STUDENT_",
    "EXTENDED_FAMILY_", "PREP_", "BE_", "DET_", "ORG_", "LOC_", "LOCATION_", "DATE_", "SNP_",
    "ADDRESS_", "PHONE_", "URL_", "FILENAME_", "SSN_", "CITY_", "STATE_", "REGION_", "LAKE_",
    "RIVER_", "COUNTRY_", "CONTINENT_", "CURRENCY_", "MONEY_AMOUNT_", "MEASURE_", "NUM_", "TIME_",
    "DAY_", "YEAR_", "TIMESPAN_", "NOUNPHRASE_", "VERBGROUP_", "COMP_", "PCOMP_", "UNIV_",
    "MUSICAL_GROUP_", "PUBLICATION_", "INDUSTRY_", "TICKER_", "EVENT_", "CONFERENCE_", "FESTIVAL_",
    "PERSON_", "US_PRESIDENT_", "PRESIDENT_", "POLITICAL_PERSON_", "POLITICAL_FIGURE_",
    "US_SENATOR_", "US_STATE_SENATOR_", "US_REPRESENTATIVE_", "US_STATE_REPRESENTATIVE_",
    "US_GOVERNOR_", "ENTERTAINMENT_FIGURE_", "MOVIE_ACTOR_", "MUSICIAN_", "COMPOSER_",
    "SPORT_FIGURE_", "BASEBALL_PLAYER_", "BASEBALL_TEAM_", "BASKETBALL_PLAYER_", "BASKETBALL_TEAM_",
    "FOOTBALL_PLAYER_", "FOOTBALL_TEAM_", "HOCKEY_PLAYER_", "HOCKEY_TEAM_", "SOCCER_PLAYER_",
    "SOCCER_TEAM_", "TENNIS_PLAYER_", "GOLF_PLAYER_", "AUTHOR_", "POSITION_", "PRODUCT_",
    "COMPUTER_", "SOFTWARE_", "CAR_", "SPORT_", "BOOK_", "MAGAZINE_", "MOVIE_", "ANIMAL_",
    "MEDICAL_CONDITION_", "DISEASE_", "COMPANY_MERGER_AQ_", "IPO_", "BANKRUPTCY_",
    "PRODUCT_LAUNCH_", "COMPANY_PRODUCT_", "ALLIANCES_", "STOCK_SPLIT_", "MANAGEMENT_EVENT_",
    "JOB_POSITION_", "BAC_", "VIR_", "THE_", "DIA_", "DIS_", "CB_", "DS_", "GL_", "GN_", "IN_",
    "IO_", "MD_", "ME_", "NP_", "OR_", "PS_", "SD_", "TI_", "MENTDISORDER_", "EQUIPMENT_",
    "INVESTTECH_", "SURGICAL_", "ANEANA_", "CARDIOVASCULAR_", "NEUROTRANS_", "AMINO_", "LIPID_",
    "ENZYME_", "HORMONE_", "HETCPD_", "INORGCHEM_", "ORGCHEM_", "AGFUN_", "PLANT_", "CELL_",
    "TISSUE_", "BODY_", "ANMDIS_", "DRUG_",
};

// Seeds one form of the built-in lists; the alphabet, or null after raising.
alph_o *seed_built_in(index_qa_build_struct *build, bool ves)
{
    // The compounds table is not asked for, unlike in init_index_qa_alph, because the built-in
    // lists hold no compounds.
    if (build == nullptr || build->alph == nullptr || build->word_map == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "index_qa: no build record to seed\n");
        return nullptr;
    }
    // The number of the word added last. The range calls below and the final word count are taken
    // from it, so the order of the steps in this function matters.
    uint32_t last = 0;
    auto add = [&](const char *text, uint32_t code) {
        const uint32_t n = in_add_word_index_qa_build_struct(build, text);
        if (n == INDEX_QA_NO_WORD || !set_map(build, n, code))
            return false;
        last = n;
        return true;
    };
    // Classes the numbers from first to last without a gap, including any that belong to words not
    // added here.
    auto classify_up_to = [&](uint32_t first, uint32_t code) {
        for (uint32_t i = first; i <= last; i++)
            if (!set_map(build, i, code))
                return false;
        return true;
    };
    for (const char *word : stop_words)
        if (!add(word, INDEX_MAP_STOPWORD))
            return nullptr;
    // Only this form makes the comma and the hyphen stop words. They must be added before the
    // range call below, which ends at the last word added.
    if (ves && (!add(",", INDEX_MAP_STOPWORD) || !add("-", INDEX_MAP_STOPWORD)))
        return nullptr;
    // Starts at 0, so words that were in the alphabet before the seeding become stop words too. It
    // has to run before the punctuation is added, or it would overwrite those classes on a later
    // call.
    if (!classify_up_to(0, INDEX_MAP_STOPWORD))
        return nullptr;
    // The one token that closes a context: a line end in the ves form, the word "qqq." in the
    // plain one. The marks below do not close it.
    if (!add(ves ? "\n" : "qqq.", INDEX_MAP_FINAL_PUNCTUATION))
        return nullptr;
    for (const char *mark : {".", "?", "!"})
        if (!add(mark, INDEX_MAP_PUNCTUATION))
            return nullptr;
    for (uint32_t i = 0; i < INDEX_QA_NB_SKIPS; i++) {
        // Large enough for "SKIP", the ten digits of the largest 32-bit number and the NUL.
        char skip[16];
        snprintf(skip, sizeof skip, "SKIP%u", i);
        // The code is built directly, SKIP3 giving 100000013, so no second pass is needed to read
        // the number from the text.
        if (!add(skip, INDEX_MAP_SKIP + i))
            return nullptr;
    }
    uint32_t first = 0;
    bool first_label = true;
    for (const char *label : ves ? std::span<const char *const>(concept_labels_ves) : std::span<const char *const>(concept_labels)) {
        if (!add(label, INDEX_MAP_CONCEPT))
            return nullptr;
        // Keeps the first label's number as the start of the concept range. Starting lower would
        // turn the skip words and punctuation into concepts.
        if (first_label)
            first = last;
        first_label = false;
    }
    if (!classify_up_to(first, INDEX_MAP_CONCEPT))
        return nullptr;
    // Numbers start at 0, so the count is one more than the number of the last label.
    build->nb_words = last + 1;
    // The build's own alphabet, not a new reference: no count is raised here.
    return build->alph;
}
}  // namespace

// The sizes are also published as constants, so adding or removing an entry without changing its
// constant stops the compilation.
static_assert(sizeof stop_words / sizeof stop_words[0] == INDEX_QA_NB_STOP_WORDS);
static_assert(sizeof concept_labels / sizeof concept_labels[0] == INDEX_QA_NB_CONCEPTS);
static_assert(sizeof concept_labels_ves / sizeof concept_labels_ves[0] == INDEX_QA_NB_CONCEPTS_VES);

int init_index_qa_alph(const char *path, index_qa_build_struct *build)
{
    // Tested before the file is opened, so this return has nothing to close.
    if (build == nullptr || build->alph == nullptr || build->word_map == nullptr || build->compounds == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "index_qa: no build record to seed\n");
        return 0;
    }
    // A null path is treated as a file that cannot be opened. Binary mode keeps the line bytes as
    // they stand.
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path != nullptr ? path : "(null)");
        return 0;
    }
    // -1 stands for no word yet: word 0 then counts as higher, and a file without lines ends with
    // a count of 0. This is why the type is signed and wider than a word number.
    int64_t highest = -1;
    bool ok = first_pass(file, build, &highest);
    if (ok) {
        // The second pass reads the same stream from the start, and only if the first accepted
        // every line.
        rewind(file);
        qv_diag(QV_DIAG_PROGRESS, "REWIND\n");
        ok = second_pass(file, build, &highest);
    }
    if (ok && ferror(file)) {
        QV_RAISE(QV_ERR_ERROR, "%s: read error\n", path);
        ok = false;
    }
    p_fclose(file);
    // nb_words is left as it was after a failure, but the words and map entries already added stay
    // in the build record.
    if (!ok)
        return 0;
    // Covers the words the second pass added as well, since both passes raise the same highest
    // number.
    build->nb_words = static_cast<uint32_t>(highest + 1);
    return 1;
}

// The plain form: "qqq." closes a context, and the shorter label list is used.
alph_o *init_alph_o_for_index_qa(index_qa_build_struct *build)
{
    return seed_built_in(build, false);
}

// The ves form: a line end closes a context, the comma and hyphen are stop words, and the longer
// label list is used.
alph_o *init_alph_o_for_index_qa_ves(index_qa_build_struct *build)
{
    return seed_built_in(build, true);
}
