/*
 * Runs the text commands by name through commands::route, from tables of JSON parameters and
 * expected results. A success and a failure are both folded into one string, the content as JSON
 * text or "!" and the error message, so one comparison serves both kinds of row. The expected JSON
 * is parsed and written again before comparing, which makes spacing and escapes irrelevant. The
 * date tests use their own table, because their expected text is put together at run time.
 */
#include "commands/text_cmd.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using thelib::Json;

// The answer's content as JSON text, or "!" and the error.
std::string content_of(const char* command, const Json& params) {
    // JSON text cannot begin with "!", so an error is never mistaken for content; even a text
    // result starts with its quote.
    auto result = commands::route(command, params);
    if (!result) return "!" + result.error().message;
    return result->content.dump();
}

struct Case {
    const char* params;
    const char* want;
};

// `want` is the content as JSON text (compared as a value), or "!" and the error.
void check(const char* command, std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        std::string got = content_of(command, Json::parse(c.params));
        std::string want = c.want[0] == '!' ? std::string(c.want) : Json::parse(c.want).dump();
        EXPECT_EQ(got, want) << command << " " << c.params;
    }
}

// In the first row "+" (0x2B) is handled before "-" (0x2D): it finds nothing, then "-" becomes
// "+", giving "a+b". The other order would give "aplusb". In the second row "ab" becomes "bb" and
// then "cc", because each key works on the result of the one before.
TEST(TextReplace, KeysInByteOrderEachOnTheTextBefore) {
    check("text.replace", {
                              {R"~({"text":"a-b","map":{"-":"+","+":"plus"}})~", R"~("a+b")~"},
                              {R"~({"text":"ab","map":{"a":"b","b":"c"}})~", R"~("cc")~"},
                              {R"~({"text":"ab","map":{"":"-"}})~", R"~("-a-b-")~"},
                              {R"~({"text":"","map":{"":"-"}})~", R"~("-")~"},
                              {R"~({"text":"\u00e9t\u00e9","map":{"":"|"}})~", R"~("|\u00e9|t|\u00e9|")~"},
                              {R"~({"text":"aaaa","map":{"aa":"a"}})~", R"~("aa")~"},  // no overlap, no second pass
                              {R"~({"text":"x","map":{}})~", R"~("x")~"},
                              {R"~({"map":{}})~", "!text must be a string"},
                              {R"~({"text":null,"map":{}})~", "!text must be a string"},
                              {R"~(["text"])~", "!text must be a string"},
                              {R"~({"text":"x"})~", "!map must be a object"},
                              {R"~({"text":"x","map":[]})~", "!map must be a object"},
                              {R"~({"text":"x","map":{"a":"b","x":1}})~", "!map value must be a string"},
                          });
}

TEST(TextReplaceWords, OnlyWholeWordsInUnicodeSense) {
    // A match counts when a word boundary lies at both of its ends. "(x)" between spaces stays,
    // since a space and a parenthesis are both non-word characters with no boundary between them.
    // "cat_1" stays because the underscore belongs to the word. An empty key matches at the
    // boundaries themselves: 0, 2, 3 and 5 in "ab cd".
    check("text.replace_words",
          {
              {R"~({"text":"cat catalog cat_1 (cat)","map":{"cat":"dog"}})~", R"~("dog catalog cat_1 (dog)")~"},
              {R"~({"text":"cat,cat.cat","map":{"cat":"a.b"}})~", R"~("a.b,a.b.a.b")~"},  // values are literal
              {R"~({"text":"\u00e9cat cat\u00e9 cat","map":{"cat":"dog"}})~", R"~("\u00e9cat cat\u00e9 dog")~"},
              {R"~({"text":"cat\u0301 cat","map":{"cat":"dog"}})~",
               R"~("cat\u0301 dog")~"},  // a combining mark is a word character
              {R"~({"text":"\u0663cat cat","map":{"cat":"dog"}})~", R"~("\u0663cat dog")~"},
              {R"~({"text":"catcat cat","map":{"cat":"x"}})~", R"~("catcat x")~"},
              {R"~({"text":"a.b","map":{".":"!"}})~", R"~("a!b")~"},  // a dot between letters has a boundary each side
              {R"~({"text":"a (x) b","map":{"(x)":"y"}})~", R"~("a (x) b")~"},
              {R"~({"text":"ab cd","map":{"":"|"}})~", R"~("|ab| |cd|")~"},
              {R"~({"text":1,"map":{}})~", "!text must be a string"},
              {R"~({"text":"x","map":{"x":null}})~", "!map value must be a string"},
          });
}

TEST(TextRegexExtract, CapturesTrimmedInOrder) {
    // `captures` picks groups in the order asked for, so [3,1] gives the day before the year, and
    // 0 is the whole match. A group that took no part, like (a) when "b" matched, is out of range
    // just like a number past the last group. Trimming covers Unicode spaces. The parameters are
    // checked before the pattern is compiled: with "(" and no `captures`, the missing parameter is
    // what is reported. An empty `captures` still needs a match.
    check("text.regex.extract",
          {
              {R"~({"text":"Date: 2024-05-06 ","pattern":"(\\d+)-(\\d+)-(\\d+)","captures":[3,1]})~",
               R"~(["06","2024"])~"},
              {R"~({"text":"Date: 2024-05-06 ","pattern":"(\\d+)-(\\d+)-(\\d+)","captures":[4]})~",
               "!capture index out of range"},
              {R"~({"text":"Date: 2024-05-06 ","pattern":"(\\d+)-(\\d+)-(\\d+)","captures":[-1]})~",
               "!capture index must be a number"},
              {R"~({"text":"Date: 2024-05-06 ","pattern":"(\\d+)-(\\d+)-(\\d+)","captures":[1.5]})~",
               "!capture index must be a number"},
              {R"~({"text":"Date: 2024-05-06 ","pattern":"(\\d+)-(\\d+)-(\\d+)","captures":[1,"2"]})~",
               "!capture index must be a number"},
              {R"~({"text":"b","pattern":"(a)|(b)","captures":[1]})~", "!capture index out of range"},
              {R"~({"text":"b","pattern":"(a)|(b)","captures":[2,0]})~", R"~(["b","b"])~"},
              {R"~({"text":"x = \u3000v\u00a0 ;","pattern":"=(.*);","captures":[1]})~", R"~(["v"])~"},
              {R"~({"text":"id: \u0663\u0664","pattern":"(?<num>\\d+)","captures":[1]})~", R"~(["\u0663\u0664"])~"},
              {R"~({"text":"abc","pattern":"b","captures":[]})~", "[]"},
              {R"~({"text":"abc","pattern":"z","captures":[]})~", "!pattern not match"},
              {R"~({"text":"abc","pattern":"(","captures":[]})~", "!pattern error: missing ): ("},
              {R"~({"pattern":"a","captures":[]})~", "!`text` is required"},
              {R"~({"text":5,"pattern":"a","captures":[]})~", "!`text` must be a string"},
              {R"~({"text":"a","captures":[]})~", "!`pattern` is required"},
              {R"~({"text":"a","pattern":null,"captures":[]})~", "!`pattern` must be a string"},
              {R"~({"text":"a","pattern":"("})~", "!`captures` is required"},
              {R"~({"text":"a","pattern":"(","captures":{}})~", "!`captures` must be a array"},
          });
}

TEST(TextRegexFindAll, MatchesLeftToRight) {
    check("text.regex.find_all",
          {
              {R"~({"text":"a1b22c333","pattern":"\\d+"})~", R"~(["1","22","333"])~"},
              {R"~({"text":"abc","pattern":"\\d+"})~", "[]"},
              {R"~({"text":"baaa","pattern":"a*"})~",
               R"~(["","aaa"])~"},  // an empty match right after a match is not new
              {R"~({"text":"\u00e9\u00e9","pattern":""})~", R"~(["","",""])~"},
              {R"~({"text":" x ","pattern":"\\s"})~", R"~([" "," "])~"},  // not trimmed
              {R"~({"text":"Ab aB","pattern":"(?i)ab"})~", R"~(["Ab","aB"])~"},
              {R"~({"text":"abc","pattern":"^."})~", R"~(["a"])~"},
              {R"~({"text":"a","pattern":"(?<=a)b"})~",
               "!pattern error: invalid perl operator: (?< (look-ahead and look-behind are not supported)"},
              {R"~({"text":"aa","pattern":"(a)\\1"})~",
               "!pattern error: invalid escape sequence: \\1 (back-references are not supported)"},
              {R"~({"text":"a"})~", "!`pattern` is required"},
          });
}

TEST(TextRegexMatch, FirstMatchingPatternWins) {
    // Patterns are tried in order and the first match ends the search, so a broken pattern after a
    // match goes unnoticed, while one before it is an error. An empty `patterns` array falls back
    // to `pattern`. An empty `pattern` counts as missing.
    check("text.regex.match",
          {
              {R"~({"text":"x","patterns":[],"pattern":"x"})~", "true"},
              {R"~({"text":"anything","patterns":[5]})~", "true"},
              {R"~({"text":"a","patterns":["(","a"]})~", "!pattern error: missing ): ("},
              {R"~({"text":"a","patterns":["a","("]})~", "true"},
              {R"~({"text":"a","patterns":["b","c"]})~", "false"},
              {R"~({"text":"a","patterns":"b","pattern":"a"})~", "true"},  // not an array: "pattern" serves
              {R"~({"text":"\u0663","pattern":"^\\d$"})~", "true"},
              {R"~({"text":"a","pattern":""})~", "!Missing `patterns` or `pattern` parameter"},
              {R"~({"text":"a","patterns":[]})~", "!Missing `patterns` or `pattern` parameter"},
              {R"~({"text":"a","pattern":1})~", "!Missing `patterns` or `pattern` parameter"},
              {R"~({"pattern":"a"})~", "!Missing `text` parameter"},
              {R"~({"text":null,"pattern":"a"})~", "!Missing `text` parameter"},
          });
}

TEST(TextSplit, EveryPieceKept) {
    // There is one piece more than there are separators: "a,,b," has three commas and gives four
    // pieces. Matching goes from the left without overlap, so "---" is used up by its first two
    // dashes and the third starts the next piece. An empty separator also cuts at both ends, which
    // gives the empty first and last pieces.
    check("text.split", {
                            {R"~({"text":"a,,b,","separator":","})~", R"~(["a","","b",""])~"},
                            {R"~({"text":"","separator":","})~", R"~([""])~"},
                            {R"~({"text":"ab","separator":""})~", R"~(["","a","b",""])~"},
                            {R"~({"text":"\u00e9a","separator":""})~", R"~(["","\u00e9","a",""])~"},
                            {R"~({"text":"a--b---c","separator":"--"})~", R"~(["a","b","-c"])~"},
                            {R"~({"separator":","})~", "!text must be a string"},
                            {R"~({"text":"a"})~", "!separator must be a string"},
                            {R"~({"text":"a","separator":null})~", "!separator must be a string"},
                        });
}

// Builds the expected content for a row that succeeds. The values are strings, so "7" and "07" are
// different results.
std::string parts(const char* year, const char* month, const char* day, const char* hour, const char* minute,
                  const char* second, const char* zone) {
    return Json{{"{year}", year},     {"{month}", month},   {"{day}", day},    {"{hour}", hour},
                {"{minute}", minute}, {"{second}", second}, {"timezone", zone}}
        .dump();
}

TEST(TextDatetimeSplit, FormsAndZones) {
    struct DateCase {
        const char* text;
        std::string want;
    };
    // Digits are kept as written, not padded: "7:8" stays "7" and "8", and missing seconds become
    // "00". The text is split on Unicode white space as well as "T", and a fourth part of the time
    // is ignored. A date must have three parts joined by "-". A date without a time fails as a
    // datetime, and a time without ":" fails as a time.
    const DateCase cases[] = {
        {"2024-05-06T07:08:09Z", parts("2024", "05", "06", "07", "08", "09", "")},
        {"2024-05-06T07:08:09+02:00", parts("2024", "05", "06", "07", "08", "09", "+02:00")},
        {"2024-05-06T07:08:09.123-02:00", parts("2024", "05", "06", "07", "08", "09", "-02:00")},
        {"2024-05-06T07:08:09.123+02:00", parts("2024", "05", "06", "07", "08", "09", "")},
        {"2024-05-06T07:08:09-02:00", parts("2024", "05", "06", "07", "08", "09-02", "")},
        {"2024-03-07 09:05:03 +01:00", parts("2024", "03", "07", "09", "05", "03", "+01:00")},
        {"2024-03-07 09:05:03 -05:00", parts("2024", "03", "07", "09", "05", "03", "-05:00")},
        {"2024-05-06 7:8", parts("2024", "05", "06", "7", "8", "00", "")},
        {"\u3000 2024-5-6\t07:08:09:10  x y", parts("2024", "5", "6", "07", "08", "09", "")},
        {"2024-05-06 07:08 a-1-2", parts("2024", "05", "06", "07", "08", "00", "-1")},
        {"2024:05:06 07:08:09", "!Invalid date format"},
        {"2024-05-06-07 07:08:09", "!Invalid date format"},
        {"2024-05-06", "!Invalid datetime format"},
        {"", "!Invalid datetime format"},
        {"2024-05-06 0708", "!Invalid time format"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_of("text.datetime.split", {{"datetime", c.text}}), c.want) << c.text;
    // A value of the wrong type and a missing key give the same message here.
    EXPECT_EQ(content_of("text.datetime.split", {{"datetime", 5}}), "!Missing `datetime` parameter");
    EXPECT_EQ(content_of("text.datetime.split", Json::object()), "!Missing `datetime` parameter");
    // Keys come out in byte order.
    auto answer = commands::route("text.datetime.split", {{"datetime", "2024-05-06 07:08"}});
    ASSERT_TRUE(answer);
    // "{" (0x7B) sorts after the letters, so "timezone" comes before the keys in braces.
    EXPECT_EQ(answer->to_json_text(),
              R"~({"content":{"timezone":"","{day}":"06","{hour}":"07","{minute}":"08","{month}":"05",)~"
              R"~("{second}":"00","{year}":"2024"},"message":"","output_paths":[],"status":"ok"})~");
}

}  // namespace
