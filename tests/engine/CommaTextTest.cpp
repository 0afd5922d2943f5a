// The comma-text splitter over a table of texts and the fields they give.
#include <gtest/gtest.h>

#include <QStringList>

#include "system/CommaText.h"

namespace scenerist {
namespace {

// Runs splitCommaText over a table of texts and compares the whole field list, so a missing, extra
// or reordered field fails the row. Each row is one Case; the parameterised test body takes it
// through GetParam, and the row's name becomes the test's name. GoogleTest therefore needs the
// names to be unique and made of letters, digits and underscores.
struct Case {
  const char* name;
  QString text;
  QStringList fields;
};

class CommaTextTest : public testing::TestWithParam<Case> {};

TEST_P(CommaTextTest, Splits) { EXPECT_EQ(splitCommaText(GetParam().text), GetParam().fields); }

// Kept outside the table so that the quoted input and the expected field share one string with a
// real line break.
const QString kNewline = QStringLiteral("a\nb");

// A comma ends a field even if it is empty, while a run of blanks only separates: "a,,b" gives
// three fields, "58 110 165" also three. At the end, "a," adds an empty field but "a, " does not.
// The control character literals are split in pieces because a hex escape takes in every hex digit
// after it, so \x01 followed directly by b would become \x1b.
INSTANTIATE_TEST_SUITE_P(
    Table, CommaTextTest,
    testing::Values(
        Case{"Empty", "", {}}, Case{"OnlyBlanks", " \t\r\n", {}},
        Case{"StoredItem",
             R"("C:\Pictures\Lake, evening.jpg",3,120,80)",
             {R"(C:\Pictures\Lake, evening.jpg)", "3", "120", "80"}},
        Case{"DoubledQuoteIsOne", R"("a""b",1)", {R"(a"b)", "1"}},
        Case{"QuoteOnlyField", R"("""",1)", {R"(")", "1"}},
        Case{"UnclosedQuoteRunsToEnd", R"("a,b c)", {"a,b c"}},
        Case{"UnclosedAfterDoubled", R"("a"")", {R"(a")"}},
        Case{"EmptyQuoted", R"("",1)", {"", "1"}},
        Case{"BlankSplitsUnquoted",
             R"(C:\My Pictures\x.jpg,0,0,0)",
             {R"(C:\My)", R"(Pictures\x.jpg)", "0", "0", "0"}},
        Case{"BlanksSeparateFields", "58 110 165", {"58", "110", "165"}},
        Case{"LeadingBlanksSkipped", "  \t a,b", {"a", "b"}},
        Case{"BlanksAroundComma", "a , b", {"a", "b"}},
        Case{"EmptyBetweenCommas", "a,,b", {"a", "", "b"}}, Case{"LeadingComma", ",a", {"", "a"}},
        Case{"TrailingCommaAddsEmpty", "a,", {"a", ""}},
        Case{"TrailingCommaThenBlankAddsNothing", "a, ", {"a"}}, Case{"OnlyComma", ",", {"", ""}},
        Case{"TextAfterClosingQuoteIsNextField", R"("a"b,c)", {"a", "b", "c"}},
        Case{"QuoteInsideUnquotedIsKept", R"(a"b,c)", {R"(a"b)", "c"}},
        Case{"ControlCharsAreBlanks",
             QStringLiteral("a\x01"
                            "b\x1f"
                            "c"),
             {"a", "b", "c"}},
        Case{"NulIsNotBlank", QString(QChar(0)) + "a,b", {QString(QChar(0)) + "a", "b"}},
        Case{"NewlineInsideQuotes", "\"" + kNewline + "\",1", {kNewline, "1"}},
        Case{"NonAsciiKept",
             QStringLiteral("\"Üb\u00e9r \u65e5\u672c.jpg\",2"),
             {QStringLiteral("Üb\u00e9r \u65e5\u672c.jpg"), "2"}},
        Case{"FieldsAfterFourthKept", "1,2,3,4,5", {"1", "2", "3", "4", "5"}}),
    [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace scenerist
