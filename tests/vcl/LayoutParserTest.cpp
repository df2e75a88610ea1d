// Tests of the layout parser: the tree it builds and the line of every error.
#include <gtest/gtest.h>

#include <string>

#include "vcl/ELayoutError.h"
#include "vcl/LayoutParser.h"

namespace {

using vcl::LayoutIdentifier;
using vcl::LayoutObject;
using vcl::LayoutSet;
using vcl::LayoutValue;

TEST(LayoutParserTest, BuildsTheTreeWithEveryKindOfValueAndItsLines) {
    const LayoutObject root = vcl::parseLayout(
        "// a comment line\n"
        "object Form1: TForm1\n"
        "  Left = -295\n"
        "  Caption = 'It''s Фрактал'  // a comment after a value\n"
        "  Font.Style = [fsBold, fsItalic]\n"
        "  Font.Name = ''\n"
        "  object Button1: TButton\n"
        "    ShowHint = True\n"
        "    Tag = +7\n"
        "  end\n"
        "  Empty = []\n"
        "  object Edit1 : TEdit end\n"
        "end\n",
        "Test.layout");

    EXPECT_EQ(root.name, "Form1");
    EXPECT_EQ(root.className, "TForm1");
    EXPECT_EQ(root.line, 2);
    ASSERT_EQ(root.properties.size(), 5U);
    EXPECT_EQ(root.properties[0].name, "Left");
    EXPECT_EQ(root.properties[0].value, LayoutValue(std::int64_t{-295}));
    EXPECT_EQ(root.properties[0].line, 3);
    EXPECT_EQ(root.properties[1].name, "Caption");
    EXPECT_EQ(root.properties[1].value, LayoutValue(std::string("It's Фрактал")));
    EXPECT_EQ(root.properties[2].name, "Font.Style");
    EXPECT_EQ(root.properties[2].value, LayoutValue(LayoutSet{{"fsBold", "fsItalic"}}));
    EXPECT_EQ(root.properties[3].value, LayoutValue(std::string()));
    EXPECT_EQ(root.properties[4].name, "Empty");
    EXPECT_EQ(root.properties[4].value, LayoutValue(LayoutSet{}));
    EXPECT_EQ(root.properties[4].line, 11);

    ASSERT_EQ(root.children.size(), 2U);
    const LayoutObject& button = root.children[0];
    EXPECT_EQ(button.name, "Button1");
    EXPECT_EQ(button.className, "TButton");
    EXPECT_EQ(button.line, 7);
    ASSERT_EQ(button.properties.size(), 2U);
    EXPECT_EQ(button.properties[0].value, LayoutValue(LayoutIdentifier{"True"}));
    EXPECT_EQ(button.properties[0].line, 8);
    EXPECT_EQ(button.properties[1].value, LayoutValue(std::int64_t{7}));
    EXPECT_TRUE(button.children.empty());
    EXPECT_EQ(root.children[1].name, "Edit1");
    EXPECT_EQ(root.children[1].line, 12);
    EXPECT_TRUE(root.children[1].properties.empty());
}

struct ParseErrorCase {
    const char* name;
    const char* text;
    int line;
    const char* message;
};

class LayoutParserErrorTest : public testing::TestWithParam<ParseErrorCase> {};

TEST_P(LayoutParserErrorTest, FailsWithTheLineAndTheReason) {
    const ParseErrorCase& error = GetParam();
    try {
        static_cast<void>(vcl::parseLayout(error.text, "Test.layout"));
        FAIL() << "no error for: " << error.text;
    } catch (const vcl::ELayoutError& caught) {
        EXPECT_EQ(caught.line(), error.line);
        EXPECT_EQ(caught.message(), "Test.layout, line " + std::to_string(error.line) + ": " + error.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, LayoutParserErrorTest,
    testing::Values(
        ParseErrorCase{"Empty", "", 1, "Expected \"object\""},
        ParseErrorCase{"NoObject", "\n\nForm1: TForm1\nend\n", 3, "Expected \"object\""},
        ParseErrorCase{"NoColon", "object Form1 TForm1\nend\n", 1, "Expected \":\" after Form1"},
        ParseErrorCase{"NoClass", "object Form1:\n= 3\nend\n", 2, "Expected a class name after \"Form1:\""},
        ParseErrorCase{"NoEquals", "object Form1: TForm1\n  Left 3\nend\n", 2, "Expected \"=\" after Left"},
        ParseErrorCase{"NoValue", "object Form1: TForm1\n  Left =\nend\n", 3, "Expected a value for Left"},
        ParseErrorCase{"DottedNameCut", "object Form1: TForm1\n  Font. = 3\nend\n", 2,
                       "Expected a property name after \"Font.\""},
        ParseErrorCase{"UnterminatedText", "object Form1: TForm1\n  Caption = 'abc\nend\n", 2, "Unterminated text"},
        ParseErrorCase{"StrayCharacter", "object Form1: TForm1\n  Left = 3\n  ;\nend\n", 3,
                       "Unexpected character \";\""},
        ParseErrorCase{"StrayCyrillic", "object Form1: TForm1\n\n  Ж = 3\nend\n", 3, "Unexpected character \"Ж\""},
        ParseErrorCase{"HugeNumber", "object Form1: TForm1\n  Left = 99999999999999999999\nend\n", 2,
                       "Number out of range: 99999999999999999999"},
        ParseErrorCase{"BadSet", "object Form1: TForm1\n  Font.Style = [fsBold fsItalic]\nend\n", 2,
                       "Expected \",\" or \"]\" in the set"},
        ParseErrorCase{"NumberInSet", "object Form1: TForm1\n  Font.Style = [3]\nend\n", 2,
                       "Expected a name in the set"},
        ParseErrorCase{"MissingEnd", "object Form1: TForm1\n  object Button1: TButton\n  end\n", 4,
                       "Missing \"end\" of Form1"},
        ParseErrorCase{"MissingChildEnd", "object Form1: TForm1\n  object Button1: TButton\n", 3,
                       "Missing \"end\" of Button1"},
        ParseErrorCase{"TextAfterEnd", "object Form1: TForm1\nend\nobject Form2: TForm2\nend\n", 3,
                       "Unexpected text after the end of Form1"},
        ParseErrorCase{"ValueWhereNameBelongs", "object Form1: TForm1\n  3 = 4\nend\n", 2,
                       "Expected a property, \"object\" or \"end\" in Form1"}),
    [](const testing::TestParamInfo<ParseErrorCase>& row) { return std::string(row.param.name); });

}  // namespace
