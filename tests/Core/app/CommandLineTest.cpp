#include "Core/app/CommandLine.h"

#include "FakeFileReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;
using Strings = std::vector<std::string>;

Options options_of(const CommandLine& line) {
    Options out;
    for (u32 i = 0; i < line.option_count(); ++i)
        out.emplace_back(line.option_name(i), line.option_value(i));
    return out;
}

Strings arguments_of(const CommandLine& line) {
    Strings out;
    for (u32 i = 0; i < line.argument_count(); ++i)
        out.emplace_back(line.argument(i));
    return out;
}

TEST(CommandLine, OptionFormsAndQuotes) {
    struct Case {
        const char* text;
        Options options;
        Strings arguments;
    };
    const Case cases[] = {
        {"-smoketest", {{"smoketest", "true"}}, {}},
        {"/SmokeTest", {{"SmokeTest", "true"}}, {}},
        {"-startup_script=abc", {{"startup_script", "abc"}}, {}},
        {"-startup_script:abc", {{"startup_script", "abc"}}, {}},
        {"-name=\"a b\"", {{"name", "a b"}}, {}},
        {"-name=x\"a b\"y -z", {{"name", "xa by"}, {"z", "true"}}, {}},
        {"-name=", {{"name", ""}}, {}},
        {"-name= -next", {{"name", ""}, {"next", "true"}}, {}},
        {"-=x", {}, {}},
        {"- -a", {{"a", "true"}}, {}},
        {"/tmp/x", {{"tmp/x", "true"}}, {}},
        {"plain -a=1 other", {{"a", "1"}}, {"plain", "other"}},
        {"  -a \t\t -b\r\n\n-c  ", {{"a", "true"}, {"b", "true"}, {"c", "true"}}, {}},
        {"-k=v -k=w", {{"k", "v"}, {"k", "w"}}, {}},
        {"-url=http://h:80/p", {{"url", "http://h:80/p"}}, {}},
        {"", {}, {}},
    };
    test::FakeFileReader files;
    for (const Case& c : cases) {
        CommandLine line(c.text);
        EXPECT_EQ(options_of(line), c.options) << c.text;
        EXPECT_EQ(arguments_of(line), c.arguments) << c.text;
    }
}

TEST(CommandLine, QuestionsIgnoreCase) {
    test::FakeFileReader files;
    CommandLine line("-SmokeTest -k=first -K=second");
    EXPECT_TRUE(line.has_option("smoketest"));
    EXPECT_TRUE(line.has_option("SMOKETEST"));
    EXPECT_STREQ(line.option("smoketest"), "true");
    EXPECT_STREQ(line.option("k"), "first"); // the first of two
    EXPECT_FALSE(line.has_option("smoke"));
    EXPECT_EQ(line.option("missing"), nullptr);
    EXPECT_EQ(line.option(nullptr), nullptr);
}

TEST(CommandLine, NullTextHasNothing) {
    CommandLine line(nullptr);
    EXPECT_FALSE(line.has_option("x"));
    EXPECT_EQ(line.option("x"), nullptr);
    EXPECT_EQ(line.argument_count(), 0u);
    EXPECT_EQ(line.text(), nullptr);
}

TEST(CommandLine, ResponseFiles) {
    struct Case {
        const char* file_content;
        const char* text;
        Options options;
        Strings arguments;
    };
    const Case cases[] = {
        // The content is appended with nothing after it.
        {"-smoketest", "@args.txt -x", {{"smoketest-x", "true"}}, {}},
        {"-smoketest\n", "@args.txt -x", {{"smoketest", "true"}, {"x", "true"}}, {}},
        {"-a=1\r\n-b=\"two words\"\r\n\t-c\n", "@args.txt", {{"a", "1"}, {"b", "two words"}, {"c", "true"}}, {}},
        {"", "-p @args.txt-q", {{"p", "true"}}, {"@args.txt-q"}},
        {"-inner @nested.txt\n", "@args.txt", {{"inner", "true"}}, {"@nested.txt"}}, // read once, not again
    };
    for (const Case& c : cases) {
        test::FakeFileReader files;
        files.put("args.txt", c.file_content);
        files.put("nested.txt", "-deep\n");
        CommandLine line(c.text);
        EXPECT_EQ(options_of(line), c.options) << c.text;
        EXPECT_EQ(arguments_of(line), c.arguments) << c.text;
        EXPECT_EQ(files.open_streams, 0) << c.text;
    }
}

TEST(CommandLine, MissingResponseFileStaysAsPlainArgument) {
    test::FakeFileReader files;
    CommandLine line("@missing.txt -a");
    EXPECT_EQ(arguments_of(line), Strings{"@missing.txt"});
    EXPECT_TRUE(line.has_option("a"));
    EXPECT_EQ(files.opened, Strings{"missing.txt"});
    EXPECT_STREQ(line.text(), "@missing.txt -a");
}

TEST(CommandLine, ResponseFileFromDisk) {
    test::LogSession log;
    { std::ofstream("disk-args.txt") << "-from_disk=yes\n"; }
    CommandLine line("@disk-args.txt @no-such-file.txt");
    EXPECT_STREQ(line.option("from_disk"), "yes");
    EXPECT_EQ(arguments_of(line), Strings{"@no-such-file.txt"});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("error|InputDiskFile|can't open \"no-such-file.txt\" :\n", 0), 0u);
}

TEST(CommandLine, LimitsCutAtTheirLength) {
    test::FakeFileReader files;
    const std::string long_name(1500, 'n');
    const std::string long_value(1500, 'v');
    CommandLine line(("-" + long_name + "=" + long_value + " -after " + std::string(1100, 'p')).c_str());
    ASSERT_EQ(line.option_count(), 2u);
    EXPECT_EQ(std::string(line.option_name(0)), long_name.substr(0, 1023));
    EXPECT_EQ(std::string(line.option_value(0)), long_value.substr(0, 1023));
    EXPECT_STREQ(line.option_name(1), "after");
    EXPECT_EQ(arguments_of(line), Strings{std::string(1023, 'p')});

    // Only the first 16,383 characters of the text are read.
    const std::string text = std::string(16377, ' ') + "-in -out";
    CommandLine cut(text.c_str());
    EXPECT_EQ(options_of(cut), (Options{{"in", "true"}, {"o", "true"}}));
}

TEST(CommandLine, CopyAnswersLikeTheOriginal) {
    test::FakeFileReader files;
    files.put("r.txt", "-from_file=1\n");
    CommandLine original("-smoketest -startup_script=\"a = 1\" plain @r.txt");
    CommandLine copy(original);
    EXPECT_EQ(options_of(copy), options_of(original));
    EXPECT_EQ(arguments_of(copy), arguments_of(original));
    EXPECT_STREQ(copy.text(), original.text());
    EXPECT_STREQ(copy.option("STARTUP_SCRIPT"), "a = 1");
    EXPECT_EQ(files.opened.size(), 1u); // the copy does not read the file again
}

TEST(CommandLine, BuiltFromArguments) {
    test::FakeFileReader files;
    const char* argv[] = {"/usr/bin/game", "-startup_script=speed = 2; mode = fast", "-smoketest", "plain"};
    CommandLine line(4, argv);
    EXPECT_EQ(options_of(line), (Options{{"startup_script", "speed = 2; mode = fast"}, {"smoketest", "true"}}));
    EXPECT_EQ(arguments_of(line), Strings{"plain"});
    CommandLine only_program(1, argv);
    EXPECT_EQ(only_program.option_count(), 0u);
    EXPECT_STREQ(only_program.text(), "");
}

} // namespace
