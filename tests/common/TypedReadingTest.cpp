// The reading of a name from the input method's compositions, fed the sequences a
// Japanese input method sends to a text field, with the field's text kept as a line
// edit keeps it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TypedReading.h"

namespace krt::test {
namespace {

struct Step {
  // 'p' the input method shows a composition; 'c' it commits (the field appends it);
  // 'b' it commits and shows the next composition in one event; 'r' it commits text
  // that replaces some of the field's; 'x' it commits and the field refuses it; 'k' it
  // commits and the field keeps only the part given in `kept`; 't' the field's text
  // becomes `text` some other way (a key, a paste, a deletion, the program).
  char op;
  std::string text;
  std::string kept = {};
};

// The keys of one composition typed in romaji, converted to `converted` and committed.
std::vector<Step> Typed(std::vector<std::string> preedits, const std::string& converted) {
  std::vector<Step> steps;
  for (auto& p : preedits) steps.push_back({'p', std::move(p)});
  if (converted != steps.back().text) steps.push_back({'p', converted});
  steps.push_back({'c', converted});
  return steps;
}
std::vector<Step> Yamada() { return Typed({"ｙ", "や", "やｍ", "やま", "やまｄ", "やまだ"}, "山田"); }
std::vector<Step> Haruto() { return Typed({"ｈ", "は", "はｒ", "はる", "はるｔ", "はると"}, "陽翔"); }
std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Case {
  const char* what;
  std::vector<Step> steps;
  const char* reading;         // nullptr: nothing captured, the dictionary is asked
  const char* name = nullptr;  // the name asked for; nullptr: the field's text
};

std::string Feed(TypedReading& typed, const std::vector<Step>& steps) {
  std::string field;
  for (const Step& s : steps) {
    switch (s.op) {
      case 'p': typed.Composing(s.text); break;
      case 'c':
      case 'b':
        typed.Committing(s.text);
        typed.Composing(s.op == 'b' ? s.kept : "");
        field += s.text;
        typed.TextChanged(field);
        break;
      case 'r':
        typed.Committing(s.text, true);
        typed.Composing("");
        field = s.kept;
        typed.TextChanged(field);
        break;
      case 'x':
        typed.Committing(s.text);
        typed.Composing("");
        break;
      case 'k':
        typed.Committing(s.text);
        typed.Composing("");
        field += s.kept;
        typed.TextChanged(field);
        break;
      case 't':
        field = s.text;
        typed.TextChanged(field);
        break;
    }
  }
  return field;
}

TEST(TypedReadingTest, SequencesOfAnInputMethod) {
  const std::vector<Case> cases = {
      {"one part converted", Yamada(), "ﾔﾏﾀﾞ"},
      {"two parts, each converted and committed", Join({Yamada(), Haruto()}), "ﾔﾏﾀﾞﾊﾙﾄ"},
      {"two words in one composition", Typed({"やまだ", "やまだはると"}, "山田陽翔"), "ﾔﾏﾀﾞﾊﾙﾄ"},
      {"kana committed without conversion", Typed({"さ", "さく", "さくら"}, "さくら"), "ｻｸﾗ"},
      {"converted to katakana", Typed({"ま", "まり", "まりあ"}, "マリア"), "ﾏﾘｱ"},
      {"a final n that the conversion reads as ん", Typed({"ｋ", "け", "けｎ"}, "健"), "ｹﾝ"},
      {"an unfinished syllable in what was converted", Typed({"や", "やま", "やまｄ"}, "山ｄ"), nullptr},
      {"a cancelled composition between two parts",
       Join({Yamada(), {{'p', "は"}, {'p', "はると"}, {'p', ""}}, Typed({"よ", "よう", "ようこ"}, "洋子")}),
       "ﾔﾏﾀﾞﾖｳｺ"},
      {"a full-width space committed between the parts", Join({Yamada(), {{'c', "　"}}, Haruto()}), "ﾔﾏﾀﾞ ﾊﾙﾄ"},
      {"a space key between the parts", Join({Yamada(), {{'t', "山田 "}}, Haruto()}), "ﾔﾏﾀﾞ ﾊﾙﾄ"},
      {"a paste between the parts", Join({Yamada(), {{'t', "山田商"}}, Haruto()}), nullptr},
      {"a name that was there before the typing", Join({{{'t', "山田"}}, Haruto()}), nullptr},
      {"a deletion in the middle", Join({Yamada(), Haruto(), {{'t', "山陽翔"}}}), nullptr},
      {"the last part deleted and typed anew",
       Join({Yamada(), Haruto(), {{'t', "山田陽"}, {'t', "山田"}}, Typed({"はると"}, "遥斗")}), "ﾔﾏﾀﾞﾊﾙﾄ"},
      {"half the last part deleted", Join({Yamada(), Haruto(), {{'t', "山田陽"}}}), nullptr},
      {"a part typed after half the last one was deleted",
       Join({Yamada(), Haruto(), {{'t', "山田陽"}}, Typed({"と"}, "斗")}), nullptr},
      {"a commit that is not the composition shown", Join({{{'p', "やまだ"}, {'p', "山田"}, {'c', "山田太郎"}}}),
       nullptr},
      {"a prediction longer than what was typed", Typed({"やまだ"}, "山田太郎"), nullptr},
      {"a commit without any composition", {{'c', "山田"}}, nullptr},
      {"the last part taken back for a reconversion",
       Join({Yamada(), Haruto(), {{'r', "", "山田"}, {'p', "はると"}, {'p', "遥斗"}, {'c', "遥斗"}}}), nullptr},
      {"a commit the field refuses changes nothing", Join({Yamada(), {{'p', "ｘ"}, {'x', "ｘ"}}, Haruto()}),
       "ﾔﾏﾀﾞﾊﾙﾄ"},
      {"a commit the field cuts", Join({Yamada(), {{'p', "はると"}, {'p', "陽翔"}, {'k', "陽翔", "陽"}}}), nullptr},
      {"a commit and the next composition in one event",
       Join({{{'p', "やまだ"}, {'p', "山田"}, {'b', "山田", "ｈ"}, {'p', "は"}, {'p', "はな"}, {'p', "花"}, {'c', "花"}}}),
       "ﾔﾏﾀﾞﾊﾅ"},
      {"an emptied field starts afresh", Join({{{'t', "貼付"}, {'t', ""}}, Yamada()}), "ﾔﾏﾀﾞ"},
      {"the name replaced by the program", Join({Yamada(), {{'t', "佐藤"}}}), nullptr},
      {"a name asked that is not the field's", Yamada(), nullptr, "佐藤"},
      {"spaces at the ends of the name asked", Yamada(), "ﾔﾏﾀﾞ", " 山田 "},
      {"a company-type word typed as a part of its own",
       Join({Typed({"かぶしきがいしゃ"}, "株式会社"), {{'c', "　"}}, Yamada()}), "ﾔﾏﾀﾞ"},
      {"a company-type word in one composition with the name", Typed({"かぶしきがいしゃやまだ"}, "株式会社山田"),
       nullptr},
      {"nothing typed", {}, nullptr},
  };
  for (const Case& c : cases) {
    TypedReading typed;
    const std::string field = Feed(typed, c.steps);
    std::string reading = "untouched";
    const bool got = typed.ReadingOf(c.name ? std::string(c.name) : field, reading);
    if (c.reading) {
      EXPECT_TRUE(got) << c.what;
      EXPECT_EQ(reading, c.reading) << c.what;
    } else {
      EXPECT_FALSE(got) << c.what;
      EXPECT_EQ(reading, "untouched") << c.what;
    }
  }
}

}  // namespace
}  // namespace krt::test
